#pragma once
// lumetra-cli run as a script runs it: arguments, standard input, and its
// standard output and error collected while it runs.
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct CliResult {
    int status = -1;  // the exit status; 128 + signal when killed; -1: did not end in time
    std::string out;
    std::string err;
};

class CliProcess {
public:
    struct Options {
        std::string input;                                      // standard input, then end of file
        bool errorIsTerminal = false;                           // standard error on a pseudo-terminal
        std::vector<std::pair<std::string, std::string>> env;   // set in the child's environment
    };

    CliProcess(std::vector<std::string> args, Options options);
    explicit CliProcess(std::vector<std::string> args) : CliProcess(std::move(args), Options{}) {}
    ~CliProcess();  // kills a child that is still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Collects output until standard error contains `text`; false on time-out.
    bool waitForError(const std::string& text, int timeoutMs = 10000);
    // Collects output until `done` holds for standard output; false on time-out.
    bool waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = 10000);
    void signal(int number);
    // Collects the rest and waits for the exit; the child is killed after `timeoutMs`.
    CliResult finish(int timeoutMs = 30000);

    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    // Moves what is ready on the pipes; false once everything has ended.
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    size_t inputSent_ = 0;
    CliResult result_;
};

// The common options, one at a time.
CliProcess::Options WithInput(std::string input);
CliProcess::Options WithTerminalError();
CliProcess::Options WithEnv(std::string name, std::string value);

// Runs to the end.
CliResult RunCli(std::vector<std::string> args, CliProcess::Options options = {});

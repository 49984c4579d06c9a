/*
 * Runs lumetra-cli as a child process through posix_spawn, with standard input and output on pipes
 * and standard error on a pipe or a pseudo-terminal, and gathers what it writes into result_. The
 * constructor wires the descriptors and the environment. pump() is the single step that moves
 * data: it reads ready output into result_.out and result_.err and feeds the rest of input_ to the
 * child without blocking. waitForError, waitForOutput and finish all loop over pump() in 20 ms
 * polls until their condition or a deadline. finish() reaps the child and sets pid_ to -1, so the
 * destructor kills only a child that was never waited for.
 */
#include "CliProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>


// The parent's environment, copied into the child's before the overrides in Options::env are
// applied.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void Pipe(int ends[2])
{
    // O_CLOEXEC keeps every original end out of the child; only the copies placed on 0, 1 and 2
    // survive the exec. If the child inherited in[1], its own standard input would never reach end
    // of file.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
}

// A pseudo-terminal: the master for us, the slave's path for the child.
int OpenTerminal(std::string& slavePath)
{
    // O_NOCTTY stops the test process from taking the terminal as its controlling terminal.
    // grantpt and unlockpt must succeed before the slave can be opened by path.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("pseudo-terminal");
    slavePath = ptsname(master);
    return master;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

CliProcess::CliProcess(std::vector<std::string> args, Options options)
    : input_(std::move(options.input))
{
    // A child that ends without reading all its input must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // err starts at {-1, -1} because the terminal branch fills only err[0]; the check before
    // close(err[1]) relies on that.
    int in[2], out[2], err[2] = {-1, -1};
    Pipe(in);
    Pipe(out);
    std::string terminal;
    if (options.errorIsTerminal)
        err[0] = OpenTerminal(terminal);
    else
        Pipe(err);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.errorIsTerminal)
        posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    // Each override first removes every existing "name=" entry, then appends its own, so the child
    // sees exactly one value and the override wins.
    for (const auto& [name, value] : options.env) {
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name + "="); });
        environment.push_back(name + "=" + value);
    }
    // envp and argv point into the strings of environment and args, which must stay alive until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    args.insert(args.begin(), LUMETRA_CLI_PROGRAM);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int failed = posix_spawn(&pid_, LUMETRA_CLI_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that the output pipes report end of file when the
    // child exits.
    close(in[0]);
    close(out[1]);
    if (err[1] >= 0)
        close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (failed)
        throw std::runtime_error("cannot start " LUMETRA_CLI_PROGRAM);
    // Non-blocking writes let pump() hand over only what the pipe takes at once. This way the test
    // never blocks on input while the child waits for its output to be read.
    fcntl(in_, F_SETFL, O_NONBLOCK);
    // Empty input closes the pipe at once, so the child reads end of file immediately.
    if (input_.empty())
        CloseFd(in_);
}

CliProcess::~CliProcess()
{
    if (pid_ > 0) {
        // SIGKILL followed by waitpid reaps the child, so no zombie is left behind.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

bool CliProcess::pump(int timeoutMs)
{
    // poll ignores negative descriptors, so ends that are already closed drop out without changing
    // the array.
    pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}};
    if (out_ < 0 && err_ < 0)
        return false;
    // A time-out or a poll failure still counts as running; only both outputs closing makes pump()
    // return false.
    if (poll(fds, 3, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    int* const ends[2] = {&out_, &err_};
    std::string* const texts[2] = {&result_.out, &result_.err};
    for (int i = 0; i < 2; ++i) {
        if (!fds[i].revents)
            continue;
        // One read of at most 4096 bytes per end per call; anything left over is taken on later
        // calls.
        const ssize_t n = read(*ends[i], buffer, sizeof buffer);
        if (n > 0)
            texts[i]->append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)  // end of file, or EIO once a terminal's slave is closed
            CloseFd(*ends[i]);
    }
    if (fds[2].revents) {
        // Partial writes advance inputSent_. With 10 bytes of input and a first write that takes
        // 4, inputSent_ becomes 4, and a later pump() writes the other 6 and then closes in_ so
        // the child sees end of file.
        const ssize_t n = write(in_, input_.data() + inputSent_, input_.size() - inputSent_);
        if (n > 0)
            inputSent_ += static_cast<size_t>(n);
        if (n < 0 || inputSent_ == input_.size())
            CloseFd(in_);
    }
    return true;
}

bool CliProcess::waitForError(const std::string& text, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The text is checked before any pumping, so text already collected returns at once. After a
    // time-out it is checked one last time.
    while (result_.err.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !pump(20))
            return result_.err.find(text) != std::string::npos;
    }
    return true;
}

bool CliProcess::waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(result_.out)) {
        if (Clock::now() > deadline || !pump(20))
            return done(result_.out);
    }
    return true;
}

void CliProcess::signal(int number)
{
    if (pid_ > 0)
        kill(pid_, number);
}

CliResult CliProcess::finish(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool ended = false;
    while (!ended) {
        // The pipes are pumped while waiting. A child blocked on a full output pipe would
        // otherwise never exit.
        pump(20);
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!ended && Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            result_.status = -1;
            return result_;
        }
    }
    // pid_ is cleared once the child is reaped, so the destructor does not signal a pid that is
    // gone.
    pid_ = -1;
    // The pipes hold what was written before the exit.
    while (Clock::now() < deadline && pump(100)) {
    }
    // For a child killed by SIGTERM (15), status becomes 128 + 15 = 143.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result_;
}

CliResult RunCli(std::vector<std::string> args, CliProcess::Options options)
{
    // The temporary's destructor runs after finish(), once the child has already been reaped.
    return CliProcess(std::move(args), std::move(options)).finish();
}

CliProcess::Options WithInput(std::string input)
{
    CliProcess::Options options;
    options.input = std::move(input);
    return options;
}

CliProcess::Options WithTerminalError()
{
    CliProcess::Options options;
    options.errorIsTerminal = true;
    return options;
}

CliProcess::Options WithEnv(std::string name, std::string value)
{
    CliProcess::Options options;
    options.env.emplace_back(std::move(name), std::move(value));
    return options;
}

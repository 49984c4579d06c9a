#pragma once
// How lumetra-cli ends, for scripts: the exit status and the usage error.
#include <stdexcept>
#include <string>

enum ExitStatus : int {
    ExitSuccess = 0,
    ExitPrinterFailure = 1,  // the port or the printer failed
    ExitUsage = 2,           // bad arguments or input; nothing was sent
};

// Bad arguments: main() prints the text and a pointer to the command's help,
// and ends with ExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends a command whose reason has already been told on standard error.
struct CommandEnds {
    ExitStatus status;
};

#pragma once
// One subcommand of lumetra-cli: its name, its help and what it does.
#include <string>
#include <string_view>
#include <vector>

#include "cli/ArgParser.h"

struct Command {
    std::string_view name;
    std::string_view arguments;    // the usage line after "[options]", e.g. "FILE|-"
    std::string_view summary;      // one line for the command list
    std::string_view description;  // the body of the command's --help
    OptionList options;            // besides --help
    bool talksToPrinter;           // takes the connection options
    int (*run)(const ParsedArgs& args);
};

// Every command, in the order the help lists them.
extern const Command PortsCommand;
extern const Command SendCommand;
extern const Command RestoreCommand;
extern const Command TestPageCommand;
extern const Command VersionCommand;
extern const Command FontsCommand;
extern const Command BitmapsCommand;
extern const Command DownloadCommand;
extern const Command UpgradeCommand;
extern const Command ListenCommand;
extern const Command EepromCommand;
extern const Command ConvertCommand;

// The positional arguments of a command that takes exactly `count` of them;
// a UsageError names what is missing or extra.
const std::vector<std::string>& ExpectArguments(const ParsedArgs& args, size_t count, std::string_view what);

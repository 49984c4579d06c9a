// lumetra-cli: every printer operation of the window program, scriptable.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Messages.h"
#include "cli/PortOptions.h"
#include "cli/PrinterSession.h"
#include "cli/StandardStreams.h"

namespace {

constexpr std::string_view Program = "lumetra-cli";

// ProgramHelp lists the commands in this order, and FindCommand returns the first entry whose name
// matches.
const Command* const Commands[] = {
    &PortsCommand,    &SendCommand,     &RestoreCommand, &TestPageCommand,
    &VersionCommand,  &FontsCommand,    &BitmapsCommand, &DownloadCommand,
    &UpgradeCommand,  &ListenCommand,   &EepromCommand,  &ConvertCommand,
};

// Every command accepts this option, because Run adds it to the command's own list before parsing.
constexpr OptionInfo HelpOption[] = {{"help", 'h', "", "show this help and exit"}};

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string ProgramHelp()
{
    std::string text = std::string("Usage: ") + std::string(Program)
                     + " [connection options] COMMAND [options] [arguments]\n\n"
                       "Services a thermal label printer from scripts: the window program's\n"
                       "commands, on the same port link.  Messages go to standard error; the\n"
                       "exit status is 0 on success, 1 when the port or the printer failed and\n"
                       "2 on a usage error, in which case nothing was sent.\n\nCommands:\n";
    // The name is padded to column 14, so the summaries line up in one column.
    for (const Command* command : Commands) {
        std::string line = "  " + std::string(command->name);
        line.resize(14, ' ');
        text += line + std::string(command->summary) + "\n";
    }
    text += "\nConnection options (every command that talks to the printer):\n";
    text += OptionsHelp(ConnectionOptions());
#ifdef _WIN32
    // Which port text is shown depends on the build, because each build accepts its own set of
    // port forms.
    text += "\nPorts: COMn, or \\\\.\\COMn for any number; usb:N is DUVUD-N in USB API mode\n"
            "(a printer-class device, or a vendor-specific one named with --usb-id, with\n"
            "the WinUSB driver bound).  'ports' lists them.  Parallel ports and USB printer\n"
            "mode work in the Linux build only.\n";
#else
    text += "\nPorts: COMn opens /dev/ttyS<n-1>; a path opens that serial device; LPT1 and\n"
            "LPT2 are the parallel ports at 378 and 278; usb:N is DUVUD-N in API mode,\n"
            "usb-printer:N the Nth printer in printer mode.  'ports' lists them.  API mode\n"
            "counts printer-class USB devices, and vendor-specific ones named with --usb-id.\n";
#endif
    text += "tcp:HOST:PORT is a network printer (HOST a name, an IPv4 address or an IPv6\n"
            "address in brackets, as tcp:[fe80::1]:9100); tcp:HOST alone uses port 9100.\n\n";
    text += "USB time-outs: in API mode a write may take 5 s, and 120 s for each block of\n"
            "a download or upgrade"
#ifndef _WIN32
            "; in printer mode every write may take 45 s"
#endif
            ".\n\n";
    text += "Run '" + std::string(Program) + " COMMAND --help' for a command's options,\n"
            "'" + std::string(Program) + " --version' for the version.\n";
    return text;
}

std::string CommandHelp(const Command& command)
{
    std::string text = "Usage: " + std::string(Program) + " " + std::string(command.name) + " [options]";
    if (!command.arguments.empty())
        text += " " + std::string(command.arguments);
    text += "\n\n" + std::string(command.description) + "\n\nOptions:\n";
    text += OptionsHelp(command.options);
    text += OptionsHelp(HelpOption);
    // Connection options are shown only for commands that accept them, matching Run, which adds
    // them to the parse only for those commands.
    if (command.talksToPrinter)
        text += "\nConnection options:\n" + OptionsHelp(ConnectionOptions());
    return text;
}

int UsageFailure(const std::string& message, std::string_view helpFor)
{
    // For example "lumetra-cli: no command given" followed by "Try 'lumetra-cli --help'.", or "Try
    // 'lumetra-cli send --help'." when a command is named. It returns ExitUsage, so a caller can
    // return it directly.
    std::fprintf(stderr, "%s: %s\nTry '%s%s%s --help'.\n", Program.data(), message.c_str(), Program.data(),
                 helpFor.empty() ? "" : " ", std::string(helpFor).c_str());
    return ExitUsage;
}

// True for a connection option written without its value ("--port X", "-p X").
bool OptionTakesNextArgument(const std::string& arg)
{
    // Only the separate forms "--port" and "-p" match. A joined form such as "--port=X" does not
    // match, so it takes no further argument.
    for (const OptionInfo& option : ConnectionOptions()) {
        if (option.valueName.empty())
            continue;
        if (arg == "--" + std::string(option.name) || arg == std::string{'-', option.shortName})
            return true;
    }
    return false;
}

const Command* FindCommand(std::string_view name)
{
    for (const Command* command : Commands)
        if (command->name == name)
            return command;
    return nullptr;
}

int Run(std::vector<std::string> args)
{
    // Connection options may come before the command; they join its own.
    size_t commandAt = 0;
    // The scan stops at the first argument that does not start with '-', or at a lone '-', and
    // that argument is taken as the command name.
    while (commandAt < args.size() && args[commandAt].starts_with('-') && args[commandAt] != "-") {
        const std::string& arg = args[commandAt++];
        // Help and version are handled here only when they come before the command. After the
        // command, --help is parsed as that command's option.
        if (arg == "--help" || arg == "-h") {
            Print(ProgramHelp());
            return ExitSuccess;
        }
        if (arg == "--version") {
            Print(std::string(Program) + " " + LUMETRA_VERSION + "\n");
            return ExitSuccess;
        }
        // Without this skip, the value in "--port COM1 send f" would be read as the command name.
        // With it, "send" is found at position 2.
        if (OptionTakesNextArgument(arg)) {
            if (commandAt == args.size())
                return UsageFailure("option '" + arg + "' needs a value", "");
            ++commandAt;
        }
    }
    // Reached when there are no arguments at all, or when only options were given.
    if (commandAt == args.size())
        return UsageFailure("no command given", "");
    const Command* command = FindCommand(args[commandAt]);
    if (!command)
        return UsageFailure("unknown command '" + args[commandAt] + "'", "");
    // The leading options are kept and only the command name is dropped: "-p COM1 send f" becomes
    // "-p COM1 f".
    std::vector<std::string> commandArgs(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(commandAt));
    commandArgs.insert(commandArgs.end(), args.begin() + static_cast<std::ptrdiff_t>(commandAt) + 1, args.end());

    try {
        std::vector<OptionList> lists{command->options, HelpOption};
        if (command->talksToPrinter)
            lists.push_back(ConnectionOptions());
        else if (commandAt > 0)
            throw UsageError(std::string(command->name) + " does not talk to the printer and takes no connection options");
        const ParsedArgs parsed = ParseArgs(commandArgs, lists);
        if (parsed.has("help")) {
            Print(CommandHelp(*command));
            return ExitSuccess;
        }
        // The command's own failures come back as its exit status. CommandEnds and other
        // exceptions pass up to main.
        return command->run(parsed);
    } catch (const UsageError& error) {
        // A usage error from parsing or from the command ends with status 2, and the message
        // points to that command's help.
        return UsageFailure(error.what(), command->name);
    }
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Bytes in and out unchanged: no CR added before LF, no Ctrl+Z as the end.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // This runs before anything opens a device, so no port can be given descriptor 0, 1 or 2.
    KeepStandardStreamsOffDevices();
    // If an unexpected exception ends Run, the status stays ExitPrinterFailure after its message
    // is told.
    int status = ExitPrinterFailure;
    try {
        status = Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CommandEnds& end) {
        status = end.status;
    } catch (const std::exception& error) {
        TellAppError(error.what());
    }
    // Every session is local to a command's run, so all of them are destroyed by now and the
    // dropped flag is final.
    const bool outputWritten = StandardOutputWritten();
    // Only a success is turned into a failure. Any other status is kept, so a usage error stays 2
    // even when standard output cannot be flushed.
    if (status == ExitSuccess && (!outputWritten || PrinterSession::BytesWereDropped()))
        return ExitPrinterFailure;
    return status;
}

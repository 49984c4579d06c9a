// restore, test-page, version, fonts, bitmaps: the maintenance commands of
// the main window, with the same bytes, time-outs and waits.
#include <cstdio>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Messages.h"
#include "cli/PrinterSession.h"
#include "link/PortLink.h"
#include "printer/Maintenance.h"

namespace {

// The choice of a command that needs an answer: a parallel port has no way back.
PortChoice AnsweringPort(const ParsedArgs& args, const MaintenanceCommand& command)
{
    PortChoice choice = PortChoiceFrom(args);
    if (choice.type == PortParallel)
        throw UsageError(std::string(command.caption) + " needs the printer's answer, which a parallel port cannot carry");
    return choice;
}

int Present(const MaintenanceCommand& command, const Outcome& outcome)
{
    TellOutcome(command.caption, outcome);
    return outcome ? ExitSuccess : ExitPrinterFailure;
}

int RunRestore(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    const auto session = OpenPrinter(PortChoiceFrom(args));
    return Present(RestorePrinterCommand, RestorePrinter(session->link(), *session));
}

int RunTestPage(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    const auto session = OpenPrinter(PortChoiceFrom(args));
    return Present(PrintTestPageCommand, SendMaintenanceCommand(session->link(), *session, PrintTestPageCommand));
}

// A query: the answer of one read 100 ms after the command, on standard
// output as the message box shows it.  An empty answer is a failure here,
// since a script cannot tell it from a lost printer otherwise.
int RunQuery(const ParsedArgs& args, const MaintenanceCommand& command, std::string_view prefix)
{
    ExpectArguments(args, 0, "");
    const auto session = OpenPrinter(AnsweringPort(args, command));
    ByteString answer;
    const Outcome outcome = QueryPrinter(session->link(), *session, command, answer);
    if (!outcome)
        return Present(command, outcome);
    if (!answer.empty() || !prefix.empty()) {
        std::string shown = std::string(prefix) + answer;
        if (!shown.ends_with('\n'))
            shown += '\n';
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fflush(stdout);
    }
    if (answer.empty()) {
        Tell(command.caption, Texts::PrinterDidNotAnswer);
        return ExitPrinterFailure;
    }
    return ExitSuccess;
}

int RunVersion(const ParsedArgs& args) { return RunQuery(args, QueryVersionCommand, Texts::VersionPrefix); }
int RunFonts(const ParsedArgs& args) { return RunQuery(args, QueryFontCommand, ""); }
int RunBitmaps(const ParsedArgs& args) { return RunQuery(args, QueryBitmapCommand, ""); }

}  // namespace

const Command RestoreCommand{
    "restore", "", "Restore (reset) the printer",
    "Sends the restore command (01 23) and waits 800 ms while the printer\n"
    "restarts.  A USB connection is closed afterwards, as the printer leaves the bus.",
    {}, true, RunRestore,
};

const Command TestPageCommand{
    "test-page", "", "Print the printer's test page",
    "Sends the test page command (02 5A).",
    {}, true, RunTestPage,
};

const Command VersionCommand{
    "version", "", "Query the printer's firmware version",
    "Sends the version query (02 76) and prints \"Version:\" followed by the\n"
    "answer, as the window shows it.  Fails (status 1) when the printer is silent.",
    {}, true, RunVersion,
};

const Command FontsCommand{
    "fonts", "", "Query the printer's fonts",
    "Sends the font query (02 57 46) and prints the answer unchanged.\n"
    "Fails (status 1) when the printer is silent.",
    {}, true, RunFonts,
};

const Command BitmapsCommand{
    "bitmaps", "", "Query the printer's bitmaps",
    "Sends the bitmap query (02 57 47) and prints the answer unchanged.\n"
    "Fails (status 1) when the printer is silent.",
    {}, true, RunBitmaps,
};

// restore, test-page, version, fonts, bitmaps: the maintenance commands of
// the main window, with the same bytes, time-outs and waits.
#include <cstdio>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Messages.h"
#include "cli/Pause.h"
#include "cli/PrinterSession.h"
#include "link/PortIO.h"  // PortBackends, by value in PortLink.h, needs its members complete
#include "link/PortLink.h"
#include "terminal/MaintenanceSequences.h"

namespace {

constexpr std::string_view SendFailed = "Send data failed!";

// The choice of a command that needs an answer: a parallel port has no way back.
PortChoice AnsweringPort(const ParsedArgs& args, const MaintenanceCommand& command)
{
    PortChoice choice = PortChoiceFrom(args);
    if (choice.portType == PortParallel)
        throw UsageError(std::string(command.caption) + " needs the printer's answer, which a parallel port cannot carry");
    return choice;
}

int RunRestore(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    const MaintenanceCommand& command = RestorePrinterCommand;
    const auto session = OpenPrinter(PortChoiceFrom(args));
    PortLink& link = session->link();
    session->DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link, command)) {
        Tell(command.caption, SendFailed);
        return ExitPrinterFailure;
    }
    Pause(RestoreSettleMs);
    const int32_t type = link.PortType;
    if ((type == PortUsbApi || type == PortUsbPrinter) && link.UsbHandle != -1) {
        // The printer drops off the bus while it restarts.
        CloseUsbConnection(link);
        if (type == PortUsbPrinter)
            Pause(RestorePrinterModeCloseMs);
        Tell(command.caption, "The printer restorate successfully.\rPlease reopen the port!");
    }
    return ExitSuccess;
}

int RunTestPage(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    const MaintenanceCommand& command = PrintTestPageCommand;
    const auto session = OpenPrinter(PortChoiceFrom(args));
    session->DrainToReceiveArea();
    if (!WriteMaintenanceCommand(session->link(), command)) {
        Tell(command.caption, SendFailed);
        return ExitPrinterFailure;
    }
    return ExitSuccess;
}

// A query: the answer of one read 100 ms after the command, on standard
// output as the message box shows it.  An empty answer is a failure here,
// since a script cannot tell it from a lost printer otherwise.
int RunQuery(const ParsedArgs& args, const MaintenanceCommand& command, std::string_view prefix)
{
    ExpectArguments(args, 0, "");
    const auto session = OpenPrinter(AnsweringPort(args, command));
    PortLink& link = session->link();
    session->DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link, command)) {
        Tell(command.caption, SendFailed);
        return ExitPrinterFailure;
    }
    Pause(AnswerWaitMs);
    const ByteString answer = AnswerText(link.PortRead());
    if (!answer.empty() || !prefix.empty()) {
        std::string shown = std::string(prefix) + answer;
        if (!shown.ends_with('\n'))
            shown += '\n';
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fflush(stdout);
    }
    if (answer.empty()) {
        Tell(command.caption, "The printer did not answer.");
        return ExitPrinterFailure;
    }
    return ExitSuccess;
}

int RunVersion(const ParsedArgs& args) { return RunQuery(args, QueryVersionCommand, "Version:"); }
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

// download, upgrade: a whole file to the printer unchanged, as the file
// download dialog sends it, after the upgrade command for an upgrade.
#include <memory>
#include <string>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Messages.h"
#include "cli/Pause.h"
#include "cli/PrinterSession.h"
#include "cli/ProgressBar.h"
#include "link/PortLink.h"
#include "printer/Download.h"
#include "printer/Maintenance.h"

namespace {

using Texts::DownloadCaption;

// The file named by the one argument, checked before the port is opened.
std::unique_ptr<DownloadFile> OpenFileToSend(const ParsedArgs& args)
{
    // Exactly one positional is required; a missing or extra one ends the command with a
    // UsageError before any file is opened.
    const std::string path = ExpectArguments(args, 1, "FILE")[0];
    Outcome failure;
    std::unique_ptr<DownloadFile> file = OpenDownloadFile(path, failure);
    if (!file) {
        // A file that cannot be opened is told under the download caption and ends the command
        // with ExitUsage, so nothing reaches the port.
        TellOutcome(DownloadCaption, failure);
        throw CommandEnds{ExitUsage};
    }
    return file;
}

int SendFile(PrinterSession& session, DownloadFile& file, const std::string& path)
{
    PortLink& link = session.link();
    // The file is sent only when the preparation succeeds. Either outcome is then told under the
    // download caption and mapped to the exit status.
    Outcome outcome = PrepareDownload(link);
    if (outcome) {
        ProgressBar bar(stderr);
        // The callback moves the progress bar to each percentage reported. Pause is handed to the
        // send as its wait function.
        outcome = SendDownloadFile(link, file, path, {[&bar](int percent) { bar.set(percent); }, Pause});
    }
    TellOutcome(DownloadCaption, outcome);
    return outcome ? ExitSuccess : ExitPrinterFailure;
}

int RunDownload(const ParsedArgs& args)
{
    // The file is opened before the port, so a bad FILE ends the command before any connection is
    // made.
    const auto file = OpenFileToSend(args);
    const auto session = OpenPrinter(PortChoiceFrom(args));
    return SendFile(*session, *file, args.positionals()[0]);
}

int RunUpgrade(const ParsedArgs& args)
{
    const auto file = OpenFileToSend(args);
    const auto session = OpenPrinter(PortChoiceFrom(args));
    // The upgrade command goes first. If it fails, the outcome is told under its own caption and
    // FILE is never sent.
    const Outcome upgrade = SendMaintenanceCommand(session->link(), *session, UpgradeFirmwareCommand);
    if (!upgrade) {
        TellOutcome(UpgradeFirmwareCommand.caption, upgrade);
        return ExitPrinterFailure;
    }
    return SendFile(*session, *file, args.positionals()[0]);
}

}  // namespace

const Command DownloadCommand{
    "download", "FILE", "Send a whole file to the printer unchanged",
    "Sends FILE byte for byte, as the file download dialog does: one byte per\n"
    "write on a serial port, blocks on the others.  A progress bar is drawn on\n"
    "standard error when it is a terminal.",
    {}, true, RunDownload,
};

// Both commands set talksToPrinter to true, so they take the connection options.
const Command UpgradeCommand{
    "upgrade", "FILE", "Upgrade the firmware: the upgrade command, then FILE",
    "Sends the firmware upgrade command (02 21 AA 55 A5 5A 0D) and then FILE as\n"
    "'download' does.  FILE is checked before anything is sent.",
    {}, true, RunUpgrade,
};

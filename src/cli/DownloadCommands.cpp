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
#include "link/PortIO.h"  // PortBackends, by value in PortLink.h, needs its members complete
#include "link/PortLink.h"
#include "terminal/DownLoadLoop.h"
#include "terminal/MaintenanceSequences.h"

namespace {

constexpr std::string_view DownloadCaption = "Download file";

// The file named by the one argument, checked before the port is opened.
std::unique_ptr<DownloadFile> OpenDownloadFile(const ParsedArgs& args)
{
    const std::string path = ExpectArguments(args, 1, "FILE")[0];
    std::string error;
    std::unique_ptr<DownloadFile> file = DownloadFile::Open(path, error);
    if (!file) {
        TellAppError(CannotOpenFileMessage(path, error));
        throw CommandEnds{ExitUsage};
    }
    if (file->size() == 0) {
        Tell(DownloadCaption, "Open the file failed!");
        throw CommandEnds{ExitUsage};
    }
    return file;
}

int SendFile(PrinterSession& session, DownloadFile& file, const std::string& path)
{
    PortLink& link = session.link();
    SetUsbDownloadTimeouts(link);
    link.WriteTimeoutMs = DownloadWriteTimeoutMs;
    DownloadResult result{DownloadStatus::Sent, 0};
    {
        ProgressBar bar(stderr);
        result = SendDownload(link, file, {[&bar](int percent) { bar.set(percent); }, Pause});
    }
    switch (result.status) {
    case DownloadStatus::WriteFailed:
    case DownloadStatus::Stopped:  // not asked for here: no stop flag is passed
        Tell(DownloadCaption, "Write data failed!");
        Tell(DownloadCaption, "sent " + std::to_string(result.bytesSent) + " of " + std::to_string(file.size()) + " bytes");
        return ExitPrinterFailure;
    case DownloadStatus::ReadFailed:
        TellAppError(ShortReadMessage(path, result, file.size()));
        return ExitPrinterFailure;
    case DownloadStatus::Sent:
        break;
    }
    // The printer restarts into its new firmware and leaves the bus.
    if (CloseUsbConnection(link))
        Tell(DownloadCaption, "Download successfully.\rPlease reopen the port!");
    else
        Tell(DownloadCaption, "Download successfully");
    return ExitSuccess;
}

int RunDownload(const ParsedArgs& args)
{
    const auto file = OpenDownloadFile(args);
    const auto session = OpenPrinter(PortChoiceFrom(args));
    return SendFile(*session, *file, args.positionals()[0]);
}

int RunUpgrade(const ParsedArgs& args)
{
    const auto file = OpenDownloadFile(args);
    const auto session = OpenPrinter(PortChoiceFrom(args));
    session->DrainToReceiveArea();
    if (!WriteMaintenanceCommand(session->link(), UpgradeFirmwareCommand)) {
        Tell(UpgradeFirmwareCommand.caption, "Send data failed!");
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

const Command UpgradeCommand{
    "upgrade", "FILE", "Upgrade the firmware: the upgrade command, then FILE",
    "Sends the firmware upgrade command (02 21 AA 55 A5 5A 0D) and then FILE as\n"
    "'download' does.  FILE is checked before anything is sent.",
    {}, true, RunUpgrade,
};

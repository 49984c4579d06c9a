/*
 * Handles the printer maintenance buttons: restore, test page, the version, font and bitmap
 * queries, and firmware upgrade. Each handler first checks that the port is open. It then moves
 * bytes already received into the receive area through the host and writes the command's bytes
 * with WriteMaintenanceCommand. Any problem is reported in a message box titled with the command's
 * caption. The queries stop the receive thread so they can read the answer straight from the port,
 * then restart it. Every wait goes through the `pause` member, which the constructor sets to a
 * real sleep.
 */
#include "terminal/Maintenance.h"

#include <chrono>
#include <thread>

#include <QWidget>

#include "app/Prompt.h"
#include "codec/DisplayText.h"
#include "link/PortLink.h"
#include "terminal/MainWindowHost.h"
#include "terminal/MaintenanceSequences.h"

namespace {

const QString OpenPortFirst = QStringLiteral("Please open a port first!");
const QString SendFailed = QStringLiteral("Send data failed!");
const QString NoAnswer = QStringLiteral("(no answer from the printer)");

QString captionOf(const MaintenanceCommand& command)
{
    // The caption is converted as Latin-1 with its explicit length, so it needs no terminator.
    return QString::fromLatin1(command.caption.data(), qsizetype(command.caption.size()));
}

} // namespace

MaintenanceCommands::MaintenanceCommands(PortLink& link, MainWindowHost& host, QWidget* btnResert,
                                         std::function<void()> downLoadAction)
    : pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
    , link_(link)
    , host_(host)
    , btnResert_(btnResert)
    , downLoadAction_(std::move(downLoadAction))
{
}

void MaintenanceCommands::tell(const MaintenanceCommand& command, const QString& text, MsgIcon icon)
{
    ShowMessage(host_.hostWindow(), captionOf(command), text, icon);
}

void MaintenanceCommands::btnResertClick()
{
    const MaintenanceCommand& command = RestorePrinterCommand;
    if (!link_.PortOpen) {
        tell(command, "Please open a  port first!", MsgIcon::Information);
        return;
    }
    // The button pointer may be null, so the lambda checks it before each use.
    auto enableButton = [this](bool on) {
        if (btnResert_)
            btnResert_->setEnabled(on);
    };
    // The button stays disabled until the end; both exits after this point enable it again.
    enableButton(false);
    host_.DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link_, command)) {
        tell(command, SendFailed, MsgIcon::Information);
        enableButton(true);
        return;
    }
    // Gives the printer RestoreSettleMs to act on the command before the USB link is closed.
    pause(RestoreSettleMs);
    const int32_t type = link_.PortType;
    // Only USB links with a live handle (-1 means none) are closed; a serial port stays open.
    if ((type == PortUsbApi || type == PortUsbPrinter) && link_.UsbHandle != -1) {
        // The printer drops off the bus while it restarts: the user reopens the port.
        CloseUsbConnection(link_);
        // Printer-mode USB gets an extra wait after closing.
        if (type == PortUsbPrinter)
            pause(RestorePrinterModeCloseMs);
        tell(command, "The printer restorate successfully.\rPlease reopen the port!", MsgIcon::Information);
        // The link is marked closed and reset to serial, so the next button press reports that no
        // port is open.
        link_.PortOpen = false;
        link_.PortType = PortSerial;
        host_.setPortStatus("Port Name:");
    }
    enableButton(true);
}

void MaintenanceCommands::btnCheckSelfClick()
{
    const MaintenanceCommand& command = PrintTestPageCommand;
    // Set before the open check; WriteMaintenanceCommand sets the same timeout again before
    // writing.
    link_.WriteTimeoutMs = command.writeTimeoutMs;
    if (!link_.PortOpen) {
        tell(command, OpenPortFirst, MsgIcon::Information);
        return;
    }
    host_.DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link_, command))
        tell(command, SendFailed, MsgIcon::Information);
}

void MaintenanceCommands::btnQueryVersionClick() { runQuery(QueryVersionCommand, true); }
void MaintenanceCommands::BtQurityZKClick() { runQuery(QueryFontCommand, false); }
void MaintenanceCommands::BtQurityWTClick() { runQuery(QueryBitmapCommand, false); }

void MaintenanceCommands::runQuery(const MaintenanceCommand& command, bool versionPrefix)
{
    link_.WriteTimeoutMs = command.writeTimeoutMs;
    if (!link_.PortOpen) {
        tell(command, OpenPortFirst, MsgIcon::None);
        return;
    }
    // Remembered so the receive thread is restarted only if it was running for a shown area.
    const bool receiveAreaShown = host_.receiveAreaShown();
    if (receiveAreaShown) {
        host_.stopReceiveThread();
        // Gives the receive thread time to stop, so it cannot read the printer's answer first.
        pause(ReceiveThreadStopMs);
    }
    host_.DrainToReceiveArea();
    // After a failed write the receive thread stays stopped until the
    // receive area is shown again.
    if (!WriteMaintenanceCommand(link_, command)) {
        tell(command, SendFailed, MsgIcon::None);
        return;
    }
    pause(AnswerWaitMs);
    // The answer is cut at its first NUL byte and then turned into display text.
    QString answer = BytesToDisplay(AnswerText(link_.PortRead()));
    if (answer.isEmpty())
        answer = versionPrefix ? " " + NoAnswer : NoAnswer;
    tell(command, versionPrefix ? "Version:" + answer : answer, MsgIcon::None);
    if (receiveAreaShown)
        host_.startReceiveThread();
}

void MaintenanceCommands::UpgradeFirmwareClick()
{
    const MaintenanceCommand& command = UpgradeFirmwareCommand;
    link_.WriteTimeoutMs = command.writeTimeoutMs;
    if (!link_.PortOpen) {
        tell(command, OpenPortFirst, MsgIcon::Information);
        return;
    }
    host_.DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link_, command)) {
        tell(command, SendFailed, MsgIcon::Information);
        return;
    }
    // The download action runs only after the upgrade command was written.
    if (downLoadAction_)
        downLoadAction_();
}

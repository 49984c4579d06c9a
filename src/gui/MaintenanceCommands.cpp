/*
 * Runs the printer maintenance commands for the main window. Each handler sets the link's write
 * timeout from its command and calls a printer-level routine, passing this object as the helper
 * that waits, drains and stops the receive thread. It then shows any outcome message in a box
 * titled with the command's caption. The host supplies the dialog owner, the status bar and the
 * receive-thread controls, which the forwarding methods pass on. The waiter sleeps the calling
 * thread for the given milliseconds.
 */
#include "gui/MaintenanceCommands.h"

#include <chrono>
#include <thread>

#include <QWidget>

#include "gui/DisplayText.h"
#include "gui/MainWindowHost.h"
#include "link/PortLink.h"
#include "printer/Maintenance.h"
#include "texts/Texts.h"

namespace {

QString captionOf(const MaintenanceCommand& command)
{
    return QString::fromLatin1(command.caption.data(), qsizetype(command.caption.size()));
}

} // namespace

MaintenanceCommands::MaintenanceCommands(PortLink& link, MainWindowHost& host, QWidget* restoreButton,
                                         std::function<void()> downLoadAction)
    : waiter([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
    , link_(link)
    , host_(host)
    , restoreButton_(restoreButton)
    , downLoadAction_(std::move(downLoadAction))
{
}

void MaintenanceCommands::DrainToReceiveArea() { host_.DrainToReceiveArea(); }
bool MaintenanceCommands::receiveAreaShown() const { return host_.receiveAreaShown(); }
void MaintenanceCommands::stopReceiveThread() { host_.stopReceiveThread(); }

void MaintenanceCommands::tell(const MaintenanceCommand& command, const QString& text, MsgIcon icon)
{
    ShowMessage(host_.hostWindow(), captionOf(command), text, icon);
}

void MaintenanceCommands::present(const MaintenanceCommand& command, const Outcome& outcome, MsgIcon icon)
{
    if (!outcome.message.empty())
        tell(command, FromText(outcome.message), icon);
}

void MaintenanceCommands::btnResertClick()
{
    auto enableButton = [this](bool on) {
        if (restoreButton_)
            restoreButton_->setEnabled(on);
    };
    // The button is disabled only while an open port is being restored. It is enabled again
    // afterwards in every case, and a null button is skipped.
    if (link_.PortOpen)
        enableButton(false);
    const Outcome outcome = RestorePrinter(link_, *this);
    present(RestorePrinterCommand, outcome, MsgIcon::Information);
    // A USB printer left the bus while it restarted: no port is open now.
    if (outcome && !link_.PortOpen)
        host_.setPortStatus(FromText(Texts::PortNameLabel));
    enableButton(true);
}

void MaintenanceCommands::btnCheckSelfClick()
{
    link_.WriteTimeoutMs = PrintTestPageCommand.writeTimeoutMs;
    present(PrintTestPageCommand, SendMaintenanceCommand(link_, *this, PrintTestPageCommand), MsgIcon::Information);
}

void MaintenanceCommands::btnQueryVersionClick() { runQuery(QueryVersionCommand, true); }
void MaintenanceCommands::BtQurityZKClick() { runQuery(QueryFontCommand, false); }
void MaintenanceCommands::BtQurityWTClick() { runQuery(QueryBitmapCommand, false); }

void MaintenanceCommands::runQuery(const MaintenanceCommand& command, bool versionPrefix)
{
    link_.WriteTimeoutMs = command.writeTimeoutMs;
    const bool receiveAreaWasShown = host_.receiveAreaShown();
    ByteString answer;
    const Outcome outcome = QueryPrinter(link_, *this, command, answer);
    // After a failed write the receive thread stays stopped until the
    // receive area is shown again.
    if (!outcome) {
        present(command, outcome, MsgIcon::None);
        return;
    }
    QString shown = BytesToDisplay(answer);
    // An empty answer shows the no-answer text instead; for the version query it gains a leading
    // space after the version prefix.
    if (shown.isEmpty())
        shown = versionPrefix ? " " + FromText(Texts::NoAnswerShown) : FromText(Texts::NoAnswerShown);
    tell(command, versionPrefix ? FromText(Texts::VersionPrefix) + shown : shown, MsgIcon::None);
    // The receive thread is restarted only if the receive area was shown before the query, and
    // only after the answer has been shown.
    if (receiveAreaWasShown)
        host_.startReceiveThread();
}

void MaintenanceCommands::UpgradeFirmwareClick()
{
    link_.WriteTimeoutMs = UpgradeFirmwareCommand.writeTimeoutMs;
    const Outcome outcome = SendMaintenanceCommand(link_, *this, UpgradeFirmwareCommand);
    present(UpgradeFirmwareCommand, outcome, MsgIcon::Information);
    // The download dialog follows only a successful upgrade command, and only when a download
    // action was given.
    if (outcome && downLoadAction_)
        downLoadAction_();
}

#pragma once
// The six maintenance commands of the main window: restore the printer, print
// its test page, query its version, fonts and bitmaps, and upgrade its firmware.
// Each runs on the GUI thread and blocks it for its waits, as the printer needs.
#include <functional>

#include "gui/Prompt.h"
#include "texts/Outcome.h"
#include "printer/PrinterHost.h"

class MainWindowHost;
class PortLink;
class QWidget;
struct MaintenanceCommand;

class MaintenanceCommands final : private PrinterHost {
public:
    // `restoreButton` ("Restore Printer") is disabled while a restore runs (may
    // be null).  `downLoadAction` is the main window's "&DownLoad" action, run
    // after the upgrade command.
    MaintenanceCommands(PortLink& link, MainWindowHost& host, QWidget* restoreButton,
                        std::function<void()> downLoadAction);

    void btnResertClick();         // "&Restore Printer" (Ctrl+R), "Restore Printer"
    void btnCheckSelfClick();      // "Print Test Page"
    void btnQueryVersionClick();   // "Query Version"
    void BtQurityZKClick();        // "Query Font"
    void BtQurityWTClick();        // "Query Bitmap"
    void UpgradeFirmwareClick();   // "Upgrade Firmware "

    // How the commands wait; tests substitute one that records the waits.
    std::function<void(int ms)> waiter;

private:
    void runQuery(const MaintenanceCommand& command, bool versionPrefix);
    void tell(const MaintenanceCommand& command, const QString& text, MsgIcon icon);
    void present(const MaintenanceCommand& command, const Outcome& outcome, MsgIcon icon);

    // What the operations need of the main window.
    void DrainToReceiveArea() override;
    void pause(int ms) override { waiter(ms); }
    bool receiveAreaShown() const override;
    void stopReceiveThread() override;

    PortLink& link_;
    MainWindowHost& host_;
    QWidget* restoreButton_;
    std::function<void()> downLoadAction_;
};

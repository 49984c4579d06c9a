#pragma once
// What the port settings dialog and the maintenance commands need of the main
// window.  TMainForm implements it; tests may substitute their own.
#include <QString>

class QWidget;

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    virtual QWidget* hostWindow() = 0;  // owner of the modal dialogs and message boxes

    // Status bar panel 0 ("Port Name: ...").
    virtual void setPortStatus(const QString& text) = 0;
    // Status bar panel 1 (why a device could not be opened, and the like).
    virtual void setStatusDetail(const QString& text) = 0;

    // After a successful connect: the enabling rules of the commands that need
    // an answer from the printer.  For a parallel port the receive area is
    // hidden first and those commands are disabled; otherwise they are enabled.
    virtual void portConnected(bool parallel) = 0;
    // After a failed communication test: "Show Receive Area" is disabled.
    virtual void portConnectFailed() = 0;

    // The receive-thread protocol around a command that reads the port itself.
    virtual bool receiveAreaShown() const = 0;
    virtual void stopReceiveThread() = 0;   // clears ReceiveThreadRun and joins the thread
    virtual void startReceiveThread() = 0;  // sets ReceiveThreadRun and starts a new one
    virtual void DrainToReceiveArea() = 0;
};

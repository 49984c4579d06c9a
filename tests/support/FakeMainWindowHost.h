#pragma once
// A main window for the dialogs and commands under test: keeps the status
// panels and counts what it was asked to do.
#include <functional>

#include <QWidget>

#include "link/PortLink.h"
#include "gui/MainWindowHost.h"

class FakeHost final : public MainWindowHost {
public:
    explicit FakeHost(PortLink& link) : link_(link) {}

    QWidget window;
    QString portStatus = "Port Name:";
    QString statusDetail;
    int connectedParallel = 0;
    int connectedOther = 0;
    int connectFailed = 0;
    bool shown = false;  // the receive area
    bool threadRunning = false;
    int stops = 0;
    int starts = 0;
    int drains = 0;
    std::function<void()> onDrain;

    QWidget* hostWindow() override { return &window; }
    void setPortStatus(const QString& text) override { portStatus = text; }
    void setStatusDetail(const QString& text) override { statusDetail = text; }
    void portConnected(bool parallel) override { ++(parallel ? connectedParallel : connectedOther); }
    void portConnectFailed() override { ++connectFailed; }
    bool receiveAreaShown() const override { return shown; }
    void stopReceiveThread() override
    {
        ++stops;
        threadRunning = false;
    }
    void startReceiveThread() override
    {
        ++starts;
        threadRunning = true;
    }
    // As the main window does: what waits on a serial port is read and the queues emptied.
    void DrainToReceiveArea() override
    {
        ++drains;
        if (onDrain)
            onDrain();
        if (link_.PortType == PortSerial) {
            link_.PortRead();
            link_.DiscardInput();
        }
    }

private:
    PortLink& link_;
};

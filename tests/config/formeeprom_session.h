#pragma once
// One showing of the settings window over a stand-in main window, with the
// parallel port and USB libraries as stand-ins and the serial port real
// (termios), so that a test can open the virtual printer's pseudo-terminal.
#include <functional>

#include <QList>
#include <QtTest>

#include "ScriptedPrompter.h"
#include "config/EepromSet.h"
#include "link/PortSetState.h"
#include "link/portset_fakes.h"
#include "terminal/MainWindowHost.h"

// The main window behind the settings window: its drain moves waiting serial
// input into a receive area of its own.  It leaves the serial queues alone:
// emptying the transmit queue right after PortWrite returned would drop
// bytes the printer has not had yet on this platform's link.
class EepromHost final : public MainWindowHost {
public:
    explicit EepromHost(PortLink& link) : link_(link) {}

    QWidget window;
    ByteString receiveArea;
    int drains = 0;
    std::function<void()> onDrain;  // before each drain's read

    QWidget* hostWindow() override { return &window; }
    void setPortStatus(const QString&) override {}
    void setStatusDetail(const QString&) override {}
    void portConnected(bool) override {}
    void portConnectFailed() override {}
    bool receiveAreaShown() const override { return false; }
    void stopReceiveThread() override {}
    void startReceiveThread() override {}
    void DrainToReceiveArea() override
    {
        ++drains;
        if (onDrain)
            onDrain();
        if (link_.PortType == PortSerial)
            receiveArea += link_.PortRead();
    }

private:
    PortLink& link_;
};

// The window without its fixed wait after a write-all, which it records.
class QuickEepromWindow : public TFormEeprom {
public:
    using TFormEeprom::TFormEeprom;
    QList<int> pauses;
    void pause(int ms) override { pauses << ms; }
};

struct EepromSession {
    FakeDevices devices;
    PortLink& link = *devices.link;
    ConfigState config;
    PortSetState ports;
    EepromHost host{link};
    ScriptedPrompter prompter;
    ScopedPrompter scoped{prompter};

    explicit EepromSession(int32_t portType = PortSerial)
    {
        ports.ComDisplayName = "COM3";
        ports.PortName = "LPT1";
        link.PortType = portType;
        link.PortOpen = true;
        if (portType == PortParallel)
            link.LptOpen(0x378);
    }

    // A new showing, as the main window makes one for each use.
    std::unique_ptr<QuickEepromWindow> show()
    {
        auto window = std::make_unique<QuickEepromWindow>(link, config, ports, host, &host.window);
        window->show();
        return window;
    }
};

template <typename Control>
Control* find(QWidget& window, const char* name)
{
    auto* control = window.findChild<Control*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

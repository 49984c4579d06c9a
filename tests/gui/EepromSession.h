#pragma once
// One showing of the settings window over a stand-in main window, with the
// parallel port and USB libraries as stand-ins and the serial port real
// (termios), so that a test can open the virtual printer's pseudo-terminal.
#include <QList>
#include <QPushButton>
#include <QtTest>

#include "Controls.h"
#include "ScriptedPrompter.h"
#include "gui/EepromSet.h"
#include "gui/PortSetState.h"
#include "FakeMainWindowHost.h"
#include "DeviceFakes.h"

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
    FakeHost host{link};  // its drain reads and purges as the main window's does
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

// One of the four buttons, by its name ("btnReadPrint", ...).
inline QPushButton* Button(QWidget& window, const char* name)
{
    return FindControl<QPushButton>(window, name);
}

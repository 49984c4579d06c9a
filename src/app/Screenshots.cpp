// Renders the main window in both layouts, the EEPROM settings window and the
// About box to PNG files for the documentation: scripts/screenshots runs it
// under a virtual display.
// The window talks to a virtual printer, so the receive area shows real answers.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "VirtualPrinter.h"
#include "gui/Prompt.h"
#include "gui/EepromSet.h"
#include "link/PortLink.h"
#include "gui/PortSetState.h"
#include "gui/About.h"
#include "gui/FormMain.h"
#include "texts/Texts.h"

namespace {

void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget& window, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(name);
    const bool saved = window.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// Answers the message boxes with OK, so that a run never waits for a person.
class Unattended final : public Prompter {
public:
    MsgAnswer message(QWidget*, const QString&, const QString&, MsgIcon, MsgButtons) override
    {
        return MsgAnswer::Ok;
    }
    QString openFileName(QWidget*, const QString&, const QString&, QString*) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, QString*) override { return {}; }
    void beep() override {}
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(FromText(Texts::AppName));
    const QDir folder(argc > 1 ? argv[1] : ".");

    VirtualPrinter printer;
    PortLink link;
    TMainForm form(link);
    constexpr uint32_t DtrDsr = 1;
    if (!link.SerialOpen(printer.devicePath(), 38400, 8, 0, DtrDsr, 0))
        return 1;
    link.PortOpen = true;
    form.portConnected(false);
    form.setPortStatus(FromText(Texts::PortNamePrefix) + QString::fromStdString(printer.devicePath()));
    form.setPageText("<\\x02>L\r\nD11\r\nH14\r\n121100000500050Lumetra <\\xD6><\\xD0>\xCE\xC4\r\n"
                      "1E1105000200020123456789012\r\nQ0001\r\nE\r\n");
    form.show();
    Settle(300);
    bool saved = Save(form, folder, "screenshot-main.png");

    // The settings window after "Get Settings From Printer".
    Unattended unattended;
    setPrompter(&unattended);
    ConfigState config;
    PortSetState ports;
    ports.ComDisplayName = printer.devicePath();
    TFormEeprom eeprom(link, config, ports, form, &form);
    eeprom.show();
    Settle(300);
    eeprom.findChild<QPushButton*>("btnReadPrint")->click();
    Settle(300);
    saved = Save(eeprom, folder, "screenshot-eeprom.png") && saved;
    eeprom.hide();
    setPrompter(nullptr);

    form.showReceiveArea(true);
    printer.send(ByteView("Version 1.10\r\nStatus: \x00\x20 ready\r\n\xB4\xF2\xD3\xA1\xBB\xFA OK\r\n", 43));
    Settle(800);
    form.chooseReceiveHexView(false);
    saved = Save(form, folder, "screenshot-receive.png") && saved;

    TAboutBox about(&form);
    about.show();
    Settle(300);
    saved = Save(about, folder, "screenshot-about.png") && saved;
    about.hide();
    form.hide();
    return saved ? 0 : 1;
}

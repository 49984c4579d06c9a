// Renders the main window in both layouts and the About box to PNG files for
// the documentation: scripts/screenshots runs it under a virtual display.
// The window talks to a virtual printer, so the receive area shows real answers.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

#include "VirtualPrinter.h"
#include "link/PortLink.h"
#include "terminal/About.h"
#include "terminal/ByteTextEdit.h"
#include "terminal/FormMain.h"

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumetra");
    const QDir folder(argc > 1 ? argv[1] : ".");

    VirtualPrinter printer;
    PortLink link;
    TMainForm form(link);
    constexpr uint32_t DtrDsr = 1;
    if (!link.SerialOpen(printer.devicePath(), 38400, 8, 0, DtrDsr, 0))
        return 1;
    link.PortOpen = true;
    form.portConnected(false);
    form.setPortStatus("Port Name: " + QString::fromStdString(printer.devicePath()));
    form.MemoSend->setText8("<\\x02>L\r\nD11\r\nH14\r\n121100000500050Lumetra <\\xD6><\\xD0>\xCE\xC4\r\n"
                            "1E1105000200020123456789012\r\nQ0001\r\nE\r\n");
    form.show();
    Settle(300);
    bool saved = Save(form, folder, "screenshot-main.png");

    form.BT_rwModeClick();
    printer.send(ByteView("Version 1.10\r\nStatus: \x00\x20 ready\r\n\xB4\xF2\xD3\xA1\xBB\xFA OK\r\n", 43));
    Settle(800);
    form.Cb_ShowHex1->setChecked(false);
    saved = Save(form, folder, "screenshot-receive.png") && saved;

    TAboutBox about(&form);
    about.show();
    Settle(300);
    saved = Save(about, folder, "screenshot-about.png") && saved;
    about.hide();
    form.hide();
    return saved ? 0 : 1;
}

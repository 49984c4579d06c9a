// The maintenance commands against the virtual printer on a pseudo-terminal
// and stand-ins for both USB libraries: bytes, time-outs, waits, messages and
// the receive-thread protocol around the queries.
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <thread>

#include "Controls.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "FakeMainWindowHost.h"
#include "DeviceFakes.h"
#include "gui/DownLoad.h"
#include "gui/MaintenanceCommands.h"
#include "printer/Maintenance.h"

namespace {

// The six maintenance buttons the tests drive; the data tables carry them as int and Run casts
// them back.
enum Command { Restore, TestPage, Version, Font, Bitmap, Upgrade };

// Calls each button's click handler directly rather than sending a click event, so the handler's
// whole effect has happened by the time Run returns.
void Run(MaintenanceCommands& commands, Command command)
{
    switch (command) {
    case Restore: commands.btnResertClick(); break;
    case TestPage: commands.btnCheckSelfClick(); break;
    case Version: commands.btnQueryVersionClick(); break;
    case Font: commands.BtQurityZKClick(); break;
    case Bitmap: commands.BtQurityWTClick(); break;
    case Upgrade: commands.UpgradeFirmwareClick(); break;
    }
}

// The text a message box shows for a printer answer: line breaks as '\n'.
QString Shown(std::string_view answer)
{
    // Builds the expected message text by reading the answer bytes as Latin-1, which maps every
    // byte to exactly one character. CR LF pairs become '\n', while a lone CR is left as it is.
    return QString::fromLatin1(answer.data(), qsizetype(answer.size())).replace("\r\n", "\n");
}

// Lets the 60000-byte firmware image be compared with the printer's copy by size and hash, so a
// failure does not print both buffers.
uint32_t Checksum(ByteView bytes)  // FNV-1a
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
        h = (h ^ c) * 16777619u;
    return h;
}

// The commands over a fake main window; the link is the printer's pseudo-terminal
// or, with `usbType`, one of the USB stand-ins.
struct Bench {
    explicit Bench(VirtualPrinterOptions options = {}, int32_t usbType = PortSerial)
    {
        if (usbType == PortSerial) {
            printer = std::make_unique<VirtualPrinter>(options);
            if (!link.SerialOpen(printer->devicePath(), 115200, 8, 0, 1, 0))
                qFatal("cannot open the virtual printer");
        } else {
            devices.connect(usbType);
        }
        link.PortType = usbType;
        link.PortOpen = true;
        // Replaces the commands' sleep. Every requested wait is recorded in order for the tests to
        // compare. Only the answer wait on a serial bench takes real time; every other wait, and
        // every wait on a USB bench, returns at once.
        commands.waiter = [this, silent = options.silent](int ms) {
            waits.push_back(ms);
            if (ms != AnswerWaitMs || !printer)
                return;
            if (silent)  // nothing to wait for but the wait itself
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            else  // all the time a loaded machine needs for the answer
                link.WaitForInput(3000);
        };
        // Captures the restore button's state at the moment the commands drain the link, so a test
        // can see whether the button was off during the restore.
        host.onDrain = [this] { restoreEnabledAtDrain = btnResert.isEnabled(); };
    }

    ByteString received(size_t count)
    {
        if (!printer)
            return devices.usbPrinter->written + devices.usbApi->written;
        printer->waitForReceived(count, 3000);
        return printer->transcript();
    }

    std::unique_ptr<VirtualPrinter> printer;
    FakeDevices devices;
    // Refers into devices, so devices must be declared before it. The members below are built in
    // declaration order, and host and commands depend on the ones above them.
    PortLink& link = *devices.link;
    FakeHost host{link};
    QPushButton btnResert{"Restore Printer"};
    int downloads = 0;
    // The commands hold a lambda that calls through this member, so a test can swap the download
    // step after construction.
    std::function<void()> downLoadAction = [this] { ++downloads; };
    MaintenanceCommands commands{link, host, &btnResert, [this] { downLoadAction(); }};
    std::vector<int> waits;
    // Starts true, so the restore check fails if no drain ever happens.
    bool restoreEnabledAtDrain = true;
    ScriptedPrompter prompter;
    // The prompter collects the messages the tests inspect and supplies queued file names.
    ScopedPrompter scoped{prompter};
};

} // namespace

class MaintenanceCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void closedPortRefusesEveryCommand_data();
    void closedPortRefusesEveryCommand();
    void commandsWriteTheirBytes_data();
    void commandsWriteTheirBytes();
    void queriesStopAndRestartTheReceiveThread_data();
    void queriesStopAndRestartTheReceiveThread();
    void silentPrinter();
    void failedWrites_data();
    void failedWrites();
    void restoreClosesUsbAndAsksToReopen_data();
    void restoreClosesUsbAndAsksToReopen();
    void firmwareUpgradeThenDownload();
};

// Each row gives the message a command shows when the port is closed, and the write time-out that
// command has set by then.
void MaintenanceCommandsTest::closedPortRefusesEveryCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("timeout");  // set before the port test, or left at 0
    const int info = int(MsgIcon::Information), none = int(MsgIcon::None);
    // The restore text has a double space where the others have one; the comparison is exact.
    QTest::newRow("restore") << int(Restore) << "Restore printer" << "Please open a  port first!" << info << 0;
    QTest::newRow("test page") << int(TestPage) << "Print test page" << "Please open a port first!" << info << 2000;
    QTest::newRow("version") << int(Version) << "Query Version" << "Please open a port first!" << none << 3000;
    QTest::newRow("font") << int(Font) << "Query Font" << "Please open a port first!" << none << 2000;
    QTest::newRow("bitmap") << int(Bitmap) << "Query Bitmap" << "Please open a port first!" << none << 2000;
    QTest::newRow("upgrade") << int(Upgrade) << "Upgrade firmware" << "Please open a port first!" << info << 8000;
}

// With the port marked closed, each command must show exactly one message and touch nothing else:
// no drain, no thread stop, no download, no bytes to the printer, and the restore button stays
// enabled.
void MaintenanceCommandsTest::closedPortRefusesEveryCommand()
{
    QFETCH(int, command);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(int, timeout);
    Bench b;
    b.link.PortOpen = false;
    // With the receive area shown, a query that got past the port check would stop the receive
    // thread, so stops staying at zero proves the refusal came first.
    b.host.shown = true;
    Run(b.commands, Command(command));

    QCOMPARE(b.prompter.messages.size(), 1);
    QCOMPARE(b.prompter.messages[0].caption, caption);
    QCOMPARE(b.prompter.messages[0].text, text);
    QCOMPARE(int(b.prompter.messages[0].icon), icon);
    QCOMPARE(b.link.WriteTimeoutMs.load(), uint32_t(timeout));
    QCOMPARE(b.host.drains, 0);
    QCOMPARE(b.host.stops, 0);
    QCOMPARE(b.downloads, 0);
    QVERIFY(b.btnResert.isEnabled());
    QVERIFY(b.printer->transcript().empty());
}

// The waits column lists the waiter calls in order: 800 ms after a serial restore, 100 ms for each
// query's answer, and none for the test page or the upgrade.
void MaintenanceCommandsTest::commandsWriteTheirBytes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<QStringList>("shown");  // caption, text; empty: no message
    QTest::newRow("restore") << int(Restore) << QByteArray("\x01\x23", 2) << 2000 << QList<int>{800}
                             << QStringList{};
    QTest::newRow("test page") << int(TestPage) << QByteArray("\x02\x5A", 2) << 2000 << QList<int>{}
                               << QStringList{};
    QTest::newRow("version") << int(Version) << QByteArray("\x02\x76", 2) << 3000 << QList<int>{100}
                             << QStringList{"Query Version", "Version:" + Shown(PrinterAnswers::Version)};
    QTest::newRow("font") << int(Font) << QByteArray("\x02\x57\x46", 3) << 2000 << QList<int>{100}
                          << QStringList{"Query Font", Shown(PrinterAnswers::FontList)};
    QTest::newRow("bitmap") << int(Bitmap) << QByteArray("\x02\x57\x47", 3) << 2000 << QList<int>{100}
                            << QStringList{"Query Bitmap", Shown(PrinterAnswers::BitmapList)};
    // The upgrade writes these seven bytes and then hands over to the download step, which the
    // downloads counter records.
    QTest::newRow("upgrade") << int(Upgrade) << QByteArray("\x02\x21\xAA\x55\xA5\x5A\x0D", 7) << 8000
                             << QList<int>{} << QStringList{};
}

void MaintenanceCommandsTest::commandsWriteTheirBytes()
{
    QFETCH(int, command);
    QFETCH(QByteArray, bytes);
    QFETCH(int, timeout);
    QFETCH(QList<int>, waits);
    QFETCH(QStringList, shown);
    Bench b;
    Run(b.commands, Command(command));

    // Waits for the expected number of bytes, then compares the whole transcript, so any byte
    // beyond the expected ones also fails.
    QCOMPARE(b.received(size_t(bytes.size())), bytes.toStdString());
    QCOMPARE(b.link.WriteTimeoutMs.load(), uint32_t(timeout));
    QCOMPARE(QList<int>(b.waits.begin(), b.waits.end()), waits);
    QCOMPARE(b.host.drains, 1);
    QCOMPARE(b.host.stops + b.host.starts, 0);  // the receive area is hidden
    if (shown.isEmpty()) {
        QVERIFY(b.prompter.messages.isEmpty());
    } else {
        QCOMPARE(b.prompter.messages.size(), 1);
        QCOMPARE(b.prompter.messages[0].caption, shown[0]);
        QCOMPARE(b.prompter.messages[0].text, shown[1]);
        QCOMPARE(b.prompter.messages[0].icon, MsgIcon::None);
    }
    // A serial port stays open as it was, even after a restore.
    QVERIFY(b.link.PortOpen);
    QCOMPARE(b.link.PortType.load(), int32_t(PortSerial));
    QCOMPARE(b.downloads, command == Upgrade ? 1 : 0);
    QVERIFY(b.btnResert.isEnabled());
    if (command == Restore)
        QVERIFY(!b.restoreEnabledAtDrain);  // off while the restore runs
}

void MaintenanceCommandsTest::queriesStopAndRestartTheReceiveThread_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("version") << int(Version);
    QTest::newRow("font") << int(Font);
    QTest::newRow("bitmap") << int(Bitmap);
}

// With the receive area shown and its thread running, a query must stop the thread before the
// drain. It then waits for the stop and then for the answer, and starts the thread again exactly
// once.
void MaintenanceCommandsTest::queriesStopAndRestartTheReceiveThread()
{
    QFETCH(int, command);
    Bench b;
    b.host.shown = true;
    b.host.threadRunning = true;
    bool runningAtDrain = true;
    // Replaces the bench's drain hook to record whether the thread was still running at the moment
    // the link was drained.
    b.host.onDrain = [&] { runningAtDrain = b.host.threadRunning; };
    Run(b.commands, Command(command));

    QVERIFY(!runningAtDrain);
    // The order matters: the stop wait comes before the answer wait.
    QCOMPARE(b.waits, (std::vector<int>{ReceiveThreadStopMs, AnswerWaitMs}));
    QCOMPARE(b.host.stops, 1);
    QCOMPARE(b.host.starts, 1);
    QVERIFY(b.host.threadRunning);
    QCOMPARE(b.prompter.messages.size(), 1);
}

// Against a printer that never answers, the version query shows its prefix with a placeholder,
// while font and bitmap show the placeholder alone. The receive thread is still restarted after
// the empty wait.
void MaintenanceCommandsTest::silentPrinter()
{
    VirtualPrinterOptions silent;
    silent.silent = true;
    {
        Bench b(silent);
        b.commands.btnQueryVersionClick();
        QCOMPARE(b.prompter.texts(), QStringList{"Version: (no answer from the printer)"});
    }
    // A fresh bench for each command, so the messages and the stop and start counts begin at zero.
    // Each bench sleeps through the full answer wait.
    for (Command command : {Font, Bitmap}) {
        Bench b(silent);
        b.host.shown = true;
        Run(b.commands, command);
        QCOMPARE(b.prompter.texts(), QStringList{"(no answer from the printer)"});
        QCOMPARE(b.host.stops, 1);
        QCOMPARE(b.host.starts, 1);
    }
}

void MaintenanceCommandsTest::failedWrites_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    const int info = int(MsgIcon::Information), none = int(MsgIcon::None);
    QTest::newRow("restore") << int(Restore) << "Restore printer" << info;
    QTest::newRow("test page") << int(TestPage) << "Print test page" << info;
    QTest::newRow("version") << int(Version) << "Query Version" << none;
    QTest::newRow("font") << int(Font) << "Query Font" << none;
    QTest::newRow("bitmap") << int(Bitmap) << "Query Bitmap" << none;
    QTest::newRow("upgrade") << int(Upgrade) << "Upgrade firmware" << info;
}

void MaintenanceCommandsTest::failedWrites()
{
    QFETCH(int, command);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    Bench b({}, PortUsbPrinter);
    b.devices.usbPrinter->shortWriteAt = 0;
    b.host.shown = true;
    Run(b.commands, Command(command));

    QCOMPARE(b.prompter.messages.size(), 1);
    QCOMPARE(b.prompter.messages[0].caption, caption);
    QCOMPARE(b.prompter.messages[0].text, QString("Send data failed!"));
    QCOMPARE(int(b.prompter.messages[0].icon), icon);
    QVERIFY(b.btnResert.isEnabled());
    // A restore whose send failed must not go on to the settle wait.
    QVERIFY(std::find(b.waits.begin(), b.waits.end(), RestoreSettleMs) == b.waits.end());
    QCOMPARE(b.host.starts, 0);  // a failed query leaves the receive thread stopped
    QCOMPARE(b.downloads, 0);
    QVERIFY(b.link.PortOpen);  // printer mode keeps the connection after a failed write
}

void MaintenanceCommandsTest::restoreClosesUsbAndAsksToReopen_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<QString>("close");
    // API mode closes with an argument and waits once. Printer mode closes without one and adds a
    // 2000 ms wait after the 800 ms one.
    QTest::newRow("API mode") << int(PortUsbApi) << QList<int>{800} << "close(100)";
    QTest::newRow("printer mode") << int(PortUsbPrinter) << QList<int>{800, 2000} << "close";
}

// A restore over USB writes its bytes and closes the device. It then resets the link to a closed
// serial port with no USB handle, cuts the status back to its label and asks the user to reopen
// the port.
void MaintenanceCommandsTest::restoreClosesUsbAndAsksToReopen()
{
    QFETCH(int, type);
    QFETCH(QList<int>, waits);
    QFETCH(QString, close);
    Bench b({}, type);
    // Preset, so the test can see the status text trimmed to its label.
    b.host.portStatus = "Port Name: DUVUD-1";
    b.commands.btnResertClick();

    QCOMPARE(b.received(2), ByteString("\x01\x23"));
    QCOMPARE(QList<int>(b.waits.begin(), b.waits.end()), waits);
    const auto& calls = type == PortUsbApi ? b.devices.usbApi->calls : b.devices.usbPrinter->calls;
    QCOMPARE(calls, std::vector<std::string>{close.toStdString()});
    QCOMPARE(b.prompter.messages.size(), 1);
    QCOMPARE(b.prompter.messages[0].caption, QString("Restore printer"));
    // Matched exactly, including the carriage return in the middle.
    QCOMPARE(b.prompter.messages[0].text, QString("The printer restorate successfully.\rPlease reopen the port!"));
    QCOMPARE(b.prompter.messages[0].icon, MsgIcon::Information);
    QVERIFY(!b.link.PortOpen);
    QCOMPARE(b.link.PortType.load(), int32_t(PortSerial));
    QCOMPARE(b.link.UsbHandle.load(), -1);
    QCOMPARE(b.host.portStatus, QString("Port Name:"));
    QVERIFY(b.btnResert.isEnabled());
}

// Writes a 60000-byte file and queues its name for the prompter. The download step then drives a
// real firmware download dialog, so the whole upgrade path reaches the virtual printer.
void MaintenanceCommandsTest::firmwareUpgradeThenDownload()
{
    TempDir dir;
    ByteString image(60000, '\0');
    // A pattern that changes from byte to byte, so a dropped, repeated or reordered chunk changes
    // the checksum. For example, i=1 gives 7919>>3 = 989, stored as 221; i=2 gives 1979, stored as
    // 187.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = char((i * 7919) >> 3);
    const std::string path = dir.file("firmware.bin");
    // The temporary stream is flushed and closed at the end of this statement, before any dialog
    // opens the file.
    std::ofstream(path, std::ios::binary) << image;

    Bench b;
    b.prompter.fileNames.enqueue(QString::fromStdString(path));
    // Runs inside the commands' download step, so the dialog uses the same link while the upgrade
    // command is still on the stack.
    b.downLoadAction = [&] {
        ++b.downloads;
        TDownDialog dialog(b.link, DownloadKind::Firmware, &b.host.window);
        FindControl<QPushButton>(dialog, "Button1")->click();
        FindControl<QPushButton>(dialog, "BtDownLoad")->click();
    };
    b.commands.UpgradeFirmwareClick();

    QCOMPARE(b.downloads, 1);
    // The printer must receive the seven command bytes plus the whole image within 10 s.
    // downloaded() must then match the image in size and checksum.
    QVERIFY(b.printer->waitForReceived(7 + image.size(), 10000));
    const ByteString downloaded = b.printer->downloaded();
    QCOMPARE(downloaded.size(), image.size());
    QCOMPARE(Checksum(downloaded), Checksum(image));
    QCOMPARE(b.prompter.texts(), QStringList{"Download successfully"});
    QVERIFY(b.link.PortOpen);  // the serial port stays open
}

QTEST_MAIN(MaintenanceCommandsTest)
#include "MaintenanceCommandsTest.moc"

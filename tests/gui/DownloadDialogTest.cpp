// The file download dialog: the schemes by port type with their progress-bar
// steps, the messages, USB time-outs and closing, and a window that keeps
// serving events while it sends.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <unistd.h>

#include "Controls.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "DeviceFakes.h"
#include "gui/DownLoad.h"
#include "printer/Download.h"

namespace {

// Both USB port types expect this as the only message after a finished transfer. The "\r" is part
// of the string being compared.
const QString ReopenMessage = "Download successfully.\rPlease reopen the port!";

// Each byte is computed from its index, so a dropped, doubled or reordered byte makes the
// transcript compare fail. For example, index 1 gives 131 and index 2 gives 262 & 0xFF = 6. The i
// / 251 term keeps the sequence from simply repeating every 256 bytes: at index 256 it gives 1,
// not 0.
ByteString Pattern(size_t size)
{
    ByteString bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Both ends are included, so Range(1, 100) holds 100 values. A from greater than to gives an empty
// list.
QList<int> Range(int from, int to)
{
    QList<int> values;
    for (int v = from; v <= to; ++v)
        values << v;
    return values;
}

// A dialog on a link of stand-ins, a file to send, and what the bar showed.
struct Session {
    FakeDevices devices;
    // Members are built in declaration order. This reference therefore binds only after devices
    // exists, and the later members rely on the same order.
    PortLink& link = *devices.link;
    TempDir dir;
    // This only names a file in the temporary directory; nothing is created until writeFile runs.
    // fileThatCannotBeOpenedIsReported depends on the file being absent.
    std::string path = dir.file("image.bin");
    ScriptedPrompter prompter;
    // Keeps prompter installed for the whole session. The dialog's file choices, answers and
    // messages go through it, and the tests read them back from it.
    ScopedPrompter scoped{prompter};
    TDownDialog dialog;
    // Declared after dialog, so the progress bar exists when the spy looks it up. It records every
    // valueChanged value in order.
    QSignalSpy bar{FindControl<QProgressBar>(dialog, "ProcessBar"), &QProgressBar::valueChanged};

    // Marks the link open for the chosen type. A parallel port is opened on the link itself; every
    // other type goes through the fakes' connect.
    explicit Session(int32_t portType = PortParallel, DownloadKind kind = DownloadKind::File) : dialog(link, kind)
    {
        link.PortType = portType;
        link.PortOpen = true;
        if (portType == PortParallel)
            link.LptOpen(0x378);
        else
            devices.connect(portType);
    }

    QPushButton* button(const char* name) const { return FindControl<QPushButton>(dialog, name); }

    // Overwrites the file with size pattern bytes and returns them, so the caller can compare them
    // with what the device received. A size of 0 leaves an empty file.
    ByteString writeFile(size_t size)
    {
        const ByteString bytes = Pattern(size);
        std::ofstream(path, std::ios::binary) << bytes;
        return bytes;
    }

    // The path is queued first because the Open click takes its file name from prompter; with an
    // empty queue the click counts as cancelled. The tests read results straight after this
    // returns, so DownLoad's click is expected to come back only once the transfer is over.
    void download()
    {
        prompter.fileNames.enqueue(QString::fromStdString(path));
        button("Button1")->click();
        button("BtDownLoad")->click();
    }

    // Takes the first argument of each recorded signal, which is the bar's new value.
    QList<int> barValues() const
    {
        QList<int> values;
        for (const auto& signal : bar)
            values << signal.at(0).toInt();
        return values;
    }
};

} // namespace

class DownloadDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndOpen();
    void serialPortByteByByte();
    void parallelPortInBlocks_data();
    void parallelPortInBlocks();
    void usbDownloadEndsWithTheReopenMessage_data();
    void usbDownloadEndsWithTheReopenMessage();
    void closedPortSendsNothing();
    void emptyFileClearsTheChoice();
    void fileThatCannotBeOpenedIsReported();
    void failedWriteEndsTheDownload();
    void fileThatShrinksIsReportedAsAFailure();
    void windowServesEventsWhileSending();
    void stopAsksThenEndsTheDownload_data();
    void stopAsksThenEndsTheDownload();
    void stopDeclinedGoesOn();
};

// Checks the dialog's fixed layout before any file is chosen. Then it checks that Open with
// nothing queued changes nothing, and that a queued path, spaces included, fills the read-only
// field and enables DownLoad.
void DownloadDialogTest::layoutAndOpen()
{
    Session s;
    QCOMPARE(s.dialog.windowTitle(), QString("DownLoad File"));
    QCOMPARE(s.dialog.size(), QSize(432, 130));
    QVERIFY(FindControl<QLineEdit>(s.dialog, "EtDownFile")->isReadOnly());
    QVERIFY(!FindControl<QLineEdit>(s.dialog, "EtDownFile")->isEnabled());
    QCOMPARE(s.button("Button1")->text(), QString("Open"));
    QCOMPARE(s.button("BtDownLoad")->text(), QString("DownLoad"));
    QVERIFY(!s.button("BtDownLoad")->isEnabled());
    QCOMPARE(FindControl<QProgressBar>(s.dialog, "ProcessBar")->minimum(), 0);
    QCOMPARE(FindControl<QProgressBar>(s.dialog, "ProcessBar")->maximum(), 100);

    s.button("Button1")->click();  // cancelled: nothing changes
    QVERIFY(!s.button("BtDownLoad")->isEnabled());
    QVERIFY(FindControl<QLineEdit>(s.dialog, "EtDownFile")->text().isEmpty());
    s.prompter.fileNames.enqueue("/tmp/some file.bin");
    s.button("Button1")->click();
    QVERIFY(s.button("BtDownLoad")->isEnabled());
    QCOMPARE(FindControl<QLineEdit>(s.dialog, "EtDownFile")->text(), QString("/tmp/some file.bin"));
}

void DownloadDialogTest::serialPortByteByByte()
{
    VirtualPrinter printer;
    Session s(PortSerial);
    // The serial printer is a virtual device, not a fake, so its output arrives asynchronously.
    // That is why the test waits for all 99 bytes before comparing.
    QVERIFY(s.link.SerialOpen(printer.devicePath(), 115200, 8, 0, 1, 0));
    const ByteString bytes = s.writeFile(99);
    s.download();

    QVERIFY(printer.waitForReceived(99));
    QCOMPARE(printer.transcript(), bytes);
    QCOMPARE(s.barValues(), (QList<int>{100, 0}));  // stays at 0, jumps to 100
    QCOMPARE(s.prompter.texts(), QStringList{"Download successfully"});
    QCOMPARE(s.prompter.messages[0].caption, QString("Download file"));
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Information);
    // After the transfer, the link's write time-out is expected to hold the download value.
    QCOMPARE(s.link.WriteTimeoutMs.load(), DownloadWriteTimeoutMs);
    QVERIFY(s.link.PortOpen);
    QVERIFY(s.button("BtDownLoad")->isEnabled());  // ready for another file
}

void DownloadDialogTest::parallelPortInBlocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("bars");
    // Each row pairs a file size with the exact series of bar values. Both rows end in 0, the
    // reset after success.
    QTest::newRow("250 bytes") << 250 << Range(1, 100) + QList<int>{0};
    QTest::newRow("150000 bytes") << 150000 << Range(1, 75) + Range(95, 100) + QList<int>{0};
}

void DownloadDialogTest::parallelPortInBlocks()
{
    QFETCH(int, size);
    QFETCH(QList<int>, bars);
    Session s(PortParallel);
    const ByteString bytes = s.writeFile(size_t(size));
    s.download();

    // The fake parallel port keeps every strobed byte, so this checks that the whole file went out
    // in order.
    QCOMPARE(s.devices.parallel->strobed, bytes);
    QCOMPARE(s.barValues(), bars);
    QCOMPARE(s.prompter.texts(), QStringList{"Download successfully"});
    QVERIFY(s.link.PortOpen);
}

void DownloadDialogTest::usbDownloadEndsWithTheReopenMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("API mode") << int(PortUsbApi);
    QTest::newRow("printer mode") << int(PortUsbPrinter);
}

void DownloadDialogTest::usbDownloadEndsWithTheReopenMessage()
{
    QFETCH(int, type);
    Session s(type);
    const ByteString bytes = s.writeFile(123456);
    s.download();

    const bool api = type == PortUsbApi;
    QCOMPARE(api ? s.devices.usbApi->written : s.devices.usbPrinter->written, bytes);
    const auto& calls = api ? s.devices.usbApi->calls : s.devices.usbPrinter->calls;
    // Pins the exact sequence of calls on the fake: time-outs set once before the data, then a
    // close. Any extra or reordered call fails the compare.
    const std::vector<std::string> expected =
        api ? std::vector<std::string>{"setTimeouts(100,50,120)", "close(100)"}
            : std::vector<std::string>{"setTimeouts(45000,100)", "close"};
    QCOMPARE(calls, expected);
    QCOMPARE(s.prompter.texts(), QStringList{ReopenMessage});
    // The close at the end is why the user is asked to reopen the port, and why the link shows
    // closed with handle -1.
    QVERIFY(!s.link.PortOpen);
    QCOMPARE(s.link.UsbHandle.load(), -1);
    QCOMPARE(s.link.PortType.load(), int32_t(type));  // left as it was
    QCOMPARE(s.barValues().last(), 0);
}

void DownloadDialogTest::closedPortSendsNothing()
{
    Session s(PortUsbApi);
    // Session opened the port; marking it closed afterwards means only the dialog's own open-port
    // check can stop the send.
    s.link.PortOpen = false;
    s.writeFile(500);
    s.download();

    QCOMPARE(s.prompter.texts(), QStringList{"Please open a port first!"});
    QCOMPARE(s.prompter.messages[0].caption, QString("Download file"));
    // The long-transfer time-outs are set before the port test.
    QCOMPARE(s.devices.usbApi->calls, std::vector<std::string>{"setTimeouts(100,50,120)"});
    QVERIFY(s.devices.usbApi->written.empty());
}

void DownloadDialogTest::emptyFileClearsTheChoice()
{
    Session s;
    // A zero-byte file is reported as an open failure. The dialog also forgets the chosen path, so
    // DownLoad goes back to disabled.
    s.writeFile(0);
    s.download();

    QCOMPARE(s.prompter.texts(), QStringList{"Open the file failed!"});
    QVERIFY(!s.button("BtDownLoad")->isEnabled());
    QVERIFY(FindControl<QLineEdit>(s.dialog, "EtDownFile")->text().isEmpty());
    QVERIFY(s.devices.parallel->strobed.empty());
}

void DownloadDialogTest::fileThatCannotBeOpenedIsReported()
{
    Session s(PortUsbPrinter);
    s.download();  // the file was never written

    QCOMPARE(s.prompter.messages.size(), 1);
    // A file that cannot be opened gets an error box with the application caption and the system's
    // error text, not the download caption.
    QCOMPARE(s.prompter.messages[0].caption, QString("Lumetra"));
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Error);
    QVERIFY(s.prompter.messages[0].text.startsWith("Cannot open file \"" + QString::fromStdString(s.path) + "\""));
    QVERIFY(s.prompter.messages[0].text.contains("No such file or directory"));
    QVERIFY(s.devices.usbPrinter->written.empty());
    QVERIFY(s.link.PortOpen);
}

void DownloadDialogTest::failedWriteEndsTheDownload()
{
    Session s(PortUsbPrinter);
    // The fake shortens one write. The dialog is expected to stop at once with a write error,
    // leave the port open and reset the bar after five steps.
    s.devices.usbPrinter->shortWriteAt = 5;
    s.writeFile(5000);
    s.download();

    QCOMPARE(s.prompter.texts(), QStringList{"Write data failed!"});
    QCOMPARE(s.devices.usbPrinter->writeSizes.size(), 6u);
    QCOMPARE(s.barValues(), (QList<int>{1, 2, 3, 4, 5, 0}));
    QVERIFY(s.link.PortOpen);  // no reopen needed: nothing was closed
}

void DownloadDialogTest::fileThatShrinksIsReportedAsAFailure()
{
    Session s(PortUsbPrinter);
    s.writeFile(300000);
    const std::string path = s.path;
    // The lambda holds a reference to the local path copy and its own counter. On the tenth write
    // it cuts the file to 50000 bytes mid-transfer. The dialog is expected to send only what it
    // can still read and report the shortfall as an error.
    s.devices.usbPrinter->onWrite = [&path, writes = 0](int32_t) mutable {
        if (++writes == 10)
            (void)::truncate(path.c_str(), 50000);
    };
    s.download();

    QCOMPARE(s.prompter.messages.size(), 1);
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Error);
    QVERIFY(s.prompter.messages[0].text.contains("could not be read to its end: 50000 of 300000 bytes were sent"));
    QCOMPARE(s.devices.usbPrinter->written.size(), 50000u);
    QVERIFY(s.link.PortOpen);  // a failure closes nothing
    QCOMPARE(s.barValues().last(), 0);
}

void DownloadDialogTest::windowServesEventsWhileSending()
{
    Session s(PortUsbPrinter);
    s.writeFile(200000);
    QSignalSpy rejected(&s.dialog, &QDialog::rejected);
    s.prompter.answers.enqueue(MsgAnswer::No);
    std::atomic<bool> served{false};
    bool controlsOff = false;
    // This single-shot timer can fire only if the GUI thread keeps running its event loop while
    // download() is in progress. It records that the dialog reports downloading with both buttons
    // off. It then rejects, which asks the queued question and gets No.
    QTimer::singleShot(0, &s.dialog, [&] {
        controlsOff = s.dialog.downloading() && !s.button("Button1")->isEnabled() && !s.button("BtDownLoad")->isEnabled();
        s.dialog.reject();  // Escape or the close box: asks, and "No" goes on sending
        served = true;
    });
    // The printer takes the 50th block only once the window has served its events.
    bool waited = true;
    // If events were never served, WaitUntil gives up after 10000 ms and waited turns false, so
    // the test fails instead of hanging.
    s.devices.usbPrinter->onWrite = [&, writes = 0](int32_t) mutable {
        if (++writes == 50)
            waited = WaitUntil([&] { return served.load(); }, 10000);
    };
    s.download();

    QVERIFY(waited);
    QVERIFY(controlsOff);
    // Because the answer was No, the reject during the transfer emitted nothing.
    QCOMPARE(rejected.count(), 0);
    QVERIFY(s.barValues().size() > 10);  // the bar moved while the blocks went out
    QCOMPARE(s.prompter.texts(), (QStringList{"Stop the download?", ReopenMessage}));
    QVERIFY(s.button("Button1")->isEnabled());
    s.dialog.reject();  // and closes again once the download is over
    QCOMPARE(rejected.count(), 1);
}

// How the user asks to stop, on the GUI thread while the worker sends.
enum StopWay { StopButton, Escape, CloseBox };

// Three ways to ask for a stop during a file download, plus a firmware upgrade. The upgrade must
// ask a longer question with a Warning icon instead of a Question icon.
void DownloadDialogTest::stopAsksThenEndsTheDownload_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("icon");
    const QString plain = "Stop the download?";
    const QString firmware = "Stop the firmware upgrade?\rThe printer may be left without working firmware "
                             "until a firmware file is downloaded to it again.";
    const int file = int(DownloadKind::File), upgrade = int(DownloadKind::Firmware);
    QTest::newRow("button") << int(StopButton) << file << plain << int(MsgIcon::Question);
    QTest::newRow("escape") << int(Escape) << file << plain << int(MsgIcon::Question);
    QTest::newRow("close box") << int(CloseBox) << file << plain << int(MsgIcon::Question);
    QTest::newRow("firmware upgrade") << int(StopButton) << upgrade << firmware << int(MsgIcon::Warning);
}

void DownloadDialogTest::stopAsksThenEndsTheDownload()
{
    QFETCH(int, way);
    QFETCH(int, kind);
    QFETCH(QString, question);
    QFETCH(int, icon);
    Session s(PortUsbPrinter, DownloadKind(kind));
    s.writeFile(300000);
    // Not shown: a painting thread would start, which ThreadSanitizer cannot follow.
    QSignalSpy finished(&s.dialog, &QDialog::finished);
    // The printer holds the 20th block until the question has been answered.
    std::atomic<bool> reached{false}, asked{false};
    // The 20th write blocks the worker thread until the GUI side has asked. The stop request
    // therefore always lands while that write is in flight.
    s.devices.usbPrinter->onWrite = [&, writes = 0](int32_t) mutable {
        if (++writes == 20) {
            reached = true;
            WaitUntil([&] { return asked.load(); }, 10000);
        }
    };
    bool stopEnabled = false;
    QTimer ask;
    // Polls every millisecond on the GUI thread, with the dialog as context, until the worker
    // reaches the 20th write. After that, asked keeps the timer from acting a second time.
    ask.setInterval(1);
    connect(&ask, &QTimer::timeout, &s.dialog, [&] {
        if (!reached || asked)
            return;
        // Recorded before pressing, to show that Stop is enabled while the transfer runs.
        stopEnabled = s.button("BtStop")->isEnabled();
        switch (StopWay(way)) {
        case StopButton: s.button("BtStop")->click(); break;
        case Escape: QTest::keyClick(&s.dialog, Qt::Key_Escape); break;
        case CloseBox: s.dialog.close(); break;
        }
        asked = true;
    });
    ask.start();
    s.download();

    const size_t sent = s.devices.usbPrinter->written.size();
    // The expected 20000 bytes are the twenty writes up to and including the held one. The worker
    // must check for the stop before the 21st.
    QCOMPARE(sent, 20000u);  // the block being written when the answer came, then no more
    QCOMPARE(s.prompter.messages.size(), 2);
    QCOMPARE(s.prompter.messages[0].text, question);
    QCOMPARE(int(s.prompter.messages[0].icon), icon);
    QCOMPARE(s.prompter.messages[0].buttons, MsgButtons::YesNo);
    QCOMPARE(s.prompter.messages[1].text, QString("Download stopped: 20000 of 300000 bytes were sent."));
    QVERIFY(stopEnabled);
    QVERIFY(!s.button("BtStop")->isEnabled());
    QVERIFY(s.link.PortOpen);  // a stop closes nothing
    QCOMPARE(s.barValues().last(), 0);
    QCOMPARE(finished.count(), 0);  // the dialog stays for another try
}

void DownloadDialogTest::stopDeclinedGoesOn()
{
    // With No answered, the whole 300000 bytes must go out. The download then ends like any USB
    // transfer, with the reopen message.
    Session s(PortUsbPrinter);
    s.writeFile(300000);
    s.prompter.answers.enqueue(MsgAnswer::No);
    std::atomic<bool> asked{false};
    // The Stop click is queued on the GUI thread while the worker waits at write 150.
    QTimer::singleShot(0, &s.dialog, [&] {
        s.button("BtStop")->click();
        asked = true;
    });
    // Half the file still to go when the answer comes.
    s.devices.usbPrinter->onWrite = [&, writes = 0](int32_t) mutable {
        if (++writes == 150)
            WaitUntil([&] { return asked.load(); }, 10000);
    };
    s.download();

    QCOMPARE(s.devices.usbPrinter->written.size(), 300000u);
    QCOMPARE(s.prompter.texts(), (QStringList{"Stop the download?", ReopenMessage}));
}

QTEST_MAIN(DownloadDialogTest)
#include "DownloadDialogTest.moc"

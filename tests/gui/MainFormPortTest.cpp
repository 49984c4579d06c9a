// The main window with the virtual printer on a pseudo-terminal: Print and
// its send thread, the receive area in both views, showing and hiding it,
// the drain before a command, and closing while a page is being sent.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ProbeSerialDevice.h"
#include "Controls.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "codec/stringoperation.h"
#include "gui/PortSet.h"
#include "gui/ByteTextEdit.h"
#include "gui/ElidedLabel.h"
#include "gui/FormMain.h"

using namespace std::string_literals;

// Registered so that ByteString can serve as a QTest data column.
Q_DECLARE_METATYPE(ByteString)

namespace {

ByteString FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return ByteString(bytes.constData(), size_t(bytes.size()));
}

} // namespace

class MainFormPortTest : public QObject {
    Q_OBJECT

    ScriptedPrompter prompter;
    // init builds these for each test. cleanup resets them window first, then link, then printer,
    // so the window stops using the port before the link closes and the device goes away last.
    std::unique_ptr<ScopedPrompter> scoped;
    std::unique_ptr<VirtualPrinter> printer;
    std::unique_ptr<ProbedLink> probed;
    std::unique_ptr<TMainForm> form;

    // The window's controls, found by the names the handlers know them by.
    QAction* action(const char* name) const { return FindControl<QAction>(*form, name); }
    ByteTextEdit* receiveArea() const { return FindControl<ByteTextEdit>(*form, "MemoRecive"); }
    QCheckBox* sendHexBox() const { return FindControl<QCheckBox>(*form, "Cb_ShowHex"); }

    PortLink& link() { return *probed->link; }

    // The printer's transcript once it has stopped growing.
    ByteString settledTranscript()
    {
        // Returns once two readings 100 ms apart agree, which means the transcript has stopped
        // growing. WaitUntil's result is ignored, so a timeout returns the last reading.
        ByteString last;
        WaitUntil([&] {
            const ByteString now = printer->transcript();
            const bool same = now == last;
            last = now;
            QTest::qWait(100);
            return same && printer->transcript() == now;
        });
        return last;
    }

    bool receiveAreaShows(const ByteString& text)
    {
        // Waits up to 5 s for the area's bytes to equal text exactly, not just to contain it.
        return QTest::qWaitFor([&] { return receiveArea()->text8() == text; }, 5000);
    }

private slots:
    void init()
    {
        prompter = ScriptedPrompter();
        scoped = std::make_unique<ScopedPrompter>(prompter);
        printer = std::make_unique<VirtualPrinter>();
        probed = std::make_unique<ProbedLink>(printer->devicePath());
        form = std::make_unique<TMainForm>(link());
        // What the port settings dialog does after a good connect.
        link().PortOpen = true;
        // false here means a port that is not parallel. parallelPortHidesTheAreaAndTheQueries
        // passes true for a parallel port.
        form->portConnected(false);
        // Not shown: painting would start Qt's own image threads, which the
        // thread sanitizer cannot see synchronise.
    }

    void cleanup()
    {
        form.reset();
        probed.reset();
        printer.reset();
        scoped.reset();
    }

    void aNewUserConnectsPrintsAndSeesTheAnswer()
    {
        // The port that init opened is closed, so this test connects through the dialog as a new
        // user would.
        QVERIFY(link().SerialClose(link().SerialHandle).closed);
        link().SerialHandle = -1;
        link().PortOpen = false;
        const QString device = QString::fromStdString(printer->devicePath());
        // trigger() blocks in the dialog's own event loop, so the zero timer runs once the dialog
        // is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TSetPort*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            FindControl<QComboBox>(*dialog, "CbPortName")->setEditText(device);
            FindControl<QPushButton>(*dialog, "CbConnect")->click();  // with the communication test
        });
        action("m_portSet")->trigger();
        QVERIFY(link().PortOpen);
        QCOMPARE(FindControl<ElidedLabel>(*form, "statusPort")->text(), "Port Name: " + device);
        QVERIFY(action("BT_rwMode")->isEnabled());

        form->showReceiveArea(true);
        // In text view, "<\x02>" stands for the single byte 0x02, so the printer receives 0x02
        // followed by "v".
        form->setPageText("<\\x02>v");
        action("m_send")->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return receiveArea()->text8().find("SIM-TL200 V3.12") != ByteString::npos; }, 5000));
        QVERIFY(settledTranscript().ends_with("\x02v"));
        QVERIFY(prompter.messages.isEmpty());
    }

    void printSendsTheShownPageOnce()
    {
        form->setPageText("<\\x02>L\r\nD11\r\nE\r\n");
        action("m_send")->trigger();
        // The send runs on its own thread, so it is still going when trigger() returns.
        QVERIFY(form->sending());
        QVERIFY(!action("m_send")->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_Send")->isEnabled());
        form->print();  // Ctrl+P and the menu cannot start a second send
        QTRY_VERIFY(!form->sending());
        QVERIFY(action("m_send")->isEnabled());
        QCOMPARE(settledTranscript(), "\x02L\r\nD11\r\nE\r\n"s);
        QCOMPARE(probed->probe->writes.load(), 12);  // one write per byte
        QVERIFY(prompter.messages.isEmpty());
    }

    void onePageByteInEitherView_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<ByteString>("page");
        // The escape "<\x0D>" in text view and "0D" in hex view both send one carriage return.
        QTest::newRow("text") << false << "<\\x0D>"s;
        QTest::newRow("hex") << true << "0D"s;
    }

    void onePageByteInEitherView()
    {
        QFETCH(bool, hex);
        QFETCH(ByteString, page);
        sendHexBox()->setChecked(hex);
        form->setPageText(page);
        action("m_send")->trigger();
        QTRY_VERIFY(!form->sending());
        QCOMPARE(settledTranscript(), "\r"s);
    }

    void printRefusals_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<ByteString>("page");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("empty") << false << ""s << "No data to send!" << int(MsgIcon::None);
        // In hex view each group must be one or two digits, so "345" is refused.
        QTest::newRow("three digits") << true << "12 345"s
                                      << "Input error, please input one or two continuous characters"
                                      << int(MsgIcon::Error);
        QTest::newRow("not a digit") << true << "12 G4"s << "Invalid data inputed!" << int(MsgIcon::Error);
    }

    void printRefusals()
    {
        QFETCH(bool, hex);
        QFETCH(ByteString, page);
        QFETCH(QString, message);
        QFETCH(int, icon);
        sendHexBox()->setChecked(hex);
        form->setPageText(page);
        action("m_send")->trigger();
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.messages[0].caption, QString("Send"));
        QCOMPARE(int(prompter.messages[0].icon), icon);
        QVERIFY(!form->sending());
        QVERIFY(action("m_send")->isEnabled());
        // A refused page writes nothing, not even its first bytes.
        QCOMPARE(probed->probe->writes.load(), 0);
    }

    void aFailedWriteEndsTheSend()
    {
        // With failWrite at 2, the send stops after two write attempts, as the count below checks.
        probed->probe->failWrite = 2;
        form->setPageText("ABC");
        action("m_send")->trigger();
        QTRY_VERIFY(!form->sending());
        QCOMPARE(probed->probe->writes.load(), 2);  // the third byte is not tried
        // The failed write throws away what still waits in the output queue,
        // so the first byte may or may not have gone out.
        const ByteString sent = settledTranscript();
        QVERIFY2(sent == "" || sent == "A", sent.c_str());
        QCOMPARE(prompter.texts(), QStringList{"Send data failed!"});
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::None);
        QVERIFY(action("m_send")->isEnabled());
    }

    void repliesShowInBothViewsAndSaveExactly()
    {
        form->showReceiveArea(true);
        QVERIFY(!action("BT_rwMode")->isVisible());
        QVERIFY(action("Bt_commmode")->isVisible());
        QVERIFY(action("m_commonMode")->isChecked());

        // The length is given explicitly because of the embedded NUL. The bytes also include a
        // high pair and a literal '<'.
        const ByteString first("OK\0\r\n\xB0\xA1<", 8);
        printer->send(first);
        // In text view a NUL shows as "<\x00>", and every other byte, '<' included, shows as
        // itself.
        QVERIFY(receiveAreaShows("OK<\\x00>\r\n\xB0\xA1<"));

        FindControl<QCheckBox>(*form, "Cb_ShowHex1")->click();
        // Hex view shows two digits and a space for each byte, and the received CR LF still breaks
        // the line.
        QCOMPARE(receiveArea()->text8(), "4F 4B 00 \r\nB0 A1 3C "s);
        // These are literal bytes that look like an escape. Hex shows them as 5C 78 34 31 3E, so
        // they are never read as 0x41.
        const ByteString second("\\x41>\0Z", 7);
        printer->send(second);
        QVERIFY(receiveAreaShows("4F 4B 00 \r\nB0 A1 3C 5C 78 34 31 3E 00 5A "));

        FindControl<QCheckBox>(*form, "Cb_ShowHex1")->click();
        // Converting the text view back gives the exact bytes received, including the literal '<'
        // and "\x41>".
        QCOMPARE(TextToBytes(receiveArea()->text8()), first + second);

        TempDir dir;
        prompter.fileNames << QString::fromStdString(dir.file("reply.bin"));
        prompter.chosenFilters << "Any file(*.*)";
        FindControl<QPushButton>(*form, "B_ReceiveSave")->click();
        QCOMPARE(FileBytes(QString::fromStdString(dir.file("reply.bin"))), first + second);
        QVERIFY(prompter.messages.isEmpty());
    }

    void repliesLandAtTheEndWhereverTheCaretIs()
    {
        form->showReceiveArea(true);
        printer->send("01234");
        QVERIFY(receiveAreaShows("01234"));
        FindControl<QCheckBox>(*form, "Cb_ShowHex1")->click();
        QTextCursor caret = receiveArea()->textCursor();
        // The selection runs from 4 to 7 in "30 31 32 33 34 ". The new byte is appended at the end
        // and leaves the selection start where it was.
        caret.setPosition(4);  // between the digits of a byte pair
        caret.setPosition(7, QTextCursor::KeepAnchor);
        receiveArea()->setTextCursor(caret);
        printer->send("5");
        QVERIFY(receiveAreaShows("30 31 32 33 34 35 "));
        QCOMPARE(receiveArea()->textCursor().selectionStart(), 4);
    }

    void hidingStopsListeningAndShowingAgainLosesNothing()
    {
        form->showReceiveArea(true);
        printer->send("before ");
        QVERIFY(receiveAreaShows("before "));

        action("m_commonMode")->trigger();  // hide
        QVERIFY(!form->receiveAreaShown());
        QVERIFY(!action("m_commonMode")->isChecked());
        QVERIFY(action("m_commonMode")->isEnabled());
        QVERIFY(action("BT_rwMode")->isVisible());
        QVERIFY(!action("Bt_commmode")->isVisible());
        printer->send("while hidden");
        // This gives a reader time to pick up the bytes if one were still running.
        QTest::qWait(300);
        QCOMPARE(receiveArea()->text8(), "before "s);

        action("m_commonMode")->trigger();  // show again, keeping the text
        QVERIFY(form->receiveAreaShown());
        QVERIFY(action("Bt_commmode")->isVisible());
        QVERIFY(action("Bt_commmode")->isEnabled());
        // Bytes sent while the area was hidden waited in the port and appear once it is shown
        // again.
        QVERIFY(receiveAreaShows("before while hidden"));

        FindControl<QPushButton>(*form, "Button9")->click();
        QVERIFY(receiveArea()->isEmpty());
        printer->send("after");
        QVERIFY(receiveAreaShows("after"));
    }

    void showingTwiceKeepsOneReader()
    {
        form->showReceiveArea(true);
        form->showReceiveArea(true);
        // With the area shown twice, the 5000 bytes must still appear exactly once. The text is
        // checked again after 200 ms for late extras.
        const ByteString bytes(5000, 'r');
        printer->send(bytes);
        QVERIFY(receiveAreaShows(bytes));
        QTest::qWait(200);
        QCOMPARE(receiveArea()->text8(), bytes);
    }

    void hidingWithAnotherPortTypeLeavesTheItemAlone()
    {
        form->showReceiveArea(true);
        action("m_commonMode")->setEnabled(false);
        // With a USB printer port, hiding the area leaves m_commonMode disabled instead of
        // enabling it.
        link().PortType = PortUsbPrinter;
        form->showReceiveArea(false);
        QVERIFY(!action("m_commonMode")->isEnabled());
        link().PortType = PortSerial;
    }

    void parallelPortHidesTheAreaAndTheQueries()
    {
        form->showReceiveArea(true);
        // true means a parallel port, which hides the area and disables every query.
        form->portConnected(true);
        QVERIFY(!form->receiveAreaShown());
        for (QAction* a : {action("m_commonMode"), action("BT_rwMode"), action("m_version"), action("m_queryFont"), action("m_queryLogo")})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QToolButton* b : {FindControl<QToolButton>(*form, "btnQueryVersion"), FindControl<QToolButton>(*form, "BtQurityZK"), FindControl<QToolButton>(*form, "BtQurityWT")})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        form->portConnected(false);
        QVERIFY(action("BT_rwMode")->isEnabled());
        QVERIFY(FindControl<QToolButton>(*form, "btnQueryVersion")->isEnabled());
        // A failed connect disables the queries again.
        form->portConnectFailed();
        QVERIFY(!action("BT_rwMode")->isEnabled());
    }

    void drainMovesWaitingInputIntoTheArea()
    {
        printer->send(ByteView("waiting\0", 8));
        // Waits until the bytes are readable at the port before draining.
        QVERIFY(WaitUntil([&] { return link().WaitForInput(10); }));
        link().PortType = PortParallel;
        form->DrainToReceiveArea();  // a parallel port reads nothing
        QVERIFY(receiveArea()->isEmpty());
        link().PortType = PortSerial;
        form->DrainToReceiveArea();
        QCOMPARE(receiveArea()->text8(), "waiting<\\x00>"s);
        // The drain took every waiting byte.
        QVERIFY(!link().WaitForInput(50));
    }

    void drainWhileListeningResumesListening()
    {
        form->showReceiveArea(true);
        printer->send("first ");
        QVERIFY(receiveAreaShows("first "));
        printer->send("second");
        QVERIFY(receiveAreaShows("first second"));
        form->DrainToReceiveArea();  // pauses the reader and starts it again
        printer->send(" third");
        QVERIFY(receiveAreaShows("first second third"));
    }

    void closingDuringASendStopsItBeforeThePortCloses()
    {
        // The page is 2 MiB, far more than can go out before the close happens.
        const ByteString page(2 * 1024 * 1024, 'p');
        form->setPageText(page);
        action("m_send")->trigger();
        QVERIFY(printer->waitForReceived(1000));
        QVERIFY(form->close());  // the query is answered OK
        QVERIFY(!form->sending());
        // The handle is -1, so the port was closed after the send thread stopped.
        QCOMPARE(link().SerialHandle.load(), -1);
        QVERIFY(!probed->probe->writeAfterClose);
        const ByteString received = settledTranscript();
        QVERIFY(received.size() < page.size());
        QCOMPARE(prompter.texts().size(), 2);
        QCOMPARE(prompter.texts()[0], "Are you sure to exit Lumetra?\rPage 1 has unsaved changes.");
        // The close delivered what the stopped send had handed over.
        QCOMPARE(prompter.texts()[1], QString("The Print was stopped: %1 of %2 bytes of the page were sent.")
                                          .arg(received.size()).arg(page.size()));
    }

    void aLargePageOverAPacedLinePrintsWholeAndPortSetTellsOfAStoppedPrint()
    {
        // The printer's line is paced, so the send has to wait for room instead of filling buffers
        // at once.
        constexpr uint32_t Baud = 115200;  // the line ProbedLink opens
        printer->setLineRate(Baud);
        // More than the link's queue and the kernel's buffer together.
        ByteString page(40 * 1024, '\0');
        // The letters cycle from a to z, so a dropped or reordered byte shows in the comparison.
        for (size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<char>('a' + i % 26);
        form->setPageText(page);
        action("m_send")->trigger();
        // 40 KiB at 115200 baud is about 11520 bytes a second, roughly 3.6 s, so 15 s leaves ample
        // margin.
        QTRY_VERIFY_WITH_TIMEOUT(!form->sending(), 15000);
        QVERIFY(printer->waitForReceived(page.size(), 5000));
        QCOMPARE(printer->transcript(), page);
        QVERIFY(prompter.messages.isEmpty());

        printer->clearTranscript();
        const ByteString longPage(1024 * 1024, 'p');
        form->setPageText(longPage);
        action("m_send")->trigger();
        QVERIFY(printer->waitForReceived(1000));
        // Closes the port settings dialog as soon as it is modal. Opening it has already stopped
        // the send.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->close();
        });
        action("m_portSet")->trigger();
        QVERIFY(!form->sending());
        QCOMPARE(prompter.texts().size(), 1);
        const QString told = prompter.texts()[0];
        // 1048576 is the 1024 × 1024 bytes of longPage. The number sent varies, so only the text
        // around it is checked.
        QVERIFY2(told.startsWith("The Print was stopped: ") && told.endsWith(" of 1048576 bytes of the page were sent."),
                 qPrintable(told));
    }

    void dialogsThatWriteStopASendFirst_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::newRow("Config EEPROM") << "m_setEeprom";
        QTest::newRow("DownLoad") << "m_downLoad";
    }

    void dialogsThatWriteStopASendFirst()
    {
        QFETCH(QString, actionName);
        form->setPageText(ByteString(2 * 1024 * 1024, 'p'));
        action("m_send")->trigger();
        QVERIFY(printer->waitForReceived(1000));
        // Both values start where the checks would fail, so they also fail if the timer never ran.
        bool sendingWhileOpen = true;
        int writesWhenOpened = -1;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            sendingWhileOpen = form->sending();
            writesWhenOpened = probed->probe->writes.load();
            dialog->close();
        });
        form->findChild<QAction*>(actionName)->trigger();
        QVERIFY(!sendingWhileOpen);
        // Gives any write still in flight time to reach the probe before the count is compared.
        QTest::qWait(300);
        // No page byte can mix into the dialog's commands.
        QCOMPARE(probed->probe->writes.load(), writesWhenOpened);
        QVERIFY(action("m_send")->isEnabled());
    }

    void maintenanceCommandStopsASendFirst()
    {
        form->setPageText(ByteString(2 * 1024 * 1024, 'p'));
        action("m_send")->trigger();
        QVERIFY(printer->waitForReceived(1000));
        // The self-test button stops the running send before it sends its own command.
        FindControl<QToolButton>(*form, "btnCheckSelf")->click();
        QVERIFY(!form->sending());
        // The test-page command is the last thing the printer gets: no page byte follows it.
        const ByteString received = settledTranscript();
        QVERIFY(received.size() >= 2);
        QCOMPARE(received.substr(received.size() - 2), ByteString("\x02Z"));
        QVERIFY(action("m_send")->isEnabled());
    }

    void cancellingTheCloseQueryLeavesPortAndListening()
    {
        form->showReceiveArea(true);
        // The scripted answer Cancel refuses the close query.
        prompter.answers << MsgAnswer::Cancel;
        QVERIFY(!form->close());
        // Timer1 still running means the window is still listening.
        QVERIFY(FindControl<QTimer>(*form, "Timer1")->isActive());
        QVERIFY(link().PortOpen);
        QVERIFY(link().SerialHandle != -1);
        printer->send("still here");
        QVERIFY(receiveAreaShows("still here"));
    }
};

QTEST_MAIN(MainFormPortTest)
#include "MainFormPortTest.moc"

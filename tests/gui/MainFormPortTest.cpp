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
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "codec/stringoperation.h"
#include "gui/PortSet.h"
#include "gui/ByteTextEdit.h"
#include "gui/ElidedLabel.h"
#include "gui/FormMain.h"

using namespace std::string_literals;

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
    std::unique_ptr<ScopedPrompter> scoped;
    std::unique_ptr<VirtualPrinter> printer;
    std::unique_ptr<ProbedLink> probed;
    std::unique_ptr<TMainForm> form;

    PortLink& link() { return *probed->link; }

    // The printer's transcript once it has stopped growing.
    ByteString settledTranscript()
    {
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
        return QTest::qWaitFor([&] { return form->MemoRecive->text8() == text; }, 5000);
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
        QVERIFY(link().SerialClose(link().SerialHandle).closed);
        link().SerialHandle = -1;
        link().PortOpen = false;
        const QString device = QString::fromStdString(printer->devicePath());
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TSetPort*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->CbPortName->setEditText(device);
            dialog->CbConnect->click();  // with the communication test
        });
        form->m_portSet->trigger();
        QVERIFY(link().PortOpen);
        QCOMPARE(form->statusPort->text(), "Port Name: " + device);
        QVERIFY(form->BT_rwMode->isEnabled());

        form->BT_rwModeClick();
        form->MemoSend->setText8("<\\x02>v");
        form->m_send->trigger();
        QVERIFY(QTest::qWaitFor(
            [&] { return form->MemoRecive->text8().find("SIM-TL200 V3.12") != ByteString::npos; }, 5000));
        QVERIFY(settledTranscript().ends_with("\x02v"));
        QVERIFY(prompter.messages.isEmpty());
    }

    void printSendsTheShownPageOnce()
    {
        form->MemoSend->setText8("<\\x02>L\r\nD11\r\nE\r\n");
        form->m_send->trigger();
        QVERIFY(form->sending());
        QVERIFY(!form->m_send->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_Send")->isEnabled());
        form->m_sendClick();  // Ctrl+P and the menu cannot start a second send
        QTRY_VERIFY(!form->sending());
        QVERIFY(form->m_send->isEnabled());
        QCOMPARE(settledTranscript(), "\x02L\r\nD11\r\nE\r\n"s);
        QCOMPARE(probed->probe->writes.load(), 12);  // one write per byte
        QVERIFY(prompter.messages.isEmpty());
    }

    void onePageByteInEitherView_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<ByteString>("page");
        QTest::newRow("text") << false << "<\\x0D>"s;
        QTest::newRow("hex") << true << "0D"s;
    }

    void onePageByteInEitherView()
    {
        QFETCH(bool, hex);
        QFETCH(ByteString, page);
        form->Cb_ShowHex->setChecked(hex);
        form->MemoSend->setText8(page);
        form->m_send->trigger();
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
        form->Cb_ShowHex->setChecked(hex);
        form->MemoSend->setText8(page);
        form->m_send->trigger();
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.messages[0].caption, QString("Send"));
        QCOMPARE(int(prompter.messages[0].icon), icon);
        QVERIFY(!form->sending());
        QVERIFY(form->m_send->isEnabled());
        QCOMPARE(probed->probe->writes.load(), 0);
    }

    void aFailedWriteEndsTheSend()
    {
        probed->probe->failWrite = 2;
        form->MemoSend->setText8("ABC");
        form->m_send->trigger();
        QTRY_VERIFY(!form->sending());
        QCOMPARE(probed->probe->writes.load(), 2);  // the third byte is not tried
        // The failed write throws away what still waits in the output queue,
        // so the first byte may or may not have gone out.
        const ByteString sent = settledTranscript();
        QVERIFY2(sent == "" || sent == "A", sent.c_str());
        QCOMPARE(prompter.texts(), QStringList{"Send data failed!"});
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::None);
        QVERIFY(form->m_send->isEnabled());
    }

    void repliesShowInBothViewsAndSaveExactly()
    {
        form->BT_rwModeClick();
        QVERIFY(!form->BT_rwMode->isVisible());
        QVERIFY(form->Bt_commmode->isVisible());
        QVERIFY(form->m_commonMode->isChecked());

        const ByteString first("OK\0\r\n\xB0\xA1<", 8);
        printer->send(first);
        QVERIFY(receiveAreaShows("OK<\\x00>\r\n\xB0\xA1<"));

        form->Cb_ShowHex1->click();
        QCOMPARE(form->MemoRecive->text8(), "4F 4B 00 \r\nB0 A1 3C "s);
        const ByteString second("\\x41>\0Z", 7);
        printer->send(second);
        QVERIFY(receiveAreaShows("4F 4B 00 \r\nB0 A1 3C 5C 78 34 31 3E 00 5A "));

        form->Cb_ShowHex1->click();
        QCOMPARE(TextToBytes(form->MemoRecive->text8()), first + second);

        TempDir dir;
        prompter.fileNames << QString::fromStdString(dir.file("reply.bin"));
        prompter.chosenFilters << "Any file(*.*)";
        form->B_ReceiveSave->click();
        QCOMPARE(FileBytes(QString::fromStdString(dir.file("reply.bin"))), first + second);
        QVERIFY(prompter.messages.isEmpty());
    }

    void repliesLandAtTheEndWhereverTheCaretIs()
    {
        form->BT_rwModeClick();
        printer->send("01234");
        QVERIFY(receiveAreaShows("01234"));
        form->Cb_ShowHex1->click();
        QTextCursor caret = form->MemoRecive->textCursor();
        caret.setPosition(4);  // between the digits of a byte pair
        caret.setPosition(7, QTextCursor::KeepAnchor);
        form->MemoRecive->setTextCursor(caret);
        printer->send("5");
        QVERIFY(receiveAreaShows("30 31 32 33 34 35 "));
        QCOMPARE(form->MemoRecive->textCursor().selectionStart(), 4);
    }

    void hidingStopsListeningAndShowingAgainLosesNothing()
    {
        form->BT_rwModeClick();
        printer->send("before ");
        QVERIFY(receiveAreaShows("before "));

        form->m_commonMode->trigger();  // hide
        QVERIFY(!form->ReceiveAreaShown);
        QVERIFY(!form->m_commonMode->isChecked());
        QVERIFY(form->m_commonMode->isEnabled());
        QVERIFY(form->BT_rwMode->isVisible());
        QVERIFY(!form->Bt_commmode->isVisible());
        printer->send("while hidden");
        QTest::qWait(300);
        QCOMPARE(form->MemoRecive->text8(), "before "s);

        form->m_commonMode->trigger();  // show again, keeping the text
        QVERIFY(form->ReceiveAreaShown);
        QVERIFY(form->Bt_commmode->isVisible());
        QVERIFY(form->Bt_commmode->isEnabled());
        QVERIFY(receiveAreaShows("before while hidden"));

        form->Button9->click();
        QVERIFY(form->MemoRecive->isEmpty());
        printer->send("after");
        QVERIFY(receiveAreaShows("after"));
    }

    void showingTwiceKeepsOneReader()
    {
        form->BT_rwModeClick();
        form->BT_rwModeClick();
        const ByteString bytes(5000, 'r');
        printer->send(bytes);
        QVERIFY(receiveAreaShows(bytes));
        QTest::qWait(200);
        QCOMPARE(form->MemoRecive->text8(), bytes);
    }

    void hidingWithAnotherPortTypeLeavesTheItemAlone()
    {
        form->BT_rwModeClick();
        form->m_commonMode->setEnabled(false);
        link().PortType = PortUsbPrinter;
        form->m_commonModeClick();
        QVERIFY(!form->m_commonMode->isEnabled());
        link().PortType = PortSerial;
    }

    void parallelPortHidesTheAreaAndTheQueries()
    {
        form->BT_rwModeClick();
        form->portConnected(true);
        QVERIFY(!form->ReceiveAreaShown);
        for (QAction* a : {form->m_commonMode, form->BT_rwMode, form->m_version, form->m_queryFont, form->m_queryLogo})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QToolButton* b : {form->btnQueryVersion, form->BtQurityZK, form->BtQurityWT})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        form->portConnected(false);
        QVERIFY(form->BT_rwMode->isEnabled());
        QVERIFY(form->btnQueryVersion->isEnabled());
        form->portConnectFailed();
        QVERIFY(!form->BT_rwMode->isEnabled());
    }

    void drainMovesWaitingInputIntoTheArea()
    {
        printer->send(ByteView("waiting\0", 8));
        QVERIFY(WaitUntil([&] { return link().WaitForInput(10); }));
        link().PortType = PortParallel;
        form->DrainToReceiveArea();  // a parallel port reads nothing
        QVERIFY(form->MemoRecive->isEmpty());
        link().PortType = PortSerial;
        form->DrainToReceiveArea();
        QCOMPARE(form->MemoRecive->text8(), "waiting<\\x00>"s);
        QVERIFY(!link().WaitForInput(50));
    }

    void drainWhileListeningResumesListening()
    {
        form->BT_rwModeClick();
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
        const ByteString page(2 * 1024 * 1024, 'p');
        form->MemoSend->setText8(page);
        form->m_send->trigger();
        QVERIFY(printer->waitForReceived(1000));
        QVERIFY(form->close());  // the query is answered OK
        QVERIFY(!form->sending());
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
        constexpr uint32_t Baud = 115200;  // the line ProbedLink opens
        printer->setLineRate(Baud);
        // More than the link's queue and the kernel's buffer together.
        ByteString page(40 * 1024, '\0');
        for (size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<char>('a' + i % 26);
        form->MemoSend->setText8(page);
        form->m_send->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!form->sending(), 15000);
        QVERIFY(printer->waitForReceived(page.size(), 5000));
        QCOMPARE(printer->transcript(), page);
        QVERIFY(prompter.messages.isEmpty());

        printer->clearTranscript();
        const ByteString longPage(1024 * 1024, 'p');
        form->MemoSend->setText8(longPage);
        form->m_send->trigger();
        QVERIFY(printer->waitForReceived(1000));
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->close();
        });
        form->m_portSet->trigger();
        QVERIFY(!form->sending());
        QCOMPARE(prompter.texts().size(), 1);
        const QString told = prompter.texts()[0];
        QVERIFY2(told.startsWith("The Print was stopped: ") && told.endsWith(" of 1048576 bytes of the page were sent."),
                 qPrintable(told));
    }

    void dialogsThatWriteStopASendFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Config EEPROM") << "m_setEeprom";
        QTest::newRow("DownLoad") << "m_downLoad";
    }

    void dialogsThatWriteStopASendFirst()
    {
        QFETCH(QString, action);
        form->MemoSend->setText8(ByteString(2 * 1024 * 1024, 'p'));
        form->m_send->trigger();
        QVERIFY(printer->waitForReceived(1000));
        bool sendingWhileOpen = true;
        int writesWhenOpened = -1;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            sendingWhileOpen = form->sending();
            writesWhenOpened = probed->probe->writes.load();
            dialog->close();
        });
        form->findChild<QAction*>(action)->trigger();
        QVERIFY(!sendingWhileOpen);
        QTest::qWait(300);
        // No page byte can mix into the dialog's commands.
        QCOMPARE(probed->probe->writes.load(), writesWhenOpened);
        QVERIFY(form->m_send->isEnabled());
    }

    void maintenanceCommandStopsASendFirst()
    {
        form->MemoSend->setText8(ByteString(2 * 1024 * 1024, 'p'));
        form->m_send->trigger();
        QVERIFY(printer->waitForReceived(1000));
        form->btnCheckSelf->click();
        QVERIFY(!form->sending());
        // The test-page command is the last thing the printer gets: no page byte follows it.
        const ByteString received = settledTranscript();
        QVERIFY(received.size() >= 2);
        QCOMPARE(received.substr(received.size() - 2), ByteString("\x02Z"));
        QVERIFY(form->m_send->isEnabled());
    }

    void cancellingTheCloseQueryLeavesPortAndListening()
    {
        form->BT_rwModeClick();
        prompter.answers << MsgAnswer::Cancel;
        QVERIFY(!form->close());
        QVERIFY(form->Timer1->isActive());
        QVERIFY(link().PortOpen);
        QVERIFY(link().SerialHandle != -1);
        printer->send("still here");
        QVERIFY(receiveAreaShows("still here"));
    }
};

QTEST_MAIN(MainFormPortTest)
#include "MainFormPortTest.moc"

// The main window without a printer: its layout, menus and toolbars, the
// pages and views, the command files and the close query.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "ScriptedPrompter.h"
#include "link/PortLink.h"
#include "TestSupport.h"
#include "gui/About.h"
#include "gui/ByteTextEdit.h"
#include "gui/ElidedLabel.h"
#include "gui/FormMain.h"

using namespace std::string_literals;

namespace {

QString Path(const TempDir& dir, const char* name)
{
    return QString::fromStdString(dir.file(name));
}

ByteString FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return ByteString(bytes.constData(), size_t(bytes.size()));
}

void WriteFile(const QString& path, const ByteString& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// "menu|item|shortcut" per entry, "menu|-" for a separator.
QStringList MenuEntries(QMenuBar* bar)
{
    QStringList entries;
    for (QAction* menuAction : bar->actions()) {
        for (QAction* item : menuAction->menu()->actions()) {
            entries << (item->isSeparator()
                            ? menuAction->text() + "|-"
                            : menuAction->text() + "|" + item->text() + "|" + item->shortcut().toString());
        }
    }
    return entries;
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    ScriptedPrompter prompter;
    std::unique_ptr<ScopedPrompter> scoped;
    std::unique_ptr<PortLink> link;
    std::unique_ptr<TMainForm> form;

private slots:
    void init()
    {
        prompter = ScriptedPrompter();
        scoped = std::make_unique<ScopedPrompter>(prompter);
        link = std::make_unique<PortLink>();
        form = std::make_unique<TMainForm>(*link);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        form.reset();
        link.reset();
        scoped.reset();
    }

    void windowAtStart()
    {
        QCOMPARE(form->windowTitle(), QString("Lumetra"));
        QCOMPARE(form->width(), TMainForm::ClientWidth);
        QCOMPARE(form->height() - form->menuBar()->height(), TMainForm::ClientHeight);
        QCOMPARE(form->minimumSize(), form->size());
        QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(QFontInfo(form->font()).family(), QFontInfo(QFont("Arial")).family());

        QVERIFY(!form->m_commonMode->isEnabled());
        QVERIFY(!form->Bt_commmode->isEnabled());
        QVERIFY(!form->BT_rwMode->isEnabled());
        QVERIFY(!form->m_previous->isEnabled());
        QVERIFY(form->m_next->isEnabled());
        QVERIFY(form->m_statusBar->isChecked());
        QVERIFY(!form->ReceiveAreaShown);
        QVERIFY(!link->PortOpen);
        QCOMPARE(form->showPage->text(), QString("Page: 1 , Total: 20"));
        QCOMPARE(form->statusPort->text(), QString("Port Name:"));
        QVERIFY(form->statusPort->width() >= 150);
        QVERIFY(form->statusTime->width() >= 50);
        QCOMPARE(form->Timer1->interval(), 500);
        QVERIFY(form->Timer1->isActive());
        QVERIFY(form->MemoRecive->isReadOnly());
        QVERIFY(form->MemoSend->font().bold());
    }

    void menuItemsShortcutsAndSeparators()
    {
        const QStringList expected = {
            "&File|Previous|", "&File|Next|", "&File|&Open|Ctrl+O", "&File|&Save|Ctrl+S",
            "&File|Save As...|", "&File|-", "&File|Exit|Ctrl+Q",
            "&Setting|Port S&et|Ctrl+M", "&Setting|&Print|Ctrl+P", "&Setting|-",
            "&Setting|&Restore Printer|Ctrl+R", "&Setting|Print Test Page|", "&Setting|Upgrade Firmware |",
            "&Setting|-", "&Setting|SOH|Ctrl+F1", "&Setting|STX|Ctrl+F2", "&Setting|CR|Ctrl+F3",
            "&Edit|C&ut|Ctrl+X", "&Edit|&Copy|Ctrl+C", "&Edit|P&aste|Ctrl+V",
            "&View|S&how Receive Area|Ctrl+G", "&View|-", "&View|Show S&tatus Bar|Ctrl+W",
            "&Tool|Config &EEPROM|Ctrl+E", "&Tool|&DownLoad|Ctrl+D", "&Tool|-",
            "&Tool|Query Version|", "&Tool|Query Font|", "&Tool|Query Bitmap|",
            "&Help|Help|F1", "&Help|&About...|",
        };
        QCOMPARE(MenuEntries(form->menuBar()), expected);
        QVERIFY(form->m_commonMode->isCheckable());
        QVERIFY(form->m_statusBar->isCheckable());
    }

    void toolbarsAndHints()
    {
        const QList<std::pair<const char*, const char*>> upper = {
            {"Tb_previous", "Previous"}, {"Tb_next", "Next"}, {"Tb_open", "Open"}, {"Tb_Save", "Save"},
            {"Tb_PortSet", "Port Set"}, {"Tb_Send", "Print"}, {"Tb_SetEEp", "Config EEPROM"},
            {"TbDownLoad", "DownLoad"}, {"Bt_commmode", "Hide Receive Area"}, {"BT_rwMode", "Show Receive Area"},
        };
        for (const auto& [name, hint] : upper) {
            auto* button = form->findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString(hint));
            QCOMPARE(button->iconSize(), QSize(32, 32));
            QVERIFY(!button->icon().isNull());
        }
        QVERIFY(!form->findChild<QToolButton*>("Bt_commmode")->isVisible());
        QVERIFY(form->findChild<QToolButton*>("BT_rwMode")->isVisible());

        const QStringList texts = {"Restore Printer", "Print Test Page", "Query Version", "Query Font", "Query Bitmap"};
        QStringList shown;
        for (QToolButton* b : {form->btnResert, form->btnCheckSelf, form->btnQueryVersion, form->BtQurityZK,
                               form->BtQurityWT})
            shown << b->text();
        QCOMPARE(shown, texts);
    }

    void twoLayouts()
    {
        const auto top = [](QWidget* w) { return w->geometry().top(); };
        QVERIFY(!form->Panel2->isVisible());
        QCOMPARE(top(form->MemoSend), 24);
        QCOMPARE(form->MemoSend->height(), 315);
        QCOMPARE(top(form->BtSOH), 345);
        QCOMPARE(top(form->BtCR), 345);
        QCOMPARE(top(form->showPage), 350);
        QCOMPARE(top(form->controlCharacterLabel), 350);
        QCOMPARE(form->Panel1->height(), form->centralWidget()->height());

        form->BT_rwModeClick();
        QVERIFY(form->Panel2->isVisible());
        QTRY_COMPARE(form->Panel1->height(), 200);
        QCOMPARE(top(form->Panel1), 0);
        QCOMPARE(top(form->MemoSend), 24);
        QCOMPARE(form->MemoSend->height(), 144);
        QCOMPARE(top(form->BtSTX), 173);
        QCOMPARE(top(form->showPage), 177);
        QCOMPARE(form->Panel2->geometry().top(), 200);
        QCOMPARE(form->Panel2->geometry().bottom(), form->centralWidget()->height() - 1);

        form->m_commonModeClick();
        QVERIFY(!form->Panel2->isVisible());
        QCOMPARE(top(form->showPage), 350);
        QCOMPARE(form->MemoSend->height(), 315);
    }

    void growsAndShrinksWithTheWindow()
    {
        const QSize start = form->size();
        const QSize memo = form->MemoSend->size();
        form->resize(start + QSize(300, 200));
        QTRY_COMPARE(form->MemoSend->size(), memo + QSize(300, 200));
        QCOMPARE(form->BtSOH->geometry().top(), 345 + 200);
        QCOMPARE(form->showPage->geometry().left(), 560 + 300);
        QCOMPARE(form->Cb_ShowHex->geometry().right(), form->centralWidget()->width() - 8 - 1);

        // With the receive area the room is shared between both areas.
        form->BT_rwModeClick();
        QTRY_COMPARE(form->Panel1->height(), 200 + 100);
        QCOMPARE(form->MemoSend->height(), 144 + 100);
        QTRY_VERIFY(form->MemoRecive->height() > 140 + 90);
        QCOMPARE(form->Panel2->geometry().bottom(), form->centralWidget()->height() - 1);

        // The first-start size is the smallest; back there, the layout is as at start.
        form->resize(start - QSize(100, 100));
        QTRY_COMPARE(form->size(), start);
        QTRY_COMPARE(form->Panel1->height(), 200);
        QCOMPARE(form->MemoSend->height(), 144);

        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
    }

    void statusBarShowsTheWholePortName()
    {
        const QString name = "Port Name: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        form->setPortStatus(name);
        QCOMPARE(form->statusPort->text(), name);
        QCOMPARE(form->statusPort->toolTip(), name);
        QVERIFY(form->statusPort->width() > 300);  // it takes the room the detail does not need
        const QString shown = form->statusPort->shownText();
        if (shown != name) {  // elided in the middle: both ends stay readable
            QVERIFY(shown.startsWith("Port Name: /dev/serial/"));
            QVERIFY(shown.endsWith("port0"));
        }
        form->resize(form->size() + QSize(600, 0));
        QTRY_COMPARE(form->statusPort->shownText(), name);
        QVERIFY(form->width() < 723 + 600 + 1);  // a long name never widens the window
    }

    void statusBarCanBeHidden()
    {
        const int fullHeight = form->height();
        form->m_statusBar->trigger();
        QVERIFY(!form->m_statusBar->isChecked());
        QVERIFY(!form->statusBar()->isVisible());
        QTRY_COMPARE(form->height(), fullHeight - 25);  // 545 and 520 with the frame
        QVERIFY(form->BtSOH->geometry().bottom() < form->Panel1->height());
        form->m_statusBar->trigger();
        QVERIFY(form->m_statusBar->isChecked());
        QVERIFY(form->statusBar()->isVisible());
        QTRY_COMPARE(form->height(), fullHeight);
    }

    void timerShowsTimeAndEditState()
    {
        form->Timer1Timer();
        QVERIFY(QRegularExpression("^  Time: \\d\\d:\\d\\d:\\d\\d$").match(form->statusTime->text()).hasMatch());
        QVERIFY(!form->m_cut->isEnabled());
        QVERIFY(!form->m_copy->isEnabled());

        form->MemoSend->setText8("<\\x02>L");
        form->MemoSend->selectAll();
        QApplication::clipboard()->clear();
        form->Timer1Timer();
        QVERIFY(form->m_cut->isEnabled());
        QVERIFY(form->m_copy->isEnabled());
        QVERIFY(!form->m_paste->isEnabled());

        form->m_copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("<\\x02>L"));
        form->Timer1Timer();
        QVERIFY(form->m_paste->isEnabled());
        form->m_cut->trigger();
        QVERIFY(form->MemoSend->isEmpty());
        form->m_paste->trigger();
        form->m_paste->trigger();
        QCOMPARE(form->MemoSend->text8(), "<\\x02>L<\\x02>L"s);
    }

    void pagesKeepTheirBytesAcrossViews()
    {
        form->MemoSend->setText8("<\\x02>L\r\n");
        form->Cb_ShowHex->click();
        QCOMPARE(form->MemoSend->text8(), "02 4C \r\n"s);
        form->m_next->trigger();
        QCOMPARE(form->showPage->text(), QString("Page: 2, Total: 20"));
        QVERIFY(form->m_previous->isEnabled());
        QVERIFY(form->MemoSend->hasFocus());
        QVERIFY(form->MemoSend->isEmpty());
        form->MemoSend->setText8("41");

        form->Cb_ShowHex->click();  // back to text: page 2 shows as text
        QCOMPARE(form->MemoSend->text8(), "A"s);
        form->m_previous->trigger();
        QCOMPARE(form->MemoSend->text8(), "<\\x02>L\r\n"s);
        QCOMPARE(form->showPage->text(), QString("Page: 1, Total: 20"));
        QVERIFY(!form->m_previous->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_previous")->isEnabled());
        form->Cb_ShowHex->click();
        form->m_next->trigger();
        QCOMPARE(form->MemoSend->text8(), "41 "s);
        QVERIFY(prompter.messages.isEmpty());

        for (int page = 2; page < 20; ++page)
            form->m_next->trigger();
        QCOMPARE(form->showPage->text(), QString("Page: 20, Total: 20"));
        QVERIFY(!form->m_next->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_next")->isEnabled());
    }

    void invalidHexViewStopsPageChangesAndTheSwitch()
    {
        form->Cb_ShowHex->click();
        form->MemoSend->setText8("01 234");
        form->m_next->trigger();
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Error);
        QCOMPARE(prompter.messages[0].text,
                 QString("A nonstandard usage,the format that you input must be one or two characters without spaces!"));
        QCOMPARE(form->pages.CurrentPage, 0);
        QCOMPARE(form->MemoSend->text8(), "01 234"s);

        form->MemoSend->setText8("0G");
        form->Cb_ShowHex->click();
        QCOMPARE(prompter.messages.size(), 2);
        QCOMPARE(prompter.messages[1].text,
                 QString("A nonstandard usage,the characters that you inputed must be between \"0\" and \"F\"!"));
        QVERIFY(form->Cb_ShowHex->isChecked());
        QCOMPARE(form->MemoSend->text8(), "0G"s);

        form->MemoSend->setText8("0A");
        form->Cb_ShowHex->click();
        QVERIFY(!form->Cb_ShowHex->isChecked());
        QCOMPARE(form->MemoSend->text8(), "<\\x0A>"s);
        QCOMPARE(form->MemoSend->textCursor().position(), 6);
        QCOMPARE(prompter.messages.size(), 2);
    }

    void clearingTheBoxOnAnEmptyAreaSaysNothing()
    {
        form->Cb_ShowHex->click();
        form->Cb_ShowHex->click();
        QVERIFY(!form->Cb_ShowHex->isChecked());
        QVERIFY(prompter.messages.isEmpty());
    }

    void controlCharacters_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<ByteString>("inserted");
        QTest::newRow("SOH button") << false << "BtSOH" << "<\\x01>"s;
        QTest::newRow("STX button") << false << "BtSTX" << "<\\x02>"s;
        QTest::newRow("CR button") << false << "BtCR" << "<\\x0D>"s;
        QTest::newRow("SOH item, hex") << true << "m_soh" << "01 "s;
        QTest::newRow("STX item, hex") << true << "m_stx" << "02 "s;
        QTest::newRow("CR item, hex") << true << "m_cr" << "0D "s;
    }

    void controlCharacters()
    {
        QFETCH(bool, hex);
        QFETCH(QString, trigger);
        QFETCH(ByteString, inserted);
        if (hex)
            form->Cb_ShowHex->click();
        form->MemoSend->setText8(hex ? "41 XX 42 " : "AXXB");
        QTextCursor caret = form->MemoSend->textCursor();
        caret.setPosition(hex ? 3 : 1);
        caret.setPosition(hex ? 6 : 3, QTextCursor::KeepAnchor);
        form->MemoSend->setTextCursor(caret);
        if (auto* button = form->findChild<QPushButton*>(trigger))
            button->click();
        else
            form->findChild<QAction*>(trigger)->trigger();
        QCOMPARE(form->MemoSend->text8(), hex ? "41 " + inserted + "42 " : "A" + inserted + "B");
        QVERIFY(form->MemoSend->hasFocus());
    }

    void openingCommandFiles()
    {
        TempDir dir;
        const QString file = Path(dir, "label.txt");
        WriteFile(file, "\x01" "A\r\n");
        prompter.fileNames << file;
        form->m_open->trigger();
        QCOMPARE(form->MemoSend->text8(), "<\\x01>A\r\n"s);

        form->Cb_ShowHex->click();
        form->MemoSend->clear();
        prompter.fileNames << file;
        form->m_open->trigger();
        QCOMPARE(form->MemoSend->text8(), "01 41 0D 0A "s);
        QCOMPARE(form->pages.CurrentPage, 0);

        form->m_open->trigger();  // cancelled
        QCOMPARE(form->MemoSend->text8(), "01 41 0D 0A "s);

        const QString missing = Path(dir, "gone.txt");
        prompter.fileNames << missing;
        form->m_open->trigger();
        QCOMPARE(prompter.texts(), QStringList{"Unable to read " + missing + "."});
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(form->MemoSend->text8(), "01 41 0D 0A "s);
    }

    void savingWritesTheBytesOfThePage()
    {
        TempDir dir;
        form->MemoSend->setText8("<\\x01>");
        prompter.fileNames << Path(dir, "Test");
        prompter.chosenFilters << "Text file(*.txt)";
        form->m_save->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x01"s);

        // Save remembers the name for this page.
        form->Cb_ShowHex->click();
        form->MemoSend->setText8("01 02");
        form->m_save->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x01\x02"s);

        // Save As asks every time and remembers nothing.
        prompter.fileNames << Path(dir, "Other.PRN");
        prompter.chosenFilters << "Any file(*.*)";
        form->m_saveAs->trigger();
        QCOMPARE(FileBytes(Path(dir, "Other.PRN")), "\x01\x02"s);
        form->MemoSend->setText8("03");
        form->m_save->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x03"s);

        // A page change forgets the name: Save asks again, and a cancel writes nothing.
        form->m_next->trigger();
        form->MemoSend->setText8("04");
        form->m_save->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x03"s);
        QVERIFY(prompter.messages.isEmpty());
    }

    void savingAnInvalidHexViewWritesNothing_data()
    {
        QTest::addColumn<ByteString>("hexView");
        QTest::addColumn<QString>("message");
        QTest::newRow("three digits") << "123"s << "Can't save the file,the format that you input must be one or two characters without spaces!";
        QTest::newRow("not a digit") << "1G"s << "Can't save the file,the characters that you inputed must be between \"0\" and \"F\"!";
    }

    void savingAnInvalidHexViewWritesNothing()
    {
        QFETCH(ByteString, hexView);
        QFETCH(QString, message);
        TempDir dir;
        form->Cb_ShowHex->click();
        form->MemoSend->setText8(hexView);
        prompter.fileNames << Path(dir, "never");
        form->m_saveAs->trigger();
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Error);
        QCOMPARE(prompter.fileNames.size(), 1);  // the dialog was not even shown
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        TempDir dir;
        form->MemoSend->setText8("label");
        const QString noFolder = Path(dir, "missing/folder/page.bin");
        prompter.fileNames << noFolder << "/dev/full";
        prompter.chosenFilters << "Any file(*.*)" << "Any file(*.*)";
        form->m_saveAs->trigger();
        form->m_saveAs->trigger();
        QCOMPARE(prompter.texts(), (QStringList{"Unable to write to " + noFolder + ".",
                                                "Unable to write to /dev/full."}));
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Error);
    }

    void commandsWithoutAPort_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("Print") << "m_send" << "Send" << int(MsgIcon::None);
        QTest::newRow("Config EEPROM") << "m_setEeprom" << "Config EEPROM" << int(MsgIcon::Information);
        QTest::newRow("DownLoad") << "m_downLoad" << "Download" << int(MsgIcon::None);
    }

    void commandsWithoutAPort()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        form->MemoSend->setText8("x");
        form->findChild<QAction*>(action)->trigger();
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].text, QString("Please open a port first!"));
        QCOMPARE(prompter.messages[0].caption, caption);
        QCOMPARE(int(prompter.messages[0].icon), icon);
    }

    void closeQueryCancelKeepsEverything()
    {
        prompter.answers << MsgAnswer::Cancel;
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].caption, QString("Exit"));
        QCOMPARE(prompter.messages[0].text, QString("Are you sure to exit Lumetra?"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Question);
        QCOMPARE(prompter.messages[0].buttons, MsgButtons::OkCancel);

        form->m_exit->trigger();  // OK
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Timer1->isActive());
    }

    void closeQueryNamesPagesWithUnsavedChanges()
    {
        TempDir dir;
        const auto ask = [this] {
            prompter.messages.clear();
            prompter.answers << MsgAnswer::Cancel;
            form->close();
            return prompter.messages.value(0).text;
        };
        form->MemoSend->setText8("abc");
        form->m_nextClick();
        form->Cb_ShowHex->setChecked(true);
        form->MemoSend->setText8("41 42");
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPages 1 and 2 have unsaved changes."));

        prompter.fileNames << Path(dir, "two.txt");
        form->m_saveClick();
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPage 1 has unsaved changes."));

        form->MemoSend->setText8("41 43");  // changed after the save
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPages 1 and 2 have unsaved changes."));
        form->MemoSend->setText8("41 42");  // back to what the file holds
        form->m_previousClick();
        prompter.fileNames << Path(dir, "two.txt");  // page 1 opens the same bytes
        form->m_openClick();
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?"));
    }

    void aboutBox()
    {
        QString caption;
        QStringList labels;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    labels << label->text();
            auto* ok = box->findChild<QPushButton*>("OKButton");
            QVERIFY(ok->isDefault());
            QCOMPARE(ok->text(), QString("OK"));
            ok->click();
        });
        form->m_about->trigger();
        QCOMPARE(caption, QString("About Lumetra"));
        QCOMPARE(labels, (QStringList{"Lumetra", "Version Info: 1.10"}));
    }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"

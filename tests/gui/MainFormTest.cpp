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

#include "Controls.h"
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

// Returns the marker "<missing>" when the file cannot be opened, so a comparison against expected
// bytes fails visibly instead of matching an empty result.
ByteString FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    // Builds the string from pointer and length so embedded zero bytes and control bytes such as
    // \x01 survive.
    return ByteString(bytes.constData(), size_t(bytes.size()));
}

void WriteFile(const QString& path, const ByteString& bytes)
{
    QFile file(path);
    // A failed QVERIFY here returns only from this helper; the calling test goes on and its later
    // checks then report the missing file.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

// "menu|item|shortcut" per entry, "menu|-" for a separator.
QStringList MenuEntries(QMenuBar* bar)
{
    // Every menu bar action is taken to carry a menu, since menu() is dereferenced without a
    // check. An item without a shortcut still ends in "|", as in "&File|Previous|".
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

// Each test function gets a fresh prompter, port link and main window: QTest runs init before and
// cleanup after every private slot. Dialogs go through the scripted prompter, so tests queue file
// names, filters and answers on it and read back the messages it recorded.
class MainFormTest : public QObject {
    Q_OBJECT

    ScriptedPrompter prompter;
    std::unique_ptr<ScopedPrompter> scoped;
    std::unique_ptr<PortLink> link;
    std::unique_ptr<TMainForm> form;

    // The window's controls, found by the names the handlers know them by.
    QAction* action(const char* name) const { return FindControl<QAction>(*form, name); }
    ByteTextEdit* sendArea() const { return FindControl<ByteTextEdit>(*form, "MemoSend"); }
    ByteTextEdit* receiveArea() const { return FindControl<ByteTextEdit>(*form, "MemoRecive"); }
    // This check box switches the send area between its text view and its hex view, which the
    // page, control character and save tests rely on.
    QCheckBox* sendHexBox() const { return FindControl<QCheckBox>(*form, "Cb_ShowHex"); }

private slots:
    void init()
    {
        // Reset first, so queued answers and recorded messages from the previous test never reach
        // this one.
        prompter = ScriptedPrompter();
        scoped = std::make_unique<ScopedPrompter>(prompter);
        link = std::make_unique<PortLink>();
        // The window holds the link by reference, so the link is created first and must outlive
        // the window.
        form = std::make_unique<TMainForm>(*link);
        form->show();
        // Waiting for exposure lets the geometry checks below see the laid-out window rather than
        // default sizes.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        // Reverse order of init: the window goes before the link it refers to, and the prompter
        // scope ends last so closing the window can still be answered.
        form.reset();
        link.reset();
        scoped.reset();
    }

    void windowAtStart()
    {
        QCOMPARE(form->windowTitle(), QString("Lumetra"));
        QCOMPARE(form->width(), TMainForm::ClientWidth);
        // The client height excludes the menu bar, so the menu bar's height is subtracted from the
        // frame height.
        QCOMPARE(form->height() - form->menuBar()->height(), TMainForm::ClientHeight);
        // The minimum size equals the first size, so the window can grow but never shrink below
        // it; growsAndShrinksWithTheWindow relies on this.
        QCOMPARE(form->minimumSize(), form->size());
        QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(QFontInfo(form->font()).family(), QFontInfo(QFont("Arial")).family());

        QVERIFY(!action("m_commonMode")->isEnabled());
        QVERIFY(!action("Bt_commmode")->isEnabled());
        QVERIFY(!action("BT_rwMode")->isEnabled());
        QVERIFY(!action("m_previous")->isEnabled());
        // On page 1 of 20 only Next can be used; Previous stays disabled until a page change.
        QVERIFY(action("m_next")->isEnabled());
        QVERIFY(action("m_statusBar")->isChecked());
        QVERIFY(!form->receiveAreaShown());
        QVERIFY(!link->PortOpen);
        // At start the label has a space before the comma; after a page change the tests expect
        // "Page: 2, Total: 20" without it.
        QCOMPARE(FindControl<QLabel>(*form, "showPage")->text(), QString("Page: 1 , Total: 20"));
        QCOMPARE(FindControl<ElidedLabel>(*form, "statusPort")->text(), QString("Port Name:"));
        QVERIFY(FindControl<ElidedLabel>(*form, "statusPort")->width() >= 150);
        QVERIFY(FindControl<QLabel>(*form, "statusTime")->width() >= 50);
        QCOMPARE(FindControl<QTimer>(*form, "Timer1")->interval(), 500);
        // The 500 ms timer runs from the start; timerShowsTimeAndEditState waits on its ticks.
        QVERIFY(FindControl<QTimer>(*form, "Timer1")->isActive());
        QVERIFY(receiveArea()->isReadOnly());
        QVERIFY(sendArea()->font().bold());
    }

    void menuItemsShortcutsAndSeparators()
    {
        // Separators appear as "menu|-"; the trailing space in "Upgrade Firmware " is matched
        // exactly, as are the mnemonic ampersands.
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
        // The comparison is ordered, so a moved item fails as surely as a renamed one.
        QCOMPARE(MenuEntries(form->menuBar()), expected);
        QVERIFY(action("m_commonMode")->isCheckable());
        QVERIFY(action("m_statusBar")->isCheckable());
    }

    void toolbarsAndHints()
    {
        const QList<std::pair<const char*, const char*>> upper = {
            {"Tb_previous", "Previous"}, {"Tb_next", "Next"}, {"Tb_open", "Open"}, {"Tb_Save", "Save"},
            {"Tb_PortSet", "Port Set"}, {"Tb_Send", "Print"}, {"Tb_SetEEp", "Config EEPROM"},
            {"TbDownLoad", "DownLoad"}, {"Bt_commmode", "Hide Receive Area"}, {"BT_rwMode", "Show Receive Area"},
        };
        // Each upper toolbar button must exist, carry its hint as tool tip, use 32 by 32 icons and
        // have an icon set.
        for (const auto& [name, hint] : upper) {
            auto* button = form->findChild<QToolButton*>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->toolTip(), QString(hint));
            QCOMPARE(button->iconSize(), QSize(32, 32));
            QVERIFY(!button->icon().isNull());
        }
        // The receive area starts hidden, so only the button that shows it is visible.
        QVERIFY(!form->findChild<QToolButton*>("Bt_commmode")->isVisible());
        QVERIFY(form->findChild<QToolButton*>("BT_rwMode")->isVisible());

        // The lower buttons are checked by text, in this order.
        const QStringList texts = {"Restore Printer", "Print Test Page", "Query Version", "Query Font", "Query Bitmap"};
        QStringList shown;
        for (QToolButton* b : {FindControl<QToolButton>(*form, "btnResert"), FindControl<QToolButton>(*form, "btnCheckSelf"), FindControl<QToolButton>(*form, "btnQueryVersion"), FindControl<QToolButton>(*form, "BtQurityZK"),
                               FindControl<QToolButton>(*form, "BtQurityWT")})
            shown << b->text();
        QCOMPARE(shown, texts);
    }

    void twoLayouts()
    {
        const auto top = [](QWidget* w) { return w->geometry().top(); };
        // Without the receive area, Panel1 fills the central widget: the send area runs from 24 to
        // 338, the control character buttons start at 345 and the page label at 350.
        QVERIFY(!FindControl<QWidget>(*form, "Panel2")->isVisible());
        QCOMPARE(top(sendArea()), 24);
        QCOMPARE(sendArea()->height(), 315);
        QCOMPARE(top(FindControl<QPushButton>(*form, "BtSOH")), 345);
        QCOMPARE(top(FindControl<QPushButton>(*form, "BtCR")), 345);
        QCOMPARE(top(FindControl<QLabel>(*form, "showPage")), 350);
        QCOMPARE(top(FindControl<QLabel>(*form, "controlCharacterLabel")), 350);
        QCOMPARE(FindControl<QWidget>(*form, "Panel1")->height(), form->centralWidget()->height());

        form->showReceiveArea(true);
        QVERIFY(FindControl<QWidget>(*form, "Panel2")->isVisible());
        // QTRY_COMPARE waits for the layout pass after the switch. Panel1 shrinks to 200, the send
        // area to 144 rows from 24, the STX button moves to 173 and the page label to 177.
        QTRY_COMPARE(FindControl<QWidget>(*form, "Panel1")->height(), 200);
        QCOMPARE(top(FindControl<QWidget>(*form, "Panel1")), 0);
        QCOMPARE(top(sendArea()), 24);
        QCOMPARE(sendArea()->height(), 144);
        QCOMPARE(top(FindControl<QPushButton>(*form, "BtSTX")), 173);
        QCOMPARE(top(FindControl<QLabel>(*form, "showPage")), 177);
        QCOMPARE(FindControl<QWidget>(*form, "Panel2")->geometry().top(), 200);
        // Panel2 takes everything from row 200 to the last row of the central widget.
        QCOMPARE(FindControl<QWidget>(*form, "Panel2")->geometry().bottom(), form->centralWidget()->height() - 1);

        // Hiding the receive area restores the first layout exactly, not a scaled one.
        form->showReceiveArea(false);
        QVERIFY(!FindControl<QWidget>(*form, "Panel2")->isVisible());
        QCOMPARE(top(FindControl<QLabel>(*form, "showPage")), 350);
        QCOMPARE(sendArea()->height(), 315);
    }

    void growsAndShrinksWithTheWindow()
    {
        const QSize start = form->size();
        const QSize memo = sendArea()->size();
        // All 300 extra columns and 200 extra rows go to the send area; the buttons move down 200
        // (345 to 545) and the page label right 300 (560 to 860).
        form->resize(start + QSize(300, 200));
        QTRY_COMPARE(sendArea()->size(), memo + QSize(300, 200));
        QCOMPARE(FindControl<QPushButton>(*form, "BtSOH")->geometry().top(), 345 + 200);
        QCOMPARE(FindControl<QLabel>(*form, "showPage")->geometry().left(), 560 + 300);
        // The hex box stays anchored with an 8 pixel margin to the right edge of the central
        // widget.
        QCOMPARE(sendHexBox()->geometry().right(), form->centralWidget()->width() - 8 - 1);

        // With the receive area the room is shared between both areas.
        form->showReceiveArea(true);
        // With both areas shown the extra 200 rows are split: Panel1 and the send area each gain
        // 100, and the receive area gains about as much, checked loosely as more than 230.
        QTRY_COMPARE(FindControl<QWidget>(*form, "Panel1")->height(), 200 + 100);
        QCOMPARE(sendArea()->height(), 144 + 100);
        QTRY_VERIFY(receiveArea()->height() > 140 + 90);
        QCOMPARE(FindControl<QWidget>(*form, "Panel2")->geometry().bottom(), form->centralWidget()->height() - 1);

        // The first-start size is the smallest; back there, the layout is as at start.
        form->resize(start - QSize(100, 100));
        QTRY_COMPARE(form->size(), start);
        QTRY_COMPARE(FindControl<QWidget>(*form, "Panel1")->height(), 200);
        QCOMPARE(sendArea()->height(), 144);

        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
    }

    void statusBarShowsTheWholePortName()
    {
        const QString name = "Port Name: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        // A long port name must not stretch the window; the label shows the full name as tool tip
        // and elides what does not fit.
        form->setPortStatus(name);
        QCOMPARE(FindControl<ElidedLabel>(*form, "statusPort")->text(), name);
        QCOMPARE(FindControl<ElidedLabel>(*form, "statusPort")->toolTip(), name);
        QVERIFY(FindControl<ElidedLabel>(*form, "statusPort")->width() > 300);  // it takes the room the detail does not need
        const QString shown = FindControl<ElidedLabel>(*form, "statusPort")->shownText();
        // Depending on the font the name may already fit; only an elided text is checked for its
        // two ends.
        if (shown != name) {  // elided in the middle: both ends stay readable
            QVERIFY(shown.startsWith("Port Name: /dev/serial/"));
            QVERIFY(shown.endsWith("port0"));
        }
        form->resize(form->size() + QSize(600, 0));
        // Once 600 more columns are available, the whole name fits and is shown unelided.
        QTRY_COMPARE(FindControl<ElidedLabel>(*form, "statusPort")->shownText(), name);
        QVERIFY(form->width() < 723 + 600 + 1);  // a long name never widens the window
    }

    void statusBarCanBeHidden()
    {
        const int fullHeight = form->height();
        action("m_statusBar")->trigger();
        QVERIFY(!action("m_statusBar")->isChecked());
        QVERIFY(!form->statusBar()->isVisible());
        QTRY_COMPARE(form->height(), fullHeight - 25);  // 545 and 520 with the frame
        // With the status bar gone the SOH button still lies inside Panel1, so the panel shrank
        // with the window rather than being cut off.
        QVERIFY(FindControl<QPushButton>(*form, "BtSOH")->geometry().bottom() < FindControl<QWidget>(*form, "Panel1")->height());
        action("m_statusBar")->trigger();
        QVERIFY(action("m_statusBar")->isChecked());
        QVERIFY(form->statusBar()->isVisible());
        QTRY_COMPARE(form->height(), fullHeight);
    }

    void timerShowsTimeAndEditState()
    {
        // The window shows the time from its start, then the timer's ticks follow the edit state.
        QVERIFY(QRegularExpression("^  Time: \\d\\d:\\d\\d:\\d\\d$").match(FindControl<QLabel>(*form, "statusTime")->text()).hasMatch());
        QVERIFY(!action("m_cut")->isEnabled());
        QVERIFY(!action("m_copy")->isEnabled());

        form->setPageText("<\\x02>L");
        sendArea()->selectAll();
        // The clipboard is cleared so Paste starts disabled and its later enabling proves the copy
        // reached the clipboard.
        QApplication::clipboard()->clear();
        // The enabled states follow the selection only after a timer tick, hence the waiting
        // check.
        QTRY_VERIFY(action("m_cut")->isEnabled());
        QVERIFY(action("m_copy")->isEnabled());
        QVERIFY(!action("m_paste")->isEnabled());

        action("m_copy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("<\\x02>L"));
        QTRY_VERIFY(action("m_paste")->isEnabled());
        // Cut empties the area because everything is selected; the two pastes then insert the
        // clipboard twice, giving two copies of the page.
        action("m_cut")->trigger();
        QVERIFY(sendArea()->isEmpty());
        action("m_paste")->trigger();
        action("m_paste")->trigger();
        QCOMPARE(form->pageText(), "<\\x02>L<\\x02>L"s);
    }

    void pagesKeepTheirBytesAcrossViews()
    {
        form->setPageText("<\\x02>L\r\n");
        // In the hex view each byte shows as two hex digits and a space, 02 and 4C here, while the
        // typed line break stays a line break.
        sendHexBox()->click();
        QCOMPARE(form->pageText(), "02 4C \r\n"s);
        // The next page starts empty, has the focus and enables Previous; its view stays in hex
        // because the box is still checked.
        action("m_next")->trigger();
        QCOMPARE(FindControl<QLabel>(*form, "showPage")->text(), QString("Page: 2, Total: 20"));
        QVERIFY(action("m_previous")->isEnabled());
        QVERIFY(sendArea()->hasFocus());
        QVERIFY(sendArea()->isEmpty());
        form->setPageText("41");

        // The hex view "41" turns into the byte A when switching back to text.
        sendHexBox()->click();  // back to text: page 2 shows as text
        QCOMPARE(form->pageText(), "A"s);
        action("m_previous")->trigger();
        // Page 1 is shown in the text view even though it was left in hex, so pages keep bytes,
        // not their shown text.
        QCOMPARE(form->pageText(), "<\\x02>L\r\n"s);
        QCOMPARE(FindControl<QLabel>(*form, "showPage")->text(), QString("Page: 1, Total: 20"));
        QVERIFY(!action("m_previous")->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_previous")->isEnabled());
        sendHexBox()->click();
        action("m_next")->trigger();
        // Redisplayed in hex, page 2 gains the trailing space after the digits.
        QCOMPARE(form->pageText(), "41 "s);
        QVERIFY(prompter.messages.isEmpty());

        // From page 2, eighteen more steps reach page 20, where Next is disabled in the menu and
        // on the toolbar.
        for (int page = 2; page < 20; ++page)
            action("m_next")->trigger();
        QCOMPARE(FindControl<QLabel>(*form, "showPage")->text(), QString("Page: 20, Total: 20"));
        QVERIFY(!action("m_next")->isEnabled());
        QVERIFY(!form->findChild<QToolButton*>("Tb_next")->isEnabled());
    }

    void invalidHexViewStopsPageChangesAndTheSwitch()
    {
        sendHexBox()->click();
        // "234" has three digits, so the hex view cannot be read back as bytes and the page change
        // is refused with an error.
        form->setPageText("01 234");
        action("m_next")->trigger();
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Error);
        QCOMPARE(prompter.messages[0].text,
                 QString("A nonstandard usage,the format that you input must be one or two characters without spaces!"));
        // currentPage counts from 0 while the label counts from 1; the page and its text stay as
        // they were.
        QCOMPARE(form->currentPage(), 0);
        QCOMPARE(form->pageText(), "01 234"s);

        form->setPageText("0G");
        // G is not a hex digit, so the switch to text is refused and the box stays checked.
        sendHexBox()->click();
        QCOMPARE(prompter.messages.size(), 2);
        QCOMPARE(prompter.messages[1].text,
                 QString("A nonstandard usage,the characters that you inputed must be between \"0\" and \"F\"!"));
        QVERIFY(sendHexBox()->isChecked());
        QCOMPARE(form->pageText(), "0G"s);

        form->setPageText("0A");
        sendHexBox()->click();
        QVERIFY(!sendHexBox()->isChecked());
        QCOMPARE(form->pageText(), "<\\x0A>"s);
        // After a valid switch the caret sits at the end of the six character text "<\x0A>".
        QCOMPARE(sendArea()->textCursor().position(), 6);
        QCOMPARE(prompter.messages.size(), 2);
    }

    void clearingTheBoxOnAnEmptyAreaSaysNothing()
    {
        // Switching to hex and back on an empty area converts nothing and so raises no message.
        sendHexBox()->click();
        sendHexBox()->click();
        QVERIFY(!sendHexBox()->isChecked());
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
        // In the hex view the menu items insert the byte as two digits and a space instead of the
        // bracketed text form.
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
            sendHexBox()->click();
        // Each layout has an "XX" to be replaced: text positions 1 to 3 in "AXXB", hex positions 3
        // to 6 in "41 XX 42 " including the space after it.
        form->setPageText(hex ? "41 XX 42 " : "AXXB");
        QTextCursor caret = sendArea()->textCursor();
        caret.setPosition(hex ? 3 : 1);
        caret.setPosition(hex ? 6 : 3, QTextCursor::KeepAnchor);
        sendArea()->setTextCursor(caret);
        // Rows name either a push button or a menu action, so the trigger is looked up as a button
        // first.
        if (auto* button = form->findChild<QPushButton*>(trigger))
            button->click();
        else
            form->findChild<QAction*>(trigger)->trigger();
        // The insertion replaces the selection, giving "A<\x01>B" or "41 01 42 ", and the focus
        // returns to the send area.
        QCOMPARE(form->pageText(), hex ? "41 " + inserted + "42 " : "A" + inserted + "B");
        QVERIFY(sendArea()->hasFocus());
    }

    void openingCommandFiles()
    {
        TempDir dir;
        const QString file = Path(dir, "label.txt");
        // The file holds a control byte, a letter and CR LF; the text view shows only the control
        // byte in bracketed form.
        WriteFile(file, "\x01" "A\r\n");
        prompter.fileNames << file;
        action("m_open")->trigger();
        QCOMPARE(form->pageText(), "<\\x01>A\r\n"s);

        sendHexBox()->click();
        sendArea()->clear();
        prompter.fileNames << file;
        action("m_open")->trigger();
        // Opened into the hex view every byte, CR and LF included, shows in hex; this differs from
        // a typed line break, which stays a line break in pagesKeepTheirBytesAcrossViews.
        QCOMPARE(form->pageText(), "01 41 0D 0A "s);
        QCOMPARE(form->currentPage(), 0);

        // No file name is queued, so the open dialog returns nothing and the page is left
        // unchanged.
        action("m_open")->trigger();  // cancelled
        QCOMPARE(form->pageText(), "01 41 0D 0A "s);

        const QString missing = Path(dir, "gone.txt");
        prompter.fileNames << missing;
        action("m_open")->trigger();
        // A file that cannot be read raises one error naming its path, and the page keeps its
        // text.
        QCOMPARE(prompter.texts(), QStringList{"Unable to read " + missing + "."});
        QCOMPARE(prompter.messages[0].caption, QString("Lumetra"));
        QCOMPARE(form->pageText(), "01 41 0D 0A "s);
    }

    void savingWritesTheBytesOfThePage()
    {
        TempDir dir;
        form->setPageText("<\\x01>");
        // The name "Test" with the text filter is saved as test.txt, and the control byte is
        // written as the single byte 01.
        prompter.fileNames << Path(dir, "Test");
        prompter.chosenFilters << "Text file(*.txt)";
        action("m_save")->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x01"s);

        // Save remembers the name for this page.
        sendHexBox()->click();
        form->setPageText("01 02");
        // No file name is queued: Save reuses the name it remembered for this page, and the hex
        // view "01 02" is written as two bytes.
        action("m_save")->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x01\x02"s);

        // Save As asks every time and remembers nothing.
        prompter.fileNames << Path(dir, "Other.PRN");
        prompter.chosenFilters << "Any file(*.*)";
        action("m_saveAs")->trigger();
        QCOMPARE(FileBytes(Path(dir, "Other.PRN")), "\x01\x02"s);
        form->setPageText("03");
        // Save still goes to test.txt, since Save As did not replace the remembered name.
        action("m_save")->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x03"s);

        // A page change forgets the name: Save asks again, and a cancel writes nothing.
        action("m_next")->trigger();
        form->setPageText("04");
        // After the page change Save asks again; with no name queued the dialog is cancelled and
        // test.txt keeps its last bytes.
        action("m_save")->trigger();
        QCOMPARE(FileBytes(Path(dir, "test.txt")), "\x03"s);
        QVERIFY(prompter.messages.isEmpty());
    }

    void savingAnInvalidHexViewWritesNothing_data()
    {
        QTest::addColumn<ByteString>("hexView");
        QTest::addColumn<QString>("message");
        // The two rows cover the two hex errors: a three digit token and a non-hex digit; the save
        // messages differ from the view switch messages only in their opening words.
        QTest::newRow("three digits") << "123"s << "Can't save the file,the format that you input must be one or two characters without spaces!";
        QTest::newRow("not a digit") << "1G"s << "Can't save the file,the characters that you inputed must be between \"0\" and \"F\"!";
    }

    void savingAnInvalidHexViewWritesNothing()
    {
        QFETCH(ByteString, hexView);
        QFETCH(QString, message);
        TempDir dir;
        sendHexBox()->click();
        form->setPageText(hexView);
        prompter.fileNames << Path(dir, "never");
        action("m_saveAs")->trigger();
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Error);
        // The one queued name is still there, so the check happens before the save dialog would be
        // asked.
        QCOMPARE(prompter.fileNames.size(), 1);  // the dialog was not even shown
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        TempDir dir;
        form->setPageText("label");
        const QString noFolder = Path(dir, "missing/folder/page.bin");
        // Two failing targets: a path whose folders do not exist and a device that refuses writes;
        // each must give its own error naming the path.
        prompter.fileNames << noFolder << "/dev/full";
        prompter.chosenFilters << "Any file(*.*)" << "Any file(*.*)";
        action("m_saveAs")->trigger();
        action("m_saveAs")->trigger();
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
        // The icon is stored as int for the data table. Each command uses its own caption, and
        // Download is spelled differently from its menu item.
        QTest::newRow("Print") << "m_send" << "Send" << int(MsgIcon::None);
        QTest::newRow("Config EEPROM") << "m_setEeprom" << "Config EEPROM" << int(MsgIcon::Information);
        QTest::newRow("DownLoad") << "m_downLoad" << "Download" << int(MsgIcon::None);
    }

    void commandsWithoutAPort()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        // The page is given text so the command gets as far as the port check.
        form->setPageText("x");
        form->findChild<QAction*>(action)->trigger();
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].text, QString("Please open a port first!"));
        QCOMPARE(prompter.messages[0].caption, caption);
        QCOMPARE(int(prompter.messages[0].icon), icon);
    }

    void closeQueryCancelKeepsEverything()
    {
        prompter.answers << MsgAnswer::Cancel;
        // With Cancel the close is refused: the window stays shown and the timer keeps running.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QVERIFY(FindControl<QTimer>(*form, "Timer1")->isActive());
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].caption, QString("Exit"));
        QCOMPARE(prompter.messages[0].text, QString("Are you sure to exit Lumetra?"));
        QCOMPARE(prompter.messages[0].icon, MsgIcon::Question);
        QCOMPARE(prompter.messages[0].buttons, MsgButtons::OkCancel);

        // Exit goes through the same query; with no Cancel queued the window closes and the timer
        // stops.
        action("m_exit")->trigger();  // OK
        QVERIFY(!form->isVisible());
        QVERIFY(!FindControl<QTimer>(*form, "Timer1")->isActive());
    }

    void closeQueryNamesPagesWithUnsavedChanges()
    {
        TempDir dir;
        // Each call clears old messages and queues Cancel, so the window stays open; value(0)
        // yields an empty text if no query was shown.
        const auto ask = [this] {
            prompter.messages.clear();
            prompter.answers << MsgAnswer::Cancel;
            form->close();
            return prompter.messages.value(0).text;
        };
        form->setPageText("abc");
        action("m_next")->trigger();
        sendHexBox()->setChecked(true);
        form->setPageText("41 42");
        // Page 1 holds "abc" and page 2 the bytes 41 42; both count as unsaved, listed after a \r
        // in the query text.
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPages 1 and 2 have unsaved changes."));

        prompter.fileNames << Path(dir, "two.txt");
        // No filter is queued here; page 2 is written to two.txt and drops out of the list.
        action("m_save")->trigger();
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPage 1 has unsaved changes."));

        form->setPageText("41 43");  // changed after the save
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?\rPages 1 and 2 have unsaved changes."));
        // Restoring the saved bytes makes page 2 clean again, so the check compares bytes with the
        // saved file rather than keeping an edit flag.
        form->setPageText("41 42");  // back to what the file holds
        action("m_previous")->trigger();
        prompter.fileNames << Path(dir, "two.txt");  // page 1 opens the same bytes
        // Opening two.txt into page 1 replaces "abc" with the saved bytes, so no page is left
        // unsaved and the query has no second line.
        action("m_open")->trigger();
        QCOMPARE(ask(), QString("Are you sure to exit Lumetra?"));
    }

    void aboutBox()
    {
        QString caption;
        QStringList labels;
        // The about box is modal, so the trigger below blocks in its event loop; the zero timer
        // fires inside that loop, inspects the box and closes it with OK. A failing QVERIFY there
        // returns only from the lambda.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            // Labels with empty text, such as image labels, are skipped so only the written lines
            // are compared.
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    labels << label->text();
            auto* ok = box->findChild<QPushButton*>("OKButton");
            QVERIFY(ok->isDefault());
            QCOMPARE(ok->text(), QString("OK"));
            ok->click();
        });
        action("m_about")->trigger();
        QCOMPARE(caption, QString("About Lumetra"));
        QCOMPARE(labels, (QStringList{"Lumetra", "Version Info: 1.10"}));
    }
};

// The test class is defined in this source file, so its moc output is included here for the
// Q_OBJECT parts.
QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"

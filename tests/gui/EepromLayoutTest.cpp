// The settings window as it opens: its grid, hints, tab order, button row,
// status bar and the parallel-port rule; the two key filters with their
// alert sound and length limits; F1.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "gui/Help.h"
#include "gui/EepromSetField.h"
#include "gui/EepromSetRadioGroup.h"
#include "EepromSession.h"

namespace {

// Collects the item captions in index order, for comparison with the expected list.
QStringList itemsOf(RadioGroup* group)
{
    QStringList items;
    for (int i = 0; i < group->count(); ++i)
        items << group->button(i)->text();
    return items;
}

// Finds a field's caption by its buddy link, not by position. Returns nullptr when no label names
// the field, which editFields checks.
QLabel* labelOf(QWidget& window, QWidget* field)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

// The control a widget belongs to: a radio button belongs to its group.
QString controlOf(QWidget* widget)
{
    if (qobject_cast<QRadioButton*>(widget))
        return widget->parentWidget()->objectName();
    return widget->objectName();
}

} // namespace

class FormEepromLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void windowFrame();
    void radioGroups_data();
    void radioGroups();
    void checkBoxes_data();
    void checkBoxes();
    void editFields_data();
    void editFields();
    void tabOrder();
    void statusBarAndParallelRule_data();
    void statusBarAndParallelRule();
    void hexKeyFilter_data();
    void hexKeyFilter();
    void decimalKeyFilter_data();
    void decimalKeyFilter();
    void textLongerThanTheLimitIsShownWhole();
    void resizesAndMaximises();
    void f1OpensTheManualOnce();
    void opensModalToTheMainWindow();
};

// A larger window keeps the panel and buttons centred. A smaller one is held at the opening size,
// and maximising widens the status bar.
void FormEepromLayoutTest::resizesAndMaximises()
{
    EepromSession s;
    auto window = s.show();
    const QRect button = Button(*window, "btnReadPrint")->geometry();
    window->resize(1000, 700);
    QTRY_COMPARE(window->size(), QSize(1000, 700));
    // Worked offset for 1000x700: (1000 − 720) / 2 = 140 across and (700 − 477) / 2 = 111 down,
    // with the half pixel dropped. The panel and buttons move by the same amount.
    QCOMPARE(FindControl<QFrame>(*window, "Panel1")->geometry(), QRect(7 + 140, 8 + 111, 705, 398));  // centred
    QCOMPARE(Button(*window, "btnReadPrint")->geometry(), button.translated(140, 111));
    // QRect's bottom is height minus one, so 699 means the status bar reaches the window's last
    // row.
    QCOMPARE(FindControl<QStatusBar>(*window, "StatusBar1")->geometry().bottom(), 699);
    QCOMPARE(FindControl<QStatusBar>(*window, "StatusBar1")->width(), 1000);

    window->resize(300, 200);  // never smaller than at first start
    // QTRY_COMPARE waits because the window system applies the resize. The size is clamped to the
    // minimum that windowFrame shows equals the opening size.
    QTRY_COMPARE(window->size(), QSize(720, 477));
    QCOMPARE(FindControl<QFrame>(*window, "Panel1")->geometry(), QRect(7, 8, 705, 398));
    QCOMPARE(Button(*window, "btnReadPrint")->geometry(), button);

    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    QVERIFY(FindControl<QStatusBar>(*window, "StatusBar1")->width() >= 720);
}

void FormEepromLayoutTest::windowFrame()
{
    EepromSession s;
    auto window = s.show();
    QCOMPARE(window->windowTitle(), QString("EEPROM Setting"));
    QCOMPARE(window->size(), QSize(720, 477));
    // This minimum is what stops resizesAndMaximises from shrinking the window below 720x477.
    QCOMPARE(window->minimumSize(), window->size());
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(FindControl<QFrame>(*window, "Panel1")->geometry(), QRect(7, 8, 705, 398));

    const QList<QPushButton*> row{Button(*window, "btnReadPrint"), Button(*window, "btnSetPrint"), Button(*window, "btnReadFile"),
                                  Button(*window, "btnWrintFile")};
    const QStringList captions{"Get Settings From Printer", "Save Settings To Printer",
                               "Import Settings From Files...", "Export Settings To Files..."};
    const QList<bool> enabled{true, false, true, false};
    // Each button sits at y 416 with height 25 and starts strictly right of the previous button's
    // right edge. The four therefore never touch or overlap.
    for (int i = 0; i < row.size(); ++i) {
        QCOMPARE(row[i]->text(), captions[i]);
        QCOMPARE(row[i]->isEnabled(), enabled[i]);
        QCOMPARE(row[i]->y(), 416);
        QCOMPARE(row[i]->height(), 25);
        if (i > 0)
            QVERIFY(row[i]->x() > row[i - 1]->x() + row[i - 1]->width());
    }

    // 452 = 477 − 25, so the status bar fills the bottom 25 pixels across the full width.
    QCOMPARE(FindControl<QStatusBar>(*window, "StatusBar1")->geometry(), QRect(0, 452, 720, 25));
    QList<int> widths;
    // Panel widths are read in child order, so the order of the expected list matters.
    for (QLabel* panel : FindControl<QStatusBar>(*window, "StatusBar1")->findChildren<QLabel*>())
        widths << panel->width();
    QCOMPARE(widths, (QList<int>{160, 150, 50}));
}

void FormEepromLayoutTest::radioGroups_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("initial");
    QTest::addColumn<QString>("hint");
    // The row name doubles as the object name that radioGroups looks up. Captions and hints are
    // compared exactly, including trailing spaces such as "Address:0x1D ".
    QTest::newRow("RgPrnMode") << "Print mode" << QStringList{"Direct thermal ", "Thermal transfer"} << 1
                               << "Address:0x1D ";
    QTest::newRow("RgBuzzer") << "Buzzer" << QStringList{"Open", "Close"} << 0 << "Address:0x31";
    QTest::newRow("RgPaperType") << "Paper type" << QStringList{"Mark paper", "Continuous paper"} << 1
                                 << "Address:0x1D";
    QTest::newRow("RgExistSensor") << "Label in sensor" << QStringList{"Installed", "Uninstalled"} << 1
                                   << "Address:0x1F";
    QTest::newRow("RgTagSensor") << "Mark sensor type" << QStringList{"Reflective sensor", "Transmissive sensor"}
                                 << 0 << "Address:0x1F";
    QTest::newRow("RgAutoCheck") << "Auto checkout " << QStringList{"Open", "Close"} << 1 << "Address:0x30";
    QTest::newRow("RgParity") << "Parity" << QStringList{"Odd", "Even", "None"} << 2 << "Address:0x20";
    QTest::newRow("RgDataBit") << "Data bits" << QStringList{"8", "7"} << 0 << "Address:0x20";
    QTest::newRow("RgLCDLanguage") << "LCD language" << QStringList{"Chinese", "English"} << 1 << "Address:0x1F";
    QTest::newRow("RgUSBMode") << "USB mode" << QStringList{"API Mode", "Printer Mode"} << 0 << "Address:0x44";
    QTest::newRow("RgOutPaperMode") << "Paper present mode"
                                    << QStringList{"Cut", "Peel off", "Tear off ", "Rewinder"} << 0
                                    << "Address:0x1D";
    QTest::newRow("RgHandShake") << "Flow control" << QStringList{"DTR/DSR", "Xon/Xoff"} << 0 << "Address:0x20";
    QTest::newRow("RgStopBit") << "Stop bits" << QStringList{"1", "2"} << 0 << "Address:0x20";
    QTest::newRow("RgLCDRefurbish") << "LCD refurbish" << QStringList{"No", "Yes"} << 0 << "Address:0x30";
    QTest::newRow("RgSystemUnit") << "System unit" << QStringList{"mm", "Dot", "Inch"} << 0 << "Address:0x1E";
    QTest::newRow("RgBuzzerMode") << "Buzzer alarms mode"
                                  << QStringList{"The buzzer alarms only one in error",
                                                 "The buzzer alarms cycle in error"}
                                  << 0 << "Address:0x31";
    QTest::newRow("RgBaudeRate") << "Bits per second"
                                 << QStringList{"2400", "4800", "9600", "19200", "38400", "56000", "57600",
                                                "115200"}
                                 << 2 << "Address:0x21";
}

void FormEepromLayoutTest::radioGroups()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, items);
    QFETCH(int, initial);
    QFETCH(QString, hint);
    EepromSession s;
    auto window = s.show();
    // The data tag is the group's object name, so each row checks one group on a freshly shown
    // window.
    auto* group = FindControl<RadioGroup>(*window, QTest::currentDataTag());
    QCOMPARE(group->title(), caption);
    QCOMPARE(itemsOf(group), items);
    QCOMPARE(group->itemIndex(), initial);
    QCOMPARE(group->toolTip(), hint);
    QVERIFY(FindControl<QFrame>(*window, "Panel1")->isAncestorOf(group));
    QVERIFY(group->isVisible());
    // Every item shows its whole caption.
    for (int i = 0; i < group->count(); ++i) {
        QRadioButton* item = group->button(i);
        QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(item->text() + QString(" %1 < %2").arg(item->width()).arg(item->sizeHint().width())));
        // Each item must also lie wholly inside its group's frame, not only be wide enough for its
        // text.
        QVERIFY(group->rect().contains(item->geometry()));
    }
}

void FormEepromLayoutTest::checkBoxes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("hint");
    QTest::newRow("CbDoubleBufPrint") << "Printer to Double Buffer Mode" << false << "Address:0x1D";
    QTest::newRow("CbSerilCheck") << "Communication check" << true << "Address:0x1E";
    QTest::newRow("CbErrorPrint") << "Error and Reprint function" << false << "Address:0x30";
    QTest::newRow("CbOpenEnterPaper") << "Print position fine adjustment when being turned on" << false
                                      << "Address:0x1E";
    QTest::newRow("CbAutoReturn") << "Enable auto status return" << false << "Address:0x1E";
    QTest::newRow("CbCheckPrintMap") << "Image print in checkout" << false << "Address:0x31";
    QTest::newRow("CbRealTimeAllow") << "Enable immediate command" << true << "Address:0x1E";
}

void FormEepromLayoutTest::checkBoxes()
{
    QFETCH(QString, caption);
    QFETCH(bool, checked);
    QFETCH(QString, hint);
    EepromSession s;
    auto window = s.show();
    // As with the groups, the row name is the object name of the checkbox being checked.
    auto* box = FindControl<QCheckBox>(*window, QTest::currentDataTag());
    QCOMPARE(box->text(), caption);
    QCOMPARE(box->isChecked(), checked);
    QCOMPARE(box->toolTip(), hint);
    QVERIFY(box->isVisible());
    // The whole caption fits in the frame.
    QVERIFY(box->parentWidget()->rect().contains(box->geometry()));
    QVERIFY(box->width() >= box->sizeHint().width());
}

void FormEepromLayoutTest::editFields_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("hint");
    // Each hint here belongs to the field's caption label; the field's own tooltip is expected to
    // be empty.
    QTest::newRow("LabelLen") << "Label length:" << "Address:0x00";
    QTest::newRow("PrintSpeed") << "Print speed:" << "Address:0x0F";
    QTest::newRow("HeatTime") << "Print darkness:" << "Address:0x12";
    QTest::newRow("PrintBufferLen") << "Set print buffer width:" << "Address:0x04";
    QTest::newRow("FeedSpeed") << "Paper feeding speed:" << "Address:0x10";
    QTest::newRow("BackFeedSpeed") << "Paper back speed:" << "Address:0x11";
    QTest::newRow("PrintXAdjust") << "Print X adjust:" << "Address:0x1C";
    QTest::newRow("PrintYAdjust") << "Print Y adjust:" << "Address:0x1B";
    QTest::newRow("PeelOffAdjust") << "Peel off position adujst:" << "Address:0x19";
    QTest::newRow("TearOffAdjust") << "Tear off position adjust:" << "Address:0x18";
    QTest::newRow("CutterOffAdjust") << "Cut position adjust:" << "Address:0x1A";
}

void FormEepromLayoutTest::editFields()
{
    QFETCH(QString, label);
    QFETCH(QString, hint);
    EepromSession s;
    auto window = s.show();
    auto* field = FindControl<EepromField>(*window, QTest::currentDataTag());
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->filter(), EditFilter::Hex);
    // Every edit field starts empty and uses the hex filter with a four-character limit.
    QCOMPARE(field->maxLength(), 4);
    QCOMPARE(field->width(), 81);
    QCOMPARE(field->toolTip(), QString());
    QLabel* caption = labelOf(*window, field);
    QVERIFY(caption);
    QCOMPARE(caption->text(), label);
    QCOMPARE(caption->toolTip(), hint);
    // The caption must end left of its field.
    QVERIFY(caption->geometry().right() < field->x());
    // All fields are expected within the band from y 267 to 363, below the groups.
    QVERIFY(field->y() >= 267 && field->y() <= 363);
}

void FormEepromLayoutTest::tabOrder()
{
    EepromSession s;
    auto window = s.show();
    const QStringList expected{
        "btnReadPrint", "btnSetPrint", "btnReadFile", "btnWrintFile",
        "RgPrnMode", "RgBuzzer", "RgPaperType", "RgExistSensor", "RgTagSensor", "RgAutoCheck",
        "RgParity", "RgDataBit", "RgLCDLanguage", "RgUSBMode", "RgOutPaperMode",
        "RgHandShake", "RgStopBit", "RgLCDRefurbish", "RgSystemUnit", "RgBuzzerMode", "RgBaudeRate",
        "CbDoubleBufPrint", "CbAutoReturn", "CbSerilCheck", "CbCheckPrintMap", "CbErrorPrint",
        "CbRealTimeAllow", "CbOpenEnterPaper",
        "LabelLen", "FeedSpeed", "PeelOffAdjust", "PrintSpeed", "BackFeedSpeed", "TearOffAdjust",
        "HeatTime", "PrintXAdjust", "CutterOffAdjust", "PrintBufferLen", "PrintYAdjust"};
    // Walks the whole focus chain once, from btnReadPrint back to btnReadPrint, since the chain is
    // circular.
    QStringList visited;
    QWidget* w = Button(*window, "btnReadPrint");
    do {
        // Only widgets that Tab can reach are counted.
        if (w->focusPolicy() & Qt::TabFocus) {
            const QString name = controlOf(w);
            // Consecutive entries with the same control name are merged, so a radio group's
            // several buttons count once.
            if (visited.isEmpty() || visited.back() != name)
                visited << name;
        }
        w = w->nextInFocusChain();
    } while (w != Button(*window, "btnReadPrint"));
    QCOMPARE(visited, expected);
}

void FormEepromLayoutTest::statusBarAndParallelRule_data()
{
    QTest::addColumn<int>("portType");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("readEnabled");
    // Only a serial port shows its own name in the status bar; every other type expects LPT1. Only
    // the parallel type disables reading from the printer.
    QTest::newRow("serial") << int(PortSerial) << "Port Name: COM3" << true;
    QTest::newRow("parallel") << int(PortParallel) << "Port Name: LPT1" << false;
    QTest::newRow("usb api") << int(PortUsbApi) << "Port Name: LPT1" << true;
    QTest::newRow("usb printer") << int(PortUsbPrinter) << "Port Name: LPT1" << true;
}

void FormEepromLayoutTest::statusBarAndParallelRule()
{
    QFETCH(int, portType);
    QFETCH(QString, status);
    QFETCH(bool, readEnabled);
    EepromSession s(portType);
    auto window = s.show();
    QCOMPARE(window->portStatus(), status);
    QCOMPARE(Button(*window, "btnReadPrint")->isEnabled(), readEnabled);
    QVERIFY(!Button(*window, "btnSetPrint")->isEnabled());
    QVERIFY(Button(*window, "btnReadFile")->isEnabled());
    QVERIFY(!Button(*window, "btnWrintFile")->isEnabled());
}

void FormEepromLayoutTest::hexKeyFilter_data()
{
    // Each row gives a key sequence, the text it must leave and how many alert sounds it must
    // cause.
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");

    QTestEventList digitsAndLetters;
    digitsAndLetters.addKeyClicks("0aF9");
    QTest::newRow("hex digits, lower case kept") << digitsAndLetters << "0aF9" << 0;

    QTestEventList space;
    space.addKeyClicks("1 2");
    // The space is refused with one beep, and the digits around it join up as "12".
    QTest::newRow("space refused") << space << "12" << 1;

    QTestEventList g;
    g.addKeyClicks("gG1xZ");
    // g, G, x and Z are refused with four beeps; only the 1 is kept.
    QTest::newRow("letters past F refused") << g << "1" << 4;

    QTestEventList fifth;
    fifth.addKeyClicks("12345");
    // The fifth key is dropped by the four-character limit. Unlike a refused character, it makes
    // no sound.
    QTest::newRow("fifth character held back silently") << fifth << "1234" << 0;

    QTestEventList backspace;
    backspace.addKeyClicks("123");
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace passes") << backspace << "12" << 0;

    QTestEventList editingKeys;
    editingKeys.addKeyClicks("123");
    editingKeys.addKeyClick(Qt::Key_Home);
    editingKeys.addKeyClick(Qt::Key_Delete);
    editingKeys.addKeyClick(Qt::Key_End);
    editingKeys.addKeyClick(Qt::Key_Left);
    editingKeys.addKeyClicks("A");
    // Trace: "123", Home, then Delete removes the 1, giving "23". End then Left puts the cursor
    // between 2 and 3, so A lands there as "2A3".
    QTest::newRow("moving and deleting keys are no characters") << editingKeys << "2A3" << 0;

    QTestEventList clipboard;
    clipboard.addKeyClicks("12");
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_X, Qt::Key_V, Qt::Key_Z})
        clipboard.addKeyClick(key, Qt::ControlModifier);
    // Select-all, copy, cut, paste and undo each beep once. The clipboard's "ABCD" never reaches
    // the field.
    QTest::newRow("clipboard shortcuts refused") << clipboard << "12" << 5;

    QTestEventList controls;
    controls.addKeyClicks("1");
    controls.addKeyClick(Qt::Key_Return);
    controls.addKeyClick(Qt::Key_Enter);
    controls.addKeyClick(Qt::Key_Escape);
    // Return, Enter and Escape each beep, giving three on top of the accepted 1.
    QTest::newRow("other control characters refused") << controls << "1" << 3;
}

void FormEepromLayoutTest::hexKeyFilter()
{
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    EepromSession s;
    auto window = s.show();
    // Any paste that got through would add text, which the compare would catch.
    QGuiApplication::clipboard()->setText("ABCD");
    auto* field = FindControl<EepromField>(*window, "LabelLen");
    field->setFocus();
    keys.simulate(field);
    QCOMPARE(field->text(), text);
    QCOMPARE(s.prompter.beeps, beeps);

    // A character outside ASCII is no hex digit either.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Eacute, QString::fromUtf8("é"), Qt::NoModifier);
    QCOMPARE(field->text(), text);
    QCOMPARE(s.prompter.beeps, beeps + 1);
    // Refusals only beep; no message box is shown.
    QVERIFY(s.prompter.messages.isEmpty());
}

void FormEepromLayoutTest::decimalKeyFilter_data()
{
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");

    QTestEventList digits;
    digits.addKeyClicks("0123456789");
    QTest::newRow("ten digits") << digits << "0123456789" << 0;

    QTestEventList eleventh;
    eleventh.addKeyClicks("12345678901");
    QTest::newRow("eleventh held back silently") << eleventh << "1234567890" << 0;

    QTestEventList letters;
    letters.addKeyClicks("1a2F ");
    letters.addKeyClick(Qt::Key_Backspace);
    // Trace: 1 kept, a refused, 2 kept, F refused, space refused, leaving "12" with three beeps.
    // Backspace then leaves "1".
    QTest::newRow("hex letters and space refused") << letters << "1" << 3;

    QTestEventList paste;
    paste.addKeyClicks("7");
    paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    paste.addKeyClick(Qt::Key_Return);
    // Ctrl+V and Return each beep once. The clipboard's "99" is never pasted.
    QTest::newRow("control characters refused") << paste << "7" << 2;
}

// No counter is on the visible panel; its field type is the same one.
void FormEepromLayoutTest::decimalKeyFilter()
{
    QFETCH(QTestEventList, keys);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    QGuiApplication::clipboard()->setText("99");
    // The field is built on its own with the decimal filter, whose limit is ten digits.
    EepromField field(EditFilter::Decimal);
    QCOMPARE(field.maxLength(), 10);
    keys.simulate(&field);
    QCOMPARE(field.text(), text);
    QCOMPARE(prompter.beeps, beeps);
}

void FormEepromLayoutTest::textLongerThanTheLimitIsShownWhole()
{
    ScriptedPrompter prompter;
    ScopedPrompter scoped(prompter);
    EepromField field(EditFilter::Hex);
    // setFieldText is not held to the four-character limit, so all six characters show.
    field.setFieldText("123456");
    QCOMPARE(field.text(), QString("123456"));

    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClicks(&field, "7");
    // At six characters, the typed 7 is refused silently, because the text is already past the
    // limit.
    QCOMPARE(field.text(), QString("123456"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, "7");
    QCOMPARE(field.text(), QString("12345"));  // still over the limit: no room to type

    // Shortening from the front keeps the cursor where the user put it.
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClick(&field, Qt::Key_Delete);
    QCOMPARE(field.text(), QString("345"));
    QCOMPARE(field.cursorPosition(), 0);
    // Trace: at three characters only one more fits, so A goes in at the cursor and B is dropped,
    // giving "A345".
    QTest::keyClicks(&field, "AB");
    QCOMPARE(field.text(), QString("A345"));
    QCOMPARE(field.maxLength(), 4);
    // No keystroke in this test beeped, even the refused ones, because each was held back by
    // length, not by the filter.
    QCOMPARE(prompter.beeps, 0);
}

void FormEepromLayoutTest::f1OpensTheManualOnce()
{
    EepromSession s;
    auto window = s.show();
    // No manual window exists before the first F1.
    QVERIFY(!HelpWindow());
    QTest::keyClick(FindControl<EepromField>(*window, "HeatTime"), Qt::Key_F1);
    QWidget* manual = HelpWindow();
    QVERIFY(manual);
    // F1 from a different control must reuse the window already open.
    QTest::keyClick(FindControl<QCheckBox>(*window, "CbSerilCheck"), Qt::Key_F1);
    QCOMPARE(HelpWindow(), manual);
    int open = 0;
    // Counts visible top-level windows with the manual's title, to prove exactly one was opened.
    for (QWidget* w : QApplication::topLevelWidgets())
        open += w->isVisible() && w->windowTitle() == HelpWindowTitle;
    QCOMPARE(open, 1);
    manual->close();
    QVERIFY(s.prompter.beeps == 0);
}

// Escape does not close it either: there is no Cancel button.
void FormEepromLayoutTest::opensModalToTheMainWindow()
{
    EepromSession s;
    bool checked = false;
    // The single-shot is queued before ShowEepromWindow runs. The test expects that call to run
    // its own loop and return only after the form closes, so checked is set by then.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TFormEeprom*>(QApplication::activeModalWidget());
        QVERIFY(window);
        QCOMPARE(window->parentWidget(), &s.host.window);
        QCOMPARE(window->windowModality(), Qt::WindowModal);
        // Escape is sent to a button inside the form. The form must stay visible.
        QTest::keyClick(Button(*window, "btnReadFile"), Qt::Key_Escape);
        QVERIFY(window->isVisible());
        checked = true;
        // Closing the form ends the modal wait, so ShowEepromWindow returns.
        window->close();
    });
    ShowEepromWindow(s.link, s.config, s.ports, s.host);
    QVERIFY(checked);
}

QTEST_MAIN(FormEepromLayoutTest)
#include "EepromLayoutTest.moc"

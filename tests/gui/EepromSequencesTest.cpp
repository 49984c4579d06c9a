// The settings window's four buttons end to end: a read and a write against
// the virtual printer on a pseudo-terminal, a parallel port that can only be
// written, and Import and Export through the file dialogs.
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "gui/EepromSetField.h"
#include "gui/EepromSetRadioGroup.h"
#include "config/IniFile.h"
#include "EepromSession.h"

namespace {

// The scripted prompter records each message text, and these three strings are compared with those
// records, so any change to the window's wording must be made here too. The text for a successful
// write joins its two sentences with a carriage return.
const QString ReadSucceeded = "Get settings from the printer successfully!";
const QString ReadFailed = "Get settings from the printer failed!";
const QString WriteSucceeded =
    "Save settings to printer successfully!\rPlease wait for printer feeding and restore the printer!";
// Every write-all in these tests ends with these bytes. One test waits until the printer's
// transcript ends with them, and another checks the strobed bytes against them, so they mark the
// whole write as delivered.
const ByteString WriteAllEnd = "\x02&05000100\x02JX00";

// The file is written in binary mode so that newlines reach it unchanged. The temporary stream is
// flushed and closed at the end of the statement, before the window opens the file.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Returns the file's bytes unchanged. A file that cannot be opened copies nothing, so the result
// is an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Selects an item as the user does, with the mouse.
void choose(QWidget& window, const char* group, int item)
{
    // A real mouse click, rather than setting the index, so that the window's click handling runs
    // as it does for a user.
    QTest::mouseClick(FindControl<RadioGroup>(window, group)->button(item), Qt::LeftButton);
}

// Selecting all and pressing Backspace empties the field. The text is then typed key by key, so
// the field sees a user's edits. For example, "2a0" typed here later goes to the printer as word
// 0x02A0.
void retype(QWidget& window, const char* field, const QString& text)
{
    auto* edit = FindControl<EepromField>(window, field);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// itemIndex is -1 when no item of the group is chosen, as the import test expects for a BundSet
// value that matches no rate.
int choiceOf(QWidget& window, const char* group) { return FindControl<RadioGroup>(window, group)->itemIndex(); }
QString textOf(QWidget& window, const char* field) { return FindControl<EepromField>(window, field)->text(); }
bool checkedOf(QWidget& window, const char* box) { return FindControl<QCheckBox>(window, box)->isChecked(); }

// A printer that answers the version query with "VORN": 43 entries.
VirtualPrinterOptions VornPrinter()
{
    // Only the version answer differs from the defaults. It changes how many entries a read asks
    // for, and so how many drains the read produces.
    VirtualPrinterOptions options;
    options.vornVersion = true;
    return options;
}

// A serial session on the virtual printer's pseudo-terminal.
struct PrinterSession : EepromSession {
    VirtualPrinter printer;

    // The printer is a member, so it exists before this body runs and its device path can be
    // opened. PortOpen is false while SerialOpen runs and is set true afterwards. If the open
    // fails, qFatal stops the whole run and prints the link's last serial error.
    explicit PrinterSession(VirtualPrinterOptions options = {}) : printer(std::move(options))
    {
        link.PortOpen = false;
        if (!link.SerialOpen(printer.devicePath(), 115200, 8, 0, 1, 0))
            qFatal("cannot open the virtual printer: %s", link.LastSerialError().c_str());
        link.PortOpen = true;
    }
};

} // namespace

// Each slot builds its own session and window, so no state passes from one test to the next.
class FormEepromSequencesTest : public QObject {
    Q_OBJECT
private slots:
    void readChangeAndSaveShowTheProgressAndReachThePrinter();
    void failedReadEnablesOnlyReadingAgain();
    void nextShowingStartsFromTheLayout();
    void parallelPortImportsAndSavesButNeverReads();
    void importAndExportThroughTheDialogs();
    void exportNames_data();
    void exportNames();
    void errorsGoToTheApplicationsErrorBox();
    void importNeedsAnOpenPort();
};

void FormEepromSequencesTest::readChangeAndSaveShowTheProgressAndReachThePrinter()
{
    // This printer's version answer is not "VORN", so the read covers 64 entries, and the host
    // drains once before each of them.
    PrinterSession s;  // not "VORN": 64 entries
    auto window = s.show();

    // What the window shows at each drain, before each command goes out.
    struct Seen {
        bool readEnabled;
        bool saveEnabled;
        QString labelLen;
    };
    QList<Seen> seen;
    // The host calls onDrain before each command goes out. Recording the controls here shows what
    // the window displays partway through the sequence, which the checks after the click cannot
    // see.
    s.host.onDrain = [&] {
        seen << Seen{Button(*window, "btnReadPrint")->isEnabled(), Button(*window, "btnSetPrint")->isEnabled(), textOf(*window, "LabelLen")};
    };

    QTest::mouseClick(Button(*window, "btnReadPrint"), Qt::LeftButton);
    QCOMPARE(s.prompter.texts(), QStringList{ReadSucceeded});
    QCOMPARE(s.prompter.messages[0].caption, QString("EEPROM Setting"));
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Information);
    QCOMPARE(seen.size(), 64);
    // The first drain comes before any entry has arrived, so Read is already disabled and LabelLen
    // is still empty.
    QVERIFY(!seen[0].readEnabled);
    QCOMPARE(seen[0].labelLen, QString());
    QCOMPARE(seen[1].labelLen, QString("0190"));  // entry 0x00 shown before 0x02 is asked for

    QVERIFY(Button(*window, "btnReadPrint")->isEnabled());
    QVERIFY(Button(*window, "btnSetPrint")->isEnabled());
    QVERIFY(Button(*window, "btnWrintFile")->isEnabled());
    QCOMPARE(textOf(*window, "LabelLen"), QString("0190"));
    QCOMPARE(textOf(*window, "PrintBufferLen"), QString("0340"));
    QCOMPARE(choiceOf(*window, "RgOutPaperMode"), 2);
    QCOMPARE(choiceOf(*window, "RgAutoCheck"), 0);
    QCOMPARE(choiceOf(*window, "RgHandShake"), 1);
    QCOMPARE(choiceOf(*window, "RgParity"), 2);
    QCOMPARE(choiceOf(*window, "RgUSBMode"), 1);
    QVERIFY(!checkedOf(*window, "CbSerilCheck"));
    QVERIFY(checkedOf(*window, "CbDoubleBufPrint"));
    QVERIFY(checkedOf(*window, "CbErrorPrint"));
    // After this 64-entry read the session's Advanced flag is set. The 43-entry read in
    // nextShowingStartsFromTheLayout leaves it false.
    QVERIFY(s.config.Advanced);

    retype(*window, "LabelLen", "2a0");
    choose(*window, "RgPrnMode", 1);
    choose(*window, "RgBaudeRate", 7);
    QTest::mouseClick(FindControl<QCheckBox>(*window, "CbSerilCheck"), Qt::LeftButton);
    // The transcript and the records are cleared so that the checks below cover only the write.
    s.printer.clearTranscript();
    seen.clear();
    QTest::mouseClick(Button(*window, "btnSetPrint"), Qt::LeftButton);
    // Bytes may still be on their way through the pseudo-terminal when the click returns, so the
    // test polls for the closing bytes. On a timeout, the message shows the whole transcript.
    QVERIFY2(WaitUntil([&] { return s.printer.transcript().ends_with(WriteAllEnd); }), s.printer.transcript().c_str());
    QCOMPARE(s.prompter.texts(), (QStringList{ReadSucceeded, WriteSucceeded}));
    // QuickEepromWindow records the pause instead of waiting. Exactly one pause of 3000 ms was
    // asked for after the write-all.
    QCOMPARE(window->pauses, QList<int>{3000});
    QVERIFY(!seen.isEmpty());
    // Save is disabled for the whole write and enabled again after it.
    QVERIFY(!seen.front().saveEnabled);
    QVERIFY(Button(*window, "btnSetPrint")->isEnabled());

    // The expected contents are the printer's defaults plus only the four changes made above. Any
    // other difference means the window wrote a word that the user left alone.
    auto expected = VirtualPrinter::DefaultEeprom();
    expected[0x00] = 0x02A0;  // "2a0" padded: what was typed, as typed
    expected[0x1D] |= 0x80;   // thermal transfer
    expected[0x1E] |= 0x80;   // communication check
    expected[0x21] = 0x000B;  // 115200
    QCOMPARE(s.printer.eeprom(), expected);
    // The command for entry 0x00 carries the typed text in lower case, as it was typed.
    QVERIFY(s.printer.transcript().find("\x02KE0002a0") != ByteString::npos);
}

void FormEepromSequencesTest::failedReadEnablesOnlyReadingAgain()
{
    PrinterSession s(VornPrinter());
    auto window = s.show();
    s.host.onDrain = [&] {
        // After the tenth drain the printer stops answering, so the read fails partway through the
        // 43 entries.
        if (s.host.drains == 10)
            s.printer.setSilent(true);
    };
    QTest::mouseClick(Button(*window, "btnReadPrint"), Qt::LeftButton);
    QCOMPARE(s.prompter.texts(), QStringList{ReadFailed});
    QVERIFY(Button(*window, "btnReadPrint")->isEnabled());
    QVERIFY(!Button(*window, "btnSetPrint")->isEnabled());
    QVERIFY(!Button(*window, "btnWrintFile")->isEnabled());
    QCOMPARE(textOf(*window, "LabelLen"), QString("0190"));  // what came before the failure stays
}

void FormEepromSequencesTest::nextShowingStartsFromTheLayout()
{
    PrinterSession s(VornPrinter());
    {
        // The block destroys this first window before the checks below, as the main window does
        // after each use.
        auto window = s.show();
        QTest::mouseClick(Button(*window, "btnReadPrint"), Qt::LeftButton);
        QCOMPARE(s.prompter.texts(), QStringList{ReadSucceeded});
        QCOMPARE(textOf(*window, "LabelLen"), QString("0190"));
    }
    // The config outlives the window. Advanced is false after this 43-entry read.
    QVERIFY(!s.config.Advanced);
    // The retained word for entry 0x1D is 0x0020 after the first showing, and it is checked again
    // after the second showing to show that opening it changes nothing.
    QCOMPARE(s.config.RetainedWord(0x1D), uint16_t(0x0020));

    auto again = s.show();
    // A new showing starts from the layout's defaults, not from the last read: LabelLen is empty
    // and only Read is enabled.
    QCOMPARE(textOf(*again, "LabelLen"), QString());
    QCOMPARE(choiceOf(*again, "RgPrnMode"), 1);
    QCOMPARE(choiceOf(*again, "RgOutPaperMode"), 0);
    QVERIFY(checkedOf(*again, "CbSerilCheck"));
    QVERIFY(Button(*again, "btnReadPrint")->isEnabled());
    QVERIFY(!Button(*again, "btnSetPrint")->isEnabled());
    QVERIFY(!Button(*again, "btnWrintFile")->isEnabled());
    QCOMPARE(s.config.RetainedWord(0x1D), uint16_t(0x0020));
}

void FormEepromSequencesTest::parallelPortImportsAndSavesButNeverReads()
{
    // With a parallel port, the session's constructor opens the port at 0x378. The port can only
    // be written, so Read stays disabled throughout.
    EepromSession s(PortParallel);
    TempDir dir;
    const std::string path = dir.file("printer.ini");
    // Only two words are given. BundSet=B is shown as baud item 7 and goes out as word 000B for
    // entry 0x21, as the checks below show.
    writeFile(path, "[Label Len]\nLabelLen=0123\n[Bund Set]\nBundSet=B\n");
    auto window = s.show();
    QVERIFY(!Button(*window, "btnReadPrint")->isEnabled());

    // The Import file dialog takes the next name queued in the scripted prompter.
    s.prompter.fileNames.enqueue(QString::fromStdString(path));
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QVERIFY(s.prompter.messages.isEmpty());
    QCOMPARE(textOf(*window, "LabelLen"), QString("0123"));
    QCOMPARE(choiceOf(*window, "RgBaudeRate"), 7);
    // A successful import enables Save and Export, just as a successful read does.
    QVERIFY(Button(*window, "btnSetPrint")->isEnabled());
    QVERIFY(Button(*window, "btnWrintFile")->isEnabled());
    QVERIFY(!Button(*window, "btnReadPrint")->isEnabled());

    QTest::mouseClick(Button(*window, "btnSetPrint"), Qt::LeftButton);
    QCOMPARE(s.prompter.texts(), QStringList{WriteSucceeded});
    // strobed holds every byte that the fake parallel port was given, in order.
    const ByteString& sent = s.devices.parallel->strobed;
    // After a fixed prefix comes the command for entry 00, carrying the imported text 0123.
    QVERIFY(sent.starts_with("\x02j34000\r\n\x02JX01\x02KE000123"));
    QVERIFY(sent.find("\x02KE21000B") != ByteString::npos);
    QVERIFY(sent.ends_with(WriteAllEnd));
    QVERIFY(!Button(*window, "btnReadPrint")->isEnabled());
}

void FormEepromSequencesTest::importAndExportThroughTheDialogs()
{
    EepromSession s;
    TempDir dir;
    const std::string in = dir.file("in.ini");
    // The first line is a comment line that must survive an export. BundSet=2 matches no baud
    // item, and the media section shows that sections the window does not list are read too.
    writeFile(in,
              "; kept as it is\n[Label Len]\nLabelLen=0100\n[Print Speed]\nPrintSpeed=0003\n"
              "[System Set 1]\nSystemSet1=12A5\n[Comm Set]\nCommSet=0008\n[Bund Set]\nBundSet=2\n"
              "[Usb Mode]\nUsbMode=0000\n[MEDIA_SENSITIVE_SET]\nMEDIA_SENSITIVE_SET=0005\n");
    auto window = s.show();
    s.prompter.fileNames.enqueue(QString::fromStdString(in));
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QVERIFY(s.prompter.messages.isEmpty());
    QCOMPARE(textOf(*window, "LabelLen"), QString("0100"));
    QCOMPARE(textOf(*window, "PrintSpeed"), QString("0003"));
    QCOMPARE(choiceOf(*window, "RgPrnMode"), 1);       // bit 7 of 0x12A5
    QCOMPARE(choiceOf(*window, "RgOutPaperMode"), 2);  // bits 5-4: 10
    QCOMPARE(choiceOf(*window, "RgStopBit"), 1);
    QCOMPARE(choiceOf(*window, "RgBaudeRate"), -1);
    QCOMPARE(choiceOf(*window, "RgUSBMode"), 0);
    QVERIFY(s.config.Advanced);

    // The user's changes go out with the file's other values.
    retype(*window, "PrintSpeed", "000c");
    choose(*window, "RgStopBit", 0);  // shown only: the word keeps bit 3
    // The export goes to the file that was imported, so its comment line and its unchanged values
    // must remain.
    s.prompter.fileNames.enqueue(QString::fromStdString(in));
    QTest::mouseClick(Button(*window, "btnWrintFile"), Qt::LeftButton);
    QVERIFY(s.prompter.messages.isEmpty());
    QVERIFY(!std::filesystem::exists(in + ".ini"));  // the name already ended in ".ini"
    const auto file = IniFile::Load(in);
    QVERIFY(file);
    // The file's opening lines are kept exactly as they were, with their original line endings.
    QVERIFY(readFile(in).starts_with("; kept as it is\n[Label Len]\nLabelLen=0100\n"));
    QCOMPARE(file->ReadString("Print Speed", "PrintSpeed", "-"), std::string("000c"));
    QCOMPARE(file->ReadString("System Set 1", "SystemSet1", "-"), std::string("12A5"));
    QCOMPARE(file->ReadString("Comm Set", "CommSet", "-"), std::string("0008"));
    QCOMPARE(file->ReadString("Usb Mode", "UsbMode", "-"), std::string("0000"));
    QCOMPARE(file->ReadString("Bund Set", "BundSet", "-"), std::string("2"));  // no rate: left as it was
    // This section is not in the input file. It appears after the export with 0100.
    QCOMPARE(file->ReadString("CON_MEDIA_FLAG_AD_T", "CON_MEDIA_FLAG_AD_T", "-"), std::string("0100"));

    // Cancelling either dialog changes nothing.
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QTest::mouseClick(Button(*window, "btnWrintFile"), Qt::LeftButton);
    QCOMPARE(textOf(*window, "PrintSpeed"), QString("000c"));
    QVERIFY(s.prompter.messages.isEmpty());
}

void FormEepromSequencesTest::exportNames_data()
{
    QTest::addColumn<QString>("chosen");
    // When filter is empty, no filter is queued, and the dialog reports the first one it offers.
    QTest::addColumn<QString>("filter");  // empty: the dialog's first, as it opens
    QTest::addColumn<QString>("written");
    QTest::newRow("ini filter adds the extension") << "printer" << "" << "printer.ini";
    // The extension check is case sensitive, so "printer.INI" gets ".ini" appended.
    QTest::newRow("ini filter, capital extension") << "printer.INI" << "Ini file(*.ini)" << "printer.INI.ini";
    QTest::newRow("ini filter, extension present") << "printer.ini" << "" << "printer.ini";
    // With the any-file filter, the name is written exactly as chosen, with no extension added.
    QTest::newRow("any file: as chosen") << "printer" << "Any file(*.*)" << "printer";
}

void FormEepromSequencesTest::exportNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    EepromSession s;
    TempDir dir;
    const std::string in = dir.file("in.ini");
    // Importing an empty file is enough to enable Export.
    writeFile(in, "");
    auto window = s.show();
    s.prompter.fileNames.enqueue(QString::fromStdString(in));
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);

    s.prompter.fileNames.enqueue(QString::fromStdString(dir.file(chosen.toStdString())));
    if (!filter.isEmpty())
        s.prompter.chosenFilters.enqueue(filter);
    QTest::mouseClick(Button(*window, "btnWrintFile"), Qt::LeftButton);
    QVERIFY(s.prompter.messages.isEmpty());
    const std::string path = dir.file(written.toStdString());
    // An export that follows an empty import writes a new file with CRLF line endings. On failure,
    // the message shows what was written.
    QVERIFY2(readFile(path).starts_with("[Label Len]\r\nLabelLen=400\r\n"), readFile(path).c_str());
    // The directory holds exactly two entries, in.ini and the written file, so no other name was
    // created.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

void FormEepromSequencesTest::errorsGoToTheApplicationsErrorBox()
{
    EepromSession s;
    TempDir dir;
    const std::string bad = dir.file("bad.ini");
    // LabelLen holds a valid word. SystemSet1 is given with a "0x" prefix, which the import
    // rejects.
    writeFile(bad, "[Label Len]\nLabelLen=0777\n[System Set 1]\nSystemSet1=0x12\n");
    auto window = s.show();
    s.prompter.fileNames.enqueue(QString::fromStdString(bad));
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QCOMPARE(s.prompter.messages.size(), 1);
    // The caption is the application's own, not "EEPROM Setting", so the error went to the
    // application's error box.
    QCOMPARE(s.prompter.messages[0].caption, QString("Lumetra"));
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Error);
    // The message quotes the value with "0x" in front of the text from the file, which gives
    // '0x0x12'.
    QCOMPARE(s.prompter.messages[0].text, QString("'0x0x12' is not a valid integer value."));
    QCOMPARE(textOf(*window, "LabelLen"), QString("0777"));  // set before the bad word
    // A failed import leaves Save and Export disabled, even though one word was already shown.
    QVERIFY(!Button(*window, "btnSetPrint")->isEnabled());
    QVERIFY(!Button(*window, "btnWrintFile")->isEnabled());

    const std::string good = dir.file("good.ini");
    writeFile(good, "");
    s.prompter.fileNames.enqueue(QString::fromStdString(good));
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QVERIFY(Button(*window, "btnWrintFile")->isEnabled());
    // The directory "missing" does not exist, so the file cannot be opened for writing.
    const std::string unwritable = dir.file("missing/out.ini");
    s.prompter.fileNames.enqueue(QString::fromStdString(unwritable));
    QTest::mouseClick(Button(*window, "btnWrintFile"), Qt::LeftButton);
    QCOMPARE(s.prompter.messages.size(), 2);
    QCOMPARE(s.prompter.messages[1].caption, QString("Lumetra"));
    QCOMPARE(s.prompter.messages[1].text, QString::fromStdString("Unable to write to " + unwritable + "."));
}

void FormEepromSequencesTest::importNeedsAnOpenPort()
{
    EepromSession s;
    // The port is marked closed after the session's constructor has marked it open.
    s.link.PortOpen = false;
    auto window = s.show();
    // This name must stay in the queue, which shows that Import refused before it opened its
    // dialog.
    s.prompter.fileNames.enqueue("/nonexistent.ini");
    QTest::mouseClick(Button(*window, "btnReadFile"), Qt::LeftButton);
    QCOMPARE(s.prompter.texts(), QStringList{"Please open a port first!"});
    QCOMPARE(s.prompter.messages[0].caption, QString("EEPROM Setting"));
    QCOMPARE(s.prompter.fileNames.size(), 1);  // the dialog never opened
    QVERIFY(!Button(*window, "btnSetPrint")->isEnabled());
}

QTEST_MAIN(FormEepromSequencesTest)
#include "EepromSequencesTest.moc"

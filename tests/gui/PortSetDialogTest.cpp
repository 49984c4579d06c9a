// The port settings dialog against the virtual printer on a pseudo-terminal
// and stand-ins for the parallel port and both USB libraries.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "Controls.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "TcpPeer.h"
#include "gui/NetworkPortBox.h"
#include "DeviceFakes.h"
#include "FakeMainWindowHost.h"
#include "gui/PortSet.h"
#include "gui/PortSetMemory.h"
#include "gui/UserSettings.h"

namespace {

// The dialog's message texts, compared character for character.
const QString NameError = "The port's name is error,please input a correct port!";
const QString CantOpenCom = "Can't open the COM port!";
const QString CantOpenUsb = "Can't open the USB port!";
const QString CantOpenNetwork = "Can't open the network port!";

// Collects a combo box's entries in order, so a whole list can be compared at once.
QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// One showing of the dialog over a fake main window.
struct Session {
    // Built first, because link refers into it, and host and the dialog use the link. The state
    // outlives each dialog, so a later showing sees what an earlier one stored.
    FakeDevices devices;
    PortLink& link = *devices.link;
    PortSetState state;
    FakeHost host{link};
    ScriptedPrompter prompter;
    ScopedPrompter scoped{prompter};

    // Showing is what runs the dialog's start-up work, such as enabling controls for the current
    // choice and listing USB devices. The tests therefore read those controls only after show.
    std::unique_ptr<TSetPort> show()
    {
        auto dialog = std::make_unique<TSetPort>(link, state, host, &host.window);
        dialog->show();
        return dialog;
    }
};

bool enabled(QWidget* w) { return w->isEnabled(); }

// The dialog's controls, by their designer names.
QComboBox* Box(const TSetPort& dialog, const char* name) { return FindControl<QComboBox>(dialog, name); }
// FindControl looks a control up by its object name; each helper fixes the control's type.
QRadioButton* Radio(const TSetPort& dialog, const char* name) { return FindControl<QRadioButton>(dialog, name); }
QPushButton* Button(const TSetPort& dialog, const char* name) { return FindControl<QPushButton>(dialog, name); }

} // namespace

class PortSetDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithItsInitialStates();
    void radioButtonsEnableTheirBoxes_data();
    void radioButtonsEnableTheirBoxes();
    void serialVerdicts_data();
    void serialVerdicts();
    void badNamesAreRefused_data();
    void badNamesAreRefused();
    void deviceThatCannotBeOpenedSaysWhy_data();
    void deviceThatCannotBeOpenedSaysWhy();
    void serialBoxesReachTheLine();
    void offersAndOpensTheVirtualPrinterLink();
    void showingAgainRestoresTheLastConnection();
    void parallelNames_data();
    void parallelNames();
    void parallelPortThatIsNotThereSaysWhy();
    void storedConnectionOutOfRangeFallsBackToDefaults();
    void twoPrinterModePrintersAndNoApiDevice();
    void apiModeConnectsToTheChosenDevice();
    void cancelDuringApiModeConnectionReconnects();
    void usbOpenFailures();
    void allowedVendorDevicesAreKeptAndListed();
    void networkPrinters_data();
    void networkPrinters();
};

// Clearing the store at the start of the run means no remembered connection exists until a test
// connects.
void PortSetDialogTest::initTestCase()
{
    // The user's own settings stay untouched.
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Lumetra", "Lumetra").clear();
}

// Before being shown, the dialog already holds its lists and defaults: COM checked, both USB
// radios disabled and printer mode hidden. After showing with no USB device, the LPT box is
// disabled because COM is the choice, and the API-mode radio is visible but still disabled.
void PortSetDialogTest::startsWithItsInitialStates()
{
    Session s;
    TSetPort dialog(s.link, s.state, s.host);
    QCOMPARE(dialog.windowTitle(), QString("Port Set"));
    QVERIFY(Radio(dialog, "RbCom")->isChecked());
    QVERIFY(!Radio(dialog, "RbUSB")->isEnabled());
    QVERIFY(!Radio(dialog, "RbUSB_PrinterMode")->isEnabled());
    QVERIFY(Radio(dialog, "RbUSB_PrinterMode")->isHidden());
    QVERIFY(Box(dialog, "CbPortName")->isEditable());
    // Only the first eight entries are fixed; further entries, such as the virtual printer's link,
    // may follow them.
    QCOMPARE(items(Box(dialog, "CbPortName")).mid(0, 8),
             QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    QCOMPARE(Box(dialog, "CbPortName")->currentText(), QString("COM1"));
    QCOMPARE(items(Box(dialog, "CbBaud")),
             QStringList({"2400", "4800", "9600", "19200", "38400", "56000", "57600", "115200"}));
    QCOMPARE(Box(dialog, "CbBaud")->currentText(), QString("38400"));
    QCOMPARE(items(Box(dialog, "CbDataBit")), QStringList({"7", "8"}));
    QCOMPARE(Box(dialog, "CbDataBit")->currentText(), QString("8"));
    QCOMPARE(items(Box(dialog, "CbStopBit")), QStringList({"1", "2"}));
    QCOMPARE(Box(dialog, "CbStopBit")->currentText(), QString("1"));
    QCOMPARE(items(Box(dialog, "CbParity")), QStringList({"Odd", "Even", "None"}));
    QCOMPARE(Box(dialog, "CbParity")->currentText(), QString("None"));
    QCOMPARE(items(Box(dialog, "CbFlowControl")), QStringList({"DTR/DSR", "Xon/Xoff"}));
    QCOMPARE(Box(dialog, "CbFlowControl")->currentText(), QString("DTR/DSR"));
    QCOMPARE(items(Box(dialog, "CbLptName")), QStringList({"LPT1", "LPT2"}));
    QCOMPARE(Box(dialog, "CbLptName")->currentText(), QString("LPT1"));
    QVERIFY(!Box(dialog, "CbUSBName")->isEnabled());
    QCOMPARE(Box(dialog, "CbUSBName")->count(), 0);
    QVERIFY(FindControl<QCheckBox>(dialog, "CbTestSuccess")->isChecked());
    QCOMPARE(FindControl<QCheckBox>(dialog, "CbTestSuccess")->text(), QString("Communication test"));
    QCOMPARE(Button(dialog, "CbConnect")->text(), QString("OK"));
    QVERIFY(Button(dialog, "CbConnect")->isDefault());
    QCOMPARE(Button(dialog, "BitBtn2")->text(), QString("Cancel"));

    dialog.show();  // no USB device of either kind
    QVERIFY(!Box(dialog, "CbLptName")->isEnabled());
    QVERIFY(!Radio(dialog, "RbUSB")->isHidden());
    QVERIFY(!Radio(dialog, "RbUSB")->isEnabled());
    QVERIFY(Radio(dialog, "RbUSB_PrinterMode")->isHidden());
    QVERIFY(!Box(dialog, "CbUSBName")->isEnabled());
}

// The row value is the radio's index in the test's array and also the DialogPortType the dialog
// must record.
void PortSetDialogTest::radioButtonsEnableTheirBoxes_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("COM") << 0;
    QTest::newRow("LPT") << 1;
    QTest::newRow("USB") << 2;
    QTest::newRow("USB printer mode") << 3;
    QTest::newRow("Network") << 4;
}

// One device of each USB kind is present, so both USB radios are usable. Each radio must then
// enable only its own controls.
void PortSetDialogTest::radioButtonsEnableTheirBoxes()
{
    QFETCH(int, type);
    Session s;
    s.devices.usbApi->present = {0};
    s.devices.usbPrinter->printers = 1;
    auto dialog = s.show();
    QRadioButton* radios[] = {Radio(*dialog, "RbCom"), Radio(*dialog, "RbLpt"), Radio(*dialog, "RbUSB"), Radio(*dialog, "RbUSB_PrinterMode"),
                              Radio(*dialog, "RbNetwork")};
    if (type == 0)
        Radio(*dialog, "RbLpt")->setChecked(true);  // so that choosing COM is a change
    // The test box is unticked and OK disabled first, so the checks show what the radio change
    // itself does. The tick is left alone, and OK is re-enabled only for printer-mode USB.
    FindControl<QCheckBox>(*dialog, "CbTestSuccess")->setChecked(false);
    Button(*dialog, "CbConnect")->setEnabled(false);
    radios[type]->setChecked(true);

    QCOMPARE(s.state.DialogPortType, type);
    for (QWidget* box : {(QWidget*)Box(*dialog, "CbPortName"), (QWidget*)Box(*dialog, "CbBaud"), (QWidget*)Box(*dialog, "CbDataBit"),
                         (QWidget*)Box(*dialog, "CbStopBit"), (QWidget*)Box(*dialog, "CbParity"),
                         (QWidget*)Box(*dialog, "CbFlowControl")})
        QCOMPARE(enabled(box), type == 0);
    QCOMPARE(enabled(Box(*dialog, "CbLptName")), type == 1);
    QCOMPARE(enabled(Box(*dialog, "CbUSBName")), type == 2 || type == 3);
    QCOMPARE(enabled(FindControl<NetworkPortBox>(*dialog, "networkBox")), type == 4);
    QCOMPARE(enabled(FindControl<QCheckBox>(*dialog, "CbTestSuccess")), type == 0 || type == 4);
    QVERIFY(!FindControl<QCheckBox>(*dialog, "CbTestSuccess")->isChecked());  // the tick is kept
    QCOMPARE(enabled(Button(*dialog, "CbConnect")), type == 3);
}

// silent sets whether the printer answers, and test whether the communication test is ticked. Only
// a ticked test against a printer that never answers fails.
void PortSetDialogTest::serialVerdicts_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("test");
    QTest::addColumn<bool>("success");
    QTest::newRow("test passes") << false << true << true;
    QTest::newRow("no test, nothing written") << false << false << true;
    QTest::newRow("no test, silent printer") << true << false << true;
    QTest::newRow("silent printer fails the test") << true << true << false;
}

// Either way, the boxes are saved. On success, the dialog is hidden and accepted, the status shows
// the device path, and the test bytes are sent only if the test was ticked. On failure, the dialog
// stays up with the COM message, a failed connection is reported and the port is closed again.
void PortSetDialogTest::serialVerdicts()
{
    QFETCH(bool, silent);
    QFETCH(bool, test);
    QFETCH(bool, success);
    VirtualPrinterOptions options;
    options.silent = silent;
    VirtualPrinter printer(options);
    Session s;
    auto dialog = s.show();
    const QString path = QString::fromStdString(printer.devicePath());
    Box(*dialog, "CbPortName")->setCurrentText(path);
    // Index 7 is the last baud entry, 115200, rather than the default 38400.
    Box(*dialog, "CbBaud")->setCurrentIndex(7);
    FindControl<QCheckBox>(*dialog, "CbTestSuccess")->setChecked(test);
    Button(*dialog, "CbConnect")->click();

    QCOMPARE(s.link.PortOpen.load(), success);
    QCOMPARE(s.link.PortType.load(), int32_t(PortSerial));
    QCOMPARE(s.state.SavedDialogSettings.baudIndex, 7);  // a verdict saves the boxes
    QCOMPARE(s.state.SavedDialogSettings.communicationTest, test);
    QVERIFY(Button(*dialog, "CbConnect")->isEnabled());
    if (success) {
        QVERIFY(s.prompter.messages.isEmpty());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(s.host.portStatus, "Port Name: " + path);
        QCOMPARE(s.host.connectedOther, 1);
        QCOMPARE(s.state.ComDisplayName, printer.devicePath());
        QVERIFY(s.host.statusDetail.isEmpty());
        // The two test bytes may still be in flight, so wait for them before reading the
        // transcript.
        QVERIFY(!test || printer.waitForReceived(2));
        QCOMPARE(printer.transcript(), ByteString(test ? "\x02k" : ""));
    } else {
        QCOMPARE(s.prompter.messages.size(), 1);
        QCOMPARE(s.prompter.messages[0].caption, QString("PortSet"));
        QCOMPARE(s.prompter.messages[0].text, CantOpenCom);
        QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Information);
        QVERIFY(dialog->isVisible());
        QCOMPARE(s.host.connectFailed, 1);
        QCOMPARE(s.host.connectedOther, 0);
        QCOMPARE(s.host.portStatus, QString("Port Name: "));
        QVERIFY(!s.host.statusDetail.isEmpty());
        QCOMPARE(s.link.SerialHandle.load(), -1);  // the failed test closed the port
        QVERIFY(s.state.ComDisplayName.empty());
    }
}

// Each of these is refused as a port name. The empty name gets a readable row tag.
void PortSetDialogTest::badNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"", "COM", "COM0", "COMA", "COM1X", "ttyS0"})
        QTest::newRow(*name ? name : "empty") << QString(name);
}

// A serial port that is already open gets closed before the name is judged. A refused name then
// saves nothing: the saved baud index stays at its default even though index 0 was picked.
void PortSetDialogTest::badNamesAreRefused()
{
    QFETCH(QString, name);
    VirtualPrinter printer;
    Session s;
    QVERIFY(s.link.SerialOpen(printer.devicePath(), 38400, 8, 0, 1, 0));
    s.link.PortOpen = true;
    auto dialog = s.show();
    Box(*dialog, "CbPortName")->setCurrentText(name);
    Box(*dialog, "CbBaud")->setCurrentIndex(0);
    Button(*dialog, "CbConnect")->click();

    QCOMPARE(s.prompter.messages.size(), 1);
    QCOMPARE(s.prompter.messages[0].caption, QString("PortSet"));
    QCOMPARE(s.prompter.messages[0].text, NameError);
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Error);
    QVERIFY(!s.link.PortOpen);
    QCOMPARE(s.link.SerialHandle.load(), -1);  // the previous connection was closed first
    QCOMPARE(s.state.SavedDialogSettings.baudIndex, DefaultBaudIndex);  // nothing saved
    QVERIFY(dialog->isVisible());
    QVERIFY(Button(*dialog, "CbConnect")->isEnabled());
}

// Names that pass the name check but cannot be opened: a path that does not exist, and a COM name
// with a large number.
void PortSetDialogTest::deviceThatCannotBeOpenedSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing device path") << "/dev/lumetra-no-such-device";
    QTest::newRow("COM name of a missing device") << "COM250";
}

// The open failure shows the COM message and copies the link's last serial error into the status
// detail.
void PortSetDialogTest::deviceThatCannotBeOpenedSaysWhy()
{
    QFETCH(QString, name);
    Session s;
    auto dialog = s.show();
    Box(*dialog, "CbPortName")->setCurrentText(name);
    Button(*dialog, "CbConnect")->click();

    QCOMPARE(s.prompter.texts(), QStringList{CantOpenCom});
    QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Information);
    QCOMPARE(s.host.portStatus, QString("Port Name: "));
    QVERIFY(!s.host.statusDetail.isEmpty());
    QCOMPARE(s.host.statusDetail, QString::fromStdString(s.link.LastSerialError()));
    QVERIFY(!s.link.PortOpen);
    QCOMPARE(s.host.connectFailed, 0);  // no verdict
    QCOMPARE(s.state.SavedDialogSettings.communicationTest, true);
    QVERIFY(dialog->isVisible());
}

void PortSetDialogTest::serialBoxesReachTheLine()
{
    // The pseudo-terminal keeps the rate, CSTOPB, PARODD and IXON it is given.
    VirtualPrinter printer;
    Session s;
    auto dialog = s.show();
    Box(*dialog, "CbPortName")->setCurrentText(QString::fromStdString(printer.devicePath()));
    Box(*dialog, "CbBaud")->setCurrentText("9600");
    Box(*dialog, "CbStopBit")->setCurrentText("2");
    Box(*dialog, "CbParity")->setCurrentText("Odd");
    Box(*dialog, "CbFlowControl")->setCurrentText("Xon/Xoff");
    Button(*dialog, "CbConnect")->click();
    QVERIFY(s.link.PortOpen);

    // Reads the line settings back through a second descriptor on the pty path. O_NOCTTY keeps the
    // terminal from becoming the test's controlling terminal.
    const int fd = ::open(printer.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios t{};
    QCOMPARE(::tcgetattr(fd, &t), 0);
    ::close(fd);
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QVERIFY(t.c_cflag & CSTOPB);
    QVERIFY(t.c_cflag & PARODD);
    QVERIFY(t.c_iflag & IXON);
}

// The runtime directory is switched to a temporary one before the link path is computed and the
// dialog shown, and is put back right after. The dialog must list the link after the eight COM
// names and be able to connect to it.
void PortSetDialogTest::offersAndOpensTheVirtualPrinterLink()
{
    TempDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path()));
    VirtualPrinterOptions options;
    options.linkPath = VirtualPrinterLinkPath();
    VirtualPrinter printer(options);
    Session s;
    auto dialog = s.show();
    // A variable that was unset must stay unset rather than become empty.
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);

    const QString link = QString::fromStdString(options.linkPath);
    const int index = Box(*dialog, "CbPortName")->findText(link);
    QVERIFY(index >= 8);  // after COM1 to COM8
    Box(*dialog, "CbPortName")->setCurrentIndex(index);
    Button(*dialog, "CbConnect")->click();
    QVERIFY(s.link.PortOpen);
    QCOMPARE(s.host.portStatus, "Port Name: " + link);
}

// Reopened in the same session, the dialog shows the boxes of the live connection. With the port
// closed, and in a fresh session that loads the stored connection, the same settings are offered
// without connecting. A session with neither shows the defaults.
void PortSetDialogTest::showingAgainRestoresTheLastConnection()
{
    VirtualPrinter printer;
    Session s;
    const QString path = QString::fromStdString(printer.devicePath());
    {
        auto dialog = s.show();
        Box(*dialog, "CbPortName")->setCurrentText(path);
        Box(*dialog, "CbBaud")->setCurrentIndex(7);
        Box(*dialog, "CbDataBit")->setCurrentIndex(0);
        Box(*dialog, "CbStopBit")->setCurrentIndex(1);
        Box(*dialog, "CbParity")->setCurrentIndex(1);
        Box(*dialog, "CbFlowControl")->setCurrentIndex(1);
        // The LPT index is changed too, to show that a serial connection also keeps it.
        Box(*dialog, "CbLptName")->setCurrentIndex(1);
        FindControl<QCheckBox>(*dialog, "CbTestSuccess")->setChecked(false);
        Button(*dialog, "CbConnect")->click();
        QVERIFY(s.link.PortOpen);
    }
    auto dialog = s.show();
    QCOMPARE(Box(*dialog, "CbPortName")->currentText(), path);
    QCOMPARE(Box(*dialog, "CbBaud")->currentIndex(), 7);
    QCOMPARE(Box(*dialog, "CbDataBit")->currentIndex(), 0);
    QCOMPARE(Box(*dialog, "CbStopBit")->currentIndex(), 1);
    QCOMPARE(Box(*dialog, "CbParity")->currentIndex(), 1);
    QCOMPARE(Box(*dialog, "CbFlowControl")->currentIndex(), 1);
    QCOMPARE(Box(*dialog, "CbLptName")->currentIndex(), 1);
    QVERIFY(Radio(*dialog, "RbCom")->isChecked());
    QVERIFY(!FindControl<QCheckBox>(*dialog, "CbTestSuccess")->isChecked());

    // With the port closed, and on the next start, the last connection is
    // offered, and nothing connects by itself.
    s.link.PortOpen = false;
    Session nextStart;
    nextStart.state.LastConnection = LoadLastConnection();
    for (Session* session : {&s, &nextStart}) {
        auto offered = session->show();
        QCOMPARE(Box(*offered, "CbPortName")->currentText(), path);
        QCOMPARE(Box(*offered, "CbBaud")->currentIndex(), 7);
        QCOMPARE(Box(*offered, "CbDataBit")->currentIndex(), 0);
        QCOMPARE(Box(*offered, "CbStopBit")->currentIndex(), 1);
        QCOMPARE(Box(*offered, "CbParity")->currentIndex(), 1);
        QCOMPARE(Box(*offered, "CbFlowControl")->currentIndex(), 1);
        QVERIFY(Radio(*offered, "RbCom")->isChecked());
        QVERIFY(!FindControl<QCheckBox>(*offered, "CbTestSuccess")->isChecked());
        QVERIFY(!session->link.PortOpen);
    }
    // The fresh session was only offered the connection, so it never opened a serial handle.
    QCOMPARE(nextStart.link.SerialHandle.load(), -1);

    // Never a connection: the defaults.
    Session firstStart;
    auto fresh = firstStart.show();
    QCOMPARE(Box(*fresh, "CbBaud")->currentText(), QString("38400"));
    QCOMPARE(Box(*fresh, "CbPortName")->currentText(), QString("COM1"));
    QVERIFY(FindControl<QCheckBox>(*fresh, "CbTestSuccess")->isChecked());
}

// Stores a parallel connection, then damages values in the store. An out-of-range baud index and a
// non-numeric LPT index each fall back to their defaults, while a port type the loader rejects
// makes the whole stored connection unusable.
void PortSetDialogTest::storedConnectionOutOfRangeFallsBackToDefaults()
{
    RememberedConnection odd;
    odd.portType = PortParallel;
    odd.settings.lptIndex = 1;
    StoreLastConnection(odd);
    {
        UserSettings settings;
        // 99 is beyond the eight baud entries.
        settings.setValue("LastConnection/baudIndex", 99);
        settings.setValue("LastConnection/lptIndex", "x");
    }
    const auto loaded = LoadLastConnection();
    QVERIFY(loaded);
    QCOMPARE(loaded->portType, int32_t(PortParallel));
    QCOMPARE(loaded->settings.baudIndex, DefaultBaudIndex);
    QCOMPARE(loaded->settings.lptIndex, 0);
    {
        UserSettings settings;
        settings.setValue("LastConnection/portType", 7);
    }
    QVERIFY(!LoadLastConnection());
}

// Each row gives the expected status text, which for LPT2 is spelled "Lpt2", and the expected base
// address.
void PortSetDialogTest::parallelNames_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("base");
    QTest::newRow("LPT1") << "LPT1" << "Port Name: LPT1" << 0x378;
    QTest::newRow("LPT2") << "LPT2" << "Port Name: Lpt2" << 0x278;
}

// Connecting to either parallel port runs no communication test. The link takes the row's base,
// the chosen index is saved and the dialog closes.
void PortSetDialogTest::parallelNames()
{
    QFETCH(QString, item);
    QFETCH(QString, status);
    QFETCH(int, base);
    Session s;
    auto dialog = s.show();
    Radio(*dialog, "RbLpt")->setChecked(true);
    Box(*dialog, "CbLptName")->setCurrentText(item);
    Button(*dialog, "CbConnect")->click();

    QVERIFY(s.prompter.messages.isEmpty());
    QVERIFY(s.link.PortOpen);
    QCOMPARE(s.link.PortType.load(), int32_t(PortParallel));
    QCOMPARE(int(s.link.LptBase()), base);
    QCOMPARE(s.host.portStatus, status);
    QCOMPARE(s.host.connectedParallel, 1);
    QCOMPARE(s.state.SavedDialogSettings.lptIndex, Box(*dialog, "CbLptName")->currentIndex());
    QVERIFY(!dialog->isVisible());

    // The port is usable at once: a write reaches the printer.
    s.link.WriteTimeoutMs = 1000;
    QVERIFY(s.link.PortWrite(ByteView("\x02Z", 2)));
    QCOMPARE(s.devices.parallel->strobed, ByteString("\x02Z"));
}

void PortSetDialogTest::parallelPortThatIsNotThereSaysWhy()
{
    Session s;
    s.devices.parallel->claimError = "/dev/parport0: No such file or directory";
    auto dialog = s.show();
    Radio(*dialog, "RbLpt")->setChecked(true);
    Button(*dialog, "CbConnect")->click();

    QCOMPARE(s.prompter.texts(), QStringList{CantOpenCom});
    QCOMPARE(s.host.statusDetail, QString("/dev/parport0: No such file or directory"));
    QCOMPARE(s.host.portStatus, QString("Port Name: "));
    QVERIFY(!s.link.PortOpen);
    QCOMPARE(s.host.connectedParallel, 0);
    QVERIFY(dialog->isVisible());
    QVERIFY(Button(*dialog, "CbConnect")->isEnabled());
}

// With two printer-mode printers and no API-mode device, only the printer-mode radio is shown, and
// entries are numbered from 1.
void PortSetDialogTest::twoPrinterModePrintersAndNoApiDevice()
{
    Session s;
    s.devices.usbPrinter->printers = 2;
    {
        auto dialog = s.show();
        QVERIFY(Radio(*dialog, "RbUSB")->isHidden());
        QVERIFY(!Radio(*dialog, "RbUSB")->isEnabled());
        QVERIFY(!Radio(*dialog, "RbUSB_PrinterMode")->isHidden());
        QVERIFY(Radio(*dialog, "RbUSB_PrinterMode")->isEnabled());
        QCOMPARE(items(Box(*dialog, "CbUSBName")), QStringList({"1", "2"}));
        QCOMPARE(Box(*dialog, "CbUSBName")->currentIndex(), 0);

        Radio(*dialog, "RbUSB_PrinterMode")->setChecked(true);
        Box(*dialog, "CbUSBName")->setCurrentIndex(1);
        Button(*dialog, "CbConnect")->click();
        QVERIFY(!dialog->isVisible());
    }
    // Order is checked too: choosing the second printer closes first, then opens printer 2, then
    // sets its time-outs.
    QCOMPARE(s.devices.usbPrinter->calls,
             (std::vector<std::string>{"close", "open(2)", "setTimeouts(45000,100)"}));
    QVERIFY(s.link.PortOpen);
    QCOMPARE(s.link.PortType.load(), int32_t(PortUsbPrinter));
    QCOMPARE(s.link.UsbHandle.load(), 2);
    QCOMPARE(s.host.portStatus, QString("Port Name: USB-2"));
    QCOMPARE(s.host.connectedOther, 1);
    // The entry name and index are stored, so the next showing can select them again.
    QCOMPARE(s.state.UsbEntryName, std::string("2"));
    QCOMPARE(s.state.SavedDialogSettings.usbIndex, 1);

    // The next showing selects printer mode and the printer chosen last.
    auto dialog = s.show();
    QVERIFY(Radio(*dialog, "RbUSB_PrinterMode")->isChecked());
    QCOMPARE(s.state.DialogPortType, int32_t(PortUsbPrinter));
    QCOMPARE(Box(*dialog, "CbUSBName")->currentIndex(), 1);
}

// An API-mode device hides printer mode even when a printer-mode printer is present. Entries are
// numbered from the device number plus one, so device 2 is listed as the third. Vendor and product
// are appended where a description exists.
void PortSetDialogTest::apiModeConnectsToTheChosenDevice()
{
    Session s;
    s.devices.usbApi->present = {0, 2};
    s.devices.usbApi->described[2] = {2, "Fake Corp", "Label Printer"};
    s.devices.usbPrinter->printers = 1;  // not offered while API-mode devices are there
    auto dialog = s.show();
    QCOMPARE(items(Box(*dialog, "CbUSBName")), QStringList({"DUVUD-1", "DUVUD-3 (Fake Corp Label Printer)"}));
    QVERIFY(!Radio(*dialog, "RbUSB")->isHidden());
    QVERIFY(Radio(*dialog, "RbUSB")->isEnabled());
    QVERIFY(Radio(*dialog, "RbUSB_PrinterMode")->isHidden());
    QCOMPARE(s.devices.usbApi->calls, std::vector<std::string>{"list"});  // listing opens nothing

    Radio(*dialog, "RbUSB")->setChecked(true);
    Box(*dialog, "CbUSBName")->setCurrentIndex(1);
    s.devices.usbApi->calls.clear();
    Button(*dialog, "CbConnect")->click();
    QCOMPARE(s.devices.usbApi->calls, (std::vector<std::string>{"open(2)", "setTimeouts(102,5,5)"}));
    QVERIFY(s.link.PortOpen);
    QCOMPARE(s.link.PortType.load(), int32_t(PortUsbApi));
    QCOMPARE(s.link.UsbHandle.load(), 102);
    QCOMPARE(s.host.portStatus, QString("Port Name: DUVUD-3"));
    QCOMPARE(s.state.PortName, std::string("DUVUD-3"));
}

// After a connection to the second device, each showing closes the handle while PortOpen stays
// true. Cancelling, by button or by Escape, then reconnects to the entry selected on showing, the
// first one, not to the one used before.
void PortSetDialogTest::cancelDuringApiModeConnectionReconnects()
{
    Session s;
    s.devices.usbApi->present = {0, 2};
    {
        auto dialog = s.show();
        Radio(*dialog, "RbUSB")->setChecked(true);
        Box(*dialog, "CbUSBName")->setCurrentIndex(1);
        Button(*dialog, "CbConnect")->click();
        QCOMPARE(s.link.UsbHandle.load(), 102);
    }
    for (const bool byEscape : {false, true}) {
        auto dialog = s.show();
        // Showing the dialog closes the connection, but the port still counts as open.
        QCOMPARE(s.link.UsbHandle.load(), -1);
        QVERIFY(s.link.PortOpen);
        QVERIFY(Radio(*dialog, "RbUSB")->isChecked());
        // In API mode the box falls back to its first entry on showing, whereas printer mode
        // selects the saved index again.
        QCOMPARE(Box(*dialog, "CbUSBName")->currentText(), QString("DUVUD-1"));

        s.devices.usbApi->calls.clear();
        if (byEscape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            Button(*dialog, "BitBtn2")->click();
        // Reconnected, to the entry then selected: the first.
        QCOMPARE(s.devices.usbApi->calls, (std::vector<std::string>{"open(0)", "setTimeouts(100,5,5)"}));
        QVERIFY(s.link.PortOpen);
        QCOMPARE(s.link.UsbHandle.load(), 100);
        QCOMPARE(s.host.portStatus, QString("Port Name: DUVUD-1"));
        QVERIFY(!dialog->isVisible());
        QVERIFY(s.prompter.messages.isEmpty());
    }
}

// In both USB modes an open that fails shows the USB message and leaves the link closed with no
// handle. Nothing is saved, so usbIndex stays -1, and only API mode explains the failure in the
// status detail.
void PortSetDialogTest::usbOpenFailures()
{
    for (const bool printerMode : {false, true}) {
        Session s;
        // Cleared first, so that in printer mode no API device hides the printer-mode radio.
        s.devices.usbApi->present = {};
        if (printerMode)
            s.devices.usbPrinter->printers = 1;
        else
            s.devices.usbApi->present = {1};
        auto dialog = s.show();
        (printerMode ? Radio(*dialog, "RbUSB_PrinterMode") : Radio(*dialog, "RbUSB"))->setChecked(true);
        // Set after showing, so the listing is unaffected and only the connect attempt fails.
        s.devices.usbApi->failOpen = true;
        s.devices.usbPrinter->failOpen = true;
        Button(*dialog, "CbConnect")->click();

        QCOMPARE(s.prompter.texts(), QStringList{CantOpenUsb});
        // API mode says why in the status bar.
        QCOMPARE(s.host.statusDetail,
                 printerMode ? QString() : QString("DUVUD-2: in use by the kernel's usb-storage driver"));
        QCOMPARE(s.prompter.messages[0].caption, QString("PortSet"));
        QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Information);
        QCOMPARE(s.host.portStatus, QString("Port Name: "));
        QVERIFY(!s.link.PortOpen);
        QCOMPARE(s.link.UsbHandle.load(), -1);
        QVERIFY(dialog->isVisible());
        QVERIFY(Button(*dialog, "CbConnect")->isEnabled());
        QCOMPARE(s.state.SavedDialogSettings.usbIndex, -1);  // nothing saved
    }
}

// A bad id list is refused whole with an error and nothing is passed on. A good list is rewritten
// as lower-case four-digit hex joined by ", ", for example " 1234:5678,ABCD:1 " becomes
// "1234:5678, abcd:0001". It is then handed to the API library, the devices it admits are listed
// at once, and a new session reads the same list back.
void PortSetDialogTest::allowedVendorDevicesAreKeptAndListed()
{
    {
        Session s;
        auto dialog = s.show();
        auto* ids = FindControl<QLineEdit>(*dialog, "EtUsbIds");
        QVERIFY(ids->text().isEmpty());
        QVERIFY(s.devices.usbApi->allowed.empty());
        QVERIFY(!Radio(*dialog, "RbUSB")->isEnabled());

        // A bad entry is refused and changes nothing.
        ids->setText("1234:5678, 12345678");
        emit ids->editingFinished();  // as when the user leaves the box
        QCOMPARE(s.prompter.texts(),
                 QStringList{"Not a USB device id (VID:PID, for example 1234:5678): 12345678"});
        QCOMPARE(s.prompter.messages[0].icon, MsgIcon::Error);
        QVERIFY(s.devices.usbApi->allowed.empty());

        // A good list is passed on, and the printers it admits are listed at once.
        s.devices.usbApi->present = {0};
        ids->setText(" 1234:5678,ABCD:1 ");
        emit ids->editingFinished();  // as when the user leaves the box
        QCOMPARE(ids->text(), QString("1234:5678, abcd:0001"));
        QCOMPARE(s.devices.usbApi->allowed, (std::vector<UsbDeviceId>{{0x1234, 0x5678}, {0xABCD, 0x0001}}));
        QCOMPARE(items(Box(*dialog, "CbUSBName")), QStringList{"DUVUD-1"});
        QVERIFY(Radio(*dialog, "RbUSB")->isEnabled());
    }
    Session next;  // the next showing, as in the next run of the program
    auto dialog = next.show();
    QCOMPARE(FindControl<QLineEdit>(*dialog, "EtUsbIds")->text(), QString("1234:5678, abcd:0001"));
    QCOMPARE(next.devices.usbApi->allowed, (std::vector<UsbDeviceId>{{0x1234, 0x5678}, {0xABCD, 0x0001}}));
}

// Expands to main. The remaining member definitions may follow it, because the class already
// declares them.
QTEST_MAIN(PortSetDialogTest)
void PortSetDialogTest::networkPrinters_data()
{
    QTest::addColumn<QString>("printer");  // what listens at the address
    QTest::addColumn<QString>("message");   // empty: connected
    QTest::addColumn<QString>("detail");    // in the status panel
    QTest::newRow("virtual printer") << "printer" << "" << "";
    QTest::newRow("IPv6 virtual printer") << "printer6" << "" << "";
    QTest::newRow("refused") << "nothing" << CantOpenNetwork << "Connection refused";
    QTest::newRow("never answers") << "silent" << CantOpenNetwork << "did not answer the communication test";
    // An empty host fails the name check before any connection is tried, so no status detail is
    // expected.
    QTest::newRow("no host") << "" << NameError << "";
}

// Each row chooses what listens: the virtual printer on IPv4 or IPv6, a port that refuses, a peer
// that accepts but never answers, or no host at all. The IPv6 row is skipped on machines without
// an IPv6 loopback.
void PortSetDialogTest::networkPrinters()
{
    QFETCH(QString, printer);
    QFETCH(QString, message);
    QFETCH(QString, detail);
    if (printer == "printer6" && !TcpPeer::HasIpv6Loopback())
        QSKIP("this machine has no IPv6 loopback");
    VirtualPrinterOptions options;
    options.tcp = TcpEndpoint{printer == "printer6" ? "::1" : "127.0.0.1", 0};
    VirtualPrinter virtualPrinter(options);
    // Accepts connections but never answers, so the communication test fails against it.
    TcpPeer silent;
    const std::string address = virtualPrinter.devicePath();
    const TcpEndpoint endpoint = printer.startsWith("printer")
        ? TcpEndpoint{printer == "printer6" ? "::1" : "127.0.0.1",
                      static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)))}
        : printer == "silent"  ? TcpEndpoint{"127.0.0.1", silent.port()}
        : printer == "nothing" ? TcpEndpoint{"127.0.0.1", TcpPeer::RefusingPort()}
                               : TcpEndpoint{"", 9100};

    Session s;
    auto dialog = s.show();
    Radio(*dialog, "RbNetwork")->setChecked(true);
    FindControl<NetworkPortBox>(*dialog, "networkBox")->setAddress(endpoint.host, endpoint.port);
    Button(*dialog, "CbConnect")->click();

    // The status and the stored address both use this formatting, so the checks compare against it
    // rather than a hand-built string.
    const QString shown = QString::fromStdString(FormatTcpEndpoint(endpoint));
    if (message.isEmpty()) {
        QVERIFY(s.prompter.messages.isEmpty());
        QVERIFY(s.link.PortOpen);
        QCOMPARE(s.link.PortType.load(), int32_t(PortNetwork));
        QCOMPARE(s.host.portStatus, "Port Name: " + shown);
        QCOMPARE(s.host.connectedOther, 1);
        // A successful network connection sends the communication test, since the box is ticked by
        // default.
        QVERIFY(virtualPrinter.waitForReceived(2));
        QCOMPARE(virtualPrinter.transcript(), ByteString("\x02k"));

        // Showing the dialog again offers the same printer, also in the next run.
        auto again = s.show();
        QVERIFY(Radio(*again, "RbNetwork")->isChecked());
        QVERIFY(FindControl<NetworkPortBox>(*again, "networkBox")->isEnabled());
        // value_or turns a missing address into an empty string, which fails the comparison.
        QCOMPARE(FindControl<NetworkPortBox>(*again, "networkBox")->address().value_or(""), FormatTcpEndpoint(endpoint));
        Session nextStart;
        nextStart.state.LastConnection = LoadLastConnection();
        auto offered = nextStart.show();
        QVERIFY(Radio(*offered, "RbNetwork")->isChecked());
        QCOMPARE(FindControl<NetworkPortBox>(*offered, "networkBox")->address().value_or(""), FormatTcpEndpoint(endpoint));
        QVERIFY(!nextStart.link.PortOpen);  // offered, not connected
        // The success path ends here; the checks below are for failed connections.
        return;
    }
    QCOMPARE(s.prompter.texts(), QStringList{message});
    QVERIFY(!s.link.PortOpen);
    QVERIFY(dialog->isVisible());
    // Uses contains, so the system's error text may carry more words; on failure, the actual
    // detail is printed.
    QVERIFY2(s.host.statusDetail.contains(detail), qPrintable(s.host.statusDetail));
    // The status label is checked only for rows where a connection was actually tried.
    if (!detail.isEmpty())
        QCOMPARE(s.host.portStatus, QString("Port Name: "));
}

#include "PortSetDialogTest.moc"

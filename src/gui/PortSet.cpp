/*
 * Builds the port settings dialog and makes the connection from it. The constructor lays out the
 * controls and wires each port-type radio button so that checking it runs a click handler; that
 * handler enables only the boxes of its type and records the type in the shared PortSetState. When
 * the dialog is shown, FormShow fills the boxes from the open or last remembered connection,
 * applies the allowed vendor USB ids from the user's settings and lists the USB devices. OK closes
 * the present connection, builds a PortChoice from the boxes, connects, reports to the main window
 * and saves the settings. Cancel reconnects a USB connection that was open when it runs.
 */
#include "gui/PortSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include "gui/Help.h"
#include "gui/NetworkPortBox.h"
#include "gui/Prompt.h"
#include "link/NetworkChannel.h"
#include "printer/Connect.h"
#include "printer/PortNames.h"
#include "texts/Texts.h"
#include "link/PortLink.h"
#include "gui/MainWindowHost.h"
#include "gui/PortSetMemory.h"

namespace {

// Port types run from 0 to PortNetwork in the order of radioFor's table, so this is the number of
// radio buttons and the bound of every loop over them.
constexpr int32_t PortKinds = PortNetwork + 1;  // one radio button each

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Where the user's allowed vendor-specific USB devices are kept between runs.
const QString AllowedUsbIdsKey = QStringLiteral("usb/allowedVendorDevices");

// Each call opens the native per-user store afresh; a QSettings writes its changes back when it is
// destroyed.
QSettings UserSettings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Lumetra", "Lumetra"); }

// The ids of a comma-separated list; `bad` gets the first entry that is none.
std::vector<UsbDeviceId> ParseUsbIds(const QString& text, QString& bad)
{
    std::vector<UsbDeviceId> ids;
    // SkipEmptyParts drops empty entries, so doubled or trailing commas are harmless; an empty
    // text gives no ids and leaves `bad` empty.
    for (const QString& entry : text.split(',', Qt::SkipEmptyParts)) {
        const auto id = ParseUsbDeviceId(entry.trimmed().toStdString());
        if (!id) {
            // One bad entry discards the whole list: "1234:5678, xyz" gives no ids and `bad` =
            // "xyz".
            bad = entry.trimmed();
            return {};
        }
        ids.push_back(*id);
    }
    return ids;
}

QString UsbIdsText(const std::vector<UsbDeviceId>& ids)
{
    QStringList texts;
    for (const UsbDeviceId id : ids)
        texts << fromStd(FormatUsbDeviceId(id));
    // The reverse of ParseUsbIds, so a list read back and written out again parses to the same
    // ids.
    return texts.join(", ");
}
// The view need not end in a null character, so its size is passed explicitly.
QString fromView(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

const QString Caption = fromView(Texts::PortSetCaption);
const QString PortNamePrefix = fromView(Texts::PortNamePrefix);

// Items are added in table order, so a box index is also an index into its table; codeOf and the
// saved indexes rely on this.
template <size_t N>
QComboBox* choiceBox(const char* name, const SerialChoice (&choices)[N], int initial)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (const auto& c : choices)
        box->addItem(fromView(c.item));
    box->setCurrentIndex(initial);
    return box;
}

template <size_t N>
uint32_t codeOf(const SerialChoice (&choices)[N], const QComboBox* box)
{
    const int i = box->currentIndex();
    // currentIndex is -1 for an empty box or no selection; that and any index beyond the table
    // take the first entry's code.
    return choices[i >= 0 && size_t(i) < N ? size_t(i) : 0].code;
}

} // namespace

// The dialog opens with COM selected, the USB radios disabled and the communication test on;
// FormShow then adjusts this to the remembered connection.
TSetPort::TSetPort(PortLink& link, PortSetState& state, MainWindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , link_(link)
    , state_(state)
    , host_(host)
{
    setWindowTitle(FromText(Texts::PortSetTitle));
    buildLayout();

    // This check comes before the toggled connections exist, so it runs no click handler.
    comRadio_->setChecked(true);
    usbApiRadio_->setEnabled(false);
    usbPrinterRadio_->setEnabled(false);
    // showUsbChoices later shows whichever USB mode has devices.
    usbPrinterRadio_->hide();
    usbNameBox_->setEnabled(false);
    networkBox_->setEnabled(false);
    testBox_->setChecked(true);

    for (int32_t type = 0; type < PortKinds; ++type)
        connect(radioFor(type), &QRadioButton::toggled, this, [this, type](bool on) {
            if (on)
                runClickHandler(type);
        });
    connect(usbIdsEdit_, &QLineEdit::editingFinished, this, &TSetPort::EtUsbIdsEditingFinished);
    connect(okButton_, &QPushButton::clicked, this, &TSetPort::CbConnectClick);
    connect(cancelButton_, &QPushButton::clicked, this, &TSetPort::BitBtn2Click);
}

void TSetPort::buildLayout()
{
    comRadio_ = new QRadioButton("COM");
    comRadio_->setObjectName("RbCom");
    lptRadio_ = new QRadioButton("LPT");
    lptRadio_->setObjectName("RbLpt");
    usbApiRadio_ = new QRadioButton("USB");
    usbApiRadio_->setObjectName("RbUSB");
    usbPrinterRadio_ = new QRadioButton("USB");
    usbPrinterRadio_->setObjectName("RbUSB_PrinterMode");
    networkRadio_ = new QRadioButton("Network");
    networkRadio_->setObjectName("RbNetwork");
    auto* radios = new QGridLayout;
    radios->addWidget(comRadio_, 0, 0);
    radios->addWidget(lptRadio_, 0, 1);
    radios->addWidget(usbApiRadio_, 0, 2);  // the two USB modes share one place
    radios->addWidget(usbPrinterRadio_, 0, 2);
    radios->addWidget(networkRadio_, 0, 3);

    serialNameBox_ = new QComboBox;
    serialNameBox_->setObjectName("CbPortName");
    // Editable so a device path can be typed; NoInsert keeps typed text out of the list.
    serialNameBox_->setEditable(true);
    serialNameBox_->setInsertPolicy(QComboBox::NoInsert);
    serialNameBox_->setMinimumContentsLength(16);
    serialNameBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // COM names come before the devices found, so index 0, selected below, is the first COM name.
    for (const auto& name : ComNameItems())
        serialNameBox_->addItem(fromStd(name));
    for (const auto& device : ListSerialDevices())
        serialNameBox_->addItem(fromStd(device));
    serialNameBox_->setCurrentIndex(0);
    serialNameBox_->setToolTip("A COM name (COM1 is /dev/ttyS0) or the path of a serial device");
    baudBox_ = choiceBox("CbBaud", BaudChoices, DefaultBaudIndex);
    dataBitsBox_ = choiceBox("CbDataBit", DataBitChoices, DefaultDataBitIndex);
    stopBitsBox_ = choiceBox("CbStopBit", StopBitChoices, DefaultStopBitIndex);
    parityBox_ = choiceBox("CbParity", ParityChoices, DefaultParityIndex);
    flowControlBox_ = choiceBox("CbFlowControl", FlowControlChoices, DefaultFlowControlIndex);
    auto* comGroup = new QGroupBox("COM Setting");
    auto* comForm = new QFormLayout(comGroup);
    comForm->addRow("Port name:", serialNameBox_);
    comForm->addRow("Bits per second:", baudBox_);
    comForm->addRow("Data bits:", dataBitsBox_);
    comForm->addRow("Stop bits:", stopBitsBox_);
    comForm->addRow("Parity:", parityBox_);
    comForm->addRow("Flow control:", flowControlBox_);

    lptNameBox_ = new QComboBox;
    lptNameBox_->setObjectName("CbLptName");
    for (const auto& lpt : LptChoices)
        lptNameBox_->addItem(fromView(lpt.item));
    auto* lptGroup = new QGroupBox("LPT Setting");
    (new QFormLayout(lptGroup))->addRow(FromText(Texts::PortNameLabel), lptNameBox_);

    usbNameBox_ = new QComboBox;
    usbNameBox_->setObjectName("CbUSBName");
    usbIdsEdit_ = new QLineEdit;
    usbIdsEdit_->setObjectName("EtUsbIds");
    usbIdsEdit_->setPlaceholderText("VID:PID, ...");
    usbIdsEdit_->setToolTip("Vendor-specific USB devices to count as printers, as lsusb shows their ids "
                            "(1234:5678), separated by commas. Printer-class devices need no entry.");
    auto* usbGroup = new QGroupBox("USB Setting");
    auto* usbForm = new QFormLayout(usbGroup);
    usbForm->addRow(FromText(Texts::PortNameLabel), usbNameBox_);
    usbForm->addRow("Vendor devices:", usbIdsEdit_);

    networkBox_ = new NetworkPortBox;
    networkBox_->setObjectName("networkBox");

    testBox_ = new QCheckBox("Communication test");
    testBox_->setObjectName("CbTestSuccess");
    okButton_ = new QPushButton("OK");
    okButton_->setObjectName("CbConnect");
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton("Cancel");
    cancelButton_->setObjectName("BitBtn2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);

    auto* side = new QVBoxLayout;
    side->addWidget(lptGroup);
    side->addWidget(usbGroup);
    side->addWidget(networkBox_);
    side->addWidget(testBox_);
    side->addStretch();
    auto* groups = new QHBoxLayout;
    groups->addWidget(comGroup);
    groups->addLayout(side);

    auto* top = new QVBoxLayout(this);
    top->addLayout(radios);
    top->addLayout(groups);
    top->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void TSetPort::setBoxesFor(int32_t dialogPortType)
{
    state_.DialogPortType = dialogPortType;
    const bool serial = dialogPortType == PortSerial;
    for (QWidget* box : {static_cast<QWidget*>(serialNameBox_), static_cast<QWidget*>(baudBox_),
                         static_cast<QWidget*>(dataBitsBox_), static_cast<QWidget*>(stopBitsBox_),
                         static_cast<QWidget*>(parityBox_), static_cast<QWidget*>(flowControlBox_)})
        box->setEnabled(serial);
    lptNameBox_->setEnabled(dialogPortType == PortParallel);
    // Both USB modes share the one name box.
    usbNameBox_->setEnabled(dialogPortType == PortUsbApi || dialogPortType == PortUsbPrinter);
    networkBox_->setEnabled(dialogPortType == PortNetwork);
    // For LPT and USB the test box is disabled, and chosenPort sends no test for those types.
    testBox_->setEnabled(serial || dialogPortType == PortNetwork);
}

void TSetPort::RbComClick() { setBoxesFor(PortSerial); }
void TSetPort::RbLptClick() { setBoxesFor(PortParallel); }
void TSetPort::RbUSBClick() { setBoxesFor(PortUsbApi); }
void TSetPort::RbNetworkClick() { setBoxesFor(PortNetwork); }

void TSetPort::RbUSB_PrinterModeClick()
{
    setBoxesFor(PortUsbPrinter);
    okButton_->setEnabled(true);
}

QRadioButton* TSetPort::radioFor(int32_t portType) const
{
    // Indexed by port type, so this order must match the PortType values; callers keep portType
    // within 0..PortKinds-1.
    QRadioButton* const byType[] = {comRadio_, lptRadio_, usbApiRadio_, usbPrinterRadio_, networkRadio_};
    return byType[portType];
}

void TSetPort::runClickHandler(int32_t portType)
{
    // Any other value runs nothing.
    switch (portType) {
    case PortSerial: RbComClick(); break;
    case PortParallel: RbLptClick(); break;
    case PortUsbApi: RbUSBClick(); break;
    case PortUsbPrinter: RbUSB_PrinterModeClick(); break;
    case PortNetwork: RbNetworkClick(); break;
    }
}

// Selects the radio button of `portType` and runs its click handler, even
// when it was selected already.
void TSetPort::selectRadio(int32_t portType)
{
    // setChecked on a button already checked emits no toggled signal, so the handler is called
    // directly there; either way it runs once.
    if (radioFor(portType)->isChecked())
        runClickHandler(portType);
    else
        radioFor(portType)->setChecked(true);  // the toggled connection runs the handler
}

void TSetPort::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as on restoring from minimized; only
    // the show caused by exec() recentres and refills the boxes, so the user's edits survive.
    if (event->spontaneous())
        return;
    // Centres on the parent's screen, or on the primary screen when there is no parent.
    if (const QScreen* screen = (parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen()))
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TSetPort::FormShow()
{
    // Stays disabled unless the remembered type is LPT, whose handler enables it again.
    lptNameBox_->setEnabled(false);
    const int32_t portType = link_.PortType;
    // The open connection, else the last one that succeeded (only offered).
    const RememberedConnection open{portType, state_.ComDisplayName, state_.SavedDialogSettings};
    const RememberedConnection* offered = link_.PortOpen ? &open
                                        : state_.LastConnection ? &*state_.LastConnection : nullptr;
    // With neither connection, only the network box is filled from this session's last saved
    // settings; the other boxes keep their defaults, with the baud box reset below.
    const SavedPortSettings& saved = offered ? offered->settings : state_.SavedDialogSettings;
    if (offered) {
        // An empty remembered name shows COM1; on this editable box setCurrentText sets the edit
        // text even when the name is not in the list.
        serialNameBox_->setCurrentText(offered->serialName.empty() ? QStringLiteral("COM1")
                                                               : fromStd(offered->serialName));
        baudBox_->setCurrentIndex(saved.baudIndex);
        dataBitsBox_->setCurrentIndex(saved.dataBitIndex);
        stopBitsBox_->setCurrentIndex(saved.stopBitIndex);
        flowControlBox_->setCurrentIndex(saved.flowControlIndex);
        parityBox_->setCurrentIndex(saved.parityIndex);
        lptNameBox_->setCurrentIndex(saved.lptIndex);
        // A type out of range leaves the current radio and its boxes as they are.
        if (offered->portType >= PortSerial && offered->portType < PortKinds)
            selectRadio(offered->portType);
        testBox_->setChecked(saved.communicationTest);
    } else {
        baudBox_->setCurrentIndex(DefaultBaudIndex);
    }
    networkBox_->setAddress(saved.networkHost, saved.networkPort);

    QString bad;
    // A stored list with a bad entry gives no ids at all, so the box comes up empty. The ids are
    // handed to the USB API before listing, so showUsbChoices counts those vendor devices.
    const std::vector<UsbDeviceId> allowed = ParseUsbIds(UserSettings().value(AllowedUsbIdsKey).toString(), bad);
    usbIdsEdit_->setText(UsbIdsText(allowed));
    link_.usbApi().setAllowedVendorDevices(allowed);
    showUsbChoices();
}

void TSetPort::showUsbChoices()
{
    // The radio checked follows the link's current type, not the dialog's.
    const int32_t portType = link_.PortType;
    const bool usbMode = portType == PortUsbApi || portType == PortUsbPrinter;
    // API-mode devices win: the printer-mode radio is left alone and the index step at the end is
    // skipped, keeping the first entry initUSB selected.
    if (initUSB()) {
        usbApiRadio_->setVisible(true);
        usbApiRadio_->setEnabled(true);
        if (usbMode)
            usbApiRadio_->setChecked(true);
        return;
    }

    usbApiRadio_->hide();
    usbApiRadio_->setEnabled(false);
    const int32_t printers = link_.usbPrinter().count();
    if (printers > 0) {
        // initUSB cleared the box, so printer-mode entries are just the numbers 1..count: two
        // printers give "1" and "2", and chosenPort turns index 1 back into 2.
        for (int32_t n = 1; n <= printers; ++n)
            usbNameBox_->addItem(QString::number(n));
        usbPrinterRadio_->setVisible(true);
        usbPrinterRadio_->setEnabled(true);
        if (usbMode)
            usbPrinterRadio_->setChecked(true);
    } else {
        // With no device of either kind, a link on a USB type still gets its radio shown and
        // checked, so the dialog reflects the connection.
        usbPrinterRadio_->hide();
        usbPrinterRadio_->setEnabled(false);
        usbApiRadio_->show();
        if (portType == PortUsbApi)
            usbApiRadio_->setChecked(true);
        if (portType == PortUsbPrinter) {
            usbPrinterRadio_->setChecked(true);
            usbApiRadio_->hide();
            usbPrinterRadio_->show();
        }
        // This must follow the checks above: checking a USB radio runs setBoxesFor, which enables
        // the box.
        usbNameBox_->setEnabled(false);
    }
    // A saved entry that is gone now falls back to the first, like an unsaved one.
    const int usbIndex = state_.SavedDialogSettings.usbIndex;
    usbNameBox_->setCurrentIndex(usbIndex >= 0 && usbIndex < usbNameBox_->count() ? usbIndex : 0);
}

void TSetPort::EtUsbIdsEditingFinished()
{
    QString bad;
    std::vector<UsbDeviceId> ids = ParseUsbIds(usbIdsEdit_->text(), bad);
    // On a bad entry the message names it, and the typed text is neither stored nor applied.
    if (!bad.isEmpty()) {
        ShowMessage(this, Caption, "Not a USB device id (VID:PID, for example 1234:5678): " + bad, MsgIcon::Error);
        return;
    }
    // Valid ids are shown back formatted, stored for the next run, applied and the lists rebuilt,
    // so a newly allowed device appears at once.
    usbIdsEdit_->setText(UsbIdsText(ids));
    UserSettings().setValue(AllowedUsbIdsKey, usbIdsEdit_->text());
    link_.usbApi().setAllowedVendorDevices(std::move(ids));
    showUsbChoices();
}

std::string TSetPort::chosenUsbEntry() const
{
    // API-mode entries carry their name beside the text they show.
    const QVariant name = usbNameBox_->currentData();
    // Printer-mode entries carry no data, so their shown number is taken; an empty box gives "",
    // which chosenPort treats as no choice.
    return (name.isValid() ? name.toString() : usbNameBox_->currentText()).toStdString();
}

bool TSetPort::initUSB()
{
    if (link_.UsbHandle != -1 && link_.PortType == PortUsbApi) {
        // PortOpen stays true: Cancel reopens this connection.
        link_.Close(PortUsbApi);
    }
    // Cleared on every call, including after an edit of the vendor ids, so entries never pile up;
    // showUsbChoices adds printer numbers to this emptied box.
    usbNameBox_->clear();
    // Each entry shows what the printer calls itself; the entry's name stays "DUVUD-N".
    for (const UsbApiDevice& device : link_.usbApi().list()) {
        const QString entry = fromStd(UsbApiEntryName(device.index));
        const std::string description = UsbDeviceDescription(device);
        // The item data is the bare entry name that chosenUsbEntry returns; the text adds the
        // description in parentheses when there is one.
        usbNameBox_->addItem(description.empty() ? entry : entry + " (" + fromStd(description) + ")", entry);
    }
    if (usbNameBox_->count() == 0)
        return false;
    usbNameBox_->setCurrentIndex(0);
    return true;
}

void TSetPort::CbConnectClick()
{
    // The checked radio decides the type; with none checked the previous DialogPortType stays.
    for (int32_t type = 0; type < PortKinds; ++type)
        if (radioFor(type)->isChecked()) {
            state_.DialogPortType = type;
            break;
        }
    // OK stays disabled while the attempt runs, so a second click cannot start another; both the
    // failure return and the end enable it again.
    okButton_->setEnabled(false);
    host_.setStatusDetail(QString());
    // The present connection is closed before the new one is made. Bytes it still held unsent are
    // reported as a warning, and the attempt goes on.
    if (const uint64_t unsent = ClosePresentConnection(link_); unsent > 0)
        ShowMessage(this, Caption, fromStd(Texts::UnsentBytes(unsent)), MsgIcon::Warning);
    if (state_.DialogPortType == PortSerial)
        link_.PortType = PortSerial;

    const std::optional<PortChoice> choice = chosenPort();
    // No choice counts as Failed; chosenPort has already said why, except for an empty USB entry.
    const Attempt attempt = choice ? connectTo(*choice) : Attempt::Failed;

    // Failed leaves the settings unsaved and the dialog open for another try.
    if (attempt == Attempt::Failed) {
        link_.PortOpen = false;
        okButton_->setEnabled(true);
        return;
    }
    // A verdict either way saves the box settings; only an open port becomes the remembered
    // connection.
    if (attempt == Attempt::VerdictSuccess) {
        link_.PortOpen = true;
        reportSuccess();
    } else {
        // NoAnswer from Connect: the dialog stays open, since reportSuccess is the only place that
        // accepts it.
        ShowMessage(this, Caption, fromView(CantOpenText(state_.DialogPortType)), MsgIcon::Information);
        host_.portConnectFailed();
        host_.setPortStatus(PortNamePrefix);
        link_.PortOpen = false;
    }
    saveSettings();
    if (link_.PortOpen) {
        // The link's actual type and the settings just saved, which FormShow offers when no port
        // is open.
        state_.LastConnection = RememberedConnection{link_.PortType, state_.ComDisplayName, state_.SavedDialogSettings};
        StoreLastConnection(*state_.LastConnection);
    }
    okButton_->setEnabled(true);
}

PortChoice TSetPort::serialChoice(const SerialTarget& target) const
{
    PortChoice choice;
    choice.type = PortSerial;
    choice.address = target.device;
    choice.displayName = target.displayName;
    // Brace order must match the fields of the serial settings: baud, data bits, parity, flow
    // control, stop bits.
    choice.serial = {codeOf(BaudChoices, baudBox_), static_cast<uint8_t>(codeOf(DataBitChoices, dataBitsBox_)),
                     static_cast<uint8_t>(codeOf(ParityChoices, parityBox_)), codeOf(FlowControlChoices, flowControlBox_),
                     codeOf(StopBitChoices, stopBitsBox_)};
    choice.communicationTest = testBox_->isChecked();
    return choice;
}

std::optional<PortChoice> TSetPort::chosenPort()
{
    PortChoice choice;
    choice.type = state_.DialogPortType;
    choice.communicationTest = false;
    switch (state_.DialogPortType) {
    case PortSerial: {
        // The name is resolved to a device and a display name (COM1 is /dev/ttyS0, as the tooltip
        // says); an unresolvable name shows BadPortName and stops.
        const auto target = ResolveSerialPortName(serialNameBox_->currentText().toStdString());
        if (!target) {
            ShowMessage(this, Caption, fromView(Texts::BadPortName), MsgIcon::Error);
            return std::nullopt;
        }
        return serialChoice(*target);
    }
    case PortParallel: {
        // Looked up by the shown text; the port name is recorded in the state before connecting.
        const LptChoice& lpt = LptChoiceFor(lptNameBox_->currentText().toStdString());
        state_.PortName = lpt.portName;
        choice.lptBase = lpt.base;
        choice.displayName = lpt.portName;
        return choice;
    }
    case PortUsbApi:
    case PortUsbPrinter:
        state_.UsbEntryName = chosenUsbEntry();
        if (state_.UsbEntryName.empty())
            return std::nullopt;
        // API mode takes the device index from the entry name; printer mode uses the 1-based
        // position, matching showUsbChoices' numbering.
        choice.usbNumber = state_.DialogPortType == PortUsbApi ? UsbApiIndexOf(state_.UsbEntryName)
                                                               : usbNameBox_->currentIndex() + 1;
        choice.displayName = state_.UsbEntryName;
        return choice;
    case PortNetwork: {
        const auto address = networkBox_->address();
        if (!address) {
            ShowMessage(this, Caption, fromView(Texts::BadPortName), MsgIcon::Error);
            return std::nullopt;
        }
        // address() only checks that a host was typed; the choice is built from the bare host and
        // the spin box port.
        return NetworkPortChoice({networkBox_->host(), networkBox_->port()}, testBox_->isChecked());
    }
    }
    // Reached only for a DialogPortType outside the five.
    return std::nullopt;
}

TSetPort::Attempt TSetPort::connectTo(const PortChoice& choice)
{
    const Outcome outcome = Connect(link_, choice);
    switch (outcome.status) {
    case Outcome::Status::Done:
        // The display name goes where reportSuccess reads it: serialDisplayName_ for serial, the
        // state's PortName otherwise.
        if (choice.type == PortSerial)
            serialDisplayName_ = choice.displayName;
        else
            state_.PortName = choice.displayName;
        return Attempt::VerdictSuccess;
    case Outcome::Status::NoAnswer:
        // Only the detail is shown here; CbConnectClick gives the message.
        host_.setStatusDetail(fromStd(outcome.detail));
        return Attempt::VerdictFailure;
    default:
        // Connect's own message is shown here, so CbConnectClick adds none for Failed.
        if (!outcome.detail.empty())
            host_.setStatusDetail(fromStd(outcome.detail));
        ShowMessage(this, Caption, fromStd(outcome.message), MsgIcon::Information);
        host_.setPortStatus(PortNamePrefix);
        return Attempt::Failed;
    }
}

void TSetPort::reportSuccess()
{
    const int32_t type = link_.PortType;
    // The main window is told whether the port is parallel.
    host_.portConnected(type == PortParallel);
    switch (type) {
    case PortSerial:
        state_.ComDisplayName = serialDisplayName_;
        host_.setPortStatus(PortNamePrefix + fromStd(state_.ComDisplayName));
        break;
    case PortUsbPrinter:
        // For example PortNamePrefix + "USB-2" after choosing the second printer.
        host_.setPortStatus(PortNamePrefix + "USB-" + fromStd(state_.PortName));
        break;
    default:
        host_.setPortStatus(PortNamePrefix + fromStd(state_.PortName));
        break;
    }
    // Closes the dialog as accepted, which also hides it for BitBtn2Click's visibility check.
    accept();
}

void TSetPort::saveSettings()
{
    // Indexes, not codes, are saved, so they stay valid only while the choice tables keep their
    // order; LoadLastConnection bounds them.
    state_.SavedDialogSettings = {
        baudBox_->currentIndex(),        dataBitsBox_->currentIndex(),  stopBitsBox_->currentIndex(),
        flowControlBox_->currentIndex(), parityBox_->currentIndex(),   lptNameBox_->currentIndex(),
        usbNameBox_->currentIndex(),     testBox_->isChecked(),  networkBox_->host(),
        networkBox_->port(),
    };
}

void TSetPort::BitBtn2Click()
{
    // initUSB closed an API-mode connection while the dialog was up: open it again.
    if (link_.PortOpen && link_.PortType == PortUsbApi) {
        // Checking the radio runs its handler, then the reconnect uses the boxes as they stand.
        usbApiRadio_->setChecked(true);
        CbConnectClick();
    }
    if (link_.PortOpen && link_.PortType == PortUsbPrinter) {
        usbPrinterRadio_->setChecked(true);
        CbConnectClick();
    }
    // A successful reconnect has accepted and hidden the dialog; rejecting it then would override
    // that result.
    if (isVisible())
        QDialog::reject();
}

void TSetPort::reject() { BitBtn2Click(); }

void TSetPort::keyPressEvent(QKeyEvent* event)
{
    // Every key, F1 included, still reaches QDialog, so Escape and Enter keep working.
    if (event->key() == Qt::Key_F1)
        ShowHelp();
    QDialog::keyPressEvent(event);
}

void ShowPortSetDialog(PortLink& link, PortSetState& state, MainWindowHost& host)
{
    // The dialog lives on the stack and is destroyed when exec returns.
    TSetPort dialog(link, state, host, host.hostWindow());
    // Modal to the main window only, so that the manual F1 opens stays usable.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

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

constexpr int32_t PortKinds = PortNetwork + 1;  // one radio button each

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Where the user's allowed vendor-specific USB devices are kept between runs.
const QString AllowedUsbIdsKey = QStringLiteral("usb/allowedVendorDevices");

QSettings UserSettings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Lumetra", "Lumetra"); }

// The ids of a comma-separated list; `bad` gets the first entry that is none.
std::vector<UsbDeviceId> ParseUsbIds(const QString& text, QString& bad)
{
    std::vector<UsbDeviceId> ids;
    for (const QString& entry : text.split(',', Qt::SkipEmptyParts)) {
        const auto id = ParseUsbDeviceId(entry.trimmed().toStdString());
        if (!id) {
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
    return texts.join(", ");
}
QString fromView(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

const QString Caption = fromView(Texts::PortSetCaption);
const QString PortNamePrefix = fromView(Texts::PortNamePrefix);

template <size_t N>
QComboBox* choiceBox(const SerialChoice (&choices)[N], int initial)
{
    auto* box = new QComboBox;
    for (const auto& c : choices)
        box->addItem(fromView(c.item));
    box->setCurrentIndex(initial);
    return box;
}

template <size_t N>
uint32_t codeOf(const SerialChoice (&choices)[N], const QComboBox* box)
{
    const int i = box->currentIndex();
    return choices[i >= 0 && size_t(i) < N ? size_t(i) : 0].code;
}

} // namespace

TSetPort::TSetPort(PortLink& link, PortSetState& state, MainWindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , link_(link)
    , state_(state)
    , host_(host)
{
    setWindowTitle(FromText(Texts::PortSetTitle));
    buildLayout();

    RbCom->setChecked(true);
    RbUSB->setEnabled(false);
    RbUSB_PrinterMode->setEnabled(false);
    RbUSB_PrinterMode->hide();
    CbUSBName->setEnabled(false);
    networkBox->setEnabled(false);
    CbTestSuccess->setChecked(true);

    for (int32_t type = 0; type < PortKinds; ++type)
        connect(radioFor(type), &QRadioButton::toggled, this, [this, type](bool on) {
            if (on)
                runClickHandler(type);
        });
    connect(EtUsbIds, &QLineEdit::editingFinished, this, &TSetPort::EtUsbIdsEditingFinished);
    connect(CbConnect, &QPushButton::clicked, this, &TSetPort::CbConnectClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TSetPort::BitBtn2Click);
}

void TSetPort::buildLayout()
{
    RbCom = new QRadioButton("COM");
    RbLpt = new QRadioButton("LPT");
    RbUSB = new QRadioButton("USB");
    RbUSB_PrinterMode = new QRadioButton("USB");
    RbNetwork = new QRadioButton("Network");
    RbNetwork->setObjectName("RbNetwork");
    auto* radios = new QGridLayout;
    radios->addWidget(RbCom, 0, 0);
    radios->addWidget(RbLpt, 0, 1);
    radios->addWidget(RbUSB, 0, 2);  // the two USB modes share one place
    radios->addWidget(RbUSB_PrinterMode, 0, 2);
    radios->addWidget(RbNetwork, 0, 3);

    CbPortName = new QComboBox;
    CbPortName->setEditable(true);
    CbPortName->setInsertPolicy(QComboBox::NoInsert);
    CbPortName->setMinimumContentsLength(16);
    CbPortName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const auto& name : ComNameItems())
        CbPortName->addItem(fromStd(name));
    for (const auto& device : ListSerialDevices())
        CbPortName->addItem(fromStd(device));
    CbPortName->setCurrentIndex(0);
    CbPortName->setToolTip("A COM name (COM1 is /dev/ttyS0) or the path of a serial device");
    CbBaud = choiceBox(BaudChoices, DefaultBaudIndex);
    CbDataBit = choiceBox(DataBitChoices, DefaultDataBitIndex);
    CbStopBit = choiceBox(StopBitChoices, DefaultStopBitIndex);
    CbParity = choiceBox(ParityChoices, DefaultParityIndex);
    CbFlowControl = choiceBox(FlowControlChoices, DefaultFlowControlIndex);
    auto* comGroup = new QGroupBox("COM Setting");
    auto* comForm = new QFormLayout(comGroup);
    comForm->addRow("Port name:", CbPortName);
    comForm->addRow("Bits per second:", CbBaud);
    comForm->addRow("Data bits:", CbDataBit);
    comForm->addRow("Stop bits:", CbStopBit);
    comForm->addRow("Parity:", CbParity);
    comForm->addRow("Flow control:", CbFlowControl);

    CbLptName = new QComboBox;
    for (const auto& lpt : LptChoices)
        CbLptName->addItem(fromView(lpt.item));
    auto* lptGroup = new QGroupBox("LPT Setting");
    (new QFormLayout(lptGroup))->addRow(FromText(Texts::PortNameLabel), CbLptName);

    CbUSBName = new QComboBox;
    EtUsbIds = new QLineEdit;
    EtUsbIds->setPlaceholderText("VID:PID, ...");
    EtUsbIds->setToolTip("Vendor-specific USB devices to count as printers, as lsusb shows their ids "
                         "(1234:5678), separated by commas. Printer-class devices need no entry.");
    auto* usbGroup = new QGroupBox("USB Setting");
    auto* usbForm = new QFormLayout(usbGroup);
    usbForm->addRow(FromText(Texts::PortNameLabel), CbUSBName);
    usbForm->addRow("Vendor devices:", EtUsbIds);

    networkBox = new NetworkPortBox;

    CbTestSuccess = new QCheckBox("Communication test");
    CbConnect = new QPushButton("OK");
    CbConnect->setDefault(true);
    BitBtn2 = new QPushButton("Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CbConnect);
    buttons->addWidget(BitBtn2);

    auto* side = new QVBoxLayout;
    side->addWidget(lptGroup);
    side->addWidget(usbGroup);
    side->addWidget(networkBox);
    side->addWidget(CbTestSuccess);
    side->addStretch();
    auto* groups = new QHBoxLayout;
    groups->addWidget(comGroup);
    groups->addLayout(side);

    auto* top = new QVBoxLayout(this);
    top->addLayout(radios);
    top->addLayout(groups);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void TSetPort::setBoxesFor(int32_t dialogPortType)
{
    state_.DialogPortType = dialogPortType;
    const bool serial = dialogPortType == PortSerial;
    for (QWidget* box : {static_cast<QWidget*>(CbPortName), static_cast<QWidget*>(CbBaud),
                         static_cast<QWidget*>(CbDataBit), static_cast<QWidget*>(CbStopBit),
                         static_cast<QWidget*>(CbParity), static_cast<QWidget*>(CbFlowControl)})
        box->setEnabled(serial);
    CbLptName->setEnabled(dialogPortType == PortParallel);
    CbUSBName->setEnabled(dialogPortType == PortUsbApi || dialogPortType == PortUsbPrinter);
    networkBox->setEnabled(dialogPortType == PortNetwork);
    CbTestSuccess->setEnabled(serial || dialogPortType == PortNetwork);
}

void TSetPort::RbComClick() { setBoxesFor(PortSerial); }
void TSetPort::RbLptClick() { setBoxesFor(PortParallel); }
void TSetPort::RbUSBClick() { setBoxesFor(PortUsbApi); }
void TSetPort::RbNetworkClick() { setBoxesFor(PortNetwork); }

void TSetPort::RbUSB_PrinterModeClick()
{
    setBoxesFor(PortUsbPrinter);
    CbConnect->setEnabled(true);
}

QRadioButton* TSetPort::radioFor(int32_t portType) const
{
    QRadioButton* const byType[] = {RbCom, RbLpt, RbUSB, RbUSB_PrinterMode, RbNetwork};
    return byType[portType];
}

void TSetPort::runClickHandler(int32_t portType)
{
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
    if (radioFor(portType)->isChecked())
        runClickHandler(portType);
    else
        radioFor(portType)->setChecked(true);  // the toggled connection runs the handler
}

void TSetPort::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen* screen = (parentWidget() ? parentWidget()->screen() : QApplication::primaryScreen()))
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TSetPort::FormShow()
{
    CbLptName->setEnabled(false);
    const int32_t portType = link_.PortType;
    // The open connection, else the last one that succeeded (only offered).
    const RememberedConnection open{portType, state_.ComDisplayName, state_.SavedDialogSettings};
    const RememberedConnection* offered = link_.PortOpen ? &open
                                        : state_.LastConnection ? &*state_.LastConnection : nullptr;
    const SavedPortSettings& saved = offered ? offered->settings : state_.SavedDialogSettings;
    if (offered) {
        CbPortName->setCurrentText(offered->serialName.empty() ? QStringLiteral("COM1")
                                                               : fromStd(offered->serialName));
        CbBaud->setCurrentIndex(saved.baudIndex);
        CbDataBit->setCurrentIndex(saved.dataBitIndex);
        CbStopBit->setCurrentIndex(saved.stopBitIndex);
        CbFlowControl->setCurrentIndex(saved.flowControlIndex);
        CbParity->setCurrentIndex(saved.parityIndex);
        CbLptName->setCurrentIndex(saved.lptIndex);
        if (offered->portType >= PortSerial && offered->portType < PortKinds)
            selectRadio(offered->portType);
        CbTestSuccess->setChecked(saved.communicationTest);
    } else {
        CbBaud->setCurrentIndex(DefaultBaudIndex);
    }
    networkBox->setAddress(saved.networkHost, saved.networkPort);

    QString bad;
    const std::vector<UsbDeviceId> allowed = ParseUsbIds(UserSettings().value(AllowedUsbIdsKey).toString(), bad);
    EtUsbIds->setText(UsbIdsText(allowed));
    link_.usbApi().setAllowedVendorDevices(allowed);
    showUsbChoices();
}

void TSetPort::showUsbChoices()
{
    const int32_t portType = link_.PortType;
    const bool usbMode = portType == PortUsbApi || portType == PortUsbPrinter;
    if (initUSB()) {
        RbUSB->setVisible(true);
        RbUSB->setEnabled(true);
        if (usbMode)
            RbUSB->setChecked(true);
        return;
    }

    RbUSB->hide();
    RbUSB->setEnabled(false);
    const int32_t printers = link_.usbPrinter().count();
    if (printers > 0) {
        for (int32_t n = 1; n <= printers; ++n)
            CbUSBName->addItem(QString::number(n));
        RbUSB_PrinterMode->setVisible(true);
        RbUSB_PrinterMode->setEnabled(true);
        if (usbMode)
            RbUSB_PrinterMode->setChecked(true);
    } else {
        RbUSB_PrinterMode->hide();
        RbUSB_PrinterMode->setEnabled(false);
        RbUSB->show();
        if (portType == PortUsbApi)
            RbUSB->setChecked(true);
        if (portType == PortUsbPrinter) {
            RbUSB_PrinterMode->setChecked(true);
            RbUSB->hide();
            RbUSB_PrinterMode->show();
        }
        CbUSBName->setEnabled(false);
    }
    // A saved entry that is gone now falls back to the first, like an unsaved one.
    const int usbIndex = state_.SavedDialogSettings.usbIndex;
    CbUSBName->setCurrentIndex(usbIndex >= 0 && usbIndex < CbUSBName->count() ? usbIndex : 0);
}

void TSetPort::EtUsbIdsEditingFinished()
{
    QString bad;
    std::vector<UsbDeviceId> ids = ParseUsbIds(EtUsbIds->text(), bad);
    if (!bad.isEmpty()) {
        ShowMessage(this, Caption, "Not a USB device id (VID:PID, for example 1234:5678): " + bad, MsgIcon::Error);
        return;
    }
    EtUsbIds->setText(UsbIdsText(ids));
    UserSettings().setValue(AllowedUsbIdsKey, EtUsbIds->text());
    link_.usbApi().setAllowedVendorDevices(std::move(ids));
    showUsbChoices();
}

std::string TSetPort::chosenUsbEntry() const
{
    // API-mode entries carry their name beside the text they show.
    const QVariant name = CbUSBName->currentData();
    return (name.isValid() ? name.toString() : CbUSBName->currentText()).toStdString();
}

bool TSetPort::initUSB()
{
    if (link_.UsbHandle != -1 && link_.PortType == PortUsbApi) {
        // PortOpen stays true: Cancel reopens this connection.
        link_.Close(PortUsbApi);
    }
    CbUSBName->clear();
    // Each entry shows what the printer calls itself; the entry's name stays "DUVUD-N".
    for (const UsbApiDevice& device : link_.usbApi().list()) {
        const QString entry = fromStd(UsbApiEntryName(device.index));
        const std::string description = UsbDeviceDescription(device);
        CbUSBName->addItem(description.empty() ? entry : entry + " (" + fromStd(description) + ")", entry);
    }
    if (CbUSBName->count() == 0)
        return false;
    CbUSBName->setCurrentIndex(0);
    return true;
}

void TSetPort::CbConnectClick()
{
    for (int32_t type = 0; type < PortKinds; ++type)
        if (radioFor(type)->isChecked()) {
            state_.DialogPortType = type;
            break;
        }
    CbConnect->setEnabled(false);
    host_.setStatusDetail(QString());
    if (const uint64_t unsent = ClosePresentConnection(link_); unsent > 0)
        ShowMessage(this, Caption, fromStd(Texts::UnsentBytes(unsent)), MsgIcon::Warning);
    if (state_.DialogPortType == PortSerial)
        link_.PortType = PortSerial;

    const std::optional<PortChoice> choice = chosenPort();
    const Attempt attempt = choice ? connectTo(*choice) : Attempt::Failed;

    if (attempt == Attempt::Failed) {
        link_.PortOpen = false;
        CbConnect->setEnabled(true);
        return;
    }
    if (attempt == Attempt::VerdictSuccess) {
        link_.PortOpen = true;
        reportSuccess();
    } else {
        ShowMessage(this, Caption, fromView(CantOpenText(state_.DialogPortType)), MsgIcon::Information);
        host_.portConnectFailed();
        host_.setPortStatus(PortNamePrefix);
        link_.PortOpen = false;
    }
    saveSettings();
    if (link_.PortOpen) {
        state_.LastConnection = RememberedConnection{link_.PortType, state_.ComDisplayName, state_.SavedDialogSettings};
        StoreLastConnection(*state_.LastConnection);
    }
    CbConnect->setEnabled(true);
}

PortChoice TSetPort::serialChoice(const SerialTarget& target) const
{
    PortChoice choice;
    choice.type = PortSerial;
    choice.address = target.device;
    choice.displayName = target.displayName;
    choice.serial = {codeOf(BaudChoices, CbBaud), static_cast<uint8_t>(codeOf(DataBitChoices, CbDataBit)),
                     static_cast<uint8_t>(codeOf(ParityChoices, CbParity)), codeOf(FlowControlChoices, CbFlowControl),
                     codeOf(StopBitChoices, CbStopBit)};
    choice.communicationTest = CbTestSuccess->isChecked();
    return choice;
}

std::optional<PortChoice> TSetPort::chosenPort()
{
    PortChoice choice;
    choice.type = state_.DialogPortType;
    choice.communicationTest = false;
    switch (state_.DialogPortType) {
    case PortSerial: {
        const auto target = ResolveSerialPortName(CbPortName->currentText().toStdString());
        if (!target) {
            ShowMessage(this, Caption, fromView(Texts::BadPortName), MsgIcon::Error);
            return std::nullopt;
        }
        return serialChoice(*target);
    }
    case PortParallel: {
        const LptChoice& lpt = LptChoiceFor(CbLptName->currentText().toStdString());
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
        choice.usbNumber = state_.DialogPortType == PortUsbApi ? UsbApiIndexOf(state_.UsbEntryName)
                                                               : CbUSBName->currentIndex() + 1;
        choice.displayName = state_.UsbEntryName;
        return choice;
    case PortNetwork: {
        const auto address = networkBox->address();
        if (!address) {
            ShowMessage(this, Caption, fromView(Texts::BadPortName), MsgIcon::Error);
            return std::nullopt;
        }
        return NetworkPortChoice({networkBox->host(), networkBox->port()}, CbTestSuccess->isChecked());
    }
    }
    return std::nullopt;
}

TSetPort::Attempt TSetPort::connectTo(const PortChoice& choice)
{
    const Outcome outcome = Connect(link_, choice);
    switch (outcome.status) {
    case Outcome::Status::Done:
        if (choice.type == PortSerial)
            serialDisplayName_ = choice.displayName;
        else
            state_.PortName = choice.displayName;
        return Attempt::VerdictSuccess;
    case Outcome::Status::NoAnswer:
        host_.setStatusDetail(fromStd(outcome.detail));
        return Attempt::VerdictFailure;
    default:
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
    host_.portConnected(type == PortParallel);
    switch (type) {
    case PortSerial:
        state_.ComDisplayName = serialDisplayName_;
        host_.setPortStatus(PortNamePrefix + fromStd(state_.ComDisplayName));
        break;
    case PortUsbPrinter:
        host_.setPortStatus(PortNamePrefix + "USB-" + fromStd(state_.PortName));
        break;
    default:
        host_.setPortStatus(PortNamePrefix + fromStd(state_.PortName));
        break;
    }
    accept();
}

void TSetPort::saveSettings()
{
    state_.SavedDialogSettings = {
        CbBaud->currentIndex(),        CbDataBit->currentIndex(),  CbStopBit->currentIndex(),
        CbFlowControl->currentIndex(), CbParity->currentIndex(),   CbLptName->currentIndex(),
        CbUSBName->currentIndex(),     CbTestSuccess->isChecked(),  networkBox->host(),
        networkBox->port(),
    };
}

void TSetPort::BitBtn2Click()
{
    // initUSB closed an API-mode connection while the dialog was up: open it again.
    if (link_.PortOpen && link_.PortType == PortUsbApi) {
        RbUSB->setChecked(true);
        CbConnectClick();
    }
    if (link_.PortOpen && link_.PortType == PortUsbPrinter) {
        RbUSB_PrinterMode->setChecked(true);
        CbConnectClick();
    }
    if (isVisible())
        QDialog::reject();
}

void TSetPort::reject() { BitBtn2Click(); }

void TSetPort::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        ShowHelp();
    QDialog::keyPressEvent(event);
}

void ShowPortSetDialog(PortLink& link, PortSetState& state, MainWindowHost& host)
{
    TSetPort dialog(link, state, host, host.hostWindow());
    // Modal to the main window only, so that the manual F1 opens stays usable.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

#pragma once
// The port settings dialog ("Port Set"): where the user chooses the channel to
// the printer and its parameters, and where the connection is made.
#include <optional>

#include <QDialog>

#include "link/PortChoice.h"
#include "printer/PortNames.h"

#include "gui/PortSetState.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class MainWindowHost;
class NetworkPortBox;
class PortLink;

class TSetPort : public QDialog {
    Q_OBJECT
public:
    TSetPort(PortLink& link, PortSetState& state, MainWindowHost& host, QWidget* parent = nullptr);

    // Escape and the close box cancel as the Cancel button does, so an API-mode
    // connection closed while the dialog was up is always reopened.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // F1: help

private:
    void FormShow();
    void RbComClick();
    void RbLptClick();
    void RbUSBClick();
    void RbUSB_PrinterModeClick();
    void RbNetworkClick();
    void CbConnectClick();
    void BitBtn2Click();
    bool initUSB();
    void EtUsbIdsEditingFinished();  // takes the vendor devices typed

    // Outcome of the open step of OK; only a verdict saves the settings.
    enum class Attempt { Failed, VerdictSuccess, VerdictFailure };

    void buildLayout();
    void setBoxesFor(int32_t dialogPortType);
    void showUsbChoices();  // lists the USB printers and offers the mode that has some
    std::string chosenUsbEntry() const;
    QRadioButton* radioFor(int32_t portType) const;  // in PortType order
    void runClickHandler(int32_t portType);
    void selectRadio(int32_t portType);
    // The port the boxes choose; nothing (after saying why, if the user must
    // know) when they choose none.
    std::optional<PortChoice> chosenPort();
    PortChoice serialChoice(const SerialTarget& target) const;
    Attempt connectTo(const PortChoice& choice);
    void reportSuccess();
    void saveSettings();

    PortLink& link_;
    PortSetState& state_;
    MainWindowHost& host_;
    std::string serialDisplayName_;  // of the serial port being connected

    // Controls; each carries its designer name (RbCom, CbBaud, ...) as its object name.
    QRadioButton* comRadio_;
    QRadioButton* lptRadio_;
    QRadioButton* usbApiRadio_;
    QRadioButton* usbPrinterRadio_;
    QRadioButton* networkRadio_;
    QComboBox* serialNameBox_;  // editable: COM names, the serial devices present, or a typed path
    QComboBox* baudBox_;
    QComboBox* dataBitsBox_;
    QComboBox* stopBitsBox_;
    QComboBox* parityBox_;
    QComboBox* flowControlBox_;
    QComboBox* lptNameBox_;
    QComboBox* usbNameBox_;
    NetworkPortBox* networkBox_;  // host and port of a network printer
    // Vendor-specific USB devices (VID:PID) that count as printers; kept in
    // the user's settings.
    QLineEdit* usbIdsEdit_;
    QCheckBox* testBox_;
    QPushButton* okButton_;      // "OK"
    QPushButton* cancelButton_;  // "Cancel"
};

// "Port S&et": shows the dialog modally over the main window and frees it on
// closing.  The caller stops the receive thread around it, as for every dialog
// that uses the port.
void ShowPortSetDialog(PortLink& link, PortSetState& state, MainWindowHost& host);

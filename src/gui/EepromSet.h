#pragma once
// The EEPROM settings window: the printer's common settings on one panel,
// and the four buttons that read them from the printer, write them to it,
// and import and export them as a settings file.
//
// The window holds no values of its own: every control shows its state in
// the ConfigModel made for this showing, which also carries the controls of
// the machine and advanced pages that are never shown.  The operations work
// on the model; the window takes the user's changes into it before each one
// and shows the model again after every step.
#include <string_view>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>

#include "config/ConfigModel.h"
#include "config/ConfigUi.h"
#include "config/EepromAccess.h"

class MainWindowHost;
class PortLink;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
struct PortSetState;

class TFormEeprom : public QDialog, public ConfigUi {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 720;
    static constexpr int ClientHeight = 477;

    TFormEeprom(PortLink& link, ConfigState& config, const PortSetState& ports, MainWindowHost& host,
                QWidget* parent = nullptr);

    ConfigModel& model() { return model_; }

    // What the first status bar panel says of the port.
    QString portStatus() const;

    // ConfigUi: how the operations reach the user and the main window.
    void showMessage(const std::string& caption, const std::string& text) override;
    void DrainToReceiveArea() override;
    std::optional<ExportChoice> chooseExportFile() override;
    std::optional<std::string> chooseImportFile() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // FormShortCut: F1 opens the help
    void resizeEvent(QResizeEvent* event) override;

private:
    // The panel's controls carry their names as object names (RgPrnMode,
    // CbSerilCheck, LabelLen, ...), as do the buttons and the status bar.
    QFrame* panel_;
    QPushButton* readPrinterButton_;   // "Get Settings From Printer"
    QPushButton* writePrinterButton_;  // "Save Settings To Printer"
    QPushButton* importButton_;        // "Import Settings From Files..."
    QPushButton* exportButton_;        // "Export Settings To Files..."
    QStatusBar* statusBar_;
    QLabel* portPanel_;  // the first of its three panels

    void FormShow();
    void btnReadPrintClick();
    void btnSetPrintClick();
    void btnReadFileClick();
    void btnWrintFileClick();

    struct Bound {
        std::string_view name;
        QWidget* widget;
        ControlKind kind;
    };

    QPoint contentOffset_;  // where the centred panel and buttons stand from their first-start places

    void buildLayout();
    void buildPanel();
    void buildButtonRow();
    void buildStatusBar();
    void setTabOrder();
    void bind(std::string_view name, QWidget* widget);

    void takeUserChanges();
    void showModel();
    void showProgress();
    void showButtons();
    template <typename Operation>
    void run(Operation operation);
    // Runs a printer sequence with its button off, and says how it ended.
    template <typename Sequence>
    void runSequence(bool& running, Sequence sequence);

    PortLink& link_;
    const PortSetState& ports_;
    MainWindowHost& host_;
    ConfigModel model_;
    EepromAccess access_;
    std::vector<Bound> bound_;  // the panel's controls, in tab order after the buttons
    // The buttons' state beyond the model: no read-back on a parallel port,
    // and a sequence's own button stays off until its message was seen.
    bool canReadBack_ = true;
    bool reading_ = false;
    bool writing_ = false;
    bool settingsShownKnown_ = false;  // what the two buttons that need settings show
    QElapsedTimer lastRepaint_;
};

// "Config &EEPROM": shows the window modally over the main window and frees
// it on closing.  The caller checks PortOpen and stops the receive thread
// around it.
void ShowEepromWindow(PortLink& link, ConfigState& config, const PortSetState& ports, MainWindowHost& host);

/*
 * Drives the EEPROM window. Panel controls are paired by name with ConfigModel entries;
 * takeUserChanges copies the controls into the model and showModel copies the model back into
 * them. run wraps every button's operation: copy in, run, then redraw. The two printer sequences
 * go through runSequence, which keeps a sequence's own button off while it runs. The ConfigUi
 * methods are how EepromAccess and the settings-file code ask for files, show messages and repaint
 * progress part way through.
 */
#include "gui/EepromSet.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "gui/Help.h"
#include "gui/Prompt.h"
#include "texts/Texts.h"
#include "gui/EepromSetField.h"
#include "gui/EepromSetRadioGroup.h"
#include "config/SettingsFile.h"
#include "link/PortLink.h"
#include "gui/PortSetState.h"
#include "gui/MainWindowHost.h"

namespace {

// While a sequence runs the window is repainted at most this often, so
// that the user sees the entries arrive without slowing the sequence down.
constexpr qint64 ProgressRepaintMs = 50;

// Model texts are bytes: Latin-1 maps each byte 00 to FF to the character with the same code and
// back. A typed character above U+00FF cannot come back as itself.
QString FromBytes(const std::string& bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }

std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }

// The dialog's filters from the "name|pattern|name|pattern" form: the names,
// which carry their patterns in brackets as Qt wants them.
QStringList DialogFilters(const char* filter)
{
    // For "Settings (*.cfg)|*.cfg|All (*.*)|*.*" the names "Settings (*.cfg)" and "All (*.*)" are
    // kept, and the bare patterns are dropped.
    const QStringList parts = QString(filter).split('|');
    QStringList names;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names;
}

}  // namespace

TFormEeprom::TFormEeprom(PortLink& link, ConfigState& config, const PortSetState& ports, MainWindowHost& host,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      link_(link),
      ports_(ports),
      host_(host),
      model_(config),
      access_(link, model_, *this)
{
    setWindowTitle(EepromCaption);
    buildLayout();
    connect(readPrinterButton_, &QPushButton::clicked, this, &TFormEeprom::btnReadPrintClick);
    connect(writePrinterButton_, &QPushButton::clicked, this, &TFormEeprom::btnSetPrintClick);
    connect(importButton_, &QPushButton::clicked, this, &TFormEeprom::btnReadFileClick);
    connect(exportButton_, &QPushButton::clicked, this, &TFormEeprom::btnWrintFileClick);
    showModel();
}

void TFormEeprom::bind(std::string_view name, QWidget* widget)
{
    // A name the model does not know throws rather than leaving a control bound to nothing.
    const ControlInfo* info = ConfigModel::Info(name);
    if (!info)
        throw std::logic_error("the configuration model has no control " + std::string(name));
    bound_.push_back({info->name, widget, info->kind});
}

QString TFormEeprom::portStatus() const
{
    return portPanel_->text();
}

void TFormEeprom::FormShow()
{
    const bool serial = link_.PortType == PortSerial;
    portPanel_->setText(FromText(Texts::PortNamePrefix) + QString::fromStdString(serial ? ports_.ComDisplayName : ports_.PortName));
    // On the parallel port nothing can be read back: settings only go out.
    canReadBack_ = link_.PortType != PortParallel;
    showModel();
}

void TFormEeprom::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    FormShow();
}

void TFormEeprom::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        ShowHelp();
    // The window has no Cancel button: only the close box closes it.
    if (event->key() == Qt::Key_Escape) {
        // Accepted and not passed on, so QDialog's own Escape handling, which would reject the
        // dialog, never runs.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormEeprom::btnReadPrintClick()
{
    run([this] { runSequence(reading_, [this] { return access_.ReadAll(); }); });
}

void TFormEeprom::btnSetPrintClick()
{
    run([this] { runSequence(writing_, [this] { return access_.WriteAll(); }); });
}

template <typename Sequence>
void TFormEeprom::runSequence(bool& running, Sequence sequence)
{
    // running is cleared on every path. An exception clears it and is rethrown to run; otherwise
    // it is cleared only after showMessage returns, so the button stays off while the message box
    // is open.
    running = true;
    Outcome outcome;
    try {
        outcome = sequence();
    } catch (...) {
        running = false;
        throw;
    }
    // Refused before it began: the button never went off.
    if (outcome.status == Outcome::Status::NotOpen)
        running = false;
    showMessage(EepromCaption, outcome.message);
    running = false;
}

void TFormEeprom::btnReadFileClick()
{
    run([this] { ImportSettingsFile(model_, *this, link_.PortOpen); });
}

void TFormEeprom::btnWrintFileClick()
{
    run([this] { ExportSettingsFile(model_, *this); });
}

// An error the operation does not handle ends it where it stands; what it
// did before stays, and the application's error box says why.
template <typename Operation>
void TFormEeprom::run(Operation operation)
{
    // The user's edits go into the model first, so each operation works on what the window shows.
    takeUserChanges();
    try {
        operation();
    } catch (const std::exception& error) {
        showModel();
        ShowAppError(this, QString::fromStdString(error.what()));
    }
    // Write and export follow SettingsKnown only once an operation is over, not during its
    // progress repaints.
    settingsShownKnown_ = model_.SettingsKnown;
    showModel();
}

void TFormEeprom::takeUserChanges()
{
    for (const Bound& b : bound_) {
        // The widget is cast by the kind recorded in bind, so that kind must match the widget's
        // real type.
        ControlState& state = model_[b.name];
        switch (b.kind) {
        case ControlKind::RadioGroup: state.choice = static_cast<RadioGroup*>(b.widget)->itemIndex(); break;
        case ControlKind::CheckBox: state.checked = static_cast<QCheckBox*>(b.widget)->isChecked(); break;
        case ControlKind::Edit: state.text = ToBytes(static_cast<EepromField*>(b.widget)->text()); break;
        }
    }
}

void TFormEeprom::showModel()
{
    for (const Bound& b : bound_) {
        const ControlState& state = model_[b.name];
        b.widget->setEnabled(state.enabled);
        switch (b.kind) {
        case ControlKind::RadioGroup: static_cast<RadioGroup*>(b.widget)->setItemIndex(state.choice); break;
        case ControlKind::CheckBox: static_cast<QCheckBox*>(b.widget)->setChecked(state.checked); break;
        case ControlKind::Edit: static_cast<EepromField*>(b.widget)->setFieldText(FromBytes(state.text)); break;
        }
    }
    showButtons();
}

void TFormEeprom::showButtons()
{
    // Reading needs a port that reads back and no read running. Writing and export need settings
    // known as of the last finished operation. Import is always on.
    readPrinterButton_->setEnabled(canReadBack_ && !reading_);
    writePrinterButton_->setEnabled(settingsShownKnown_ && !writing_);
    importButton_->setEnabled(true);
    exportButton_->setEnabled(settingsShownKnown_);
}

// Paint events only: the user's input waits until the sequence has ended.
void TFormEeprom::showProgress()
{
    showModel();
    // Every call updates the controls, but repaint, which paints at once, runs at most once per
    // ProgressRepaintMs.
    if (!lastRepaint_.isValid() || lastRepaint_.elapsed() >= ProgressRepaintMs) {
        repaint();
        lastRepaint_.restart();
    }
}

void TFormEeprom::showMessage(const std::string& caption, const std::string& text)
{
    showModel();
    ShowMessage(this, QString::fromStdString(caption), QString::fromStdString(text), MsgIcon::Information);
}

void TFormEeprom::DrainToReceiveArea()
{
    showProgress();
    host_.DrainToReceiveArea();
}

std::optional<ExportChoice> TFormEeprom::chooseExportFile()
{
    const QStringList filters = DialogFilters(SettingsFileFilter);
    QString selected = filters.front();
    // selected starts as the first filter; the flag returned tells whether it was still chosen
    // when the dialog closed. The name is converted with encodeName into the file system's
    // encoding.
    const QString name = prompts().saveFileName(this, FromText(Texts::SaveAsCaption), filters.join(";;"), &selected);
    if (name.isEmpty())
        return std::nullopt;
    return ExportChoice{QFile::encodeName(name).toStdString(), selected == filters.front()};
}

std::optional<std::string> TFormEeprom::chooseImportFile()
{
    const QStringList filters = DialogFilters(SettingsFileFilter);
    QString selected = filters.front();
    const QString name = prompts().openFileName(this, "Open", filters.join(";;"), &selected);
    if (name.isEmpty())
        return std::nullopt;
    return QFile::encodeName(name).toStdString();
}

void ShowEepromWindow(PortLink& link, ConfigState& config, const PortSetState& ports, MainWindowHost& host)
{
    TFormEeprom window(link, config, ports, host, host.hostWindow());
    // Modal to the main window only, so that the manual F1 opens stays usable.
    window.setWindowModality(Qt::WindowModal);
    // exec returns when the window closes; the window lives in this frame, so it is freed then.
    window.exec();
}

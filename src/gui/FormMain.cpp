/*
 * The main window: a send page editor above an optional receive area, both working over one shared
 * PortLink. A receive poller reports through a queued call to appendReceived, which feeds
 * receiveLog_ and from it the receive area. A page goes out on a Send_Thread whose end notice is
 * posted back with a generation number, so a notice from a stopped send is ignored. Maintenance
 * commands, the port, EEPROM and download dialogs, and closing each first stop any send and, while
 * the area shows, the poller, then start it again. A half-second timer keeps the clock and the
 * edit actions current.
 */
#include "gui/FormMain.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/Help.h"
#include "gui/Prompt.h"
#include "gui/EepromSet.h"
#include "link/PortLink.h"
#include "gui/PortSet.h"
#include "gui/PortSetMemory.h"
#include "gui/About.h"
#include "gui/ByteTextEdit.h"
#include "gui/CommandFile.h"
#include "gui/DownLoad.h"
#include "gui/ElidedLabel.h"
#include "gui/MaintenanceCommands.h"
#include "printer/PrinterHost.h"
#include "texts/Texts.h"
#include "terminal/SendThread.h"

namespace {

const QString PortFirst = FromText(Texts::PleaseOpenPort);
// The window title, and the caption of most error messages.
const QString AppName = FromText(Texts::AppName);
// A printer that never stops talking must not keep a command from its turn.

} // namespace

// The poller's callback hands appendReceived to this window's event loop as a queued call, so the
// widget update runs on the window's thread whichever thread raises it.
TMainForm::TMainForm(PortLink& link, QWidget* parent)
    : QMainWindow(parent),
      link_(link),
      receive_(link, [this] {
          QMetaObject::invokeMethod(this, &TMainForm::appendReceived, Qt::QueuedConnection);
      })
{
    setWindowTitle(AppName);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(QFont("Arial", 9));

    buildActions();
    buildMenus();
    buildToolBars();
    buildSendPanel();
    buildReceivePanel();
    buildStatusBar();
    // Both panels get stretch 1, so when both show they split the height evenly.
    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sendPanel_, 1);
    column->addWidget(receivePanel_, 1);
    setCentralWidget(client);

    // Gets the restore button and a callback that opens the firmware download, so an upgrade goes
    // through showDownload and its open-port check.
    maintenance_ = std::make_unique<MaintenanceCommands>(link_, *this, restoreButton_,
                                                         [this] { showDownload(DownloadKind::Firmware); });
    statusTimer_ = new QTimer(this);
    statusTimer_->setObjectName("Timer1");
    statusTimer_->setInterval(500);
    connectHandlers();

    // The receive actions stay off until portConnected enables them for a port that can answer.
    // The previous-page action stays off until pages_ reports an earlier page.
    receiveAreaAction_->setEnabled(false);
    hideReceiveAction_->setEnabled(false);
    showReceiveAction_->setEnabled(false);
    previousAction_->setEnabled(false);
    link_.PortOpen = false;
    portSettings_.LastConnection = LoadLastConnection();

    // The first-start size is the smallest; the window may grow from there.
    resize(ClientWidth, menuBar()->sizeHint().height() + ClientHeight);
    setMinimumSize(size());
    setWindowHeightForStatusBar();
    applyLayout(false);
    // Centres the window on the usable area of its screen, when there is one.
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    // One call now sets the clock and edit actions before the first 500 ms tick.
    Timer1Timer();
    statusTimer_->start();
}

TMainForm::~TMainForm()
{
    // Both workers post to this window: they end before it goes.
    receive_.stop();
    sendThread_.reset();
}

// on ties an action to a member handler, and onButton does the same for a button's click. command
// wraps a maintenance command so that any send is stopped first, then ties it to the action and,
// when given, a tool button.
void TMainForm::connectHandlers()
{
    const auto on = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this, handler);
    };
    const auto onButton = [this](QAbstractButton* button, auto handler) {
        connect(button, &QAbstractButton::clicked, this, handler);
    };
    const auto command = [this](QAction* action, QToolButton* button, void (MaintenanceCommands::*run)()) {
        // A command's bytes must not mix into a page that is still going out.
        const auto handler = [this, run] {
            stopSending();
            (maintenance_.get()->*run)();
        };
        connect(action, &QAction::triggered, this, handler);
        if (button)
            connect(button, &QToolButton::clicked, this, handler);
    };

    on(previousAction_, &TMainForm::m_previousClick);
    on(nextAction_, &TMainForm::m_nextClick);
    on(openAction_, &TMainForm::m_openClick);
    on(saveAction_, &TMainForm::m_saveClick);
    on(saveAsAction_, &TMainForm::m_saveAsClick);
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);
    on(portSetAction_, &TMainForm::m_portSetClick);
    on(printAction_, &TMainForm::m_sendClick);
    command(restoreAction_, restoreButton_, &MaintenanceCommands::btnResertClick);
    command(testPageAction_, testPageButton_, &MaintenanceCommands::btnCheckSelfClick);
    // The upgrade has only a menu item, so nullptr skips the button connection.
    command(upgradeAction_, nullptr, &MaintenanceCommands::UpgradeFirmwareClick);
    command(versionAction_, versionButton_, &MaintenanceCommands::btnQueryVersionClick);
    command(queryFontAction_, queryFontButton_, &MaintenanceCommands::BtQurityZKClick);
    command(queryBitmapAction_, queryBitmapButton_, &MaintenanceCommands::BtQurityWTClick);
    on(sohAction_, &TMainForm::BtSOHClick);
    on(stxAction_, &TMainForm::BtSTXClick);
    on(crAction_, &TMainForm::BtCRClick);
    onButton(sohButton_, &TMainForm::BtSOHClick);
    onButton(stxButton_, &TMainForm::BtSTXClick);
    onButton(crButton_, &TMainForm::BtCRClick);
    connect(cutAction_, &QAction::triggered, sendArea_, &QPlainTextEdit::cut);
    connect(copyAction_, &QAction::triggered, sendArea_, &QPlainTextEdit::copy);
    connect(pasteAction_, &QAction::triggered, sendArea_, &QPlainTextEdit::paste);
    // The receive area toggle and the hide action both go to m_commonModeClick, which flips the
    // area either way. The show action goes to BT_rwModeClick, which also clears the area.
    on(receiveAreaAction_, &TMainForm::m_commonModeClick);
    on(hideReceiveAction_, &TMainForm::m_commonModeClick);
    on(showReceiveAction_, &TMainForm::BT_rwModeClick);
    on(statusBarAction_, &TMainForm::m_statusBarClick);
    on(eepromAction_, &TMainForm::m_setEepromClick);
    on(downloadAction_, &TMainForm::m_downLoadClick);
    connect(helpAction_, &QAction::triggered, this, [] { ShowHelp(); });
    on(aboutAction_, &TMainForm::m_aboutClick);
    connect(sendHexBox_, &QCheckBox::toggled, this, &TMainForm::Cb_ShowHexClick);
    connect(receiveHexBox_, &QCheckBox::toggled, this, &TMainForm::Cb_ShowHex1Click);
    onButton(clearButton_, &TMainForm::Button9Click);
    onButton(saveReceivedButton_, &TMainForm::B_ReceiveSaveClick);
    connect(statusTimer_, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

// ---- MainWindowHost

void TMainForm::setPortStatus(const QString& text)
{
    portPanel_->setText(text);
}

void TMainForm::setStatusDetail(const QString& text)
{
    detailPanel_->setText(text);
}

// Turns on or off everything that needs answers from the printer. Connecting on the parallel port
// with the area shown first hides the area through m_commonModeClick, then disables the five
// actions and three buttons. A serial port enables them and the hide action.
void TMainForm::portConnected(bool parallel)
{
    // The parallel channel receives nothing: no receive area, no queries.
    if (parallel && receiveAreaShown_)
        m_commonModeClick();
    for (QAction* action : {receiveAreaAction_, showReceiveAction_, versionAction_, queryFontAction_, queryBitmapAction_})
        action->setEnabled(!parallel);
    for (QToolButton* button : {versionButton_, queryFontButton_, queryBitmapButton_})
        button->setEnabled(!parallel);
    if (!parallel)
        hideReceiveAction_->setEnabled(true);
}

void TMainForm::portConnectFailed()
{
    // Only the show action is turned off here; the others keep their state.
    showReceiveAction_->setEnabled(false);
}

void TMainForm::stopReceiveThread()
{
    receive_.stop();
}

void TMainForm::startReceiveThread()
{
    receive_.start();
}

// wasPolling is read before stopping, so a caller that already stopped the poller does not find it
// restarted.
void TMainForm::DrainToReceiveArea()
{
    // One reader at a time, and whatever was read earlier lands first.
    const bool wasPolling = receive_.running();
    receive_.stop();
    // Bytes the poller already holds are added before the direct read, so the area keeps arrival
    // order.
    appendReceived();
    if (const ByteString drained = DrainInput(link_); !drained.empty())
        appendToReceiveArea(drained);
    if (wasPolling)
        receive_.start();
}

// ---- Receive area

void TMainForm::appendReceived()
{
    // Called from the queued notice and before any view change, save or hide, so whatever the
    // poller holds reaches the log first.
    const ByteString got = receive_.takeLastReceived();
    if (!got.empty())
        appendToReceiveArea(got);
}

void TMainForm::appendToReceiveArea(ByteView bytes)
{
    // The log keeps the bytes and reports how many characters to drop from the front of the area
    // and what text to add, so the area follows the log without being rebuilt.
    const ReceiveLog::Change change = receiveLog_.append(bytes);
    receiveArea_->appendAtEnd8(change.dropChars, change.text);
}

void TMainForm::clearReceiveArea()
{
    // The poller's held bytes are cleared too, so bytes read before the clear do not come back on
    // the next appendReceived.
    receive_.clearLastReceived();
    receiveLog_.clear();
    receiveArea_->clear();
}

void TMainForm::Button9Click()
{
    clearReceiveArea();
}

void TMainForm::Cb_ShowHex1Click(bool ticked)
{
    // Pending bytes are added first so the rebuilt view includes them; the whole area is rebuilt
    // from the log in the new view.
    appendReceived();
    receiveLog_.setHexView(ticked);
    receiveArea_->setText8(receiveLog_.render());
    receiveArea_->moveCursor(QTextCursor::End);
}

void TMainForm::B_ReceiveSaveClick()
{
    // The log's raw bytes are saved, not the shown text, so the hex view does not change the file.
    appendReceived();
    const QString name = askSaveName();
    if (!name.isEmpty())
        saveBytes(receiveLog_.bytes(), name);
}

void TMainForm::BT_rwModeClick()
{
    // Any earlier thread ends before the area is emptied, so nothing read
    // afterwards is thrown away and no two threads poll at once.
    stopReceiveThread();
    clearReceiveArea();
    applyLayout(true);
    receiveAreaShown_ = true;
    startReceiveThread();
    // The show action is hidden only while the port is open; the hide action is shown in any case.
    if (link_.PortOpen)
        showReceiveAction_->setVisible(false);
    hideReceiveAction_->setVisible(true);
    receiveAreaAction_->setChecked(true);
}

// Showing always goes through BT_rwModeClick, even when the area already shows, and so clears it.
// Hiding happens only when the area shows, because m_commonModeClick toggles.
void TMainForm::showReceiveArea(bool shown)
{
    if (shown)
        BT_rwModeClick();
    else if (receiveAreaShown_)
        m_commonModeClick();
}

void TMainForm::print()
{
    m_sendClick();
}

void TMainForm::setPageText(ByteView text)
{
    sendArea_->setText8(text);
}

ByteString TMainForm::pageText() const
{
    return sendArea_->text8();
}

void TMainForm::chooseReceiveHexView(bool hex)
{
    receiveHexBox_->setChecked(hex);
}

// Toggles the receive area. Hiding re-enables the toggle and hide actions for an open serial port,
// stops the poller, and moves its last bytes into the log. Showing starts the poller without
// clearing what is there.
void TMainForm::m_commonModeClick()
{
    if (receiveAreaShown_) {
        applyLayout(false);
        if (link_.PortType == PortSerial && link_.PortOpen) {
            receiveAreaAction_->setEnabled(true);
            hideReceiveAction_->setEnabled(true);
        }
        receiveAreaShown_ = false;
        stopReceiveThread();
        // Runs after the stop, so bytes the poller held when it ended are not lost.
        appendReceived();
        receiveAreaAction_->setChecked(false);
        showReceiveAction_->setVisible(true);
        hideReceiveAction_->setVisible(false);
    } else {
        applyLayout(true);
        receiveAreaShown_ = true;
        startReceiveThread();
        receiveAreaAction_->setChecked(true);
        hideReceiveAction_->setVisible(true);
        showReceiveAction_->setVisible(false);
    }
}

// ---- Send area

void TMainForm::showPageText(const ByteString& text)
{
    sendArea_->setText8(text);
    // Label and navigation state are read from pages_ after turnPage has moved CurrentPage.
    pageLabel_->setText(QString::fromStdString(PageLabel(pages_.CurrentPage)));
    nextAction_->setEnabled(pages_.canGoNext());
    previousAction_->setEnabled(pages_.canGoPrevious());
}

void TMainForm::m_nextClick()
{
    ByteString text;
    // turnPage takes the shown text and hex state and fills text with the page to show. A negative
    // code refuses the turn: the editor keeps its text and the message for that code is shown.
    if (const int code = pages_.turnPage(+1, sendArea_->text8(), sendHexBox_->isChecked(), text); code < 0) {
        ShowMessage(this, AppName, PageCheckMessage(code), MsgIcon::Error);
        return;
    }
    showPageText(text);
    // Only the forward turn gives focus back to the editor.
    sendArea_->setFocus();
}

void TMainForm::m_previousClick()
{
    ByteString text;
    if (const int code = pages_.turnPage(-1, sendArea_->text8(), sendHexBox_->isChecked(), text); code < 0) {
        ShowMessage(this, AppName, PageCheckMessage(code), MsgIcon::Error);
        return;
    }
    showPageText(text);
}

void TMainForm::Cb_ShowHexClick(bool ticked)
{
    // Ignored changes nothing. ToHex and ToText replace the editor text with its converted form
    // and put the caret at the end.
    const HexToggleResult result = pages_.hexBoxToggled(ticked, sendArea_->text8());
    switch (result.outcome) {
    case HexToggle::Ignored:
        return;
    case HexToggle::ToHex:
    case HexToggle::ToText:
        sendArea_->setText8(result.text);
        sendArea_->moveCursor(QTextCursor::End);
        return;
    case HexToggle::Refused:
        ShowMessage(this, AppName, PageCheckMessage(result.code), MsgIcon::Error);
        // The box is set back to ticked and the editor keeps its hex text. If that changes the
        // box's state, toggled fires and this handler runs again with true.
        sendHexBox_->setChecked(true);
        return;
    }
}

void TMainForm::insertControlCharacter(const char* hex, const char* text)
{
    // Hex mode inserts two digits and a blank; text mode inserts an escape in angle brackets. SOH,
    // for example, becomes "01 " or "<\x01>".
    sendArea_->insertAtCaret8(sendHexBox_->isChecked() ? hex : text);
    sendArea_->setFocus();
}

void TMainForm::BtSOHClick()
{
    insertControlCharacter("01 ", "<\\x01>");
}

void TMainForm::BtSTXClick()
{
    insertControlCharacter("02 ", "<\\x02>");
}

void TMainForm::BtCRClick()
{
    insertControlCharacter("0D ", "<\\x0D>");
}

// ---- Files

void TMainForm::m_openClick()
{
    // The text filter is offered first; the dialog may change it through the pointer.
    QString filter = TextFileFilter;
    const QString name = prompts().openFileName(this, "Open", CommandFileFilter, &filter);
    if (name.isEmpty())
        return;
    const std::optional<ByteString> bytes = ReadCommandFile(name);
    if (!bytes) {
        // The page stays as it was rather than being replaced by nothing.
        ShowAppError(this, FromText(Texts::UnableToRead) + name);
        return;
    }
    sendArea_->setText8(PageFromBytes(*bytes, sendHexBox_->isChecked()));
    // The loaded bytes become the saved state, so the unsaved-page check on exit compares against
    // them.
    pages_.markSaved(*bytes);
}

QString TMainForm::askSaveName()
{
    QString filter = TextFileFilter;
    const QString chosen = prompts().saveFileName(this, FromText(Texts::SaveAsCaption), CommandFileFilter, &filter);
    if (chosen.isEmpty())
        return {};
    // SaveNameFor is told whether the text-file filter stayed selected. An empty result means the
    // dialog was cancelled.
    return SaveNameFor(chosen, filter == TextFileFilter);
}

bool TMainForm::saveBytes(const ByteString& bytes, const QString& fileName)
{
    if (WriteCommandFile(fileName, bytes))
        return true;
    ShowAppError(this, FromText(Texts::UnableToWrite) + fileName);
    return false;
}

// The page is converted before any dialog, so an invalid page is reported without asking for a
// name. Save reuses SaveFileName and asks only when it is empty, then stores the answer. Save As
// always asks and stores nothing. The page counts as saved only after a successful write.
void TMainForm::saveShownPage(bool rememberName)
{
    ByteString bytes;
    if (const int code = PageBytes(sendArea_->text8(), sendHexBox_->isChecked(), bytes); code < 0) {
        ShowMessage(this, AppName, SaveCheckMessage(code), MsgIcon::Error);
        return;
    }
    QString name = rememberName ? QString::fromStdString(pages_.SaveFileName) : QString();
    if (name.isEmpty()) {
        name = askSaveName();
        if (name.isEmpty())
            return;
        if (rememberName)
            pages_.SaveFileName = name.toStdString();
    }
    if (saveBytes(bytes, name))
        pages_.markSaved(bytes);
}

void TMainForm::m_saveClick()
{
    saveShownPage(true);
}

void TMainForm::m_saveAsClick()
{
    saveShownPage(false);
}

// ---- Print

void TMainForm::m_sendClick()
{
    // Checked in order: a send already running, a closed port, an empty editor, a failed
    // conversion, and finally a page with no bytes, which returns silently.
    if (sending())
        return;
    if (!link_.PortOpen) {
        ShowMessage(this, FromText(Texts::SendCaption), PortFirst, MsgIcon::None);
        return;
    }
    if (sendArea_->isEmpty()) {
        ShowMessage(this, FromText(Texts::SendCaption), FromText(Texts::NoDataToSend), MsgIcon::None);
        return;
    }
    ByteString bytes;
    if (const int code = PageBytes(sendArea_->text8(), sendHexBox_->isChecked(), bytes); code < 0) {
        ShowMessage(this, FromText(Texts::SendCaption), SendCheckMessage(code), MsgIcon::Error);
        return;
    }
    if (bytes.empty())
        return;
    // Print stays off until sendFinished or stopSending turns it back on.
    printAction_->setEnabled(false);
    // The callback posts its result with this generation. If send 3 is stopped and send 4 starts,
    // send 3's late notice carries 3, not 4, and sendFinished drops it.
    const int generation = ++sendGeneration_;
    sendThread_ = std::make_unique<Send_Thread>(link_, std::move(bytes), [this, generation](bool writeFailed) {
        QMetaObject::invokeMethod(
            this, [this, generation, writeFailed] { sendFinished(generation, writeFailed); },
            Qt::QueuedConnection);
    });
}

void TMainForm::sendFinished(int generation, bool writeFailed)
{
    if (generation != sendGeneration_ || !sendThread_)
        return;  // a send that was stopped: its end is no news
    // The worker has ended, so its object is released and Print becomes available again.
    sendThread_.reset();
    printAction_->setEnabled(true);
    if (writeFailed)
        ShowMessage(this, AppName, FromText(Texts::SendFailed), MsgIcon::None);
}

void TMainForm::stopSending()
{
    if (!sendThread_)
        return;
    sendThread_->stop();  // skips the bytes not yet written and waits
    // The counts are read after the worker has stopped and before the object goes. With 1000 of
    // 4096 bytes written, the warning says so; a page written in full gives no message.
    const size_t pageSize = sendThread_->pageSize();
    const size_t sent = sendThread_->bytesSent();
    sendThread_.reset();
    printAction_->setEnabled(true);
    if (sent < pageSize)
        ShowMessage(this, "Send",
                    QString("The Print was stopped: %1 of %2 bytes of the page were sent.").arg(sent).arg(pageSize),
                    MsgIcon::Warning);
}

// ---- Dialogs

void TMainForm::m_portSetClick()
{
    stopSending();  // the dialog closes the port; no writer may still hold it
    // The poller pauses around the dialog only while the area shows.
    if (receiveAreaShown_)
        stopReceiveThread();
    ShowPortSetDialog(link_, portSettings_, *this);
    if (receiveAreaShown_)
        startReceiveThread();
    // When the area shows and the dialog leaves the USB API port type chosen, the area is hidden
    // through m_commonModeClick.
    if (link_.PortType == PortUsbApi && receiveAreaShown_)
        m_commonModeClick();
}

void TMainForm::m_setEepromClick()
{
    if (!link_.PortOpen) {
        ShowMessage(this, FromText(Texts::ConfigEepromCaption), PortFirst, MsgIcon::Information);
        return;
    }
    stopSending();  // a page's bytes must not split the window's read and write commands
    // Stopped before the drain, so DrainToReceiveArea finds the poller idle and leaves it stopped
    // while the EEPROM window uses the port.
    if (receiveAreaShown_)
        stopReceiveThread();
    DrainToReceiveArea();
    ShowEepromWindow(link_, configState_, portSettings_, *this);
    // Drained bytes and anything shown before the window are cleared before polling resumes.
    clearReceiveArea();
    if (receiveAreaShown_)
        startReceiveThread();
}

void TMainForm::m_downLoadClick()
{
    showDownload(DownloadKind::File);
}

// Used both by the Download item and by the firmware upgrade callback given to the maintenance
// commands.
void TMainForm::showDownload(DownloadKind kind)
{
    if (!link_.PortOpen) {
        ShowMessage(this, "Download", PortFirst, MsgIcon::None);
        return;
    }
    stopSending();  // a page's bytes must not mix into the file
    if (receiveAreaShown_)
        stopReceiveThread();
    ShowDownloadDialog(link_, kind, this);
    if (receiveAreaShown_)
        startReceiveThread();
}

void TMainForm::m_aboutClick()
{
    TAboutBox about(this);
    about.exec();
}

// ---- Window

void TMainForm::m_statusBarClick()
{
    // The item has already changed its tick: it now says what is wanted.
    statusBar()->setVisible(statusBarAction_->isChecked());
    setWindowHeightForStatusBar();
}

void TMainForm::Timer1Timer()
{
    // Runs every 500 ms. Paste is enabled only when the clipboard holds text, and Cut and Copy
    // only while the send editor has a selection.
    timePanel_->setText("  Time: " + QTime::currentTime().toString("hh:mm:ss"));
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    pasteAction_->setEnabled(clipboard && clipboard->hasText());
    const bool selected = sendArea_->textCursor().hasSelection();
    cutAction_->setEnabled(selected);
    copyAction_->setEnabled(selected);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    QString question = "Are you sure to exit Lumetra?";
    // The question names the pages that differ from what was last saved or loaded.
    const std::string unsaved = UnsavedPagesNote(pages_.unsavedPages(sendArea_->text8(), sendHexBox_->isChecked()));
    if (!unsaved.empty())
        question += "\r" + QString::fromStdString(unsaved);
    if (prompts().message(this, "Exit", question, MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok) {
        event->ignore();
        return;
    }
    // Shutdown order: poller, then any send (which may warn that part of a page was left), then
    // the timer, then the port.
    receive_.stop();
    stopSending();
    statusTimer_->stop();
    // Closing the port reports how many bytes it never wrote; a count above zero is shown as a
    // warning.
    if (const CloseResult closed = link_.CloseByPortType(); closed.unsentBytes > 0)
        ShowMessage(this, "Exit", QString::fromStdString(Texts::UnsentBytes(closed.unsentBytes)), MsgIcon::Warning);
    event->accept();
}

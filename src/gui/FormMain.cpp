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
const QString AppName = FromText(Texts::AppName);
// A printer that never stops talking must not keep a command from its turn.

} // namespace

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
    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Panel1, 1);
    column->addWidget(Panel2, 1);
    setCentralWidget(client);

    maintenance_ = std::make_unique<MaintenanceCommands>(link_, *this, btnResert,
                                                         [this] { showDownload(DownloadKind::Firmware); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connectHandlers();

    m_commonMode->setEnabled(false);
    Bt_commmode->setEnabled(false);
    BT_rwMode->setEnabled(false);
    m_previous->setEnabled(false);
    link_.PortOpen = false;
    portSettings_.LastConnection = LoadLastConnection();

    // The first-start size is the smallest; the window may grow from there.
    resize(ClientWidth, menuBar()->sizeHint().height() + ClientHeight);
    setMinimumSize(size());
    setWindowHeightForStatusBar();
    applyLayout(false);
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    Timer1Timer();
    Timer1->start();
}

TMainForm::~TMainForm()
{
    // Both workers post to this window: they end before it goes.
    receive_.stop();
    sendThread_.reset();
}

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

    on(m_previous, &TMainForm::m_previousClick);
    on(m_next, &TMainForm::m_nextClick);
    on(m_open, &TMainForm::m_openClick);
    on(m_save, &TMainForm::m_saveClick);
    on(m_saveAs, &TMainForm::m_saveAsClick);
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    on(m_portSet, &TMainForm::m_portSetClick);
    on(m_send, &TMainForm::m_sendClick);
    command(m_restore, btnResert, &MaintenanceCommands::btnResertClick);
    command(m_checkSelf, btnCheckSelf, &MaintenanceCommands::btnCheckSelfClick);
    command(m_upgrade, nullptr, &MaintenanceCommands::UpgradeFirmwareClick);
    command(m_version, btnQueryVersion, &MaintenanceCommands::btnQueryVersionClick);
    command(m_queryFont, BtQurityZK, &MaintenanceCommands::BtQurityZKClick);
    command(m_queryLogo, BtQurityWT, &MaintenanceCommands::BtQurityWTClick);
    on(m_soh, &TMainForm::BtSOHClick);
    on(m_stx, &TMainForm::BtSTXClick);
    on(m_cr, &TMainForm::BtCRClick);
    onButton(BtSOH, &TMainForm::BtSOHClick);
    onButton(BtSTX, &TMainForm::BtSTXClick);
    onButton(BtCR, &TMainForm::BtCRClick);
    connect(m_cut, &QAction::triggered, MemoSend, &QPlainTextEdit::cut);
    connect(m_copy, &QAction::triggered, MemoSend, &QPlainTextEdit::copy);
    connect(m_paste, &QAction::triggered, MemoSend, &QPlainTextEdit::paste);
    on(m_commonMode, &TMainForm::m_commonModeClick);
    on(Bt_commmode, &TMainForm::m_commonModeClick);
    on(BT_rwMode, &TMainForm::BT_rwModeClick);
    on(m_statusBar, &TMainForm::m_statusBarClick);
    on(m_setEeprom, &TMainForm::m_setEepromClick);
    on(m_downLoad, &TMainForm::m_downLoadClick);
    connect(m_help, &QAction::triggered, this, [] { ShowHelp(); });
    on(m_about, &TMainForm::m_aboutClick);
    connect(Cb_ShowHex, &QCheckBox::toggled, this, &TMainForm::Cb_ShowHexClick);
    connect(Cb_ShowHex1, &QCheckBox::toggled, this, &TMainForm::Cb_ShowHex1Click);
    onButton(Button9, &TMainForm::Button9Click);
    onButton(B_ReceiveSave, &TMainForm::B_ReceiveSaveClick);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
}

// ---- MainWindowHost

void TMainForm::setPortStatus(const QString& text)
{
    statusPort->setText(text);
}

void TMainForm::setStatusDetail(const QString& text)
{
    statusDetail->setText(text);
}

void TMainForm::portConnected(bool parallel)
{
    // The parallel channel receives nothing: no receive area, no queries.
    if (parallel && ReceiveAreaShown)
        m_commonModeClick();
    for (QAction* action : {m_commonMode, BT_rwMode, m_version, m_queryFont, m_queryLogo})
        action->setEnabled(!parallel);
    for (QToolButton* button : {btnQueryVersion, BtQurityZK, BtQurityWT})
        button->setEnabled(!parallel);
    if (!parallel)
        Bt_commmode->setEnabled(true);
}

void TMainForm::portConnectFailed()
{
    BT_rwMode->setEnabled(false);
}

void TMainForm::stopReceiveThread()
{
    receive_.stop();
}

void TMainForm::startReceiveThread()
{
    receive_.start();
}

void TMainForm::DrainToReceiveArea()
{
    // One reader at a time, and whatever was read earlier lands first.
    const bool wasPolling = receive_.running();
    receive_.stop();
    appendReceived();
    if (const ByteString drained = DrainInput(link_); !drained.empty())
        appendToReceiveArea(drained);
    if (wasPolling)
        receive_.start();
}

// ---- Receive area

void TMainForm::appendReceived()
{
    const ByteString got = receive_.takeLastReceived();
    if (!got.empty())
        appendToReceiveArea(got);
}

void TMainForm::appendToReceiveArea(ByteView bytes)
{
    const ReceiveLog::Change change = receiveLog_.append(bytes);
    MemoRecive->appendAtEnd8(change.dropChars, change.text);
}

void TMainForm::clearReceiveArea()
{
    receive_.clearLastReceived();
    receiveLog_.clear();
    MemoRecive->clear();
}

void TMainForm::Button9Click()
{
    clearReceiveArea();
}

void TMainForm::Cb_ShowHex1Click(bool ticked)
{
    appendReceived();
    receiveLog_.setHexView(ticked);
    MemoRecive->setText8(receiveLog_.render());
    MemoRecive->moveCursor(QTextCursor::End);
}

void TMainForm::B_ReceiveSaveClick()
{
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
    ReceiveAreaShown = true;
    startReceiveThread();
    if (link_.PortOpen)
        BT_rwMode->setVisible(false);
    Bt_commmode->setVisible(true);
    m_commonMode->setChecked(true);
}

void TMainForm::m_commonModeClick()
{
    if (ReceiveAreaShown) {
        applyLayout(false);
        if (link_.PortType == PortSerial && link_.PortOpen) {
            m_commonMode->setEnabled(true);
            Bt_commmode->setEnabled(true);
        }
        ReceiveAreaShown = false;
        stopReceiveThread();
        appendReceived();
        m_commonMode->setChecked(false);
        BT_rwMode->setVisible(true);
        Bt_commmode->setVisible(false);
    } else {
        applyLayout(true);
        ReceiveAreaShown = true;
        startReceiveThread();
        m_commonMode->setChecked(true);
        Bt_commmode->setVisible(true);
        BT_rwMode->setVisible(false);
    }
}

// ---- Send area

void TMainForm::showPageText(const ByteString& text)
{
    MemoSend->setText8(text);
    showPage->setText(QString::fromStdString(PageLabel(pages.CurrentPage)));
    m_next->setEnabled(pages.canGoNext());
    m_previous->setEnabled(pages.canGoPrevious());
}

void TMainForm::m_nextClick()
{
    ByteString text;
    if (const int code = pages.turnPage(+1, MemoSend->text8(), Cb_ShowHex->isChecked(), text); code < 0) {
        ShowMessage(this, AppName, PageCheckMessage(code), MsgIcon::Error);
        return;
    }
    showPageText(text);
    MemoSend->setFocus();
}

void TMainForm::m_previousClick()
{
    ByteString text;
    if (const int code = pages.turnPage(-1, MemoSend->text8(), Cb_ShowHex->isChecked(), text); code < 0) {
        ShowMessage(this, AppName, PageCheckMessage(code), MsgIcon::Error);
        return;
    }
    showPageText(text);
}

void TMainForm::Cb_ShowHexClick(bool ticked)
{
    const HexToggleResult result = pages.hexBoxToggled(ticked, MemoSend->text8());
    switch (result.outcome) {
    case HexToggle::Ignored:
        return;
    case HexToggle::ToHex:
    case HexToggle::ToText:
        MemoSend->setText8(result.text);
        MemoSend->moveCursor(QTextCursor::End);
        return;
    case HexToggle::Refused:
        ShowMessage(this, AppName, PageCheckMessage(result.code), MsgIcon::Error);
        Cb_ShowHex->setChecked(true);
        return;
    }
}

void TMainForm::insertControlCharacter(const char* hex, const char* text)
{
    MemoSend->insertAtCaret8(Cb_ShowHex->isChecked() ? hex : text);
    MemoSend->setFocus();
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
    MemoSend->setText8(PageFromBytes(*bytes, Cb_ShowHex->isChecked()));
    pages.markSaved(*bytes);
}

QString TMainForm::askSaveName()
{
    QString filter = TextFileFilter;
    const QString chosen = prompts().saveFileName(this, FromText(Texts::SaveAsCaption), CommandFileFilter, &filter);
    if (chosen.isEmpty())
        return {};
    return SaveNameFor(chosen, filter == TextFileFilter);
}

bool TMainForm::saveBytes(const ByteString& bytes, const QString& fileName)
{
    if (WriteCommandFile(fileName, bytes))
        return true;
    ShowAppError(this, FromText(Texts::UnableToWrite) + fileName);
    return false;
}

void TMainForm::saveShownPage(bool rememberName)
{
    ByteString bytes;
    if (const int code = PageBytes(MemoSend->text8(), Cb_ShowHex->isChecked(), bytes); code < 0) {
        ShowMessage(this, AppName, SaveCheckMessage(code), MsgIcon::Error);
        return;
    }
    QString name = rememberName ? QString::fromStdString(pages.SaveFileName) : QString();
    if (name.isEmpty()) {
        name = askSaveName();
        if (name.isEmpty())
            return;
        if (rememberName)
            pages.SaveFileName = name.toStdString();
    }
    if (saveBytes(bytes, name))
        pages.markSaved(bytes);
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
    if (sending())
        return;
    if (!link_.PortOpen) {
        ShowMessage(this, FromText(Texts::SendCaption), PortFirst, MsgIcon::None);
        return;
    }
    if (MemoSend->isEmpty()) {
        ShowMessage(this, FromText(Texts::SendCaption), FromText(Texts::NoDataToSend), MsgIcon::None);
        return;
    }
    ByteString bytes;
    if (const int code = PageBytes(MemoSend->text8(), Cb_ShowHex->isChecked(), bytes); code < 0) {
        ShowMessage(this, FromText(Texts::SendCaption), SendCheckMessage(code), MsgIcon::Error);
        return;
    }
    if (bytes.empty())
        return;
    m_send->setEnabled(false);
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
    sendThread_.reset();
    m_send->setEnabled(true);
    if (writeFailed)
        ShowMessage(this, AppName, FromText(Texts::SendFailed), MsgIcon::None);
}

void TMainForm::stopSending()
{
    if (!sendThread_)
        return;
    sendThread_->stop();  // skips the bytes not yet written and waits
    const size_t pageSize = sendThread_->pageSize();
    const size_t sent = sendThread_->bytesSent();
    sendThread_.reset();
    m_send->setEnabled(true);
    if (sent < pageSize)
        ShowMessage(this, "Send",
                    QString("The Print was stopped: %1 of %2 bytes of the page were sent.").arg(sent).arg(pageSize),
                    MsgIcon::Warning);
}

// ---- Dialogs

void TMainForm::m_portSetClick()
{
    stopSending();  // the dialog closes the port; no writer may still hold it
    if (ReceiveAreaShown)
        stopReceiveThread();
    ShowPortSetDialog(link_, portSettings_, *this);
    if (ReceiveAreaShown)
        startReceiveThread();
    if (link_.PortType == PortUsbApi && ReceiveAreaShown)
        m_commonModeClick();
}

void TMainForm::m_setEepromClick()
{
    if (!link_.PortOpen) {
        ShowMessage(this, FromText(Texts::ConfigEepromCaption), PortFirst, MsgIcon::Information);
        return;
    }
    stopSending();  // a page's bytes must not split the window's read and write commands
    if (ReceiveAreaShown)
        stopReceiveThread();
    DrainToReceiveArea();
    ShowEepromWindow(link_, configState_, portSettings_, *this);
    clearReceiveArea();
    if (ReceiveAreaShown)
        startReceiveThread();
}

void TMainForm::m_downLoadClick()
{
    showDownload(DownloadKind::File);
}

void TMainForm::showDownload(DownloadKind kind)
{
    if (!link_.PortOpen) {
        ShowMessage(this, "Download", PortFirst, MsgIcon::None);
        return;
    }
    stopSending();  // a page's bytes must not mix into the file
    if (ReceiveAreaShown)
        stopReceiveThread();
    ShowDownloadDialog(link_, kind, this);
    if (ReceiveAreaShown)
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
    statusBar()->setVisible(m_statusBar->isChecked());
    setWindowHeightForStatusBar();
}

void TMainForm::Timer1Timer()
{
    statusTime->setText("  Time: " + QTime::currentTime().toString("hh:mm:ss"));
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    m_paste->setEnabled(clipboard && clipboard->hasText());
    const bool selected = MemoSend->textCursor().hasSelection();
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    QString question = "Are you sure to exit Lumetra?";
    const std::string unsaved = UnsavedPagesNote(pages.unsavedPages(MemoSend->text8(), Cb_ShowHex->isChecked()));
    if (!unsaved.empty())
        question += "\r" + QString::fromStdString(unsaved);
    if (prompts().message(this, "Exit", question, MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok) {
        event->ignore();
        return;
    }
    receive_.stop();
    stopSending();
    Timer1->stop();
    if (const CloseResult closed = link_.CloseByPortType(); closed.unsentBytes > 0)
        ShowMessage(this, "Exit", QString::fromStdString(Texts::UnsentBytes(closed.unsentBytes)), MsgIcon::Warning);
    event->accept();
}

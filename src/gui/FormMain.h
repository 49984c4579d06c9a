#pragma once
// The main window: the paged send area and its command files, the receive
// area that the receive thread fills, Print, the maintenance commands, and the
// doors to the port, EEPROM and download dialogs.
#include <memory>

#include <QMainWindow>

#include "config/ConfigState.h"
#include "gui/PortSetState.h"
#include "terminal/ReceiveThread.h"
#include "gui/MainWindowHost.h"
#include "terminal/ReceiveLog.h"
#include "terminal/SendPages.h"

class ByteTextEdit;
class ElidedLabel;
class MaintenanceCommands;
class PortLink;
class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class Send_Thread;
enum class DownloadKind;

class TMainForm : public QMainWindow, public MainWindowHost {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 723;
    static constexpr int ClientHeight = 499;
    // How much lower the window gets when "Show S&tatus Bar" hides the bar.
    static constexpr int StatusBarRoom = 545 - 520;

    explicit TMainForm(PortLink& link, QWidget* parent = nullptr);
    ~TMainForm() override;

    // MainWindowHost
    QWidget* hostWindow() override { return this; }
    void setPortStatus(const QString& text) override;
    void setStatusDetail(const QString& text) override;
    void portConnected(bool parallel) override;
    void portConnectFailed() override;
    bool receiveAreaShown() const override { return receiveAreaShown_; }
    void stopReceiveThread() override;
    void startReceiveThread() override;
    void DrainToReceiveArea() override;

    bool sending() const { return sendThread_ != nullptr; }
    // Every byte the receive area holds, and its view.
    const ReceiveLog& receiveLog() const { return receiveLog_; }

    // What the user does, for code that drives the window (tests, screenshots).
    // Shows the receive area (as "Show Receive Area" does) or hides it.
    void showReceiveArea(bool shown);
    // "&Print": sends the shown page.
    void print();
    // The send area's text in its current view, as the user typed it.
    void setPageText(ByteView text);
    ByteString pageText() const;
    int currentPage() const { return pages_.CurrentPage; }
    // Ticks "Hex Format" over the receive area.
    void chooseReceiveHexView(bool hex);

protected:
    void closeEvent(QCloseEvent* event) override;  // the close query
    void resizeEvent(QResizeEvent* event) override;

private:
    // Handlers, by the names of the controls they serve.
    void m_previousClick();
    void m_nextClick();
    void m_openClick();
    void m_saveClick();
    void m_saveAsClick();
    void m_portSetClick();
    void m_sendClick();
    void BtSOHClick();
    void BtSTXClick();
    void BtCRClick();
    void m_commonModeClick();
    void BT_rwModeClick();
    void m_statusBarClick();
    void m_setEepromClick();
    void m_downLoadClick();
    void m_aboutClick();
    void Cb_ShowHexClick(bool ticked);
    void Cb_ShowHex1Click(bool ticked);
    void Button9Click();
    void B_ReceiveSaveClick();
    void Timer1Timer();

    void buildActions();
    void buildMenus();
    void buildToolBars();
    void buildSendPanel();
    void buildReceivePanel();
    void buildStatusBar();
    void connectHandlers();
    void applyLayout(bool receiveShown);
    void setWindowHeightForStatusBar();

    // Moves what the receive thread has read into the receive area.
    void appendReceived();
    void showPageText(const ByteString& text);
    void insertControlCharacter(const char* hex, const char* text);
    void appendToReceiveArea(ByteView bytes);
    void clearReceiveArea();
    bool saveBytes(const ByteString& bytes, const QString& fileName);
    QString askSaveName();
    void saveShownPage(bool rememberName);
    void stopSending();
    void showDownload(DownloadKind kind);
    void sendFinished(int generation, bool writeFailed);

    PortLink& link_;
    PortSetState portSettings_;
    ConfigState configState_;
    ReceiveChannel receive_;
    ReceiveLog receiveLog_;
    std::unique_ptr<Send_Thread> sendThread_;
    int sendGeneration_ = 0;  // tells a finished send from one that was stopped
    std::unique_ptr<MaintenanceCommands> maintenance_;

    // Window state.
    bool receiveAreaShown_ = false;
    SendPageStore pages_;

    // Menu items and toolbar buttons; each carries its designer name as its object name.
    QAction* previousAction_;
    QAction* nextAction_;
    QAction* openAction_;
    QAction* saveAction_;
    QAction* saveAsAction_;
    QAction* exitAction_;
    QAction* portSetAction_;
    QAction* printAction_;
    QAction* restoreAction_;
    QAction* testPageAction_;
    QAction* upgradeAction_;
    QAction* sohAction_;
    QAction* stxAction_;
    QAction* crAction_;
    QAction* cutAction_;
    QAction* copyAction_;
    QAction* pasteAction_;
    QAction* receiveAreaAction_;  // "S&how Receive Area", a check item
    QAction* statusBarAction_;
    QAction* eepromAction_;
    QAction* downloadAction_;
    QAction* versionAction_;
    QAction* queryFontAction_;
    QAction* queryBitmapAction_;
    QAction* helpAction_;
    QAction* aboutAction_;
    // The upper toolbar runs the menu's actions; these two have their own.
    QAction* hideReceiveAction_;  // "Hide Receive Area": the same handler as receiveAreaAction_
    QAction* showReceiveAction_;  // "Show Receive Area"
    QToolButton* restoreButton_;
    QToolButton* testPageButton_;
    QToolButton* versionButton_;
    QToolButton* queryFontButton_;
    QToolButton* queryBitmapButton_;

    // Send panel.
    QWidget* sendPanel_;
    QLabel* sendAreaLabel_;
    QCheckBox* sendHexBox_;
    ByteTextEdit* sendArea_;
    QLabel* controlCharacterLabel_;
    QPushButton* sohButton_;
    QPushButton* stxButton_;
    QPushButton* crButton_;
    QLabel* pageLabel_;
    // Receive panel.
    QWidget* receivePanel_;
    QLabel* receiveAreaLabel_;
    QCheckBox* receiveHexBox_;
    ByteTextEdit* receiveArea_;
    QPushButton* clearButton_;         // "Clear"
    QPushButton* saveReceivedButton_;  // "Save"
    // Status bar panels 0 (port), 1 (detail) and 2 (time).
    ElidedLabel* portPanel_;
    ElidedLabel* detailPanel_;
    QLabel* timePanel_;
    QTimer* statusTimer_;
};

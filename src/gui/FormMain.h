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
    bool receiveAreaShown() const override { return ReceiveAreaShown; }
    void stopReceiveThread() override;
    void startReceiveThread() override;
    void DrainToReceiveArea() override;

    bool sending() const { return sendThread_ != nullptr; }
    // Every byte the receive area holds, and its view.
    const ReceiveLog& receiveLog() const { return receiveLog_; }

    // Window state.
    bool ReceiveAreaShown = false;
    SendPageStore pages;

    // Menu items and toolbar buttons, by their designer names.
    QAction* m_previous;
    QAction* m_next;
    QAction* m_open;
    QAction* m_save;
    QAction* m_saveAs;
    QAction* m_exit;
    QAction* m_portSet;
    QAction* m_send;
    QAction* m_restore;
    QAction* m_checkSelf;
    QAction* m_upgrade;
    QAction* m_soh;
    QAction* m_stx;
    QAction* m_cr;
    QAction* m_cut;
    QAction* m_copy;
    QAction* m_paste;
    QAction* m_commonMode;  // "S&how Receive Area", a check item
    QAction* m_statusBar;
    QAction* m_setEeprom;
    QAction* m_downLoad;
    QAction* m_version;
    QAction* m_queryFont;
    QAction* m_queryLogo;
    QAction* m_help;
    QAction* m_about;
    // The upper toolbar runs the menu's actions; these two have their own.
    QAction* Bt_commmode;  // "Hide Receive Area": the same handler as m_commonMode
    QAction* BT_rwMode;    // "Show Receive Area"
    QToolButton* btnResert;
    QToolButton* btnCheckSelf;
    QToolButton* btnQueryVersion;
    QToolButton* BtQurityZK;
    QToolButton* BtQurityWT;

    // Send panel.
    QWidget* Panel1;
    QLabel* sendAreaLabel;
    QCheckBox* Cb_ShowHex;
    ByteTextEdit* MemoSend;
    QLabel* controlCharacterLabel;
    QPushButton* BtSOH;
    QPushButton* BtSTX;
    QPushButton* BtCR;
    QLabel* showPage;
    // Receive panel.
    QWidget* Panel2;
    QLabel* receiveAreaLabel;
    QCheckBox* Cb_ShowHex1;
    ByteTextEdit* MemoRecive;
    QPushButton* Button9;        // "Clear"
    QPushButton* B_ReceiveSave;  // "Save"
    // Status bar panels 0 (port), 1 (detail) and 2 (time).
    ElidedLabel* statusPort;
    ElidedLabel* statusDetail;
    QLabel* statusTime;
    QTimer* Timer1;

    // Handlers.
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

    // Moves what the receive thread has read into the receive area.
    void appendReceived();

protected:
    void closeEvent(QCloseEvent* event) override;  // the close query
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBars();
    void buildSendPanel();
    void buildReceivePanel();
    void buildStatusBar();
    void connectHandlers();
    void applyLayout(bool receiveShown);
    void setWindowHeightForStatusBar();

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
};

// The main window's controls, menus, toolbars and its two layouts.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ByteTextEdit.h"
#include "gui/ElidedLabel.h"
#include "gui/FormMain.h"
#include "gui/Prompt.h"
#include "gui/ToolbarIcons.h"
#include "printer/Maintenance.h"
#include "texts/Texts.h"

namespace {

// Where the send panel's controls stand in each layout (panel coordinates).
struct SendPanelLayout {
    // panelHeight may be 0, but memoTop and memoHeight always give the send area's top and height,
    // and buttonsTop and labelsTop give the control-character row. Each of these is placed for the
    // first-start size, and applyLayout moves them down by the send area's share of any extra
    // height.
    int panelHeight;  // 0: the panel fills the client area
    int memoTop;
    int memoHeight;
    int buttonsTop;
    int labelsTop;
};
// With the receive area hidden, the panel has no fixed height and the send area ends at 24 + 315 =
// 339. The buttons stand from 345; when shown, the panel is fixed at 200 pixels, the send area
// ends at 168 and the buttons run from 173 to 198.
constexpr SendPanelLayout HiddenReceiveLayout{0, 24, 315, 345, 350};
constexpr SendPanelLayout ShownReceiveLayout{200, 24, 144, 173, 177};

constexpr int Margin = 8;
constexpr int ButtonWidth = 64;
constexpr int ButtonHeight = 25;
constexpr int LabelHeight = 17;
constexpr int HexBoxWidth = 100;
// The page label's left edge at the first-start width; applyLayout shifts it right by the extra
// width, so it keeps its distance from the right edge.
constexpr int PageLabelLeft = 560;

// Each action is owned by the window and named so that code driving the window can find it. The
// default empty key sequence leaves the action without a shortcut.
QAction* NewAction(QObject* owner, const char* name, const QString& text,
                   const QKeySequence& shortcut = {})
{
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

// Both the send and the receive areas use this font.
QFont MemoFont()
{
    QFont font("Arial", 10);
    font.setBold(true);
    return font;
}

} // namespace

// Only creates, names and sets the check state of the actions. buildMenus and buildToolBars place
// these same pointers, so this must run first, and a menu item and its toolbar button share one
// action and its enabled state.
void TMainForm::buildActions()
{
    previousAction_ = NewAction(this, "m_previous", "Previous");
    nextAction_ = NewAction(this, "m_next", "Next");
    openAction_ = NewAction(this, "m_open", "&Open", QKeySequence("Ctrl+O"));
    saveAction_ = NewAction(this, "m_save", "&Save", QKeySequence("Ctrl+S"));
    saveAsAction_ = NewAction(this, "m_saveAs", "Save As...");
    exitAction_ = NewAction(this, "m_exit", "Exit", QKeySequence("Ctrl+Q"));
    portSetAction_ = NewAction(this, "m_portSet", "Port S&et", QKeySequence("Ctrl+M"));
    // The Print item carries the name m_send, the control that m_sendClick serves.
    printAction_ = NewAction(this, "m_send", "&Print", QKeySequence("Ctrl+P"));
    restoreAction_ = NewAction(this, "m_restore", "&Restore Printer", QKeySequence("Ctrl+R"));
    testPageAction_ = NewAction(this, "m_checkSelf", "Print Test Page");
    upgradeAction_ = NewAction(this, "m_upgrade", "Upgrade Firmware ");
    sohAction_ = NewAction(this, "m_soh", "SOH", QKeySequence("Ctrl+F1"));
    stxAction_ = NewAction(this, "m_stx", "STX", QKeySequence("Ctrl+F2"));
    crAction_ = NewAction(this, "m_cr", "CR", QKeySequence("Ctrl+F3"));
    cutAction_ = NewAction(this, "m_cut", "C&ut", QKeySequence("Ctrl+X"));
    copyAction_ = NewAction(this, "m_copy", "&Copy", QKeySequence("Ctrl+C"));
    pasteAction_ = NewAction(this, "m_paste", "P&aste", QKeySequence("Ctrl+V"));
    // It starts unchecked, matching receiveAreaShown_ starting false.
    receiveAreaAction_ = NewAction(this, "m_commonMode", "S&how Receive Area", QKeySequence("Ctrl+G"));
    receiveAreaAction_->setCheckable(true);
    // It starts checked; setWindowHeightForStatusBar reads this check to choose the smallest
    // window height.
    statusBarAction_ = NewAction(this, "m_statusBar", "Show S&tatus Bar", QKeySequence("Ctrl+W"));
    statusBarAction_->setCheckable(true);
    statusBarAction_->setChecked(true);
    eepromAction_ = NewAction(this, "m_setEeprom", "Config &EEPROM", QKeySequence("Ctrl+E"));
    downloadAction_ = NewAction(this, "m_downLoad", "&DownLoad", QKeySequence("Ctrl+D"));
    // These captions come from the command table, the same text that MaintenanceCommands uses for
    // its message box titles.
    versionAction_ = NewAction(this, "m_version", FromText(QueryVersionCommand.caption));
    queryFontAction_ = NewAction(this, "m_queryFont", FromText(QueryFontCommand.caption));
    queryBitmapAction_ = NewAction(this, "m_queryLogo", FromText(QueryBitmapCommand.caption));
    helpAction_ = NewAction(this, "m_help", "Help", QKeySequence(Qt::Key_F1));
    aboutAction_ = NewAction(this, "m_about", "&About...");

    // These two exist only on the upper toolbar; they appear in no menu.
    hideReceiveAction_ = NewAction(this, "Bt_commmode", "Hide Receive Area");
    showReceiveAction_ = NewAction(this, "BT_rwMode", "Show Receive Area");
}

void TMainForm::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({previousAction_, nextAction_, openAction_, saveAction_, saveAsAction_});
    file->addSeparator();
    file->addAction(exitAction_);

    QMenu* setting = menuBar()->addMenu("&Setting");
    setting->addActions({portSetAction_, printAction_});
    setting->addSeparator();
    setting->addActions({restoreAction_, testPageAction_, upgradeAction_});
    setting->addSeparator();
    setting->addActions({sohAction_, stxAction_, crAction_});

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addActions({cutAction_, copyAction_, pasteAction_});

    QMenu* view = menuBar()->addMenu("&View");
    view->addAction(receiveAreaAction_);
    view->addSeparator();
    view->addAction(statusBarAction_);

    QMenu* tool = menuBar()->addMenu("&Tool");
    tool->addActions({eepromAction_, downloadAction_});
    tool->addSeparator();
    tool->addActions({versionAction_, queryFontAction_, queryBitmapAction_});

    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({helpAction_, aboutAction_});
}

void TMainForm::buildToolBars()
{
    // Toolbar buttons carry the menu's actions, so the hint is the action's
    // tool tip; the menu items keep their own captions.
    struct Button {
        QAction* action;
        ToolbarGlyph glyph;
        const char* name;
        const char* hint;
    };
    // A null action marks a separator; its other fields are never read.
    const Button buttons[] = {
        {previousAction_, ToolbarGlyph::Previous, "Tb_previous", "Previous"},
        {nextAction_, ToolbarGlyph::Next, "Tb_next", "Next"},
        {openAction_, ToolbarGlyph::Open, "Tb_open", "Open"},
        {saveAction_, ToolbarGlyph::Save, "Tb_Save", "Save"},
        {nullptr, {}, nullptr, nullptr},
        {portSetAction_, ToolbarGlyph::PortSet, "Tb_PortSet", Texts::PortSetTitle.data()},
        {printAction_, ToolbarGlyph::Print, "Tb_Send", "Print"},
        {eepromAction_, ToolbarGlyph::ConfigEeprom, "Tb_SetEEp", Texts::ConfigEepromCaption.data()},
        {downloadAction_, ToolbarGlyph::DownLoad, "TbDownLoad", "DownLoad"},
        {nullptr, {}, nullptr, nullptr},
        {hideReceiveAction_, ToolbarGlyph::HideReceiveArea, "Bt_commmode", "Hide Receive Area"},
        {showReceiveAction_, ToolbarGlyph::ShowReceiveArea, "BT_rwMode", "Show Receive Area"},
        {nullptr, {}, nullptr, nullptr},
    };

    QToolBar* upper = addToolBar("Tools");
    upper->setObjectName("ToolBar1");
    upper->setIconSize(QSize(32, 32));
    for (const Button& b : buttons) {
        if (!b.action) {
            upper->addSeparator();
            continue;
        }
        // The icon is set on the shared action, so a menu item can show it as well.
        b.action->setIcon(ToolbarIcon(b.glyph));
        b.action->setToolTip(b.hint);
        upper->addAction(b.action);
        // widgetForAction gives the tool button that Qt made for the action, which then takes the
        // designer name rather than the action's.
        upper->widgetForAction(b.action)->setObjectName(b.name);
    }
    // Only "Show Receive Area" is offered at start, because the receive area starts hidden.
    hideReceiveAction_->setVisible(false);

    // The break puts the commands toolbar on its own row below the upper one.
    addToolBarBreak();
    QToolBar* commands = addToolBar("Commands");
    commands->setObjectName("ToolBar2");
    // These buttons are plain tool buttons with no action behind them, so a click does nothing
    // until a handler is connected to the button itself.
    const auto textButton = [&](const char* name, const char* caption) {
        auto* button = new QToolButton(commands);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        commands->addWidget(button);
        return button;
    };
    restoreButton_ = textButton("btnResert", "Restore Printer");
    testPageButton_ = textButton("btnCheckSelf", "Print Test Page");
    versionButton_ = textButton("btnQueryVersion", QueryVersionCommand.caption.data());
    queryFontButton_ = textButton("BtQurityZK", QueryFontCommand.caption.data());
    queryBitmapButton_ = textButton("BtQurityWT", QueryBitmapCommand.caption.data());

    // Neither bar can be moved, floated or hidden from a context menu, so the space above the
    // client area stays fixed.
    for (QToolBar* bar : {upper, commands}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

// The panel has no layout: its controls stand at absolute places. Here only the label and the hex
// box get a place; the send area, the control-character row and the page label wait for
// applyLayout.
void TMainForm::buildSendPanel()
{
    sendPanel_ = new QWidget;
    sendPanel_->setObjectName("Panel1");
    sendAreaLabel_ = new QLabel("Send Area:", sendPanel_);
    sendAreaLabel_->setGeometry(Margin, 4, 120, LabelHeight);
    sendHexBox_ = new QCheckBox("Hex Format", sendPanel_);
    sendHexBox_->setObjectName("Cb_ShowHex");
    // Right-aligned for the first-start width, at 723 - 8 - 100 = 615; applyLayout moves it right
    // by the extra width.
    sendHexBox_->setGeometry(ClientWidth - Margin - HexBoxWidth, 2, HexBoxWidth, 20);
    sendArea_ = new ByteTextEdit(sendPanel_);
    sendArea_->setObjectName("MemoSend");
    sendArea_->setFont(MemoFont());
    sendArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    controlCharacterLabel_ = new QLabel("Control Character:", sendPanel_);
    controlCharacterLabel_->setObjectName("controlCharacterLabel");
    sohButton_ = new QPushButton("<SOH>", sendPanel_);
    sohButton_->setObjectName("BtSOH");
    stxButton_ = new QPushButton("<STX>", sendPanel_);
    stxButton_->setObjectName("BtSTX");
    crButton_ = new QPushButton("<CR>", sendPanel_);
    crButton_->setObjectName("BtCR");
    pageLabel_ = new QLabel(FirstPageLabel, sendPanel_);
    pageLabel_->setObjectName("showPage");
    for (QPushButton* b : {sohButton_, stxButton_, crButton_})
        b->setFocusPolicy(Qt::NoFocus);  // the caret stays where the byte goes
}

void TMainForm::buildReceivePanel()
{
    receivePanel_ = new QWidget;
    receivePanel_->setObjectName("Panel2");
    receiveAreaLabel_ = new QLabel("Receive Area:");
    receiveHexBox_ = new QCheckBox("Hex Format");
    receiveHexBox_->setObjectName("Cb_ShowHex1");
    receiveHexBox_->setFixedWidth(HexBoxWidth);
    receiveArea_ = new ByteTextEdit;
    receiveArea_->setObjectName("MemoRecive");
    receiveArea_->setFont(MemoFont());
    receiveArea_->setReadOnly(true);
    receiveArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    clearButton_ = new QPushButton("Clear");
    clearButton_->setObjectName("Button9");
    saveReceivedButton_ = new QPushButton("Save");
    saveReceivedButton_->setObjectName("B_ReceiveSave");

    // The receive panel takes what the send panel leaves, so its controls
    // follow its size rather than fixed places.
    auto* grid = new QGridLayout(receivePanel_);
    grid->setContentsMargins(Margin, 4, Margin, 4);
    grid->setVerticalSpacing(3);
    grid->addWidget(receiveAreaLabel_, 0, 0);
    // The hex box spans columns 2 and 3 over the two buttons; column 1 alone stretches, which
    // keeps the label at the left and Clear and Save at the right edge.
    grid->addWidget(receiveHexBox_, 0, 2, 1, 2, Qt::AlignRight);
    // The receive area spans all four columns and takes every row height the grid can spare.
    grid->addWidget(receiveArea_, 1, 0, 1, 4);
    grid->addWidget(clearButton_, 2, 2);
    grid->addWidget(saveReceivedButton_, 2, 3);
    grid->setColumnStretch(1, 1);
}

void TMainForm::buildStatusBar()
{
    // The port and the detail share the room (the port at least 150 pixels),
    // each shortened in the middle when it does not fit; the time keeps its width.
    const auto panel = [this](ElidedLabel*& label, const char* name, int minimumWidth, int stretch) {
        label = new ElidedLabel;
        label->setObjectName(name);
        label->setMinimumWidth(minimumWidth);
        statusBar()->addWidget(label, stretch);
    };
    // The stretches 3 and 2 split the spare width roughly three to two between the port and the
    // detail, within the port's 150-pixel minimum.
    panel(portPanel_, "statusPort", 150, 3);
    panel(detailPanel_, "statusDetail", 0, 2);
    timePanel_ = new QLabel;
    timePanel_->setObjectName("statusTime");
    statusBar()->addPermanentWidget(timePanel_);
    // The width fits the widest time text plus 8 pixels, so the panel does not change width as the
    // clock text changes.
    timePanel_->setMinimumWidth(timePanel_->fontMetrics().horizontalAdvance("  Time: 00:00:00") + 8);
    statusBar()->setObjectName("MainStatusBar");
    statusBar()->setSizeGripEnabled(false);
    // The port panel starts with the bare port-name label until a connect sets its text.
    portPanel_->setText(FromText(Texts::PortNameLabel));
}

// Example: a window 200 pixels above its minimum height with the receive area shown gives a
// sendExtra of 100. The panel is then 300 high, the send area 244 high, the buttons at 273 and the
// labels at 277; with the area hidden, the send area gets all 200 and is 515 high.
void TMainForm::applyLayout(bool receiveShown)
{
    // The layouts are drawn for the first-start size; room beyond it goes to
    // the send area, shared half and half with the receive area when that shows.
    const int extraWidth = std::max(0, width() - minimumWidth());
    const int extraHeight = std::max(0, height() - minimumHeight());
    const int sendExtra = receiveShown ? extraHeight / 2 : extraHeight;
    const SendPanelLayout& l = receiveShown ? ShownReceiveLayout : HiddenReceiveLayout;
    // A fixed layout height sets the same minimum and maximum, so the panel keeps exactly that
    // height; 0 lifts the maximum, so the panel takes whatever room it is given.
    const int panelHeight = l.panelHeight > 0 ? l.panelHeight + sendExtra : 0;
    sendPanel_->setMinimumHeight(panelHeight);
    sendPanel_->setMaximumHeight(panelHeight > 0 ? panelHeight : QWIDGETSIZE_MAX);
    receivePanel_->setVisible(receiveShown);

    // Panel controls are placed against the first-start client width plus the same surplus.
    const int clientWidth = ClientWidth + extraWidth;
    sendHexBox_->move(clientWidth - Margin - HexBoxWidth, sendHexBox_->y());
    sendArea_->setGeometry(Margin, l.memoTop, clientWidth - 2 * Margin, l.memoHeight + sendExtra);
    const int buttonsTop = l.buttonsTop + sendExtra;
    const int labelsTop = l.labelsTop + sendExtra;
    controlCharacterLabel_->setGeometry(Margin, labelsTop, 110, LabelHeight);
    int left = Margin + 115;
    for (QPushButton* b : {sohButton_, stxButton_, crButton_}) {
        b->setGeometry(left, buttonsTop, ButtonWidth, ButtonHeight);
        left += ButtonWidth + 6;
    }
    // The label's width stays 723 - 560 - 8 = 155 pixels; only its left edge moves.
    pageLabel_->setGeometry(PageLabelLeft + extraWidth, labelsTop, ClientWidth - PageLabelLeft - Margin, LabelHeight);
}

void TMainForm::setWindowHeightForStatusBar()
{
    // At its smallest (and at first start) the window is 545 pixels high with
    // the status bar and 520 without it, whatever height the style gives the
    // bar itself; a larger window keeps its extra room.
    const int extraHeight = std::max(0, height() - minimumHeight());
    // The smallest height is the menu bar's height plus ClientHeight, less StatusBarRoom (25) when
    // the bar is unticked. Toggling the bar therefore moves the minimum by 25 pixels.
    const int smallest = menuBar()->sizeHint().height() + ClientHeight - (statusBarAction_->isChecked() ? 0 : StatusBarRoom);
    setMinimumSize(ClientWidth, smallest);
    // A maximised or full-screen window keeps its size; only its minimum changes. Because
    // extraHeight was measured against the old minimum, a window 100 pixels above it ends 100
    // above the new one.
    if (!isMaximized() && !isFullScreen())
        resize(std::max(width(), ClientWidth), smallest + extraHeight);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first. applyLayout reads width() and height(), so every
    // resize places the send panel's controls again for the new size and the current receive-area
    // state.
    QMainWindow::resizeEvent(event);
    applyLayout(receiveAreaShown_);
}

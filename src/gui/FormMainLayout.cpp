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
    int panelHeight;  // 0: the panel fills the client area
    int memoTop;
    int memoHeight;
    int buttonsTop;
    int labelsTop;
};
constexpr SendPanelLayout HiddenReceiveLayout{0, 24, 315, 345, 350};
constexpr SendPanelLayout ShownReceiveLayout{200, 24, 144, 173, 177};

constexpr int Margin = 8;
constexpr int ButtonWidth = 64;
constexpr int ButtonHeight = 25;
constexpr int LabelHeight = 17;
constexpr int HexBoxWidth = 100;
constexpr int PageLabelLeft = 560;

QAction* NewAction(QObject* owner, const char* name, const QString& text,
                   const QKeySequence& shortcut = {})
{
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

QFont MemoFont()
{
    QFont font("Arial", 10);
    font.setBold(true);
    return font;
}

} // namespace

void TMainForm::buildActions()
{
    m_previous = NewAction(this, "m_previous", "Previous");
    m_next = NewAction(this, "m_next", "Next");
    m_open = NewAction(this, "m_open", "&Open", QKeySequence("Ctrl+O"));
    m_save = NewAction(this, "m_save", "&Save", QKeySequence("Ctrl+S"));
    m_saveAs = NewAction(this, "m_saveAs", "Save As...");
    m_exit = NewAction(this, "m_exit", "Exit", QKeySequence("Ctrl+Q"));
    m_portSet = NewAction(this, "m_portSet", "Port S&et", QKeySequence("Ctrl+M"));
    m_send = NewAction(this, "m_send", "&Print", QKeySequence("Ctrl+P"));
    m_restore = NewAction(this, "m_restore", "&Restore Printer", QKeySequence("Ctrl+R"));
    m_checkSelf = NewAction(this, "m_checkSelf", "Print Test Page");
    m_upgrade = NewAction(this, "m_upgrade", "Upgrade Firmware ");
    m_soh = NewAction(this, "m_soh", "SOH", QKeySequence("Ctrl+F1"));
    m_stx = NewAction(this, "m_stx", "STX", QKeySequence("Ctrl+F2"));
    m_cr = NewAction(this, "m_cr", "CR", QKeySequence("Ctrl+F3"));
    m_cut = NewAction(this, "m_cut", "C&ut", QKeySequence("Ctrl+X"));
    m_copy = NewAction(this, "m_copy", "&Copy", QKeySequence("Ctrl+C"));
    m_paste = NewAction(this, "m_paste", "P&aste", QKeySequence("Ctrl+V"));
    m_commonMode = NewAction(this, "m_commonMode", "S&how Receive Area", QKeySequence("Ctrl+G"));
    m_commonMode->setCheckable(true);
    m_statusBar = NewAction(this, "m_statusBar", "Show S&tatus Bar", QKeySequence("Ctrl+W"));
    m_statusBar->setCheckable(true);
    m_statusBar->setChecked(true);
    m_setEeprom = NewAction(this, "m_setEeprom", "Config &EEPROM", QKeySequence("Ctrl+E"));
    m_downLoad = NewAction(this, "m_downLoad", "&DownLoad", QKeySequence("Ctrl+D"));
    m_version = NewAction(this, "m_version", FromText(QueryVersionCommand.caption));
    m_queryFont = NewAction(this, "m_queryFont", FromText(QueryFontCommand.caption));
    m_queryLogo = NewAction(this, "m_queryLogo", FromText(QueryBitmapCommand.caption));
    m_help = NewAction(this, "m_help", "Help", QKeySequence(Qt::Key_F1));
    m_about = NewAction(this, "m_about", "&About...");

    Bt_commmode = NewAction(this, "Bt_commmode", "Hide Receive Area");
    BT_rwMode = NewAction(this, "BT_rwMode", "Show Receive Area");
}

void TMainForm::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({m_previous, m_next, m_open, m_save, m_saveAs});
    file->addSeparator();
    file->addAction(m_exit);

    QMenu* setting = menuBar()->addMenu("&Setting");
    setting->addActions({m_portSet, m_send});
    setting->addSeparator();
    setting->addActions({m_restore, m_checkSelf, m_upgrade});
    setting->addSeparator();
    setting->addActions({m_soh, m_stx, m_cr});

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addActions({m_cut, m_copy, m_paste});

    QMenu* view = menuBar()->addMenu("&View");
    view->addAction(m_commonMode);
    view->addSeparator();
    view->addAction(m_statusBar);

    QMenu* tool = menuBar()->addMenu("&Tool");
    tool->addActions({m_setEeprom, m_downLoad});
    tool->addSeparator();
    tool->addActions({m_version, m_queryFont, m_queryLogo});

    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({m_help, m_about});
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
    const Button buttons[] = {
        {m_previous, ToolbarGlyph::Previous, "Tb_previous", "Previous"},
        {m_next, ToolbarGlyph::Next, "Tb_next", "Next"},
        {m_open, ToolbarGlyph::Open, "Tb_open", "Open"},
        {m_save, ToolbarGlyph::Save, "Tb_Save", "Save"},
        {nullptr, {}, nullptr, nullptr},
        {m_portSet, ToolbarGlyph::PortSet, "Tb_PortSet", Texts::PortSetTitle.data()},
        {m_send, ToolbarGlyph::Print, "Tb_Send", "Print"},
        {m_setEeprom, ToolbarGlyph::ConfigEeprom, "Tb_SetEEp", Texts::ConfigEepromCaption.data()},
        {m_downLoad, ToolbarGlyph::DownLoad, "TbDownLoad", "DownLoad"},
        {nullptr, {}, nullptr, nullptr},
        {Bt_commmode, ToolbarGlyph::HideReceiveArea, "Bt_commmode", "Hide Receive Area"},
        {BT_rwMode, ToolbarGlyph::ShowReceiveArea, "BT_rwMode", "Show Receive Area"},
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
        b.action->setIcon(ToolbarIcon(b.glyph));
        b.action->setToolTip(b.hint);
        upper->addAction(b.action);
        upper->widgetForAction(b.action)->setObjectName(b.name);
    }
    Bt_commmode->setVisible(false);

    addToolBarBreak();
    QToolBar* commands = addToolBar("Commands");
    commands->setObjectName("ToolBar2");
    const auto textButton = [&](const char* name, const char* caption) {
        auto* button = new QToolButton(commands);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        commands->addWidget(button);
        return button;
    };
    btnResert = textButton("btnResert", "Restore Printer");
    btnCheckSelf = textButton("btnCheckSelf", "Print Test Page");
    btnQueryVersion = textButton("btnQueryVersion", QueryVersionCommand.caption.data());
    BtQurityZK = textButton("BtQurityZK", QueryFontCommand.caption.data());
    BtQurityWT = textButton("BtQurityWT", QueryBitmapCommand.caption.data());

    for (QToolBar* bar : {upper, commands}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
    }
}

void TMainForm::buildSendPanel()
{
    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    sendAreaLabel = new QLabel("Send Area:", Panel1);
    sendAreaLabel->setGeometry(Margin, 4, 120, LabelHeight);
    Cb_ShowHex = new QCheckBox("Hex Format", Panel1);
    Cb_ShowHex->setObjectName("Cb_ShowHex");
    Cb_ShowHex->setGeometry(ClientWidth - Margin - HexBoxWidth, 2, HexBoxWidth, 20);
    MemoSend = new ByteTextEdit(Panel1);
    MemoSend->setObjectName("MemoSend");
    MemoSend->setFont(MemoFont());
    MemoSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    controlCharacterLabel = new QLabel("Control Character:", Panel1);
    BtSOH = new QPushButton("<SOH>", Panel1);
    BtSOH->setObjectName("BtSOH");
    BtSTX = new QPushButton("<STX>", Panel1);
    BtSTX->setObjectName("BtSTX");
    BtCR = new QPushButton("<CR>", Panel1);
    BtCR->setObjectName("BtCR");
    showPage = new QLabel(FirstPageLabel, Panel1);
    showPage->setObjectName("showPage");
    for (QPushButton* b : {BtSOH, BtSTX, BtCR})
        b->setFocusPolicy(Qt::NoFocus);  // the caret stays where the byte goes
}

void TMainForm::buildReceivePanel()
{
    Panel2 = new QWidget;
    Panel2->setObjectName("Panel2");
    receiveAreaLabel = new QLabel("Receive Area:");
    Cb_ShowHex1 = new QCheckBox("Hex Format");
    Cb_ShowHex1->setObjectName("Cb_ShowHex1");
    Cb_ShowHex1->setFixedWidth(HexBoxWidth);
    MemoRecive = new ByteTextEdit;
    MemoRecive->setObjectName("MemoRecive");
    MemoRecive->setFont(MemoFont());
    MemoRecive->setReadOnly(true);
    MemoRecive->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button9 = new QPushButton("Clear");
    Button9->setObjectName("Button9");
    B_ReceiveSave = new QPushButton("Save");
    B_ReceiveSave->setObjectName("B_ReceiveSave");

    // The receive panel takes what the send panel leaves, so its controls
    // follow its size rather than fixed places.
    auto* grid = new QGridLayout(Panel2);
    grid->setContentsMargins(Margin, 4, Margin, 4);
    grid->setVerticalSpacing(3);
    grid->addWidget(receiveAreaLabel, 0, 0);
    grid->addWidget(Cb_ShowHex1, 0, 2, 1, 2, Qt::AlignRight);
    grid->addWidget(MemoRecive, 1, 0, 1, 4);
    grid->addWidget(Button9, 2, 2);
    grid->addWidget(B_ReceiveSave, 2, 3);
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
    panel(statusPort, "statusPort", 150, 3);
    panel(statusDetail, "statusDetail", 0, 2);
    statusTime = new QLabel;
    statusTime->setObjectName("statusTime");
    statusBar()->addPermanentWidget(statusTime);
    statusTime->setMinimumWidth(statusTime->fontMetrics().horizontalAdvance("  Time: 00:00:00") + 8);
    statusBar()->setObjectName("MainStatusBar");
    statusBar()->setSizeGripEnabled(false);
    statusPort->setText(FromText(Texts::PortNameLabel));
}

void TMainForm::applyLayout(bool receiveShown)
{
    // The layouts are drawn for the first-start size; room beyond it goes to
    // the send area, shared half and half with the receive area when that shows.
    const int extraWidth = std::max(0, width() - minimumWidth());
    const int extraHeight = std::max(0, height() - minimumHeight());
    const int sendExtra = receiveShown ? extraHeight / 2 : extraHeight;
    const SendPanelLayout& l = receiveShown ? ShownReceiveLayout : HiddenReceiveLayout;
    const int panelHeight = l.panelHeight > 0 ? l.panelHeight + sendExtra : 0;
    Panel1->setMinimumHeight(panelHeight);
    Panel1->setMaximumHeight(panelHeight > 0 ? panelHeight : QWIDGETSIZE_MAX);
    Panel2->setVisible(receiveShown);

    const int clientWidth = ClientWidth + extraWidth;
    Cb_ShowHex->move(clientWidth - Margin - HexBoxWidth, Cb_ShowHex->y());
    MemoSend->setGeometry(Margin, l.memoTop, clientWidth - 2 * Margin, l.memoHeight + sendExtra);
    const int buttonsTop = l.buttonsTop + sendExtra;
    const int labelsTop = l.labelsTop + sendExtra;
    controlCharacterLabel->setGeometry(Margin, labelsTop, 110, LabelHeight);
    int left = Margin + 115;
    for (QPushButton* b : {BtSOH, BtSTX, BtCR}) {
        b->setGeometry(left, buttonsTop, ButtonWidth, ButtonHeight);
        left += ButtonWidth + 6;
    }
    showPage->setGeometry(PageLabelLeft + extraWidth, labelsTop, ClientWidth - PageLabelLeft - Margin, LabelHeight);
}

void TMainForm::setWindowHeightForStatusBar()
{
    // At its smallest (and at first start) the window is 545 pixels high with
    // the status bar and 520 without it, whatever height the style gives the
    // bar itself; a larger window keeps its extra room.
    const int extraHeight = std::max(0, height() - minimumHeight());
    const int smallest = menuBar()->sizeHint().height() + ClientHeight - (m_statusBar->isChecked() ? 0 : StatusBarRoom);
    setMinimumSize(ClientWidth, smallest);
    if (!isMaximized() && !isFullScreen())
        resize(std::max(width(), ClientWidth), smallest + extraHeight);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    applyLayout(ReceiveAreaShown);
}

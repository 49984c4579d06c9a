// The settings window's layout: the grid of the settings panel, the button
// row and the status bar, at the designer's pixel positions.
#include <string>
#include <vector>

#include <QCheckBox>
#include <QResizeEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include "config/EepromMap.h"
#include "gui/EepromSet.h"
#include "gui/EepromSetField.h"
#include "gui/EepromSetRadioGroup.h"

namespace {

// One option group: its object name (the key for binding and for the address hint), its caption,
// the item texts in index order, how many columns the items fill top to bottom, and its rectangle
// in panel coordinates.
struct GroupLayout {
    const char* name;
    const char* caption;
    std::vector<const char*> items;
    int columns;
    QRect place;  // in the settings panel
};

// Three rows of option groups across the top, then the bit rate.
const GroupLayout Groups[] = {
    {"RgPrnMode", "Print mode", {"Direct thermal ", "Thermal transfer"}, 1, {2, 2, 128, 57}},
    {"RgBuzzer", "Buzzer", {"Open", "Close"}, 1, {134, 2, 70, 57}},
    {"RgPaperType", "Paper type", {"Mark paper", "Continuous paper"}, 1, {208, 2, 136, 57}},
    {"RgExistSensor", "Label in sensor", {"Installed", "Uninstalled"}, 1, {348, 2, 104, 57}},
    {"RgTagSensor", "Mark sensor type", {"Reflective sensor", "Transmissive sensor"}, 1, {456, 2, 154, 57}},
    {"RgAutoCheck", "Auto checkout ", {"Open", "Close"}, 1, {614, 2, 89, 57}},

    {"RgParity", "Parity", {"Odd", "Even", "None"}, 2, {2, 61, 128, 53}},
    {"RgDataBit", "Data bits", {"8", "7"}, 1, {134, 61, 70, 53}},
    {"RgLCDLanguage", "LCD language", {"Chinese", "English"}, 1, {208, 61, 136, 53}},
    {"RgUSBMode", "USB mode", {"API Mode", "Printer Mode"}, 1, {348, 61, 104, 53}},
    {"RgOutPaperMode", "Paper present mode", {"Cut", "Peel off", "Tear off ", "Rewinder"}, 2, {456, 61, 247, 53}},

    {"RgHandShake", "Flow control", {"DTR/DSR", "Xon/Xoff"}, 1, {2, 114, 128, 55}},
    {"RgStopBit", "Stop bits", {"1", "2"}, 1, {134, 114, 70, 55}},
    {"RgLCDRefurbish", "LCD refurbish", {"No", "Yes"}, 1, {208, 114, 136, 55}},
    {"RgSystemUnit", "System unit", {"mm", "Dot", "Inch"}, 2, {348, 114, 104, 55}},
    {"RgBuzzerMode", "Buzzer alarms mode",
     {"The buzzer alarms only one in error", "The buzzer alarms cycle in error"}, 1, {456, 114, 247, 55}},

    {"RgBaudeRate", "Bits per second", {"2400", "4800", "9600", "19200", "38400", "56000", "57600", "115200"},
     2, {2, 169, 198, 92}},
};

// The box that holds the check boxes, in panel coordinates; each check box's place is measured
// from its corner.
const QRect CheckFrame{211, 169, 492, 87};

// One check box: its object name (the binding and hint key), its caption, and its top-left point
// inside CheckFrame; its size comes from adjustSize.
struct CheckLayout {
    const char* name;
    const char* caption;
    QPoint place;  // in the frame
};

// In tab order; the frame's left column holds the first, third, fifth and
// seventh, its right column the others.
const CheckLayout Checks[] = {
    {"CbDoubleBufPrint", "Printer to Double Buffer Mode", {8, 4}},
    {"CbAutoReturn", "Enable auto status return", {314, 4}},
    {"CbSerilCheck", "Communication check", {8, 24}},
    {"CbCheckPrintMap", "Image print in checkout", {314, 24}},
    {"CbErrorPrint", "Error and Reprint function", {8, 44}},
    {"CbRealTimeAllow", "Enable immediate command", {314, 44}},
    {"CbOpenEnterPaper", "Print position fine adjustment when being turned on", {8, 64}},
};

// One edit field with its label: column picks an entry of FieldLeft, and row counts FieldRowSteps
// down from FieldTop.
struct FieldLayout {
    const char* name;
    const char* label;
    int column;
    int row;
};

// In tab order, across the rows.
const FieldLayout Fields[] = {
    {"LabelLen", "Label length:", 0, 0},
    {"FeedSpeed", "Paper feeding speed:", 1, 0},
    {"PeelOffAdjust", "Peel off position adujst:", 2, 0},
    {"PrintSpeed", "Print speed:", 0, 1},
    {"BackFeedSpeed", "Paper back speed:", 1, 1},
    {"TearOffAdjust", "Tear off position adjust:", 2, 1},
    {"HeatTime", "Print darkness:", 0, 2},
    {"PrintXAdjust", "Print X adjust:", 1, 2},
    {"CutterOffAdjust", "Cut position adjust:", 2, 2},
    {"PrintBufferLen", "Set print buffer width:", 0, 3},
    {"PrintYAdjust", "Print Y adjust:", 1, 3},
};

// Row r of the fields sits at FieldTop + r * FieldRowStep, so row 3 is at 267 + 3 * 32 = 363 in
// the panel.
constexpr int FieldTop = 267;
constexpr int FieldRowStep = 32;
constexpr int FieldWidth = 81;
constexpr int FieldHeight = 21;
// Left edges of the three field columns. Each label is LabelWidth wide and ends four pixels before
// its field, so column 0's label spans 4 to 138.
constexpr int FieldLeft[] = {142, 378, 622};
constexpr int LabelWidth = 134;

// The four buttons start at x = 7 and are ButtonStep apart, giving 7, 187, 367 and 547; at 166
// wide that leaves 14 pixels between neighbours.
constexpr int ButtonTop = 416;
constexpr int ButtonHeight = 25;
constexpr int ButtonWidth = 166;
constexpr int ButtonStep = 180;

// Used both for the status bar's first geometry and for the one resizeEvent sets. The panel widths
// apply left to right.
constexpr int StatusHeight = 25;
constexpr int StatusPanelWidths[] = {160, 150, 50};

// "Address:0x" and the entry's two digits.  The print mode's hint has always
// ended in a blank; it is kept so that the hints read as they always have.
QString AddressHint(std::string_view control)
{
    // A control with no map entry falls back to address 0 instead of failing.
    const EepromEntry* entry = EntryOfControl(control);
    QString hint = "Address:0x" + QString::fromStdString(AddressText(entry ? entry->address : 0));
    if (control == "RgPrnMode")
        hint += ' ';
    return hint;
}

}  // namespace

// The order matters. buildButtonRow sets the button members and buildPanel makes the bind calls.
// setTabOrder reads both, so it must run last.
void TFormEeprom::buildLayout()
{
    // The first-start size is the smallest; a larger window centres the
    // panel and its buttons, and the status bar spans the bottom.
    setMinimumSize(ClientWidth, ClientHeight);
    resize(ClientWidth, ClientHeight);
    setFont(QFont("Arial", 9));
    buildButtonRow();
    buildPanel();
    buildStatusBar();
    setTabOrder();
}

// Each direct child is moved by the change in the centring offset, not to an absolute place, so
// the designer positions inside the content are kept. contentOffset_ holds the offset already
// applied, so a later resize moves children only by the difference. The status bar and any
// top-level child are left out of the move, and the status bar is stretched across the bottom
// instead.
void TFormEeprom::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Halving uses integer division: a width 101 pixels over ClientWidth gives an offset of 50,
    // and the odd pixel stays on the right.
    const QPoint offset((width() - ClientWidth) / 2, (height() - ClientHeight) / 2);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != statusBar_ && !child->isWindow())
            child->move(child->pos() + offset - contentOffset_);
    }
    contentOffset_ = offset;
    statusBar_->setGeometry(0, height() - StatusHeight, width(), StatusHeight);
}

void TFormEeprom::buildButtonRow()
{
    // Each entry names the member that receives its button, so one loop both creates each button
    // and stores it.
    struct ButtonLayout {
        QPushButton* TFormEeprom::*member;
        const char* name;
        const char* caption;
    };
    static constexpr ButtonLayout Buttons[] = {
        {&TFormEeprom::readPrinterButton_, "btnReadPrint", "Get Settings From Printer"},
        {&TFormEeprom::writePrinterButton_, "btnSetPrint", "Save Settings To Printer"},
        {&TFormEeprom::importButton_, "btnReadFile", "Import Settings From Files..."},
        {&TFormEeprom::exportButton_, "btnWrintFile", "Export Settings To Files..."},
    };
    // Buttons go left to right from x = 7, one ButtonStep apart.
    int left = 7;
    for (const ButtonLayout& b : Buttons) {
        auto* button = new QPushButton(b.caption, this);
        button->setObjectName(b.name);
        button->setGeometry(left, ButtonTop, ButtonWidth, ButtonHeight);
        // The stored pointers are what setTabOrder later chains first, so this must happen before
        // it runs.
        this->*b.member = button;
        left += ButtonStep;
    }
}

// A raised frame at a fixed place. The groups are created and bound first, then the check boxes,
// then the fields; that order is the panel's part of the tab order.
void TFormEeprom::buildPanel()
{
    panel_ = new QFrame(this);
    panel_->setObjectName("Panel1");
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setGeometry(7, 8, 705, 398);

    for (const GroupLayout& g : Groups) {
        QStringList items;
        // An item's position in g.items becomes its radio button id, which is the index the group
        // reports.
        for (const char* item : g.items)
            items << item;
        // Parented to the panel, so g.place is read in panel coordinates.
        auto* group = new RadioGroup(g.caption, items, g.columns, panel_);
        group->setObjectName(g.name);
        group->setGeometry(g.place);
        group->setToolTip(AddressHint(g.name));
        bind(g.name, group);
    }

    // The check boxes are children of this box, so their c.place points are offsets from
    // CheckFrame's top-left corner.
    auto* frame = new QGroupBox(panel_);
    frame->setGeometry(CheckFrame);
    for (const CheckLayout& c : Checks) {
        auto* box = new QCheckBox(c.caption, frame);
        box->setObjectName(c.name);
        box->move(c.place);
        // The size follows the caption, so the long last caption is not clipped.
        box->adjustSize();
        box->setToolTip(AddressHint(c.name));
        bind(c.name, box);
    }

    for (const FieldLayout& f : Fields) {
        // For PrintXAdjust (column 1, row 2): left is 378 and top is 267 + 2 * 32 = 331. Its label
        // then starts at 378 - 134 - 4 = 240.
        const int top = FieldTop + f.row * FieldRowStep;
        const int left = FieldLeft[f.column];
        auto* label = new QLabel(f.label, panel_);
        label->setGeometry(left - LabelWidth - 4, top, LabelWidth, FieldHeight);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setToolTip(AddressHint(f.name));
        // The field's key filter comes from the model's info for this name. The result is
        // dereferenced without a check, so every name in Fields needs an entry there.
        auto* field = new EepromField(ConfigModel::Info(f.name)->filter, panel_);
        field->setObjectName(f.name);
        field->setGeometry(left, top, FieldWidth, FieldHeight);
        label->setBuddy(field);
        bind(f.name, field);
    }
}

// Three label panels are added left to right. The first, 160 wide, becomes portPanel_ and starts
// with the printer name prefix.
void TFormEeprom::buildStatusBar()
{
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("StatusBar1");
    statusBar_->setSizeGripEnabled(false);
    // Placed for the first-start size; resizeEvent later stretches it to the real window.
    statusBar_->setGeometry(0, ClientHeight - StatusHeight, ClientWidth, StatusHeight);
    // Cleared so the loop can tell the first panel from the others.
    portPanel_ = nullptr;
    for (const int width : StatusPanelWidths) {
        auto* panel = new QLabel(statusBar_);
        panel->setFixedWidth(width);
        statusBar_->addWidget(panel);
        if (!portPanel_)
            portPanel_ = panel;
    }
    portPanel_->setText("Printer Name:");
}

// The buttons first, then the panel row by row: what bound_ lists, in order.
void TFormEeprom::setTabOrder()
{
    // Links each widget after the one before it. previous starts empty, so the first button only
    // opens the chain.
    QWidget* previous = nullptr;
    QList<QWidget*> widgets{readPrinterButton_, writePrinterButton_, importButton_, exportButton_};
    for (const Bound& b : bound_)
        widgets << b.widget;
    for (QWidget* widget : widgets) {
        QList<QWidget*> chain{widget};
        // A radio group is replaced by its buttons, so Tab visits each radio button instead of
        // stopping on the box.
        if (auto* group = qobject_cast<RadioGroup*>(widget)) {
            chain.clear();
            // Ids run in the order the buttons were added, so Tab goes down each column and then
            // to the next column.
            for (int i = 0; i < group->count(); ++i)
                chain << group->button(i);
        }
        for (QWidget* w : chain) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

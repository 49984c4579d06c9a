/*
 * Describes every entry control of the settings window in one constant table, and keeps a
 * per-model state for each control, seeded from that table. The small builders Group, Check and
 * Field fill a ControlInfo with the defaults of their kind. Invisible and Disabled each take one
 * already built and return a changed copy. Controls and Info read the table directly and need no
 * model, while operator[] looks a name up in the model's own map. KeyAccepted and MaxLength turn
 * an edit field's filter into the keys it takes and its length limit.
 */
#include "config/ConfigModel.h"

#include <algorithm>
#include <stdexcept>

namespace {

using enum ControlPage;

// A radio group with `items` choices that starts at `initialChoice`; the members after that keep
// their defaults: not checked, enabled, visible, no filter.
constexpr ControlInfo Group(std::string_view name, ControlPage page, int items, int initialChoice)
{
    return {name, ControlKind::RadioGroup, page, items, initialChoice};
}
// A check box has no items and no choice (-1); only its initial checked state is set, and it stays
// enabled and visible by default.
constexpr ControlInfo Check(std::string_view name, ControlPage page, bool initialChecked)
{
    return {name, ControlKind::CheckBox, page, 0, -1, initialChecked};
}
// An edit field, enabled and visible, with the Hex filter unless Decimal is asked for; the filter
// also decides its typing limit through MaxLength.
constexpr ControlInfo Field(std::string_view name, ControlPage page, EditFilter filter = EditFilter::Hex)
{
    return {name, ControlKind::Edit, page, 0, -1, false, true, true, filter};
}
// The info is taken by value and a changed copy is returned, so the wrapper can be applied to any
// builder's result inside the constant table.
constexpr ControlInfo Invisible(ControlInfo info)
{
    info.visible = false;
    return info;
}
// The constructor copies initialEnabled into each control's state, so a field wrapped here starts
// disabled until code sets its enabled flag.
constexpr ControlInfo Disabled(ControlInfo info)
{
    info.initialEnabled = false;
    return info;
}

// The panel as the window opens; the hidden pages hold values only, so
// their groups start at the first item.
constexpr ControlInfo Table[] = {
    Group("RgPrnMode", Panel1, 2, 1),
    Group("RgBuzzer", Panel1, 2, 0),
    Group("RgPaperType", Panel1, 2, 1),
    Group("RgExistSensor", Panel1, 2, 1),
    Group("RgTagSensor", Panel1, 2, 0),
    Group("RgAutoCheck", Panel1, 2, 1),
    Group("RgParity", Panel1, 3, 2),
    Group("RgDataBit", Panel1, 2, 0),
    Group("RgLCDLanguage", Panel1, 2, 1),
    Group("RgUSBMode", Panel1, 2, 0),
    Group("RgOutPaperMode", Panel1, 4, 0),
    Group("RgHandShake", Panel1, 2, 0),
    Group("RgStopBit", Panel1, 2, 0),
    Group("RgLCDRefurbish", Panel1, 2, 0),
    Group("RgSystemUnit", Panel1, 3, 0),
    Group("RgBuzzerMode", Panel1, 2, 0),
    Group("RgBaudeRate", Panel1, 8, 2),
    Check("CbDoubleBufPrint", Panel1, false),
    Check("CbSerilCheck", Panel1, true),
    Check("CbErrorPrint", Panel1, false),
    Check("CbOpenEnterPaper", Panel1, false),
    Check("CbAutoReturn", Panel1, false),
    Check("CbCheckPrintMap", Panel1, false),
    Check("CbRealTimeAllow", Panel1, true),
    Field("LabelLen", Panel1),
    Field("PrintSpeed", Panel1),
    Field("HeatTime", Panel1),
    Field("PrintBufferLen", Panel1),
    Field("FeedSpeed", Panel1),
    Field("BackFeedSpeed", Panel1),
    Field("PrintXAdjust", Panel1),
    Field("PrintYAdjust", Panel1),
    Field("PeelOffAdjust", Panel1),
    Field("TearOffAdjust", Panel1),
    Field("CutterOffAdjust", Panel1),

    Field("FlagSeek", TabSheet11),
    Field("FlagAD", TabSheet11),
    Field("PaperOutAD", TabSheet11),
    Field("ExitAD", TabSheet11),
    Field("RibbonAD", TabSheet11),
    Field("MEDIA_SENSITIVE_SET", TabSheet11),
    Field("MEDIA_SENSER_F_SET", TabSheet11),
    Field("MEDIA_SENSER_T_SET", TabSheet11),
    Field("CON_MEDIA_FLAG_AD_T", TabSheet11),
    Field("CON_MEDIA_FLAG_AD_F", TabSheet11),
    Field("NOC_MEDIA_FLAG_AD_T", TabSheet11),
    Field("NOC_MEDIA_FLAG_AD_F", TabSheet11),
    Field("LABEL_LENGTH_T", TabSheet11),
    Field("LABEL_LENGTH_F", TabSheet11),
    Field("GAP_LENGTH_F", TabSheet11),
    Field("GAP_LENGTH_T", TabSheet11),
    Invisible(Field("Flag1", TabSheet11)),
    Invisible(Field("FLAG2", TabSheet11)),
    Field("EXIST_JUDGE_VAL", TabSheet11),
    Field("RBN_JUDGE_VAL", TabSheet11),
    Field("TPHDISTANCERECORD", TabSheet11, EditFilter::Decimal),
    Field("CUTNORECORD", TabSheet11, EditFilter::Decimal),
    Group("RgTagMode", TabSheet11, 2, 0),
    Group("RgPaperOutManage", TabSheet11, 2, 0),
    Group("SensorType", TabSheet11, 2, 0),
    Group("RgAnchorMode", TabSheet11, 2, 0),
    Check("CbInstructionCheck", TabSheet11, false),
    Check("CbLockPanel", TabSheet11, false),
    Check("CbDynicCheck", TabSheet11, false),

    Disabled(Field("TphWidth", TabSheet12)),
    Field("TPH_Sensor_T", TabSheet12),
    Field("TPH_Sensor_F", TabSheet12),
    Field("TphToTear", TabSheet12),
    Field("TphToPeel", TabSheet12),
    Field("TphToCutter", TabSheet12),
    Field("TphResolution", TabSheet12),
    Field("SystemBufferSize", TabSheet12),
    Field("MotorSpeedUpBeging", TabSheet12),
    Field("MotorSpeedUpEnd", TabSheet12),
    Field("MotorSpeedUpStep", TabSheet12),
    Field("TphStorbeTimeMin", TabSheet12),
    Field("TphStorbeTimeMax", TabSheet12),
    Field("ValidSpeed", TabSheet12),
    Field("USB_DEVICE_ID", TabSheet12),
    Invisible(Field("TphToScan", TabSheet12)),
    Field("PrintTicketNumber", TabSheet12, EditFilter::Decimal),
    Field("PrintDistanceRecord", TabSheet12, EditFilter::Decimal),
    Group("RgExistSensorType", TabSheet12, 2, 0),
    Group("RgRibbonSensortype", TabSheet12, 2, 0),
    Group("RgHeadSensorType", TabSheet12, 2, 0),
    Group("RginstallLCD", TabSheet12, 2, 0),
    Group("RgElecMachineDevice", TabSheet12, 2, 0),
    Group("RgAlign", TabSheet12, 2, 0),
    Group("RgCutType", TabSheet12, 2, 0),
    Group("RgRibbonFind", TabSheet12, 2, 0),
    Group("RgOptionSet", TabSheet12, 3, 0),
    Group("RgSensorSet", TabSheet12, 3, 0),
    Group("communication", TabSheet12, 2, 0),
    Group("RgCSMode", TabSheet12, 2, 0),
    Group("RgHistoryControl", TabSheet12, 2, 0),
    Group("PrintHistory", TabSheet12, 2, 0),
    Group("HistoryRecordtype", TabSheet12, 2, 0),
    Group("RgNibblePart", TabSheet12, 2, 0),
};

}  // namespace

// Each table entry becomes one map key. With a duplicate name, emplace keeps the first state and
// ignores the second. Edit text starts empty, and choice, checked and enabled come from the table.
ConfigModel::ConfigModel(ConfigState& state) : state_(state)
{
    for (const ControlInfo& info : Table) {
        controls_.emplace(std::string(info.name),
                          ControlState{"", info.initialChoice, info.initialChecked, info.initialEnabled});
    }
}

// The span covers the whole constant table in table order, which is panel first and then the two
// hidden pages.
std::span<const ControlInfo> ConfigModel::Controls() { return Table; }

const ControlInfo* ConfigModel::Info(std::string_view name)
{
    // A linear search that compares each entry's name member with `name`; the first match in table
    // order wins.
    const auto found = std::ranges::find(Table, name, &ControlInfo::name);
    // The result points into the static table, so it stays valid for the whole program; it is null
    // only when no entry matched.
    return found == std::end(Table) ? nullptr : found;
}

ControlState& ConfigModel::operator[](std::string_view name)
{
    // The map's transparent comparator, std::less<>, lets a string_view be looked up without first
    // building a std::string.
    const auto found = controls_.find(name);
    // Unlike Info, an unknown name is an error here, because every control of the table was put
    // into the map by the constructor.
    if (found == controls_.end())
        throw std::out_of_range("no control named " + std::string(name));
    return found->second;
}

const ControlState& ConfigModel::operator[](std::string_view name) const
{
    // The non-const lookup only finds and never inserts, so calling it through a const_cast does
    // not change the object.
    return const_cast<ConfigModel&>(*this)[name];
}

bool KeyAccepted(EditFilter filter, char key)
{
    // Only ASCII digits count; for example 'g' is refused by both filters, and 'F' only by
    // Decimal.
    const bool digit = key >= '0' && key <= '9';
    switch (filter) {
    case EditFilter::Hex:
        // Backspace passes both filters, so a field can always be shortened.
        return key == '\b' || digit || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
    case EditFilter::Decimal:
        return key == '\b' || digit;
    case EditFilter::None:
        break;
    }
    // EditFilter::None lets every key through, as does any value outside the enum.
    return true;
}

int MaxLength(EditFilter filter)
{
    switch (filter) {
    case EditFilter::Hex:
        // Four hex digits, the same count as the four characters of an entry value.
        return 4;
    case EditFilter::Decimal:
        return 10;
    case EditFilter::None:
        break;
    }
    // None returns 0.
    return 0;
}

/*
 * Maps printer settings to an INI file through a table of sixty rows. Each row gives a number, the
 * section and key in the file, the model control, the entry address, how the value is written and
 * the default used on import. Export walks the table in order and writes every row through
 * IniFile::WriteString. Import reads rows 1 to 6, then a sensor fallback, then a fixed order of
 * the other ordinary rows, and finally row 20, whose value decides whether rows 20 to 37 form an
 * active advanced group. Both directions share the model state's Advanced flag and its retained
 * bit-field words.
 */
#include "config/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "config/ConfigError.h"
#include "config/EntryCodec.h"

namespace {

using enum SettingForm;

// Each row's number equals its position plus one, which SettingRowNumber relies on when it
// indexes; rows with an empty control are bit-field words found through their entry address.
constexpr SettingRow Rows[] = {
    {1, "Label Len", "LabelLen", "LabelLen", 0x00, HexText, "400"},
    {2, "Flag SeekL Distance", "FlagSeek", "FlagSeek", 0x02, HexText, "0960"},
    {3, "Tph Width", "TphWidth", "TphWidth", 0x03, HexText, "0340"},
    {4, "Print Buffer Len", "PrintBufferLen", "PrintBufferLen", 0x04, HexText, "0050"},
    {5, "TPH To Sensor(T) Distance", "TPH_Sensor_T", "TPH_Sensor_T", 0x05, HexText, "00E4"},
    {6, "TPH To Sensor(F) Distance", "TPH_Sensor_F", "TPH_Sensor_F", 0x06, HexText, "0000"},
    {7, "Tph To Tear", "TphToTear", "TphToTear", 0x07, HexText, "00CC"},
    {8, "Tph To Peel", "TphToPeel", "TphToPeel", 0x08, HexText, "00CC"},
    {9, "Tph To Cutter", "TphToCutter", "TphToCutter", 0x09, HexText, "00CC"},
    {10, "Tph Resolution", "TphResolution", "TphResolution", 0x0E, HexText, "50"},
    {11, "Heat Time", "HeatTime", "HeatTime", 0x12, HexText, "0100"},
    {12, "Print Speed", "PrintSpeed", "PrintSpeed", 0x0F, HexText, "0048"},
    {13, "Feed Speed", "FeedSpeed", "FeedSpeed", 0x10, HexText, "0048"},
    {14, "Back Feed Speed", "BackFeedSpeed", "BackFeedSpeed", 0x11, HexText, "0048"},
    {15, "Flag AD", "FlagAD", "FlagAD", 0x13, HexText, "007F"},
    {16, "Paper Out AD", "PaperOutAD", "PaperOutAD", 0x14, HexText, "007F"},
    {17, "Exit AD", "ExitAD", "ExitAD", 0x15, HexText, "007F"},
    {18, "Ribbon AD", "RibbonAD", "RibbonAD", 0x16, HexText, "007F"},
    {19, "Tear Off Adjust", "TearOffAdjust", "TearOffAdjust", 0x18, HexText, "0100"},
    {20, "MEDIA_SENSITIVE_SET", "MEDIA_SENSITIVE_SET", "MEDIA_SENSITIVE_SET", 0x2A, HexText, ""},
    {21, "MEDIA_SENSER_F_SET", "MEDIA_SENSER_F_SET", "MEDIA_SENSER_F_SET", 0x2B, HexText, ""},
    {22, "MEDIA_SENSER_T_SET", "MEDIA_SENSER_T_SET", "MEDIA_SENSER_T_SET", 0x2C, HexText, ""},
    {23, "CON_MEDIA_FLAG_AD_T", "CON_MEDIA_FLAG_AD_T", "CON_MEDIA_FLAG_AD_T", 0x34, HexText, "0100"},
    {24, "CON_MEDIA_FLAG_AD_F", "CON_MEDIA_FLAG_AD_F", "CON_MEDIA_FLAG_AD_F", 0x35, HexText, "0100"},
    {25, "NOC_MEDIA_FLAG_AD_T", "NOC_MEDIA_FLAG_AD_T", "NOC_MEDIA_FLAG_AD_T", 0x36, HexText, "0100"},
    {26, "NOC_MEDIA_FLAG_AD_F", "NOC_MEDIA_FLAG_AD_F", "NOC_MEDIA_FLAG_AD_F", 0x37, HexText, "0100"},
    {27, "LABEL_LENGTH_T", "LABEL_LENGTH_T", "LABEL_LENGTH_T", 0x38, HexText, "0100"},
    {28, "LABEL_LENGTH_F", "LABEL_LENGTH_F", "LABEL_LENGTH_F", 0x39, HexText, "0100"},
    {29, "GAP_LENGTH_F", "GAP_LENGTH_F", "GAP_LENGTH_F", 0x3A, HexText, "0100"},
    {30, "GAP_LENGTH_T", "GAP_LENGTH_T", "GAP_LENGTH_T", 0x3B, HexText, "0100"},
    {31, "FLAG1", "FLAG1", "Flag1", 0x3E, HexText, "55AA"},
    {32, "FLAG2", "FLAG2", "FLAG2", 0x3F, HexText, "55AA"},
    {33, "USB Info", "USBInfo", "USB_DEVICE_ID", 0x40, HexText, "0001"},
    {34, "Exist Judge", "ExistJudge", "EXIST_JUDGE_VAL", 0x41, HexText, "0000"},
    {35, "RBN Judge", "RBNJudge", "RBN_JUDGE_VAL", 0x42, HexText, "0000"},
    {36, "TPH Distance RECORD", "TPHDistanceRecord", "TPHDISTANCERECORD", 0x4A, DecimalText, "0000"},
    {37, "Cut Record", "CutRecord", "CUTNORECORD", 0x4C, DecimalText, "0000"},
    {38, "Peel Off Adjust", "PeelOffAdjust", "PeelOffAdjust", 0x19, HexText, "0100"},
    {39, "Cutter Off Adjust", "CutterOffAdjust", "CutterOffAdjust", 0x1A, HexText, "0100"},
    {40, "Print Y Adjust", "PrintYAdjust", "PrintYAdjust", 0x1B, HexText, "0000"},
    {41, "Print X Adjust", "PrintXAdjust", "PrintXAdjust", 0x1C, HexText, "0000"},
    {42, "Motor SpeedUp Beging", "MotorSpeedUpBeging", "MotorSpeedUpBeging", 0x23, HexText, "0044"},
    {43, "Motor SpeedUp End", "MotorSpeedUpEnd", "MotorSpeedUpEnd", 0x24, HexText, "0048"},
    {44, "Motor SpeedUp Step", "MotorSpeedUpStep", "MotorSpeedUpStep", 0x25, HexText, "0040"},
    {45, "TphStorbe Time Min", "TphStorbeTimeMin", "TphStorbeTimeMin", 0x26, HexText, "012C"},
    {46, "TphStorbe Time Max", "TphStorbeTimeMax", "TphStorbeTimeMax", 0x27, HexText, "01F4"},
    {47, "Valid Speed", "ValidSpeed", "ValidSpeed", 0x28, HexText, "4C47"},
    {48, "System Buffer Size", "SystemBufferSize", "SystemBufferSize", 0x22, HexText, "0020"},
    {49, "Print Ticket Number", "PrintTicketNumber", "PrintTicketNumber", 0x0A, DecimalText, "0000"},
    {50, "Print Distance Record", "PrintDistanceRecord", "PrintDistanceRecord", 0x0C, DecimalText, "0000"},
    {51, "Usb Mode", "UsbMode", "RgUSBMode", 0x44, UsbMode, "0000"},
    {52, "System Set 1", "SystemSet1", "", 0x1D, BitWord, "0070"},
    {53, "System Set 2", "SystemSet2", "", 0x1E, BitWord, "008C"},
    {54, "System Set 3", "SystemSet3", "", 0x1F, BitWord, "0018"},
    {55, "System Set 4", "SystemSet4", "", 0x30, BitWord, "0008"},
    {56, "System Set 5", "SystemSet5", "", 0x31, BitWord, "0089"},
    {57, "Printer Config", "PrinterConfig", "", 0x32, BitWord, "0000"},
    {58, "Special Fun", "SpecialFun", "", 0x33, BitWord, "0060"},
    {59, "Comm Set", "CommSet", "", 0x20, BitWord, "0000"},
    {60, "Bund Set", "BundSet", "RgBaudeRate", 0x21, BaudCode, "0000"},
};

// Row 20's empty import default matters: a file without its key leaves that control empty, which
// ImportSettings reads as the advanced group being off, and export skips rows 20 to 37 while it is
// off.
constexpr int FirstAdvancedRow = 20;
constexpr int LastAdvancedRow = 37;

// Import's order after rows 1 to 6 (and the TPH_Sensor_F fallback) up to row
// 20, which decides the advanced group.
constexpr int ImportOrder[] = {7, 8, 9, 49, 50, 10, 12, 13, 14, 11, 15, 16, 17, 18, 51,
                               19, 38, 39, 40, 41, 52, 53, 54, 59, 60,
                               48, 42, 43, 44, 45, 46, 47, 55, 56, 57, 58};

// Besides the fields of rows 20 to 35, what the advanced group switches on and off.
constexpr std::string_view AdvancedGroups[] = {"RgPaperOutManage", "SensorType", "RgAnchorMode",
                                               "RgNibblePart", "RgHistoryControl", "communication",
                                               "PrintHistory", "HistoryRecordtype"};
// EnableAdvancedGroup switches rows 20 to 35 only; rows 36 and 37, the two history counters, are
// disabled when the group is off and otherwise left as they were.
constexpr int LastAdvancedFieldRow = 35;
constexpr std::string_view HistoryCounters[] = {"TPHDISTANCERECORD", "CUTNORECORD"};

// "0x" + the whole value as a 32-bit integer, its low 16 bits.
uint16_t ImportedWord(const std::string& value)
{
    // Every character must be a hex digit: "12345" gives 0x2345, while "", "0x12", "-1" and values
    // beyond 32 bits throw ConversionError.
    uint32_t word = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, word, 16);
    if (value.empty() || error != std::errc() || stop != end)
        throw ConversionError("0x" + value);
    return static_cast<uint16_t>(word & 0xFFFF);
}

std::string ExportedValue(ConfigModel& model, const SettingRow& row)
{
    // The row's form decides the text written; edit and counter fields pass their text as is.
    switch (row.form) {
    case HexText:
    case DecimalText:
        return model[row.control].text;
    case UsbMode:
        return model[row.control].choice == 0 ? "0000" : "0001";
    case BitWord: {
        const BitFieldEntry& entry = BitFieldAt(row.address);
        // The retained word lives in the model state and is masked in place, so after an export
        // only its keepMask bits remain.
        uint16_t& retained = model.state().RetainedWord(row.address);
        retained &= entry.keepMask;
        // The controls' bits are ORed with what the mask kept, then formatted as the file's word.
        return FormatWord(BitsFromControls(model, entry) | retained);
    }
    case BaudCode:
        // The choice indexes BaudItems directly; ExportSettings skips a negative choice before
        // this is reached.
        return std::string(1, BaudItems()[static_cast<size_t>(model[row.control].choice)].fileCode);
    }
    return {};
}

void ImportBaudCode(ControlState& group, const std::string& value)
{
    if (value.empty())
        return;  // leave the choice as it was, as for an unknown code
    // Only the last character counts, with a to z folded to upper case, so "0a" and "A" select the
    // same item.
    const char code = static_cast<char>(value.back() >= 'a' && value.back() <= 'z' ? value.back() - 'a' + 'A'
                                                                                  : value.back());
    if (code == '0') {
        group.choice = 3;  // 19200
        return;
    }
    // Codes 1 to 4 set the choice to -1, which makes export leave the file's entry as it stands.
    if (code >= '1' && code <= '4') {
        group.choice = -1;
        return;
    }
    // Any other code selects the item whose fileCode matches; an unknown code leaves the choice
    // unchanged.
    const auto items = BaudItems();
    const auto item = std::ranges::find(items, code, &BaudItem::fileCode);
    if (item != items.end())
        group.choice = static_cast<int>(item - items.begin());
}

void ImportRow(ConfigModel& model, const IniFile& file, const SettingRow& row, std::string_view fallback)
{
    // A missing section or key yields `fallback`, which the callers choose: the row's import
    // default, or the empty text for advanced rows while the group is off.
    const std::string value = file.ReadString(row.section, row.key, fallback);
    switch (row.form) {
    case HexText:
    case DecimalText:
        model[row.control].text = value;
        break;
    case UsbMode:
        // Only exactly "0000" selects choice 0; "0", "0001" and the empty text all select choice
        // 1.
        model[row.control].choice = value == "0000" ? 0 : 1;
        break;
    case BitWord: {
        const uint16_t word = ImportedWord(value);
        // The whole word is kept so that bits no control shows survive to the next export, where
        // keepMask filters them.
        model.state().RetainedWord(row.address) = word;
        SetBitControls(model, BitFieldAt(row.address), word);
        break;
    }
    case BaudCode:
        ImportBaudCode(model[row.control], value);
        break;
    }
}

void ImportRow(ConfigModel& model, const IniFile& file, int number)
{
    const SettingRow& row = SettingRowNumber(number);
    ImportRow(model, file, row, row.importDefault);
}

void EnableAdvancedGroup(ConfigModel& model, bool enabled)
{
    for (int number = FirstAdvancedRow; number <= LastAdvancedFieldRow; ++number)
        model[SettingRowNumber(number).control].enabled = enabled;
    for (std::string_view group : AdvancedGroups)
        model[group].enabled = enabled;
}

}  // namespace

std::span<const SettingRow> SettingRows() { return Rows; }

const SettingRow& SettingRowNumber(int number)
{
    // Rows are looked up at number - 1; numbers outside 1 to the table size, such as 0 or 61,
    // throw std::out_of_range.
    if (number < 1 || number > static_cast<int>(std::size(Rows)))
        throw std::out_of_range("no settings row " + std::to_string(number));
    return Rows[number - 1];
}

std::string ExportFileName(const std::string& chosen, bool firstFilter)
{
    // The check is case-sensitive: "a.INI" becomes "a.INI.ini" while "a.ini" stays; with another
    // filter the name is used unchanged.
    if (firstFilter && !chosen.ends_with(".ini"))
        return chosen + ".ini";
    return chosen;
}

void ExportSettings(ConfigModel& model, IniFile& file)
{
    // Rows are written in table order; in an existing file each key is updated where it stands and
    // only missing ones are added.
    for (const SettingRow& row : Rows) {
        const bool advancedRow = row.number >= FirstAdvancedRow && row.number <= LastAdvancedRow;
        if (advancedRow && !model.state().Advanced)
            continue;
        // A baud choice of -1, which import sets for codes 1 to 4, writes nothing.
        if (row.form == BaudCode && model[row.control].choice < 0)
            continue;
        file.WriteString(row.section, row.key, ExportedValue(model, row));
    }
}

void ImportSettings(ConfigModel& model, const IniFile& file)
{
    // Rows 1 to 6 come first so that row 6's value is known before the fallback below.
    for (int number = 1; number <= 6; ++number)
        ImportRow(model, file, number);
    ControlState& sensorF = model["TPH_Sensor_F"];
    // A TPH_Sensor_F of "0000", whether read or defaulted, is read again from row 5's section
    // under the key TPH_Sensor_F, defaulting to "00E4".
    if (sensorF.text == "0000")
        sensorF.text = file.ReadString(SettingRowNumber(5).section, "TPH_Sensor_F", "00E4");
    // With rows 1 to 6 before and rows 20 to 37 after, this order reads each of the sixty rows
    // once.
    for (const int number : ImportOrder)
        ImportRow(model, file, number);

    ImportRow(model, file, FirstAdvancedRow);
    // Example: a file with no MEDIA_SENSITIVE_SET entry leaves row 20's text empty, since its
    // default is empty, so advanced is false; any non-empty value turns the group on.
    const bool advanced = !model[SettingRowNumber(FirstAdvancedRow).control].text.empty();
    model.state().Advanced = advanced;
    EnableAdvancedGroup(model, advanced);
    if (!advanced) {
        for (std::string_view counter : HistoryCounters)
            model[counter].enabled = false;
    }
    // With the group off, rows 21 to 37 fall back to the empty text rather than their defaults, so
    // keys missing from the file clear those fields.
    for (int number = FirstAdvancedRow + 1; number <= LastAdvancedRow; ++number) {
        const SettingRow& row = SettingRowNumber(number);
        ImportRow(model, file, row, advanced ? row.importDefault : "");
    }
    // Set only after every row was read; a ConversionError from a bit-field row leaves it as it
    // was.
    model.SettingsKnown = true;
}

void ExportSettingsFile(ConfigModel& model, ConfigUi& ui)
{
    const auto choice = ui.chooseExportFile();
    if (!choice)
        return;
    const std::string name = ExportFileName(choice->fileName, choice->firstFilter);
    std::error_code error;
    // An existing file is loaded so that its other lines survive the export; a missing one, or one
    // whose existence cannot be checked, starts as an empty file.
    std::optional<IniFile> file = std::filesystem::exists(name, error) ? IniFile::Load(name) : IniFile();
    // A file that exists but cannot be read is left unwritten.
    if (!file)
        throw ConfigError(std::string(Texts::UnableToWrite) + name);
    ExportSettings(model, *file);
    // Save reports a failed open, write or close alike.
    if (!file->Save(name))
        throw ConfigError(std::string(Texts::UnableToWrite) + name);
}

void ImportSettingsFile(ConfigModel& model, ConfigUi& ui, bool portOpen)
{
    if (!portOpen) {
        // Without an open port the user is told so and no dialog opens.
        ui.showMessage(EepromCaption, std::string(Texts::PleaseOpenPort));
        return;
    }
    const auto name = ui.chooseImportFile();
    if (!name)
        return;
    const std::optional<IniFile> file = IniFile::Load(*name);
    if (!file)
        throw ConfigError(std::string(Texts::UnableToRead) + *name);
    // A ConversionError from ImportSettings passes through to the caller.
    ImportSettings(model, *file);
}

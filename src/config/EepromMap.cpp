/*
 * Holds the constant tables behind EepromMap.h and the small lookups and value conversions over
 * them. Entries lists every entry in ascending address order, ReadSequence gives the read-all its
 * own order, and the bit-field, baud and counter tables give the detail for entries of those
 * kinds. All lookups are linear scans over these arrays and return pointers or references into
 * them, which stay valid for the program's life. HexFieldValue, FormatWord and AddressText turn
 * the printer's characters into numbers and numbers back into characters.
 */
#include "config/EepromMap.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "config/ConfigError.h"

namespace {

using enum EntryKind;
using enum EntrySet;
using enum EntryWrite;
using enum ControlPage;

// Sixty entries in strictly ascending address order, so walking this array gives the write-all its
// order. Missing addresses such as 0x0B, 0x0D, 0x4B and 0x4D are the high halves of the counters
// below them; the other gaps carry no entry.
constexpr EepromEntry Entries[] = {
    {0x00, Plain, "LabelLen", Panel1, Basic, Always},
    {0x02, Plain, "FlagSeek", TabSheet11, Basic, Always},
    {0x03, Plain, "TphWidth", TabSheet12, Basic, Always},
    {0x04, Plain, "PrintBufferLen", Panel1, Basic, Always},
    {0x05, Plain, "TPH_Sensor_T", TabSheet12, Basic, Always},
    {0x06, Plain, "TPH_Sensor_F", TabSheet12, Basic, Always},
    {0x07, Plain, "TphToTear", TabSheet12, Basic, Always},
    {0x08, Plain, "TphToPeel", TabSheet12, Basic, Always},
    {0x09, Plain, "TphToCutter", TabSheet12, Basic, Always},
    {0x0A, Counter, "PrintTicketNumber", TabSheet12, Basic, Always},
    {0x0C, Counter, "PrintDistanceRecord", TabSheet12, Basic, Never},
    {0x0E, Plain, "TphResolution", TabSheet12, Basic, Always},
    {0x0F, Plain, "PrintSpeed", Panel1, Basic, Always},
    {0x10, Plain, "FeedSpeed", Panel1, Basic, Always},
    {0x11, Plain, "BackFeedSpeed", Panel1, Basic, Always},
    {0x12, Plain, "HeatTime", Panel1, Basic, Always},
    {0x13, Plain, "FlagAD", TabSheet11, Basic, Always},
    {0x14, Plain, "PaperOutAD", TabSheet11, Basic, Always},
    {0x15, Plain, "ExitAD", TabSheet11, Basic, Always},
    {0x16, Plain, "RibbonAD", TabSheet11, Basic, Always},
    {0x18, Plain, "TearOffAdjust", Panel1, Basic, Always},
    {0x19, Plain, "PeelOffAdjust", Panel1, Basic, Always},
    {0x1A, Plain, "CutterOffAdjust", Panel1, Basic, Always},
    {0x1B, Plain, "PrintYAdjust", Panel1, Basic, Always},
    {0x1C, Plain, "PrintXAdjust", Panel1, Basic, Always},
    {0x1D, BitField, "", Mixed, Basic, Always},
    {0x1E, BitField, "", Mixed, Basic, Always},
    {0x1F, BitField, "", Mixed, Basic, Always},
    {0x20, BitField, "", Panel1, Basic, Always},
    {0x21, Code, "RgBaudeRate", Panel1, Basic, UnlessNoChoice},
    {0x22, Plain, "SystemBufferSize", TabSheet12, Basic, Always},
    {0x23, Plain, "MotorSpeedUpBeging", TabSheet12, Basic, Always},
    {0x24, Plain, "MotorSpeedUpEnd", TabSheet12, Basic, Always},
    {0x25, Plain, "MotorSpeedUpStep", TabSheet12, Basic, Always},
    {0x26, Plain, "TphStorbeTimeMin", TabSheet12, Basic, Always},
    {0x27, Plain, "TphStorbeTimeMax", TabSheet12, Basic, Always},
    {0x28, Plain, "ValidSpeed", TabSheet12, Basic, Always},
    {0x2A, Plain, "MEDIA_SENSITIVE_SET", TabSheet11, Advanced, WhileEnabled},
    {0x2B, Plain, "MEDIA_SENSER_F_SET", TabSheet11, Advanced, WhileEnabled},
    {0x2C, Plain, "MEDIA_SENSER_T_SET", TabSheet11, Advanced, WhileEnabled},
    {0x30, BitField, "", Mixed, Basic, Always},
    {0x31, BitField, "", Mixed, Basic, Always},
    {0x32, BitField, "", TabSheet12, Basic, Always},
    {0x33, BitField, "", Mixed, Basic, Always},
    {0x34, Plain, "CON_MEDIA_FLAG_AD_T", TabSheet11, Advanced, WhileEnabled},
    {0x35, Plain, "CON_MEDIA_FLAG_AD_F", TabSheet11, Advanced, WhileEnabled},
    {0x36, Plain, "NOC_MEDIA_FLAG_AD_T", TabSheet11, Advanced, WhileEnabled},
    {0x37, Plain, "NOC_MEDIA_FLAG_AD_F", TabSheet11, Advanced, WhileEnabled},
    {0x38, Plain, "LABEL_LENGTH_T", TabSheet11, Advanced, WhileEnabled},
    {0x39, Plain, "LABEL_LENGTH_F", TabSheet11, Advanced, WhileEnabled},
    {0x3A, Plain, "GAP_LENGTH_F", TabSheet11, Advanced, WhileEnabled},
    {0x3B, Plain, "GAP_LENGTH_T", TabSheet11, Advanced, WhileEnabled},
    {0x3E, Plain, "Flag1", TabSheet11, Advanced, WhileEnabled},
    {0x3F, Plain, "FLAG2", TabSheet11, Advanced, WhileEnabled},
    {0x40, Plain, "USB_DEVICE_ID", TabSheet12, Advanced, WhileEnabled},
    {0x41, Plain, "EXIST_JUDGE_VAL", TabSheet11, Advanced, WhileEnabled},
    {0x42, Plain, "RBN_JUDGE_VAL", TabSheet11, Advanced, WhileEnabled},
    {0x44, Code, "RgUSBMode", Panel1, Advanced, Always},
    {0x4A, Counter, "TPHDISTANCERECORD", TabSheet11, Advanced, Never},
    {0x4C, Counter, "CUTNORECORD", TabSheet11, Advanced, Never},
};

// The same sixty addresses as Entries, but not sorted: 0x34 is read before 0x2A..0x2C, and 0x35
// only after 0x30..0x33. A counter appears once, by its low half.
constexpr uint8_t ReadSequence[] = {
    0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0C,
    0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21,
    0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
    0x34, 0x2A, 0x2B, 0x2C,
    0x30, 0x31, 0x32, 0x33,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x44, 0x4A, 0x4C,
};

// Two-bit fields: the item each pattern shows, the pattern each item writes.
constexpr TwoBitCodes FourWays{{0, 1, 2, 3}, {0b00, 0b01, 0b10, 0b11}};
// Worked example: read pattern 01 selects item 2, and item 2 writes 01 back. Patterns 10 and 11
// both select item 1, which writes 10. Item 3 contributes no bits at all.
constexpr TwoBitCodes SystemUnit{{0, 2, 1, 1}, {0b00, 0b10, 0b01, -1}};
constexpr TwoBitCodes Parity{{2, 2, 0, 1}, {0b10, 0b11, 0b00, -1}};
constexpr TwoBitCodes ThreeWays{{0, 1, 2, 0}, {0b00, 0b01, 0b10, -1}};

using enum BitControl;

// Each row's bit is its lowest bit, so a two-bit row at bit 4 covers bits 4 and 5. The rows are
// listed highest bit first.
constexpr BitRow Rows1D[] = {
    {"RgPrnMode", 7, RadioGroup, Panel1},
    {"RgPaperType", 6, RadioGroup, Panel1},
    {"RgOutPaperMode", 4, TwoBitGroup, Panel1, &FourWays},
    {"CbDoubleBufPrint", 3, InvertedCheckBox, Panel1},
    {"RgTagMode", 1, RadioGroup, TabSheet11},
};
constexpr BitRow Rows1E[] = {
    {"CbSerilCheck", 7, CheckBox, Panel1},
    {"CbInstructionCheck", 6, CheckBox, TabSheet11},
    {"CbOpenEnterPaper", 5, CheckBox, Panel1},
    {"CbLockPanel", 4, CheckBox, TabSheet11},
    {"CbAutoReturn", 3, CheckBox, Panel1},
    {"CbRealTimeAllow", 2, InvertedCheckBox, Panel1},
    {"RgSystemUnit", 0, TwoBitGroup, Panel1, &SystemUnit},
};
constexpr BitRow Rows1F[] = {
    {"RgTagSensor", 7, RadioGroup, Panel1},
    {"RgExistSensorType", 6, RadioGroup, TabSheet12},
    {"RgRibbonSensortype", 5, RadioGroup, TabSheet12},
    {"RgHeadSensorType", 4, RadioGroup, TabSheet12},
    {"RgExistSensor", 3, RadioGroup, Panel1},
    {"RginstallLCD", 2, RadioGroup, TabSheet12},
    {"RgLCDLanguage", 1, RadioGroup, Panel1},
};
constexpr BitRow Rows20[] = {
    {"RgHandShake", 7, RadioGroup, Panel1},
    {"RgDataBit", 6, RadioGroup, Panel1},
    {"RgParity", 4, TwoBitGroup, Panel1, &Parity},
    {"RgStopBit", 3, ShownOnly, Panel1},
};
constexpr BitRow Rows30[] = {
    {"RgElecMachineDevice", 7, RadioGroup, TabSheet12},
    {"RgAlign", 6, RadioGroup, TabSheet12},
    {"CbErrorPrint", 4, CheckBox, Panel1},
    {"CbDynicCheck", 3, InvertedCheckBox, TabSheet11},
    {"RgLCDRefurbish", 2, RadioGroup, Panel1},
    {"RgAutoCheck", 1, RadioGroup, Panel1},
    {"RgCutType", 0, RadioGroup, TabSheet12},
};
constexpr BitRow Rows31[] = {
    {"CbCheckPrintMap", 4, CheckBox, Panel1},
    {"RgRibbonFind", 3, RadioGroup, TabSheet12},
    {"RgBuzzerMode", 2, RadioGroup, Panel1},
    {"RgBuzzer", 1, RadioGroup, Panel1},
    {"RgPaperOutManage", 0, RadioGroup, TabSheet11},
};
constexpr BitRow Rows32[] = {
    {"RgOptionSet", 6, TwoBitGroup, TabSheet12, &ThreeWays},
    {"RgSensorSet", 4, TwoBitGroup, TabSheet12, &ThreeWays},
};
constexpr BitRow Rows33[] = {
    {"communication", 7, RadioGroup, TabSheet12},
    {"RgCSMode", 6, RadioGroup, TabSheet12},
    {"RgHistoryControl", 5, RadioGroup, TabSheet12},
    {"PrintHistory", 4, RadioGroup, TabSheet12},
    {"SensorType", 3, RadioGroup, TabSheet11},
    {"HistoryRecordtype", 2, RadioGroup, TabSheet12},
    {"RgAnchorMode", 1, RadioGroup, TabSheet11},
    {"RgNibblePart", 0, RadioGroup, TabSheet12},
};

// The high byte of every keepMask is 0xFF, so the upper byte of a retained word always survives a
// write. The low-byte bits kept are those no row covers; for example, 0xFF05 for 0x1D keeps bits 0
// and 2, which Rows1D leaves untouched.
constexpr BitFieldEntry BitFields[] = {
    {0x1D, 0xFF05, Rows1D}, {0x1E, 0xFF00, Rows1E}, {0x1F, 0xFF01, Rows1F},
    {0x20, 0xFF0F, Rows20}, {0x30, 0xFF20, Rows30}, {0x31, 0xFFE0, Rows31},
    {0x32, 0xFF0F, Rows32}, {0x33, 0xFF00, Rows33},
};

// Matched exactly against the four characters read from 0x21. "0001" to "0004" give item -1, and
// that keeps 0x21 out of the write-all. Every other row maps onto an index of Bauds, so the
// characters read come back unchanged on writing, for example "000C" → item 5 → "000C".
constexpr BaudReadCode BaudRead[] = {
    {"0000", 2}, {"0001", -1}, {"0002", -1}, {"0003", -1}, {"0004", -1},
    {"0005", 0}, {"0006", 1},  {"0007", 2},  {"0008", 3},  {"0009", 4},
    {"000C", 5}, {"000A", 6},  {"000B", 7},
};

// Indexed by the RgBaudeRate item, so the order here must match the item order that BaudRead's
// item numbers assume.
constexpr BaudItem Bauds[] = {
    {"2400", "0005", '5'},   {"4800", "0006", '6'},  {"9600", "0007", '7'},
    {"19200", "0008", '8'},  {"38400", "0009", '9'}, {"56000", "000C", 'C'},
    {"57600", "000A", 'A'},  {"115200", "000B", 'B'},
};

// Only 0x0C divides its count; 1 leaves the raw 32-bit count as shown.
constexpr CounterRule Counters[] = {
    {0x0A, "PrintTicketNumber", 1, true},
    {0x0C, "PrintDistanceRecord", 8000, false},
    {0x4A, "TPHDISTANCERECORD", 1, false},
    {0x4C, "CUTNORECORD", 1, false},
};

}  // namespace

std::span<const EepromEntry> EepromEntries() { return Entries; }

// Linear scan; a counter matches on both of its addresses, so FindEntry(0x0B) returns the 0x0A
// entry.
const EepromEntry* FindEntry(uint8_t address)
{
    for (const EepromEntry& entry : Entries) {
        if (entry.address == address || (entry.kind == Counter && entry.address + 1 == address))
            return &entry;
    }
    return nullptr;
}

const EepromEntry* EntryOfControl(std::string_view control)
{
    // Plain and code entries are matched on their own control; bit-field entries have an empty
    // control and are searched through their rows instead. The first match in address order wins.
    for (const EepromEntry& entry : Entries) {
        if (entry.kind != BitField && entry.control == control)
            return &entry;
        if (entry.kind == BitField) {
            // Every bit-field entry in Entries has a row set in BitFields, so this lookup does not
            // throw here.
            const auto rows = BitFieldAt(entry.address).rows;
            if (std::ranges::any_of(rows, [&](const BitRow& row) { return row.control == control; }))
                return &entry;
        }
    }
    return nullptr;
}

std::span<const uint8_t> ReadOrder() { return ReadSequence; }

std::span<const BitFieldEntry> BitFieldEntries() { return BitFields; }

const BitFieldEntry& BitFieldAt(uint8_t address)
{
    for (const BitFieldEntry& entry : BitFields) {
        if (entry.address == address)
            return entry;
    }
    // Reached only for an address with no BitFields row.
    throw std::out_of_range("not a bit-field entry: 0x" + AddressText(address));
}

std::span<const BaudReadCode> BaudReadCodes() { return BaudRead; }
std::span<const BaudItem> BaudItems() { return Bauds; }

int UsbModeItem(uint16_t value) { return value == 0 ? 0 : 1; }
// Only the low bit of the index is kept, so any even index gives "0000" and any odd one gives
// "0001".
std::string UsbModeCharacters(int item) { return FormatWord(static_cast<uint32_t>(item) & 1u); }

std::span<const CounterRule> CounterRules() { return Counters; }

// Matches the low half only; a high-half address returns null.
const CounterRule* CounterAt(uint8_t lowAddress)
{
    for (const CounterRule& rule : Counters) {
        if (rule.low == lowAddress)
            return &rule;
    }
    return nullptr;
}

// The numeric value is at most 0xFFFF, because only four hex digits are parsed. Characters after
// the fourth are ignored, for example "00A5xyz" gives 0xA5.
uint32_t HexFieldValue(std::string_view text)
{
    const std::string digits(text.substr(0, 4));
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    // from_chars in base 16 accepts upper- and lower-case digits but no "0x" prefix and no sign,
    // so either makes the parse fail.
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    // Catches both empty input and a stray character within the first four, such as "00G1", which
    // stops the parse early.
    if (digits.empty() || error != std::errc() || stop != end)
        throw ConversionError("0x" + digits);
    return value;
}

// Returns the masked bit itself rather than 0 or 1; for example, bit 3 set gives 8.
uint16_t TestBit(uint16_t word, int bit) { return word & static_cast<uint16_t>(1u << bit); }

uint16_t BitValue(int flag, int bit) { return flag != 0 ? static_cast<uint16_t>(1u << bit) : 0; }

std::string FormatWord(uint32_t value)
{
    // Twelve bytes hold the eight digits of the largest uint32_t plus the terminator, so the
    // output is never cut short.
    char text[12];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string AddressText(uint8_t address)
{
    // A uint8_t prints as at most two hex digits, which with the terminator fits in four bytes.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", address);
    return text;
}

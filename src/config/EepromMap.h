#pragma once
// The fixed map between the printer's EEPROM entries and the settings
// window's controls: which entries exist, which control shows each, how a
// value converts, which bits carry which option, and what is written back.
// Pure data plus the small value functions every user of the map shares.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class EntryKind {
    Plain,     // one hex edit field; its characters travel unchanged
    Counter,   // 32-bit count over two entries (low half first), one decimal field
    BitField,  // options in the low byte; uncovered bits from the retained word
    Code,      // a small enumeration in one radio group (bit rate, USB mode)
};

enum class EntrySet { Basic, Advanced };  // advanced: read only with ConfigState::Advanced

enum class EntryWrite {
    Always,        // every write-all
    WhileEnabled,  // only while the entry's edit field is enabled
    UnlessNoChoice,  // left out while the radio group has no item selected (0x21)
    Never,         // read-only counters
};

enum class ControlPage {
    Panel1,      // the visible panel of the settings window
    TabSheet11,  // the advanced page (never shown)
    TabSheet12,  // the machine page (never shown)
    Mixed,       // bit-field entries whose rows lie on several pages
};

struct EepromEntry {
    uint8_t address;           // for a counter, its low half; the high half is address + 1
    EntryKind kind;
    std::string_view control;  // the edit field or radio group; empty for bit-field entries
    ControlPage page;
    EntrySet set;
    EntryWrite write;
};

// Every entry that is read or written, in ascending address order, which is
// also the order of the write-all.
std::span<const EepromEntry> EepromEntries();
// The entry at `address`, a counter also by its high half; null for the gaps.
const EepromEntry* FindEntry(uint8_t address);
// The entry whose control (or one of whose bit rows' controls) is `control`;
// null for controls that carry no entry (TphToScan, the buttons).
const EepromEntry* EntryOfControl(std::string_view control);

// The read-all's order: entry addresses, a counter by its low half.  The
// advanced ones are read only with the advanced flag (EepromEntry::set).
std::span<const uint8_t> ReadOrder();

// ---- Bit-field entries -------------------------------------------------

enum class BitControl {
    RadioGroup,        // item 0: bit clear, item 1: bit set; any item but 0 sets it
    CheckBox,          // checked: bit set
    InvertedCheckBox,  // checked: bit clear (CbDoubleBufPrint, CbRealTimeAllow, CbDynicCheck)
    TwoBitGroup,       // a radio group over two bits, see TwoBitCodes
    ShownOnly,         // a radio group that shows its bit but never writes it (RgStopBit)
};

struct TwoBitCodes {
    std::array<int8_t, 4> itemForPattern;  // pattern 00..11 read -> item selected
    std::array<int8_t, 4> patternForItem;  // item 0..3 -> pattern written; -1: adds nothing
};

struct BitRow {
    std::string_view control;
    uint8_t bit;  // the row's lowest bit (a two-bit field covers bit and bit + 1)
    BitControl kind;
    ControlPage page;
    const TwoBitCodes* codes = nullptr;  // TwoBitGroup only
};

struct BitFieldEntry {
    uint8_t address;
    uint16_t keepMask;           // bits taken from the retained word on every write
    std::span<const BitRow> rows;  // highest bit first
};

// The eight bit-field entries, in the order of ConfigState::BitFieldAddresses.
std::span<const BitFieldEntry> BitFieldEntries();
// Throws std::out_of_range for an address that is not a bit-field entry.
const BitFieldEntry& BitFieldAt(uint8_t address);

// ---- Code entries ------------------------------------------------------

// Entry 0x21 as read: the four characters, compared exactly and
// case-sensitively, in this order.  item -1: no item selected (entry then
// not written).  Characters matching no row leave the selection as it was.
struct BaudReadCode {
    std::string_view characters;
    int item;
};
std::span<const BaudReadCode> BaudReadCodes();

// RgBaudeRate's eight items: the rate shown, the four characters written to
// 0x21 and the one-character code of the settings file.
struct BaudItem {
    std::string_view rate;
    std::string_view written;
    char fileCode;
};
std::span<const BaudItem> BaudItems();

// Entry 0x44: value 0 selects item 0 (API mode), anything else item 1.
int UsbModeItem(uint16_t value);
// "0000" for item 0, "0001" for item 1: the low bit of the item index.
std::string UsbModeCharacters(int item);

// ---- Counters ----------------------------------------------------------

struct CounterRule {
    uint8_t low;  // the high half is low + 1
    std::string_view control;
    uint32_t divisor;  // the field shows count / divisor (PrintDistanceRecord: 8000 per metre)
    bool written;
};
std::span<const CounterRule> CounterRules();
const CounterRule* CounterAt(uint8_t lowAddress);

// ---- Value functions ---------------------------------------------------

// The first four characters of `text`, "0x" in front, parsed as hex.
// Throws ConversionError("'0x...' is not a valid integer value").
uint32_t HexFieldValue(std::string_view text);
// word AND (1 << bit), for bit 0..7: nonzero when the bit is set.
uint16_t TestBit(uint16_t word, int bit);
// 1 << bit when flag is nonzero, else 0, for bit 0..7.
uint16_t BitValue(int flag, int bit);
// Upper-case hex with at least four digits: FormatWord(0xA5) == "00A5".
std::string FormatWord(uint32_t value);
// Two upper-case hex digits: the address as it travels and in the hints.
std::string AddressText(uint8_t address);

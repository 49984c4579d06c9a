/*
 * Converts between the printer's four-character entry values and the model's control states, using
 * the tables of EepromMap. DecodeEntry handles single entries as they are read, while counters
 * arrive in halves through CounterHalf and are combined by ShowCounter. SetBitControls and
 * BitsFromControls are the two directions of a bit-field word. ComposeWriteAll walks the entries
 * in address order, skips those LeftOut rejects and builds every command value before any is sent,
 * so a throwing field stops the whole save.
 */
#include "config/EntryCodec.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "config/ConfigError.h"

namespace {

uint16_t LowWord(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

void DecodeCode(ConfigModel& model, const EepromEntry& entry, std::string_view characters)
{
    ControlState& group = model[entry.control];
    // 0x44 is parsed as hex and reduced to two items; any other code entry is looked up in the
    // baud table as exact text.
    if (entry.address == 0x44) {
        group.choice = UsbModeItem(LowWord(HexFieldValue(characters)));
        return;
    }
    const auto codes = BaudReadCodes();
    const auto match = std::ranges::find(codes, characters, &BaudReadCode::characters);
    // Characters matching no row leave the current choice unchanged rather than clearing it.
    if (match != codes.end())
        group.choice = match->item;
}

std::string ComposeCode(const ConfigModel& model, const EepromEntry& entry)
{
    const int item = model[entry.control].choice;
    if (entry.address == 0x44)
        return UsbModeCharacters(item);
    // Safe only because ComposeWriteAll calls LeftOut first, and for 0x21 (UnlessNoChoice) LeftOut
    // rejects any choice outside BaudItems.
    return std::string(BaudItems()[static_cast<size_t>(item)].written);
}

bool LeftOut(const ConfigModel& model, const EepromEntry& entry)
{
    switch (entry.write) {
    case EntryWrite::Always:
        return false;
    case EntryWrite::WhileEnabled:
        return !model[entry.control].enabled;
    case EntryWrite::UnlessNoChoice: {
        const int item = model[entry.control].choice;
        return item < 0 || item >= static_cast<int>(BaudItems().size());
    }
    case EntryWrite::Never:
        break;
    }
    // Never falls through to here, so counters other than the ticket number are always left out.
    return true;
}

}  // namespace

void DecodeEntry(ConfigModel& model, uint8_t address, std::string_view characters)
{
    const EepromEntry* entry = FindEntry(address);
    // Counters are refused on either half (FindEntry maps the high half to the counter too),
    // because a counter's value needs both halves.
    if (!entry || entry->kind == EntryKind::Counter)
        throw std::logic_error("DecodeEntry: entry 0x" + AddressText(address) + " is not decoded alone");
    switch (entry->kind) {
    case EntryKind::Plain:
        model[entry->control].text = std::string(characters);
        break;
    case EntryKind::BitField: {
        const uint16_t word = LowWord(HexFieldValue(characters));
        // The full 16-bit word is stored, including bits no control covers; the write-all later
        // keeps them through keepMask.
        model.state().RetainedWord(address) = word;
        SetBitControls(model, BitFieldAt(address), word);
        break;
    }
    case EntryKind::Code:
        DecodeCode(model, *entry, characters);
        break;
    // Unreachable because of the check above; it keeps the switch covering every kind.
    case EntryKind::Counter:
        break;
    }
}

uint16_t CounterHalf(std::string_view characters) { return LowWord(HexFieldValue(characters)); }

void ShowCounter(ConfigModel& model, const CounterRule& rule, uint16_t low, uint16_t high)
{
    // Worked example: low 0x0000, high 0x0001 gives 65536; for PrintDistanceRecord that is divided
    // by 8000 and shown as "8", since integer division truncates.
    const uint32_t count = low + high * uint32_t{65536};
    model[rule.control].text = std::to_string(count / rule.divisor);
}

void SetBitControls(ConfigModel& model, const BitFieldEntry& entry, uint16_t word)
{
    for (const BitRow& row : entry.rows) {
        ControlState& control = model[row.control];
        const bool set = TestBit(word, row.bit) != 0;
        switch (row.kind) {
        case BitControl::RadioGroup:
        case BitControl::ShownOnly:
            // ShownOnly rows display their bit like any radio group; they differ only when
            // written.
            control.choice = set ? 1 : 0;
            break;
        case BitControl::CheckBox:
            control.checked = set;
            break;
        case BitControl::InvertedCheckBox:
            control.checked = !set;
            break;
        case BitControl::TwoBitGroup:
            // The two bits starting at row.bit select the pattern, which is then mapped to an item
            // through the row's table.
            control.choice = row.codes->itemForPattern[(word >> row.bit) & 0b11];
            break;
        }
    }
}

uint16_t BitsFromControls(const ConfigModel& model, const BitFieldEntry& entry)
{
    uint16_t bits = 0;
    for (const BitRow& row : entry.rows) {
        const ControlState& control = model[row.control];
        switch (row.kind) {
        case BitControl::RadioGroup:
            // Any choice but 0, including -1, sets the bit.
            bits |= BitValue(control.choice, row.bit);
            break;
        case BitControl::ShownOnly:
            break;
        case BitControl::CheckBox:
            bits |= BitValue(control.checked, row.bit);
            break;
        case BitControl::InvertedCheckBox:
            bits |= BitValue(!control.checked, row.bit);
            break;
        case BitControl::TwoBitGroup: {
            const auto& patterns = row.codes->patternForItem;
            // A choice outside 0..3 or an item mapped to -1 adds no bits, leaving both bits clear.
            if (control.choice >= 0 && control.choice < static_cast<int>(patterns.size()) &&
                patterns[static_cast<size_t>(control.choice)] >= 0)
                bits |= static_cast<uint16_t>(patterns[static_cast<size_t>(control.choice)] << row.bit);
            break;
        }
        }
    }
    return bits;
}

std::pair<std::string, std::string> TicketNumberHalves(std::string_view text)
{
    // One leading sign is accepted, but a minus passes only with a zero count, so "-0" is valid.
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        throw ConversionError(std::string(text));

    uint64_t count = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    // Parsing into 64 bits lets values just above 4294967295 be caught by the range test; digit
    // strings too long even for 64 bits fail with an error and end up in the same ConfigError.
    if (error != std::errc() || count > 0xFFFFFFFFu || (negative && count != 0))
        throw ConfigError("'" + std::string(text) +
                          "' cannot be saved as the print ticket number: it must lie between 0 and 4294967295");
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(count));
    // Worked example: "70000" is 0x00011170, formatted "00011170", giving low "1170" for 0x0A and
    // high "0001" for 0x0B.
    return {std::string(hex + 4, 4), std::string(hex, 4)};
}

std::vector<EntryWriteValue> ComposeWriteAll(const ConfigModel& model)
{
    std::vector<EntryWriteValue> writes;
    for (const EepromEntry& entry : EepromEntries()) {
        if (LeftOut(model, entry))
            continue;
        const std::string address = AddressText(entry.address);
        switch (entry.kind) {
        case EntryKind::Plain:
            writes.push_back({address, model[entry.control].text});
            break;
        case EntryKind::Counter: {
            // Only 0x0A gets here, since the other counters are Never and LeftOut rejects them;
            // the low half is sent before the high half.
            auto [low, high] = TicketNumberHalves(model[entry.control].text);
            writes.push_back({address, std::move(low)});
            writes.push_back({AddressText(static_cast<uint8_t>(entry.address + 1)), std::move(high)});
            break;
        }
        case EntryKind::BitField: {
            const BitFieldEntry& field = BitFieldAt(entry.address);
            const uint16_t retained = model.state().RetainedWord(entry.address);
            // Worked example for 0x1D: with retained 0x1234, the kept part is 0x1234 & 0xFF05 =
            // 0x1204, which is ORed with the bits the controls give.
            writes.push_back({address, FormatWord(BitsFromControls(model, field) |
                                                  (retained & field.keepMask))});
            break;
        }
        case EntryKind::Code:
            writes.push_back({address, ComposeCode(model, entry)});
            break;
        }
    }
    return writes;
}

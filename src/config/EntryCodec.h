#pragma once
// Moving entry values between the printer's characters and the model's
// controls, by the map of EepromMap.h.  The settings file has its own rules
// for texts and codes (SettingsFile.h) but shares the bit-field words.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigModel.h"

// ---- Decoding what the printer sent ------------------------------------

// A plain, bit-field or code entry's four characters into its controls; a
// bit-field entry also becomes the retained word.  Throws ConversionError
// for a bit-field or USB-mode value that is not hex.
void DecodeEntry(ConfigModel& model, uint8_t address, std::string_view characters);

// One counter half as it arrives (low 16 bits of HexFieldValue); throws ConversionError.
uint16_t CounterHalf(std::string_view characters);
// The counter's field shows low + high * 65536 (divided as the rule says).
void ShowCounter(ConfigModel& model, const CounterRule& rule, uint16_t low, uint16_t high);

// ---- Bit-field words (shared with the settings file) -------------------

// Sets the entry's controls from `word`; the retained word is left alone.
void SetBitControls(ConfigModel& model, const BitFieldEntry& entry, uint16_t word);
// The bits the controls give, without the retained word's.
uint16_t BitsFromControls(const ConfigModel& model, const BitFieldEntry& entry);

// ---- Composing what the write-all sends --------------------------------

struct EntryWriteValue {
    std::string address;     // two upper-case hex digits
    std::string characters;  // the value as composed (a plain field's text unchanged)
};

// The four characters of 0x0A and then of 0x0B for a PrintTicketNumber text.
// Throws ConversionError for an empty or non-decimal text, and ConfigError
// for a count outside 0..4294967295.
std::pair<std::string, std::string> TicketNumberHalves(std::string_view text);

// Every entry the write-all sends, in its order, composed from the model
// before anything goes out: entries left out (no bit rate chosen, disabled
// advanced fields, counters) are absent.  Throws as TicketNumberHalves.
std::vector<EntryWriteValue> ComposeWriteAll(const ConfigModel& model);

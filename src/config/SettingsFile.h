#pragma once
// The settings file: one printer configuration in INI form, one section per
// entry.  Export writes the model's values into a file, Import loads a file
// into the model; neither talks to the printer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/ConfigModel.h"
#include "config/ConfigUi.h"
#include "config/IniFile.h"

enum class SettingForm {
    HexText,      // an edit field's text, unchanged
    DecimalText,  // a counter field's text, unchanged
    UsbMode,      // "0000" or "0001" for RgUSBMode
    BitWord,      // a bit-field entry's word, four upper-case hex digits
    BaudCode,     // one character of RgBaudeRate's item (BaudItem::fileCode)
};

struct SettingRow {
    int number;  // 1..60, the order Export writes them in
    std::string_view section;
    std::string_view key;
    std::string_view control;  // empty for bit-field words
    uint8_t address;           // the entry (a counter's low half)
    SettingForm form;
    std::string_view importDefault;
};

// The sixty rows, in Export's order; rows 20 to 37 are the advanced group.
std::span<const SettingRow> SettingRows();
const SettingRow& SettingRowNumber(int number);

// The name Export writes to: ".ini" appended, with the first filter, unless
// the name already ends in exactly ".ini".
std::string ExportFileName(const std::string& chosen, bool firstFilter);

// Export steps 4 to 9 into `file`; the retained words are masked as it goes.
void ExportSettings(ConfigModel& model, IniFile& file);
// Import steps 3 and 4 from `file`.  Throws ConversionError for a bit-field
// word that is not hex; what was set before it stays set.
void ImportSettings(ConfigModel& model, const IniFile& file);

// btnWrintFileClick: the save dialog, the name, the file.  Throws ConfigError
// "Unable to write to %s" when the file cannot be written.
void ExportSettingsFile(ConfigModel& model, ConfigUi& ui);
// btnReadFileClick: the open-port check, the open dialog, the file.  Throws
// ConfigError "Unable to read %s" for a file that cannot be read, and
// ConversionError as ImportSettings.
void ImportSettingsFile(ConfigModel& model, ConfigUi& ui, bool portOpen);

// The settings-file reader on arbitrary bytes: parsing keeps the bytes,
// Import either loads or refuses with a conversion error, and what Export
// then writes reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/ConfigError.h"
#include "config/IniFile.h"
#include "config/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile file = IniFile::Parse(bytes);
    if (file.bytes() != bytes)
        std::abort();

    ConfigState state;
    ConfigModel model(state);
    try {
        ImportSettings(model, file);
    } catch (const ConversionError&) {
        return 0;
    }
    ExportSettings(model, file);
    const IniFile reread = IniFile::Parse(file.bytes());
    for (const SettingRow& row : SettingRows()) {
        const std::string written = file.ReadString(row.section, row.key, "\x01missing");
        if (reread.ReadString(row.section, row.key, "\x01missing") != written)
            std::abort();
    }
    return 0;
}

#include "VirtualEeprom.h"

#include <cstdio>
#include <optional>

namespace {

struct DefaultEntry {
    uint8_t address;
    uint16_t value;
};

// Entries not listed here are unused by the configuration and read as 0000.
constexpr DefaultEntry FactoryDefaults[] = {
    {0x00, 0x0190},  // label length: 400 dots (50 mm)
    {0x02, 0x00C8},  // mark search distance
    {0x03, 0x0340},  // print head width: 832 dots
    {0x04, 0x0340},  // print buffer width
    {0x05, 0x00A0}, {0x06, 0x00A0},  // print head to sensor (T), (F)
    {0x07, 0x0070}, {0x08, 0x0060}, {0x09, 0x00B0},  // to tear-off edge, peel-off edge, cutter
    {0x0A, 0x3039}, {0x0B, 0x0000},  // printed labels: 12345
    {0x0C, 0xA280}, {0x0D, 0x0096},  // printed distance: 9872000 / 8000 = 1234 m
    {0x0E, 0x00CB},  // print head resolution: 203 dpi
    {0x0F, 0x0004}, {0x10, 0x0006}, {0x11, 0x0002},  // print, feed, back-feed speed
    {0x12, 0x0008},  // darkness
    {0x13, 0x0080}, {0x14, 0x00C0}, {0x15, 0x0080}, {0x16, 0x0080},  // sensor thresholds
    // 0x18 to 0x1C: position adjustments, all zero
    {0x1D, 0x0020},  // direct thermal, mark paper, tear off, double-buffer printing on
    {0x1E, 0x0000},  // no checks, immediate commands enabled, unit mm
    {0x1F, 0x0082},  // transmissive mark sensor, label-in sensor and display fitted, English
    {0x20, 0x0080},  // Xon/Xoff, eight data bits, no parity, one stop bit
    {0x21, 0x0007},  // 9600 baud
    {0x22, 0x0200}, {0x23, 0x0190}, {0x24, 0x0FA0}, {0x25, 0x0040},  // buffer, motor ramp
    {0x26, 0x0100}, {0x27, 0x0800},  // strobe time min, max
    {0x28, 0x0602},  // speed limits 6 and 2
    {0x2A, 0x0005}, {0x2B, 0x0080}, {0x2C, 0x0080},  // sensor sensitivity and emitters
    {0x30, 0x0010},  // error reprint on, dynamic mark check on, auto checkout on
    {0x31, 0x0000},  // buzzer on, once on an error
    {0x32, 0x0040},  // two keys two lamps, both sensors fitted
    {0x33, 0x0000},  // no special functions
    {0x34, 0x0060}, {0x35, 0x0060}, {0x36, 0x0080}, {0x37, 0x0080},  // media thresholds
    {0x38, 0x0190}, {0x39, 0x0190}, {0x3A, 0x0018}, {0x3B, 0x0018},  // label heights, gaps
    {0x40, 0x0001},  // USB device information
    {0x41, 0x0040}, {0x42, 0x0040},  // presence and ribbon decision thresholds
    {0x44, 0x0001},  // USB printer mode
    {0x4A, 0x49F0}, {0x4B, 0x0002},  // print head distance history: 150000
    {0x4C, 0x09C4}, {0x4D, 0x0000},  // cut count: 2500
};

std::optional<unsigned> ParseHex(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

VirtualEepromImage DefaultVirtualEeprom()
{
    VirtualEepromImage image{};
    for (const auto& entry : FactoryDefaults)
        image[entry.address] = entry.value;
    return image;
}

std::string FormatEepromFile(const VirtualEepromImage& image)
{
    std::string text;
    char line[16];
    for (int address = 0; address < VirtualEepromEntries; ++address) {
        std::snprintf(line, sizeof line, "%02X %04X\n", address, image[address]);
        text += line;
    }
    return text;
}

bool ParseEepromFile(std::string_view text, VirtualEepromImage& image, std::string& error)
{
    VirtualEepromImage parsed = image;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        const auto space = line.find_first_of(" \t");
        const auto address = ParseHex(line.substr(0, space));
        const auto value = space == std::string_view::npos ? std::nullopt
                                                           : ParseHex(Trim(line.substr(space)));
        if (space != 2 || !address || *address >= VirtualEepromEntries || !value
            || Trim(line.substr(space)).size() != 4) {
            error = "line " + std::to_string(lineNumber) + ": expected \"AA VVVV\" (address 00 to 4D, "
                    "four hex digits), found \"" + std::string(line) + "\"";
            return false;
        }
        parsed[*address] = static_cast<uint16_t>(*value);
    }
    image = parsed;
    return true;
}

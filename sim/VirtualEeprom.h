#pragma once
// The virtual printer's configuration memory: 0x4E entries of 16 bits, with
// factory defaults that read back as a sensible configuration, and a small
// text file form ("AA VVVV" per line) for keeping an image between runs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int VirtualEepromEntries = 0x4E;
using VirtualEepromImage = std::array<uint16_t, VirtualEepromEntries>;

// A 104 mm, 203 dpi direct-thermal printer set to tear off mark paper at 9600
// baud with Xon/Xoff, with a few thousand labels on its counters.
VirtualEepromImage DefaultVirtualEeprom();

// One line per entry: two hex digits of the address, a space, four hex digits.
std::string FormatEepromFile(const VirtualEepromImage& image);
// Lines may list any subset of entries in any order; the others keep their
// value in `image`.  Blank lines and lines starting with '#' are skipped.
// On a malformed line returns false with a message naming the line, and
// leaves `image` untouched.
bool ParseEepromFile(std::string_view text, VirtualEepromImage& image, std::string& error);

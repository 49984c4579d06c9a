#pragma once
// The configuration state that outlives the settings window: one retained
// word per bit-field entry and the advanced flag.  One ConfigState per
// process, owned next to the PortLink (main() or the application object)
// and lent to every ConfigModel.  GUI thread only, hence no atomics.
#include <array>
#include <cstdint>

class ConfigState {
public:
    // The eight bit-field entries, in the order of BitFieldEntries().
    static constexpr std::array<uint8_t, 8> BitFieldAddresses{0x1D, 0x1E, 0x1F, 0x20,
                                                              0x30, 0x31, 0x32, 0x33};

    // The word last read from the printer or imported for a bit-field entry.
    // Throws std::out_of_range for an address that is not a bit-field entry.
    uint16_t& RetainedWord(uint8_t address);
    uint16_t RetainedWord(uint8_t address) const;

    // True when the printer (or the imported file) has the advanced entries.
    bool Advanced = false;

private:
    std::array<uint16_t, 8> retained_{};
};

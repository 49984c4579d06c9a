/*
 * Maps a bit-field entry's address to its slot in the retained array by the address's position in
 * BitFieldAddresses, so both lookups share one search.
 */
#include "config/ConfigState.h"

#include <algorithm>
#include <stdexcept>

namespace {

size_t SlotOf(uint8_t address)
{
    const auto& addresses = ConfigState::BitFieldAddresses;
    // A linear search over eight addresses; for example 0x30 gives slot 4.
    const auto found = std::ranges::find(addresses, address);
    if (found == addresses.end())
        throw std::out_of_range("no retained word for entry " + std::to_string(address));
    return static_cast<size_t>(found - addresses.begin());
}

}  // namespace

uint16_t& ConfigState::RetainedWord(uint8_t address) { return retained_[SlotOf(address)]; }
uint16_t ConfigState::RetainedWord(uint8_t address) const { return retained_[SlotOf(address)]; }

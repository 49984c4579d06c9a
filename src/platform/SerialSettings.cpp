/*
 * Checks whether a SerialSettings can be applied and works out how long one byte occupies the
 * line. SerialSettingsError returns an empty string when the settings are usable.
 */
#include "platform/SerialSettings.h"

#include <algorithm>

std::string SerialSettingsError(const SerialSettings& settings)
{
    if (settings.byteSize != 7 && settings.byteSize != 8)
        return "unsupported byte size " + std::to_string(settings.byteSize);
    if (settings.parity > 2)
        return "unsupported parity code " + std::to_string(settings.parity);
    // The UARTs refuse one and a half stop bits with 7 or 8 data bits.
    if (settings.stopBits == 1)
        return "one and a half stop bits are not supported";
    if (settings.baudRate == 0)
        return "no baud rate";
    return {};
}

std::chrono::nanoseconds ByteTime(const SerialSettings& settings)
{
    // Start bit, data bits, an optional parity bit, then stop bits: 8N1 gives 1 + 8 + 0 + 1 = 10
    // bits. Any non-zero stopBits counts as two.
    const unsigned bits = 1 + settings.byteSize + (settings.parity != 0 ? 1 : 0) + (settings.stopBits == 0 ? 1 : 2);
    return std::chrono::nanoseconds(1'000'000'000ULL * bits / std::max<uint32_t>(settings.baudRate, 1));
}

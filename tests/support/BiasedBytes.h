#pragma once
// Random byte strings for the codec's properties, biased toward what the codec
// treats specially: CR, LF, the characters of an escape, whole or broken
// escapes, and bytes 80 to FF.
#include "codec/ByteString.h"

#include <algorithm>
#include <random>
#include <string_view>

inline ByteString BiasedBytes(std::mt19937& rng, std::size_t maxLength)
{
    static constexpr std::string_view kEscapeParts = "\r\n<\\xX>0123456789abcdefABCDEFg";
    static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
    auto pick = [&](std::string_view from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]; };
    auto byteIn = [&](int low, int high) { return static_cast<char>(std::uniform_int_distribution<int>(low, high)(rng)); };

    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, maxLength)(rng);
    ByteString bytes;
    while (bytes.size() < length) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 3) {
            bytes.push_back(pick(kEscapeParts));
        } else if (kind < 5) {
            bytes.push_back(byteIn(0x80, 0xFF));
        } else if (kind == 5) {
            bytes += "\r\n";
        } else if (kind == 6) {
            // A spelled escape, sometimes cut short.
            ByteString escape = {'<', '\\', pick("xX"), pick(kDigits), pick(kDigits), '>'};
            const std::size_t keep = std::uniform_int_distribution<std::size_t>(1, 8)(rng);
            escape.resize(std::min(keep, escape.size()));
            bytes += escape;
        } else {
            bytes.push_back(byteIn(0x00, 0xFF));
        }
    }
    bytes.resize(length);
    return bytes;
}

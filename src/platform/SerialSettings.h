#pragma once
// A serial line's settings, with the codes the port settings dialog passes.
#include <chrono>
#include <cstdint>
#include <string>

struct SerialSettings {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8;     // 7 or 8
    uint8_t parity = 0;       // 0 none, 1 odd, 2 even
    uint32_t flowControl = 0; // 0 Xon/Xoff, 1 "DTR/DSR" (CTS output flow, RTS on, DTR off), other: none
    uint32_t stopBits = 0;    // 0 one, 1 one and a half (refused), other: two
};

// Why no line can be set up with these settings; empty when one can.
std::string SerialSettingsError(const SerialSettings& settings);

// How long one byte takes on the line: start bit, data bits, parity bit and
// stop bits at the set rate.
std::chrono::nanoseconds ByteTime(const SerialSettings& settings);

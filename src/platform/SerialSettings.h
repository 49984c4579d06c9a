#pragma once
// A serial line's settings, with the codes the port settings dialog passes.
#include <cstdint>

struct SerialSettings {
    uint32_t baudRate = 9600;
    uint8_t byteSize = 8;     // 7 or 8
    uint8_t parity = 0;       // 0 none, 1 odd, 2 even
    uint32_t flowControl = 0; // 0 Xon/Xoff, 1 "DTR/DSR" (CTS output flow, RTS on, DTR off), other: none
    uint32_t stopBits = 0;    // 0 one, 1 one and a half (refused), other: two
};

#pragma once
// The termios settings a serial open asks for, worked out from the dialog's
// codes without touching a device.
#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/SerialDevice.h"

struct SerialLine {
    termios attributes{};     // for tcsetattr; a custom rate carries B38400 here
    uint32_t customRate = 0;  // non-zero: set this rate through termios2 afterwards
    bool rts = false;         // modem lines to leave set after the open
    bool dtr = false;
    std::string error;        // non-empty: the settings cannot be applied
};

// `current` is what tcgetattr read from the device; members the settings do
// not name keep their values.
SerialLine ComputeSerialLine(const termios& current, const SerialSettings& settings);

// The B-constant for a rate, or 0 when termios has none for it.
speed_t StandardSpeed(uint32_t rate);

#pragma once
// The device control block a serial open asks for, worked out from the
// dialog's codes without touching a device.
#include <windows.h>

#include <string>

#include "platform/SerialDevice.h"

struct CommLine {
    DCB dcb{};
    std::string error;  // non-empty: the settings cannot be applied
};

// `current` is what GetCommState read; members the settings do not name keep their values.
CommLine ComputeCommLine(const DCB& current, const SerialSettings& settings);

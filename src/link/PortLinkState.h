#pragma once
// The port link's private state, shared by its source files.
#include <atomic>
#include <memory>
#include <string>

#include "link/PortIO.h"
#include "link/PortLink.h"
#include "link/SerialDevice.h"

struct PortLink::State {
    explicit State(PortBackends given);

    PortBackends backends;
    std::unique_ptr<PortIO> portIO;

    // Made on the first SerialOpen and reused by every later one, so a thread
    // that still holds the link never sees the device object vanish.
    std::unique_ptr<SerialDevice> serial;
    std::atomic<bool> serialEverOpened{false};
    int32_t lastSerialHandle = 0;
    std::string lastSerialError;  // GUI thread only
};

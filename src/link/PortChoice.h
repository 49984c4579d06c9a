#pragma once
// Which printer port to connect to and how: what the port settings dialog
// returns and what `lumetra-cli --port ...` means.  A plain value, no device
// is touched by making one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/SerialSettings.h"
#include "platform/UsbDevices.h"

// The port kinds, as PortType holds them.  A new kind takes the next number
// and registers its channel in link/ChannelRegistry.cpp.
enum : int32_t { PortSerial = 0, PortParallel = 1, PortUsbApi = 2, PortUsbPrinter = 3, PortNetwork = 4 };

// The kinds that carry a byte stream both ways as a serial line does: the
// drain before a command empties their input.
inline bool IsByteStream(int32_t type)
{
    return type == PortSerial || type == PortNetwork;
}

struct PortChoice {
    int32_t type = PortSerial;      // the PortType this choice connects
    std::string address;            // serial: the device path; a networked kind: its host and port
    std::string displayName;        // as the user named it: "COM1", "LPT1", "DUVUD-1", a path
    SerialSettings serial;          // serial only
    uint16_t lptBase = 0x378;       // parallel only: the port's base address
    int32_t usbNumber = -1;         // USB API: device index 0..7; USB printer: printer number 1..n
    bool communicationTest = true;  // ask the printer after opening (the kinds that carry answers)
    std::vector<UsbDeviceId> allowedUsbIds;  // USB API: vendor-specific devices that count as printers
};

#pragma once
// The connection options every printer command takes, with the port
// settings dialog's choices and defaults, and the port they select.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/ArgParser.h"
#include "link/PortSetNames.h"
#include "link/SerialDevice.h"

// --port, --baud, --data-bits, --parity, --stop-bits, --flow, --no-test, --usb-id.
OptionList ConnectionOptions();
// --usb-id alone, for the commands that only list ports.
OptionList UsbIdOptions();

// The port and its settings as the dialog's OK would use them.
struct PortChoice {
    int32_t portType = 0;       // PortSerial .. PortUsbPrinter
    SerialTarget serial;        // serial: the device and the name as given
    SerialSettings codes;       // serial: the codes SerialOpen takes
    bool communicationTest = true;
    const LptChoice* lpt = nullptr;  // parallel
    int32_t usbNumber = 0;      // USB: 1 for "DUVUD-1" or printer number 1
    std::vector<UsbDeviceId> allowedUsbIds;  // API mode: vendor-specific devices that count as printers
};

// The choice the options make.  A port name the dialog would refuse is told
// with its message and ends the command (CommandEnds, ExitUsage); a setting
// that is not one of the dialog's choices is a UsageError.
PortChoice PortChoiceFrom(const ParsedArgs& args);

// The --usb-id values; one that is not VID:PID is a UsageError.
std::vector<UsbDeviceId> AllowedUsbIdsFrom(const ParsedArgs& args);

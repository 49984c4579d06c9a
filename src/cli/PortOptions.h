#pragma once
// The connection options every printer command takes, with the port
// settings dialog's choices and defaults, and the port they select.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/ArgParser.h"
#include "printer/PortNames.h"
#include "link/PortChoice.h"

// --port, --baud, --data-bits, --parity, --stop-bits, --flow, --no-test, --usb-id.
OptionList ConnectionOptions();
// --usb-id alone, for the commands that only list ports.
OptionList UsbIdOptions();

// The choice the options make.  A port name the dialog would refuse is told
// with its message and ends the command (CommandEnds, ExitUsage); a setting
// that is not one of the dialog's choices is a UsageError.
PortChoice PortChoiceFrom(const ParsedArgs& args);

// The --usb-id values; one that is not VID:PID is a UsageError.
std::vector<UsbDeviceId> AllowedUsbIdsFrom(const ParsedArgs& args);

#pragma once
// Connecting to the printer as the port settings dialog's OK does; the
// window and the command line both connect through here.
#include <cstdint>
#include <vector>

#include "link/PortChoice.h"
#include "texts/Outcome.h"

class PortLink;
class UsbBulkDevices;

// API mode offers the device indexes 0 to 7 ("DUVUD-1" to "DUVUD-8").
inline constexpr int32_t UsbApiDeviceCount = 8;

// The API-mode device indexes that open, each closed again at once: the
// entries the dialog lists.
std::vector<int32_t> FindUsbApiDevices(UsbBulkDevices& usb);

// Closes whatever is open, except a printer-mode USB connection, which only
// the next printer-mode open closes.  Returns how many bytes that writes had
// accepted could not be sent before the close.
uint64_t ClosePresentConnection(PortLink& link);

// Closes whatever is open (a printer-mode USB connection is closed by the
// next printer-mode open only), opens the port `choice` names, runs the
// communication test when asked and the port can answer, and sets PortType
// and PortOpen.  Failures: OpenFailed (the device would not open; the
// detail says why) and NoAnswer (the test failed; the port is closed again).
Outcome Connect(PortLink& link, const PortChoice& choice);

// What a failed connect says for a port kind: "Can't open the COM port!", ...
std::string_view CantOpenText(int32_t type);

#pragma once
// The connection steps behind the port settings dialog's OK, without the
// dialog: the window and the command-line tool open ports through these, so
// both reach the printer by the same steps.  None shows anything; each
// reports what happened and leaves the messages to its caller.
#include <cstdint>
#include <string>

#include "link/PortSetNames.h"
#include "link/SerialDevice.h"

class PortLink;

// API mode offers the device indexes 0 to 7 ("DUVUD-1" to "DUVUD-8").
inline constexpr int32_t UsbApiDeviceCount = 8;

// Closes whatever is open, except a printer-mode USB connection, which only
// the next printer-mode connect closes.  Returns how many bytes that writes
// had accepted could not be sent before the close.
uint64_t ClosePresentConnection(PortLink& link);

enum class SerialConnect {
    Opened,      // open, and the communication test passed or was not asked for
    OpenFailed,  // SerialOpen failed (PortLink::LastSerialError says why)
    TestFailed,  // the printer did not answer the communication test; the line is closed again
};

// Sets PortType serial and WriteTimeoutMs 2000, opens `device` with the
// dialog's codes and runs the communication test when asked.  PortOpen is
// left to the caller.
SerialConnect ConnectSerial(PortLink& link, const std::string& device, const SerialSettings& codes,
                            bool communicationTest);

// Opens and closes the parallel port twice, as the port I/O driver service
// needs on its first start, and sets PortType parallel.  The verdict is that
// of the second open (PortIO::LptLastError says why it failed).
bool ConnectParallel(PortLink& link, const LptChoice& lpt);

// API mode: opens the device at `index` (0 for "DUVUD-1") with the connect
// time-outs; on success sets UsbHandle, PortOpen and PortType.  On failure
// UsbHandle is -1 and nothing else changed.
bool ConnectUsbApi(PortLink& link, int32_t index);
// Why ConnectUsbApi(link, index) failed, as the user is told: "DUVUD-2: in
// use by the kernel's ftdi_sio driver".
std::string UsbApiOpenFailure(PortLink& link, int32_t index);

// Printer mode: closes the printer-mode connection and opens printer
// `number` (1 for the first) with the connect time-outs; on success sets
// UsbHandle, PortOpen and PortType.  On failure UsbHandle is -1.
bool ConnectUsbPrinter(PortLink& link, int32_t number);

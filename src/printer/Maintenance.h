#pragma once
// The maintenance commands: restore the printer, print its test page, query
// its version, fonts and bitmaps, and start a firmware upgrade.  Each checks
// that a port is open, drains waiting input through its front end, writes
// and reports an outcome; the front end presents it.
#include <cstdint>
#include <string_view>

#include "codec/ByteString.h"
#include "texts/Outcome.h"
#include "printer/PrinterHost.h"

class PortLink;

struct MaintenanceCommand {
    std::string_view caption;  // the message boxes' caption
    ByteView bytes;
    uint32_t writeTimeoutMs;   // WriteTimeoutMs for the write
};

inline constexpr MaintenanceCommand RestorePrinterCommand{"Restore printer", {"\x01\x23", 2}, 2000};
inline constexpr MaintenanceCommand PrintTestPageCommand{"Print test page", {"\x02\x5A", 2}, 2000};
inline constexpr MaintenanceCommand QueryVersionCommand{"Query Version", {"\x02\x76", 2}, 3000};
inline constexpr MaintenanceCommand QueryFontCommand{"Query Font", {"\x02\x57\x46", 3}, 2000};
inline constexpr MaintenanceCommand QueryBitmapCommand{"Query Bitmap", {"\x02\x57\x47", 3}, 2000};
inline constexpr MaintenanceCommand UpgradeFirmwareCommand{
    "Upgrade firmware", {"\x02\x21\xAA\x55\xA5\x5A\x0D", 7}, 8000};

inline constexpr int RestoreSettleMs = 800;             // after the reset command
inline constexpr int RestorePrinterModeCloseMs = 2000;  // after closing a printer-mode connection
inline constexpr int ReceiveThreadStopMs = 300;         // before a query uses the port
inline constexpr int AnswerWaitMs = 100;                // between a query and its read

// Sets the command's write time-out and writes it; false when the write failed.
bool WriteMaintenanceCommand(PortLink& link, const MaintenanceCommand& command);

// Closes a USB connection of either mode and marks it closed (UsbHandle -1,
// PortOpen false); false, doing nothing, on a serial or parallel port.
bool CloseUsbConnection(PortLink& link);

// A query's answer as the message box shows it: up to its first zero byte.
ByteString AnswerText(ByteView answer);

// Test page and the upgrade command: open check, drain, write.
Outcome SendMaintenanceCommand(PortLink& link, PrinterHost& host, const MaintenanceCommand& command);

// The reset command, then the printer's restart: a USB connection is closed
// (the printer leaves the bus) and the port kind falls back to serial; the
// outcome's message then asks the user to reopen the port.
Outcome RestorePrinter(PortLink& link, PrinterHost& host);

// A query: stops the receive thread when one runs, drains, writes, waits and
// reads the answer once.  The receive thread is left stopped: the front end
// starts it again after presenting the answer.
Outcome QueryPrinter(PortLink& link, PrinterHost& host, const MaintenanceCommand& command, ByteString& answer);

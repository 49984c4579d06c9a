#pragma once
// The names and choices the port settings dialog offers, without any window,
// so that the command-line tool lists and opens ports exactly as the dialog does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceAccess.h"
#include "platform/UsbDevices.h"

// One item of a serial settings box and the code SerialOpen takes for it.
struct SerialChoice {
    std::string_view item;
    uint32_t code;
};

inline constexpr SerialChoice BaudChoices[] = {
    {"2400", 2400},   {"4800", 4800},   {"9600", 9600},   {"19200", 19200},
    {"38400", 38400}, {"56000", 56000}, {"57600", 57600}, {"115200", 115200},
};
inline constexpr SerialChoice DataBitChoices[] = {{"7", 7}, {"8", 8}};
inline constexpr SerialChoice StopBitChoices[] = {{"1", 0}, {"2", 2}};
inline constexpr SerialChoice ParityChoices[] = {{"Odd", 1}, {"Even", 2}, {"None", 0}};
inline constexpr SerialChoice FlowControlChoices[] = {{"DTR/DSR", 1}, {"Xon/Xoff", 0}};

// The boxes' selections before anything was chosen: 38400, 8, 1, None, DTR/DSR.
inline constexpr int DefaultBaudIndex = 4;
inline constexpr int DefaultDataBitIndex = 1;
inline constexpr int DefaultStopBitIndex = 0;
inline constexpr int DefaultParityIndex = 2;
inline constexpr int DefaultFlowControlIndex = 0;

// "COM1" to "COM8": what the port name box offers before the devices present.
std::vector<std::string> ComNameItems();

// "COM", a digit 1-9, then only digits 0-9 (COM1, COM10, COM255).  The letters
// may be of either case, as Windows takes them.
bool IsValidComName(std::string_view name);

// COMn opens /dev/ttyS(n-1), as Linux programs that take Windows names do.
// Empty for a name that fails IsValidComName.
std::string ComNameToDevice(std::string_view name);

// What a typed or chosen serial port name opens, and how it is shown.
struct SerialTarget {
    std::string device;       // passed to SerialOpen
    std::string displayName;  // the name as typed (ComDisplayName, the status bar)
};
// A valid COM name or an absolute device path; nullopt for anything else
// (the dialog refuses it with its name message).
std::optional<SerialTarget> ResolveSerialPortName(std::string_view text);

// Where serial devices are looked for; tests point it at a folder of their own.
struct SerialDeviceSearch {
    std::string devDir;                   // ttyUSB*, ttyACM*, ttyS* here
    std::string byIdDir;                  // stable names of USB adapters
    std::vector<std::string> extraLinks;  // listed when present (the virtual printer)

    static SerialDeviceSearch System();  // /dev, /dev/serial/by-id, VirtualPrinterLinkPath()
};

// The serial devices present, in natural order (ttyS2 before ttyS10):
// ttyUSB*, ttyACM*, ttyS*, then by-id names, then the extra links.
std::vector<std::string> ListSerialDevices(const SerialDeviceSearch& where = SerialDeviceSearch::System());


// Where lumetra-sim keeps its symlink when scripts/run starts it:
// $XDG_RUNTIME_DIR/lumetra-printer, or /tmp/lumetra-printer without one.
std::string VirtualPrinterLinkPath();

// The parallel ports: the box's item, the name shown for it, its base address.
struct LptChoice {
    std::string_view item;
    std::string_view portName;
    uint16_t base;
};
inline constexpr LptChoice LptChoices[] = {{"LPT1", "LPT1", 0x378}, {"LPT2", "Lpt2", 0x278}};
// LPT1 for "LPT1", LPT2 for any other text.
const LptChoice& LptChoiceFor(std::string_view item);

// API-mode USB list entries: "DUVUD-1" for device index 0 up to "DUVUD-8".
std::string UsbApiEntryName(int32_t index);
// The device index of an entry (its seventh character minus one); -1 when that is not a digit 1-9.
int32_t UsbApiIndexOf(std::string_view entry);

// A printer's maker and product strings as one label ("Fake Corp Label
// Printer"); the product alone when it already starts with the maker.
std::string UsbDeviceDescription(const UsbApiDevice& device);

// "1234:5678" (one to four hexadecimal digits each); nullopt for anything else.
std::optional<UsbDeviceId> ParseUsbDeviceId(std::string_view text);
std::string FormatUsbDeviceId(UsbDeviceId id);

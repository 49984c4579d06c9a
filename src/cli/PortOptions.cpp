/*
 * Turns the connection options into the PortChoice used to open the printer. The serial settings
 * are parsed from their options first, whatever the port. Then --port is matched in this order: a
 * tcp: endpoint, usb:N, usb-printer:N, a parallel port name, and last a serial name resolved by
 * ResolveSerialPortName. Prefixes, port names and choice words match regardless of letter case. A
 * malformed endpoint or setting ends the command with a UsageError, while an unknown port name
 * gets the port settings message and ExitUsage.
 */
#include "cli/PortOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <span>

#include "cli/CliStatus.h"
#include "cli/Messages.h"
#include "printer/Connect.h"
#include "link/NetworkChannel.h"
#include "link/PortLink.h"

namespace {

// UsbIdOption takes the last entry of this table, so --usb-id must stay last.
constexpr OptionInfo Options[] = {
#ifdef _WIN32
    {"port", 'p', "NAME", "COMn, \\\\.\\COMn, usb:N or tcp:HOST[:PORT]; default COM1"},
#else
    {"port", 'p', "NAME", "COMn, a device path, LPT1, LPT2, usb:N, usb-printer:N or tcp:HOST[:PORT]; default COM1"},
#endif
    {"baud", 'b', "RATE", "2400, 4800, 9600, 19200, 38400, 56000, 57600 or 115200; default 38400"},
    {"data-bits", 0, "BITS", "7 or 8; default 8"},
    {"parity", 0, "PARITY", "odd, even or none; default none"},
    {"stop-bits", 0, "BITS", "1 or 2; default 1"},
    {"flow", 0, "FLOW", "dtr/dsr or xon/xoff; default dtr/dsr"},
    {"no-test", 0, "", "open a serial or network port without the communication test"},
    {"usb-id", 0, "VID:PID", "also count this vendor-specific USB device as a printer (repeatable)", true},
};
// The last of Options.
constexpr OptionList UsbIdOption{Options + std::size(Options) - 1, 1};

// std::ranges::equal also compares lengths, so only names of equal length with the same letters
// after tolower match; "com1" matches "COM1".
bool SameLetters(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x))
                                                              == std::tolower(static_cast<unsigned char>(y)); });
}

// The code of the choice named by option `name`, or its default.
uint32_t ChoiceCode(const ParsedArgs& args, std::string_view name, std::span<const SerialChoice> choices,
                    int defaultIndex)
{
    const auto given = args.value(name);
    if (!given)
        return choices[static_cast<size_t>(defaultIndex)].code;
    for (const SerialChoice& choice : choices)
        if (SameLetters(choice.item, *given))
            return choice.code;
    // The error lists every allowed item, joined by commas in the table's order.
    std::string allowed;
    for (const SerialChoice& choice : choices)
        allowed += (allowed.empty() ? "" : ", ") + std::string(choice.item);
    throw UsageError("--" + std::string(name) + " must be one of " + allowed + ", not '" + *given + "'");
}

// The N of "usb:N" or "usb-printer:N" when `text` starts with `prefix`:
// 0 when it does not, -1 when N is not a number from 1 up.
int32_t UsbNumber(std::string_view text, std::string_view prefix)
{
    // Returning 0 for a name without the prefix lets callers use the result directly as an if
    // condition.
    if (text.size() < prefix.size() || !SameLetters(text.substr(0, prefix.size()), prefix))
        return 0;
    text.remove_prefix(prefix.size());
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Trailing text, a sign or a value below 1 gives -1. So "usb:2x", "usb:0" and "usb:+1" are
    // refused, and so is "usb:", since from_chars finds no digits.
    if (error != std::errc() || end != text.data() + text.size() || number < 1)
        return -1;
    return number;
}

[[noreturn]] void RefusePortName()
{
    Tell(PortSetCaption, Texts::BadPortName);
    throw CommandEnds{ExitUsage};
}

// The parallel port and USB printer mode are built on Linux devices (ppdev,
// the kernel's printer class).
PortChoice OnThisPlatform(const PortChoice& choice, std::string_view name)
{
#ifdef _WIN32
    if (choice.type == PortParallel || choice.type == PortUsbPrinter)
        throw UsageError(std::string(name) + ": " + std::string(Texts::LinuxOnlyPorts));
#else
    (void)name;
#endif
    return choice;
}

}  // namespace

OptionList ConnectionOptions() { return Options; }
OptionList UsbIdOptions() { return UsbIdOption; }

std::vector<UsbDeviceId> AllowedUsbIdsFrom(const ParsedArgs& args)
{
    std::vector<UsbDeviceId> ids;
    // Each --usb-id adds one id, in the order given; the first malformed one ends the command.
    for (const std::string& text : args.values("usb-id")) {
        const auto id = ParseUsbDeviceId(text);
        if (!id)
            throw UsageError("--usb-id needs a vendor and product id as VID:PID (for example 1234:5678), not '" + text
                             + "'");
        ids.push_back(*id);
    }
    return ids;
}

PortChoice PortChoiceFrom(const ParsedArgs& args)
{
    PortChoice choice;
    // Checked whatever the port, so a mistyped setting never goes unnoticed.
    choice.serial = {
        ChoiceCode(args, "baud", BaudChoices, DefaultBaudIndex),
        static_cast<uint8_t>(ChoiceCode(args, "data-bits", DataBitChoices, DefaultDataBitIndex)),
        static_cast<uint8_t>(ChoiceCode(args, "parity", ParityChoices, DefaultParityIndex)),
        ChoiceCode(args, "flow", FlowControlChoices, DefaultFlowControlIndex),
        ChoiceCode(args, "stop-bits", StopBitChoices, DefaultStopBitIndex),
    };
    // Only a serial or network port is tested, as the dialog tests them.
    const bool test = !args.has("no-test");
    // The ids are parsed for every port, so a bad --usb-id is refused even with a tcp: or serial
    // port.
    choice.allowedUsbIds = AllowedUsbIdsFrom(args);
    // Without --port, the first COM name item is used.
    const std::string name = args.value("port").value_or(ComNameItems().front());

    constexpr std::string_view NetworkPrefix = "tcp:";
    // The rest after "tcp:" goes to ParseTcpEndpoint, with RawPrintPort as the default port, so
    // "tcp:HOST" without a port gets RawPrintPort.
    if (name.size() >= NetworkPrefix.size() && SameLetters(name.substr(0, NetworkPrefix.size()), NetworkPrefix)) {
        std::string error;
        const auto endpoint = ParseTcpEndpoint(name.substr(NetworkPrefix.size()), TcpEndpoint::RawPrintPort, error);
        if (!endpoint)
            throw UsageError("--port " + name + ": " + error);
        return NetworkPortChoice(*endpoint, test);
    }

    if (const int32_t number = UsbNumber(name, "usb:")) {
        // N must lie in 1..UsbApiDeviceCount; a malformed or larger N gets the port name message.
        if (number < 0 || number > UsbApiDeviceCount)
            RefusePortName();
        choice.type = PortUsbApi;
        choice.usbNumber = number - 1;  // "usb:1" is the first device, "DUVUD-1"
        // USB, USB printer and parallel choices skip the communication test even without
        // --no-test.
        choice.communicationTest = false;
        return OnThisPlatform(choice, name);
    }
    if (const int32_t number = UsbNumber(name, "usb-printer:")) {
        // usb-printer:N has no upper bound here and keeps N as given, unlike usb:N, which becomes
        // zero-based.
        if (number < 0)
            RefusePortName();
        choice.type = PortUsbPrinter;
        choice.usbNumber = number;
        choice.communicationTest = false;
        return OnThisPlatform(choice, name);
    }
    // A name must equal a table item in full, letter case aside; a parallel port only gets a
    // displayName from the table.
    for (const LptChoice& lpt : LptChoices)
        if (SameLetters(name, lpt.item)) {
            choice.type = PortParallel;
            choice.lptBase = lpt.base;
            choice.displayName = lpt.portName;
            choice.communicationTest = false;
            return OnThisPlatform(choice, name);
        }

    // Any other name must resolve to a serial device, and the resolved device, not the name typed,
    // becomes the address.
    const auto target = ResolveSerialPortName(name);
    if (!target)
        RefusePortName();
    choice.type = PortSerial;
    choice.address = target->device;
    // A serial port, like a network port, is tested unless --no-test was given.
    choice.communicationTest = test;
    choice.displayName = target->displayName;
    return choice;
}

// ports: what the port settings dialog offers, one port per line, each in
// the form --port takes.
#include <cstdio>
#include <string>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/PortOptions.h"
#include "link/PortLink.h"
#include "printer/PortNames.h"

namespace {

// The port, then the name the dialog shows and what the printer calls
// itself, each after a tab when there is one.
void PrintLine(const std::string& port, const std::string& shownAs = {}, const std::string& description = {})
{
    std::string line = port;
    for (const std::string* field : {&shownAs, &description})
        if (!field->empty())
            line += "\t" + *field;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// As the dialog finds them: the API-mode printers, and (on Linux) the
// printer-mode printers only when there is no API-mode printer.
void ListUsb(PortLink& link, std::vector<UsbDeviceId> allowed)
{
    link.usbApi().setAllowedVendorDevices(std::move(allowed));
    const std::vector<UsbApiDevice> apiDevices = link.usbApi().list();
    for (const UsbApiDevice& device : apiDevices)
        PrintLine("usb:" + std::to_string(device.index + 1), UsbApiEntryName(device.index),
                  UsbDeviceDescription(device));
#ifndef _WIN32
    if (!apiDevices.empty())
        return;
    const int32_t printers = link.usbPrinter().count();
    for (int32_t number = 1; number <= printers; ++number)
        PrintLine("usb-printer:" + std::to_string(number), "USB-" + std::to_string(number));
#endif
}

int Run(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    for (const std::string& device : ListSerialDevices())
        PrintLine(device);
#ifndef _WIN32
    for (const LptChoice& lpt : LptChoices)
        PrintLine(std::string(lpt.item));
#endif
    PortLink link;
    ListUsb(link, AllowedUsbIdsFrom(args));
    std::fflush(stdout);
    return ExitSuccess;
}

}  // namespace

const Command PortsCommand{
    "ports",
    "",
    "List the serial, parallel and USB printer ports found",
#ifdef _WIN32
    "Lists the COM ports Windows knows (its device map) and the USB printers\n"
    "reachable in API mode (printer-class devices, and vendor-specific devices\n"
    "named with --usb-id, with the WinUSB driver bound), one per line, in the\n"
    "form --port takes, a USB printer followed by a tab and the name the dialog\n"
    "shows for it.  Listing opens no USB device, so Windows tells no maker or\n"
    "product.",
#else
    "Lists the ports the port settings dialog offers, one per line, in the form\n"
    "--port takes: the serial devices present (ttyUSB, ttyACM, ttyS, their stable\n"
    "by-id names and the virtual printer's link), LPT1 and LPT2, and the USB\n"
    "printers found, followed by a tab and the name the dialog shows for them,\n"
    "and for API-mode printers another tab and their maker and product when known.\n"
    "API mode lists printer-class devices, and vendor-specific devices named with\n"
    "--usb-id; listing opens no USB device.",
#endif
    UsbIdOptions(),
    false,
    Run,
};

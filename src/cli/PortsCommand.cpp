// ports: what the port settings dialog offers, one port per line, each in
// the form --port takes.
#include <cstdio>
#include <string>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "printer/Connect.h"
#include "link/PortLink.h"
#include "printer/PortNames.h"

namespace {

void PrintLine(const std::string& port, const std::string& shownAs = {})
{
    const std::string line = shownAs.empty() ? port + "\n" : port + "\t" + shownAs + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// As the dialog finds them: the API-mode devices, and the printer-mode
// printers only when there is no API-mode device.
void ListUsb(PortLink& link)
{
    const std::vector<int32_t> apiDevices = FindUsbApiDevices(link.usbApi());
    for (const int32_t index : apiDevices)
        PrintLine("usb:" + std::to_string(index + 1), UsbApiEntryName(index));
    if (!apiDevices.empty())
        return;
    const int32_t printers = link.usbPrinter().count();
    for (int32_t number = 1; number <= printers; ++number)
        PrintLine("usb-printer:" + std::to_string(number), "USB-" + std::to_string(number));
}

int Run(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    for (const std::string& device : ListSerialDevices())
        PrintLine(device);
    for (const LptChoice& lpt : LptChoices)
        PrintLine(std::string(lpt.item));
    PortLink link;
    ListUsb(link);
    std::fflush(stdout);
    return ExitSuccess;
}

}  // namespace

const Command PortsCommand{
    "ports",
    "",
    "List the serial, parallel and USB printer ports found",
    "Lists the ports the port settings dialog offers, one per line, in the form\n"
    "--port takes: the serial devices present (ttyUSB, ttyACM, ttyS, their stable\n"
    "by-id names and the virtual printer's link), LPT1 and LPT2, and the USB\n"
    "printers found, followed by a tab and the name the dialog shows for them.",
    {},
    false,
    Run,
};

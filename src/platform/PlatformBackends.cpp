// The real devices behind the port kinds on this machine.
#include "platform/LibusbApi.h"
#include "platform/PortBackends.h"
#include "platform/PpdevRegisters.h"
#include "platform/TermiosSerialDevice.h"
#include "platform/UsbLpPrinter.h"

PortBackends PortBackends::Platform()
{
    // Platform starts from all members null, so completed fills every one with this machine's
    // device.
    return PortBackends{}.completed();
}

PortBackends PortBackends::completed() &&
{
    // Only null members are filled, keeping a test's fakes; the rest become termios serial lines,
    // ppdev registers, libusb bulk devices and usblp printers.
    if (!serialFactory)
        serialFactory = [] { return std::make_unique<TermiosSerialDevice>(); };
    if (!parallel)
        parallel = std::make_unique<PpdevRegisters>();
    if (!usbApi)
        usbApi = std::make_unique<LibusbBulkDevices>();
    if (!usbPrinter)
        usbPrinter = std::make_unique<UsbLpPrinters>();
    return std::move(*this);
}

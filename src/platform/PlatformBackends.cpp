// The real devices behind the port link on this platform.  Port registers
// are reached through ppdev, without a driver service of our own.
#include "link/PortIO.h"
#include "link/PortLink.h"
#include "platform/LibusbApi.h"
#include "platform/NoDriverService.h"
#include "platform/PpdevRegisters.h"
#include "platform/TermiosSerialDevice.h"
#include "platform/UsbLpPrinter.h"

PortBackends PortBackends::Platform()
{
    PortBackends backends;
    backends.serialFactory = [] { return std::make_unique<TermiosSerialDevice>(); };
    backends.parallel = std::make_unique<PpdevRegisters>();
    backends.services = std::make_unique<NoDriverService>();
    backends.usbApi = std::make_unique<LibusbApiLibrary>();
    backends.usbPrinter = std::make_unique<UsbLpPrinterLibrary>();
    return backends;
}

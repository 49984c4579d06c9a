// The devices behind the port kinds on Windows: COM ports and USB API mode
// (libusb on WinUSB).  The parallel port and USB printer mode are built on
// Linux devices (ppdev, the kernel's printer class) and are not available
// here; the command line refuses them.
#include "platform/LibusbApi.h"
#include "platform/PortBackends.h"
#include "platform/Win32SerialDevice.h"
#include "texts/Texts.h"

namespace {

// No port can be claimed; were one used, its status lines would read busy
// and every write would time out.
class NoParallelPort final : public ParallelRegisters {
public:
    uint8_t readRegister(uint16_t) override { return 0; }
    void writeRegister(uint16_t, uint8_t) override {}
    std::string claim(uint16_t) override { return std::string(Texts::LinuxOnlyPorts); }
};

class NoUsbPrinters final : public UsbPrinterDevices {
public:
    int32_t count() override { return 0; }
    int32_t open(int32_t) override { return 0; }
    void close() override {}
    void setTimeouts(int32_t, int32_t) override {}
    int32_t write(const uint8_t*, int32_t) override { return -1; }
    int32_t read(uint8_t*, int32_t) override { return -1; }
};

}  // namespace

PortBackends PortBackends::Platform()
{
    return PortBackends{}.completed();
}

PortBackends PortBackends::completed() &&
{
    if (!serialFactory)
        serialFactory = [] { return std::make_unique<Win32SerialDevice>(); };
    if (!parallel)
        parallel = std::make_unique<NoParallelPort>();
    if (!usbApi)
        usbApi = std::make_unique<LibusbBulkDevices>();
    if (!usbPrinter)
        usbPrinter = std::make_unique<NoUsbPrinters>();
    return std::move(*this);
}

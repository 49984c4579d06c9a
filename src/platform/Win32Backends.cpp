// The devices behind the port link on Windows: COM ports.  The parallel
// port and both USB modes are built on Linux devices (ppdev, libusb, the
// printer class) and are not available here; the command line refuses them.
#include "link/PortIO.h"
#include "link/PortLink.h"
#include "platform/NoDriverService.h"
#include "platform/Win32SerialDevice.h"

namespace {

// No parallel port can be claimed; were one used, its status lines would
// read busy and every write would time out.
class NoParallelPort final : public ParallelRegisters {
public:
    uint8_t ReadPortUchar(uint16_t) override { return 0; }
    void WritePortUchar(uint16_t, uint8_t) override {}
    std::string Claim(uint16_t) override { return "parallel ports work in the Linux build only"; }
};

class NoUsbApiDevices final : public UsbApiLibrary {
public:
    void SetAllowedVendorDevices(std::vector<UsbDeviceId>) override {}
    std::vector<UsbApiDevice> ListDevices() override { return {}; }
    int32_t OpenDeviceX(int32_t) override { return -1; }
    std::string LastOpenError() override { return "USB printers work in the Linux build only"; }
    void CloseDevice(int32_t) override {}
    void SetUSBTimeouts(int32_t, int32_t, int32_t) override {}
    int32_t uWrite(int32_t, int32_t, const uint8_t*, int32_t) override { return -1; }
    int32_t uRead(int32_t, int32_t, uint8_t*, int32_t) override { return 0; }
};

class NoUsbPrinters final : public UsbPrinterLibrary {
public:
    int32_t EnumDuVUDPrinter() override { return 0; }
    int32_t OpenDuVUDPrinter(int32_t) override { return 0; }
    void CloseDuVUDPrinter() override {}
    void SetPortTimeout(int32_t, int32_t) override {}
    int32_t WriteDuVUDPrinter(const uint8_t*, int32_t) override { return -1; }
    int32_t ReadDuVUDPrinter(uint8_t*, int32_t) override { return 0; }
};

}  // namespace

PortBackends PortBackends::Platform()
{
    PortBackends backends;
    backends.serialFactory = [] { return std::make_unique<Win32SerialDevice>(); };
    backends.parallel = std::make_unique<NoParallelPort>();
    backends.services = std::make_unique<NoDriverService>();
    backends.usbApi = std::make_unique<NoUsbApiDevices>();
    backends.usbPrinter = std::make_unique<NoUsbPrinters>();
    return backends;
}

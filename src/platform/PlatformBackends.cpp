// The real devices behind the port link on this platform.
#include "link/PortIO.h"
#include "link/PortLink.h"
#include "platform/LibusbApi.h"
#include "platform/PpdevRegisters.h"
#include "platform/TermiosSerialDevice.h"
#include "platform/UsbLpPrinter.h"

namespace {

// Port registers are reached through ppdev without a driver service of our
// own, so the service steps are never taken here.
class NoDriverService final : public ServiceManager {
public:
    static constexpr uint32_t NotImplemented = 120;

    bool PlatformIsNT() override { return false; }
    uint32_t Connect(uint32_t) override { return NotImplemented; }
    void Disconnect() override {}
    uint32_t Open(const std::string&) override { return NotImplemented; }
    uint32_t QueryState(const std::string&, uint32_t&) override { return NotImplemented; }
    uint32_t Create(const ServiceConfig&) override { return NotImplemented; }
    uint32_t Start(const std::string&) override { return NotImplemented; }
    uint32_t Stop(const std::string&) override { return NotImplemented; }
    uint32_t Remove(const std::string&) override { return NotImplemented; }
};

}  // namespace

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

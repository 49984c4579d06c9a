/*
 * Drives a parallel port through its data, status and control registers. Where
 * ServiceManager::PlatformIsNT says so, it also brings up the kernel driver service that grants
 * that access. LptOpen stores the base, tears the service down and brings it up again, then claims
 * the port; LptReady and LptStrobe then use the stored base. DriverWasInstalled and
 * DriverWasRunning remember what already existed, so stop and remove leave such a service alone.
 */
#include "link/PortIO.h"

#include <filesystem>

namespace {

constexpr uint8_t StatusNotBusy = 0x80;
constexpr uint8_t StatusPaperEnd = 0x20;
constexpr uint8_t StatusNoError = 0x08;
constexpr uint8_t ControlStrobeActive = 0x0D;
constexpr uint8_t ControlStrobeInactive = 0x0C;

constexpr uint32_t ManagerAccess = 0x17;          // connect, create service, enumerate, query lock status
constexpr uint32_t ManagerAccessNoCreate = 0x15;  // the same without create service

}  // namespace

// Without a manager connection this returns ErrorInvalidHandle, which Record reports as "Error
// #6".
template <typename Operation>
uint32_t PortIO::WithManager(Operation operation)
{
    return scmConnected_ ? operation() : ErrorInvalidHandle;
}

PortIO::PortIO(ParallelRegisters& registers, ServiceManager& services)
    : registers_(registers), services_(services)
{
}

bool PortIO::LptReady()
{
    // Each line is read afresh, so a printer that changes state between the
    // tests is judged on its latest word.
    const uint16_t status = LptBase.load(std::memory_order_relaxed) + 1;
    // Ready needs the not-busy and no-error bits set and the paper-end bit clear; the first test
    // that fails returns false.
    if (!(registers_.ReadPortUchar(status) & StatusNotBusy))
        return false;
    if (!(registers_.ReadPortUchar(status) & StatusNoError))
        return false;
    return !(registers_.ReadPortUchar(status) & StatusPaperEnd);
}

void PortIO::LptStrobe(uint8_t value)
{
    const uint16_t base = LptBase.load(std::memory_order_relaxed);
    // The byte goes to the data register first, then the control register is driven active and
    // back inactive to strobe it.
    registers_.WritePortUchar(base, value);
    registers_.WritePortUchar(base + 2, ControlStrobeActive);
    registers_.WritePortUchar(base + 2, ControlStrobeInactive);
}

bool PortIO::LptOpen(uint16_t base)
{
    IsWinNT = services_.PlatformIsNT();
    DriverLastError.clear();
    LptBase.store(base, std::memory_order_relaxed);

    TakeDownService();
    BringUpService();
    // A port that is not there would otherwise take every byte into the
    // void, or hold a download until its time-out.
    LptLastError = registers_.Claim(base);
    return LptLastError.empty();
}

void PortIO::BringUpService()
{
    if (!IsWinNT || !ConnectSCM())
        return;
    // If the start fails, a service that DriverInstall created is removed again; either failure
    // ends with the manager disconnected.
    if (DriverInstall()) {
        if (DriverStart())
            return;  // stays connected while the driver runs
        DriverRemove();
    }
    DisconnectSCM();
}

bool PortIO::LptClose()
{
    TakeDownService();
    return true;
}

void PortIO::TakeDownService()
{
    // The manager stays connected unless both steps succeed; both succeed without a call for a
    // driver that was already running and installed.
    if (IsWinNT && DriverStop() && DriverRemove())
        DisconnectSCM();
}

bool PortIO::ConnectSCM()
{
    uint32_t code = services_.Connect(ManagerAccess);
    // Access denied with full rights retries without create service, so an existing driver can
    // still be opened and started.
    if (code == ErrorAccessDenied)
        code = services_.Connect(ManagerAccessNoCreate);
    scmConnected_ = code == 0;
    return Record("ConnectSCM", code);
}

bool PortIO::DriverInstall()
{
    DriverWasInstalled = false;
    std::error_code ignored;
    DriverFolder = std::filesystem::current_path(ignored).string();

    // A service that already exists is reused and marked as found, so DriverRemove will leave it
    // in place.
    if (WithManager([&] { return services_.Open(ServiceName); }) == 0) {
        DriverWasInstalled = true;
        return true;
    }
    ServiceManager::ServiceConfig config;
    config.name = ServiceName;
    config.displayName = "DriverLINX Port I/O Driver";
    config.access = 0x34;     // query status, start, stop
    config.serviceType = 1;   // kernel driver
    config.startType = 2;     // automatic start
    config.errorControl = 1;  // normal
    config.binaryPath = DriverFolder + "\\" + ServiceName + ".SYS";
    config.loadOrderGroup = "SST miniport drivers";
    return Record("DriverInstall", WithManager([&] { return services_.Create(config); }));
}

bool PortIO::DriverStart()
{
    DriverWasRunning = false;
    uint32_t state = 0;
    uint32_t code = WithManager([&] { return services_.QueryState(ServiceName, state); });
    if (code == 0 && state == ServiceManager::ServiceRunning) {
        DriverWasRunning = true;
        return true;
    }
    // A state other than running or stopped leaves code 0, so the step counts as a success without
    // a start.
    if (code == 0 && state == ServiceManager::ServiceStopped)
        code = WithManager([&] { return services_.Start(ServiceName); });
    return Record("DriverStart", code);
}

bool PortIO::DriverStop()
{
    if (DriverWasRunning)
        return true;
    return Record("DriverStop", WithManager([&] { return services_.Stop(ServiceName); }));
}

bool PortIO::DriverRemove()
{
    if (DriverWasInstalled)
        return true;
    return Record("DriverRemove", WithManager([&] { return services_.Remove(ServiceName); }));
}

void PortIO::DisconnectSCM()
{
    if (!scmConnected_)
        return;
    services_.Disconnect();
    scmConnected_ = false;
}

bool PortIO::Record(const char* step, uint32_t code)
{
    if (code != 0)
        DriverLastError = std::string(step) + ": Error #" + std::to_string(code);
    return code == 0;
}

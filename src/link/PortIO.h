#pragma once
// The parallel port's registers and the port I/O driver service that gives
// access to them on platforms that need a kernel driver for it.
#include <atomic>
#include <cstdint>
#include <string>

// Byte-wide access to I/O port registers (data at base, status at base + 1,
// control at base + 2).
class ParallelRegisters {
public:
    virtual ~ParallelRegisters() = default;
    virtual uint8_t ReadPortUchar(uint16_t port) = 0;
    virtual void WritePortUchar(uint16_t port, uint8_t value) = 0;
    // Takes the port at `base` for this program now: empty when its
    // registers can be reached, otherwise why not.
    virtual std::string Claim(uint16_t base) = 0;
};

// What the driver service needs from the platform's service manager.  The
// service operations return 0 on success or the system error code.
class ServiceManager {
public:
    enum : uint32_t {
        ServiceStopped = 1,
        ServiceRunning = 4,
    };
    struct ServiceConfig {
        std::string name;
        std::string displayName;
        uint32_t access = 0;
        uint32_t serviceType = 0;
        uint32_t startType = 0;
        uint32_t errorControl = 0;
        std::string binaryPath;
        std::string loadOrderGroup;
    };

    virtual ~ServiceManager() = default;
    // True on platforms where port access needs the kernel driver service.
    virtual bool PlatformIsNT() = 0;
    virtual uint32_t Connect(uint32_t access) = 0;
    virtual void Disconnect() = 0;
    // Opens the service for status queries; 0 when it exists.
    virtual uint32_t Open(const std::string& name) = 0;
    virtual uint32_t QueryState(const std::string& name, uint32_t& state) = 0;
    virtual uint32_t Create(const ServiceConfig& config) = 0;
    virtual uint32_t Start(const std::string& name) = 0;
    virtual uint32_t Stop(const std::string& name) = 0;
    virtual uint32_t Remove(const std::string& name) = 0;
};

// The parallel channel and its driver service: one per process, owned by the
// port link.  Service steps run on the GUI thread; LptReady and LptStrobe on
// whichever thread writes.
class PortIO {
public:
    static constexpr const char* ServiceName = "DLPortIO";
    static constexpr uint32_t ErrorAccessDenied = 5;
    static constexpr uint32_t ErrorInvalidHandle = 6;

    PortIO(ParallelRegisters& registers, ServiceManager& services);

    // Parallel channel.
    bool LptReady();
    void LptStrobe(uint8_t value);
    std::atomic<uint16_t> LptBase{0};

    // Driver service, then the port itself: false (with LptLastError) when
    // the port's registers cannot be reached.
    bool LptOpen(uint16_t base);
    bool LptClose();
    bool ConnectSCM();
    bool DriverInstall();
    bool DriverStart();
    bool DriverStop();
    bool DriverRemove();
    void DisconnectSCM();

    bool IsWinNT = false;
    bool DriverWasInstalled = false;
    bool DriverWasRunning = false;
    std::string DriverLastError;
    std::string LptLastError;
    std::string DriverFolder;
    bool ScmConnected() const { return scmConnected_; }

private:
    void BringUpService();
    void TakeDownService();
    // Runs a service operation on the connected manager; without a
    // connection it fails as an operation on a null handle would.
    template <typename Operation>
    uint32_t WithManager(Operation operation);
    bool Record(const char* step, uint32_t code);

    ParallelRegisters& registers_;
    ServiceManager& services_;
    bool scmConnected_ = false;
};

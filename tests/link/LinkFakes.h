/*
 * Provides test doubles behind PortLink's backend interfaces: parallel-port registers, a service
 * manager, and the API-mode and printer-mode USB libraries. Each double appends what it was asked
 * to a public log or buffer and exposes public knobs that script results and failures, so tests
 * set the knobs, drive the link, and then read the logs. FakeLink builds one of each, keeps raw
 * pointers to them and moves the owning pointers into a PortLink.
 */
#pragma once
// Stand-ins for the devices behind the port link: parallel registers with a
// scriptable printer, an in-memory service manager, and both USB libraries.
// Each records what the link asked of it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/CallDll.h"
#include "link/PortIO.h"
#include "link/PortLink.h"

// Registers of a printer on a parallel port; `status` decides what each
// status read returns (it sees how many reads came before).
class FakeRegisters : public ParallelRegisters {
public:
    // One recorded register write; the defaulted equality lets tests compare whole write
    // sequences.
    struct Access {
        uint16_t port;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };

    // The argument counts status reads from zero, so a script like readNumber < 3 ? busy : ready
    // answers busy to the first three reads.
    std::function<uint8_t(int readNumber)> status = [](int) { return uint8_t(0xD8); };  // ready
    std::vector<Access> writes;
    std::set<uint16_t> readPorts;
    int statusReads = 0;

    // Every read, whatever its port, adds the port to readPorts and advances statusReads, and the
    // value always comes from status.
    uint8_t ReadPortUchar(uint16_t port) override
    {
        readPorts.insert(port);
        return status(statusReads++);
    }
    void WritePortUchar(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
    // Claiming a port always succeeds here; an empty string is what this fake returns for every
    // claim.
    std::string Claim(uint16_t) override { return {}; }
};

// A service manager that keeps one service table in memory and fails like
// the real one: unknown services, access refused, double start.
class InMemoryServiceManager : public ServiceManager {
public:
    // Error codes this fake returns in the same situations the real manager would report them,
    // named so tests can compare against them.
    static constexpr uint32_t ErrorServiceDoesNotExist = 1060;
    static constexpr uint32_t ErrorServiceAlreadyRunning = 1056;
    static constexpr uint32_t ErrorServiceNotActive = 1062;
    static constexpr uint32_t ErrorServiceExists = 1073;

    struct Service {
        ServiceConfig config;
        uint32_t state = ServiceStopped;
    };

    bool nt = true;
    bool connected = false;
    // Refused only when the requested access has bit 0x02 set; zero disables the refusal.
    uint32_t refuseCreateAccess = 0;  // error for a connect that asks to create services
    // Checked only after the service is known to exist and to be stopped, so starting a running
    // service still reports ErrorServiceAlreadyRunning.
    uint32_t startError = 0;          // error for every start
    std::vector<uint32_t> connectAccesses;
    std::map<std::string, Service> services;
    std::vector<std::string> calls;

    // Puts a service into the table without logging a call, to set up a starting state; only the
    // config's name is filled in.
    void install(const std::string& name, bool running)
    {
        services[name].config.name = name;
        services[name].state = running ? ServiceRunning : ServiceStopped;
    }
    bool installed(const std::string& name) const { return services.count(name) > 0; }
    bool running(const std::string& name) const
    {
        // installed is checked first because at would throw for an unknown name.
        return installed(name) && services.at(name).state == ServiceRunning;
    }

    bool PlatformIsNT() override { return nt; }
    uint32_t Connect(uint32_t access) override
    {
        // Every attempt is recorded before it is judged, so a refused connect and its retry both
        // appear, in order.
        connectAccesses.push_back(access);
        calls.push_back("Connect");
        if ((access & 0x02) && refuseCreateAccess)
            return refuseCreateAccess;
        // Only a successful connect marks the fake connected; Disconnect clears the flag
        // unconditionally, even when not connected.
        connected = true;
        return 0;
    }
    void Disconnect() override
    {
        calls.push_back("Disconnect");
        connected = false;
    }
    uint32_t Open(const std::string& name) override
    {
        calls.push_back("Open");
        return installed(name) ? 0 : ErrorServiceDoesNotExist;
    }
    uint32_t QueryState(const std::string& name, uint32_t& state) override
    {
        calls.push_back("Query");
        if (!installed(name))
            return ErrorServiceDoesNotExist;
        // On failure state is left unchanged, so callers must not read it unless 0 came back.
        state = services[name].state;
        return 0;
    }
    uint32_t Create(const ServiceConfig& config) override
    {
        calls.push_back("Create");
        if (installed(config.name))
            return ErrorServiceExists;
        // Stores the full config given, so tests can inspect it through services; a new service is
        // always stopped.
        services[config.name] = {config, ServiceStopped};
        return 0;
    }
    uint32_t Start(const std::string& name) override
    {
        calls.push_back("Start");
        if (!installed(name))
            return ErrorServiceDoesNotExist;
        if (services[name].state == ServiceRunning)
            return ErrorServiceAlreadyRunning;
        if (startError)
            return startError;
        services[name].state = ServiceRunning;
        return 0;
    }
    uint32_t Stop(const std::string& name) override
    {
        calls.push_back("Stop");
        if (!installed(name))
            return ErrorServiceDoesNotExist;
        // Stopping an installed but stopped service fails with ErrorServiceNotActive and changes
        // nothing.
        if (services[name].state != ServiceRunning)
            return ErrorServiceNotActive;
        services[name].state = ServiceStopped;
        return 0;
    }
    uint32_t Remove(const std::string& name) override
    {
        calls.push_back("Remove");
        if (!installed(name))
            return ErrorServiceDoesNotExist;
        // Removal does not depend on state: a running service is erased just the same.
        services.erase(name);
        return 0;
    }
};

// API-mode library: one device per index in `attached`; writes accept at
// most `acceptLimit` bytes; reads hand out `readResults` in turn.
class FakeUsbApi : public UsbApiLibrary {
public:
    // Index i is a device only while attached[i] is true; the default is one device at index 0.
    std::vector<bool> attached = {true};
    int32_t acceptLimit = INT32_MAX;
    std::vector<int32_t> readResults;
    uint8_t readFill = 'r';
    std::map<int32_t, int32_t> open;  // handle -> index
    std::vector<std::string> calls;
    std::string written;

    void SetAllowedVendorDevices(std::vector<UsbDeviceId>) override {}
    // Skips detached entries but keeps original indices, so with attached = {false, true} the only
    // device listed has index 1.
    std::vector<UsbApiDevice> ListDevices() override
    {
        std::vector<UsbApiDevice> listed;
        for (size_t index = 0; index < attached.size(); ++index)
            if (attached[index])
                listed.push_back({static_cast<int32_t>(index), {}, {}});
        return listed;
    }
    std::string LastOpenError() override { return "no printer there"; }
    int32_t OpenDeviceX(int32_t index) override
    {
        calls.push_back("OpenDeviceX " + std::to_string(index));
        if (index < 0 || index >= static_cast<int32_t>(attached.size()) || !attached[index])
            return -1;
        // Handles are 100 plus the index, e.g. index 1 gives 101; failure returns -1 and leaves
        // open unchanged.
        const int32_t handle = 100 + index;
        open[handle] = index;
        return handle;
    }
    void CloseDevice(int32_t handle) override
    {
        calls.push_back("CloseDevice " + std::to_string(handle));
        open.erase(handle);
    }
    void SetUSBTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) override
    {
        calls.push_back("SetUSBTimeouts " + std::to_string(handle) + " " + std::to_string(readTimeout) + " "
                        + std::to_string(writeTimeout));
    }
    // Each call is logged before the handle check, so failed writes to a closed handle still
    // appear in calls.
    int32_t uWrite(int32_t handle, int32_t pipe, const uint8_t* data, int32_t count) override
    {
        calls.push_back("uWrite " + std::to_string(handle) + " " + std::to_string(pipe) + " " + std::to_string(count));
        if (!open.count(handle))
            return -1;
        // Takes at most acceptLimit bytes per call: with acceptLimit 3 a 10-byte write appends 3
        // bytes and returns 3.
        const int32_t taken = std::min(count, acceptLimit);
        written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(taken));
        return taken;
    }
    // Each call consumes the next scripted result; with none left it returns 0 and writes nothing.
    int32_t uRead(int32_t handle, int32_t pipe, uint8_t* buffer, int32_t count) override
    {
        calls.push_back("uRead " + std::to_string(handle) + " " + std::to_string(pipe) + " " + std::to_string(count));
        if (readResults.empty())
            return 0;
        const int32_t result = readResults.front();
        readResults.erase(readResults.begin());
        // Fills at most count bytes with readFill, readFill+1 and so on, repeating every ten;
        // negative results fill nothing, and the result is returned unchanged even when larger
        // than count.
        for (int32_t i = 0; i < std::min(result, count); ++i)
            buffer[i] = static_cast<uint8_t>(readFill + i % 10);
        return result;
    }
};

// Printer-mode library with the same knobs.
class FakeUsbPrinter : public UsbPrinterLibrary {
public:
    // Printers are numbered from 1; EnumDuVUDPrinter reports this count.
    int32_t printers = 1;
    bool isOpen = false;
    int32_t acceptLimit = INT32_MAX;
    std::vector<int32_t> readResults;
    std::vector<std::string> calls;
    std::string written;

    int32_t EnumDuVUDPrinter() override { return printers; }
    int32_t OpenDuVUDPrinter(int32_t number) override
    {
        calls.push_back("OpenDuVUDPrinter " + std::to_string(number));
        // A number outside 1..printers leaves the fake closed and returns 0; otherwise the number
        // itself comes back.
        isOpen = number >= 1 && number <= printers;
        return isOpen ? number : 0;
    }
    void CloseDuVUDPrinter() override
    {
        calls.push_back("CloseDuVUDPrinter");
        isOpen = false;
    }
    void SetPortTimeout(int32_t writeMs, int32_t readMs) override
    {
        calls.push_back("SetPortTimeout " + std::to_string(writeMs) + " " + std::to_string(readMs));
    }
    // Writes are accepted whether or not a printer is open, capped by acceptLimit like the
    // API-mode fake.
    int32_t WriteDuVUDPrinter(const uint8_t* data, int32_t count) override
    {
        calls.push_back("WriteDuVUDPrinter " + std::to_string(count));
        const int32_t taken = std::min(count, acceptLimit);
        written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(taken));
        return taken;
    }
    int32_t ReadDuVUDPrinter(uint8_t* buffer, int32_t count) override
    {
        calls.push_back("ReadDuVUDPrinter " + std::to_string(count));
        if (readResults.empty())
            return 0;
        const int32_t result = readResults.front();
        readResults.erase(readResults.begin());
        for (int32_t i = 0; i < std::min(result, count); ++i)
            buffer[i] = static_cast<uint8_t>('p');
        return result;
    }
};

// A link whose every device is a stand-in; the raw pointers stay valid while the link lives.
struct FakeLink {
    // Non-owning pointers into the backends that link owns; they dangle once link is destroyed.
    FakeRegisters* registers;
    InMemoryServiceManager* services;
    FakeUsbApi* usbApi;
    FakeUsbPrinter* usbPrinter;
    std::unique_ptr<PortLink> link;

    FakeLink()
    {
        auto r = std::make_unique<FakeRegisters>();
        auto s = std::make_unique<InMemoryServiceManager>();
        auto a = std::make_unique<FakeUsbApi>();
        auto p = std::make_unique<FakeUsbPrinter>();
        // Addresses are taken before the unique_ptrs are moved into backends, since the moved-from
        // pointers are null afterwards.
        registers = r.get();
        services = s.get();
        usbApi = a.get();
        usbPrinter = p.get();
        PortBackends backends;
        backends.parallel = std::move(r);
        backends.services = std::move(s);
        backends.usbApi = std::move(a);
        backends.usbPrinter = std::move(p);
        // PortLink now owns all four doubles; tests reach them only through the raw pointers
        // above.
        link = std::make_unique<PortLink>(std::move(backends));
    }
};

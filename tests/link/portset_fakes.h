#pragma once
// Stand-ins for the parallel registers and both USB libraries, for the tests
// of the port settings dialog, the maintenance commands and the download.
// Each records the calls it gets; a test keeps a pointer before handing the
// stand-in to a PortLink.  Calls may come from a download's worker thread; the
// test reads the records after that thread has been joined.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/ByteString.h"
#include "link/CallDll.h"
#include "link/PortIO.h"
#include "link/PortLink.h"
#include "link/SerialDevice.h"

// A printer on the parallel port: ready unless told otherwise; keeps every byte strobed.
class FakeParallelPort final : public ParallelRegisters {
public:
    std::atomic<uint8_t> status{0x88};  // not busy, no error, paper present
    ByteString strobed;
    std::function<void()> onStrobe;     // after each byte, on the writing thread

    std::string claimError;  // empty: the port is there

    uint8_t ReadPortUchar(uint16_t) override { return status; }
    std::string Claim(uint16_t) override { return claimError; }
    void WritePortUchar(uint16_t port, uint8_t value) override
    {
        if ((port & 3) == 0) {
            data_ = value;
        } else if ((port & 3) == 2 && value == 0x0D) {
            strobed.push_back(static_cast<char>(data_));
            if (onStrobe)
                onStrobe();
        }
    }

private:
    uint8_t data_ = 0;
};

// What a USB stand-in was given to write; it can fall one byte short once.
struct RecordedWrites {
    int32_t shortWriteAt = -1;  // the write with this number (from 0) transfers one byte less
    std::vector<int32_t> writeSizes;
    ByteString written;
    std::function<void(int32_t count)> onWrite;  // before each write, on the writing thread

    int32_t take(const uint8_t* data, int32_t count)
    {
        if (onWrite)
            onWrite(count);
        const bool shortWrite = int32_t(writeSizes.size()) == shortWriteAt && count > 0;
        writeSizes.push_back(count);
        const int32_t done = shortWrite ? count - 1 : count;
        written.append(reinterpret_cast<const char*>(data), size_t(done));
        return done;
    }
};

// API mode: devices at the indexes in `present`, handles 100 + index.
class FakeUsbApi final : public UsbApiLibrary, public RecordedWrites {
public:
    std::set<int32_t> present;
    std::map<int32_t, UsbApiDevice> described;  // maker and product by index, where known
    bool failOpen = false;  // every open fails, as with a device gone
    std::vector<std::string> calls;
    std::vector<UsbDeviceId> allowed;

    void SetAllowedVendorDevices(std::vector<UsbDeviceId> ids) override { allowed = std::move(ids); }
    std::vector<UsbApiDevice> ListDevices() override
    {
        calls.push_back("ListDevices");
        std::vector<UsbApiDevice> listed;
        for (const int32_t index : present)
            listed.push_back(described.count(index) ? described[index] : UsbApiDevice{index, {}, {}});
        return listed;
    }
    int32_t OpenDeviceX(int32_t index) override
    {
        calls.push_back("OpenDeviceX(" + std::to_string(index) + ")");
        return present.count(index) && !failOpen ? 100 + index : -1;
    }
    std::string LastOpenError() override { return "in use by the kernel's usb-storage driver"; }
    void CloseDevice(int32_t handle) override { calls.push_back("CloseDevice(" + std::to_string(handle) + ")"); }
    void SetUSBTimeouts(int32_t handle, int32_t read, int32_t write) override
    {
        calls.push_back("SetUSBTimeouts(" + std::to_string(handle) + "," + std::to_string(read) + ","
                        + std::to_string(write) + ")");
    }
    int32_t uWrite(int32_t, int32_t, const uint8_t* data, int32_t count) override { return take(data, count); }
    int32_t uRead(int32_t, int32_t, uint8_t*, int32_t) override { return 0; }

    auto count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

// Printer mode: `printers` printers numbered from 1.
class FakeUsbPrinter final : public UsbPrinterLibrary, public RecordedWrites {
public:
    int32_t printers = 0;
    bool failOpen = false;
    std::vector<std::string> calls;

    int32_t EnumDuVUDPrinter() override { return printers; }
    int32_t OpenDuVUDPrinter(int32_t number) override
    {
        calls.push_back("OpenDuVUDPrinter(" + std::to_string(number) + ")");
        return !failOpen && number >= 1 && number <= printers ? number : 0;
    }
    void CloseDuVUDPrinter() override { calls.push_back("CloseDuVUDPrinter"); }
    void SetPortTimeout(int32_t write, int32_t read) override
    {
        calls.push_back("SetPortTimeout(" + std::to_string(write) + "," + std::to_string(read) + ")");
    }
    int32_t WriteDuVUDPrinter(const uint8_t* data, int32_t count) override { return take(data, count); }
    int32_t ReadDuVUDPrinter(uint8_t*, int32_t) override { return 0; }
};

// A serial line that takes every byte at once and never answers.
class FakeSerialLine final : public SerialDevice {
public:
    struct Record {
        std::vector<size_t> writeSizes;
        ByteString written;
        std::string openedPath;
        SerialSettings settings;
    };
    explicit FakeSerialLine(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    bool open(const std::string& path, const SerialSettings& settings) override
    {
        record_->openedPath = path;
        record_->settings = settings;
        return true;
    }
    std::string lastError() const override { return {}; }
    size_t write(const uint8_t* data, size_t count, uint32_t) override
    {
        record_->writeSizes.push_back(count);
        record_->written.append(reinterpret_cast<const char*>(data), count);
        return count;
    }
    int bytesWaiting() override { return 0; }
    int read(uint8_t*, size_t) override { return 0; }
    bool waitForInput(int) override { return false; }
    uint64_t purge(Queues) override { return 0; }
    uint64_t drain() override { return 0; }
    CloseResult close() override { return {true, 0}; }

private:
    std::shared_ptr<Record> record_;
};

// A port link whose parallel port and USB libraries are the stand-ins above.
struct FakeDevices {
    std::shared_ptr<FakeSerialLine::Record> serial = std::make_shared<FakeSerialLine::Record>();
    FakeParallelPort* parallel;
    FakeUsbApi* usbApi;
    FakeUsbPrinter* usbPrinter;
    std::unique_ptr<PortLink> link;

    // With `fakeSerial` the serial port is a FakeSerialLine too; otherwise termios.
    explicit FakeDevices(bool fakeSerial = false)
    {
        PortBackends backends;
        if (fakeSerial)
            backends.serialFactory = [record = serial] { return std::make_unique<FakeSerialLine>(record); };
        auto p = std::make_unique<FakeParallelPort>();
        auto a = std::make_unique<FakeUsbApi>();
        auto u = std::make_unique<FakeUsbPrinter>();
        parallel = p.get();
        usbApi = a.get();
        usbPrinter = u.get();
        backends.parallel = std::move(p);
        backends.usbApi = std::move(a);
        backends.usbPrinter = std::move(u);
        link = std::make_unique<PortLink>(std::move(backends));
    }
};

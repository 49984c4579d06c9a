#pragma once
// Stand-ins for the devices behind the port kinds: a printer on the parallel
// port, both USB device kinds and a serial line.  Each records what the link
// asked of it; a test keeps a pointer before handing it to a PortLink.
// Calls may come from a worker thread (a download, a send); the test reads
// the records after that thread has been joined.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/ByteString.h"
#include "link/PortLink.h"
#include "platform/PortBackends.h"

// A printer on the parallel port: ready unless told otherwise; keeps every
// byte strobed.  With `keepAccesses` it also records each register access.
class FakeParallelPort final : public ParallelRegisters {
public:
    struct Access {
        uint16_t port;
        uint8_t value;
        bool operator==(const Access&) const = default;
    };

    std::atomic<uint8_t> status{0xD8};                // not busy, no error, paper present
    std::function<uint8_t(int readNumber)> statusAt;  // when set, decides each status read instead
    ByteString strobed;
    std::function<void()> onStrobe;  // after each byte, on the writing thread
    bool keepAccesses = false;
    std::string claimError;  // empty: the port is there
    std::vector<Access> writes;
    std::set<uint16_t> readPorts;
    int statusReads = 0;

    uint8_t readRegister(uint16_t port) override
    {
        if (keepAccesses)
            readPorts.insert(port);
        const int number = statusReads++;
        return statusAt ? statusAt(number) : status.load();
    }
    std::string claim(uint16_t) override { return claimError; }
    void writeRegister(uint16_t port, uint8_t value) override
    {
        if (keepAccesses)
            writes.push_back({port, value});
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

// What a USB stand-in was given to write; it can fall short once or always.
struct RecordedWrites {
    int32_t shortWriteAt = -1;        // the write with this number (from 0) transfers one byte less
    int32_t acceptLimit = INT32_MAX;  // no write transfers more
    std::vector<int32_t> writeSizes;
    ByteString written;
    std::function<void(int32_t count)> onWrite;  // before each write, on the writing thread
    std::vector<int32_t> readResults;            // what the reads return, in turn; then 0
    std::vector<int32_t> readSizes;              // what each read asked for

    int32_t take(const uint8_t* data, int32_t count)
    {
        if (onWrite)
            onWrite(count);
        const bool shortWrite = int32_t(writeSizes.size()) == shortWriteAt && count > 0;
        writeSizes.push_back(count);
        const int32_t done = std::min(shortWrite ? count - 1 : count, acceptLimit);
        written.append(reinterpret_cast<const char*>(data), size_t(std::max(done, 0)));
        return done;
    }
    int32_t give(uint8_t* buffer, int32_t count, uint8_t fill)
    {
        readSizes.push_back(count);
        if (readResults.empty())
            return 0;
        const int32_t result = readResults.front();
        readResults.erase(readResults.begin());
        for (int32_t i = 0; i < std::min(result, count); ++i)
            buffer[i] = static_cast<uint8_t>(fill + i % 10);
        return result;
    }
};

// API mode: devices at the indexes in `present`, handles 100 + index.
class FakeUsbApi final : public UsbBulkDevices, public RecordedWrites {
public:
    std::set<int32_t> present;
    std::map<int32_t, UsbApiDevice> described;  // maker and product by index, where known
    bool failOpen = false;  // every open fails, as with a device gone
    std::set<int32_t> open_;  // handles open now
    std::vector<std::string> calls;  // list, open, close and setTimeouts, in order
    std::vector<UsbDeviceId> allowed;

    void setAllowedVendorDevices(std::vector<UsbDeviceId> ids) override { allowed = std::move(ids); }
    std::vector<UsbApiDevice> list() override
    {
        calls.push_back("list");
        std::vector<UsbApiDevice> listed;
        for (const int32_t index : present)
            listed.push_back(described.count(index) ? described[index] : UsbApiDevice{index, {}, {}});
        return listed;
    }
    std::string lastOpenError() override { return "in use by the kernel's usb-storage driver"; }

    int32_t open(int32_t index) override
    {
        calls.push_back("open(" + std::to_string(index) + ")");
        if (!present.count(index) || failOpen)
            return -1;
        open_.insert(100 + index);
        return 100 + index;
    }
    void close(int32_t handle) override
    {
        calls.push_back("close(" + std::to_string(handle) + ")");
        open_.erase(handle);
    }
    void setTimeouts(int32_t handle, int32_t read, int32_t write) override
    {
        calls.push_back("setTimeouts(" + std::to_string(handle) + "," + std::to_string(read) + ","
                        + std::to_string(write) + ")");
    }
    int32_t write(int32_t handle, const uint8_t* data, int32_t count) override
    {
        return open_.count(handle) ? take(data, count) : -1;
    }
    int32_t read(int32_t, uint8_t* buffer, int32_t count) override { return give(buffer, count, 'r'); }

    auto count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

// Printer mode: `printers` printers numbered from 1.
class FakeUsbPrinter final : public UsbPrinterDevices, public RecordedWrites {
public:
    int32_t printers = 0;
    bool failOpen = false;
    bool isOpen = false;
    std::vector<std::string> calls;  // open, close and setTimeouts, in order

    int32_t count() override { return printers; }
    int32_t open(int32_t number) override
    {
        calls.push_back("open(" + std::to_string(number) + ")");
        isOpen = !failOpen && number >= 1 && number <= printers;
        return isOpen ? number : 0;
    }
    void close() override
    {
        calls.push_back("close");
        isOpen = false;
    }
    void setTimeouts(int32_t write, int32_t read) override
    {
        calls.push_back("setTimeouts(" + std::to_string(write) + "," + std::to_string(read) + ")");
    }
    int32_t write(const uint8_t* data, int32_t count) override { return take(data, count); }
    int32_t read(uint8_t* buffer, int32_t count) override { return give(buffer, count, 'p'); }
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

// A port link whose parallel port and USB devices are the stand-ins above.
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

    // Connects the link to a present stand-in of `type` as the dialog would
    // (API device index 0, handle 100; printer number 1), opens PortOpen, and
    // forgets the calls that took.
    void connect(int32_t type)
    {
        PortChoice choice;
        choice.type = type;
        if (type == PortUsbApi) {
            usbApi->present.insert(0);
            choice.usbNumber = 0;
        } else if (type == PortUsbPrinter) {
            usbPrinter->printers = std::max(usbPrinter->printers, 1);
            choice.usbNumber = 1;
        }
        if (!link->Open(choice))
            return;
        link->PortType = type;
        link->PortOpen = true;
        usbApi->calls.clear();
        usbPrinter->calls.clear();
    }
};

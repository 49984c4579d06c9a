#pragma once
// A real termios serial device with a probe in the middle: it counts the
// writes and polls, can fail one chosen write, and notes a write that comes
// after the device was closed.
#include <atomic>
#include <memory>

#include "link/PortLink.h"
#include "platform/SerialDevice.h"
#include "platform/TermiosSerialDevice.h"

class ProbeSerialDevice final : public SerialDevice {
public:
    std::atomic<int> failWrite{0};  // 1-based number of the write that fails; 0: none
    std::atomic<int> writes{0};
    std::atomic<int> waits{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> writeAfterClose{false};

    bool open(const std::string& path, const SerialSettings& settings) override
    {
        closed = false;
        return real_.open(path, settings);
    }
    std::string lastError() const override { return real_.lastError(); }
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override
    {
        if (closed)
            writeAfterClose = true;
        if (++writes == failWrite)
            return 0;
        return real_.write(data, count, timeoutMs);
    }
    int bytesWaiting() override { return real_.bytesWaiting(); }
    int read(uint8_t* buffer, size_t count) override { return real_.read(buffer, count); }
    bool waitForInput(int timeoutMs) override
    {
        ++waits;
        return real_.waitForInput(timeoutMs);
    }
    uint64_t purge(Queues queues) override { return real_.purge(queues); }
    uint64_t drain() override { return real_.drain(); }
    CloseResult close() override
    {
        closed = true;
        return real_.close();
    }

private:
    TermiosSerialDevice real_;
};

// A port link whose serial device is a probe, connected to `devicePath`
// the way the port settings dialog connects (no flow control: every byte
// value must pass both ways).
struct ProbedLink {
    ProbeSerialDevice* probe = nullptr;
    std::unique_ptr<PortLink> link;

    explicit ProbedLink(const std::string& devicePath)
    {
        PortBackends backends;
        backends.serialFactory = [this] {
            auto device = std::make_unique<ProbeSerialDevice>();
            probe = device.get();
            return std::unique_ptr<SerialDevice>(std::move(device));
        };
        link = std::make_unique<PortLink>(std::move(backends));
        constexpr uint32_t NoFlowControl = 2;
        if (link->SerialOpen(devicePath, 115200, 8, 0, NoFlowControl, 0)) {
            link->PortType = PortSerial;
            link->PortOpen = true;
        }
    }
};

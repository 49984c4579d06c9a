#pragma once
// A serial line as a channel.  Each successful open gets the next connection
// number (SerialHandle shows it).
#include <atomic>
#include <functional>
#include <memory>

#include "link/Channel.h"
#include "platform/SerialDevice.h"

class SerialChannel final : public Channel {
public:
    using DeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;
    explicit SerialChannel(DeviceFactory makeDevice);
    ~SerialChannel() override;

    bool open(const PortChoice& choice) override;
    bool isOpen() const override;
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int read(uint8_t* buffer, size_t capacity) override;
    bool waitForInput(int timeoutMs) override;
    void discardInput() override;
    uint64_t drain() override;
    uint64_t droppedByFailedWrite() const override { return droppedByFailedWrite_.load(); }
    bool lost() override;
    size_t close(uint32_t timeoutMs) override;
    std::string lastError() const override { return lastError_; }

    int32_t handle() const override { return connection_.load(); }

private:
    DeviceFactory makeDevice_;
    // Made on the first open and kept by every later one, so a thread that
    // still holds the channel never sees the device object vanish.
    std::unique_ptr<SerialDevice> device_;
    std::atomic<bool> open_{false};
    std::atomic<int32_t> connection_{-1};
    std::atomic<uint64_t> droppedByFailedWrite_{0};
    int32_t lastConnection_ = 0;
    std::string lastError_;  // written by open() only
};

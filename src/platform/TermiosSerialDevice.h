#pragma once
// A serial line on a POSIX tty: termios settings (termios2 for custom
// rates), a non-blocking descriptor, and a transmit queue that a writer
// thread empties into the device.
#include <atomic>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

class SerialTransmitter;

class TermiosSerialDevice final : public SerialDevice {
public:
    TermiosSerialDevice();
    ~TermiosSerialDevice() override;

    bool open(const std::string& path, const SerialSettings& settings) override;
    std::string lastError() const override { return error_; }
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int bytesWaiting() override;
    int read(uint8_t* buffer, size_t count) override;
    bool waitForInput(int timeoutMs) override;
    uint64_t purge(Queues queues) override;
    uint64_t drain() override;
    CloseResult close() override;
    TransmitQueue* transmitQueue() override;

    int fd() const { return fd_.load(std::memory_order_relaxed); }

private:
    bool fail(const std::string& path, const std::string& why);

    std::atomic<int> fd_{-1};
    std::unique_ptr<SerialTransmitter> transmitter_;
    std::string error_;
};

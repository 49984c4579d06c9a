#pragma once
// A USB printer's bulk endpoints (API mode) as a channel.  A write that the
// device does not take whole, or a read that fails, closes the connection:
// the device is gone or wedged, and the next command must find the port closed.
#include <atomic>
#include <memory>

#include "link/Channel.h"
#include "platform/UsbDevices.h"

class UsbApiChannel final : public Channel {
public:
    explicit UsbApiChannel(UsbBulkDevices& devices);

    // Opens the device at choice.usbNumber (0 for "DUVUD-1") with the command time-outs.
    bool open(const PortChoice& choice) override;
    bool isOpen() const override { return handle_.load() != -1; }
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int read(uint8_t* buffer, size_t capacity) override;
    size_t close(uint32_t timeoutMs) override;
    std::string lastError() const override;
    void setTransfer(Transfer transfer) override;

    int32_t handle() const override { return handle_.load(); }

private:
    UsbBulkDevices& devices_;
    std::atomic<int32_t> handle_{-1};
};

#pragma once
// USB API mode on libusb-1.0.  Device index N (0..7) is the Nth attached
// device that qualifies: not a hub, and with one interface that has both a
// bulk OUT and a bulk IN endpoint.  Devices are counted by bus number and
// port path, so a printer keeps its index while it stays in the same socket.
// Opening claims that interface, detaching a kernel driver that holds it
// (the printer driver of a printer-class device) until the device is closed.
//
// Time-outs: the read time-out is in milliseconds and bounds how long read
// waits for an answer (so the receive thread's polling stays brisk); the
// write time-out is in seconds and bounds one write.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/UsbDevices.h"

struct libusb_context;

class LibusbBulkDevices final : public UsbBulkDevices {
public:
    static constexpr int MaxDevices = 8;

    LibusbBulkDevices();
    ~LibusbBulkDevices() override;

    int32_t open(int32_t index) override;
    void close(int32_t handle) override;
    void setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) override;
    int32_t write(int32_t handle, const uint8_t* data, int32_t count) override;
    int32_t read(int32_t handle, uint8_t* buffer, int32_t count) override;

private:
    struct Device;
    std::shared_ptr<Device> find(int32_t handle);
    libusb_context* context();  // started on first use

    std::mutex mutex_;
    libusb_context* context_ = nullptr;
    bool started_ = false;
    std::map<int32_t, std::shared_ptr<Device>> devices_;
    int32_t lastHandle_ = 0;
};

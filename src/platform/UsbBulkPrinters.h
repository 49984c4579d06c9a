#pragma once
// USB API mode over any USB host (UsbBus).  Device index N (0..7) is the Nth
// attached printer: a device with a printer-class interface, or a
// vendor-specific interface on a device the user allowed, whose first
// alternate setting has both a bulk OUT and a bulk IN endpoint.  Printers are
// counted by bus number and port path, so a printer keeps its index while it
// stays in the same socket, whatever else is plugged in.
//
// Listing reads descriptors only; only a printer is ever opened.  Its maker
// and product come from the system when it tells them without opening the
// device, and otherwise from the device once it has been opened.
//
// Time-outs: the read time-out is in milliseconds and bounds how long read
// waits for an answer (so the receive thread's polling stays brisk); the
// write time-out is in seconds and bounds one write.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/UsbBus.h"
#include "platform/UsbDevices.h"

class UsbBulkPrinters : public UsbBulkDevices {
public:
    static constexpr int MaxDevices = 8;

    explicit UsbBulkPrinters(std::unique_ptr<UsbBus> bus);
    ~UsbBulkPrinters() override;

    void setAllowedVendorDevices(std::vector<UsbDeviceId> ids) override;
    std::vector<UsbApiDevice> list() override;
    int32_t open(int32_t index) override;
    std::string lastOpenError() override;
    void close(int32_t handle) override;
    void setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) override;
    int32_t write(int32_t handle, const uint8_t* data, int32_t count) override;
    int32_t read(int32_t handle, uint8_t* buffer, int32_t count) override;

private:
    struct Device;
    struct Printer;
    using Place = std::tuple<uint8_t, std::vector<uint8_t>, uint8_t>;
    struct Strings {
        std::string maker, product;
    };

    std::shared_ptr<Device> find(int32_t handle);
    std::vector<Printer> printers() const;  // in index order, with the mutex held
    int32_t open(const Printer& printer);    // with the mutex held

    const std::unique_ptr<UsbBus> bus_;
    std::mutex mutex_;
    std::vector<UsbDeviceId> allowed_;
    std::map<int32_t, std::shared_ptr<Device>> devices_;
    int32_t lastHandle_ = 0;
    std::string lastOpenError_;
    std::map<Place, Strings> stringsRead_;  // read from the printers opened so far
};

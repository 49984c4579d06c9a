#pragma once
// The two ways of reaching a USB printer: its bulk endpoints through libusb
// (API mode) and the kernel's printer-class device (printer mode).  The real
// ones live beside this file; tests substitute their own.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

// A device's vendor and product ids, as lsusb shows them (1234:5678).
struct UsbDeviceId {
    uint16_t vendor = 0;
    uint16_t product = 0;
    auto operator<=>(const UsbDeviceId&) const = default;
};

// An API-mode device as the list shows it.
struct UsbApiDevice {
    int32_t index = 0;  // 0 for "DUVUD-1"
    std::string maker;  // the manufacturer and product strings; empty while unknown
    std::string product;
};

// API mode: devices addressed by index 0..7 through a handle.  Only printers
// get an index: a printer-class interface, or a vendor-specific one on a
// device the user allowed, with a bulk OUT and a bulk IN endpoint.
class UsbBulkDevices {
public:
    virtual ~UsbBulkDevices() = default;
    // The vendor-specific devices the user counts as printers.
    virtual void setAllowedVendorDevices(std::vector<UsbDeviceId> ids) = 0;
    // The printers attached, in index order, found from their descriptors
    // alone: listing opens no device.
    virtual std::vector<UsbApiDevice> list() = 0;
    // > 0: a handle; -1: no printer at that index or the open failed.
    virtual int32_t open(int32_t index) = 0;
    // Why the last open returned -1, for the user.
    virtual std::string lastOpenError() = 0;
    virtual void close(int32_t handle) = 0;
    // readTimeout in milliseconds bounds how long one read waits for an
    // answer (the receive thread polls); writeTimeout in seconds bounds one
    // write.
    virtual void setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) = 0;
    // To the bulk OUT endpoint.  Bytes written; anything but `count` is a failure.
    virtual int32_t write(int32_t handle, const uint8_t* data, int32_t count) = 0;
    // From the bulk IN endpoint.  Bytes read, 0 if none; what does not fit
    // waits for the next read.  Negative: the device failed or is gone.
    virtual int32_t read(int32_t handle, uint8_t* buffer, int32_t count) = 0;
};

// Printer mode: one implicit connection to printer number 1..n.
class UsbPrinterDevices {
public:
    virtual ~UsbPrinterDevices() = default;
    virtual int32_t count() = 0;                // number of printers, 0 for none
    virtual int32_t open(int32_t number) = 0;  // non-zero on success
    virtual void close() = 0;
    // Bounds one write and one read (waiting for an answer), in milliseconds.
    virtual void setTimeouts(int32_t writeMs, int32_t readMs) = 0;
    virtual int32_t write(const uint8_t* data, int32_t count) = 0;
    // Bytes read, 0 if none; negative: the printer failed or is gone.
    virtual int32_t read(uint8_t* buffer, int32_t count) = 0;
};

#pragma once
// The two USB device libraries the link talks through.  The real ones live in
// src/platform (libusb bulk transfers for API mode, the kernel's printer-class
// devices for printer mode); tests substitute their own.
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

// API mode (PortType 2): devices addressed by index 0..7 through a handle.
// Only printers get an index: a printer-class interface, or a vendor-specific
// one on a device the user allowed, with a bulk OUT and a bulk IN endpoint.
class UsbApiLibrary {
public:
    virtual ~UsbApiLibrary() = default;
    // The vendor-specific devices the user counts as printers.
    virtual void SetAllowedVendorDevices(std::vector<UsbDeviceId> ids) = 0;
    // The printers attached, in index order, found from their descriptors
    // alone: listing opens no device.
    virtual std::vector<UsbApiDevice> ListDevices() = 0;
    // > 0: a handle; -1: no printer at that index or the open failed.
    virtual int32_t OpenDeviceX(int32_t index) = 0;
    // Why the last OpenDeviceX returned -1, for the user.
    virtual std::string LastOpenError() = 0;
    virtual void CloseDevice(int32_t handle) = 0;
    // readTimeout in milliseconds bounds how long one uRead waits for an
    // answer (the receive thread polls); writeTimeout in seconds bounds one
    // uWrite.  The link passes 5, 5 at connect and 50, 120 for a download.
    virtual void SetUSBTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) = 0;
    // Pipe 0 (bulk OUT).  Bytes written; anything but `count` is a failure.
    virtual int32_t uWrite(int32_t handle, int32_t pipe, const uint8_t* data, int32_t count) = 0;
    // Pipe 1 (bulk IN).  Bytes read, 0 if none; what does not fit waits for
    // the next read.  Negative: the device failed or is gone.
    virtual int32_t uRead(int32_t handle, int32_t pipe, uint8_t* buffer, int32_t count) = 0;
};

// Printer mode (PortType 3): one implicit connection to printer number 1..n.
class UsbPrinterLibrary {
public:
    virtual ~UsbPrinterLibrary() = default;
    virtual int32_t EnumDuVUDPrinter() = 0;                    // number of printers, 0 for none
    virtual int32_t OpenDuVUDPrinter(int32_t number) = 0;      // non-zero on success
    virtual void CloseDuVUDPrinter() = 0;
    // Bounds one write and one read (waiting for an answer), in milliseconds.
    virtual void SetPortTimeout(int32_t writeMs, int32_t readMs) = 0;
    virtual int32_t WriteDuVUDPrinter(const uint8_t* data, int32_t count) = 0;
    // Bytes read, 0 if none; negative: the printer failed or is gone.
    virtual int32_t ReadDuVUDPrinter(uint8_t* buffer, int32_t count) = 0;
};

#pragma once
// The two ways of reaching a USB printer: its bulk endpoints through libusb
// (API mode) and the kernel's printer-class device (printer mode).  The real
// ones live beside this file; tests substitute their own.
#include <cstdint>

// API mode: devices addressed by index 0..7 through a handle.
class UsbBulkDevices {
public:
    virtual ~UsbBulkDevices() = default;
    // > 0: a handle, a device is at that index; -1: nothing there or the open failed.
    virtual int32_t open(int32_t index) = 0;
    virtual void close(int32_t handle) = 0;
    // readTimeout in milliseconds bounds how long one read waits for an
    // answer (the receive thread polls); writeTimeout in seconds bounds one
    // write.
    virtual void setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout) = 0;
    // To the bulk OUT endpoint.  Bytes written; anything but `count` is a failure.
    virtual int32_t write(int32_t handle, const uint8_t* data, int32_t count) = 0;
    // From the bulk IN endpoint.  Bytes read, 0 if none; what does not fit waits for the next read.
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
    virtual int32_t read(uint8_t* buffer, int32_t count) = 0;
};

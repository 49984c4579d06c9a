#pragma once
// A USB printer through the kernel's printer-class device (printer mode) as
// a channel.  A short write only fails and the connection stays; a read that
// fails means the printer has gone, and closes it.
#include <atomic>

#include "link/Channel.h"
#include "platform/UsbDevices.h"

class UsbPrinterChannel final : public Channel {
public:
    explicit UsbPrinterChannel(UsbPrinterDevices& devices);

    // Closes the printer-mode connection, then opens printer choice.usbNumber (1 for the first).
    bool open(const PortChoice& choice) override;
    bool isOpen() const override { return number_.load() != -1; }
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int read(uint8_t* buffer, size_t capacity) override;
    size_t close(uint32_t timeoutMs) override;
    std::string lastError() const override;
    void setTransfer(Transfer transfer) override;

    // What the device gave the connection (the printer's number); -1 when closed.
    int32_t handle() const override { return number_.load(); }

private:
    UsbPrinterDevices& devices_;
    std::atomic<int32_t> number_{-1};
};

#pragma once
// USB printer mode on the kernel's printer-class devices: the nodes named
// lp0, lp1, ... in a folder (/dev/usb), in the order of their numbers, are
// printers 1, 2, ...  Writes wait up to the write time-out for the printer to
// take the bytes; reads wait up to the read time-out for an answer.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UsbDevices.h"

class UsbLpPrinters final : public UsbPrinterDevices {
public:
    explicit UsbLpPrinters(std::string folder = "/dev/usb");
    ~UsbLpPrinters() override;

    // The device paths, printer 1 first.
    std::vector<std::string> printers() const;

    int32_t count() override;
    int32_t open(int32_t number) override;
    void close() override;
    void setTimeouts(int32_t writeMs, int32_t readMs) override;
    int32_t write(const uint8_t* data, int32_t count) override;
    int32_t read(uint8_t* buffer, int32_t count) override;

private:
    const std::string folder_;
    std::atomic<int> fd_{-1};
    std::atomic<int32_t> writeTimeoutMs_{45000};
    std::atomic<int32_t> readTimeoutMs_{100};
};

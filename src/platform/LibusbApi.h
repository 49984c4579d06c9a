#pragma once
// USB API mode on libusb-1.0, on Linux (usbfs) and on Windows (WinUSB).
//
// On Linux an interface held by the kernel's printer driver (usblp) is lent
// while open and given back on close; an interface held by any other driver
// is refused untouched.  On Windows libusb reaches only devices whose
// interface has the WinUSB driver bound.
#include <memory>
#include <string>
#include <vector>

#include "platform/UsbBulkPrinters.h"

struct libusb_context;

class LibusbBus final : public UsbBus {
public:
    LibusbBus();
    ~LibusbBus() override;

    std::string unavailable() override;
    std::vector<UsbDeviceInfo> devices() override;
    std::unique_ptr<UsbClaimedDevice> claim(const UsbDeviceInfo& device, int interfaceNumber,
                                            std::string& whyNot) override;

private:
    libusb_context* context();  // started on first use

    libusb_context* context_ = nullptr;
    bool started_ = false;
};

class LibusbBulkDevices final : public UsbBulkPrinters {
public:
    LibusbBulkDevices() : UsbBulkPrinters(std::make_unique<LibusbBus>()) {}
};

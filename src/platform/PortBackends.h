#pragma once
// The devices behind the built-in port kinds.  Any member left null is taken
// from Platform(): tests substitute only the devices they fake.
#include <functional>
#include <memory>

#include "platform/ParallelRegisters.h"
#include "platform/SerialDevice.h"
#include "platform/UsbDevices.h"

struct PortBackends {
    // Makes the serial line the serial channel opens and reopens.
    std::function<std::unique_ptr<SerialDevice>()> serialFactory;
    std::unique_ptr<ParallelRegisters> parallel;
    std::unique_ptr<UsbBulkDevices> usbApi;
    std::unique_ptr<UsbPrinterDevices> usbPrinter;

    static PortBackends Platform();  // the real devices of this machine
    // Fills what is missing from Platform().
    PortBackends completed() &&;
};

#pragma once
// The USB host as API mode sees it: the devices attached, described by their
// cached descriptors, and a device once its interface is claimed.  libusb
// plays it on both systems (LibusbApi.cpp); tests put a table of devices in
// its place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UsbDevices.h"

struct UsbEndpointInfo {
    uint8_t address = 0;     // bit 7 set: IN
    uint8_t attributes = 0;  // the low two bits: the transfer type (2 = bulk)
    uint16_t maxPacketSize = 0;
};

// An interface as its first alternate setting describes it.
struct UsbInterfaceInfo {
    uint8_t number = 0;
    uint8_t interfaceClass = 0;
    std::vector<UsbEndpointInfo> endpoints;
};

struct UsbDeviceInfo {
    UsbDeviceId id;
    // Where it sits: bus, port path, address (new at every plug-in).
    uint8_t bus = 0;
    std::vector<uint8_t> portPath;
    uint8_t address = 0;
    uint8_t configuration = 0;  // the active one, or else the first
    std::vector<UsbInterfaceInfo> interfaces;
    uint8_t makerString = 0;    // string descriptor indexes; 0 for none
    uint8_t productString = 0;
    // What the system says without opening the device; empty when it does not.
    std::string maker, product;
};

enum class UsbTransferEnd { Complete, TimedOut, Failed };

struct UsbTransferred {
    UsbTransferEnd end = UsbTransferEnd::Failed;
    int count = 0;  // bytes moved, also when it timed out or failed part way
};

// A device whose interface this program has claimed; destroying it releases
// the interface and gives back whatever driver was lent.  Transfers may run
// on two threads at once (one writing, one reading).
class UsbClaimedDevice {
public:
    virtual ~UsbClaimedDevice() = default;
    // A string descriptor as ASCII; empty when there is none.
    virtual std::string text(uint8_t index) = 0;
    virtual UsbTransferred transfer(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) = 0;
};

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // Why no device can be reached at all; empty when the bus works.
    virtual std::string unavailable() = 0;
    // The devices attached, in no particular order.  Opens none.
    virtual std::vector<UsbDeviceInfo> devices() = 0;
    // Opens `device` and claims interface `interfaceNumber`; null, with the
    // reason for the user in `whyNot`, when that cannot be done.
    virtual std::unique_ptr<UsbClaimedDevice> claim(const UsbDeviceInfo& device, int interfaceNumber,
                                                    std::string& whyNot) = 0;
};

/*
 * Holds one factory for each port kind and builds a channel for every kind the caller did not
 * supply.
 */
#include "link/ChannelRegistry.h"

#include "link/NetworkChannel.h"
#include "link/ParallelChannel.h"
#include "link/SerialChannel.h"
#include "link/UsbApiChannel.h"
#include "link/UsbPrinterChannel.h"

namespace {

struct PortKind {
    int32_t type;
    std::unique_ptr<Channel> (*make)(PortBackends& devices);
};

// Turns each channel's own unique_ptr into unique_ptr<Channel>, so every capture-less lambda in
// Kinds returns exactly the type of PortKind::make and converts to that function pointer.
template <typename Made>
std::unique_ptr<Channel> Make(Made made)
{
    return std::unique_ptr<Channel>(std::move(made));
}

// Each factory dereferences its backend pointer in PortBackends, so that pointer must be set for
// every kind not already given.
const PortKind Kinds[] = {
    {PortSerial, [](PortBackends& d) { return Make(std::make_unique<SerialChannel>(d.serialFactory)); }},
    {PortParallel, [](PortBackends& d) { return Make(std::make_unique<ParallelChannel>(*d.parallel)); }},
    {PortUsbApi, [](PortBackends& d) { return Make(std::make_unique<UsbApiChannel>(*d.usbApi)); }},
    {PortUsbPrinter, [](PortBackends& d) { return Make(std::make_unique<UsbPrinterChannel>(*d.usbPrinter)); }},
    {PortNetwork, [](PortBackends&) { return Make(std::make_unique<NetworkChannel>()); }},
};

}  // namespace

ChannelSet MakeChannels(PortBackends& devices, ChannelSet given)
{
    for (const PortKind& kind : Kinds) {
        // Presence is checked by key, so an entry given with a null pointer also counts as given
        // and stays as it is.
        if (!given.count(kind.type))
            given[kind.type] = kind.make(devices);
    }
    return given;
}

/*
 * Routes every port operation to the Channel registered for a port kind, found in byType_ by the
 * present PortType or by an explicit type. Open and Close keep SerialHandle or UsbHandle in step
 * with the channel. A channel that closes itself during a read or write makes lostConnection mark
 * its handle closed and clear PortOpen. The communication test writes a two-byte command, pauses,
 * then watches the input for a final "Y" until its window closes.
 */
#include "link/PortLink.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/ParallelChannel.h"

namespace {

constexpr uint8_t TestCommand[] = {0x02, 'k'};
constexpr uint8_t TestReply = 'Y';
constexpr auto TestPause = std::chrono::milliseconds(100);
constexpr auto TestReplyWindow = std::chrono::milliseconds(1000);

}  // namespace

PortLink::PortLink(PortBackends backends, ChannelSet channels)
    : backends_(std::move(backends).completed())
    , channels_(MakeChannels(backends_, std::move(channels)))
{
    for (const auto& [type, channel] : channels_) {
        if (type < 0)
            continue;
        // byType_ grows to the largest type plus one with null gaps: channels for types 0 and 3
        // give four slots, with 1 and 2 null, so channel() returns null for those.
        if (byType_.size() <= static_cast<size_t>(type))
            byType_.resize(static_cast<size_t>(type) + 1, nullptr);
        byType_[static_cast<size_t>(type)] = channel.get();
    }
}

PortLink::~PortLink()
{
    // The channels go first: they hold on to the devices.
    byType_.clear();
    channels_.clear();
}

std::atomic<int32_t>* PortLink::handleOf(int32_t type)
{
    // Parallel and network channels have no handle field, so Open and Close track no handle for
    // them.
    if (type == PortSerial)
        return &SerialHandle;
    if (type == PortUsbApi || type == PortUsbPrinter)
        return &UsbHandle;
    return nullptr;
}

bool PortLink::PortWrite(ByteView data)
{
    return PortWrite(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
}

bool PortLink::writeThroughChannel(const uint8_t* data, int32_t count)
{
    const int32_t type = PortType.load(std::memory_order_relaxed);
    Channel* port = channel(type);
    if (!port || count < 0)
        return false;
    // Nothing to send succeeds once a serial line has been opened.
    if (count == 0 && type == PortSerial)
        return port->isOpen();
    // Only a channel that was open before this write and closed during it counts as lost; one that
    // was already closed just fails.
    const bool wasOpen = port->isOpen();
    const size_t accepted = port->write(data, static_cast<size_t>(count),
                                        WriteTimeoutMs.load(std::memory_order_relaxed));
    // A partial write fails as a whole, whatever part the channel accepted.
    if (accepted == static_cast<size_t>(count))
        return true;
    if (wasOpen && !port->isOpen())
        lostConnection(type);
    return false;
}

// A channel that closed itself on a failure has lost its device: the next
// command finds no port open and asks for one.
void PortLink::lostConnection(int32_t type)
{
    if (std::atomic<int32_t>* handle = handleOf(type))
        handle->store(-1);
    PortOpen.store(false);
}

ByteString PortLink::PortRead()
{
    Channel* port = channel(PortType.load(std::memory_order_relaxed));
    if (!port)
        return {};
    uint8_t buffer[MaxRead];
    const bool wasOpen = port->isOpen();
    const int got = port->read(buffer, MaxRead);
    if (wasOpen && !port->isOpen())
        lostConnection(PortType.load(std::memory_order_relaxed));
    // Read errors (negative counts) and empty reads both come back as an empty string.
    if (got < 1 || got > MaxRead)
        return {};
    return ByteString(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
}

bool PortLink::WaitForInput(int timeoutMs)
{
    if (Channel* port = channel(PortType.load(std::memory_order_relaxed)))
        return port->waitForInput(timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    return false;
}

void PortLink::DiscardInput()
{
    if (Channel* port = channel(PortType.load(std::memory_order_relaxed)))
        port->discardInput();
}

bool PortLink::CommunicationTest()
{
    // A failed write returns false without closing the port; only a missing answer closes it.
    if (!PortWrite(TestCommand, sizeof TestCommand))
        return false;
    std::this_thread::sleep_for(TestPause);
    return WaitForTestReply();
}

bool PortLink::WaitForTestReply()
{
    using Clock = std::chrono::steady_clock;
    const int32_t type = PortType.load();
    Channel* port = channel(type);
    if (!port)
        return false;
    const auto deadline = Clock::now() + TestReplyWindow;
    bool replied = false;
    // The clock is read on every round, so a printer that never stops talking
    // still gets its verdict when the window closes.
    for (auto now = Clock::now(); !replied && port->isOpen() && now < deadline; now = Clock::now()) {
        uint8_t chunk[MaxRead];
        int got = port->read(chunk, sizeof chunk);
        // A read error ends the wait as a failure, so the port is closed below.
        if (got < 0)
            break;
        if (got == 0) {
            // Rounded up, so a wait with 0.3 ms left asks for 1 ms rather than 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            port->waitForInput(static_cast<int>(left.count()));
            continue;
        }
        // Only the last byte of what was waiting counts.
        int last = chunk[got - 1];
        // A full chunk means more may be waiting, so reading goes on until a shorter chunk arrives
        // or the deadline passes, keeping the last byte seen; 1000 bytes and then 5 ending in "Y"
        // count as a reply.
        while (got == static_cast<int>(sizeof chunk) && Clock::now() < deadline) {
            got = port->read(chunk, sizeof chunk);
            if (got > 0)
                last = chunk[got - 1];
        }
        // Any other last byte keeps the loop going until the window closes.
        replied = last == TestReply;
    }
    if (replied) {
        // Whatever followed the "Y" is dropped, so the next command starts on empty input.
        port->discardInput();
        return true;
    }
    // Close marks the handle closed but leaves PortOpen to the caller.
    Close(type);
    return false;
}

bool PortLink::Open(const PortChoice& choice)
{
    Channel* port = channel(choice.type);
    if (!port)
        return false;
    std::atomic<int32_t>* handle = handleOf(choice.type);
    if (handle && handle->load() != -1)
        Close(choice.type);
    const bool opened = port->open(choice);
    // On failure the handle reads -1, so a failed reopen never leaves the previous number behind.
    if (handle)
        handle->store(opened ? port->handle() : -1);
    return opened;
}

CloseResult PortLink::Close(int32_t type)
{
    Channel* port = channel(type);
    if (!port)
        return {};
    const bool wasOpen = port->isOpen();
    const uint64_t dropped = port->close(WriteTimeoutMs.load());
    // The handle is marked closed even when the channel was not open; wasOpen tells the two cases
    // apart.
    if (std::atomic<int32_t>* handle = handleOf(type))
        handle->store(-1);
    return {wasOpen, dropped};
}

uint64_t PortLink::DroppedByFailedWrite() const
{
    Channel* port = channel(PortType.load());
    return port ? port->droppedByFailedWrite() : 0;
}

uint64_t PortLink::DrainOutput()
{
    Channel* port = channel(PortType.load());
    return port ? port->drain() : 0;
}

bool PortLink::ConnectionLost()
{
    Channel* port = channel(PortType.load());
    return port && port->lost();
}

std::string PortLink::LastError(int32_t type) const
{
    Channel* port = channel(type);
    return port ? port->lastError() : std::string();
}

void PortLink::SetTransfer(Channel::Transfer transfer)
{
    if (Channel* port = channel(PortType.load()))
        port->setTransfer(transfer);
}

bool PortLink::SerialOpen(const std::string& name, uint32_t baudRate, uint8_t byteSize,
                          uint8_t parity, uint32_t flowControl, uint32_t stopBits)
{
    PortChoice choice;
    choice.type = PortSerial;
    choice.address = name;
    choice.serial = {baudRate, byteSize, parity, flowControl, stopBits};
    return Open(choice);
}

CloseResult PortLink::SerialClose(int32_t handle)
{
    Channel* serial = channel(PortSerial);
    // Only the handle now held in SerialHandle closes the line; SerialHandle itself is not reset
    // here, and ClosePresentConnection does that.
    if (handle == -1 || handle != SerialHandle.load() || !serial->isOpen())
        return {};
    return {true, serial->close(WriteTimeoutMs.load())};
}

std::string PortLink::LastSerialError() const
{
    return LastError(PortSerial);
}

bool PortLink::LptOpen(uint16_t base)
{
    PortChoice choice;
    choice.type = PortParallel;
    choice.lptBase = base;
    return Open(choice);
}

bool PortLink::LptClose()
{
    Close(PortParallel);
    return true;
}

uint16_t PortLink::LptBase() const
{
    return static_cast<ParallelChannel*>(channel(PortParallel))->LptBase();
}

UsbBulkDevices& PortLink::usbApi()
{
    return *backends_.usbApi;
}

UsbPrinterDevices& PortLink::usbPrinter()
{
    return *backends_.usbPrinter;
}

CloseResult PortLink::CloseByPortType()
{
    const CloseResult result = Close(PortType.load());
    // PortOpen is cleared even when no channel matched PortType.
    PortOpen.store(false);
    return result;
}

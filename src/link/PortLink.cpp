#include "link/PortLink.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "link/PortIO.h"
#include "link/PortLinkState.h"
#include "link/SerialDevice.h"

PortBackends::PortBackends() = default;
PortBackends::~PortBackends() = default;
PortBackends::PortBackends(PortBackends&&) noexcept = default;
PortBackends& PortBackends::operator=(PortBackends&&) noexcept = default;

PortLink::State::State(PortBackends given)
    : backends(std::move(given))
{
    if (!backends.serialFactory || !backends.parallel || !backends.services || !backends.usbApi
        || !backends.usbPrinter) {
        PortBackends platform = PortBackends::Platform();
        if (!backends.serialFactory)
            backends.serialFactory = std::move(platform.serialFactory);
        if (!backends.parallel)
            backends.parallel = std::move(platform.parallel);
        if (!backends.services)
            backends.services = std::move(platform.services);
        if (!backends.usbApi)
            backends.usbApi = std::move(platform.usbApi);
        if (!backends.usbPrinter)
            backends.usbPrinter = std::move(platform.usbPrinter);
    }
    portIO = std::make_unique<PortIO>(*backends.parallel, *backends.services);
}

PortLink::PortLink(PortBackends backends)
    : d(std::make_unique<State>(std::move(backends)))
{
}

PortLink::~PortLink()
{
    if (d->serial)
        d->serial->close();
}

bool PortLink::PortWrite(ByteView data)
{
    return PortWrite(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
}

bool PortLink::PortWrite(const uint8_t* data, int32_t count)
{
    switch (PortType.load(std::memory_order_relaxed)) {
    case PortSerial:
        return SerialWrite(data, count);
    case PortParallel:
        return ParallelWrite(data, count);
    case PortUsbApi:
        return UsbApiWrite(data, count);
    case PortUsbPrinter:
        return count >= 0 && d->backends.usbPrinter->WriteDuVUDPrinter(data, count) == count;
    default:
        return false;
    }
}

bool PortLink::SerialIsOpen() const
{
    return d->serialEverOpened.load(std::memory_order_acquire)
        && SerialHandle.load(std::memory_order_relaxed) != -1;
}

bool PortLink::SerialWrite(const uint8_t* data, int32_t count)
{
    if (!d->serialEverOpened.load(std::memory_order_acquire))
        return false;
    if (count == 0)
        return true;
    if (count < 0 || SerialHandle.load(std::memory_order_relaxed) == -1)
        return false;
    const size_t accepted = d->serial->write(data, static_cast<size_t>(count),
                                             WriteTimeoutMs.load(std::memory_order_relaxed));
    if (accepted == static_cast<size_t>(count))
        return true;
    // Only a failed write purges: what is still queued is dropped, so it
    // cannot reach the printer long after the caller was told the send failed.
    const uint64_t dropped = d->serial->purge(SerialDevice::Transmit);
    // What this write itself got into the queue was never reported as accepted.
    droppedByFailedWrite_ = dropped - std::min<uint64_t>(dropped, accepted);
    return false;
}

bool PortLink::ParallelWrite(const uint8_t* data, int32_t count)
{
    using Clock = std::chrono::steady_clock;
    for (int32_t i = 0; i < count; ++i) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(WriteTimeoutMs.load(std::memory_order_relaxed));
        while (!LptReady()) {
            if (Clock::now() > deadline)
                return false;
        }
        LptStrobe(data[i]);
    }
    return true;
}

bool PortLink::UsbApiWrite(const uint8_t* data, int32_t count)
{
    if (count < 0)
        return false;
    UsbApiLibrary& usb = *d->backends.usbApi;
    if (usb.uWrite(UsbHandle.load(), 0, data, count) == count)
        return true;
    usb.CloseDevice(UsbHandle.load());
    UsbHandle.store(-1);
    PortOpen.store(false);
    return false;
}

ByteString PortLink::PortRead()
{
    uint8_t buffer[MaxRead];
    int32_t got = 0;
    switch (PortType.load(std::memory_order_relaxed)) {
    case PortSerial:
        got = SerialRead(buffer, MaxRead);
        break;
    case PortUsbApi:
        got = d->backends.usbApi->uRead(UsbHandle.load(), 1, buffer, MaxRead);
        break;
    case PortUsbPrinter:
        got = d->backends.usbPrinter->ReadDuVUDPrinter(buffer, MaxRead);
        break;
    default:  // the parallel channel has no input path
        break;
    }
    if (got < 0 && PortType.load(std::memory_order_relaxed) >= PortUsbApi) {
        // A USB printer that fails a read has gone (unplugged, switched off):
        // the connection ends, so the next command asks for a port instead
        // of waiting on a device that is not there.
        CloseByPortType();
        return {};
    }
    if (got < 1 || got > MaxRead)
        return {};
    return ByteString(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
}

int32_t PortLink::SerialRead(uint8_t* buffer, int32_t count)
{
    if (!SerialIsOpen())
        return 0;
    // Whatever does not fit stays queued for the next read.
    const int waiting = d->serial->bytesWaiting();
    if (waiting < 1)
        return 0;
    return d->serial->read(buffer, static_cast<size_t>(std::min(waiting, count)));
}

bool PortLink::WaitForInput(int timeoutMs)
{
    if (PortType.load(std::memory_order_relaxed) == PortSerial && SerialIsOpen())
        return d->serial->waitForInput(timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    return PortType.load(std::memory_order_relaxed) != PortSerial;
}

bool PortLink::SerialLineLost()
{
    return PortType.load(std::memory_order_relaxed) == PortSerial && SerialIsOpen() && d->serial->bytesWaiting() < 0;
}

void PortLink::PurgeSerial()
{
    // Only the input: a write that returned true sits in the transmit queue
    // until the line takes it, and dropping it would lose a command that was
    // reported as sent (the drain runs right before every next command).
    if (SerialIsOpen())
        d->serial->purge(SerialDevice::Receive);
}

uint64_t PortLink::DrainOutput()
{
    if (PortType.load(std::memory_order_relaxed) != PortSerial || !SerialIsOpen())
        return 0;
    return d->serial->drain();
}

bool PortLink::LptReady()
{
    return d->portIO->LptReady();
}

void PortLink::LptStrobe(uint8_t value)
{
    d->portIO->LptStrobe(value);
}

bool PortLink::LptOpen(uint16_t base)
{
    return d->portIO->LptOpen(base);
}

bool PortLink::LptClose()
{
    return d->portIO->LptClose();
}

uint16_t PortLink::LptBase() const
{
    return d->portIO->LptBase.load(std::memory_order_relaxed);
}

UsbApiLibrary& PortLink::usbApi()
{
    return *d->backends.usbApi;
}

UsbPrinterLibrary& PortLink::usbPrinter()
{
    return *d->backends.usbPrinter;
}

PortIO& PortLink::portIO()
{
    return *d->portIO;
}

CloseResult PortLink::CloseByPortType()
{
    CloseResult result{true, 0};
    switch (PortType.load()) {
    case PortSerial:
        result = SerialClose(SerialHandle.load());
        SerialHandle.store(-1);
        break;
    case PortParallel:
        LptClose();
        break;
    case PortUsbApi:
        usbApi().CloseDevice(UsbHandle.load());
        UsbHandle.store(-1);
        break;
    case PortUsbPrinter:
        usbPrinter().CloseDuVUDPrinter();
        UsbHandle.store(-1);
        break;
    default:
        break;
    }
    PortOpen.store(false);
    return result;
}

#include "link/SerialChannel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

SerialChannel::SerialChannel(DeviceFactory makeDevice)
    : makeDevice_(std::move(makeDevice))
{
}

SerialChannel::~SerialChannel()
{
    if (device_)
        device_->close();
}

bool SerialChannel::open(const PortChoice& choice)
{
    if (open_)
        close(0);
    if (!device_)
        device_ = makeDevice_();
    if (!device_->open(choice.address, choice.serial)) {
        lastError_ = device_->lastError();
        return false;
    }
    lastError_.clear();
    lastConnection_ = lastConnection_ % INT32_MAX + 1;
    connection_.store(lastConnection_);
    open_.store(true, std::memory_order_release);
    setByteQueue(device_->transmitQueue());
    return true;
}

bool SerialChannel::isOpen() const
{
    return open_.load(std::memory_order_acquire);
}

size_t SerialChannel::write(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    if (!isOpen())
        return 0;
    if (count == 0)
        return 0;
    const size_t accepted = device_->write(data, count, timeoutMs);
    if (accepted != count) {
        // Only a failed write purges: what is still queued is dropped, so it
        // cannot reach the printer long after the caller was told the send failed.
        const uint64_t dropped = device_->purge(SerialDevice::Transmit);
        // What this write itself got into the queue was never reported as accepted.
        droppedByFailedWrite_ = dropped - std::min<uint64_t>(dropped, accepted);
    }
    return accepted;
}

int SerialChannel::read(uint8_t* buffer, size_t capacity)
{
    if (!isOpen())
        return 0;
    // Whatever does not fit stays queued for the next read.
    const int waiting = device_->bytesWaiting();
    if (waiting < 0)
        return -1;
    if (waiting == 0)
        return 0;
    return device_->read(buffer, std::min(static_cast<size_t>(waiting), capacity));
}

bool SerialChannel::waitForInput(int timeoutMs)
{
    if (isOpen())
        return device_->waitForInput(timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    return false;
}

void SerialChannel::discardInput()
{
    // Only the input: a write that returned true sits in the transmit queue
    // until the line takes it, and dropping it would lose a command that was
    // reported as sent.
    if (isOpen())
        device_->purge(SerialDevice::Receive);
}

uint64_t SerialChannel::drain()
{
    return isOpen() ? device_->drain() : 0;
}

bool SerialChannel::lost()
{
    return isOpen() && device_->bytesWaiting() < 0;
}

// The device waits while the line sends what was accepted (see SerialDevice::close).
size_t SerialChannel::close(uint32_t)
{
    if (!open_.exchange(false))
        return 0;
    setByteQueue(nullptr);
    connection_.store(-1);
    return device_->close().unsentBytes;
}

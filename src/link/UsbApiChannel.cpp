/*
 * Wraps a UsbBulkDevices connection handle: open takes a handle and sets the command time-outs,
 * setTransfer swaps in the download ones, and a short write or a failed read closes the handle so
 * isOpen turns false.
 */
#include "link/UsbApiChannel.h"

#include <algorithm>
#include <climits>

namespace {

// Read time-out in milliseconds, write time-out in seconds.
constexpr int32_t CommandReadMs = 5, CommandWriteSeconds = 5;
constexpr int32_t DownloadReadMs = 50, DownloadWriteSeconds = 120;

}  // namespace

UsbApiChannel::UsbApiChannel(UsbBulkDevices& devices)
    : devices_(devices)
{
}

bool UsbApiChannel::open(const PortChoice& choice)
{
    // Any earlier handle is closed first so a reopen never leaves one behind; a negative usbNumber
    // skips the device and fails.
    close(0);
    const int32_t handle = choice.usbNumber >= 0 ? devices_.open(choice.usbNumber) : -1;
    if (handle <= 0)
        return false;
    handle_ = handle;
    devices_.setTimeouts(handle, CommandReadMs, CommandWriteSeconds);
    return true;
}

size_t UsbApiChannel::write(const uint8_t* data, size_t count, uint32_t)
{
    const int32_t handle = handle_.load();
    // Counts above INT32_MAX are cut to it, so such a write is never whole and ends closed.
    // Example: 10 asked and 6 written closes and returns 6; -1 written returns 0.
    const int32_t asked = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
    const int32_t written = devices_.write(handle, data, asked);
    if (written == asked && static_cast<size_t>(asked) == count)
        return count;
    close(0);
    return static_cast<size_t>(std::clamp(written, 0, asked));
}

int UsbApiChannel::read(uint8_t* buffer, size_t capacity)
{
    const int got = devices_.read(handle_.load(), buffer, static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)));
    if (got < 0)
        close(0);  // the printer is gone
    return got;
}

size_t UsbApiChannel::close(uint32_t)
{
    // exchange lets only one caller close a given handle, even when a failing read and a close
    // overlap.
    const int32_t handle = handle_.exchange(-1);
    if (handle != -1)
        devices_.close(handle);
    return 0;
}

std::string UsbApiChannel::lastError() const
{
    return devices_.lastOpenError();
}

void UsbApiChannel::setTransfer(Transfer transfer)
{
    if (transfer == Transfer::Download)
        devices_.setTimeouts(handle_.load(), DownloadReadMs, DownloadWriteSeconds);
    else
        devices_.setTimeouts(handle_.load(), CommandReadMs, CommandWriteSeconds);
}

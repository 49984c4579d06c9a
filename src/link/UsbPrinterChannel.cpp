/*
 * Drives the single printer-mode connection of UsbPrinterDevices, keeping only the number it gave
 * so isOpen and handle can answer; the time-outs are fixed for every transfer.
 */
#include "link/UsbPrinterChannel.h"

#include <algorithm>
#include <climits>

namespace {

// A printer may take a long time over a large label; answers come quickly.
constexpr int32_t WriteMs = 45000, ReadMs = 100;

}  // namespace

UsbPrinterChannel::UsbPrinterChannel(UsbPrinterDevices& devices)
    : devices_(devices)
{
}

bool UsbPrinterChannel::open(const PortChoice& choice)
{
    devices_.close();
    number_ = -1;
    const int32_t handle = devices_.open(choice.usbNumber);
    // Zero from the device means no printer was opened, and number_ stays -1.
    if (handle == 0)
        return false;
    number_ = handle;
    devices_.setTimeouts(WriteMs, ReadMs);
    return true;
}

size_t UsbPrinterChannel::write(const uint8_t* data, size_t count, uint32_t)
{
    const int32_t asked = static_cast<int32_t>(std::min<size_t>(count, INT32_MAX));
    // A negative result counts as 0 bytes, and the connection stays open.
    return static_cast<size_t>(std::clamp(devices_.write(data, asked), 0, asked));
}

int UsbPrinterChannel::read(uint8_t* buffer, size_t capacity)
{
    const int got = devices_.read(buffer, static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)));
    if (got < 0)
        close(0);  // the printer is gone
    return got;
}

size_t UsbPrinterChannel::close(uint32_t)
{
    devices_.close();
    number_ = -1;
    return 0;
}

std::string UsbPrinterChannel::lastError() const
{
    return {};  // the device gives no reasons
}

void UsbPrinterChannel::setTransfer(Transfer)
{
    // The transfer kind makes no difference here: the same 45 s write and 100 ms read time-outs
    // are applied again.
    devices_.setTimeouts(WriteMs, ReadMs);
}

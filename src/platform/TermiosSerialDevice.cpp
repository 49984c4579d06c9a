/*
 * Opens a serial tty for printing. It locks the line, applies termios settings computed from the
 * device's current ones plus any custom rate, sets DTR and RTS, flushes, and hands the descriptor
 * to a SerialTransmitter that carries writes. Reads, waits and purges of received data use the
 * descriptor directly. Every failed step in open() goes through fail(), which records the reason
 * and closes the descriptor, so a failed open leaves nothing open.
 */
#include "platform/TermiosSerialDevice.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/SerialCustomRate.h"
#include "platform/SerialTermios.h"
#include "platform/SerialTransmitter.h"
#include "texts/Texts.h"

namespace {

// Devices without modem lines (pseudo-terminals, some adapters) refuse these
// ioctls; that is no reason to refuse the line.
void SetModemLine(int fd, int line, bool on)
{
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

TermiosSerialDevice::TermiosSerialDevice() = default;

TermiosSerialDevice::~TermiosSerialDevice()
{
    close();
}

bool TermiosSerialDevice::fail(const std::string& path, const std::string& why)
{
    error_ = path + ": " + why;
    // exchange() takes the descriptor and clears fd_ in one step; before the descriptor has been
    // stored there is nothing to close.
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    return false;
}

bool TermiosSerialDevice::open(const std::string& path, const SerialSettings& settings)
{
    close();
    error_.clear();

    // O_NOCTTY keeps the tty from becoming this process's controlling terminal; O_NONBLOCK stops
    // open() from waiting for a carrier and read() from blocking.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(path, std::strerror(errno));
    // Stored at once so that fail() closes it on any later refusal.
    fd_.store(fd);

    // One program per line, as terminal programs agree among themselves.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return fail(path, std::string(Texts::InUseByAnotherProgram));
    // After the flock, only a lock held elsewhere refuses the line; TIOCEXCL further refuses new
    // opens of the tty, and its result is not checked.
    ioctl(fd, TIOCEXCL);

    termios current{};
    // tcgetattr fails on a descriptor that is not a terminal, which is reported as not a serial
    // device.
    if (tcgetattr(fd, &current) != 0)
        return fail(path, std::string("not a serial device (") + std::strerror(errno) + ")");
    const SerialLine line = ComputeSerialLine(current, settings);
    if (!line.error.empty())
        return fail(path, line.error);
    if (tcsetattr(fd, TCSANOW, &line.attributes) != 0)
        return fail(path, std::string("settings refused (") + std::strerror(errno) + ")");
    // The custom rate is applied after tcsetattr(); 0 means a standard rate was already set in the
    // attributes.
    if (line.customRate != 0 && !SetCustomLineRate(fd, line.customRate))
        return fail(path, "baud rate " + std::to_string(line.customRate) + " refused");

    SetModemLine(fd, TIOCM_DTR, line.dtr);
    SetModemLine(fd, TIOCM_RTS, line.rts);
    // Discards anything received or pending from before the new settings took effect.
    tcflush(fd, TCIOFLUSH);

    try {
        transmitter_ = std::make_unique<SerialTransmitter>(fd, ByteTime(settings));
    } catch (const std::system_error& error) {
        return fail(path, error.what());
    }
    return true;
}

uint64_t TermiosSerialDevice::drain()
{
    return transmitter_ ? transmitter_->drain() : 0;
}

CloseResult TermiosSerialDevice::close()
{
    const int fd = fd_.load();
    if (fd < 0)
        return {};
    CloseResult result;
    if (transmitter_) {
        // The transmitter is dealt with and destroyed before fd_ is cleared and the descriptor
        // closed.
        result.unsentBytes = DeliverOrDrop(*transmitter_);
        transmitter_.reset();
    }
    fd_.store(-1);
    // closed reports whether ::close() succeeded.
    result.closed = ::close(fd) == 0;
    return result;
}

size_t TermiosSerialDevice::write(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    return transmitter_ ? transmitter_->push(data, count, timeoutMs) : 0;
}

TransmitQueue* TermiosSerialDevice::transmitQueue()
{
    return transmitter_ ? &transmitter_->queue() : nullptr;
}

int TermiosSerialDevice::bytesWaiting()
{
    int waiting = 0;
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0 || ioctl(fd, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

int TermiosSerialDevice::read(uint8_t* buffer, size_t count)
{
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0)
        return -1;
    const ssize_t got = ::read(fd, buffer, count);
    if (got >= 0)
        return static_cast<int>(got);
    // With O_NONBLOCK, an empty line gives EAGAIN, returned as 0; a read of 0 bytes is also
    // returned as 0, not as a closed line.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool TermiosSerialDevice::waitForInput(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = fd_.load(std::memory_order_relaxed);
    pollfd p{fd, POLLIN, 0};
    // bytesWaiting() > 0 tells real input from a hang-up that also wakes poll(); a negative
    // time-out is clamped to 0.
    if (fd >= 0 && poll(&p, 1, std::max(timeoutMs, 0)) > 0 && bytesWaiting() > 0)
        return true;
    // A hung-up or closed line reports at once; keep the caller's pace
    // instead of letting its polling loop spin.
    std::this_thread::sleep_until(deadline);
    return false;
}

uint64_t TermiosSerialDevice::purge(Queues queues)
{
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0)
        return 0;
    uint64_t dropped = 0;
    // Transmit and Receive are handled independently; only transmit bytes dropped are counted, and
    // received input flushed by tcflush() is not reported.
    if ((queues & Transmit) && transmitter_)
        dropped = transmitter_->purge();
    if (queues & Receive)
        tcflush(fd, TCIFLUSH);
    return dropped;
}

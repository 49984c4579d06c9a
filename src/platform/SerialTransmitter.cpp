#include "platform/SerialTransmitter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Sockets.h"

namespace {

int64_t Ticks(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::chrono::steady_clock::time_point At(int64_t ticks)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ticks));
}

}  // namespace

SerialTransmitter::SerialTransmitter(int fd, std::chrono::nanoseconds byteTime)
    : fd_(fd),
      byteTime_(byteTime),
      queue_(Capacity)
{
    writer_ = std::thread([this] { run(); });
}

SerialTransmitter::~SerialTransmitter()
{
    queue_.stop();
    writer_.join();
}

size_t SerialTransmitter::push(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    queue_.noteTimeout(timeoutMs);
    size_t queued = 0;
    Progress progress{};
    bool waited = false;
    for (;;) {
        queued += queue_.pushSome(data + queued, count - queued);
        if (queued == count || queue_.failed())
            return queued;

        if (!waited) {
            progress = startWatching();
            waited = true;
        }
        queue_.waitFor(CheckInterval, [this] { return queue_.room() > 0 || queue_.failed() || queue_.stopping(); });
        if (queue_.stopping())
            return queued;
        if (queue_.room() == 0 && !queue_.failed() && stalled(progress, std::chrono::milliseconds(timeoutMs)))
            return queued;
    }
}

SerialTransmitter::Progress SerialTransmitter::startWatching() const
{
    return {Clock::now(), kernelPending()};
}

bool SerialTransmitter::stalled(Progress& progress, std::chrono::milliseconds timeout) const
{
    const auto now = Clock::now();
    const int pending = kernelPending();
    if (pending >= 0 && progress.kernelPending >= 0 && pending < progress.kernelPending)
        progress.since = now;
    progress.kernelPending = pending;
    const auto moved = std::max({progress.since, At(handedAt_.load()), At(busyUntil_.load())});
    return now - moved >= timeout;
}

int SerialTransmitter::kernelPending() const
{
    int pending = 0;
    return ioctl(fd_, TIOCOUTQ, &pending) == 0 ? pending : -1;
}

uint64_t SerialTransmitter::purge()
{
    std::lock_guard io(ioMutex_);
    const uint64_t inKernel = static_cast<uint64_t>(std::max(kernelPending(), 0));
    const uint64_t dropped = queue_.dropAll() + inKernel;
    tcflush(fd_, TCOFLUSH);
    busyUntil_.store(Ticks(Clock::now()));
    return dropped;
}

uint64_t SerialTransmitter::drain()
{
    const auto timeout = std::chrono::milliseconds(queue_.timeoutMs());
    Progress progress = startWatching();
    for (;;) {
        const uint64_t waiting = queue_.queued();
        const int pending = kernelPending();
        const uint64_t unsent = waiting + static_cast<uint64_t>(std::max(pending, 0));
        if (queue_.failed())
            return unsent;
        // A device that cannot tell what its buffer holds (a pseudo-terminal)
        // is given the time the handed bytes need at the line's rate.
        const auto busyUntil = At(busyUntil_.load());
        if (unsent == 0 && Clock::now() >= busyUntil)
            return 0;
        if (stalled(progress, timeout))
            return unsent;
        if (waiting == 0) {
            std::this_thread::sleep_until(std::min(busyUntil, Clock::now() + CheckInterval));
            continue;
        }
        queue_.waitFor(CheckInterval, [&] { return queue_.failed() || queue_.queued() != waiting; });
    }
}

void SerialTransmitter::waitForWake(Line line, int timeoutMs)
{
    // The line is watched for a hang-up even while idle: otherwise the next
    // write after one would be reported as accepted and its bytes could
    // never go out.  A failed line is left alone, as it stays hung up.
    const short events = line == Line::Writable ? POLLOUT : 0;
    sockets::WakeSignal& wake = queue_.wakeSignal();
    pollfd fds[2] = {{wake.fd(), POLLIN, 0}, {fd_, events, 0}};
    if (poll(fds, line == Line::Ignored ? 1 : 2, timeoutMs) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        wake.clear();
    if (line != Line::Ignored && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
        queue_.fail();
}

void SerialTransmitter::noteHanded(size_t bytes)
{
    const auto now = Clock::now();
    handedSinceOpen_ += bytes;
    handedAt_.store(Ticks(now));
    const auto busyUntil = std::min(std::max(At(busyUntil_.load()), now) + static_cast<int64_t>(bytes) * byteTime_,
                                    now + static_cast<int64_t>(KernelBacklogBound) * byteTime_);
    busyUntil_.store(Ticks(busyUntil));
}

void SerialTransmitter::noteKernelFull()
{
    // However far a slow reader has fallen behind the line's nominal rate,
    // a full kernel buffer still needs a full buffer's time to go out; so
    // the estimate starts afresh here instead of drifting with the lag.
    // The first fill, from the empty buffer of a fresh open, tells its size
    // where the device does not report what it holds.
    if (fullBuffer_ == 0)
        fullBuffer_ = std::min<uint64_t>(handedSinceOpen_, KernelBacklogBound);
    const int pending = kernelPending();
    const uint64_t held = pending > 0 ? static_cast<uint64_t>(pending) : fullBuffer_;
    const auto now = Clock::now();
    busyUntil_.store(Ticks(std::max(At(busyUntil_.load()), now + static_cast<int64_t>(held) * byteTime_)));
}

void SerialTransmitter::run()
{
    while (!queue_.stopping()) {
        if (queue_.failed()) {
            waitForWake(Line::Ignored);
            continue;
        }
        std::unique_lock io(ioMutex_);
        const TransmitQueue::Piece piece = queue_.oldest();
        if (piece.size == 0) {
            io.unlock();
            queue_.awaitBytes([this](int ms) { waitForWake(Line::Watched, ms); });
            continue;
        }
        errno = 0;
        const ssize_t written = ::write(fd_, piece.data, piece.size);
        const int error = errno;
        if (written > 0) {
            noteHanded(static_cast<size_t>(written));
            queue_.consume(static_cast<size_t>(written));
        } else if (written == 0 || error == EAGAIN || error == EINTR) {
            if (error == EAGAIN)
                noteKernelFull();
            io.unlock();
            if (error != EINTR)
                waitForWake(Line::Writable);
        } else {
            io.unlock();
            queue_.fail();
        }
    }
}

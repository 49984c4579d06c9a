#include "platform/SerialTransmitter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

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
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      byteTime_(byteTime),
      ring_(std::make_unique<uint8_t[]>(Capacity))
{
    if (wakeFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    try {
        writer_ = std::thread([this] { run(); });
    } catch (...) {
        ::close(wakeFd_);
        throw;
    }
}

SerialTransmitter::~SerialTransmitter()
{
    stop_.store(true);
    wakeWriter();
    writer_.join();
    ::close(wakeFd_);
}

size_t SerialTransmitter::room()
{
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // Sequentially consistent, as is the writer's store: a pusher that has
    // just announced it waits either sees the freed room or gets notified.
    if (head - tailSeen_ >= Capacity)
        tailSeen_ = tail_.load(std::memory_order_seq_cst);
    return Capacity - static_cast<size_t>(head - tailSeen_);
}

size_t SerialTransmitter::push(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    if (timeoutMs_.load(std::memory_order_relaxed) != timeoutMs)
        timeoutMs_.store(timeoutMs, std::memory_order_relaxed);
    size_t queued = 0;
    Progress progress{};
    bool waited = false;
    for (;;) {
        if (failed_.load(std::memory_order_acquire))
            return queued;
        const size_t n = std::min(room(), count - queued);
        if (n > 0) {
            const uint64_t head = head_.load(std::memory_order_relaxed);
            const size_t offset = static_cast<size_t>(head % Capacity);
            const size_t first = std::min(n, Capacity - offset);
            std::memcpy(&ring_[offset], data + queued, first);
            std::memcpy(&ring_[0], data + queued + first, n - first);
            // Pairs with the writer announcing it is idle: one of the two sees the other.
            head_.store(head + n, std::memory_order_seq_cst);
            if (writerIdle_.load(std::memory_order_seq_cst) && writerIdle_.exchange(false))
                wakeWriter();
            queued += n;
        }
        if (queued == count)
            return queued;

        if (!waited) {
            progress = startWatching();
            waited = true;
        }
        {
            std::unique_lock lock(roomMutex_);
            pusherWaiting_.store(true, std::memory_order_seq_cst);
            roomFreed_.wait_for(lock, CheckInterval, [this] {
                return room() > 0 || failed_.load() || stop_.load();
            });
            pusherWaiting_.store(false, std::memory_order_relaxed);
        }
        if (stop_.load())
            return queued;
        if (room() == 0 && !failed_.load() && stalled(progress, std::chrono::milliseconds(timeoutMs)))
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

uint64_t SerialTransmitter::queued() const
{
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

uint64_t SerialTransmitter::purge()
{
    std::lock_guard io(ioMutex_);
    const uint64_t dropped = queued() + static_cast<uint64_t>(std::max(kernelPending(), 0));
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_seq_cst);
    tcflush(fd_, TCOFLUSH);
    busyUntil_.store(Ticks(Clock::now()));
    notifyRoom();
    return dropped;
}

uint64_t SerialTransmitter::drain()
{
    const auto timeout = std::chrono::milliseconds(timeoutMs_.load(std::memory_order_relaxed));
    Progress progress = startWatching();
    for (;;) {
        const uint64_t waiting = queued();
        const int pending = kernelPending();
        const uint64_t unsent = waiting + static_cast<uint64_t>(std::max(pending, 0));
        if (failed_.load())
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
        std::unique_lock lock(roomMutex_);
        pusherWaiting_.store(true, std::memory_order_seq_cst);
        roomFreed_.wait_for(lock, CheckInterval, [&] { return failed_.load() || queued() != waiting; });
        pusherWaiting_.store(false, std::memory_order_relaxed);
    }
}

void SerialTransmitter::wakeWriter()
{
    eventfd_write(wakeFd_, 1);
}

void SerialTransmitter::notifyRoom()
{
    if (pusherWaiting_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(roomMutex_);
        roomFreed_.notify_all();
    }
}

void SerialTransmitter::markFailed()
{
    // Sequentially consistent, so the waiting pusher cannot miss it and sit
    // out its whole time-out on a line that is gone.
    failed_.store(true, std::memory_order_seq_cst);
    notifyRoom();
}

void SerialTransmitter::waitForWake(Line line)
{
    // The line is watched for a hang-up even while idle: otherwise the next
    // write after one would be reported as accepted and its bytes could
    // never go out.  A failed line is left alone, as it stays hung up.
    const short events = line == Line::Writable ? POLLOUT : 0;
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, events, 0}};
    if (poll(fds, line == Line::Ignored ? 1 : 2, -1) <= 0)
        return;
    if (fds[0].revents & POLLIN) {
        eventfd_t ignored;
        eventfd_read(wakeFd_, &ignored);
    }
    if (line != Line::Ignored && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
        markFailed();
}

bool SerialTransmitter::moreComesSoon()
{
    // A sender writing one byte per call keeps coming back within
    // nanoseconds; going to sleep between its bytes would cost it a wake-up
    // system call for every few bytes.
    const auto until = Clock::now() + LingerTime;
    do {
        std::this_thread::yield();
        if (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed))
            return true;
    } while (Clock::now() < until && !stop_.load(std::memory_order_relaxed));
    return false;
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
    while (!stop_.load()) {
        if (failed_.load()) {
            waitForWake(Line::Ignored);
            continue;
        }
        std::unique_lock io(ioMutex_);
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        const uint64_t head = head_.load(std::memory_order_acquire);
        if (head == tail) {
            io.unlock();
            if (moreComesSoon())
                continue;
            writerIdle_.store(true, std::memory_order_seq_cst);
            if (head_.load(std::memory_order_seq_cst) == tail_.load() && !stop_.load())
                waitForWake(Line::Watched);
            writerIdle_.store(false);
            continue;
        }
        const size_t offset = static_cast<size_t>(tail % Capacity);
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(head - tail, Capacity - offset));
        errno = 0;
        const ssize_t written = ::write(fd_, &ring_[offset], chunk);
        const int error = errno;
        if (written > 0) {
            noteHanded(static_cast<size_t>(written));
            tail_.store(tail + static_cast<uint64_t>(written), std::memory_order_seq_cst);
            io.unlock();
            notifyRoom();
        } else if (written == 0 || error == EAGAIN || error == EINTR) {
            if (error == EAGAIN)
                noteKernelFull();
            io.unlock();
            if (error != EINTR)
                waitForWake(Line::Writable);
        } else {
            io.unlock();
            markFailed();
        }
    }
}

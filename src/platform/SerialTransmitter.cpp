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

using Clock = std::chrono::steady_clock;

SerialTransmitter::SerialTransmitter(int fd)
    : fd_(fd),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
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
    size_t queued = 0;
    Clock::time_point deadline{};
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
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            waited = true;
        }
        std::unique_lock lock(roomMutex_);
        pusherWaiting_.store(true, std::memory_order_seq_cst);
        const bool roomy = roomFreed_.wait_until(lock, deadline, [this] {
            return room() > 0 || failed_.load() || stop_.load();
        });
        pusherWaiting_.store(false, std::memory_order_relaxed);
        if (!roomy || stop_.load())
            return queued;
    }
}

void SerialTransmitter::purge()
{
    std::lock_guard io(ioMutex_);
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_seq_cst);
    tcflush(fd_, TCOFLUSH);
    notifyRoom();
}

bool SerialTransmitter::flush(int stallMs)
{
    const auto stall = std::chrono::milliseconds(stallMs);
    auto drained = [this] { return tail_.load() == head_.load() || failed_.load(); };
    std::unique_lock lock(roomMutex_);
    pusherWaiting_.store(true, std::memory_order_seq_cst);
    uint64_t seen = tail_.load();
    while (!drained()) {
        if (!roomFreed_.wait_for(lock, stall, [&] { return drained() || tail_.load() != seen; }))
            break;
        seen = tail_.load();
    }
    pusherWaiting_.store(false, std::memory_order_relaxed);
    if (!drained())
        return false;
    if (failed_.load())
        return false;
    // The kernel's own buffer: wait while the device keeps taking bytes from it.
    int pending = 0;
    auto lastProgress = Clock::now();
    while (ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) {
        const int before = pending;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ioctl(fd_, TIOCOUTQ, &pending) != 0)
            break;
        if (pending < before)
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > stall)
            return false;
    }
    return true;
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
            tail_.store(tail + static_cast<uint64_t>(written), std::memory_order_seq_cst);
            io.unlock();
            notifyRoom();
        } else if (written == 0 || error == EAGAIN || error == EINTR) {
            io.unlock();
            if (error != EINTR)
                waitForWake(Line::Writable);
        } else {
            io.unlock();
            markFailed();
        }
    }
}

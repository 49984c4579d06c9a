#include "platform/SocketTransmitter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// What the socket still holds that the peer has not acknowledged.
uint64_t Unacknowledged(int fd)
{
    int pending = 0;
    return ioctl(fd, SIOCOUTQ, &pending) == 0 && pending > 0 ? static_cast<uint64_t>(pending) : 0;
}

}  // namespace

SocketTransmitter::SocketTransmitter(int fd)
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

SocketTransmitter::~SocketTransmitter()
{
    stop_.store(true);
    wakeWriter();
    writer_.join();
    ::close(wakeFd_);
}

uint64_t SocketTransmitter::queued() const
{
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

size_t SocketTransmitter::room()
{
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // Sequentially consistent, as is the writer's store: a pusher that has
    // just announced it waits either sees the freed room or gets notified.
    if (head - tailSeen_ >= Capacity)
        tailSeen_ = tail_.load(std::memory_order_seq_cst);
    return Capacity - static_cast<size_t>(head - tailSeen_);
}

size_t SocketTransmitter::pushMany(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    size_t queuedNow = 0;
    for (;;) {
        if (failed_.load(std::memory_order_acquire))
            return queuedNow;
        const size_t n = std::min(room(), count - queuedNow);
        if (n > 0) {
            const uint64_t head = head_.load(std::memory_order_relaxed);
            const size_t offset = static_cast<size_t>(head % Capacity);
            const size_t first = std::min(n, Capacity - offset);
            std::memcpy(&ring_[offset], data + queuedNow, first);
            std::memcpy(&ring_[0], data + queuedNow + first, n - first);
            publish(head + n);
            queuedNow += n;
        }
        if (queuedNow == count)
            return queuedNow;

        // The queue is full: any progress of the socket frees room, so each
        // wait starts the time-out afresh from the last progress.
        std::unique_lock lock(progressMutex_);
        waiterPresent_.store(true, std::memory_order_seq_cst);
        const bool roomy = progress_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
            return room() > 0 || failed_.load() || stop_.load();
        });
        waiterPresent_.store(false, std::memory_order_relaxed);
        if (!roomy || stop_.load())
            return queuedNow;
    }
}

uint64_t SocketTransmitter::drain(int stallMs)
{
    const auto stall = std::chrono::milliseconds(stallMs);
    {
        std::unique_lock lock(progressMutex_);
        waiterPresent_.store(true, std::memory_order_seq_cst);
        uint64_t seen = tail_.load();
        while (queued() > 0 && !failed_.load()) {
            if (!progress_.wait_for(lock, stall, [&] { return queued() == 0 || failed_.load() || tail_.load() != seen; }))
                break;
            seen = tail_.load();
        }
        waiterPresent_.store(false, std::memory_order_relaxed);
    }
    if (queued() > 0 || failed_.load())
        return queued() + Unacknowledged(fd_);

    // The socket's own queue empties as the peer acknowledges; wait while it shrinks.
    uint64_t pending = Unacknowledged(fd_);
    auto lastProgress = Clock::now();
    while (pending > 0 && !failed_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const uint64_t now = Unacknowledged(fd_);
        if (now < pending)
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > stall)
            break;
        pending = now;
    }
    return pending;
}

void SocketTransmitter::wakeWriter()
{
    eventfd_write(wakeFd_, 1);
}

void SocketTransmitter::notifyProgress()
{
    if (waiterPresent_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(progressMutex_);
        progress_.notify_all();
    }
}

void SocketTransmitter::markFailed(int error)
{
    int none = 0;
    failure_.compare_exchange_strong(none, error);
    // Sequentially consistent, so a waiting pusher cannot miss it and sit out
    // its whole time-out on a connection that is gone.
    failed_.store(true, std::memory_order_seq_cst);
    notifyProgress();
}

bool SocketTransmitter::waitForWake(Wait what, int timeoutMs)
{
    // While idle the connection is watched too: a peer that closed or reset
    // it fails the next write at once instead of taking its bytes.
    const bool watch = !failed_.load();
    const short events = static_cast<short>(POLLRDHUP | (what == Wait::ForRoom ? POLLOUT : 0));
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, events, 0}};
    if (poll(fds, watch ? 2 : 1, timeoutMs) <= 0)
        return false;
    if (fds[0].revents & POLLIN) {
        eventfd_t ignored;
        eventfd_read(wakeFd_, &ignored);
    }
    if (!watch)
        return true;
    if (fds[1].revents & POLLERR) {
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        markFailed(error != 0 ? error : ECONNRESET);
    } else if (fds[1].revents & (POLLHUP | POLLRDHUP | POLLNVAL)) {
        markFailed(EPIPE);
    }
    return true;
}

bool SocketTransmitter::moreComesSoon()
{
    const auto until = Clock::now() + LingerTime;
    do {
        std::this_thread::yield();
        if (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed))
            return true;
    } while (Clock::now() < until && !stop_.load(std::memory_order_relaxed));
    return false;
}

void SocketTransmitter::run()
{
    while (!stop_.load()) {
        if (failed_.load()) {
            waitForWake(Wait::ForWake, -1);
            continue;
        }
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        const uint64_t head = head_.load(std::memory_order_acquire);
        if (head == tail) {
            if (moreComesSoon())
                continue;
            writerIdle_.store(true, std::memory_order_seq_cst);
            // A push racing with the announcement may have looked at the flag
            // before it was set while its own bytes were not visible here
            // yet: both become visible within moments, so look again after
            // a short wait before sleeping until woken.
            if (head_.load(std::memory_order_seq_cst) == tail_.load() && !stop_.load()
                && !waitForWake(Wait::ForWake, RaceCheckMs)
                && head_.load(std::memory_order_seq_cst) == tail_.load() && !stop_.load())
                waitForWake(Wait::ForWake, -1);
            writerIdle_.store(false);
            continue;
        }
        const size_t offset = static_cast<size_t>(tail % Capacity);
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(head - tail, Capacity - offset));
        const ssize_t written = ::send(fd_, &ring_[offset], chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        const int error = errno;
        if (written > 0) {
            tail_.store(tail + static_cast<uint64_t>(written), std::memory_order_seq_cst);
            notifyProgress();
            // A sender writing byte by byte would otherwise get a segment
            // for every few bytes, each costing it and the printer a share
            // of the processor: let a fuller segment gather meanwhile.
            if (static_cast<size_t>(written) < SegmentBytes && head_.load(std::memory_order_acquire) != tail + written)
                std::this_thread::sleep_for(GatherTime);
        } else if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            waitForWake(Wait::ForRoom, -1);
        } else if (written < 0 && error == EINTR) {
            continue;
        } else {
            markFailed(written < 0 ? error : EPIPE);
        }
    }
}

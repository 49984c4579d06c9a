#include "platform/SocketTransmitter.h"

#include <cerrno>
#include <thread>

#include "platform/Sockets.h"

using Clock = std::chrono::steady_clock;

using sockets::Unacknowledged;

SocketTransmitter::SocketTransmitter(int fd)
    : fd_(fd),
      queue_(Capacity)
{
    writer_ = std::thread([this] { run(); });
}

SocketTransmitter::~SocketTransmitter()
{
    queue_.stop();
    writer_.join();
}

size_t SocketTransmitter::push(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    queue_.noteTimeout(timeoutMs);
    size_t queuedNow = 0;
    for (;;) {
        queuedNow += queue_.pushSome(data + queuedNow, count - queuedNow);
        if (queuedNow == count || queue_.failed())
            return queuedNow;
        // The queue is full: any progress of the socket frees room, so each
        // wait starts the time-out afresh from the last progress.
        const bool roomy = queue_.waitFor(std::chrono::milliseconds(timeoutMs), [this] {
            return queue_.room() > 0 || queue_.failed() || queue_.stopping();
        });
        if (!roomy || queue_.stopping())
            return queuedNow;
    }
}

uint64_t SocketTransmitter::drain(int stallMs)
{
    const auto stall = std::chrono::milliseconds(stallMs);
    for (uint64_t seen = queue_.taken(); queue_.queued() > 0 && !queue_.failed(); seen = queue_.taken()) {
        if (!queue_.waitFor(stall, [&] { return queue_.queued() == 0 || queue_.failed() || queue_.taken() != seen; }))
            break;
    }
    if (queue_.queued() > 0 || queue_.failed())
        return queue_.queued() + Unacknowledged(fd_);

    // The socket's own queue empties as the peer acknowledges; wait while it shrinks.
    uint64_t pending = Unacknowledged(fd_);
    auto lastProgress = Clock::now();
    while (pending > 0 && !queue_.failed()) {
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

void SocketTransmitter::markFailed(int error)
{
    int none = 0;
    failure_.compare_exchange_strong(none, error);
    queue_.fail();
}

void SocketTransmitter::waitForWake(Wait what, int timeoutMs)
{
    // While idle the connection is watched too: a peer that closed or reset
    // it fails the next write at once instead of taking its bytes.
    const bool watch = !queue_.failed();
    const short events = static_cast<short>(sockets::PeerClosed | (what == Wait::ForRoom ? POLLOUT : 0));
    sockets::WakeSignal& wake = queue_.wakeSignal();
    sockets::PollFd fds[2] = {{static_cast<decltype(fds[0].fd)>(wake.fd()), POLLIN, 0},
                              {static_cast<decltype(fds[0].fd)>(fd_), events, 0}};
    if (sockets::Poll(fds, watch ? 2 : 1, timeoutMs) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        wake.clear();
    if (!watch)
        return;
    if (fds[1].revents & POLLERR) {
        const int error = sockets::PendingError(fd_);
        markFailed(error != 0 ? error : sockets::ConnectionReset);
    } else if (fds[1].revents & (sockets::PeerClosed | POLLNVAL)) {
        markFailed(EPIPE);
    }
}

void SocketTransmitter::run()
{
    while (!queue_.stopping()) {
        if (queue_.failed()) {
            waitForWake(Wait::ForWake, -1);
            continue;
        }
        const TransmitQueue::Piece piece = queue_.oldest();
        if (piece.size == 0) {
            queue_.awaitBytes([this](int ms) { waitForWake(Wait::ForWake, ms); });
            continue;
        }
        const long written = sockets::Send(fd_, piece.data, piece.size);
        const int error = sockets::LastError();
        if (written > 0) {
            queue_.consume(static_cast<size_t>(written));
            // A sender writing byte by byte would otherwise get a segment
            // for every few bytes, each costing it and the printer a share
            // of the processor: let a fuller segment gather meanwhile.
            if (static_cast<size_t>(written) < SegmentBytes && queue_.queued() > 0)
                std::this_thread::sleep_for(GatherTime);
        } else if (written < 0 && sockets::WouldBlock(error)) {
            waitForWake(Wait::ForRoom, -1);
        } else if (written < 0 && sockets::Interrupted(error)) {
            continue;
        } else {
            markFailed(written < 0 ? error : EPIPE);
        }
    }
}

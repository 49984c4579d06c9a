#include "platform/TransmitQueue.h"

#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/Sockets.h"

TransmitQueue::TransmitQueue(size_t capacity)
    : capacity_(capacity),
      mask_(capacity - 1),
      ring_(std::make_unique<uint8_t[]>(capacity)),
      wake_(std::make_unique<sockets::WakeSignal>())
{
    if (capacity == 0 || (capacity & mask_) != 0)
        throw std::invalid_argument("a transmit queue's capacity is a power of two");
}

TransmitQueue::~TransmitQueue() = default;

void TransmitQueue::wakeFeeder()
{
    wake_->raise();
}

size_t TransmitQueue::room()
{
    // Sequentially consistent, as is the feeder's progress: a pusher that has
    // just announced it waits either sees the freed room or gets notified.
    tailSeen_ = tail_.load(std::memory_order_seq_cst);
    return capacity_ - static_cast<size_t>(head_.load(std::memory_order_relaxed) - tailSeen_);
}

size_t TransmitQueue::pushSome(const uint8_t* data, size_t count)
{
    if (failed())
        return 0;
    const size_t n = std::min(room(), count);
    if (n == 0)
        return 0;
    const uint64_t head = head_.load(std::memory_order_relaxed);
    const size_t offset = static_cast<size_t>(head & mask_);
    const size_t first = std::min(n, capacity_ - offset);
    std::memcpy(&ring_[offset], data, first);
    std::memcpy(&ring_[0], data + first, n - first);
    // Fenced: a pusher that goes on to wait for room must not leave the
    // feeder asleep over the bytes it has just queued.
    publish(head + n, std::memory_order_seq_cst);
    return n;
}

void TransmitQueue::notifyWaiters()
{
    if (waiterPresent_.load(std::memory_order_seq_cst)) {
        std::lock_guard lock(waitMutex_);
        changed_.notify_all();
    }
}

void TransmitQueue::fail()
{
    // Sequentially consistent, so a waiting pusher cannot miss it and sit
    // out its whole time-out on a device that is gone.
    failed_.store(true, std::memory_order_seq_cst);
    notifyWaiters();
}

void TransmitQueue::stop()
{
    stop_.store(true, std::memory_order_seq_cst);
    wakeFeeder();
    notifyWaiters();
}

TransmitQueue::Piece TransmitQueue::oldest() const
{
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    const size_t offset = static_cast<size_t>(tail & mask_);
    return {&ring_[offset], static_cast<size_t>(std::min<uint64_t>(head - tail, capacity_ - offset))};
}

void TransmitQueue::consume(size_t n)
{
    tail_.fetch_add(n, std::memory_order_seq_cst);
    notifyWaiters();
}

uint64_t TransmitQueue::dropAll()
{
    const uint64_t head = head_.load(std::memory_order_acquire);
    const uint64_t dropped = head - tail_.exchange(head, std::memory_order_seq_cst);
    notifyWaiters();
    return dropped;
}

bool TransmitQueue::moreComesSoon() const
{
    const auto until = std::chrono::steady_clock::now() + LingerTime;
    do {
        std::this_thread::yield();
        if (head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed))
            return true;
    } while (std::chrono::steady_clock::now() < until && !stopping());
    return false;
}

void TransmitQueue::awaitBytes(const std::function<void(int)>& sleep)
{
    if (!empty() || stopping() || moreComesSoon())
        return;
    feederIdle_.store(true, std::memory_order_seq_cst);
    // A one-byte push racing with the announcement may have looked at the
    // flag before it was set while its byte was not visible here yet: both
    // become visible within moments, so keep looking for RaceCheckMs (a
    // wake-up left over from an earlier push may end a sleep early) before
    // sleeping until woken.
    using Clock = std::chrono::steady_clock;
    const auto lookUntil = Clock::now() + std::chrono::milliseconds(RaceCheckMs);
    for (auto now = Clock::now(); empty() && !stopping(); now = Clock::now()) {
        if (now >= lookUntil) {
            sleep(-1);
            break;
        }
        sleep(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(lookUntil - now).count()));
    }
    feederIdle_.store(false, std::memory_order_seq_cst);
}

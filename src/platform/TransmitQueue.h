#pragma once
// The queue between the thread that writes to a printer and the thread that
// feeds the device (a serial line, a socket): writes hand bytes over here at
// memory speed and the feeder moves them on whenever the device takes them.
// Print writes one byte per call; a system call for each would be slower
// than the printer by a thousandfold, so tryPushOne() is all such a byte
// costs while there is room.
//
// One thread pushes and one feeds; failing, stopping and waiting may come
// from any thread.  The counters are totals since the start: head - tail is
// what is queued.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace sockets {
class WakeSignal;
}

class TransmitQueue {
public:
    // How long the feeder stays awake after the queue runs dry, so a sender
    // writing byte by byte need not wake it for every few bytes.
    static constexpr std::chrono::microseconds LingerTime{50};
    // The feeder's second look for a push that raced with it going idle.
    static constexpr int RaceCheckMs = 2;

    // capacity: a power of two.  Throws std::system_error when the feeder's
    // wake-up signal cannot be made.
    explicit TransmitQueue(size_t capacity);
    ~TransmitQueue();
    TransmitQueue(const TransmitQueue&) = delete;
    TransmitQueue& operator=(const TransmitQueue&) = delete;

    size_t capacity() const { return capacity_; }

    // The pushing thread.

    // Queues one byte when the pusher's last look at the feeder left room
    // and the device has not failed; false sends the caller to pushSome(),
    // which looks again.  The time-out is what the write came with, kept
    // for draining.
    bool tryPushOne(uint8_t byte, uint32_t timeoutMs)
    {
        noteTimeout(timeoutMs);
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tailSeen_ >= capacity_ || failed_.load(std::memory_order_acquire))
            return false;
        ring_[head & mask_] = byte;
        publish(head + 1, std::memory_order_release);
        return true;
    }
    // Queues what fits of the bytes now; returns how many that was.
    size_t pushSome(const uint8_t* data, size_t count);
    // The room there is now.
    size_t room();
    void noteTimeout(uint32_t timeoutMs)
    {
        if (timeoutMs_.load(std::memory_order_relaxed) != timeoutMs)
            timeoutMs_.store(timeoutMs, std::memory_order_relaxed);
    }
    // The last write's time-out.
    uint32_t timeoutMs() const { return timeoutMs_.load(std::memory_order_relaxed); }

    // Any thread.

    uint64_t queued() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }
    // Bytes the feeder has taken (or dropped) since the start.
    uint64_t taken() const { return tail_.load(std::memory_order_acquire); }
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The device failed: nothing more is queued, and waiters learn it at once.
    void fail();
    // Tells the feeder to end its loop.
    void stop();
    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    // Waits at most `timeout` for `done` to hold, looking again whenever the
    // feeder takes bytes, the device fails or the queue stops.  Returns done().
    template <class Rep, class Period, class Done>
    bool waitFor(std::chrono::duration<Rep, Period> timeout, Done done)
    {
        std::unique_lock lock(waitMutex_);
        // Sequentially consistent, as is the feeder's progress: a waiter that
        // has just announced itself either sees the progress or is notified.
        waiterPresent_.store(true, std::memory_order_seq_cst);
        const bool result = changed_.wait_for(lock, timeout, done);
        waiterPresent_.store(false, std::memory_order_relaxed);
        return result;
    }

    // The feeder.

    // The queued bytes that lie in one piece from the oldest on.
    struct Piece {
        const uint8_t* data;
        size_t size;
    };
    Piece oldest() const;
    // The device took n bytes of the oldest piece.
    void consume(size_t n);
    // Forgets every queued byte; returns how many that was.
    uint64_t dropAll();
    // Waits until bytes are queued or the queue stops; `sleep(ms)` waits for
    // the wake-up descriptor (and whatever the feeder watches besides) at
    // most ms milliseconds, -1 for no limit.
    void awaitBytes(const std::function<void(int)>& sleep);
    // Polled for POLLIN while the feeder sleeps; clear it once it fired.
    sockets::WakeSignal& wakeSignal() { return *wake_; }

private:
    // A one-byte push publishes without a fence, so it costs no locked
    // instruction: should it miss the feeder going idle, the feeder's
    // second look catches it (see awaitBytes()).  Larger pushes fence.
    void publish(uint64_t head, std::memory_order order)
    {
        head_.store(head, order);
        if (feederIdle_.load(order == std::memory_order_seq_cst ? order : std::memory_order_relaxed)
            && feederIdle_.exchange(false))
            wakeFeeder();
    }
    void wakeFeeder();
    bool moreComesSoon() const;
    bool empty() const { return head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_seq_cst); }
    void notifyWaiters();

    const size_t capacity_;
    const size_t mask_;
    std::unique_ptr<uint8_t[]> ring_;
    const std::unique_ptr<sockets::WakeSignal> wake_;
    // The pusher's and the feeder's counters live on cache lines of their
    // own, so a one-byte push does not fight the feeder for memory.  What a
    // push reads besides (the time-out, the failure, written once) shares the
    // pusher's line.
    alignas(64) std::atomic<uint64_t> head_{0};  // bytes ever queued
    uint64_t tailSeen_ = 0;                      // the pusher's last look at tail_
    std::atomic<uint32_t> timeoutMs_{1000};
    std::atomic<bool> failed_{false};
    alignas(64) std::atomic<uint64_t> tail_{0};  // bytes ever taken or dropped
    alignas(64) std::atomic<bool> feederIdle_{false};
    std::atomic<bool> waiterPresent_{false};
    std::atomic<bool> stop_{false};
    std::mutex waitMutex_;
    std::condition_variable changed_;
};

#pragma once
// The send path of a TCP connection: writes hand bytes over here at memory
// speed and a writer thread moves them into the socket as soon as it takes
// them.  Print writes one byte per call; a system call (and a segment, with
// TCP_NODELAY) for each would be slower than the printer by a thousandfold.
// The queue holds bytes for microseconds while the writer keeps up, and
// closing waits for it and for the socket's own send queue to empty.
//
// One thread pushes at a time; drain() comes from the pushing thread or after
// it.  A peer that closes or resets the connection fails the next push at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class SocketTransmitter {
public:
    static constexpr size_t Capacity = 64 * 1024;
    // How long the writer stays awake after the queue runs dry, so a sender
    // writing byte by byte need not wake it for every few bytes.
    static constexpr std::chrono::microseconds LingerTime{50};
    // While a sender keeps adding bytes, the writer pauses this long after a
    // send of less than SegmentBytes.
    static constexpr size_t SegmentBytes = 16 * 1024;
    static constexpr std::chrono::microseconds GatherTime{100};
    // The writer's second look for a push that raced with it going idle.
    static constexpr int RaceCheckMs = 2;

    // Starts the writer thread; throws std::system_error when it cannot.
    explicit SocketTransmitter(int fd);
    ~SocketTransmitter();  // stops the writer; call drain() first to keep queued bytes
    SocketTransmitter(const SocketTransmitter&) = delete;
    SocketTransmitter& operator=(const SocketTransmitter&) = delete;

    // Queues the bytes, waiting for room while the socket takes bytes: the
    // time-out counts from its last progress.  Returns how many were queued;
    // nothing more once the connection has failed.
    size_t push(const uint8_t* data, size_t count, uint32_t timeoutMs)
    {
        // Print's case, one byte with room for it, costs no call.
        if (count == 1 && pushOne(*data))
            return 1;
        return pushMany(data, count, timeoutMs);
    }
    // Waits until every queued byte is in the socket and the peer has
    // acknowledged all of them, for as long as progress comes at most stallMs
    // apart.  Returns how many bytes were still undelivered (0: all went).
    uint64_t drain(int stallMs);

    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The errno that failed the connection (EPIPE when the peer closed it).
    int failure() const { return failure_.load(std::memory_order_acquire); }
    // Bytes the socket has taken since the start.
    uint64_t sent() const { return tail_.load(std::memory_order_acquire); }
    // Bytes queued and not yet taken by the socket.
    uint64_t queued() const;

private:
    bool pushOne(uint8_t byte)
    {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tailSeen_ >= Capacity || failed_.load(std::memory_order_acquire))
            return false;
        ring_[head % Capacity] = byte;
        publish(head + 1);
        return true;
    }
    void publish(uint64_t head)
    {
        // No fence here, so a one-byte push costs no locked instruction: a
        // push that misses the writer going idle is caught by the writer's
        // second look (see run()).
        head_.store(head, std::memory_order_release);
        if (writerIdle_.load(std::memory_order_relaxed) && writerIdle_.exchange(false))
            wakeWriter();
    }
    size_t pushMany(const uint8_t* data, size_t count, uint32_t timeoutMs);
    void run();
    bool moreComesSoon();
    size_t room();
    void wakeWriter();
    enum class Wait { ForWake, ForRoom };
    // Waits for a wake-up (and room in the socket, for ForRoom) at most
    // timeoutMs (-1: no limit); false when the time ran out.
    bool waitForWake(Wait what, int timeoutMs);
    void markFailed(int error);
    void notifyProgress();

    const int fd_;
    const int wakeFd_;
    std::unique_ptr<uint8_t[]> ring_;
    // The pusher's and the writer's counters live on cache lines of their
    // own, so a one-byte push does not fight the writer for memory.
    alignas(64) std::atomic<uint64_t> head_{0};  // bytes ever queued
    uint64_t tailSeen_ = 0;                      // the pusher's last look at tail_
    alignas(64) std::atomic<uint64_t> tail_{0};  // bytes ever taken by the socket
    alignas(64) std::atomic<bool> writerIdle_{false};
    std::atomic<bool> waiterPresent_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int> failure_{0};
    std::atomic<bool> stop_{false};
    std::mutex progressMutex_;
    std::condition_variable progress_;
    std::thread writer_;
};

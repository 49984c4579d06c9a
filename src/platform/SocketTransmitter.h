#pragma once
// The send path of a TCP connection: a transmit queue (see TransmitQueue.h)
// and the writer thread that moves its bytes into the socket as soon as it
// takes them.  Closing waits for the queue and for the socket's own send
// queue to empty.
//
// One thread pushes at a time; drain() comes from the pushing thread or after
// it.  A peer that closes or resets the connection fails the next push at once.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/TransmitQueue.h"

class SocketTransmitter {
public:
    static constexpr size_t Capacity = 64 * 1024;
    // While a sender keeps adding bytes, the writer pauses this long after a
    // send of less than SegmentBytes.
    static constexpr size_t SegmentBytes = 16 * 1024;
    static constexpr std::chrono::microseconds GatherTime{100};

    // Starts the writer thread; throws std::system_error when it (or its
    // wake-up signal) cannot be made.
    explicit SocketTransmitter(int fd);
    ~SocketTransmitter();  // stops the writer; call drain() first to keep queued bytes
    SocketTransmitter(const SocketTransmitter&) = delete;
    SocketTransmitter& operator=(const SocketTransmitter&) = delete;

    // Queues the bytes, waiting for room while the socket takes bytes: the
    // time-out counts from its last progress.  Returns how many were queued;
    // nothing more once the connection has failed.
    size_t push(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // Waits until every queued byte is in the socket and the peer has
    // acknowledged all of them, for as long as progress comes at most stallMs
    // apart.  Returns how many bytes were still undelivered (0: all went).
    uint64_t drain(int stallMs);

    bool failed() const { return queue_.failed(); }
    // The error that failed the connection (sockets::LastError's kind; EPIPE
    // when the peer closed it).
    int failure() const { return failure_.load(std::memory_order_acquire); }
    // Bytes the socket has taken since the start.
    uint64_t sent() const { return queue_.taken(); }
    // Bytes queued and not yet taken by the socket.
    uint64_t queued() const { return queue_.queued(); }
    // Where one-byte writes go without a call.
    TransmitQueue& queue() { return queue_; }

private:
    void run();
    enum class Wait { ForWake, ForRoom };
    // Waits for a wake-up (and room in the socket, for ForRoom) at most
    // timeoutMs (-1: no limit).
    void waitForWake(Wait what, int timeoutMs);
    void markFailed(int error);

    const int fd_;
    TransmitQueue queue_;
    std::atomic<int> failure_{0};
    std::thread writer_;
};

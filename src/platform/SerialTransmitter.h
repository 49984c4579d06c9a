#pragma once
// The transmit queue of an open serial line: PortWrite hands bytes over here
// at memory speed, and a writer thread moves them into the device whenever it
// takes them.  Without it every one-byte PortWrite of a Print would cost a
// system call and a line faster than about 100 kbyte/s could not be filled.
//
// One thread pushes (the link's writer); purge() may come from another.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class SerialTransmitter {
public:
    static constexpr size_t Capacity = 16 * 1024;
    // How long the writer stays awake after the queue runs dry.
    static constexpr std::chrono::microseconds LingerTime{50};

    // Starts the writer thread; throws std::system_error when it cannot.
    explicit SerialTransmitter(int fd);
    ~SerialTransmitter();  // stops the writer; call flush() first to keep queued bytes
    SerialTransmitter(const SerialTransmitter&) = delete;
    SerialTransmitter& operator=(const SerialTransmitter&) = delete;

    // Queues the bytes, waiting at most timeoutMs for room; returns how many
    // were queued.  Nothing more is queued once the device has failed.
    size_t push(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // Drops what is queued and what the device's own output buffer holds.
    void purge();
    // Waits until the queue has gone into the device, the device failed, or
    // it took nothing for stallMs.  True when everything went.
    bool flush(int stallMs);
    bool failed() const { return failed_.load(std::memory_order_acquire); }

private:
    void run();
    bool moreComesSoon();
    size_t room();
    void wakeWriter();
    // What a wait watches besides the wake-up: nothing, hang-ups, or also
    // room in the device.
    enum class Line { Ignored, Watched, Writable };
    void waitForWake(Line line);
    void markFailed();
    void notifyRoom();

    const int fd_;
    const int wakeFd_;
    std::unique_ptr<uint8_t[]> ring_;
    // The pusher's and the writer's counters live on cache lines of their
    // own, so a one-byte push does not fight the writer for memory.
    alignas(64) std::atomic<uint64_t> head_{0};  // bytes ever queued
    uint64_t tailSeen_ = 0;                      // the pusher's last look at tail_
    alignas(64) std::atomic<uint64_t> tail_{0};  // bytes ever written or purged
    alignas(64) std::atomic<bool> writerIdle_{false};
    std::atomic<bool> pusherWaiting_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> stop_{false};
    std::mutex ioMutex_;     // one write() or purge at a time
    std::mutex roomMutex_;
    std::condition_variable roomFreed_;
    std::thread writer_;
};

#pragma once
// The send path of an open serial line: a transmit queue (see
// TransmitQueue.h) and the writer thread that moves its bytes into the
// device whenever it takes them.  Without it every one-byte PortWrite of a
// Print would cost a system call and a line faster than about 100 kbyte/s
// could not be filled.
//
// The kernel takes bytes in chunks and wakes a blocked writer only once its
// own buffer has drained to a low mark, which at slow rates takes seconds.
// So progress is judged by the line, not by the queue: bytes handed to the
// kernel count as moving for the time they need at the line's rate, and a
// shrinking kernel buffer (where the driver reports it) counts too.
//
// One thread pushes (the link's writer); purge() may come from another.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/TransmitQueue.h"

class SerialTransmitter {
public:
    static constexpr size_t Capacity = 16 * 1024;

    // The most any kernel holds for a line (a pseudo-terminal about 20 KiB,
    // a UART 4 KiB): handed bytes beyond it have surely left, however fast
    // the other end read them.
    static constexpr size_t KernelBacklogBound = 32 * 1024;
    // How often a waiter looks at the line while it waits.
    static constexpr std::chrono::milliseconds CheckInterval{50};

    // Starts the writer thread; throws std::system_error when it cannot.
    // byteTime: how long one byte takes on the line at its set rate.
    SerialTransmitter(int fd, std::chrono::nanoseconds byteTime);
    ~SerialTransmitter();  // stops the writer; call drain() first to keep queued bytes
    SerialTransmitter(const SerialTransmitter&) = delete;
    SerialTransmitter& operator=(const SerialTransmitter&) = delete;

    // Queues the bytes, waiting for room while the line makes progress;
    // gives up once it has made none for timeoutMs and returns how many
    // were queued.  Nothing more is queued once the device has failed.
    size_t push(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // Drops what is queued and what the device's own output buffer holds;
    // returns how many bytes that was, as far as the device tells.
    uint64_t purge();
    // Waits until every queued byte has left the line, the device failed, or
    // the line made no progress for the last push's time-out.  Returns how
    // many bytes are still waiting (0: all sent).  Drops nothing.
    uint64_t drain();
    bool failed() const { return queue_.failed(); }
    // Where one-byte writes go without a call.
    TransmitQueue& queue() { return queue_; }

private:
    using Clock = std::chrono::steady_clock;

    // One waiter's record of the line's last progress.
    struct Progress {
        Clock::time_point since;  // when the waiter started, or the kernel last sent something
        int kernelPending;        // what the kernel held at the last look; -1: it does not tell
    };
    Progress startWatching() const;
    bool stalled(Progress& progress, std::chrono::milliseconds timeout) const;
    int kernelPending() const;

    void noteHanded(size_t bytes);
    void noteKernelFull();
    void run();
    // What a wait watches besides the wake-up: nothing, hang-ups, or also
    // room in the device.
    enum class Line { Ignored, Watched, Writable };
    void waitForWake(Line line, int timeoutMs = -1);

    const int fd_;
    const std::chrono::nanoseconds byteTime_;
    TransmitQueue queue_;
    // Steady-clock nanoseconds: when the writer last handed bytes to the
    // kernel, and when the line will have sent everything handed so far.
    std::atomic<int64_t> handedAt_{0};
    std::atomic<int64_t> busyUntil_{0};
    uint64_t handedSinceOpen_ = 0;  // the writer's own
    uint64_t fullBuffer_ = 0;       // what the kernel held when first full; the writer's own
    std::mutex ioMutex_;            // one write() or purge at a time
    std::thread writer_;
};

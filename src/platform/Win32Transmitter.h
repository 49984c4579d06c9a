#pragma once
// The transmit queue of an open COM port: PortWrite hands bytes over here at
// memory speed, and a writer thread passes them to the driver in overlapped
// writes of up to ChunkBytes.  A WriteFile per byte of a Print would cost a
// driver call per byte, many microseconds each under Wine.
//
// The line has made progress when a write completed or the driver's output
// queue (ClearCommError) shrank.  Pushing waits for room while there is
// progress: the writer gives up on a write once the line has made none for
// the caller's time-out, and the push then fails.  A driver that keeps no
// count (Wine's on a pseudo-terminal) shows no progress until a write
// completes, so there the time the bytes it holds need at the line's rate is
// allowed besides, and draining waits for the time the bytes it completed
// last may still need (at most DriverBacklogBound of them).
//
// One thread pushes; purge() and flush() may come from another.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class Win32CommIo;

class Win32Transmitter {
public:
    static constexpr size_t Capacity = 32 * 1024;
    static constexpr size_t ChunkBytes = 8 * 1024;
    // How often a pending write looks at the driver's queue.
    static constexpr DWORD PollMs = 20;
    // The most a driver that keeps no count may still hold after a write
    // completed: a pseudo-terminal's buffer, under Wine.
    static constexpr size_t DriverBacklogBound = 32 * 1024;

    // Starts the writer thread; throws std::system_error when it cannot.
    // byteTime: how long one byte takes on the line at its set rate.
    Win32Transmitter(Win32CommIo& io, HANDLE port, std::chrono::nanoseconds byteTime);
    ~Win32Transmitter();  // stops the writer, cancelling a write under way; drain() first to keep the bytes
    Win32Transmitter(const Win32Transmitter&) = delete;
    Win32Transmitter& operator=(const Win32Transmitter&) = delete;

    // Queues the bytes, waiting for room while the line makes progress;
    // returns how many were queued.  Nothing is queued after a failed write
    // until purge().
    size_t push(const uint8_t* data, size_t count, uint32_t timeoutMs);
    // Drops what is queued and what the driver holds, and forgets a failure;
    // returns how many bytes that was, as far as the driver tells.
    uint64_t purge();
    // Waits until every queued byte has left the driver, as push() waits for
    // room with the last push's time-out.  Returns how many bytes are still
    // waiting (0: all sent).  Drops nothing.
    uint64_t drain();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    // Waits for the pending write while the line makes progress; cancels it
    // when the line stalls.  Returns how many bytes it sent.
    size_t awaitWrite(OVERLAPPED& overlapped);
    // When the write under way counts as stalled, unless progress comes first.
    Clock::time_point stallDeadlineLocked() const;
    size_t driverBacklog(uint32_t stallMs);
    Clock::duration lineTime(size_t bytes) const;
    // Asks the driver how much of the write under way is left, and counts a
    // shrinking queue as progress.
    void sampleDriverLocked();

    Win32CommIo& io_;
    const HANDLE port_;
    const std::chrono::nanoseconds byteTime_;
    const HANDLE event_;
    std::unique_ptr<uint8_t[]> ring_;

    std::mutex mutex_;
    std::condition_variable changed_;  // bytes queued, room freed, a failure, a stop
    uint64_t head_ = 0;                // bytes ever queued
    uint64_t tail_ = 0;                // bytes ever sent or purged
    uint64_t purges_ = 0;
    size_t inDriver_ = 0;              // bytes handed to the driver and not yet known sent
    DWORD driverQueued_ = MAXDWORD;    // what the driver last said it holds of the write under way
    bool driverCounts_ = false;        // the driver has reported its output queue
    uint32_t timeoutMs_ = 0;
    Clock::time_point lastProgress_{};
    Clock::time_point busyUntil_{};    // when completed bytes have surely left a driver that keeps no count
    bool writerIdle_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread writer_;
};

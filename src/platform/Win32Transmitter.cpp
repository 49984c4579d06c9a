#include "platform/Win32Transmitter.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/Win32CommIo.h"

Win32Transmitter::Win32Transmitter(Win32CommIo& io, HANDLE port, std::chrono::nanoseconds byteTime)
    : io_(io),
      port_(port),
      byteTime_(byteTime),
      event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      ring_(std::make_unique<uint8_t[]>(Capacity))
{
    if (!event_)
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
    try {
        writer_ = std::thread([this] { run(); });
    } catch (...) {
        CloseHandle(event_);
        throw;
    }
}

Win32Transmitter::~Win32Transmitter()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    writer_.join();
    CloseHandle(event_);
}

Win32Transmitter::Clock::duration Win32Transmitter::lineTime(size_t bytes) const
{
    return std::chrono::duration_cast<Clock::duration>(static_cast<int64_t>(bytes) * byteTime_);
}

Win32Transmitter::Clock::time_point Win32Transmitter::stallDeadlineLocked() const
{
    return lastProgress_ + std::chrono::milliseconds(timeoutMs_) + lineTime(driverCounts_ ? 0 : inDriver_);
}

size_t Win32Transmitter::push(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    timeoutMs_ = timeoutMs;
    size_t queued = 0;
    for (;;) {
        if (failed_ || stop_)
            return queued;
        const size_t n = std::min(Capacity - static_cast<size_t>(head_ - tail_), count - queued);
        if (n > 0) {
            const size_t offset = static_cast<size_t>(head_ % Capacity);
            const size_t first = std::min(n, Capacity - offset);
            std::memcpy(&ring_[offset], data + queued, first);
            std::memcpy(&ring_[0], data + queued + first, n - first);
            head_ += n;
            queued += n;
            if (writerIdle_) {
                writerIdle_ = false;
                changed_.notify_all();
            }
        }
        if (queued == count)
            return queued;
        // The queue is full: the writer frees room, or gives up on a stalled
        // write by the time-out just set and says so.
        changed_.wait(lock);
    }
}

void Win32Transmitter::sampleDriverLocked()
{
    DWORD queued = 0;
    if (!io_.outputQueue(port_, queued))
        return;
    driverCounts_ = driverCounts_ || queued > 0;
    // From a driver that counts, an empty queue means the write has gone out
    // and is about to complete.
    if (!driverCounts_)
        return;
    inDriver_ = queued;
    if (queued < driverQueued_)
        lastProgress_ = Clock::now();
    driverQueued_ = queued;
}

uint64_t Win32Transmitter::purge()
{
    std::lock_guard lock(mutex_);
    DWORD inDriver = 0;
    const uint64_t dropped = head_ - tail_ + (io_.outputQueue(port_, inDriver) ? inDriver : 0);
    tail_ = head_;
    ++purges_;
    failed_ = false;
    // Ends a write under way too; the writer sees the purge and counts nothing.
    io_.purge(port_, PURGE_TXABORT | PURGE_TXCLEAR);
    changed_.notify_all();
    return dropped;
}

uint64_t Win32Transmitter::drain()
{
    std::unique_lock lock(mutex_);
    // The writer gives up on a stalled write and counts what that write sent
    // before it says so.
    changed_.wait(lock, [this] { return head_ == tail_ || failed_ || stop_; });
    const uint64_t unsent = head_ - tail_;
    const uint32_t stallMs = timeoutMs_;
    const auto busyUntil = driverCounts_ ? Clock::time_point{} : busyUntil_;
    lock.unlock();
    if (unsent > 0)
        return unsent + driverBacklog(stallMs);
    const size_t backlog = driverBacklog(stallMs);
    if (backlog == 0)
        std::this_thread::sleep_until(busyUntil);
    return backlog;
}

// What the driver still has to send, once it stops shrinking.
size_t Win32Transmitter::driverBacklog(uint32_t stallMs)
{
    const auto stall = std::chrono::milliseconds(stallMs);
    DWORD queued = 0;
    DWORD before = MAXDWORD;
    auto lastProgress = Clock::now();
    while (io_.outputQueue(port_, queued) && queued > 0) {
        const auto now = Clock::now();
        if (queued < before)
            lastProgress = now;
        if (now - lastProgress > stall + lineTime(queued))
            return queued;
        before = queued;
        Sleep(PollMs);
    }
    return 0;
}

void Win32Transmitter::run()
{
    std::vector<uint8_t> chunk(ChunkBytes);
    std::unique_lock lock(mutex_);
    for (;;) {
        writerIdle_ = true;
        changed_.wait(lock, [this] { return stop_ || (!failed_ && head_ != tail_); });
        writerIdle_ = false;
        if (stop_)
            return;
        // A copy: a purge may let new bytes into the ring while the driver
        // still reads the old ones.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(head_ - tail_, ChunkBytes));
        const size_t offset = static_cast<size_t>(tail_ % Capacity);
        const size_t first = std::min(count, Capacity - offset);
        std::memcpy(chunk.data(), &ring_[offset], first);
        std::memcpy(chunk.data() + first, &ring_[0], count - first);

        // Started under the lock, so no purge comes between the copy and the
        // write; an overlapped write returns at once.
        const uint64_t purges = purges_;
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_;
        DWORD written = 0;
        size_t sent = 0;
        switch (io_.write(port_, chunk.data(), static_cast<DWORD>(count), overlapped, written)) {
        case Win32CommIo::Started::Done:
            sent = written;
            break;
        case Win32CommIo::Started::Failed:
            break;
        case Win32CommIo::Started::Pending:
            // The time-out counts from the moment the driver has the bytes.
            inDriver_ = count;
            driverQueued_ = MAXDWORD;
            lastProgress_ = Clock::now();
            lock.unlock();
            sent = awaitWrite(overlapped);
            lock.lock();
            inDriver_ = 0;
            break;
        }
        if (purges != purges_)
            continue;
        tail_ += sent;
        if (sent > 0) {
            const auto now = Clock::now();
            lastProgress_ = now;
            busyUntil_ = std::min(std::max(busyUntil_, now) + lineTime(sent), now + lineTime(DriverBacklogBound));
        }
        if (sent < count && !stop_)
            failed_ = true;
        changed_.notify_all();
    }
}

size_t Win32Transmitter::awaitWrite(OVERLAPPED& overlapped)
{
    DWORD written = 0;
    for (;;) {
        const DWORD waited = io_.wait(overlapped, PollMs);
        if (waited == WAIT_OBJECT_0) {
            // An aborted write (a purge) still reports what it sent.
            io_.result(port_, overlapped, written, false);
            return written;
        }
        if (waited != WAIT_TIMEOUT)
            break;
        std::lock_guard lock(mutex_);
        sampleDriverLocked();
        if (stop_ || Clock::now() >= stallDeadlineLocked())
            break;
    }
    io_.cancel(port_);
    io_.result(port_, overlapped, written, true);
    return written;
}

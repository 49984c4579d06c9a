// The COM transmit queue against a driver that leaves every write pending
// and sends it at a line's rate, as real serial drivers do (Wine's almost
// never pends, so only a stand-in shows this path).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/Win32CommIo.h"
#include "platform/Win32Transmitter.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A driver that takes every write as pending and sends it at `bytesPerSecond`,
// unless stalled (a printer holding Xoff or CTS).  It reports what is left of
// the write as its output queue when `countsQueue`, as serial.sys does; Wine
// on a pseudo-terminal reports nothing.
class PacedDriver final : public Win32CommIo {
public:
    PacedDriver(double bytesPerSecond, bool countsQueue) : bytesPerSecond_(bytesPerSecond), countsQueue_(countsQueue) {}

    std::atomic<bool> stalled{false};
    std::atomic<bool> refuseWrites{false};

    Started write(HANDLE, const void* data, DWORD count, OVERLAPPED&, DWORD& written) override
    {
        std::lock_guard lock(mutex_);
        written = 0;
        if (refuseWrites)
            return Started::Failed;
        EXPECT_FALSE(pending_) << "a second write while one is pending";
        const auto* bytes = static_cast<const uint8_t*>(data);
        write_.assign(bytes, bytes + count);
        pending_ = true;
        aborted_ = false;
        progress_ = 0;
        taken_ = 0;
        last_ = Clock::now();
        return Started::Pending;
    }

    DWORD wait(OVERLAPPED&, DWORD timeoutMs) override
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                advance();
                if (!pending_)
                    return WAIT_OBJECT_0;
            }
            if (Clock::now() >= deadline)
                return WAIT_TIMEOUT;
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    bool result(HANDLE, OVERLAPPED&, DWORD& transferred, bool wait) override
    {
        std::lock_guard lock(mutex_);
        advance();
        EXPECT_TRUE(!wait || !pending_) << "waiting for a write that was never cancelled";
        transferred = static_cast<DWORD>(taken_);
        return !pending_ && !aborted_;
    }

    void cancel(HANDLE) override
    {
        std::lock_guard lock(mutex_);
        advance();
        ++cancels_;
        end(true);
    }

    bool outputQueue(HANDLE, DWORD& queued) override
    {
        std::lock_guard lock(mutex_);
        advance();
        queued = countsQueue_ && pending_ ? static_cast<DWORD>(write_.size() - taken_) : 0;
        return true;
    }

    void purge(HANDLE, DWORD flags) override
    {
        std::lock_guard lock(mutex_);
        advance();
        if (flags & PURGE_TXABORT)
            end(true);
    }

    std::vector<uint8_t> received()
    {
        std::lock_guard lock(mutex_);
        advance();
        return line_;
    }
    int cancels()
    {
        std::lock_guard lock(mutex_);
        return cancels_;
    }

private:
    void advance()
    {
        const auto now = Clock::now();
        if (pending_ && !stalled) {
            progress_ = std::min<double>(progress_ + std::chrono::duration<double>(now - last_).count() * bytesPerSecond_,
                                         static_cast<double>(write_.size()));
            const size_t upTo = static_cast<size_t>(progress_);
            line_.insert(line_.end(), write_.begin() + static_cast<std::ptrdiff_t>(taken_),
                         write_.begin() + static_cast<std::ptrdiff_t>(upTo));
            taken_ = upTo;
            if (taken_ == write_.size())
                end(false);
        }
        last_ = now;
    }
    void end(bool aborted)
    {
        if (pending_)
            aborted_ = aborted;
        pending_ = false;
    }

    const double bytesPerSecond_;
    const bool countsQueue_;
    std::mutex mutex_;
    std::vector<uint8_t> write_;
    std::vector<uint8_t> line_;
    bool pending_ = false;
    bool aborted_ = false;
    double progress_ = 0;
    size_t taken_ = 0;
    int cancels_ = 0;
    Clock::time_point last_;
};

std::vector<uint8_t> Page(size_t size, uint8_t first = 0)
{
    std::vector<uint8_t> page(size);
    std::iota(page.begin(), page.end(), first);
    return page;
}

// One byte per push, as Print sends a page.
size_t PushBytewise(Win32Transmitter& transmitter, const std::vector<uint8_t>& page, uint32_t timeoutMs)
{
    size_t pushed = 0;
    for (const uint8_t byte : page) {
        if (transmitter.push(&byte, 1, timeoutMs) != 1)
            break;
        ++pushed;
    }
    return pushed;
}

const HANDLE Port = reinterpret_cast<HANDLE>(0x1234);

// The time of one byte on a line that sends `rate` bytes a second.
std::chrono::nanoseconds PerByte(double rate)
{
    return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / rate));
}

struct DriverCase {
    const char* name;
    bool countsQueue;
};

class PendingWrites : public testing::TestWithParam<DriverCase> {};

// Each 8 KiB write takes 200 ms on this line, longer than the 100 ms
// time-out: a line that keeps sending must never be taken for a stalled one,
// whether or not its driver counts what it holds.
TEST_P(PendingWrites, APageLargerThanTheQueueArrivesWholeOnALineSlowerThanTheTimeOut)
{
    constexpr double Rate = 40000;
    PacedDriver driver(Rate, GetParam().countsQueue);
    const auto page = Page(Win32Transmitter::Capacity + Win32Transmitter::ChunkBytes);
    {
        Win32Transmitter transmitter(driver, Port, PerByte(Rate));
        EXPECT_EQ(PushBytewise(transmitter, page, 100), page.size());
        EXPECT_EQ(transmitter.drain(), 0u);
    }
    EXPECT_EQ(driver.received(), page);
    EXPECT_EQ(driver.cancels(), 0);
}

TEST_P(PendingWrites, APrinterThatStopsTakingBytesFailsThePushWithinItsBound)
{
    constexpr double Rate = 400000;
    constexpr uint32_t TimeoutMs = 200;
    PacedDriver driver(Rate, GetParam().countsQueue);
    Win32Transmitter transmitter(driver, Port, PerByte(Rate));
    const auto head = Page(1000);
    ASSERT_EQ(transmitter.push(head.data(), head.size(), TimeoutMs), head.size());
    ASSERT_TRUE(WaitUntil([&] { return driver.received().size() == head.size(); }));

    driver.stalled = true;
    const auto page = Page(2 * Win32Transmitter::Capacity);
    const auto started = Clock::now();
    const size_t pushed = transmitter.push(page.data(), page.size(), TimeoutMs);
    const auto took = Clock::now() - started;

    EXPECT_LT(pushed, page.size());
    EXPECT_GE(pushed, Win32Transmitter::Capacity);  // the queue filled before the wait began
    // The time-out, plus (for a driver that keeps no count) the 8 KiB it holds at 400 kB/s (21 ms).
    EXPECT_GE(took, milliseconds(TimeoutMs));
    EXPECT_LT(took, milliseconds(TimeoutMs + 21 + 1000));
    // The writer gives up on the stalled write too, and says what it sent.
    ASSERT_TRUE(WaitUntil([&] { return driver.cancels() == 1; }));
    EXPECT_EQ(transmitter.push(page.data(), 1, TimeoutMs), 0u) << "a failed line takes nothing more";

    // The caller purges after a failed write; a printer that comes back takes the next command whole.
    transmitter.purge();
    driver.stalled = false;
    const auto next = Page(300, 7);
    EXPECT_EQ(transmitter.push(next.data(), next.size(), TimeoutMs), next.size());
    EXPECT_EQ(transmitter.drain(), 0u);
    const auto received = driver.received();
    ASSERT_GE(received.size(), next.size());
    EXPECT_TRUE(std::equal(next.begin(), next.end(), received.end() - static_cast<std::ptrdiff_t>(next.size())));
}

// The driver takes bytes ten times faster than the line sends them, as a
// pseudo-terminal's buffer does.  Whoever cannot see the driver's queue must
// allow the line's time for what it last took; whoever can, need not.
TEST_P(PendingWrites, DrainingWaitsForTheLineOnlyWhereTheDriverKeepsNoCount)
{
    constexpr double DriverRate = 100000, LineRate = 10000;
    PacedDriver driver(DriverRate, GetParam().countsQueue);
    Win32Transmitter transmitter(driver, Port, PerByte(LineRate));
    const auto page = Page(9000);
    const auto started = Clock::now();
    ASSERT_EQ(transmitter.push(page.data(), page.size(), 1000), page.size());
    EXPECT_EQ(transmitter.drain(), 0u);
    const auto took = Clock::now() - started;
    EXPECT_EQ(driver.received(), page);
    if (GetParam().countsQueue)
        EXPECT_LT(took, milliseconds(600));  // the driver's 90 ms, and its empty queue
    else
        EXPECT_GE(took, milliseconds(900));  // 9000 bytes at the line's 10000 a second
}

INSTANTIATE_TEST_SUITE_P(Drivers, PendingWrites,
                         testing::Values(DriverCase{"CountingItsQueue", true}, DriverCase{"KeepingNoCount", false}),
                         [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(Win32Transmitter, ClosingOnAStalledLineTellsHowManyBytesDidNotGo)
{
    constexpr double Rate = 400000;
    PacedDriver driver(Rate, true);
    const auto page = Page(10000);
    size_t unsent = 0;
    {
        Win32Transmitter transmitter(driver, Port, PerByte(Rate));
        driver.stalled = true;
        ASSERT_EQ(transmitter.push(page.data(), page.size(), 100), page.size());
        unsent = transmitter.drain();
    }
    EXPECT_EQ(unsent, page.size() - driver.received().size());
    EXPECT_GT(unsent, 0u);
}

TEST(Win32Transmitter, AWriteTheDriverRefusesFailsAtOnce)
{
    PacedDriver driver(400000, true);
    driver.refuseWrites = true;
    Win32Transmitter transmitter(driver, Port, PerByte(400000));
    const auto page = Page(3 * Win32Transmitter::Capacity);
    const auto started = Clock::now();
    const size_t pushed = transmitter.push(page.data(), page.size(), 5000);
    EXPECT_LT(pushed, page.size());
    EXPECT_LT(Clock::now() - started, milliseconds(2000)) << "waited for a line that had already failed";
    EXPECT_EQ(transmitter.drain(), pushed);
    EXPECT_TRUE(driver.received().empty());
}

// A purge ends the write under way; bytes queued afterwards go out whole and
// nothing of the purged page follows them.
TEST(Win32Transmitter, APurgeDuringAPendingWriteDropsThatPageOnly)
{
    constexpr double Rate = 20000;
    PacedDriver driver(Rate, true);
    Win32Transmitter transmitter(driver, Port, PerByte(Rate));
    const std::vector<uint8_t> old(8000, 'A');
    ASSERT_EQ(transmitter.push(old.data(), old.size(), 1000), old.size());
    ASSERT_TRUE(WaitUntil([&] { return driver.received().size() >= 100; }));
    transmitter.purge();
    const std::vector<uint8_t> next(100, 'B');
    ASSERT_EQ(transmitter.push(next.data(), next.size(), 1000), next.size());
    EXPECT_EQ(transmitter.drain(), 0u);

    const auto received = driver.received();
    const auto firstB = std::find(received.begin(), received.end(), 'B');
    EXPECT_LT(firstB - received.begin(), static_cast<std::ptrdiff_t>(old.size()));
    EXPECT_TRUE(std::all_of(received.begin(), firstB, [](uint8_t b) { return b == 'A'; }));
    EXPECT_EQ(std::vector<uint8_t>(firstB, received.end()), next);
}

}  // namespace

// The parallel channel through the link: the write loop's per-byte deadline,
// the status tests, and the strobe sequence, against stand-in registers.
#include <gtest/gtest.h>

#include <chrono>

#include "DeviceFakes.h"
#include "link/ParallelChannel.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Access = FakeParallelPort::Access;

// Bit 7 set means not busy, bit 5 set means paper out and bit 3 clear means error, so Ready is
// 0xD8, Busy 0x58, PaperEnd 0xF8 and Error 0xD0.
constexpr uint8_t Ready = 0xD8;                // not busy, no error, paper present
constexpr uint8_t Busy = Ready & ~0x80;
constexpr uint8_t PaperEnd = Ready | 0x20;
constexpr uint8_t Error = Ready & ~0x08;

class ParallelLink : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests below compare the fake's recorded writes and status-port reads.
        fake.parallel->keepAccesses = true;
        link().LptOpen(0x378);
        link().PortType = PortParallel;
        // This leaves a full second per byte, so only the tests that lower it can reach the
        // deadline.
        link().WriteTimeoutMs = 1000;
    }
    PortLink& link() { return *fake.link; }

    FakeDevices fake;
};

// Each byte takes three writes: the data to the base port, then the control port (base+2) with bit
// 0 set, then with bit 0 clear. The only port read is the status port (base+1).
TEST_F(ParallelLink, StrobesEveryByteWithDataThenStrobeOnThenOff)
{
    ASSERT_TRUE(link().PortWrite(ByteView("A\xff", 2)));
    const std::vector<Access> expected = {
        {0x378, 'A'}, {0x37A, 0x0D}, {0x37A, 0x0C},
        {0x378, 0xFF}, {0x37A, 0x0D}, {0x37A, 0x0C},
    };
    EXPECT_EQ(fake.parallel->writes, expected);
    EXPECT_EQ(fake.parallel->readPorts, std::set<uint16_t>{0x379});
}

struct NotReadyCase {
    const char* name;
    uint8_t status;
    // This count follows the order of the tests: busy first, then error, then paper end.
    int readsPerTest;  // status reads LptReady makes before it gives up
};

class NotReadyPrinter : public ParallelLink, public testing::WithParamInterface<NotReadyCase> {};

TEST_P(NotReadyPrinter, IsNeverStrobedAndTheWriteFailsAtTheDeadline)
{
    // The status never changes, so the printer stays not ready for the whole write.
    fake.parallel->statusAt = [s = GetParam().status](int) { return s; };
    link().WriteTimeoutMs = 150;
    const auto start = Clock::now();
    EXPECT_FALSE(link().PortWrite(ByteView("data")));
    const auto took = Clock::now() - start;
    // The write must not give up before the time-out, and the upper bound leaves slack for a slow
    // machine.
    EXPECT_GE(took, milliseconds(150));
    EXPECT_LT(took, milliseconds(3000));
    EXPECT_TRUE(fake.parallel->writes.empty());
}

TEST_P(NotReadyPrinter, LptReadyStopsAtTheFirstFailingTest)
{
    fake.parallel->statusAt = [s = GetParam().status](int) { return s; };
    ParallelChannel channel(*fake.parallel);
    channel.open(PortChoice{.type = PortParallel, .lptBase = 0x378});
    EXPECT_FALSE(channel.LptReady());
    EXPECT_EQ(fake.parallel->statusReads, GetParam().readsPerTest);
}

// For example, Error passes the busy test on the first read and fails on the second.
// BusyWithPaperEnd stops at the busy test after one read, as Busy does.
INSTANTIATE_TEST_SUITE_P(Status, NotReadyPrinter,
                         testing::Values(NotReadyCase{"Busy", Busy, 1}, NotReadyCase{"Error", Error, 2},
                                         NotReadyCase{"PaperEnd", PaperEnd, 3},
                                         NotReadyCase{"BusyWithPaperEnd", Busy | 0x20, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ParallelLink, EachByteGetsAFreshDeadline)
{
    // Busy for a while after every strobe: each wait is well inside the
    // time-out, all of them together are not.
    constexpr size_t Bytes = 5;
    link().WriteTimeoutMs = 400;
    size_t strobesSeen = 0;
    auto busyUntil = Clock::now() + milliseconds(100);
    fake.parallel->statusAt = [&](int) {
        // Three writes make one strobed byte, so a change in this quotient means a new strobe,
        // which starts a fresh 100 ms busy spell.
        const size_t strobes = fake.parallel->writes.size() / 3;
        if (strobes != strobesSeen) {
            strobesSeen = strobes;
            busyUntil = Clock::now() + milliseconds(100);
        }
        return Clock::now() < busyUntil ? Busy : Ready;
    };
    const auto start = Clock::now();
    EXPECT_TRUE(link().PortWrite(ByteView("abcde")));
    // Five waits of about 100 ms add up to more than 400 ms, yet the write succeeded, so the
    // deadline cannot be shared by the whole buffer.
    EXPECT_GT(Clock::now() - start, milliseconds(400));
    EXPECT_EQ(fake.parallel->writes.size(), 3 * Bytes);
}

TEST_F(ParallelLink, BytesBeforeTheOneThatTimedOutHaveBeenSent)
{
    // The printer goes busy for good after its second strobe.
    fake.parallel->statusAt = [this](int) {
        int strobes = 0;
        // Only the strobe-on writes are counted, so each byte adds one however many writes it
        // made.
        for (const Access& a : fake.parallel->writes)
            strobes += a.port == 0x37A && a.value == 0x0D;
        return strobes >= 2 ? Busy : Ready;
    };
    link().WriteTimeoutMs = 100;
    EXPECT_FALSE(link().PortWrite(ByteView("abcd")));
    const std::vector<Access>& writes = fake.parallel->writes;
    // 'a' and 'b' were strobed (3 writes each); 'c' waited at the busy printer and was never put
    // on the data port.
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0].value, 'a');
    EXPECT_EQ(writes[3].value, 'b');
}

TEST_F(ParallelLink, ZeroLengthWriteSucceedsWithoutTouchingThePrinterAndReadsGiveNothing)
{
    // Even a busy status must not be read when there is nothing to send.
    fake.parallel->statusAt = [](int) { return Busy; };
    EXPECT_TRUE(link().PortWrite(nullptr, 0));
    EXPECT_TRUE(fake.parallel->writes.empty());
    EXPECT_EQ(fake.parallel->statusReads, 0);
    // A parallel link has nothing to read and gives back an empty string.
    EXPECT_EQ(link().PortRead(), "");
}

TEST_F(ParallelLink, SwitchingFromLpt1ToLpt2ChangesOnlyTheBase)
{
    ASSERT_EQ(link().LptBase(), 0x378);
    EXPECT_TRUE(link().LptClose());
    EXPECT_TRUE(link().LptOpen(0x278));
    EXPECT_TRUE(link().LptClose());
    // The base set by LptOpen still holds after LptClose, and the write below goes to it.
    EXPECT_EQ(link().LptBase(), 0x278);
    ASSERT_TRUE(link().PortWrite(ByteView("Q")));
    EXPECT_EQ(fake.parallel->writes.front(), (Access{0x278, 'Q'}));
}

}  // namespace

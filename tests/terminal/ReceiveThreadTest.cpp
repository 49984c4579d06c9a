// The receive thread against the virtual printer: every byte arrives once and
// in order, stopping waits for the thread, and a dead line does not make it spin.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "ProbeSerialDevice.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "terminal/ReceiveThread.h"

namespace {

// Members are built in declaration order, so the printer exists before its device path is probed
// and the channel is built on the probed link; each test gets a fresh printer, link and channel.
class ReceiveThreadTest : public ::testing::Test {
protected:
    VirtualPrinter printer;
    ProbedLink probed{printer.devicePath()};
    // Atomic because the test reads it while the channel's callback may be adding to it.
    std::atomic<int> announcements{0};
    ReceiveChannel channel{*probed.link, [this] { ++announcements; }};
    ByteString received;

    void SetUp() override { ASSERT_TRUE(probed.link->PortOpen); }

    // What the GUI does when told: take everything waiting.
    bool receivedAtLeast(size_t count)
    {
        // received keeps growing across polls, so bytes taken in earlier polls count toward count;
        // the predicate is re-run until it holds.
        return WaitUntil([&] {
            received += channel.takeLastReceived();
            return received.size() >= count;
        });
    }
};

// Since 131 is odd, each 256-byte block holds every byte value once, and the i / 256 term shifts
// each block by one: byte 1 is 131 and byte 256 is 1, so a dropped or repeated block changes the
// bytes.
ByteString Pattern(size_t size)
{
    ByteString bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 256) & 0xFF);
    return bytes;
}

TEST_F(ReceiveThreadTest, EveryByteArrivesOnceAndInOrder)
{
    channel.start();
    const ByteString sent = Pattern(300 * 1024);
    printer.send(sent);
    ASSERT_TRUE(receivedAtLeast(sent.size()));
    channel.stop();
    // A last batch can be stored after the final poll, so one more take after stopping completes
    // the bytes.
    received += channel.takeLastReceived();
    EXPECT_EQ(received, sent);
    // The GUI is told once per batch it has not yet taken, not once per read.
    EXPECT_GE(announcements.load(), 1);
}

TEST_F(ReceiveThreadTest, StartingAgainReplacesTheRunningThread)
{
    channel.start();
    channel.start();
    EXPECT_TRUE(channel.running());
    printer.send("one reader");
    ASSERT_TRUE(receivedAtLeast(10));
    // The pause gives a second reader, were one left running, time to deliver a copy that the
    // equality below would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    received += channel.takeLastReceived();
    EXPECT_EQ(received, "one reader");
}

TEST_F(ReceiveThreadTest, StopWaitsForTheThreadAndLeavesLaterInputOnThePort)
{
    channel.start();
    channel.stop();
    EXPECT_FALSE(channel.running());
    EXPECT_FALSE(channel.ReceiveThreadRun);
    printer.send("for the command");
    ASSERT_TRUE(WaitUntil([&] { return probed.link->WaitForInput(10); }));
    // A thread still reading would have taken the bytes within this pause; instead they must stay
    // on the port for the direct read.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(channel.takeLastReceived(), "");
    EXPECT_EQ(probed.link->PortRead(), "for the command");
}

TEST_F(ReceiveThreadTest, ClearingDropsWhatWasNotYetTaken)
{
    channel.start();
    printer.send("old");
    ASSERT_TRUE(WaitUntil([&] { return announcements > 0; }));
    channel.stop();
    channel.clearLastReceived();
    EXPECT_EQ(channel.takeLastReceived(), "");
}

TEST_F(ReceiveThreadTest, AHungUpLineIsPolledAtThePollRateNotInALoop)
{
    channel.start();
    printer.hangUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = probed.probe->waits;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int polls = probed.probe->waits - before;
    channel.stop();
    // Each wait lasts up to PollMs, so 500 ms allows at most 500 / PollMs waits, plus two spare.
    EXPECT_LE(polls, 500 / Receive_Thread::PollMs + 2);
}

} // namespace

// The serial side of the port link against the virtual printer on a
// pseudo-terminal: opening, the communication test, reads, write time-outs,
// flow control and hang-ups.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "link/PortLink.h"
#include "platform/TermiosSerialDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// These are the XON (DC1) and XOFF (DC3) characters that resume and stop output under software
// flow control.
constexpr char DC1 = 0x11;
constexpr char DC3 = 0x13;
// The virtual printer answers this command with "Y".
const ByteView TestCommand("\x02k", 2);

// True once the printer's DC3 has stopped output on the line at `path`.
bool OutputHeld(const std::string& path)
{
    // The port is opened non-blocking and without becoming the controlling terminal. A poll with
    // zero wait that reports the port not writable means output is stopped. A failed open counts
    // as not held.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    pollfd p{fd, POLLOUT, 0};
    const bool held = fd >= 0 && poll(&p, 1, 0) == 0;
    if (fd >= 0)
        ::close(fd);
    return held;
}

// More than the link's queue and the pty's buffer take from a printer that does not read.
const std::string Flood(1 << 20, 'A');

class SerialLink : public testing::Test {
protected:
    void SetUp() override { Open(); }
    // flow 0 is the XON/XOFF setting (NoFlowControl is 2), which the DC3 test relies on. stop 0 is
    // one of the accepted stop-bit codes.
    void Open(uint32_t baud = 9600, uint8_t bits = 8, uint8_t parity = 0, uint32_t flow = 0, uint32_t stop = 0)
    {
        link.WriteTimeoutMs = 2000;
        ASSERT_TRUE(link.SerialOpen(printer.devicePath(), baud, bits, parity, flow, stop)) << link.LastSerialError();
        link.PortType = PortSerial;
        link.PortOpen = true;
    }
    // Everything the printer sent until it has been quiet for a while.
    ByteString ReadAll(size_t expected)
    {
        ByteString all;
        WaitUntil([&] {
            const ByteString part = link.PortRead();
            // A single PortRead never returns more than 1000 bytes.
            EXPECT_LE(part.size(), 1000u);
            all += part;
            return all.size() >= expected;
        });
        return all;
    }

    VirtualPrinter printer;
    PortLink link;
};

TEST_F(SerialLink, CommunicationTestPassesOnY)
{
    EXPECT_TRUE(link.CommunicationTest());
    EXPECT_EQ(printer.transcript(), TestCommand);
    EXPECT_NE(link.SerialHandle, -1);
    // CommunicationTest consumed the "Y", so nothing is left to read.
    EXPECT_EQ(link.PortRead(), "");  // the answer was taken by the test
}

TEST_F(SerialLink, CommunicationTestFailsOnAReplyEndingInAnotherByteAndClosesTheLine)
{
    printer.setSilent(true);
    // The reply is sent before the test starts, so it is already waiting. Only its last byte
    // decides the result.
    printer.send("YZ");  // a "Y", but not at the end
    ASSERT_TRUE(printer.waitUntilSent());
    EXPECT_FALSE(link.CommunicationTest());
    // A failed test closes the line and resets the handle to -1.
    EXPECT_EQ(link.SerialHandle, -1);
}

TEST_F(SerialLink, CommunicationTestPassesWhenTheLastByteIsY)
{
    printer.setSilent(true);
    printer.send("ZY");
    ASSERT_TRUE(printer.waitUntilSent());
    EXPECT_TRUE(link.CommunicationTest());
}

TEST_F(SerialLink, SilentPrinterFailsTheTestAfterAboutASecondAndTheLineIsClosed)
{
    printer.setSilent(true);
    const auto start = Clock::now();
    EXPECT_FALSE(link.CommunicationTest());
    const auto took = Clock::now() - start;
    // The silent test waits about a second for an answer, and 1090 ms is the least it may take.
    // Afterwards writes fail on the closed line.
    EXPECT_GE(took, milliseconds(1090));
    EXPECT_LT(took, milliseconds(5000));
    EXPECT_EQ(link.SerialHandle, -1);
    EXPECT_FALSE(link.PortWrite(TestCommand));
    // The device is free for the next open.
    TermiosSerialDevice again;
    // A fresh open of the same device succeeds, so the failed test released the device.
    EXPECT_TRUE(again.open(printer.devicePath(), {})) << again.lastError();
}

TEST_F(SerialLink, PrinterThatNeverStopsTalkingStillGetsItsVerdictInTime)
{
    printer.setSilent(true);
    std::atomic<bool> talking{true};
    // A byte every millisecond keeps input arriving, which must not stretch the test's wait past
    // its bound.
    std::thread chatter([&] {
        while (talking) {
            printer.send("x");
            std::this_thread::sleep_for(milliseconds(1));
        }
    });
    const auto start = Clock::now();
    EXPECT_FALSE(link.CommunicationTest());
    const auto took = Clock::now() - start;
    talking = false;
    chatter.join();
    EXPECT_LT(took, milliseconds(4000));
}

TEST_F(SerialLink, LargeReplyArrivesWholeAndInOrderOverSeveralReads)
{
    ByteString reply;
    for (int i = 0; i < 4321; ++i)
        reply += static_cast<char>('0' + i % 43);
    printer.send(reply);
    ASSERT_TRUE(printer.waitUntilSent());
    ASSERT_TRUE(WaitUntil([&] { return link.WaitForInput(10); }));

    const ByteString first = link.PortRead();
    // The first read stops at the 1000-byte cap, and ReadAll collects the other 3321 bytes.
    EXPECT_EQ(first.size(), 1000u);
    EXPECT_EQ(first + ReadAll(reply.size() - first.size()), reply);
}

TEST_F(SerialLink, ReadsWithNothingWaitingReturnEmptyAtOnce)
{
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(link.PortRead(), "");
    // Each read returns at once when nothing is waiting, rather than waiting for input.
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST_F(SerialLink, PurgeSerialEmptiesTheInput)
{
    printer.send("stale");
    ASSERT_TRUE(printer.waitUntilSent());
    ASSERT_TRUE(WaitUntil([&] { return link.WaitForInput(10); }));
    link.DiscardInput();
    EXPECT_EQ(link.PortRead(), "");
}

TEST_F(SerialLink, PurgeSerialKeepsWhatWasWritten)
{
    // The drain before each command of a sequence must not drop the one before it.
    for (const ByteView command : {ByteView("\x02KE000190"), ByteView("\x02KE020960"), ByteView("\x02Z")}) {
        ASSERT_TRUE(link.PortWrite(command));
        // DiscardInput must drop only received bytes. A command still on its way out must reach
        // the printer.
        link.DiscardInput();
    }
    const ByteString all("\x02KE000190\x02KE020960\x02Z");
    EXPECT_TRUE(printer.waitForReceived(all.size()));
    EXPECT_EQ(printer.transcript(), all);
}

TEST_F(SerialLink, WriteTimesOutWhenThePrinterStopsReadingAndTheLineRecovers)
{
    printer.setStopReading(true);
    link.WriteTimeoutMs = 300;
    const auto start = Clock::now();
    EXPECT_FALSE(link.PortWrite(Flood));
    // The 10 ms below the time-out is slack for clock granularity.
    EXPECT_GE(Clock::now() - start, milliseconds(290));

    printer.setStopReading(false);
    link.WriteTimeoutMs = 2000;
    ASSERT_TRUE(link.PortWrite(TestCommand));
    // Whatever went out of the flood went out in order, and the command follows it.
    ASSERT_TRUE(WaitUntil([&] { return printer.transcript().ends_with(TestCommand); }));
    const ByteString got = printer.transcript();
    // TestCommand is two bytes, so everything before them must be an unbroken prefix of the flood.
    EXPECT_EQ(got.substr(0, got.size() - 2), Flood.substr(0, got.size() - 2));
    // The line works again: the printer answers the command that followed the failed flood.
    EXPECT_TRUE(WaitUntil([&] { return link.PortRead() == "Y"; }));
}

TEST_F(SerialLink, Dc3FromThePrinterHoldsWritesUntilDc1)
{
    printer.send(ByteView(&DC3, 1));
    // The DC3 must have taken effect before the flood starts, or some bytes could get through.
    ASSERT_TRUE(WaitUntil([&] { return OutputHeld(printer.devicePath()); }));
    link.WriteTimeoutMs = 300;
    EXPECT_FALSE(link.PortWrite(Flood));
    // While output is held, not one byte of the flood reaches the printer.
    EXPECT_TRUE(printer.transcript().empty());

    printer.send(ByteView(&DC1, 1));
    ASSERT_TRUE(printer.waitUntilSent());
    link.WriteTimeoutMs = 2000;
    ASSERT_TRUE(link.PortWrite(TestCommand));
    EXPECT_TRUE(WaitUntil([&] { return printer.transcript().ends_with(TestCommand); }));
}

TEST_F(SerialLink, PrinterHangingUpMidWriteEndsTheWriteWithFalse)
{
    printer.setStopReading(true);
    // The time-out is far longer than the test's 10-second wait, so only the hang-up can end this
    // write in time.
    link.WriteTimeoutMs = 30000;
    auto writer = std::async(std::launch::async, [&] { return link.PortWrite(Flood); });
    std::this_thread::sleep_for(milliseconds(100));
    printer.hangUp();
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(writer.get());
    EXPECT_FALSE(link.PortWrite(TestCommand));
    // Print's one-byte writes, which go straight into the transmit queue, too.
    const uint8_t byte = 'x';
    // A one-byte write must also report the lost line.
    EXPECT_FALSE(link.PortWrite(&byte, 1));
    EXPECT_EQ(link.PortRead(), "");
}

TEST_F(SerialLink, OpeningAnotherDeviceClosesTheOldOneEvenWhenTheNewOpenFails)
{
    EXPECT_FALSE(link.SerialOpen("/dev/lumetra-no-such-port", 9600, 8, 0, 0, 0));
    EXPECT_EQ(link.SerialHandle, -1);
    // "No such file" is the system's text for a missing path. The old line was closed first, so
    // the handle is -1.
    EXPECT_NE(link.LastSerialError().find("No such file"), std::string::npos);
    TermiosSerialDevice other;
    // The printer's device can be opened again, so the previous line was released even though the
    // new open failed.
    EXPECT_TRUE(other.open(printer.devicePath(), {})) << other.lastError();
}

TEST_F(SerialLink, ZeroLengthWriteSucceedsOnceALineWasOpened)
{
    EXPECT_TRUE(link.PortWrite(nullptr, 0));
    PortLink fresh;
    // A link that never opened a line fails even an empty write.
    EXPECT_FALSE(fresh.PortWrite(nullptr, 0));
    EXPECT_FALSE(fresh.PortWrite(TestCommand));
}

TEST_F(SerialLink, OneWriterAndOneReaderMayOverlap)
{
    constexpr int Commands = 200;
    std::atomic<bool> writing{true};
    std::thread sender([&] {
        for (int i = 0; i < Commands; ++i)
            for (char c : TestCommand)
                ASSERT_TRUE(link.PortWrite(reinterpret_cast<const uint8_t*>(&c), 1));
        writing = false;
    });
    ByteString answers;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (answers.size() < Commands && Clock::now() < deadline) {
        if (link.WaitForInput(100))
            answers += link.PortRead();
    }
    sender.join();
    // Each of the 200 commands gets exactly one "Y", and the printer saw all 400 bytes.
    EXPECT_EQ(answers, ByteString(Commands, 'Y'));
    EXPECT_EQ(printer.transcript().size(), 2u * Commands);
}

struct SettingsCase {
    const char* name;
    uint32_t baud;
    uint8_t bits, parity;
    uint32_t flow, stop;
};

class SerialLinkSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(SerialLinkSettings, OpensAndPassesTheCommunicationTest)
{
    const SettingsCase& c = GetParam();
    VirtualPrinter printer;
    PortLink link;
    link.WriteTimeoutMs = 2000;
    ASSERT_TRUE(link.SerialOpen(printer.devicePath(), c.baud, c.bits, c.parity, c.flow, c.stop))
        << link.LastSerialError();
    EXPECT_TRUE(link.CommunicationTest());
    link.CloseByPortType();
    EXPECT_EQ(link.SerialHandle, -1);
}

// The cases cover 7 and 8 data bits, parity 0 to 2, flow 0 to 2, and stop codes 0 and 2, including
// the non-standard 56000 baud.
INSTANTIATE_TEST_SUITE_P(Rates, SerialLinkSettings,
                         testing::Values(SettingsCase{"B2400", 2400, 8, 0, 0, 0},
                                         SettingsCase{"B4800", 4800, 7, 1, 1, 2},
                                         SettingsCase{"B9600", 9600, 8, 2, 0, 2},
                                         SettingsCase{"B19200", 19200, 7, 2, 1, 0},
                                         SettingsCase{"B38400", 38400, 8, 0, 2, 0},
                                         SettingsCase{"B56000", 56000, 8, 0, 0, 0},
                                         SettingsCase{"B57600", 57600, 8, 1, 1, 0},
                                         SettingsCase{"B115200", 115200, 8, 0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(SerialLinkRefusal, OneAndAHalfStopBitsFailTheOpen)
{
    VirtualPrinter printer;
    PortLink link;
    // Stop code 1 asks for one and a half stop bits. The open refuses it and names stop bits in
    // its error.
    EXPECT_FALSE(link.SerialOpen(printer.devicePath(), 9600, 8, 0, 0, 1));
    EXPECT_EQ(link.SerialHandle, -1);
    EXPECT_NE(link.LastSerialError().find("stop bits"), std::string::npos);
}

}  // namespace

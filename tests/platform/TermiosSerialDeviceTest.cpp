// The termios serial device over a bare pseudo-terminal pair: the test plays
// the printer on the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "PtyPair.h"
#include "TestSupport.h"
#include "platform/SerialTransmitter.h"
#include "platform/TermiosSerialDevice.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// DC1 and DC3 are the ASCII XON and XOFF control bytes. Sent from the master side, they resume and
// pause the slave's output through the tty's software flow control.
constexpr char DC1 = 0x11;
constexpr char DC3 = 0x13;

// Byte i is (7*i + i/251) & 0xFF, so the sequence has no short period and a dropped, doubled or
// reordered byte shows as a mismatch. For example, i = 1 gives 7, and i = 251 gives 1757 + 1 =
// 1758, which is 222 after the mask.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Returns the count the device accepted, which falls short of bytes.size() when the time-out runs
// out first.
size_t Write(SerialDevice& device, const std::string& bytes, uint32_t timeoutMs)
{
    return device.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), timeoutMs);
}

// True once the line discipline has seen a DC3: the tty no longer takes output.
bool OutputHeld(int fd)
{
    // A zero time-out makes poll report at once. A result of 0 means the slave cannot take output
    // now; a ready descriptor or an error both count as not held.
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 0) == 0;
}

// More than the transmit queue and the pty's own buffer hold together.
const size_t Overfill = SerialTransmitter::Capacity + 256 * 1024;

// Each test gets a fresh pty pair with the slave opened under the settings {115200, 8, 0, 0, 0}.
// Because SetUp uses ASSERT, a failed open ends the test and prints the device's own error text.
class SerialDeviceOnPty : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.open(pty.slavePath(), {115200, 8, 0, 0, 0})) << device.lastError(); }

    PtyPair pty;
    // Declared after pty, so it is destroyed first and the device closes while the pty pair still
    // exists.
    TermiosSerialDevice device;
};

TEST_F(SerialDeviceOnPty, BytesArriveInOrderWhetherWrittenOneByOneOrInBulk)
{
    const std::string data = Pattern(200000);
    // The reader drains the master at the same time as the writes. Without it, the writes would
    // stall once the pty buffer fills. The first 100000 bytes go one per call, each of which must
    // be accepted whole; the rest go in a single call.
    auto reader = std::async(std::launch::async, [&] { return pty.receive(data.size()); });
    for (size_t i = 0; i < 100000; ++i)
        ASSERT_EQ(device.write(reinterpret_cast<const uint8_t*>(&data[i]), 1, 1000), 1u);
    ASSERT_EQ(Write(device, data.substr(100000), 1000), data.size() - 100000);
    EXPECT_EQ(reader.get(), data);
}

TEST_F(SerialDeviceOnPty, CloseDeliversWhatWasAccepted)
{
    const std::string data = Pattern(8000);
    auto reader = std::async(std::launch::async, [&] { return pty.receive(data.size()); });
    ASSERT_EQ(Write(device, data, 1000), data.size());
    // Close comes straight after the write, yet the reader still gets all 8000 bytes. An
    // unsentBytes of 0 means close dropped nothing the write had accepted.
    const CloseResult closed = device.close();
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.unsentBytes, 0u);
    EXPECT_EQ(reader.get(), data);
}

TEST_F(SerialDeviceOnPty, ReadsWithNothingWaitingReturnAtOnce)
{
    uint8_t buffer[16];
    // Both bytesWaiting and read are timed together here; with nothing waiting, neither may block.
    const auto start = Clock::now();
    EXPECT_EQ(device.bytesWaiting(), 0);
    EXPECT_EQ(device.read(buffer, sizeof buffer), 0);
    EXPECT_LT(Clock::now() - start, milliseconds(500));

    pty.send("abc");
    // The wait comes before bytesWaiting because send on the master can return before the bytes
    // reach the slave's input queue.
    ASSERT_TRUE(device.waitForInput(5000));
    EXPECT_EQ(device.bytesWaiting(), 3);
    EXPECT_EQ(device.read(buffer, 2), 2);
    EXPECT_EQ(device.bytesWaiting(), 1);
    // Drops the one byte the two-byte read left behind.
    device.purge(SerialDevice::Receive);
    EXPECT_EQ(device.bytesWaiting(), 0);
}

TEST_F(SerialDeviceOnPty, WaitForInputWakesOnArrivalAndOtherwiseTakesItsTime)
{
    const auto start = Clock::now();
    // With no input, the wait must fail and must not end early; 140 ms leaves 10 ms of clock slack
    // on the 150 ms asked.
    EXPECT_FALSE(device.waitForInput(150));
    EXPECT_GE(Clock::now() - start, milliseconds(140));

    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(50));
        pty.send("Y");
    });
    // The 10 s limit only guards against a hang; a true result shows the wait woke on the byte
    // sent after 50 ms.
    EXPECT_TRUE(device.waitForInput(10000));
    later.join();
}

TEST_F(SerialDeviceOnPty, WriteTimesOutWhenThePeerStopsReadingAndKeepsWhatWasAccepted)
{
    const std::string data = Pattern(Overfill);
    const auto start = Clock::now();
    // Nothing reads the master and Overfill exceeds what can be buffered, so the write must stop
    // near its 300 ms time-out with a partial count.
    const size_t accepted = Write(device, data, 300);
    const auto took = Clock::now() - start;
    EXPECT_LT(accepted, data.size());
    EXPECT_GT(accepted, 0u);
    EXPECT_GE(took, milliseconds(290));
    EXPECT_LT(took, milliseconds(5000));

    // What the device took arrives; a purge then drops only what was still queued.
    const std::string arrived = pty.receive(accepted, 5000);
    EXPECT_EQ(arrived, data.substr(0, accepted));
    // All accepted bytes have already arrived, so "end" coming through as the next three bytes
    // shows the device still writes after a timed-out write.
    device.purge(SerialDevice::Transmit);
    EXPECT_EQ(Write(device, "end", 1000), 3u);
    EXPECT_EQ(pty.receive(3), "end");
}

TEST_F(SerialDeviceOnPty, Dc3HoldsOutputUntilDc1)
{
    pty.send(std::string(1, DC3));
    // WaitUntil polls until the slave stops reporting POLLOUT, so the hold is in force before
    // anything is written.
    ASSERT_TRUE(WaitUntil([&] { return OutputHeld(device.fd()); }));
    // The write is accepted even while output is held, but the 300 ms receive that follows gets
    // nothing.
    ASSERT_EQ(Write(device, "held", 1000), 4u);
    EXPECT_EQ(pty.receive(4, 300), "");
    pty.send(std::string(1, DC1));
    EXPECT_EQ(pty.receive(4), "held");
}

TEST_F(SerialDeviceOnPty, WriteTimesOutWhileHeldByDc3EvenThoughThePeerReads)
{
    pty.send(std::string(1, DC3));
    ASSERT_TRUE(WaitUntil([&] { return OutputHeld(device.fd()); }));
    // The reader runs during the write to show that a reading peer does not help: the DC3 keeps
    // every byte on the slave side.
    auto reader = std::async(std::launch::async, [&] { return pty.receive(Overfill, 1500); });
    const std::string data = Pattern(Overfill);
    const size_t accepted = Write(device, data, 300);
    EXPECT_LT(accepted, data.size());
    EXPECT_EQ(reader.get(), "");  // nothing got past the DC3

    pty.send(std::string(1, DC1));
    EXPECT_EQ(pty.receive(accepted), data.substr(0, accepted));
}

TEST_F(SerialDeviceOnPty, HangUpMidWriteEndsTheWriteAndFailsLaterCalls)
{
    const std::string data = Pattern(Overfill);
    // The writer's 20 s time-out far exceeds the checks below, so only the hang-up can end it
    // early. The 100 ms sleep lets it block mid-write, since Overfill cannot fit.
    auto writer = std::async(std::launch::async, [&] { return Write(device, data, 20000); });
    std::this_thread::sleep_for(milliseconds(100));
    const auto hungUp = Clock::now();
    pty.hangUp();
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(writer.get(), data.size());
    EXPECT_LT(Clock::now() - hungUp, std::chrono::seconds(5));

    EXPECT_EQ(Write(device, "more", 1000), 0u);
    // After the hang-up, a write takes nothing and bytesWaiting reports -1.
    EXPECT_EQ(device.bytesWaiting(), -1);
    // A hung-up line does not make a polling reader spin: the wait takes its time.
    const auto start = Clock::now();
    EXPECT_FALSE(device.waitForInput(100));
    EXPECT_GE(Clock::now() - start, milliseconds(90));
    device.close();
}

TEST(SerialTransmitterOnPty, HangUpWhileIdleFailsTheNextWrite)
{
    // A write after the printer went away must not be reported as accepted.
    PtyPair pty;
    // Opens the slave directly, without TermiosSerialDevice, to drive a SerialTransmitter on its
    // own.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // The inner scope destroys the transmitter before the descriptor it writes to is closed.
        SerialTransmitter transmitter(fd, std::chrono::microseconds(87));
        const uint8_t byte = 'x';
        ASSERT_EQ(transmitter.push(&byte, 1, 1000), 1u);
        ASSERT_EQ(pty.receive(1), "x");
        pty.hangUp();
        // The transmitter notices the hang-up without any push asking it to write.
        EXPECT_TRUE(WaitUntil([&] { return transmitter.failed(); }));
        EXPECT_EQ(transmitter.push(&byte, 1, 1000), 0u);
    }
    ::close(fd);
}

}  // namespace

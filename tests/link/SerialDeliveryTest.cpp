// Pages larger than the link's queue and the kernel's buffer together, sent
// one byte per PortWrite as Print sends them, to printers that read at the
// line's own rate, in bursts, or not at all: every byte arrives, or the
// write fails within its bound and the close tells what was dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "PtyPair.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "link/PortLink.h"
#include "platform/SerialTransmitter.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Seconds = std::chrono::duration<double>;

constexpr uint32_t NoFlowControl = 2;
constexpr uint32_t PrintTimeoutMs = 1000;  // what Print sets

// Above the queue plus the most a pseudo-terminal buffers (about 20.5 KiB).
constexpr size_t PageBytes = SerialTransmitter::Capacity + 24 * 1024;

// Printable bytes, so the printer takes them all as plain data.
ByteString Page(size_t size)
{
    ByteString page(size, '\0');
    for (size_t i = 0; i < size; ++i)
        page[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
    return page;
}

Seconds LineTime(size_t bytes, uint32_t baud)
{
    return Seconds(bytes * 10.0 / baud);
}

// As Print writes: one byte per PortWrite; how many went before one failed.
size_t WriteBytewise(PortLink& link, const ByteString& page)
{
    for (size_t i = 0; i < page.size(); ++i) {
        const auto byte = static_cast<uint8_t>(page[i]);
        if (!link.PortWrite(&byte, 1))
            return i;
    }
    return page.size();
}

void OpenLink(PortLink& link, const std::string& path, uint32_t baud, uint32_t flow = NoFlowControl)
{
    ASSERT_TRUE(link.SerialOpen(path, baud, 8, 0, flow, 0)) << link.LastSerialError();
    link.PortType = PortSerial;
    link.PortOpen = true;
    link.WriteTimeoutMs = PrintTimeoutMs;
}

VirtualPrinter PacedPrinter(uint32_t baud)
{
    VirtualPrinterOptions options;
    options.lineRate = baud;
    return VirtualPrinter(options);
}

class PagePrintedWhole : public testing::TestWithParam<uint32_t> {};

TEST_P(PagePrintedWhole, AtTheLinesOwnRate)
{
    const uint32_t baud = GetParam();
    VirtualPrinter printer(PacedPrinter(baud));
    PortLink link;
    OpenLink(link, printer.devicePath(), baud);
    const ByteString page = Page(PageBytes);

    const auto start = Clock::now();
    ASSERT_EQ(WriteBytewise(link, page), page.size());
    EXPECT_EQ(link.DrainOutput(), 0u);
    const CloseResult closed = link.CloseByPortType();
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.unsentBytes, 0u);
    ASSERT_TRUE(printer.waitForReceived(page.size(), 5000));
    const Seconds took = Clock::now() - start;

    EXPECT_EQ(printer.transcript(), page);
    EXPECT_GE(took, LineTime(page.size(), baud) * 0.9);
    // No stalls on top of the line's time; the margin is for a printer that
    // falls behind its rate on a busy machine.
    EXPECT_LE(took, LineTime(page.size(), baud) * 1.25 + Seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Rates, PagePrintedWhole, testing::Values(9600u, 38400u, 115200u));

TEST(PageAt2400Baud, WritesWaitOutTheKernelsLateWakeUpsWithoutFailing)
{
    // A whole page at 2400 baud takes minutes; what matters is that writes
    // survive a full queue behind a kernel buffer the line drains for far
    // longer than the time-out.  So the printer takes the page at 2400 baud
    // for several time-outs and then at full speed.
    constexpr uint32_t Baud = 2400;
    VirtualPrinter printer(PacedPrinter(Baud));
    PortLink link;
    OpenLink(link, printer.devicePath(), Baud);
    const ByteString page = Page(PageBytes);

    auto writer = std::async(std::launch::async, [&] { return WriteBytewise(link, page); });
    std::this_thread::sleep_for(milliseconds(5 * PrintTimeoutMs));
    EXPECT_EQ(writer.wait_for(milliseconds(0)), std::future_status::timeout) << "the queue never filled";
    // The printer really did read at 2400 baud meanwhile.
    EXPECT_LE(printer.transcript().size(), 6 * Baud / 10);
    printer.setLineRate(0);

    ASSERT_EQ(writer.get(), page.size());
    ASSERT_TRUE(printer.waitForReceived(page.size(), 5000));
    EXPECT_EQ(printer.transcript(), page);
    // A pseudo-terminal cannot tell that the faster printer emptied it, so a
    // close would wait what the bytes still need at 2400 baud; the printer
    // leaves instead.
    printer.hangUp();
}

TEST(PageToABurstyReader, ArrivesWholeWhenTheReaderTakes4KiBAtATime)
{
    constexpr uint32_t Baud = 38400;
    constexpr size_t Burst = 4096;
    PtyPair pty;
    PortLink link;
    OpenLink(link, pty.slavePath(), Baud);
    const ByteString page = Page(PageBytes);

    // On average at the line's rate, but in gulps of 4 KiB.
    auto reader = std::async(std::launch::async, [&] {
        std::string got;
        const auto pause = std::chrono::duration_cast<Clock::duration>(LineTime(Burst, Baud));
        auto next = Clock::now();
        while (got.size() < page.size()) {
            next += pause;
            std::this_thread::sleep_until(next);
            const std::string part = pty.receive(std::min(Burst, page.size() - got.size()), 3000);
            if (part.empty())
                break;
            got += part;
        }
        return got;
    });
    EXPECT_EQ(WriteBytewise(link, page), page.size());
    EXPECT_EQ(link.DrainOutput(), 0u);
    EXPECT_EQ(reader.get(), page);
    EXPECT_EQ(link.CloseByPortType().unsentBytes, 0u);
}

// A printer that stops reading part-way: the write fails, no later than the
// time the bytes already handed over need at the line's rate plus the
// time-out, and the close tells what it dropped.
TEST(PageToAStoppedPrinter, FailsWithinItsBoundAndTheCloseCountsWhatWasDropped)
{
    constexpr uint32_t Baud = 115200;
    VirtualPrinter printer(PacedPrinter(Baud));
    PortLink link;
    OpenLink(link, printer.devicePath(), Baud);
    const ByteString page = Page(4 * PageBytes);

    auto writer = std::async(std::launch::async, [&] { return WriteBytewise(link, page); });
    ASSERT_TRUE(printer.waitForReceived(8000, 5000));
    printer.setStopReading(true);
    const auto stopped = Clock::now();
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const size_t written = writer.get();
    const Seconds took = Clock::now() - stopped;

    EXPECT_LT(written, page.size());
    // What the queue and the kernel held when the reading stopped, at the
    // line's rate, plus the time-out.
    const Seconds bound = LineTime(SerialTransmitter::Capacity + 21 * 1024, Baud) + milliseconds(PrintTimeoutMs);
    EXPECT_GE(took, milliseconds(PrintTimeoutMs));
    EXPECT_LE(took, bound + Seconds(1));

    const ByteString received = printer.transcript();
    EXPECT_EQ(received, page.substr(0, received.size()));
    EXPECT_LE(received.size(), written);
    // The failed write dropped the queue; the close finds nothing more to drop.
    EXPECT_GT(link.DroppedByFailedWrite(), 0u);
    printer.setStopReading(false);
    EXPECT_EQ(link.CloseByPortType().unsentBytes, 0u);
}

TEST(PageToAStoppedPrinter, CloseWaitsItsBoundAndCountsWhatItHadToDrop)
{
    constexpr uint32_t Baud = 115200;
    PtyPair pty;  // nobody reads
    PortLink link;
    OpenLink(link, pty.slavePath(), Baud);
    // The kernel's pty buffer takes between about 11.5 and 20.5 KiB: this is
    // less than the queue and the smallest such buffer together, so every
    // write succeeds, and more than the largest, so some must stay queued.
    const ByteString page = Page(SerialTransmitter::Capacity + 8 * 1024);
    ASSERT_EQ(WriteBytewise(link, page), page.size());

    const auto start = Clock::now();
    const CloseResult closed = link.CloseByPortType();
    const Seconds took = Clock::now() - start;
    EXPECT_TRUE(closed.closed);
    EXPECT_GT(closed.unsentBytes, 0u);
    EXPECT_LE(closed.unsentBytes, page.size());
    EXPECT_LE(took, LineTime(page.size(), Baud) + milliseconds(PrintTimeoutMs) + Seconds(1));
}

TEST(PageToAHeldLine, XoffFailsTheWriteWithinItsBoundAndXonLetsTheRestThrough)
{
    constexpr uint32_t Baud = 115200;
    constexpr uint32_t XonXoff = 0;
    VirtualPrinter printer(PacedPrinter(Baud));
    PortLink link;
    OpenLink(link, printer.devicePath(), Baud, XonXoff);
    const ByteString page = Page(4 * PageBytes);

    auto writer = std::async(std::launch::async, [&] { return WriteBytewise(link, page); });
    ASSERT_TRUE(printer.waitForReceived(8000, 5000));
    printer.send(ByteView("\x13", 1));
    const auto held = Clock::now();
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const size_t written = writer.get();
    const Seconds took = Clock::now() - held;
    EXPECT_LT(written, page.size());
    EXPECT_LE(took, LineTime(SerialTransmitter::Capacity + 21 * 1024, Baud) + milliseconds(PrintTimeoutMs) + Seconds(1));

    printer.send(ByteView("\x11", 1));
    const ByteString received = printer.transcript();
    EXPECT_EQ(received, page.substr(0, received.size()));
    link.CloseByPortType();
}

TEST(PageToAPrinterThatHangsUp, FailsAtOnce)
{
    constexpr uint32_t Baud = 38400;
    VirtualPrinter printer(PacedPrinter(Baud));
    PortLink link;
    OpenLink(link, printer.devicePath(), Baud);
    const ByteString page = Page(PageBytes);

    auto writer = std::async(std::launch::async, [&] { return WriteBytewise(link, page); });
    ASSERT_TRUE(printer.waitForReceived(4000, 5000));
    const ByteString received = printer.transcript();
    const auto hungUp = Clock::now();
    printer.hangUp();
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(writer.get(), page.size());
    EXPECT_LT(Clock::now() - hungUp, milliseconds(PrintTimeoutMs));
    EXPECT_EQ(received, page.substr(0, received.size()));
    EXPECT_TRUE(link.ConnectionLost());
    EXPECT_TRUE(link.CloseByPortType().closed);
    EXPECT_LT(Clock::now() - hungUp, milliseconds(2 * PrintTimeoutMs));
}

}  // namespace

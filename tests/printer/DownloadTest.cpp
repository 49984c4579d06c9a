// The download loop: which writes a file becomes on each port type, the
// progress bar's steps and waits, and the failures that end it.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "DeviceFakes.h"
#include "PtyPair.h"
#include "printer/Download.h"

namespace {

// Each byte is i*131 plus a shift every 251 bytes, cut to 8 bits, so misplaced or repeated pieces
// change the result; i = 2 gives 262 & 0xFF = 6.
ByteString Pattern(size_t size)
{
    ByteString bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

class DownloadLoop : public testing::Test {
protected:
    TempDir dir;
    std::vector<std::string> events;  // "b<bar>", "p<ms>", "w<bytes>" in the order they happened
    // The first hook gets each bar position and the second each pause in milliseconds; both land
    // in events between the writes.
    DownloadHooks hooks{[this](int bar) { events.push_back("b" + std::to_string(bar)); },
                        [this](int ms) { events.push_back("p" + std::to_string(ms)); }};

    std::string WriteFile(const ByteString& bytes, const std::string& name = "image.bin")
    {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        return dir.file(name);
    }

    // Returns null after marking the test failed with Open's error text.
    std::unique_ptr<DownloadFile> Open(const std::string& path)
    {
        std::string error;
        auto file = DownloadFile::Open(path, error);
        EXPECT_TRUE(file) << error;
        return file;
    }

    // A printer-mode USB link that logs every write among the bar steps.
    FakeDevices UsbPrinterLink()
    {
        FakeDevices devices;
        devices.connect(PortUsbPrinter);
        // Only this fake's writes are logged, with their byte counts, so events interleave bars,
        // pauses and writes in one sequence.
        devices.usbPrinter->onWrite = [this](int32_t count) { events.push_back("w" + std::to_string(count)); };
        return devices;
    }

    // Keeps the bar entries of events in their order, dropping pauses and writes.
    std::vector<std::string> BarsOnly() const
    {
        std::vector<std::string> bars;
        for (const auto& e : events)
            if (e[0] == 'b')
                bars.push_back(e);
        return bars;
    }
};

TEST_F(DownloadLoop, SmallFileGoesInHundredthsThenTheRest)
{
    // 250 bytes: 100 writes of 2 bytes, each after its bar step, then 50 bytes and 100.
    FakeDevices devices = UsbPrinterLink();
    const ByteString bytes = Pattern(250);
    auto file = Open(WriteFile(bytes));
    const DownloadResult result = SendDownload(*devices.link, *file, hooks);

    // Bar step i comes just before write i+1, starting at b0 before the first 2 bytes.
    std::vector<std::string> expected;
    for (int i = 0; i < 100; ++i) {
        expected.push_back("b" + std::to_string(i));
        expected.push_back("w2");
    }
    expected.push_back("w50");
    expected.push_back("b100");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(result.status, DownloadStatus::Sent);
    EXPECT_EQ(result.bytesSent, 250u);
    EXPECT_EQ(devices.usbPrinter->written, bytes);
}

TEST_F(DownloadLoop, LargeFileGoesInBlocksOf1000)
{
    // 150 blocks: the bar moves every 2 blocks to 75, then the closing steps
    // around a last write of nothing.
    FakeDevices devices = UsbPrinterLink();
    const ByteString bytes = Pattern(150000);
    auto file = Open(WriteFile(bytes));
    const DownloadResult result = SendDownload(*devices.link, *file, hooks);

    std::vector<std::string> expected;
    // Unlike the hundredths, blocks start with a write and have no b0; 150 blocks at a step of 2
    // blocks bring the bar to 75.
    for (int block = 1; block <= 150; ++block) {
        expected.push_back("w1000");
        if (block % 2 == 0)
            expected.push_back("b" + std::to_string(block / 2));
    }
    // After the blocks the bar jumps to 95 and ends with fixed steps: pauses of 100, 50, 100 and
    // 200 ms and one empty write between 97 and 98.
    for (const char* e : {"b95", "p100", "b96", "p50", "b97", "w0", "b98", "p100", "b99", "p200", "b100"})
        expected.push_back(e);
    EXPECT_EQ(events, expected);
    EXPECT_EQ(result.status, DownloadStatus::Sent);
    EXPECT_EQ(devices.usbPrinter->written, bytes);
}

struct BlockStepCase {
    size_t size;
    int lastBarOfBlocks;  // where the bar stands after the blocks
};

// Reuses the DownloadLoop fixture with one BlockStepCase per run.
class DownloadBlockSteps : public DownloadLoop, public testing::WithParamInterface<BlockStepCase> {};

TEST_P(DownloadBlockSteps, BarStepRoundsHalvesToEvenAndStopsAt94)
{
    FakeDevices devices = UsbPrinterLink();
    const ByteString bytes = Pattern(GetParam().size);
    auto file = Open(WriteFile(bytes));
    ASSERT_EQ(SendDownload(*devices.link, *file, hooks).status, DownloadStatus::Sent);

    // The expected bars fit a step of blocks / 100 rounded half to even, with the bar capped at
    // 94: 250 blocks give 2.5, rounded to 2, and 125 steps cut to 94.
    const auto bars = BarsOnly();
    const auto at95 = std::find(bars.begin(), bars.end(), "b95");
    ASSERT_NE(at95, bars.end());
    ASSERT_NE(at95, bars.begin());
    // The entry before b95 is where the blocks left the bar.
    EXPECT_EQ(*(at95 - 1), "b" + std::to_string(GetParam().lastBarOfBlocks));
    EXPECT_EQ(at95 - bars.begin(), GetParam().lastBarOfBlocks);  // one step at a time from 1
    // Every byte arrives, including a last block shorter than 1000 bytes such as the 583 bytes
    // after 1048 blocks.
    EXPECT_EQ(devices.usbPrinter->written, bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadBlockSteps,
                         testing::Values(BlockStepCase{100000, 94},     // step 1, stops at 94
                                         BlockStepCase{250000, 94},     // 2.5 -> 2
                                         BlockStepCase{350999, 87},     // 3.5 -> 4: 350 / 4
                                         BlockStepCase{1048583, 94}));  // 1 MiB + 7, odd rest

TEST_F(DownloadLoop, SerialPortGetsOneByteAWrite)
{
    for (size_t size : {99, 250, 1000}) {
        SCOPED_TRACE(size);
        // FakeDevices(true) adds the fake serial that devices.serial records; PortOpen is set by
        // hand before sending.
        FakeDevices devices(/*fakeSerial=*/true);
        ASSERT_TRUE(devices.link->SerialOpen("/dev/fake", 115200, 8, 0, 1, 0));
        devices.link->PortOpen = true;
        // events is shared by all iterations, so it is emptied before each size.
        events.clear();
        const ByteString bytes = Pattern(size);
        auto file = Open(WriteFile(bytes));
        const DownloadResult result = SendDownload(*devices.link, *file, hooks);

        EXPECT_EQ(result.status, DownloadStatus::Sent);
        EXPECT_EQ(devices.serial->written, bytes);
        // Whatever the size, a serial port gets one byte per write: 250 bytes make 250 writes of
        // 1.
        EXPECT_EQ(devices.serial->writeSizes, std::vector<size_t>(size, 1));
        const auto bars = BarsOnly();
        ASSERT_GE(bars.size(), 2u);
        EXPECT_EQ(bars.front(), "b0");
        EXPECT_EQ(bars.back(), "b100");
        if (size == 99)  // under 100 bytes the bar jumps from 0 to 100
            EXPECT_EQ(bars, (std::vector<std::string>{"b0", "b100"}));
        else  // it climbs one step at a time to 99 before the end
            EXPECT_EQ(bars.size(), 101u);
    }
}

TEST_F(DownloadLoop, ParallelPortStrobesEveryByte)
{
    for (size_t size : {250, 150000}) {
        SCOPED_TRACE(size);
        FakeDevices devices;
        devices.link->LptOpen(0x378);
        // The port type, open flag and write time-out are set by hand after LptOpen.
        devices.link->PortType = PortParallel;
        devices.link->PortOpen = true;
        devices.link->WriteTimeoutMs = DownloadWriteTimeoutMs;
        events.clear();
        const ByteString bytes = Pattern(size);
        auto file = Open(WriteFile(bytes));
        EXPECT_EQ(SendDownload(*devices.link, *file, hooks).status, DownloadStatus::Sent);
        // strobed collects the bytes the fake parallel port saw, one strobe per byte, for both a
        // hundredths size and a block size.
        EXPECT_EQ(devices.parallel->strobed, bytes);
        EXPECT_EQ(BarsOnly().back(), "b100");
    }
}

// A stop asked for while the bar shows 3 ends the download before the next write.
TEST_F(DownloadLoop, StopEndsTheDownloadBeforeTheNextWrite)
{
    std::atomic<bool> stop{false};
    // The bar hook sets stop when it reaches 3; the third member passes the flag that SendDownload
    // checks between writes.
    const DownloadHooks stopping{[&](int bar) {
                                     if (bar == 3)
                                         stop = true;
                                 },
                                 [](int) {}, &stop};
    const auto sendAndStop = [&](PortLink& link, size_t size) {
        // stop is reset before each download so the runs don't affect each other.
        stop = false;
        auto file = Open(WriteFile(Pattern(size)));
        return SendDownload(link, *file, stopping);
    };
    {
        SCOPED_TRACE("serial, one byte a write");
        PtyPair pty;
        FakeDevices devices;
        PortLink& link = *devices.link;
        // A real pseudo-terminal here, so the bytes reach a reader and the count can be checked on
        // the far side.
        ASSERT_TRUE(link.SerialOpen(pty.slavePath(), 115200, 8, 0, 1, 0));
        link.PortType = PortSerial;
        link.WriteTimeoutMs = DownloadWriteTimeoutMs;
        const DownloadResult result = sendAndStop(link, 1000);
        EXPECT_EQ(result.status, DownloadStatus::Stopped);
        EXPECT_GT(result.bytesSent, 0u);
        EXPECT_LT(result.bytesSent, 100u);
        // Exactly bytesSent bytes came through, and nothing more within 200 ms, so no write
        // followed the stop.
        EXPECT_EQ(pty.receive(result.bytesSent).size(), result.bytesSent);
        EXPECT_EQ(pty.receive(1, 200).size(), 0u);
    }
    // Hundredths: bar 3 comes before the fourth write; blocks of 300 blocks: after the ninth.
    for (const auto& [size, sent] : {std::pair<size_t, size_t>{5000, 150}, {300000, 9000}}) {
        SCOPED_TRACE(size);
        FakeDevices devices = UsbPrinterLink();
        const DownloadResult result = sendAndStop(*devices.link, size);
        EXPECT_EQ(result.status, DownloadStatus::Stopped);
        // 5000 bytes stop after 3 writes of 50 = 150; 300000 bytes are 300 blocks with a bar step
        // of 3, so bar 3 follows block 9, which makes 9000 bytes.
        EXPECT_EQ(result.bytesSent, sent);
        EXPECT_EQ(devices.usbPrinter->written.size(), sent);
    }
}

TEST_F(DownloadLoop, FailedWriteEndsTheDownloadAtOnce)
{
    for (size_t size : {5000, 200000}) {
        SCOPED_TRACE(size);
        FakeDevices devices = UsbPrinterLink();
        // shortWriteAt = 3 makes the write after three full ones come up short, as a writeSizes of
        // size 4 shows.
        devices.usbPrinter->shortWriteAt = 3;
        const ByteString bytes = Pattern(size);
        auto file = Open(WriteFile(bytes));
        const DownloadResult result = SendDownload(*devices.link, *file, hooks);
        EXPECT_EQ(result.status, DownloadStatus::WriteFailed);
        EXPECT_EQ(devices.usbPrinter->writeSizes.size(), 4u);  // nothing after the failed write
        // Only the three full writes count: 3 * 50 = 150 bytes for 5000, and 3 * 1000 = 3000 for
        // 200000.
        const size_t piece = size < 100000 ? size / 100 : 1000;
        EXPECT_EQ(result.bytesSent, 3 * piece);
        EXPECT_TRUE(devices.link->PortOpen);  // printer mode keeps the connection
    }
}

TEST_F(DownloadLoop, FileThatShrinksIsAFailureNotASuccess)
{
    struct Case {
        bool serial;
        size_t size, shrunkTo;
    };
    for (const Case c : {Case{false, 5000, 2500}, Case{false, 300000, 123456}, Case{true, 200000, 100000}}) {
        SCOPED_TRACE(c.size);
        FakeDevices devices = c.serial ? FakeDevices(true) : UsbPrinterLink();
        if (c.serial) {
            ASSERT_TRUE(devices.link->SerialOpen("/dev/fake", 115200, 8, 0, 1, 0));
            devices.link->PortOpen = true;
        }
        const ByteString bytes = Pattern(c.size);
        const std::string path = WriteFile(bytes);
        auto file = Open(path);
        // The file shrinks after Open succeeded, so the download runs short of the bytes it
        // started out to send.
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.shrunkTo)), 0);

        const DownloadResult result = SendDownload(*devices.link, *file, hooks);
        EXPECT_EQ(result.status, DownloadStatus::ReadFailed);
        const ByteString& written = c.serial ? devices.serial->written : devices.usbPrinter->written;
        // Whatever did go out is counted in bytesSent, is no more than what is left in the file,
        // and matches its start; the bar never reaches 100.
        EXPECT_EQ(written.size(), result.bytesSent);
        EXPECT_LE(written.size(), c.shrunkTo);
        EXPECT_EQ(written, bytes.substr(0, written.size()));
        EXPECT_NE(BarsOnly().back(), "b100");
    }
}

TEST_F(DownloadLoop, OpeningReportsWhyAndSizesOnlyRegularFiles)
{
    std::string error;
    // Failures come back as the system's error text.
    EXPECT_FALSE(DownloadFile::Open(dir.file("missing.bin"), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(DownloadFile::Open(dir.path(), error));
    EXPECT_EQ(error, "Is a directory");
    if (geteuid() != 0) {  // root reads anything
        const std::string locked = WriteFile("abc", "locked.bin");
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        EXPECT_FALSE(DownloadFile::Open(locked, error));
        EXPECT_EQ(error, "Permission denied");
    }
    // /dev/null opens, but as a device it is given size 0.
    auto device = DownloadFile::Open("/dev/null", error);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->size(), 0u);  // refused as empty by the dialog
}

TEST_F(DownloadLoop, FifoIsRefusedAsEmptyWithoutWaitingForAWriter)
{
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open runs on another thread so that a blocking open on the FIFO can't hang the test; the
    // wait allows 10 s.
    auto opening = std::async(std::launch::async, [&] {
        std::string error;
        return DownloadFile::Open(fifo, error);
    });
    const bool returned = opening.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned)  // a writer releases the blocked open, so the test ends either way
        ::close(::open(fifo.c_str(), O_WRONLY));
    EXPECT_TRUE(returned);
    const auto file = opening.get();
    ASSERT_TRUE(file);
    // A FIFO opens with size 0, the same as /dev/null.
    EXPECT_EQ(file->size(), 0u);
}

} // namespace

/*
 * Drives VirtualPrinter the way the program under test would: through its pty with Line, and
 * through its TCP port with Client. The tests cover answers, the byte-exact transcript, EEPROM
 * state, silence and answer delays, raw line settings, back-pressure both ways, DC3/DC1 flow
 * control, hang-up, the emulated line rate, firmware download, symlink handling and
 * one-client-at-a-time TCP. Bytes reach the printer some time after a write returns. So the tests
 * check printer state only after waitForReceived, waitUntilSent or WaitUntil.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "platform/TcpConnection.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// All 256 values, including zero, CR, STX and the flow-control bytes, so a transcript shows
// whether anything was filtered or translated.
ByteString AllByteValues()
{
    ByteString bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's end of the line, opened the way a serial channel would.
class Line {
public:
    // O_NOCTTY keeps the pty from becoming a controlling terminal; O_NONBLOCK lets write and read
    // wait with poll against their own deadlines instead of blocking.
    explicit Line(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "open " + path);
    }
    ~Line() { close(fd_); }
    int fd() const { return fd_; }

    // Writes everything, waiting for room; false when the line stays full
    // or fails.
    bool write(ByteView bytes, int timeoutMs = 5000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!bytes.empty()) {
            // A pty may take only part of the bytes; remove_prefix keeps the rest. On EAGAIN, or
            // on a zero-byte write, it waits up to 10 ms for room and retries until the deadline.
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN)
                return false;
            if (Clock::now() > deadline)
                return false;
            pollfd pfd{fd_, POLLOUT, 0};
            poll(&pfd, 1, 10);
        }
        return true;
    }

    // Reads until `count` bytes have come or `timeoutMs` has passed.
    ByteString read(size_t count, int timeoutMs = 5000)
    {
        ByteString received;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        // Asks for no more than the bytes still wanted, so anything beyond count stays in the pty
        // for the next read; a zero-byte read or an error ends early with what came.
        while (received.size() < count && Clock::now() < deadline) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, 10) <= 0)
                continue;
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - received.size()));
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
        return received;
    }

    // The answer can be shorter than answerSize after the five-second wait; the caller's
    // comparison then shows what arrived.
    ByteString ask(ByteView command, size_t answerSize)
    {
        EXPECT_TRUE(write(command));
        return read(answerSize);
    }

private:
    int fd_;
};

TEST(VirtualPrinterDevice, AnswersTheCommandsOverTheLine)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    EXPECT_EQ(line.ask("\x02k", 1), "Y");
    EXPECT_EQ(line.ask("\x02v", PrinterAnswers::Version.size()), PrinterAnswers::Version);
    EXPECT_EQ(line.ask("\x02WF", PrinterAnswers::FontList.size()), PrinterAnswers::FontList);
    EXPECT_EQ(line.ask("\x02WG", PrinterAnswers::BitmapList.size()), PrinterAnswers::BitmapList);
    EXPECT_EQ(line.ask("\x02Ke21", 6), "0007\r\n");
    printer.setVornVersion(true);
    EXPECT_EQ(line.ask("\x02v", PrinterAnswers::VornVersion.size()), PrinterAnswers::VornVersion);
}

// The STX k buried between two runs of all byte values must still be answered, and only after the
// whole write arrived. The closing DC1 and DC3 are plain data on this raw line. After
// clearTranscript, recording starts again from empty.
TEST(VirtualPrinterDevice, TranscriptHoldsEveryByteInOrder)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    const ByteString sent = AllByteValues() + "\x02k" + AllByteValues() + "\x02KE001234" + "\r\n\x11\x13";
    ASSERT_TRUE(line.write(sent));
    ASSERT_TRUE(printer.waitForReceived(sent.size()));
    EXPECT_EQ(printer.transcript(), sent);
    EXPECT_EQ(line.read(1), "Y");

    printer.clearTranscript();
    ASSERT_TRUE(line.write("abc"));
    ASSERT_TRUE(printer.waitForReceived(3));
    EXPECT_EQ(printer.transcript(), "abc");
}

TEST(VirtualPrinterDevice, EepromWriteThenReadBack)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    // None of these commands answers, so the line holds no stray bytes before the asks that
    // follow.
    ASSERT_TRUE(line.write("\x02JX01\x02KE0F000A\x02KE4C0102\x02&05000100\x02JX00"));
    EXPECT_EQ(line.ask("\x02Ke0F", 6), "000A\r\n");
    EXPECT_EQ(line.ask("\x02Ke4C", 6), "0102\r\n");
    auto expected = VirtualPrinter::DefaultEeprom();
    expected[0x0F] = 0x000A;
    expected[0x4C] = 0x0102;
    EXPECT_EQ(printer.eeprom(), expected);
    EXPECT_EQ(printer.commandCount(PrinterCommand::WriteEntry), 2u);

    expected[0x00] = 0x0320;
    // setEeprom replaces the image of a running printer, and the next read sees it.
    printer.setEeprom(expected);
    EXPECT_EQ(line.ask("\x02Ke00", 6), "0320\r\n");
}

// A silent printer still records every byte but answers none. The 0.29 s bound leaves a little
// slack under the 300 ms answer delay.
TEST(VirtualPrinterDevice, SilentAndSlowPrinters)
{
    VirtualPrinterOptions options;
    options.silent = true;
    VirtualPrinter printer(options);
    Line line(printer.devicePath());
    ASSERT_TRUE(line.write("\x02k"));
    ASSERT_TRUE(printer.waitForReceived(2));
    EXPECT_EQ(line.read(1, 300), "");

    printer.setSilent(false);
    printer.setAnswerDelay(300);
    const auto start = Clock::now();
    EXPECT_EQ(line.ask("\x02k", 1), "Y");
    EXPECT_GE(SecondsSince(start), 0.29);
}

// Raw mode means no echo, no line editing, no signal keys, no output processing, and no CR
// translation or XON/XOFF. The second round reopens the device to show these settings survive the
// last close. The CR LF after STX k gets no answer of its own.
TEST(VirtualPrinterDevice, LineSettingsAreRawAndSurviveReopening)
{
    VirtualPrinter printer;
    for (int round = 0; round < 2; ++round) {
        Line line(printer.devicePath());
        termios settings{};
        ASSERT_EQ(tcgetattr(line.fd(), &settings), 0);
        EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(settings.c_oflag & OPOST, 0u);
        EXPECT_EQ(settings.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(line.ask("\x02k\r\n", 1), "Y");
    }
}

// With reading stopped, writes fill the pty until POLLOUT stays unset for 200 ms, with a 16 MiB
// ceiling. The transcript is then shorter than what was sent. After reading resumes, every sent
// byte must arrive in order.
TEST(VirtualPrinterDevice, StoppedReaderMakesWritesBackUpWithoutLosingBytes)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    printer.setStopReading(true);
    ByteString sent;
    const ByteString block = AllByteValues();
    bool full = false;
    while (!full && sent.size() < 16 * 1024 * 1024) {
        const ssize_t n = write(line.fd(), block.data(), block.size());
        if (n < 0) {
            ASSERT_EQ(errno, EAGAIN);
            // The pty may make room in steps; only a line that stays full counts.
            pollfd pfd{line.fd(), POLLOUT, 0};
            full = poll(&pfd, 1, 200) == 0;
        } else {
            // A write may take only part of the block, so only the n bytes taken are recorded as
            // sent.
            sent.append(block, 0, static_cast<size_t>(n));
        }
    }
    ASSERT_TRUE(full) << "the line took " << sent.size() << " bytes without backing up";
    EXPECT_LT(printer.transcript().size(), sent.size());

    printer.setStopReading(false);
    ASSERT_TRUE(printer.waitForReceived(sent.size()));
    EXPECT_EQ(printer.transcript(), sent);
}

// send queues bytes without waiting for a reader. With 1 MiB queued, waitUntilSent must fail
// within 50 ms. Once the test drains the line, everything through "end" must arrive whole and in
// order.
TEST(VirtualPrinterDevice, SentBytesArriveWholeUnderBackPressure)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    ByteString big;
    for (int i = 0; i < 4096; ++i)
        big += AllByteValues();  // 1 MiB, far more than the pty holds
    printer.send(big);
    printer.send("end");
    EXPECT_FALSE(printer.waitUntilSent(50)) << "nobody has read yet, so it cannot all be in the pty";
    EXPECT_EQ(line.read(big.size() + 3, 30000), big + "end");
    EXPECT_TRUE(printer.waitUntilSent());
}

// Setting IXON on the program's side makes the pty stop the program's output when the printer
// sends DC3 (0x13). The wait holds until the descriptor shows no room. The failed write must put
// nothing on the line, since the transcript later holds only the STX k sent after DC1 (0x11)
// resumed output.
TEST(VirtualPrinterDevice, Dc3FromThePrinterHoldsTheProgramsWrites)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    termios settings{};
    ASSERT_EQ(tcgetattr(line.fd(), &settings), 0);
    settings.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(line.fd(), TCSANOW, &settings), 0);

    printer.send("\x13");
    ASSERT_TRUE(printer.waitUntilSent());
    ASSERT_TRUE(WaitUntil([&] {
        pollfd pfd{line.fd(), POLLOUT, 0};
        return poll(&pfd, 1, 0) == 0;
    }));
    EXPECT_EQ(write(line.fd(), "\x02k", 2), -1);
    EXPECT_EQ(errno, EAGAIN);

    printer.send("\x11");
    EXPECT_EQ(line.ask("\x02k", 1), "Y");
    EXPECT_EQ(printer.transcript(), "\x02k");
}

// After hangUp, the program's end reports POLLHUP and writes fail with EIO. The pty path is gone.
// A later send is dropped, yet waitUntilSent still returns true.
TEST(VirtualPrinterDevice, HangUpGivesTheProgramEioAndPollhup)
{
    VirtualPrinter printer;
    Line line(printer.devicePath());
    EXPECT_EQ(line.ask("\x02k", 1), "Y");
    printer.hangUp();
    pollfd pfd{line.fd(), POLLIN | POLLOUT, 0};
    ASSERT_EQ(poll(&pfd, 1, 1000), 1);
    EXPECT_TRUE(pfd.revents & POLLHUP);
    EXPECT_EQ(write(line.fd(), "\x02k", 2), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(std::filesystem::exists(printer.ptyPath()));
    printer.send("ignored after the hang-up");
    EXPECT_TRUE(printer.waitUntilSent());
}

// At 96000 the rate is 9600 bytes a second, so 9600 bytes need about one second. The 0.9 s bound
// allows for the short burst that may go ahead. With rate 0 the same block must arrive within 5 s.
// clearTranscript first makes waitForReceived count from zero again.
TEST(VirtualPrinterDevice, EmulatedLineRateIsNeverFasterAndRoughlyRight)
{
    VirtualPrinterOptions options;
    options.lineRate = 96000;  // 9600 bytes a second
    VirtualPrinter printer(options);
    Line line(printer.devicePath());
    const ByteString sent(9600, 'x');
    const auto start = Clock::now();
    ASSERT_TRUE(line.write(sent, 30000));
    ASSERT_TRUE(printer.waitForReceived(sent.size(), 30000));
    const double seconds = SecondsSince(start);
    // A short burst may go ahead of the line; the rest cannot.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 10.0);

    printer.setLineRate(0);
    printer.clearTranscript();
    ASSERT_TRUE(line.write(sent));
    EXPECT_TRUE(printer.waitForReceived(sent.size(), 5000));
}

// After the start sequence, the printer keeps every byte as image, including the STX k inside it,
// which gets no answer. The download ends once the line stays quiet for downloadQuietMs (200 ms).
// After that, commands are answered again.
TEST(VirtualPrinterDevice, FirmwareDownloadIsKeptAndEndsOnAQuietLine)
{
    VirtualPrinterOptions options;
    options.downloadQuietMs = 200;
    VirtualPrinter printer(options);
    Line line(printer.devicePath());
    const ByteString image = AllByteValues() + "\x02k" + AllByteValues();
    ASSERT_TRUE(line.write("\x02!\xAA\x55\xA5\x5A\r"));
    ASSERT_TRUE(WaitUntil([&] { return printer.downloading(); }));
    ASSERT_TRUE(line.write(image));
    ASSERT_TRUE(WaitUntil([&] { return !printer.downloading(); }));
    EXPECT_EQ(printer.downloaded(), image);
    EXPECT_EQ(printer.downloadedBytes(), image.size());
    EXPECT_EQ(line.read(1, 100), "") << "image bytes are not answered";
    EXPECT_EQ(line.ask("\x02k", 1), "Y");
}

// With linkPath set, devicePath returns the link, which points at ptyPath. The transcript file is
// written while the printer runs. The count of sent.size() + 2 includes the earlier STX k. The
// printer's destructor removes the link.
TEST(VirtualPrinterDevice, SymlinkAndTranscriptFile)
{
    TempDir dir;
    VirtualPrinterOptions options;
    options.linkPath = dir.file("printer");
    options.transcriptPath = dir.file("transcript.bin");
    {
        VirtualPrinter printer(options);
        EXPECT_EQ(printer.devicePath(), options.linkPath);
        EXPECT_EQ(std::filesystem::read_symlink(options.linkPath), printer.ptyPath());
        Line line(printer.devicePath());
        EXPECT_EQ(line.ask("\x02k", 1), "Y");
        const ByteString sent = AllByteValues();
        ASSERT_TRUE(line.write(sent));
        ASSERT_TRUE(printer.waitForReceived(sent.size() + 2));
        std::ifstream file(options.transcriptPath, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        EXPECT_EQ(content.str(), "\x02k" + sent);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(options.linkPath)));
}

// A dangling symlink at linkPath is replaced. A regular file there makes the constructor throw
// std::system_error and is kept.
TEST(VirtualPrinterDevice, ReplacesAStaleSymlinkButNeverAFile)
{
    TempDir dir;
    VirtualPrinterOptions options;
    options.linkPath = dir.file("printer");
    std::filesystem::create_symlink("/dev/pts/nonexistent", options.linkPath);
    {
        VirtualPrinter printer(options);
        EXPECT_EQ(std::filesystem::read_symlink(options.linkPath), printer.ptyPath());
    }
    std::ofstream(options.linkPath) << "keep me";
    EXPECT_THROW(VirtualPrinter printer(options), std::system_error);
    EXPECT_TRUE(std::filesystem::is_regular_file(options.linkPath));
}

// A program's connection to the printer's TCP port.
class Client {
public:
    // Throws with the connection's lastError when it cannot connect. read polls waitForInput in 10
    // ms slices until count bytes or the deadline; a negative read ends it, and count 0 returns at
    // once.
    explicit Client(const TcpEndpoint& endpoint)
    {
        if (!connection_.open(endpoint))
            throw std::runtime_error(connection_.lastError());
    }
    bool write(ByteView bytes)
    {
        return connection_.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 5000) == bytes.size();
    }
    ByteString read(size_t count, int timeoutMs = 5000)
    {
        ByteString received;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (received.size() < count && Clock::now() < deadline) {
            if (!connection_.waitForInput(10))
                continue;
            uint8_t buffer[4096];
            const int n = connection_.read(buffer, std::min(sizeof buffer, count - received.size()));
            if (n < 0)
                break;
            received.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        return received;
    }
    TcpConnection& connection() { return connection_; }

private:
    TcpConnection connection_;
};

TEST(VirtualPrinterDevice, TcpPortServesOneClientAtATimeAtTheLineRate)
{
    VirtualPrinterOptions options;
    options.tcp = TcpEndpoint{"127.0.0.1", 0};
    options.lineRate = 96000;  // 9600 bytes a second
    VirtualPrinter printer(options);
    const std::string prefix = "tcp:127.0.0.1:";
    ASSERT_EQ(printer.devicePath().rfind(prefix, 0), 0u) << printer.devicePath();
    const TcpEndpoint endpoint{"127.0.0.1", static_cast<uint16_t>(std::stoi(printer.devicePath().substr(prefix.size())))};
    ASSERT_NE(endpoint.port, 0);

    auto first = std::make_unique<Client>(endpoint);
    Client second(endpoint);  // connected, but waits until the first leaves
    EXPECT_EQ(first->read(0), "");
    ASSERT_TRUE(first->write("\x02k"));
    EXPECT_EQ(first->read(1), "Y");
    ASSERT_TRUE(second.write("\x02v"));
    EXPECT_EQ(second.read(1, 300), "");

    // Answers for a client that has left are not handed to the next one.
    printer.setAnswerDelay(200);
    ASSERT_TRUE(first->write("\x02WF"));
    ASSERT_TRUE(printer.waitForReceived(5));
    first.reset();
    printer.setAnswerDelay(0);
    EXPECT_EQ(second.read(PrinterAnswers::Version.size()), PrinterAnswers::Version);
    EXPECT_EQ(printer.transcript(), "\x02k\x02WF\x02v");

    const ByteString page(4800, 'x');
    const auto start = Clock::now();
    ASSERT_TRUE(second.write(page));
    // Seven bytes came before the page (2 + 3 + 2). At 9600 bytes a second, 4800 bytes need half a
    // second, and 0.45 leaves some slack.
    ASSERT_TRUE(printer.waitForReceived(7 + page.size(), 30000));
    EXPECT_GE(SecondsSince(start), 0.45);

    // hangUp closes the served connection, so bytesWaiting reports -1, and the port refuses new
    // connections.
    printer.hangUp();
    EXPECT_EQ(second.read(1, 1000), "");
    EXPECT_EQ(second.connection().bytesWaiting(), -1);
    TcpConnection refused;
    EXPECT_FALSE(refused.open(endpoint));
}

// Combining a TCP endpoint with linkPath is refused in the constructor with std::invalid_argument.
TEST(VirtualPrinterDevice, TcpPortRefusesASymlink)
{
    VirtualPrinterOptions options;
    options.tcp = TcpEndpoint{"127.0.0.1", 0};
    options.linkPath = "/tmp/never-made";
    EXPECT_THROW(VirtualPrinter printer(options), std::invalid_argument);
}

}  // namespace

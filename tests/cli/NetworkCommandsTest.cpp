// lumetra-cli against the virtual printer on a TCP port: every printer
// command over the network, and the printers that cannot be reached or go
// away in the middle of a download.
#include <fstream>
#include <thread>

#include "CliTestSupport.h"
#include "TcpPeer.h"
#include "VirtualEeprom.h"

namespace {

using namespace std::string_literals;

// The endpoint is given port 0; the tests never name a port and always reach the printer through
// devicePath().
VirtualPrinterOptions OnTcp(const std::string& host = "127.0.0.1")
{
    VirtualPrinterOptions options;
    options.tcp = TcpEndpoint{host, 0};
    options.downloadQuietMs = 200;
    return options;
}

void WriteFile(const std::string& path, ByteView bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// i*13 alone repeats every 256 bytes. The i/997 term shifts the pattern every 997 bytes, so a
// block that is dropped or repeated shows up as a mismatch. For example, i = 1000 gives 13000 + 1
// = 13001, and 13001 & 0xFF = 201.
ByteString Image(size_t size)
{
    ByteString bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 997) & 0xFF);
    return bytes;
}

class NetworkCliTest : public CliPrinterTest {
protected:
    NetworkCliTest() : CliPrinterTest(OnTcp()) {}
};

struct Operation {
    const char* name;
    std::vector<std::string> args;
    // Every run without --no-test first sends CommunicationTestBytes, which the test adds in front
    // of this before comparing.
    ByteString sent;  // after the communication test
    std::string out;
};

class NetworkOperationTest : public NetworkCliTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(NetworkOperationTest, WorksOverTheNetwork)
{
    const Operation& c = GetParam();
    const CliResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    const ByteString expected = ByteString(CommunicationTestBytes) + c.sent;
    EXPECT_EQ(received(expected.size()), expected);
}

// The operation's name becomes the suffix of the test's name. The "s" suffix keeps the zero byte
// in the send case's expected bytes.
INSTANTIATE_TEST_SUITE_P(
    Commands, NetworkOperationTest,
    ::testing::Values(
        Operation{"version", {"version"}, "\x02v", "Version:" + std::string(PrinterAnswers::Version) + "\n"},
        Operation{"fonts", {"fonts"}, "\x02WF", std::string(PrinterAnswers::FontList)},
        Operation{"bitmaps", {"bitmaps"}, "\x02WG", std::string(PrinterAnswers::BitmapList)},
        Operation{"restore", {"restore"}, "\x01#", ""},
        Operation{"test_page", {"test-page"}, "\x02Z", ""},
        Operation{"send", {"send", "--hex", "01 41 00 0D 0A"}, "\x01" "A\0\r\n"s, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkCliTest, DownloadsUpgradesListensAndMovesTheEeprom)
{
    const ByteString image = Image(250000);
    WriteFile(dir.file("firmware.bin"), image);
    CliResult result = run({"upgrade", dir.file("firmware.bin")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "Download file: Download successfully\n");
    // The command can exit before the printer has taken in every byte, so the test waits for the
    // count before comparing.
    ASSERT_TRUE(WaitUntil([&] { return printer.downloadedBytes() == image.size(); }));
    EXPECT_EQ(printer.downloaded(), image);

    printer.clearTranscript();
    // With --no-test the transcript holds the raw image only, with no communication test in front
    // of it.
    result = run({"--no-test", "download", dir.file("firmware.bin")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(image.size()), image);

    // Entry 0x00 is set, read into a file, reset to its default and written back, so only the file
    // can bring 0x0320 back.
    auto eeprom = VirtualPrinter::DefaultEeprom();
    eeprom[0x00] = 0x0320;
    printer.setEeprom(eeprom);
    result = run({"eeprom", "read", "--ini", dir.file("printer.ini")});
    EXPECT_EQ(result.status, 0) << result.err;
    printer.setEeprom(VirtualPrinter::DefaultEeprom());
    result = run({"eeprom", "write", dir.file("printer.ini")});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(WaitUntil([&] { return printer.eeprom()[0x00] == 0x0320; }));

    // The printer speaks 500 ms into the two-second listen, and the output must be exactly those
    // bytes.
    std::thread talk([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        printer.send("ready\r\n");
    });
    result = run({"--no-test", "listen", "--seconds", "2"});
    talk.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ready\r\n");
}

TEST_F(NetworkCliTest, APrinterThatHangsUpMidDownloadFailsIt)
{
    // 64 << 20 is 67108864 bytes. The hang-up thread waits up to 30 s for 100000 bytes to arrive
    // before dropping the connection.
    const ByteString image = Image(64 << 20);
    WriteFile(dir.file("big.bin"), image);
    printer.setLineRate(8000000);  // slow enough to hang up in the middle
    std::thread hangUp([&] {
        WaitUntil([&] { return printer.downloadedBytes() > 100000; }, 30000);
        printer.hangUp();
    });
    const CliResult result = run({"upgrade", dir.file("big.bin")});
    hangUp.join();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("Write data failed!"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Download file: sent "), std::string::npos) << result.err;
    // The failure message must give the byte count and the peer's address after it.
    EXPECT_NE(result.err.find(" bytes (127.0.0.1:"), std::string::npos) << result.err;  // and why
    EXPECT_LT(printer.downloadedBytes(), image.size());
}

TEST(NetworkCliPort, UnreachableSilentAndMistypedPrinters)
{
    // The first error line names the operation; the second gives the address and the reason the
    // connection failed.
    const std::string refusing = "127.0.0.1:" + std::to_string(TcpPeer::RefusingPort());
    CliResult result = RunCli({"--port", "tcp:" + refusing, "version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "PortSet: Can't open the network port!\nPortSet: " + refusing + ": Connection refused\n");

    // The connection succeeds, so the failure comes from the communication test getting no answer.
    TcpPeer silent;  // accepts and never answers
    result = RunCli({"--port", silent.portOption(), "version"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Can't open the network port!"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("did not answer the communication test"), std::string::npos) << result.err;

    // An empty address, a port that is not a number and an IPv6 address without brackets are each
    // refused as a usage error (status 2) that names --port.
    for (const char* port : {"tcp:", "tcp:printer:port", "tcp:fe80::1:9100"}) {
        result = RunCli({"--port", port, "test-page"});
        EXPECT_EQ(result.status, 2) << port;
        EXPECT_NE(result.err.find("--port"), std::string::npos) << result.err;
    }
}

TEST(NetworkCliPort, Ipv6Loopback)
{
    if (!TcpPeer::HasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    VirtualPrinter printer(OnTcp("::1"));
    // rfind(..., 0) == 0 is a starts-with check; the IPv6 host appears in brackets, as the port
    // option expects.
    ASSERT_EQ(printer.devicePath().rfind("tcp:[::1]:", 0), 0u) << printer.devicePath();
    const CliResult result = RunCli({"--port", printer.devicePath(), "version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Version:" + std::string(PrinterAnswers::Version) + "\n");
}

}  // namespace

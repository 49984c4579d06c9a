// lumetra-cli's printer commands against the virtual printer: the bytes it
// received, the output and the exit status.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include "CliTestSupport.h"
#include "codec/stringoperation.h"

namespace {

using namespace std::string_literals;

// Wraps a `string_view`, which stops at the first NUL of a plain literal, so rows whose bytes
// include a zero use the `s` suffix instead.
ByteString Bytes(std::string_view text) { return ByteString(text); }

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the CLI is run on it.
void WriteFile(const std::string& path, ByteView bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every byte value, and the sequences the codec treats specially.
ByteString AwkwardBytes()
{
    // The `s` suffix keeps the embedded NUL. The prefix spells a valid escape, CR LF, a lone CR, a
    // doubled `<` and an escape cut off after one digit. Then come all 256 byte values in order,
    // and finally a high pair followed by a lone high byte.
    ByteString bytes = "<\\x41>\r\n\x00\x01\r<<\\x4"s;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes + "\xB0\xA1\xB0";
}

// One main-path row: the test name, the CLI arguments, the bytes expected after the communication
// test, and the expected standard output.
struct MainPath {
    const char* name;
    std::vector<std::string> args;
    ByteString sent;  // after the communication test
    std::string out;
};

// gtest builds a new fixture object for each parameter, so rows do not share a transcript.
class MainPathTest : public CliPrinterTest, public ::testing::WithParamInterface<MainPath> {};

TEST_P(MainPathTest, SendsTheCommandAndPrintsTheAnswer)
{
    const MainPath& c = GetParam();
    const CliResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    // The expected stream is the communication test followed by the command's own bytes. For
    // "version" that is the test bytes and then 02 76.
    const ByteString expected = ByteString(CommunicationTestBytes) + c.sent;
    EXPECT_EQ(received(expected.size()), expected);
}

// The names become test names, so they use letters and underscores only. In send_text the literal
// is split after `\x01` so that B is not read as a third hex digit. `<\x00>` yields a real zero
// byte, which is why that row needs `s`. In send_hex the double space is accepted and the lone "d"
// is padded to 0D. The serial options change the line settings, not the bytes, so test-page still
// sends 02 5A.
INSTANTIATE_TEST_SUITE_P(
    Commands, MainPathTest,
    ::testing::Values(
        MainPath{"version", {"version"}, Bytes("\x02v"), "Version:" + std::string(PrinterAnswers::Version) + "\n"},
        MainPath{"fonts", {"fonts"}, Bytes("\x02WF"), std::string(PrinterAnswers::FontList)},
        MainPath{"bitmaps", {"bitmaps"}, Bytes("\x02WG"), std::string(PrinterAnswers::BitmapList)},
        MainPath{"restore", {"restore"}, Bytes("\x01#"), ""},
        MainPath{"test_page", {"test-page"}, Bytes("\x02Z"), ""},
        MainPath{"send_text", {"send", "--text", "A<\\x01>B<\\x00><\\x0D><\\x0a>"}, "A\x01" "B\0\r\n"s, ""},
        MainPath{"send_hex", {"send", "--hex", "01 41  42 d"}, Bytes("\x01" "AB\x0D"), ""},
        MainPath{"serial_settings",
                 {"--baud", "9600", "--data-bits", "7", "--parity", "Even", "--stop-bits", "2", "--flow", "xon/xoff",
                  "test-page"},
                 Bytes("\x02Z"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike `--text`, a file or standard input is sent byte for byte: the spelled escapes in
// AwkwardBytes must arrive as the characters `<`, `\`, `x` and so on.
TEST_F(CliPrinterTest, SendsACommandFileOrStandardInputUnchanged)
{
    const ByteString bytes = AwkwardBytes();
    WriteFile(dir.file("page.txt"), bytes);
    const ByteString expected = ByteString(CommunicationTestBytes) + bytes;

    const CliResult fromFile = run({"send", dir.file("page.txt")});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(received(expected.size()), expected);

    // Without this, the second check would also see the bytes from the file run.
    printer.clearTranscript();
    // "-" names standard input, and WithInput feeds the same bytes there.
    const CliResult fromInput = run({"send", "-"}, WithInput(bytes));
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(received(expected.size()), expected);
}

TEST_F(CliPrinterTest, NoTestOpensWithoutWritingAnything)
{
    // `--no-test` skips the communication test, so the very first bytes are the version query.
    const CliResult result = run({"--no-test", "version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(2), Bytes("\x02v"));
}

TEST_F(CliPrinterTest, ConnectionOptionsMayFollowTheCommand)
{
    // RunCli gets every argument as written, so `--no-test` and the `--port=` form both come after
    // the command name.
    const CliResult result = RunCli({"version", "--no-test", "--port=" + printer.devicePath()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received(2), Bytes("\x02v"));
}

// Arguments or input that are refused before the port is opened.
TEST_F(CliPrinterTest, BadArgumentsSendNothing)
{
    // download and upgrade refuse an empty file, while send is covered by an empty `--text`.
    WriteFile(dir.file("empty.bin"), "");
    const std::string fifo = dir.file("fifo");
    // A named pipe is not a regular file. Since no writer ever opens it, a CLI that tried to read
    // it would hang here instead of reporting the refusal.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // nobody ever writes to it
    const std::string missing = dir.file("missing.bin");
    // The missing-file message is shared by send, download and upgrade.
    const std::string noSuchFile = "Lumetra: Cannot open file \"" + missing + "\". No such file or directory.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The rows cover the following cases: a non-hex digit (G), a three-digit group (412), empty
    // text, and missing or empty files. They also cover port names the CLI rejects, a baud rate or
    // parity outside the listed values, `--text` and `--hex` together, and a stray argument or
    // unknown option. The rest are a zero `--seconds`, a query over a parallel port, which cannot
    // carry an answer, an unknown command, non-regular files, and options given without their
    // value.
    const Case cases[] = {
        {{"send", "--hex", "01 0G"}, "Send: Invalid data inputed!\n"},
        {{"send", "--hex", "01 412"}, "Send: Input error, please input one or two continuous characters\n"},
        {{"send", "--text", ""}, "Send: No data to send!\n"},
        {{"send", missing}, noSuchFile},
        {{"download", missing}, noSuchFile},
        {{"upgrade", missing}, noSuchFile},
        {{"download", dir.file("empty.bin")}, "Download file: Open the file failed!\n"},
        {{"upgrade", dir.file("empty.bin")}, "Download file: Open the file failed!\n"},
        {{"--port", "COM0", "version"}, "PortSet: The port's name is error,please input a correct port!\n"},
        {{"--port", "usb:9", "version"}, "PortSet: The port's name is error,please input a correct port!\n"},
        {{"--baud", "1234", "version"},
         "lumetra-cli: --baud must be one of 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200, not '1234'\n"
         "Try 'lumetra-cli version --help'.\n"},
        {{"--parity", "mark", "test-page"},
         "lumetra-cli: --parity must be one of Odd, Even, None, not 'mark'\nTry 'lumetra-cli test-page --help'.\n"},
        {{"send", "--text", "A", "--hex", "41"},
         "lumetra-cli: give either --text or --hex, not both\nTry 'lumetra-cli send --help'.\n"},
        {{"version", "now"}, "lumetra-cli: unexpected argument 'now'\nTry 'lumetra-cli version --help'.\n"},
        {{"restore", "--fast"}, "lumetra-cli: unknown option '--fast'\nTry 'lumetra-cli restore --help'.\n"},
        {{"listen", "--seconds", "0"},
         "lumetra-cli: --seconds needs a whole number of seconds from 1 up, not '0'\nTry 'lumetra-cli listen --help'.\n"},
        {{"--port", "LPT1", "fonts"},
         "lumetra-cli: Query Font needs the printer's answer, which a parallel port cannot carry\n"
         "Try 'lumetra-cli fonts --help'.\n"},
        {{"reboot"}, "lumetra-cli: unknown command 'reboot'\nTry 'lumetra-cli --help'.\n"},
        {{"send", "/dev/zero"}, "Lumetra: Cannot open file \"/dev/zero\". Not a regular file.\n"},
        {{"send", fifo}, "Lumetra: Cannot open file \"" + fifo + "\". Not a regular file.\n"},
        {{"--port"}, "lumetra-cli: option '--port' needs a value\nTry 'lumetra-cli --help'.\n"},
        {{"--port", printer.devicePath(), "--baud"}, "lumetra-cli: option '--baud' needs a value\nTry 'lumetra-cli --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each row is checked against an empty transcript, so expectNothingSent sees only that
        // row's run.
        printer.clearTranscript();
        std::vector<std::string> args = c.args;
        // Rows that test `--port` itself keep their own port, and all others are given one through
        // withPort.
        if (args.front() != "--port")
            args = withPort(args);
        const CliResult result = RunCli(args);
        // Status 2 marks refused usage, while runtime failures elsewhere in this file end with 1.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        expectNothingSent();
    }
}

TEST(CliPortTest, APortThatDoesNotExistFailsEveryPrinterCommand)
{
    TempDir dir;
    const std::string file = dir.file("firmware.bin");
    WriteFile(file, "firmware");
    // A real settings file lets "eeprom write" get past reading its input, so it too fails on the
    // port.
    WriteFile(dir.file("settings.ini"), "[Label Len]\nLabelLen=0190\n");
    // This path is never created, so opening it fails with ENOENT for every command.
    const std::string port = dir.file("ttyNone");
    const std::vector<std::vector<std::string>> commands = {
        {"version"}, {"fonts"}, {"bitmaps"}, {"restore"}, {"test-page"}, {"send", "--text", "A"},
        {"download", file}, {"upgrade", file}, {"listen", "--seconds", "1"}, {"eeprom", "read"},
        {"eeprom", "write", dir.file("settings.ini")},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // The port option goes before the command, and the command's own arguments follow
        // unchanged.
        args.insert(args.begin(), {"--port", port});
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 1);
        // The generic message comes first, then the path with the system's error text.
        EXPECT_EQ(result.err, "PortSet: Can't open the COM port!\nPortSet: " + port + ": No such file or directory\n");
        EXPECT_EQ(result.out, "");
    }
}

// The tests using this printer expect it never to answer.
VirtualPrinterOptions SilentOptions()
{
    VirtualPrinterOptions options;
    options.silent = true;
    return options;
}

class SilentPrinterTest : public CliPrinterTest {
protected:
    // The options are handed to the base constructor, which takes them in place of its defaults.
    SilentPrinterTest() : CliPrinterTest(SilentOptions()) {}
};

TEST_F(SilentPrinterTest, FailsTheCommunicationTest)
{
    const CliResult result = run({"test-page"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "PortSet: Can't open the COM port!\n"
                          "PortSet: The printer did not answer the communication test.\n");
    // Only the communication test reaches the printer: with no answer to it, the command is never
    // sent.
    EXPECT_EQ(received(2), ByteString(CommunicationTestBytes)) << "the test page is not sent";
}

TEST_F(SilentPrinterTest, QueriesWithoutTheTestFailOnTheMissingAnswer)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // With `--no-test` each query is actually sent, so the failure is the missing answer, not the
    // test. version still prints its label with an empty value.
    const Case cases[] = {
        {{"version"}, "Version:\n", "Query Version: The printer did not answer.\n"},
        {{"fonts"}, "", "Query Font: The printer did not answer.\n"},
        {{"bitmaps"}, "", "Query Bitmap: The printer did not answer.\n"},
        {{"eeprom", "read"}, "", "EEPROM Setting: Get settings from the printer failed!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--no-test");
        const CliResult result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// "sent N of M bytes" from a failure's messages; N is -1 when missing.
long SentCount(const std::string& err, const std::string& caption, size_t of)
{
    // For an error ending "Send: sent 4096 of 262144 bytes\n", head is "Send: sent " and tail is "
    // of 262144 bytes\n". std::stol then reads the digits after head and stops at the space,
    // giving 4096. The tail must end the whole message; otherwise the result is -1.
    const std::string tail = " of " + std::to_string(of) + " bytes\n";
    const std::string head = caption + ": sent ";
    const size_t at = err.find(head);
    if (at == std::string::npos || !err.ends_with(tail))
        return -1;
    return std::stol(err.substr(at + head.size()));
}

TEST_F(CliPrinterTest, APrinterThatStopsReadingFailsTheSendAndTellsWhatWent)
{
    // 256 KiB is written at 115200 baud, so the send is still running when the printer stops
    // reading.
    constexpr size_t Size = 256 * 1024;
    WriteFile(dir.file("page.txt"), ByteString(Size, 'P'));
    // This thread waits until the printer has received part of the file, then stops it reading, so
    // the failure falls in the middle of the send.
    std::thread stopper([&] {
        printer.waitForReceived(6000, 10000);
        printer.setStopReading(true);
    });
    const CliResult result = run({"--no-test", "--baud", "115200", "send", dir.file("page.txt")});
    // The thread is joined before the transcript is read, so setStopReading has already run.
    stopper.join();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("Lumetra: Send data failed!\n")) << result.err;
    const long sent = SentCount(result.err, "Send", Size);
    // The reported count may exceed what the printer read, because bytes can be written but not
    // yet taken. It must never be less, and it must stay below the file size.
    EXPECT_GE(sent, static_cast<long>(printer.transcript().size())) << result.err;
    EXPECT_LT(sent, static_cast<long>(Size));
}

TEST_F(CliPrinterTest, SendAndDownloadEndOnlyWhenTheLineHasSentEverything)
{
    // At 38400 baud 30000 bytes take 7.8 s, far beyond what the link's queue
    // and the kernel hold; success comes only after the last one went.
    constexpr uint32_t Baud = 38400;
    constexpr size_t Size = 30000;
    printer.setLineRate(Baud);
    const ByteString page(Size, 'S');
    WriteFile(dir.file("page.txt"), page);
    // The same file and rate are used for both commands, each starting from a cleared transcript.
    for (const std::string command : {"send", "download"}) {
        SCOPED_TRACE(command);
        printer.clearTranscript();
        const CliResult result = run({"--no-test", "--baud", std::to_string(Baud), command, dir.file("page.txt")});
        EXPECT_EQ(result.status, 0) << result.err;
        // What the printer still had to read when the command ended: a burst at most.
        EXPECT_GE(printer.transcript().size() + Baud / 10 / 4, Size);
        EXPECT_EQ(received(Size), page);
    }
}

TEST_F(CliPrinterTest, ListenFailsWhenThePrinterHangsUp)
{
    CliProcess listen(withPort({"listen"}));
    // Waiting for the banner makes sure listen is reading before the printer sends.
    ASSERT_TRUE(listen.waitForError("Listen: Receiving until interrupted (Ctrl+C).\n")) << listen.err();
    printer.send("last words");
    // The output must be complete before the hang-up, so the last check can require exactly these
    // bytes.
    ASSERT_TRUE(listen.waitForOutput([](const std::string& out) { return out == "last words"; })) << listen.out();
    printer.hangUp();
    const CliResult result = listen.finish(5000);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.ends_with("Listen: The printer hung up.\n")) << result.err;
    // What arrived before the hang-up is still printed, even though the command fails.
    EXPECT_EQ(result.out, "last words");
}

// Through the shell, which can point standard output at /dev/full or close it.
int ShellStatus(const std::string& command)
{
    // On POSIX, std::system returns a wait status. A run killed by a signal gives -1, which never
    // matches an expected exit code.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliPrinterTest, OutputThatCannotBeWrittenFailsEveryCommand)
{
    const std::string cli = std::string(LUMETRA_CLI_PROGRAM) + " ";
    const std::string port = "--port " + printer.devicePath() + " ";
    const std::string commands[] = {
        cli + "--help",
        cli + port + "version",
        cli + port + "fonts",
        cli + port + "bitmaps",
        cli + port + "eeprom read",
        "printf 'AB' | " + cli + "convert --from bytes --to hex",
    };
    for (const std::string& command : commands) {
        // Writing to /dev/full fails with ENOSPC, and `>&-` closes standard output so writes fail
        // with EBADF. Standard error goes to /dev/null, so only the exit status is checked.
        for (const char* output : {" >/dev/full", " >&-"}) {
            SCOPED_TRACE(command + output);
            EXPECT_EQ(ShellStatus(command + output + " 2>/dev/null"), 1);
        }
    }
    // listen, once the printer has said something.
    std::thread talker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        printer.send("hello");
    });
    EXPECT_EQ(ShellStatus(cli + port + "listen --seconds 3 >/dev/full 2>/dev/null"), 1);
    talker.join();
}

TEST(CliInputTest, EndlessStandardInputIsBounded)
{
    const std::string cli = LUMETRA_CLI_PROGRAM;
    // timeout ends a run that never stops with status 124, so status 2 shows the CLI refuses
    // endless input on its own.
    EXPECT_EQ(ShellStatus("timeout 60 " + cli + " convert --from bytes --to hex </dev/zero >/dev/null 2>&1"), 2);
}

TEST_F(CliPrinterTest, DownloadAndUpgradeSendTheFileUnchangedWithoutABarIntoAPipe)
{
    const ByteString firmware = AwkwardBytes();
    WriteFile(dir.file("firmware.bin"), firmware);
    // download sends the file alone, while upgrade sends these seven bytes first.
    const std::pair<std::string, ByteString> commands[] = {
        {"download", ""},
        {"upgrade", "\x02!\xAA\x55\xA5\x5A\x0D"},  // the upgrade command first
    };
    for (const auto& [command, before] : commands) {
        SCOPED_TRACE(command);
        printer.clearTranscript();
        const CliResult result = run({command, dir.file("firmware.bin")});
        EXPECT_EQ(result.status, 0);
        // Standard error is a pipe here, so only the final message appears and no progress bar is
        // drawn.
        EXPECT_EQ(result.err, "Download file: Download successfully\n");
        EXPECT_EQ(result.out, "");
        const ByteString expected = ByteString(CommunicationTestBytes) + before + firmware;
        EXPECT_EQ(received(expected.size()), expected);
    }
    EXPECT_EQ(printer.downloaded(), firmware) << "the printer took the file after the upgrade command";
}

TEST_F(CliPrinterTest, DownloadDrawsAProgressBarOnATerminal)
{
    WriteFile(dir.file("firmware.bin"), ByteString(1000, 'F'));
    // With standard error on a terminal, the bar is redrawn after `\r`. At 100% all 50 cells are
    // `#`.
    const CliResult result = run({"download", dir.file("firmware.bin")}, WithTerminalError());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("\r[" + std::string(50, '#') + "] 100%"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Download file: Download successfully"), std::string::npos) << result.err;
}

TEST_F(CliPrinterTest, ListenShowsEverythingUntilInterrupted)
{
    const ByteString bytes = AwkwardBytes();
    CliProcess listen(withPort({"listen"}));
    ASSERT_TRUE(listen.waitForError("Listen: Receiving until interrupted (Ctrl+C).\n")) << listen.err();
    printer.send(bytes);
    // The interrupt is sent only after the output holds everything, so SIGINT cannot cut off bytes
    // still in flight.
    EXPECT_TRUE(listen.waitForOutput([&](const std::string& out) { return TextToBytes(out) == bytes; }))
        << listen.out();
    listen.signal(SIGINT);
    // The CLI ends with status 0 on the interrupt.
    const CliResult result = listen.finish();
    EXPECT_EQ(result.status, 0);
    // The output is escape text, which TextToBytes turns back into the exact bytes sent.
    EXPECT_EQ(TextToBytes(result.out), bytes) << "nothing more, nothing less";
}

TEST_F(CliPrinterTest, ListenInHexEndsAfterItsSeconds)
{
    const ByteString bytes = AwkwardBytes();
    CliProcess listen(withPort({"listen", "--hex", "--seconds", "2"}));
    ASSERT_TRUE(listen.waitForError("Listen: Receiving for 2 seconds.\n")) << listen.err();
    printer.send(bytes);
    // No signal is sent: listen ends by itself after its two seconds.
    const CliResult result = listen.finish();
    EXPECT_EQ(result.status, 0);
    ByteString compact;
    // CompactHex returns a negative value for a malformed view, so the output is checked to be a
    // valid hex view before it is converted.
    ASSERT_GE(CompactHex(result.out, compact), 0) << result.out;
    EXPECT_EQ(HexToBytes(compact), bytes);
}

TEST(CliPortsTest, ListsTheVirtualPrinterAndTheParallelPorts)
{
    TempDir dir;
    VirtualPrinterOptions options;
    options.linkPath = dir.file("lumetra-printer");
    VirtualPrinter printer(options);
    // XDG_RUNTIME_DIR is pointed at the temporary directory that holds the printer's link, and the
    // listing is expected to show that link.
    const CliResult result = RunCli({"ports"}, WithEnv("XDG_RUNTIME_DIR", dir.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    // Prepending "\n" lets a match on the first line count as a whole line, just like a match
    // later on.
    EXPECT_NE(("\n" + result.out).find("\n" + dir.file("lumetra-printer") + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nLPT1\nLPT2\n"), std::string::npos) << result.out;
}

TEST(CliHelpTest, EveryCommandHasItsHelp)
{
    const CliResult overview = RunCli({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_TRUE(overview.out.starts_with("Usage: lumetra-cli [connection options] COMMAND")) << overview.out;
    for (const std::string command : {"ports", "send", "restore", "test-page", "version", "fonts", "bitmaps",
                                      "download", "upgrade", "listen", "eeprom", "convert"}) {
        SCOPED_TRACE(command);
        // The two-space indent and the trailing space make the match a whole command name in the
        // overview's list.
        EXPECT_NE(overview.out.find("\n  " + command + " "), std::string::npos);
        const CliResult help = RunCli({command, "--help"});
        EXPECT_EQ(help.status, 0);
        // Each command's own help starts with a usage line naming that command, on standard
        // output.
        EXPECT_TRUE(help.out.starts_with("Usage: lumetra-cli " + command + " [options]")) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

}  // namespace

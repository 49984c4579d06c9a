// The lumetra-sim program as a script or a technician starts it.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TcpPeer.h"
#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "platform/TcpConnection.h"

// Passed to posix_spawn so the child gets the test's own environment.
extern char** environ;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the program at LUMETRA_SIM_PROGRAM with stdout and stderr on pipes; the destructor kills
// and reaps a child that finish has not collected, so a failing assertion leaves no process
// behind.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> arguments)
    {
        int out[2], err[2];
        // O_CLOEXEC keeps every pipe end out of the child; the dup2 actions give it only the write
        // ends as descriptors 1 and 2, and dup2 clears close-on-exec on the copies.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // argv[0] is the program path as a shell would pass it; argv points into arguments, which
        // therefore must stay unchanged until posix_spawn returns.
        arguments.insert(arguments.begin(), LUMETRA_SIM_PROGRAM);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, LUMETRA_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Closing the parent's copies of the write ends is what lets drain see end of file once
        // the child exits; otherwise its read would wait forever.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (failed)
            throw std::runtime_error("cannot start " LUMETRA_SIM_PROGRAM);
    }
    // finish sets pid_ to -1 after reaping, so only an uncollected child is killed here.
    ~SimProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // The first output line, without its newline; empty if none comes in time.
    std::string firstLine(int timeoutMs = 10000)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Polling in 50 ms slices lets the loop recheck the deadline. Reading one byte at a
            // time leaves everything after the newline in the pipe for allOutput. A zero-byte read
            // means the child closed stdout, which ends the line early.
            pollfd pfd{out_, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            char c;
            if (read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Sends `signal` (if any) and waits for the exit status; -1 if it does not end in time.
    int finish(int signal = 0, int timeoutMs = 10000)
    {
        if (signal)
            kill(pid_, signal);
        int status = 0;
        // waitpid with WNOHANG is retried by WaitUntil, so a child that never exits yields -1
        // instead of blocking the test.
        const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
        if (!ended)
            return -1;
        pid_ = -1;
        // A death by signal maps to 128 plus the signal number, as in a shell; for example SIGKILL
        // (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string allOutput() { return drain(out_); }
    std::string allErrors() { return drain(err_); }

private:
    // Reads until end of file or error, so it returns only once the child has closed that stream,
    // normally after it has ended.
    static std::string drain(int fd)
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// Sends the whole command within 1000 ms, then gathers bytes until answerSize have come or
// WaitUntil gives up. A short answer is returned as it stands, so the comparison shows what did
// arrive.
ByteString Ask(TcpConnection& connection, ByteView command, size_t answerSize)
{
    EXPECT_EQ(connection.write(reinterpret_cast<const uint8_t*>(command.data()), command.size(), 1000), command.size());
    ByteString answer;
    WaitUntil([&] {
        uint8_t buffer[256];
        const int n = connection.read(buffer, sizeof buffer);
        if (n > 0)
            answer.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        return answer.size() >= answerSize;
    });
    return answer;
}

// The same over a descriptor opened non-blocking; a read failing with EAGAIN adds nothing and the
// wait goes on.
ByteString Ask(int fd, ByteView command, size_t answerSize)
{
    EXPECT_EQ(write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    ByteString answer;
    WaitUntil([&] {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            answer.append(buffer, static_cast<size_t>(n));
        return answer.size() >= answerSize;
    });
    return answer;
}

// The program's first stdout line is the pty path, and --link points at it. SIGTERM must give exit
// 0 and remove the link. The EEPROM file must be rewritten with the entry-0F write. The transcript
// must hold exactly the bytes sent, without answers.
TEST(SimProgram, RunsWithLinkEepromAndTranscriptUntilTerminated)
{
    TempDir dir;
    const std::string link = dir.file("printer"), eeprom = dir.file("eeprom.txt"),
                      transcript = dir.file("transcript.bin");
    // Only entry 00 is listed; every other entry must come back as its default, which the final
    // comparison checks.
    std::ofstream(eeprom) << "00 0320\n";
    SimProcess sim({"--link", link, "--eeprom", eeprom, "--transcript", transcript, "--vorn", "--delay", "10"});
    const std::string device = sim.firstLine();
    // rfind with position 0 matches only at the start, so this is a prefix test.
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    EXPECT_EQ(std::filesystem::read_symlink(link), device);

    // O_NOCTTY keeps the pty from becoming the test's controlling terminal; O_NONBLOCK lets Ask's
    // reads return at once when nothing has come.
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(fd, "\x02Ke00", 6), "0320\r\n");
    EXPECT_EQ(Ask(fd, "\x02v", 4).substr(0, 4), "VORN");
    EXPECT_EQ(Ask(fd, "\x02KE0F0009\x02Ke0F", 6), "0009\r\n");
    close(fd);

    EXPECT_EQ(sim.finish(SIGTERM), 0) << sim.allErrors();
    // symlink_status does not follow the link, so even a dangling link left behind would count as
    // present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(ReadFile(transcript), "\x02Ke00\x02v\x02KE0F0009\x02Ke0F");

    // Parsing overlays only the entries the file lists, so saved starts from the defaults.
    VirtualEepromImage saved = DefaultVirtualEeprom();
    std::string error;
    ASSERT_TRUE(ParseEepromFile(ReadFile(eeprom), saved, error)) << error;
    auto expected = DefaultVirtualEeprom();
    expected[0x00] = 0x0320;
    expected[0x0F] = 0x0009;
    EXPECT_EQ(saved, expected);
}

TEST(SimProgram, ListensOnATcpPortWithEveryOption)
{
    TempDir dir;
    const std::string eeprom = dir.file("eeprom.txt"), transcript = dir.file("transcript.bin");
    std::ofstream(eeprom) << "00 0320\n";
    SimProcess sim({"--tcp", "0", "--eeprom", eeprom, "--transcript", transcript, "--vorn", "--delay", "10",
                    "--baud", "115200"});
    const std::string address = sim.firstLine();
    const std::string prefix = "tcp:127.0.0.1:";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address << sim.allErrors();
    const int port = std::stoi(address.substr(prefix.size()));
    ASSERT_GT(port, 0);

    TcpConnection connection;
    ASSERT_TRUE(connection.open({"127.0.0.1", static_cast<uint16_t>(port)})) << connection.lastError();
    EXPECT_EQ(Ask(connection, "\x02Ke00", 6), "0320\r\n");
    EXPECT_EQ(Ask(connection, "\x02v", 4).substr(0, 4), "VORN");
    EXPECT_EQ(Ask(connection, "\x02KE0F0009\x02Ke0F", 6), "0009\r\n");
    EXPECT_EQ(connection.close(), 0u);

    EXPECT_EQ(sim.finish(SIGTERM), 0) << sim.allErrors();
    EXPECT_EQ(ReadFile(transcript), "\x02Ke00\x02v\x02KE0F0009\x02Ke0F");
    // The saved file writes an entry as two hex digits of address, a space and four hex digits.
    EXPECT_NE(ReadFile(eeprom).find("0F 0009"), std::string::npos) << ReadFile(eeprom);
}

// An IPv6 address is given in brackets with the port after it, and the program prints it back in
// the same form.
TEST(SimProgram, ListensOnIpv6Loopback)
{
    if (!TcpPeer::HasIpv6Loopback())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    SimProcess sim({"--tcp", "[::1]:0"});
    const std::string address = sim.firstLine();
    const std::string prefix = "tcp:[::1]:";
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address << sim.allErrors();
    TcpConnection connection;
    ASSERT_TRUE(connection.open({"::1", static_cast<uint16_t>(std::stoi(address.substr(prefix.size())))}))
        << connection.lastError();
    EXPECT_EQ(Ask(connection, "\x02k", 1), "Y");
    EXPECT_EQ(sim.finish(SIGINT), 0) << sim.allErrors();
}

// SIGINT and SIGHUP must end the program like SIGTERM: exit 0, link removed, EEPROM file written.
// The EEPROM file does not exist beforehand, so the run must create it with the default image.
TEST(SimProgram, StopsOnInterruptAndHangUpAsOnTermination)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string link = dir.file("printer"), eeprom = dir.file("eeprom.txt");
        SimProcess sim({"--silent", "--baud", "9600", "--link", link, "--eeprom", eeprom});
        const std::string device = sim.firstLine();
        EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
        EXPECT_EQ(sim.finish(signal), 0) << sim.allErrors();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
        ASSERT_FALSE(ReadFile(eeprom).empty());
        // Value-initialised rather than defaulted, so matching DefaultVirtualEeprom shows the
        // written file itself holds the default entries.
        VirtualEepromImage saved{};
        std::string error;
        ASSERT_TRUE(ParseEepromFile(ReadFile(eeprom), saved, error)) << error;
        EXPECT_EQ(saved, DefaultVirtualEeprom());
    }
}

// --help must exit 0 with the usage on stdout. Each bad command line must exit 1 with a message on
// stderr containing the listed fragment.
TEST(SimProgram, HelpAndBadCommandLines)
{
    {
        SimProcess sim({"--help"});
        EXPECT_EQ(sim.finish(), 0);
        EXPECT_NE(sim.allOutput().find("--transcript FILE"), std::string::npos);
    }
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    TempDir dir;
    std::ofstream(dir.file("bad-eeprom")) << "00 0320\n4E 0000\n";
    std::ofstream(dir.file("a-file")) << "not a link";
    // 70000 is above the largest port number 65535. Paths inside missing folders make file
    // creation fail, and --link cannot be combined with --tcp.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown or incomplete option"},
        {{"--delay"}, "unknown or incomplete option"},
        {{"--delay", "soon"}, "--delay wants a number"},
        {{"--baud", "-9600"}, "--baud wants a number"},
        {{"stray"}, "unexpected argument"},
        {{"--eeprom", dir.file("bad-eeprom")}, "line 2"},
        {{"--eeprom", dir.file("no/such/folder/e.txt")}, "cannot write the EEPROM image"},
        {{"--link", dir.file("a-file")}, "is not a symlink"},
        {{"--transcript", dir.file("no/such/folder/t.bin")}, "transcript file"},
        {{"--tcp", "localhost"}, "names no port"},
        {{"--tcp", "127.0.0.1:70000"}, "not a port number"},
        {{"--tcp", "0", "--link", dir.file("l")}, "not a TCP port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        SimProcess sim(c.arguments);
        EXPECT_EQ(sim.finish(), 1);
        EXPECT_NE(sim.allErrors().find(c.message), std::string::npos) << sim.allErrors();
    }
    // Refusing a --link path that is a regular file must leave that file's content untouched.
    EXPECT_EQ(ReadFile(dir.file("a-file")), "not a link");
}

}  // namespace

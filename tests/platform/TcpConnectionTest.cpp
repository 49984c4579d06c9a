// The TCP connection to a network printer, against peers the test plays on
// the loopback: one that answers, one that refuses, one that never answers or
// never reads, and one that hangs up in the middle of a page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "TcpPeer.h"
#include "TestSupport.h"
#include "platform/Sockets.h"
#include "platform/TcpConnection.h"
#include "platform/TcpEndpoint.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string Pattern(size_t size)
{
    // Byte i is (7i + i/251) mod 256, so the sequence shifts by one every 251 bytes. For example,
    // byte 251 is (1757 + 1) mod 256 = 222, which makes lost or reordered blocks visible.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

size_t Write(TcpConnection& connection, const std::string& bytes, uint32_t timeoutMs = 1000)
{
    // The default limit of 1000 ms is passed through, and the result is the number of bytes the
    // connection took.
    return connection.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), timeoutMs);
}

long MsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
}

TEST(TcpEndpoint, ReadsHostAndPortInEveryForm)
{
    struct Case {
        const char* text;
        std::optional<TcpEndpoint> expected;
        const char* error;
    };
    const Case cases[] = {
        {"printer.local:9101", TcpEndpoint{"printer.local", 9101}, ""},
        {"192.168.1.20", TcpEndpoint{"192.168.1.20", 9100}, ""},
        {"[::1]:515", TcpEndpoint{"::1", 515}, ""},
        {"[fe80::1%eth0]", TcpEndpoint{"fe80::1%eth0", 9100}, ""},
        {"host:0", TcpEndpoint{"host", 0}, ""},
        {"", std::nullopt, "names no host"},
        {":9100", std::nullopt, "names no host"},
        {"::1:9100", std::nullopt, "in brackets"},
        {"[::1", std::nullopt, "lacks the \"]\""},
        {"[::1]9100", std::nullopt, "expected \":port\""},
        {"host:65536", std::nullopt, "not a port number"},
        {"host:", std::nullopt, "not a port number"},
        {"host:-1", std::nullopt, "not a port number"},
        {"host name:1", std::nullopt, "not a host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // A text without a port gets RawPrintPort, which the cases show as 9100.
        EXPECT_EQ(ParseTcpEndpoint(c.text, TcpEndpoint::RawPrintPort, error), c.expected);
        // find("") is always 0, so for the accepted cases this only checks that parsing ran; the
        // error text is checked for the refused cases.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    // Passing no default port makes a bare host name an error.
    EXPECT_FALSE(ParseTcpEndpoint("host", std::nullopt, error));
    EXPECT_NE(error.find("names no port"), std::string::npos) << error;

    // An IPv6 host gets brackets when formatted, so the result parses back the same.
    EXPECT_EQ(FormatTcpEndpoint({"::1", 9100}), "[::1]:9100");
    EXPECT_EQ(FormatTcpEndpoint({"printer", 9100}), "printer:9100");
}

TEST(TcpConnection, FailsToConnectWithItsReason)
{
    TcpConnection connection;
    {
        const uint16_t port = TcpPeer::RefusingPort();
        const auto start = Clock::now();
        EXPECT_FALSE(connection.open({"127.0.0.1", port}));
        // A refused connection must fail at once, well within a second, and not wait for a
        // time-out.
        EXPECT_LT(MsSince(start), 1000);
        EXPECT_EQ(connection.lastError(), "127.0.0.1:" + std::to_string(port) + ": Connection refused");
    }
    {
        // The reserved .invalid domain never resolves, so this tests the lookup failure.
        EXPECT_FALSE(connection.open({"no-such-printer.invalid", 9100}));
        EXPECT_EQ(connection.lastError(), "no-such-printer.invalid:9100: host name not found");
    }
    {
        // A full accept queue leaves further connections unanswered, as a
        // printer that is switched off or behind a dropping firewall does.
        TcpPeer busy("127.0.0.1", 0);
        TcpConnection first;
        // The first connection fills the peer's accept queue, so the second gets no answer and
        // must give up after about its 300 ms limit.
        ASSERT_TRUE(first.open({"127.0.0.1", busy.port()}));
        const auto start = Clock::now();
        EXPECT_FALSE(connection.open({"127.0.0.1", busy.port()}, 300));
        EXPECT_GE(MsSince(start), 290);
        EXPECT_LT(MsSince(start), 2000);
        EXPECT_NE(connection.lastError().find("no answer within 1 s"), std::string::npos) << connection.lastError();
    }
    // After failed opens the connection is closed: writes take 0 bytes and bytesWaiting reports
    // -1.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(Write(connection, "x"), 0u);
    EXPECT_EQ(connection.bytesWaiting(), -1);
}

TEST(TcpConnection, CarriesBytesBothWaysOverIpv4AndIpv6)
{
    const bool ipv6 = TcpPeer::HasIpv6Loopback();
    for (const std::string host : {"127.0.0.1", "::1", "localhost"}) {
        SCOPED_TRACE(host);
        if (host == "::1" && !ipv6)
            continue;  // reported below
        // The name localhost is served by an IPv4 peer, so this case passes only if a connection
        // by name reaches the IPv4 loopback.
        TcpPeer peer(host == "localhost" ? "127.0.0.1" : host);
        TcpConnection connection;
        ASSERT_TRUE(connection.open({host, peer.port()})) << connection.lastError();
        ASSERT_TRUE(peer.accept());
        // Small writes go out at once, and a printer that vanishes is noticed.
        for (const auto& [level, option] : {std::pair<int, int>{IPPROTO_TCP, TCP_NODELAY}, {SOL_SOCKET, SO_KEEPALIVE}}) {
            int on = 0;
            socklen_t size = sizeof on;
            ASSERT_EQ(getsockopt(connection.fd(), level, option, reinterpret_cast<char*>(&on), &size), 0);
            EXPECT_NE(on, 0);
        }

        // One byte per write, as Print sends, then a block: all in order, and
        // the last bytes go out without any further call.
        const std::string data = Pattern(100000);
        for (size_t i = 0; i < 50000; ++i)
            ASSERT_EQ(connection.write(reinterpret_cast<const uint8_t*>(&data[i]), 1, 1000), 1u);
        ASSERT_EQ(Write(connection, data.substr(50000)), 50000u);
        EXPECT_EQ(peer.receive(data.size()), data);
        // bytesSent reaching the full size with no further call shows that no tail is held back
        // waiting for more data.
        EXPECT_TRUE(WaitUntil([&] { return connection.bytesSent() == data.size(); }, 1000));

        uint8_t buffer[64];
        // A read returns 0 when nothing has arrived, which differs from the negative result a
        // closed peer gives.
        EXPECT_EQ(connection.read(buffer, sizeof buffer), 0);
        EXPECT_FALSE(connection.waitForInput(50));
        ASSERT_TRUE(peer.send("Y\r\n"));
        EXPECT_TRUE(connection.waitForInput(2000));
        EXPECT_EQ(connection.bytesWaiting(), 3);
        ASSERT_EQ(connection.read(buffer, sizeof buffer), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "Y\r\n");
        // close returns the number of bytes dropped, so 0 means everything reached the peer.
        EXPECT_EQ(connection.close(), 0u);
    }
    if (!ipv6)
        GTEST_SKIP() << "this machine has no IPv6 loopback";
}

TEST(TcpConnection, APeerThatAcceptsAndNeverAnswersOrReads)
{
    TcpPeer peer;
    // Shrinking the peer's receive buffer makes the socket fill sooner, since the peer never
    // reads.
    peer.shrinkReceiveBuffer();
    TcpConnection connection;
    ASSERT_TRUE(connection.open({"127.0.0.1", peer.port()}));
    ASSERT_TRUE(peer.accept());

    auto start = Clock::now();
    EXPECT_FALSE(connection.waitForInput(200));
    EXPECT_GE(MsSince(start), 190);

    // The socket's buffers fill, then the queue; the write then gives up
    // after its time-out without progress and says how much went.
    const std::string page = Pattern(64 << 20);
    start = Clock::now();
    // 64 MiB is far more than the buffers hold, so the write must stop after 300 ms with no
    // progress and return a partial count.
    const size_t taken = Write(connection, page, 300);
    EXPECT_LT(taken, page.size());
    EXPECT_GT(taken, 0u);
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 10000);

    // Closing waits for the printer to take the rest, then drops it and says so.
    start = Clock::now();
    // With a 300 ms limit, close waits, then reports the untaken bytes; this is never more than
    // the write took.
    const uint64_t dropped = connection.close(300);
    EXPECT_GT(dropped, 0u);
    EXPECT_LE(dropped, taken);
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 3000);
}

TEST(TcpConnection, APeerThatHangsUpMidPageFailsTheWriteAtOnce)
{
    // Both an orderly close and a reset must end the write loop long before its 5000 ms limit.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        TcpPeer peer;
        TcpConnection connection;
        ASSERT_TRUE(connection.open({"127.0.0.1", peer.port()}));
        ASSERT_TRUE(peer.accept());

        std::thread printer([&] {
            peer.receive(100000);
            peer.closeClient(reset);
        });
        const std::string block = Pattern(1000);
        size_t written = 0;
        const auto start = Clock::now();
        // The loop writes 1000-byte blocks until one is taken short; the 256 MiB cap ends it even
        // if no write ever fails.
        while (written < (256u << 20) && Write(connection, block, 5000) == block.size())
            written += block.size();
        const long elapsed = MsSince(start);
        printer.join();
        EXPECT_LT(written, 256u << 20);
        // The peer read 100000 bytes before hanging up, so at least that many count as sent.
        EXPECT_GE(connection.bytesSent(), 100000u);
        EXPECT_LT(elapsed, 4000);  // well within the write's own time-out
        EXPECT_NE(connection.lastError().find("127.0.0.1:"), std::string::npos);
        // After the failure, further writes take nothing at once.
        EXPECT_EQ(Write(connection, block), 0u);
        // What the socket took and the printer never read cannot all be
        // known after a reset; closing must not wait for it either.
        const auto closing = Clock::now();
        connection.close();
        EXPECT_LT(MsSince(closing), 1000);
    }
}

TEST(TcpConnection, ReadsReportAPeerThatClosed)
{
    TcpPeer peer;
    TcpConnection connection;
    ASSERT_TRUE(connection.open({"127.0.0.1", peer.port()}));
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("last words"));
    peer.closeClient();
    ASSERT_TRUE(connection.waitForInput(2000));
    uint8_t buffer[64];
    EXPECT_EQ(connection.read(buffer, sizeof buffer), 10);
    EXPECT_TRUE([&] {
        // A read turns negative once the peer's close is seen after its data. Polling up to 100
        // times, 10 ms apart, allows for how late that close arrives.
        for (int i = 0; i < 100; ++i) {
            if (connection.read(buffer, sizeof buffer) < 0)
                return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }());
    EXPECT_EQ(connection.bytesWaiting(), -1);
    const auto start = Clock::now();
    EXPECT_FALSE(connection.waitForInput(100));
    // On a closed connection, waitForInput returns false only after its full 100 ms.
    EXPECT_GE(MsSince(start), 90);  // no spinning on a closed connection
    EXPECT_EQ(Write(connection, "after"), 0u);
    EXPECT_NE(connection.lastError().find("closed the connection"), std::string::npos) << connection.lastError();
}

TEST(TcpConnection, CloseDeliversEverythingToASlowReader)
{
    TcpPeer peer;
    TcpConnection connection;
    ASSERT_TRUE(connection.open({"127.0.0.1", peer.port()}));
    ASSERT_TRUE(peer.accept());
    const std::string data = Pattern(2 << 20);
    // The reader drains the 2 MiB in eight parts of 256 KiB with 20 ms pauses, so close(1000) has
    // to wait for a reader slower than the writer.
    auto reader = std::async(std::launch::async, [&] {
        std::string got;
        while (got.size() < data.size()) {
            const std::string part = peer.receive(std::min<size_t>(256 * 1024, data.size() - got.size()));
            if (part.empty())
                break;
            got += part;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return got;
    });
    ASSERT_EQ(Write(connection, data), data.size());
    // Since the slow reader finishes within the 1000 ms limit, close drops nothing and returns 0.
    EXPECT_EQ(connection.close(1000), 0u);
    EXPECT_EQ(reader.get(), data);
}

}  // namespace

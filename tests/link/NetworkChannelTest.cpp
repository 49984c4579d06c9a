// The network channel: what its address means, and what it tells about a
// printer that cannot be reached, never answers or hangs up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "TcpPeer.h"
#include "TestSupport.h"
#include "link/NetworkChannel.h"
#include "link/PortLink.h"

namespace {

// Builds a PortChoice in which only the address is set, everything else default.
PortChoice At(const std::string& address)
{
    PortChoice choice;
    choice.address = address;
    return choice;
}

size_t Write(Channel& channel, const std::string& bytes)
{
    // Allows the channel one second for the write and returns how many bytes it reports as
    // accepted.
    return channel.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000);
}

std::string ReadAll(Channel& channel)
{
    uint8_t buffer[1000];
    const int n = channel.read(buffer, sizeof buffer);
    // A single read of up to 1000 bytes; a zero or negative result gives an empty string, so no
    // input and a failed read look the same here.
    return n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)) : "";
}

TEST(NetworkChannel, AddressesThatCannotBeReachedSayWhy)
{
    // A loopback port from TcpPeer that refuses connections, so the refusal reason can be matched
    // exactly.
    const std::string refusing = "127.0.0.1:" + std::to_string(TcpPeer::RefusingPort());
    const struct {
        std::string address;
        std::string reason;
    } cases[] = {
        {refusing, refusing + ": Connection refused"},
        {"no-such-printer.invalid", "no-such-printer.invalid:9100: host name not found"},
        {"::1:9100", "in brackets"},
        {"printer:99999", "not a port number"},
        {"", "names no host"},
    };
    // One channel is reused for every case, so each failed open must leave it closed, writing
    // nothing and closing with 0.
    NetworkChannel channel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_FALSE(channel.open(At(c.address)));
        EXPECT_FALSE(channel.isOpen());
        EXPECT_NE(channel.lastError().find(c.reason), std::string::npos) << channel.lastError();
        EXPECT_EQ(Write(channel, "\x02k"), 0u);
        EXPECT_EQ(channel.close(0), 0u);
    }
}

TEST(NetworkChannel, APrinterThatNeverAnswers)
{
    TcpPeer peer;
    NetworkChannel channel;
    ASSERT_TRUE(channel.open(At("127.0.0.1:" + std::to_string(peer.port())))) << channel.lastError();
    EXPECT_EQ(channel.lastError(), "");
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(Write(channel, "\x02k"), 2u);
    // Nothing has been sent, so the wait runs its full 200 ms and finds no input.
    EXPECT_FALSE(channel.waitForInput(200));
    EXPECT_EQ(ReadAll(channel), "");
    // The peer reads the two bytes only now, confirming the write reached it even though no answer
    // came.
    EXPECT_EQ(peer.receive(2), "\x02k");
    EXPECT_EQ(channel.close(0), 0u);
}

TEST(NetworkChannel, DiscardsWaitingInputAndReportsAHangUp)
{
    const bool ipv6 = TcpPeer::HasIpv6Loopback();
    TcpPeer peer(ipv6 ? "::1" : "127.0.0.1");
    NetworkChannel channel;
    // The address is the peer's option text after its first four characters, so the same test
    // covers IPv6 or IPv4.
    ASSERT_TRUE(channel.open(At(peer.portOption().substr(4)))) << channel.lastError();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("stale answer"));
    ASSERT_TRUE(channel.waitForInput(2000));  // one segment: all of it is there
    channel.discardInput();
    // discardInput must have removed all of the stale answer, so no input shows up within 50 ms.
    EXPECT_FALSE(channel.waitForInput(50));

    ASSERT_TRUE(peer.send("Y"));
    ASSERT_TRUE(channel.waitForInput(2000));
    EXPECT_EQ(ReadAll(channel), "Y");

    EXPECT_FALSE(channel.lost());
    peer.closeClient();
    // After the peer hangs up, lost, a negative read, a zero-length write and a closed state are
    // each awaited in turn.
    EXPECT_TRUE(WaitUntil([&] { return channel.lost(); }));
    EXPECT_TRUE(WaitUntil([&] {
        uint8_t buffer[16];
        return channel.read(buffer, sizeof buffer) < 0;
    }));
    EXPECT_TRUE(WaitUntil([&] { return Write(channel, "x") == 0; }));
    EXPECT_FALSE(channel.isOpen());
    EXPECT_NE(channel.lastError().find("closed the connection"), std::string::npos) << channel.lastError();
    channel.close(0);
    // The skip comes last so every check above still runs over IPv4 before the test reports it was
    // skipped.
    if (!ipv6)
        GTEST_SKIP() << "this machine has no IPv6 loopback; ran over IPv4";
}

TEST(NetworkChannel, DrainWaitsForThePrinterAndDropsNothing)
{
    TcpPeer peer;
    peer.shrinkReceiveBuffer();
    NetworkChannel channel;
    ASSERT_TRUE(channel.open(At("127.0.0.1:" + std::to_string(peer.port())))) << channel.lastError();
    ASSERT_TRUE(peer.accept());

    // The printer reads nothing: what the write took stays unacknowledged.
    std::string page(32 << 20, 'x');
    // A repeating 0..250 pattern, so a lost or reordered byte shows up as a content mismatch.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>(i % 251);
    // With the peer not reading, the 300 ms time-out stops the write part-way through the 32 MiB
    // page.
    const size_t accepted = channel.write(reinterpret_cast<const uint8_t*>(page.data()), page.size(), 300);
    ASSERT_GT(accepted, 0u);
    ASSERT_LT(accepted, page.size());
    EXPECT_EQ(channel.droppedByFailedWrite(), 0u);  // a time-out drops nothing
    const auto start = std::chrono::steady_clock::now();
    // Returns the number of accepted bytes still unacknowledged; the bound checks it gives up
    // within three seconds.
    const uint64_t waiting = channel.drain();
    EXPECT_GT(waiting, 0u);
    EXPECT_LE(waiting, accepted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // Once the printer reads, every accepted byte arrives, in order.
    EXPECT_EQ(peer.receive(accepted, 30000), page.substr(0, accepted));
    // Once the peer has read everything, nothing waits, so drain reports 0.
    EXPECT_EQ(channel.drain(), 0u);
    EXPECT_EQ(channel.close(0), 0u);
}

}  // namespace

// Print writes one byte per call, which the link puts straight into the
// connection's transmit queue while it has room.  A printer that stops
// reading for a while fills the queue (the writes then wait for room), and
// one that hung up fails the next byte.
TEST(NetworkLink, OneByteWritesArriveWholeAndFailOnceThePrinterHungUp)
{
    TcpPeer peer;
    // A receive buffer of 64 KiB helps the 8 MiB page overflow the queue sooner.
    peer.shrinkReceiveBuffer(64 * 1024);
    PortLink link;
    ASSERT_TRUE(link.Open(NetworkPortChoice(TcpEndpoint{"127.0.0.1", peer.port()}, false)));
    link.PortType = PortNetwork;
    link.PortOpen = true;
    ASSERT_TRUE(peer.accept());

    // More than the queue and both sockets' largest buffers hold.
    std::string page(8 << 20, '\0');
    // A pattern of 253 values, so any lost, duplicated or reordered byte shows in the comparison.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>(i * 7 % 253);
    link.WriteTimeoutMs = 10000;
    auto writer = std::async(std::launch::async, [&] {
        size_t written = 0;
        // Stops at the first PortWrite that fails, so the returned count is how many bytes went
        // through.
        while (written < page.size() && link.PortWrite(reinterpret_cast<const uint8_t*>(&page[written]), 1))
            ++written;
        return written;
    });
    // Reading only 1 KiB and pausing 300 ms leaves the writer blocked on a full queue.
    std::string received = peer.receive(1024);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(writer.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the queue never filled";
    // Then the rest is read with a two-minute limit, which lets the writer finish.
    received += peer.receive(page.size() - received.size(), 120000);
    EXPECT_TRUE(received == page) << "received " << received.size() << " of " << page.size()
                                  << " bytes; the first difference at byte "
                                  << std::mismatch(received.begin(), received.end(), page.begin()).first - received.begin();
    // get waits for the writer; every byte must have been accepted.
    EXPECT_EQ(writer.get(), page.size());
    EXPECT_EQ(link.DrainOutput(), 0u);

    peer.closeClient();
    const uint8_t byte = 'x';
    // Writes sent right after the hang-up may still succeed, so the test waits until one fails,
    // then expects the next to fail as well.
    EXPECT_TRUE(WaitUntil([&] { return !link.PortWrite(&byte, 1); }));
    EXPECT_FALSE(link.PortWrite(&byte, 1));
    link.Close(PortNetwork);
}

// The transmit queue between a writing thread and a device's feeder: bytes
// come out whole and in order across the ring's wrap, a full or failed queue
// refuses, and a feeder that keeps going to sleep never misses a push.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sockets.h"
#include "platform/TransmitQueue.h"

namespace {

// Takes up to `most` bytes as a feeder does: the oldest piece, then the rest
// from the ring's start when the bytes lie across the wrap.
std::string Take(TransmitQueue& queue, size_t most)
{
    std::string taken;
    for (TransmitQueue::Piece piece = queue.oldest(); piece.size > 0 && taken.size() < most; piece = queue.oldest()) {
        const size_t n = std::min(piece.size, most - taken.size());
        taken.append(reinterpret_cast<const char*>(piece.data), n);
        queue.consume(n);
    }
    return taken;
}

size_t Push(TransmitQueue& queue, const std::string& bytes)
{
    return queue.pushSome(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Pattern(size_t size, size_t from)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

// The feeder's sleep: the wake-up signal, at most ms milliseconds.
void SleepOn(TransmitQueue& queue, int ms)
{
    sockets::PollFd wake{static_cast<decltype(wake.fd)>(queue.wakeSignal().fd()), POLLIN, 0};
    if (sockets::Poll(&wake, 1, ms) > 0)
        queue.wakeSignal().clear();
}

}  // namespace

TEST(TransmitQueue, BytesComeOutInOrderAcrossTheWrap)
{
    // Pushes and takes of uneven sizes walk a ring of 8 round several times;
    // a push larger than the room takes only what fits.
    const std::vector<std::pair<size_t, size_t>> rounds = {{5, 3}, {6, 7}, {8, 2}, {3, 8}, {7, 7}, {9, 5}, {1, 1}, {4, 8}};
    TransmitQueue queue(8);
    std::string pushed, taken;
    for (const auto& [push, take] : rounds) {
        const size_t room = queue.capacity() - queue.queued();
        const std::string bytes = Pattern(push, pushed.size());
        const size_t went = Push(queue, bytes);
        EXPECT_EQ(went, std::min(push, room));
        pushed += bytes.substr(0, went);
        taken += Take(queue, take);
        EXPECT_EQ(taken, pushed.substr(0, taken.size()));
        EXPECT_EQ(queue.queued(), pushed.size() - taken.size());
    }
    taken += Take(queue, queue.capacity());
    EXPECT_EQ(taken, pushed);
    EXPECT_EQ(queue.taken(), pushed.size());
}

TEST(TransmitQueue, AFullOrFailedQueueRefusesAndDroppingFreesItsRoom)
{
    TransmitQueue queue(4);
    for (uint8_t byte = 1; byte <= 4; ++byte)
        ASSERT_TRUE(queue.tryPushOne(byte, 700));
    EXPECT_FALSE(queue.tryPushOne(5, 700));
    EXPECT_EQ(queue.timeoutMs(), 700u);

    EXPECT_EQ(queue.dropAll(), 4u);
    EXPECT_EQ(queue.queued(), 0u);
    EXPECT_EQ(Push(queue, "\x06"), 1u);
    EXPECT_TRUE(queue.tryPushOne(7, 900));
    EXPECT_EQ(queue.timeoutMs(), 900u);
    EXPECT_EQ(Take(queue, 4), "\x06\x07");

    queue.fail();
    EXPECT_FALSE(queue.tryPushOne(8, 900));
    EXPECT_EQ(Push(queue, "more"), 0u);
    EXPECT_EQ(queue.queued(), 0u);
}

TEST(TransmitQueue, AWaiterLearnsOfAFailureAtOnce)
{
    TransmitQueue queue(4);
    ASSERT_EQ(Push(queue, "full"), 4u);
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.fail();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(queue.waitFor(std::chrono::seconds(20), [&] { return queue.room() > 0 || queue.failed(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    device.join();
}

// One byte at a time with pauses now and then, so the feeder keeps running
// dry: some pauses end while it lingers, some while it takes its second
// look, some once it sleeps until woken.  No byte may be left behind in the
// queue, and none may come out twice or out of order.
TEST(TransmitQueue, AFeederGoingToSleepNeverMissesAPush)
{
    TransmitQueue queue(64);
    std::string received;
    std::thread feeder([&] {
        while (!queue.stopping()) {
            if (queue.oldest().size == 0)
                queue.awaitBytes([&](int ms) { SleepOn(queue, ms); });
            received += Take(queue, queue.capacity());
        }
    });
    const std::vector<std::chrono::microseconds> pauses = {std::chrono::microseconds(20), std::chrono::microseconds(300),
                                                           std::chrono::milliseconds(5)};
    const std::string page = Pattern(10000, 0);
    const auto pushAll = [&] {
        for (size_t i = 0; i < page.size(); ++i) {
            const auto byte = reinterpret_cast<const uint8_t*>(&page[i]);
            if (!queue.tryPushOne(*byte, 1000) && queue.pushSome(byte, 1) == 0
                && !queue.waitFor(std::chrono::seconds(10), [&] { return queue.pushSome(byte, 1) == 1; }))
                return false;
            if (i % 97 == 0)
                std::this_thread::sleep_for(pauses[i / 97 % pauses.size()]);
        }
        return true;
    };
    EXPECT_TRUE(pushAll()) << "the feeder stopped taking bytes";
    // Every byte leaves the queue without another push to wake the feeder.
    EXPECT_TRUE(queue.waitFor(std::chrono::seconds(10), [&] { return queue.queued() == 0; }));
    queue.stop();
    feeder.join();
    EXPECT_EQ(received, page);
}

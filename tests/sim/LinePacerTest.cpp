/*
 * Checks LinePacer, which limits how many bytes a reader may take at a given baud rate. The tests
 * drive its allowance, consumed and readyAt on a simulated clock. They compare the bytes carried
 * with a tenth of the baud per second, check the burst saved up while idle and the wait it asks
 * for. A baud of 0 turns pacing off.
 */
#include <gtest/gtest.h>

#include "LinePacer.h"

namespace {

using Clock = LinePacer::Clock;
using namespace std::chrono_literals;

// Reads as greedily as the pacer allows, on a simulated clock, and returns
// how many bytes the line carried in `span`.
size_t GreedyReader(uint32_t baud, Clock::duration span, Clock::duration lateness = {})
{
    // Starts an hour past the clock's epoch on a made-up timeline, so no real time passes.
    const auto start = Clock::time_point{} + 1h;
    LinePacer pacer(baud, start);
    size_t total = 0;
    for (auto now = start; now < start + span;) {
        const size_t n = pacer.allowance(now);
        pacer.consumed(n);
        total += n;
        now = pacer.readyAt(now) + lateness;
        // Without lateness, a zero allowance still moves time on by 1 ns so the loop can't stall.
        if (n == 0 && lateness == Clock::duration{})
            now += 1ns;
    }
    return total;
}

TEST(LinePacer, UnpacedAllowsEverything)
{
    const auto now = Clock::now();
    LinePacer pacer(0, now);
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(pacer.allowance(now + 1s), SIZE_MAX);
    EXPECT_EQ(pacer.readyAt(now + 1s), now + 1s);
}

TEST(LinePacer, CarriesTheLineRate)
{
    for (uint32_t baud : {2400u, 9600u, 115200u, 921600u}) {
        SCOPED_TRACE(baud);
        const double expected = baud / 10.0 * 10;  // ten seconds of line
        const double carried = static_cast<double>(GreedyReader(baud, 10s));
        EXPECT_NEAR(carried, expected, expected * 0.01);
    }
}

TEST(LinePacer, LateReaderLosesNoLineTimeWithinTheBurst)
{
    const double expected = 92160.0 * 10;
    EXPECT_NEAR(static_cast<double>(GreedyReader(921600, 10s, 20ms)), expected, expected * 0.01);
}

TEST(LinePacer, IdleLineSavesUpOnlyAShortBurst)
{
    const auto start = Clock::now();
    LinePacer pacer(9600, start);
    const size_t afterIdle = pacer.allowance(start + 10s);
    EXPECT_GE(afterIdle, 1u);
    EXPECT_LE(afterIdle, 960u / 10) << "at most a tenth of a second of line";
}

TEST(LinePacer, WaitsAboutAMillisecondOfLineOrOneByte)
{
    const auto start = Clock::now();
    LinePacer slow(2400, start);
    // At 2400 baud a byte takes 1/240 s, longer than a millisecond, so the wait is one byte.
    EXPECT_NEAR(std::chrono::duration<double>(slow.readyAt(start) - start).count(), 1 / 240.0, 1e-6);
    LinePacer fast(921600, start);
    const auto wait = fast.readyAt(start) - start;
    EXPECT_GT(wait, 900us);
    EXPECT_LT(wait, 1100us);
}

}  // namespace

#pragma once
// Paces reading so that a program writing to the virtual printer sees a
// serial line of a given rate: a token bucket of bytes on the monotonic
// clock.  The bucket holds at most a short burst, so an idle line does not
// save up credit for a long gulp later.
#include <chrono>
#include <cstddef>
#include <cstdint>

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // baud 0: unpaced.  A byte takes ten bit times (start, eight data, stop).
    explicit LinePacer(uint32_t baud = 0, Clock::time_point now = Clock::now());

    void setRate(uint32_t baud, Clock::time_point now);
    bool paced() const { return bytesPerSecond_ > 0; }

    // Bytes that may be taken now; SIZE_MAX when unpaced.
    size_t allowance(Clock::time_point now);
    void consumed(size_t bytes);
    // When a worthwhile read (about a millisecond of line time, at least one
    // byte) will be allowed; `now` when it already is or when unpaced.
    Clock::time_point readyAt(Clock::time_point now);

private:
    void refill(Clock::time_point now);

    double bytesPerSecond_ = 0;
    double burst_ = 0;     // bucket size in bytes
    double minRead_ = 0;   // smallest read worth waking up for
    double credit_ = 0;
    Clock::time_point last_;
};

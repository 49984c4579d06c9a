#include "LinePacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Long enough to ride out a scheduling hiccup of the reading thread without
// losing line time, short enough to look like a line rather than a burst.
constexpr double BurstSeconds = 0.05;
constexpr double WakeSeconds = 0.001;
}  // namespace

LinePacer::LinePacer(uint32_t baud, Clock::time_point now)
{
    setRate(baud, now);
}

void LinePacer::setRate(uint32_t baud, Clock::time_point now)
{
    bytesPerSecond_ = baud / 10.0;
    burst_ = std::max(1.0, bytesPerSecond_ * BurstSeconds);
    minRead_ = std::max(1.0, std::floor(bytesPerSecond_ * WakeSeconds));
    credit_ = 0;
    last_ = now;
}

void LinePacer::refill(Clock::time_point now)
{
    if (now <= last_)
        return;
    const double elapsed = std::chrono::duration<double>(now - last_).count();
    credit_ = std::min(burst_, credit_ + elapsed * bytesPerSecond_);
    last_ = now;
}

size_t LinePacer::allowance(Clock::time_point now)
{
    if (!paced())
        return std::numeric_limits<size_t>::max();
    refill(now);
    return static_cast<size_t>(credit_);
}

void LinePacer::consumed(size_t bytes)
{
    if (paced())
        credit_ -= static_cast<double>(bytes);
}

LinePacer::Clock::time_point LinePacer::readyAt(Clock::time_point now)
{
    if (!paced())
        return now;
    refill(now);
    const double missing = minRead_ - credit_;
    if (missing <= 0)
        return now;
    return now + std::chrono::ceil<Clock::duration>(
                     std::chrono::duration<double>(missing / bytesPerSecond_));
}

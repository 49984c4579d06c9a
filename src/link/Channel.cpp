/*
 * Default wait: sleeps the whole time-out (negative counts as zero), then says true.
 */
#include "link/Channel.h"

#include <algorithm>
#include <chrono>
#include <thread>

bool Channel::waitForInput(int timeoutMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    return true;
}

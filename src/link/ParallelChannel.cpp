#include "link/ParallelChannel.h"

#include <chrono>

namespace {

constexpr uint8_t StatusNotBusy = 0x80;
constexpr uint8_t StatusPaperEnd = 0x20;
constexpr uint8_t StatusNoError = 0x08;
constexpr uint8_t ControlStrobeActive = 0x0D;
constexpr uint8_t ControlStrobeInactive = 0x0C;

}  // namespace

ParallelChannel::ParallelChannel(ParallelRegisters& registers)
    : registers_(registers)
{
}

bool ParallelChannel::open(const PortChoice& choice)
{
    base_.store(choice.lptBase, std::memory_order_relaxed);
    // A port that is not there would otherwise take every byte into the
    // void, or hold a download until its time-out.
    lastError_ = registers_.claim(choice.lptBase);
    open_.store(lastError_.empty());
    return lastError_.empty();
}

size_t ParallelChannel::write(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    for (size_t i = 0; i < count; ++i) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!LptReady()) {
            if (Clock::now() > deadline)
                return i;
        }
        LptStrobe(data[i]);
    }
    return count;
}

size_t ParallelChannel::close(uint32_t)
{
    open_.store(false);
    return 0;
}

bool ParallelChannel::LptReady()
{
    // Each line is read afresh, so a printer that changes state between the
    // tests is judged on its latest word.
    const uint16_t status = base_.load(std::memory_order_relaxed) + 1;
    if (!(registers_.readRegister(status) & StatusNotBusy))
        return false;
    if (!(registers_.readRegister(status) & StatusNoError))
        return false;
    return !(registers_.readRegister(status) & StatusPaperEnd);
}

void ParallelChannel::LptStrobe(uint8_t value)
{
    const uint16_t base = base_.load(std::memory_order_relaxed);
    registers_.writeRegister(base, value);
    registers_.writeRegister(base + 2, ControlStrobeActive);
    registers_.writeRegister(base + 2, ControlStrobeInactive);
}

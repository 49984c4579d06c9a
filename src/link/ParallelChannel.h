#pragma once
// The parallel port as a channel: one byte at a time, each when the printer
// is ready (not busy, no error, paper present), strobed into it.  It has no
// way back: reads are always empty.
#include <atomic>
#include <memory>

#include "link/Channel.h"
#include "platform/ParallelRegisters.h"

class ParallelChannel final : public Channel {
public:
    explicit ParallelChannel(ParallelRegisters& registers);

    // Claims the port at choice.lptBase; false, with the reason, when the
    // port is missing or held by another program.
    bool open(const PortChoice& choice) override;
    bool isOpen() const override { return open_.load(); }
    // Writes byte by byte; the deadline of each byte is timeoutMs from its start.
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int read(uint8_t*, size_t) override { return 0; }
    size_t close(uint32_t timeoutMs) override;
    std::string lastError() const override { return lastError_; }

    bool LptReady();
    void LptStrobe(uint8_t value);
    uint16_t LptBase() const { return base_.load(std::memory_order_relaxed); }

private:
    ParallelRegisters& registers_;
    std::atomic<uint16_t> base_{0};
    std::atomic<bool> open_{false};
    std::string lastError_;  // written by open() only
};

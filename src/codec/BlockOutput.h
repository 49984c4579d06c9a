#pragma once
// Builds a conversion's output block by block, so that the per-character steps
// write through a plain pointer: a 4 MiB page costs no per-character checks.
#include "codec/ByteString.h"

#include <algorithm>
#include <cstddef>

// The most input characters one step consumes (an escape), and how far past
// its output a step may write scratch characters (whole 8-byte copies).
inline constexpr std::size_t kMaxStepInput = 6;
inline constexpr std::size_t kStepScratch = 8;

// Calls `step(input, i, out)` until the input is used up.  A step reads from
// position i, writes through `out` (a pointer into the output's characters)
// and advances it, and returns the position after what it consumed; it writes
// at most `maxOutputPerInput` characters per character consumed, plus scratch.
template <class Output = ByteString, class Input, class Step>
Output ConvertInBlocks(Input input, std::size_t maxOutputPerInput, Step step)
{
    constexpr std::size_t kBlock = 4096;
    // The space reserved at once: pages are only touched as they are written,
    // and growing by copies costs more than a conversion.  Only outputs longer
    // than six characters per input character (typed characters written as
    // escapes) ever grow.
    constexpr std::size_t kReservedPerInput = 6;
    const std::size_t n = static_cast<std::size_t>(input.size());
    Output out;
    out.reserve((n + kMaxStepInput) * std::min(maxOutputPerInput, kReservedPerInput) + kStepScratch);
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t end = std::min(n, i + kBlock);
        out.resize(used + (end - i + kMaxStepInput) * maxOutputPerInput + kStepScratch);
        auto* const begin = out.data() + used;
        auto* write = begin;
        while (i < end)
            i = step(input, i, write);
        used += static_cast<std::size_t>(write - begin);
    }
    out.resize(used);
    return out;
}

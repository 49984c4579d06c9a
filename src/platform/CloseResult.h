#pragma once
// What closing a connection came to: whether the close itself succeeded and
// how many bytes that writes had accepted never left for the printer.
#include <cstdint>

struct CloseResult {
    bool closed = false;
    uint64_t unsentBytes = 0;
};

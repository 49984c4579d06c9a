#pragma once
// What closing a connection came to: whether the close itself succeeded and
// how many bytes that writes had accepted never left for the printer.
#include <cstdint>

struct CloseResult {
    bool closed = false;
    uint64_t unsentBytes = 0;
};

#include <string>

// How the windows and the command line tell of bytes a close had to drop.
inline std::string UnsentBytesText(uint64_t unsentBytes)
{
    return std::to_string(unsentBytes) + " bytes were not sent";
}

#pragma once
// What closing a connection came to: whether the close itself succeeded and
// how many bytes that writes had accepted never left for the printer.
#include <cstdint>

struct CloseResult {
    bool closed = false;
    uint64_t unsentBytes = 0;
};

// The part of a close that concerns a transmit queue: what writes accepted
// goes out unless the line has stopped taking bytes; only then is the rest
// thrown away, and counted.  Returns the bytes that never left.
template <class Transmitter>
uint64_t DeliverOrDrop(Transmitter& transmitter)
{
    const uint64_t unsent = transmitter.drain();
    if (unsent == 0)
        return 0;
    const uint64_t dropped = transmitter.purge();
    return unsent > dropped ? unsent : dropped;
}

#pragma once
// What the printer sends, written out as it arrives (lumetra-cli listen):
// escape text or a hex view, by the receive area's rules.  Bytes arrive in pieces, and a piece may end in
// the middle of what the codec renders as one unit (CR LF, a double-byte
// character, a '<' that looks like an escape), so the rendering of the last
// few bytes waits for the next piece.  The output read back as escape text
// (or hex view) always gives exactly the bytes received.
#include "codec/ByteString.h"

class ReceivedStream {
public:
    explicit ReceivedStream(bool hexView) : hex_(hexView) {}

    // The text for `bytes` that no later byte can change.
    ByteString append(ByteView bytes);
    // The text for everything still held back, for when the line is quiet.
    // A held byte that a later one could join is written so that it cannot
    // join anything.
    ByteString flush();
    // The text for everything still held back when nothing more will come.
    ByteString finish();

private:
    bool hex_;
    ByteString pending_;  // received, not yet shown
};

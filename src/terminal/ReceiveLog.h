#pragma once
// What the receive area holds: every byte received since it was last emptied,
// and its rendering as escape text or as a hex view.  The bytes are kept, so
// switching the view and saving never depend on the shown text, and a reply
// always lands at the end of the area, whole, whatever the caret does.
#include "codec/ByteString.h"

class ReceiveLog {
public:
    // How the shown text changes: drop its last `dropChars` characters, then
    // append `text`.  Dropped characters are always plain ASCII escapes or
    // hex pairs (never a line break), so they count alike in any encoding.
    struct Change {
        size_t dropChars = 0;
        ByteString text;
    };

    // Adds received bytes at the end.
    Change append(ByteView bytes);
    // The whole shown text in the current view.
    ByteString render() const;

    void setHexView(bool hex);
    bool hexView() const { return hex_; }
    const ByteString& bytes() const { return bytes_; }
    void clear();

    // The rendering of received bytes in either view.
    static ByteString Render(ByteView bytes, bool hexView);
    // How many bytes at the end of `open` may still be shown differently once
    // more bytes arrive.  `open` starts where a shown unit starts, as both
    // renderings read left to right.
    static size_t OpenTail(ByteView open, bool hexView);

private:
    void settle();

    ByteString bytes_;
    bool hex_ = false;
    // Bytes before `settled_` are shown for good.  The few after it may still
    // join the next bytes (CR before LF, a lead byte before its trail, the
    // start of a spelled escape) and are shown provisionally, in
    // `provisionalChars_` plain ASCII characters.
    size_t settled_ = 0;
    size_t provisionalChars_ = 0;
};

// The hex view of received bytes: "HH " per byte, with each CR LF pair shown
// as a line break, as TextToHex shows it.
ByteString ReceivedBytesToHex(ByteView bytes);

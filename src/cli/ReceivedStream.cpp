#include "cli/ReceivedStream.h"

#include <algorithm>

#include "codec/EscapeForm.h"
#include "codec/stringoperation.h"

namespace {

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) > 0x80; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// True while `tail`, which starts with '<' and is shorter than an escape,
// may still grow into one: "<", "<\", "<\x", "<\x4", "<\x41".
bool MayBecomeEscape(ByteView tail)
{
    for (size_t i = 1; i < tail.size(); ++i) {
        const char c = tail[i];
        const bool fits = i == 1 ? c == '\\' : i == 2 ? (c == 'x' || c == 'X') : IsHexDigit(c);
        if (!fits)
            return false;
    }
    return true;
}

}  // namespace

ByteString ReceivedStream::render(ByteView bytes) const
{
    // The hex view shows CR LF as a line break, as the receive area does.
    const ByteString text = BytesToText(bytes);
    return hex_ ? TextToHex(text) : text;
}

// How much of pending_ renders the same whatever follows it.  Each rule can
// only move the end back, and a moved end may open another, so they repeat
// until none applies.
size_t ReceivedStream::settledLength() const
{
    for (size_t end = pending_.size();;) {
        size_t settled = end;
        if (settled > 0 && pending_[settled - 1] == '\r')  // CR LF is one line break
            --settled;
        if (!hex_) {
            // A '<' may start an escape with the five bytes after it.
            for (size_t open = settled - std::min<size_t>(settled, kEscapeLength - 1); open < settled; ++open) {
                if (pending_[open] == '<' && MayBecomeEscape(ByteView(pending_).substr(open, settled - open))) {
                    settled = open;
                    break;
                }
            }
            // Double-byte characters pair left to right: an odd run leaves its last alone.
            size_t run = 0;
            while (run < settled && IsLeadByte(pending_[settled - 1 - run]))
                ++run;
            settled -= run % 2;
        }
        if (settled == end)
            return end;
        end = settled;
    }
}

ByteString ReceivedStream::append(ByteView bytes)
{
    pending_.append(bytes);
    const size_t settled = settledLength();
    ByteString text = render(ByteView(pending_).substr(0, settled));
    pending_.erase(0, settled);
    return text;
}

ByteString ReceivedStream::finish()
{
    ByteString text = render(pending_);
    pending_.clear();
    return text;
}

ByteString ReceivedStream::flush()
{
    const size_t settled = settledLength();
    ByteString text = render(ByteView(pending_).substr(0, settled));
    // Each held byte alone, and a '<' as its escape, so that nothing after
    // it can make it part of an escape.
    for (const char byte : ByteView(pending_).substr(settled)) {
        if (byte == '<' && !hex_) {
            char escape[kEscapeLength];
            WriteEscape(escape, static_cast<unsigned char>(byte));
            text.append(escape, kEscapeLength);
        } else {
            text += render(ByteView(&byte, 1));
        }
    }
    pending_.clear();
    return text;
}

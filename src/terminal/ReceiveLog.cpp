/*
 * Keeps every received byte and renders it as escape text or hex view. Each append re-renders the
 * bytes from `settled_` to the end. The Change it returns drops the provisional characters shown
 * last time. settle then asks OpenTail how many trailing bytes may still render differently, moves
 * `settled_` before them, and records how many characters they took. setHexView re-renders from
 * the start, and clear empties everything.
 */
#include "terminal/ReceiveLog.h"

#include "codec/stringoperation.h"

namespace {

constexpr size_t EscapeLength = 6;  // "<\xHH>"

bool IsLeadByte(char c)
{
    // Bytes 0x81 and above count as lead bytes of a double-byte character.
    return static_cast<unsigned char>(c) >= 0x81;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// `piece` is the start of "<\xHH>", short of its end.
bool CouldBeginEscape(ByteView piece)
{
    const auto fits = [&](size_t i, auto matches) { return i >= piece.size() || matches(piece[i]); };
    // Each position that is present must match. For example, "<\x4" fits, while "<\xG" fails at
    // its fourth byte.
    return piece.size() < EscapeLength && piece[0] == '<'
        && fits(1, [](char c) { return c == '\\'; })
        && fits(2, [](char c) { return c == 'x' || c == 'X'; })
        && fits(3, IsHexDigit) && fits(4, IsHexDigit);
}

} // namespace

ByteString ReceivedBytesToHex(ByteView bytes)
{
    ByteString hex;
    hex.reserve(bytes.size() * 3);
    size_t lineStart = 0;
    // Each CR LF pair is kept as a real line break, and the pieces between pairs are converted
    // separately. For example, "A\r\nB" gives BytesToHex("A"), then "\r\n", then BytesToHex("B").
    for (size_t crlf = bytes.find("\r\n"); crlf != ByteView::npos; crlf = bytes.find("\r\n", lineStart)) {
        hex += BytesToHex(bytes.substr(lineStart, crlf - lineStart));
        hex += "\r\n";
        lineStart = crlf + 2;
    }
    hex += BytesToHex(bytes.substr(lineStart));
    return hex;
}

ByteString ReceiveLog::Render(ByteView bytes, bool hexView)
{
    return hexView ? ReceivedBytesToHex(bytes) : BytesToText(bytes);
}

ReceiveLog::Change ReceiveLog::append(ByteView bytes)
{
    // dropChars comes from the previous settle: the characters rendered for the bytes that were
    // held back.
    Change change{provisionalChars_, {}};
    bytes_.append(bytes);
    // The held-back bytes are rendered again, now together with the new bytes.
    change.text = Render(ByteView(bytes_).substr(settled_), hex_);
    settle();
    return change;
}

size_t ReceiveLog::OpenTail(ByteView open, bool hexView)
{
    if (open.empty())
        return 0;
    if (open.back() == '\r')
        return 1;  // may become a line break
    // In hex view only a CR can render differently later.
    if (hexView)
        return 0;
    if (IsLeadByte(open.back())) {
        // Lead bytes pair left to right: an odd run at the end leaves the last alone.
        size_t run = 0;
        // Counts the run of lead bytes at the end. Three lead bytes give a run of 3, so 1 byte is
        // held.
        while (run < open.size() && IsLeadByte(open[open.size() - 1 - run]))
            ++run;
        return run % 2;
    }
    // A '<' that may yet spell an escape with what follows is shown escaped then.
    for (size_t length = 1; length < EscapeLength && length <= open.size(); ++length) {
        if (CouldBeginEscape(open.substr(open.size() - length)))
            return length;
    }
    return 0;
}

void ReceiveLog::settle()
{
    const ByteView open = ByteView(bytes_).substr(settled_);
    const size_t tail = OpenTail(open, hex_);
    settled_ = bytes_.size() - tail;
    // The size in bytes equals the character count, because provisional text is plain ASCII.
    provisionalChars_ = Render(open.substr(open.size() - tail), hex_).size();
}

ByteString ReceiveLog::render() const
{
    return Render(bytes_, hex_);
}

void ReceiveLog::setHexView(bool hex)
{
    hex_ = hex;
    // After a view switch, every byte is rendered again from the start.
    settled_ = 0;
    settle();
}

void ReceiveLog::clear()
{
    bytes_.clear();
    settled_ = 0;
    provisionalChars_ = 0;
}

#include "codec/stringoperation.h"

#include "codec/EscapeForm.h"

#include <array>
#include <climits>

namespace {

using Byte = unsigned char;

constexpr Byte kCR = 0x0D;
constexpr Byte kLF = 0x0A;
constexpr Byte kLastControl = 0x1F;
constexpr Byte kLastPlain = 0x80;

constexpr int kBadCharacter = -1;
constexpr int kLongGroup = -2;

constexpr std::array<signed char, 256> MakeDigitValues()
{
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int d = 0; d < 10; ++d)
        values['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
        values['A' + d] = static_cast<signed char>(10 + d);
        values['a' + d] = static_cast<signed char>(10 + d);
    }
    return values;
}
constexpr std::array<signed char, 256> kDigitValue = MakeDigitValues();

Byte ByteAt(ByteView s, std::size_t i) { return static_cast<Byte>(s[i]); }
bool IsHexDigit(char c) { return kDigitValue[static_cast<Byte>(c)] >= 0; }
int DigitValue(char c) { return kDigitValue[static_cast<Byte>(c)]; }
bool IsHigh(Byte b) { return b > kLastPlain; }

bool LineBreakAt(ByteView s, std::size_t i)
{
    return s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
}

// The six characters from i read as one escape: '<', '\', 'x' or 'X', two
// digits of either case, '>'.
bool EscapeAt(ByteView s, std::size_t i)
{
    return s.size() - i >= kEscapeLength && s[i] == '<' && s[i + 1] == '\\'
        && (s[i + 2] == 'x' || s[i + 2] == 'X') && IsHexDigit(s[i + 3]) && IsHexDigit(s[i + 4])
        && s[i + 5] == '>';
}

void AppendEscape(ByteString& out, Byte b)
{
    char escape[kEscapeLength];
    WriteEscape(escape, b);
    out.append(escape, kEscapeLength);
}

void AppendHexPair(ByteString& out, Byte b)
{
    out.push_back(kUpperHexDigits[b >> 4]);
    out.push_back(kUpperHexDigits[b & 0x0F]);
    out.push_back(' ');
}

// Walks escape text token by token, as TextToBytes and TextToHex both read it:
// a CR LF pair, a complete escape (its two digit characters), or one other character.
template <class OnLineBreak, class OnEscape, class OnCharacter>
void ScanEscapeText(ByteView text, OnLineBreak onLineBreak, OnEscape onEscape, OnCharacter onCharacter)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (LineBreakAt(text, i)) {
            onLineBreak();
            i += 2;
        } else if (EscapeAt(text, i)) {
            onEscape(text[i + 3], text[i + 4]);
            i += kEscapeLength;
        } else {
            onCharacter(ByteAt(text, i));
            i += 1;
        }
    }
}

// How the conversions into escape text write a high byte that is followed by 80.
// Both forms read back as the same bytes; BytesToText escapes it, HexToText
// keeps it raw.
enum class HighBefore80 { Escape, Raw };

// Bytes to escape text.  A '<' that would start an escape together with the
// bytes after it is itself escaped, so every byte string reads back unchanged.
ByteString EscapeText(ByteView bytes, HighBefore80 highBefore80)
{
    ByteString out;
    out.reserve(bytes.size() * kEscapeLength);
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const Byte b = ByteAt(bytes, i);
        if (b == kCR && i + 1 < n && ByteAt(bytes, i + 1) == kLF) {
            out.append("\r\n", 2);
            i += 2;
        } else if (b <= kLastControl) {
            AppendEscape(out, b);
            i += 1;
        } else if (b <= kLastPlain) {
            if (b == '<' && EscapeAt(bytes, i))
                AppendEscape(out, b);
            else
                out.push_back(static_cast<char>(b));
            i += 1;
        } else if (i + 1 < n && IsHigh(ByteAt(bytes, i + 1))) {
            out.append(bytes.data() + i, 2);  // one double-byte character
            i += 2;
        } else if (highBefore80 == HighBefore80::Raw && i + 1 < n && ByteAt(bytes, i + 1) == kLastPlain) {
            out.push_back(static_cast<char>(b));
            i += 1;
        } else {
            AppendEscape(out, b);
            i += 1;
        }
    }
    return out;
}

}  // namespace

ByteString TextToBytes(ByteView text)
{
    ByteString out;
    out.reserve(text.size());
    ScanEscapeText(
        text, [&] { out.append("\r\n", 2); },
        [&](char high, char low) { out.push_back(static_cast<char>(DigitValue(high) * 16 + DigitValue(low))); },
        [&](Byte b) { out.push_back(static_cast<char>(b)); });
    return out;
}

ByteString BytesToText(ByteView bytes)
{
    return EscapeText(bytes, HighBefore80::Escape);
}

ByteString BytesToHex(ByteView bytes)
{
    ByteString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes)
        AppendHexPair(out, static_cast<Byte>(c));
    return out;
}

ByteString TextToHex(ByteView text)
{
    ByteString out;
    out.reserve(text.size() * 3);
    ScanEscapeText(
        text, [&] { out.append("\r\n", 2); },
        [&](char high, char low) {
            out.push_back(kUpperHexDigits[DigitValue(high)]);
            out.push_back(kUpperHexDigits[DigitValue(low)]);
            out.push_back(' ');
        },
        [&](Byte b) { AppendHexPair(out, b); });
    return out;
}

int CompactHex(ByteView hexView, ByteString& compact)
{
    compact.clear();
    // The result carries the compact length, which is at most one more than
    // the input's; a longer input could not be reported.
    if (hexView.size() >= static_cast<std::size_t>(INT_MAX))
        return kBadCharacter;
    compact.reserve(hexView.size() + 1);

    std::size_t digits = 0;  // in the group being read
    // Ends a group: a single digit gets a leading "0", more than two are refused.
    auto closeGroup = [&] {
        if (digits == 1) {
            const char digit = compact.back();
            compact.back() = '0';
            compact.push_back(digit);
        }
        const bool ok = digits <= 2;
        digits = 0;
        return ok;
    };
    auto fail = [&](int result) {
        compact.clear();
        return result;
    };

    const std::size_t n = hexView.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = hexView[i];
        if (c == ' ') {
            if (!closeGroup())
                return fail(kLongGroup);
        } else if (LineBreakAt(hexView, i)) {
            if (!closeGroup())
                return fail(kLongGroup);
            compact.append("\r\n", 2);
            ++i;
        } else if (IsHexDigit(c)) {
            compact.push_back(kUpperHexDigits[DigitValue(c)]);
            ++digits;
        } else {
            // A CR or LF outside a CR LF pair cannot come from an edit control: refused too.
            return fail(kBadCharacter);
        }
    }
    if (!closeGroup())  // the last group, as if a space followed it
        return fail(kLongGroup);
    return static_cast<int>(compact.size());
}

// Compact hex is upper-case digit pairs and CR LF pairs.  Anything else still
// converts, without reading past the end: a character that is no digit counts
// as 0, and a final character without a partner is read with a second digit 0.
ByteString HexToBytes(ByteView compact)
{
    ByteString out;
    out.reserve(compact.size());
    const std::size_t n = compact.size();
    std::size_t i = 0;
    while (i < n) {
        if (LineBreakAt(compact, i)) {
            out.append("\r\n", 2);
        } else {
            const int high = DigitValue(compact[i]);
            const int low = i + 1 < n ? DigitValue(compact[i + 1]) : 0;
            out.push_back(static_cast<char>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low)));
        }
        i += 2;
    }
    return out;
}

// The pair rules of compact hex to escape text are those of bytes to escape
// text: a line break and the pairs 0D 0A both stand for the bytes 0D 0A, and
// only a high byte before 80 is written differently.
ByteString HexToText(ByteView compact)
{
    return EscapeText(HexToBytes(compact), HighBefore80::Raw);
}

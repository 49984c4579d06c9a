#include "codec/stringoperation.h"

#include "codec/BlockOutput.h"
#include "codec/EscapeForm.h"

#include <array>
#include <climits>
#include <cstring>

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

// A byte's text in one of the forms, padded so that one 8-byte copy writes it.
struct Piece {
    char text[kStepScratch];
    std::size_t length;
};

constexpr std::array<Piece, 256> MakeHexPairs()
{
    std::array<Piece, 256> pieces{};
    for (int b = 0; b < 256; ++b)
        pieces[b] = {{kUpperHexDigits[b >> 4], kUpperHexDigits[b & 0x0F], ' '}, 3};
    return pieces;
}
constexpr std::array<Piece, 256> kHexPair = MakeHexPairs();

constexpr Piece EscapePiece(int b)
{
    Piece piece{{}, kEscapeLength};
    WriteEscape(piece.text, static_cast<Byte>(b));
    return piece;
}

// How a byte appears in escape text: [0] by itself (itself, or its escape when
// it is a control or a high byte), [1] as it stands (within a CR LF pair or a
// double-byte character).
using TextPieces = std::array<std::array<Piece, 256>, 2>;

constexpr TextPieces MakeTextPieces()
{
    TextPieces pieces{};
    for (int b = 0; b < 256; ++b) {
        const Piece asItStands = {{static_cast<char>(b)}, 1};
        pieces[0][b] = b <= kLastControl || b > kLastPlain ? EscapePiece(b) : asItStands;
        pieces[1][b] = asItStands;
    }
    return pieces;
}
constexpr TextPieces kTextPiece = MakeTextPieces();
constexpr Piece kEscapedOpen = EscapePiece('<');

Byte ByteAt(ByteView s, std::size_t i) { return static_cast<Byte>(s[i]); }
bool IsHexDigit(char c) { return kDigitValue[static_cast<Byte>(c)] >= 0; }
int DigitValue(char c) { return kDigitValue[static_cast<Byte>(c)]; }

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

void Put(char*& out, const Piece& piece)
{
    std::memcpy(out, piece.text, kStepScratch);
    out += piece.length;
}

void PutLineBreak(char*& out)
{
    *out++ = '\r';
    *out++ = '\n';
}

// How the conversions into escape text write a high byte that is followed by 80.
// Both forms read back as the same bytes; BytesToText escapes it, HexToText
// keeps it raw.
enum class HighBefore80 { Escape, Raw };

// What decides whether a byte stands as it is in escape text.
enum ByteFlag : unsigned { kHighFlag = 1, kCRFlag = 2, kLFFlag = 4, k80Flag = 8 };

constexpr std::array<unsigned char, 256> MakeByteFlags()
{
    std::array<unsigned char, 256> flags{};
    for (int b = kLastPlain + 1; b < 256; ++b)
        flags[b] = kHighFlag;
    flags[kCR] = kCRFlag;
    flags[kLF] = kLFFlag;
    flags[kLastPlain] = k80Flag;
    return flags;
}
constexpr std::array<unsigned char, 256> kByteFlags = MakeByteFlags();

// Bytes to escape text.  A '<' that would start an escape together with the
// bytes after it is itself escaped, so every byte string reads back unchanged.
//
// Every byte is written on its own, either as it stands or by itself (itself,
// or its escape): a CR LF pair and both bytes of a double-byte character stand
// as they are.  The choice is computed with bit operations, byte by byte, with
// only "second byte of a character" and "after a CR" carried along: in mixed
// data no branch predictor could guess it.
ByteString EscapeText(ByteView bytes, HighBefore80 highBefore80)
{
    const unsigned rawHighBefore80 = highBefore80 == HighBefore80::Raw ? 1 : 0;
    return ConvertInBlocks(bytes, kEscapeLength,
                           [rawHighBefore80, secondOfPair = 0u, afterCR = 0u](ByteView in, std::size_t i, char*& out) mutable {
        const Byte b = ByteAt(in, i);
        const unsigned flags = kByteFlags[b];
        const unsigned nextFlags = i + 1 < in.size() ? kByteFlags[ByteAt(in, i + 1)] : 0u;
        const unsigned firstOfPair = ~secondOfPair & flags & nextFlags & kHighFlag;
        const unsigned lineBreak = ((flags / kCRFlag) & (nextFlags / kLFFlag) & 1) | (afterCR & (flags / kLFFlag) & 1);
        const unsigned highBefore80Raw = rawHighBefore80 & flags & (nextFlags / k80Flag) & 1;
        const unsigned asItStands = secondOfPair | firstOfPair | lineBreak | highBefore80Raw;
        secondOfPair = firstOfPair;
        afterCR = (flags / kCRFlag) & 1;
        if (b == '<' && EscapeAt(in, i))
            Put(out, kEscapedOpen);
        else
            Put(out, kTextPiece[asItStands][b]);
        return i + 1;
    });
}

}  // namespace

ByteString TextToBytes(ByteView text)
{
    return ConvertInBlocks(text, 1, [](ByteView in, std::size_t i, char*& out) {
        if (EscapeAt(in, i)) {
            *out++ = static_cast<char>(DigitValue(in[i + 3]) * 16 + DigitValue(in[i + 4]));
            return i + kEscapeLength;
        }
        *out++ = in[i];
        return i + 1;
    });
}

ByteString BytesToText(ByteView bytes)
{
    return EscapeText(bytes, HighBefore80::Escape);
}

ByteString BytesToHex(ByteView bytes)
{
    return ConvertInBlocks(bytes, 3, [](ByteView in, std::size_t i, char*& out) {
        Put(out, kHexPair[ByteAt(in, i)]);
        return i + 1;
    });
}

ByteString TextToHex(ByteView text)
{
    return ConvertInBlocks(text, 3, [](ByteView in, std::size_t i, char*& out) {
        if (LineBreakAt(in, i)) {
            PutLineBreak(out);
            return i + 2;
        }
        if (EscapeAt(in, i)) {
            *out++ = kUpperHexDigits[DigitValue(in[i + 3])];
            *out++ = kUpperHexDigits[DigitValue(in[i + 4])];
            *out++ = ' ';
            return i + kEscapeLength;
        }
        Put(out, kHexPair[ByteAt(in, i)]);
        return i + 1;
    });
}

int CompactHex(ByteView hexView, ByteString& compact)
{
    compact.clear();
    // The result carries the compact length, which is at most one more than
    // the input's.
    static_assert(kLongestHexView < static_cast<std::size_t>(INT_MAX));
    if (hexView.size() > kLongestHexView)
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
    return ConvertInBlocks(compact, 1, [](ByteView in, std::size_t i, char*& out) {
        if (LineBreakAt(in, i)) {
            PutLineBreak(out);
        } else {
            const int high = DigitValue(in[i]);
            const int low = i + 1 < in.size() ? DigitValue(in[i + 1]) : 0;
            *out++ = static_cast<char>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
        }
        return i + 2;
    });
}

// The pair rules of compact hex to escape text are those of bytes to escape
// text: a line break and the pairs 0D 0A both stand for the bytes 0D 0A, and
// only a high byte before 80 is written differently.
ByteString HexToText(ByteView compact)
{
    return EscapeText(HexToBytes(compact), HighBefore80::Raw);
}

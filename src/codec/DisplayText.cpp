/*
 * Converts printer bytes to the text that is shown, and shown text back to bytes. Bytes under 0x80
 * show as themselves and CR LF shows as one line break. A pair of high bytes found in the
 * double-byte table shows as its character, and every other byte shows as an escape. The way back
 * writes each line break as CR LF, a table character as its pair, and any other character as
 * escapes of its GB18030 bytes. The table is built once, on first use, by decoding every pair of
 * bytes 81 to FF.
 */
#include "codec/DisplayText.h"

#include "codec/EscapeForm.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>
#include <optional>

namespace {

using Byte = unsigned char;

constexpr const char* kCharacterSet = "GB18030";
// This is the smallest lead byte, and also the smallest trail byte, of a double-byte pair.
constexpr Byte kFirstHigh = 0x81;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kReplacement = 0xFFFD;

bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kLineSeparator || c == kParagraphSeparator;
}

// The double-byte characters: each pair of bytes 81 to FF that GB18030 reads as
// one character and writes back as the same pair.  Only such pairs show as a
// character, so showing and typing them are exact inverses.
class DoubleByteTable {
public:
    DoubleByteTable()
    {
        QStringDecoder decoder(kCharacterSet, QStringConverter::Flag::Stateless);
        QStringEncoder encoder(kCharacterSet, QStringConverter::Flag::Stateless);
        for (int lead = kFirstHigh; lead <= 0xFF; ++lead) {
            for (int trail = kFirstHigh; trail <= 0xFF; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString decoded = decoder.decode(QByteArrayView(pair, 2));
                if (decoded.size() != 1)
                    continue;
                const char16_t c = decoded.front().unicode();
                // Characters under 0x80 and line breaks are left out because they are shown and
                // typed as single bytes or CR LF. U+FFFD is left out because it marks a pair that
                // did not decode, and lone surrogates are not characters.
                if (c < 0x80 || c == kReplacement || IsLineBreak(c) || QChar::isSurrogate(c))
                    continue;
                // A character that encodes back to other bytes is left out. The encoder gives each
                // character one result, so at most one pair can claim it and toPair_ is never
                // overwritten.
                if (QByteArray(encoder.encode(decoded)) != QByteArrayView(pair, 2))
                    continue;
                toCharacter_[Index(lead, trail)] = c;
                toPair_[c] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }

    // 0 when the pair has no character.
    char16_t character(Byte lead, Byte trail) const { return toCharacter_[Index(lead, trail)]; }
    // The pair as lead << 8 | trail, 0 when the character has none.
    std::uint16_t pair(char16_t c) const { return toPair_[c]; }

private:
    // Keeps the low 7 bits of each byte: lead B0, trail A1 gives (0x30 << 7) | 0x21 = 6177, within
    // the 128 * 128 entries.
    static std::size_t Index(int lead, int trail) { return std::size_t(lead & 0x7F) << 7 | std::size_t(trail & 0x7F); }

    std::array<char16_t, 128 * 128> toCharacter_{};
    // There is one entry per UTF-16 code unit, so pair() can index with any char16_t.
    std::array<std::uint16_t, 0x10000> toPair_{};
};

const DoubleByteTable& DoubleBytes()
{
    // A function-local static is built on the first call, and the language makes that
    // initialisation happen once even across threads.
    static const DoubleByteTable table;
    return table;
}

// Characters that DisplayToBytes writes as their own bytes rather than escapes.
bool HasOwnBytes(char16_t c, const DoubleByteTable& table)
{
    return c < 0x80 || IsLineBreak(c) || table.pair(c) != 0;
}

// The escapes of the GB18030 bytes of characters without a double-byte code.
class EscapeWriter {
public:
    void write(QStringView characters, ByteString& out)
    {
        // The encoder is made only when the first character without its own bytes appears.
        if (!encoder_)
            encoder_.emplace(kCharacterSet, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder_->encode(WholeCharacters(characters));
        for (char b : bytes) {
            char escape[kEscapeLength];
            WriteEscape(escape, static_cast<Byte>(b));
            out.append(escape, kEscapeLength);
        }
    }

private:
    // A surrogate without its partner stands for no character; the encoder
    // would write a substitute control byte for it, U+FFFD says more.
    static QString WholeCharacters(QStringView characters)
    {
        QString whole = characters.toString();
        const qsizetype n = whole.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = whole[i];
            // A complete surrogate pair is skipped over as one character, and only unpaired halves
            // are replaced.
            if (c.isHighSurrogate() && i + 1 < n && whole[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                whole[i] = QChar(kReplacement);
        }
        return whole;
    }

    std::optional<QStringEncoder> encoder_;
};

}  // namespace

QString BytesToDisplay(ByteView bytes)
{
    const DoubleByteTable& table = DoubleBytes();
    // This sizes the result for the worst case, where every byte is written as an escape of
    // kEscapeLength characters, so the loop can write through a raw pointer. truncate and squeeze
    // trim the unused space afterwards.
    QString shown(qsizetype(bytes.size() * kEscapeLength), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(shown.data());
    char16_t* out = begin;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const Byte b = static_cast<Byte>(bytes[i]);
        // At the end of the input next is 0, below kFirstHigh, so a final high byte falls through
        // to the single-byte escape.
        const Byte next = i + 1 < n ? static_cast<Byte>(bytes[i + 1]) : 0;
        // A lone CR or LF is escaped instead of shown as a break, because DisplayToBytes writes
        // every line break back as CR LF, which would change its bytes.
        if (b == '\r' && next == '\n') {
            *out++ = u'\n';
            i += 2;
        } else if (b == '\r' || b == '\n') {
            out = WriteEscape(out, b);
            i += 1;
        } else if (b < 0x80) {
            *out++ = b;
            i += 1;
        } else if (b >= kFirstHigh && next >= kFirstHigh) {
            // An unknown pair is still consumed as two bytes, so the following byte starts a new
            // pair and is not taken as the trail of this one.
            if (const char16_t c = table.character(b, next)) {
                *out++ = c;
            } else {
                out = WriteEscape(out, b);
                out = WriteEscape(out, next);
            }
            i += 2;
        } else {
            out = WriteEscape(out, b);
            i += 1;
        }
    }
    shown.truncate(out - begin);
    shown.squeeze();
    return shown;
}

ByteString DisplayToBytes(QStringView shown)
{
    const DoubleByteTable& table = DoubleBytes();
    EscapeWriter escapes;
    ByteString bytes;
    // Two bytes per character fits every pair and CR LF. Escaped characters may grow the string
    // beyond this.
    bytes.reserve(std::size_t(shown.size()) * 2);
    const char16_t* const text = shown.utf16();
    const qsizetype n = shown.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i];
        if (IsLineBreak(c)) {
            bytes.append("\r\n", 2);
            // CR LF in the text counts as one break. Any other line break character, a lone CR
            // included, also becomes CR LF.
            i += (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        } else if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
            i += 1;
        } else if (const std::uint16_t pair = table.pair(c)) {
            bytes.push_back(static_cast<char>(pair >> 8));
            bytes.push_back(static_cast<char>(pair & 0xFF));
            i += 1;
        } else {
            // The whole run of characters without their own bytes goes to the encoder together, so
            // a surrogate pair is never split between calls.
            qsizetype end = i + 1;
            while (end < n && !HasOwnBytes(text[end], table))
                ++end;
            escapes.write(shown.sliced(i, end - i), bytes);
            i = end;
        }
    }
    return bytes;
}

#include "gui/DisplayText.h"

#include "codec/BlockOutput.h"
#include "codec/EscapeForm.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

using Byte = unsigned char;

constexpr const char* kCharacterSet = "GB18030";
constexpr Byte kFirstHigh = 0x81;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kReplacement = 0xFFFD;

bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kLineSeparator || c == kParagraphSeparator;
}

// What one UTF-16 unit of shown text gives when nothing around it matters:
// an ASCII character its byte, a line break CR LF, a character with a
// double-byte code its pair.  A length of 0 means a look around is needed:
// '\r' may start "\r\n", anything else has no code of two bytes.
struct TypedBytes {
    char bytes[2];
    std::uint8_t length;
};

// Both directions of the mapping for single characters.  The double-byte
// characters are the pairs of bytes 81 to FF that GB18030 reads as one
// character and writes back as the same pair: only such pairs show as a
// character, so showing and typing them are exact inverses.
class CharacterTable {
public:
    CharacterTable()
    {
        for (char16_t c = 0; c < 0x80; ++c)
            typed_[c] = {{static_cast<char>(c)}, 1};
        for (char16_t c : {u'\n', kLineSeparator, kParagraphSeparator})
            typed_[c] = {{'\r', '\n'}, 2};
        typed_[u'\r'] = {};

        QStringDecoder decoder(kCharacterSet, QStringConverter::Flag::Stateless);
        QStringEncoder encoder(kCharacterSet, QStringConverter::Flag::Stateless);
        for (int lead = kFirstHigh; lead <= 0xFF; ++lead) {
            for (int trail = kFirstHigh; trail <= 0xFF; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const QString decoded = decoder.decode(QByteArrayView(pair, 2));
                if (decoded.size() != 1)
                    continue;
                const char16_t c = decoded.front().unicode();
                if (c < 0x80 || c == kReplacement || IsLineBreak(c) || QChar::isSurrogate(c))
                    continue;
                if (QByteArray(encoder.encode(decoded)) != QByteArrayView(pair, 2))
                    continue;
                toCharacter_[Index(lead, trail)] = c;
                typed_[c] = {{pair[0], pair[1]}, 2};
            }
        }
    }

    // 0 when the pair has no character.
    char16_t character(Byte lead, Byte trail) const { return toCharacter_[Index(lead, trail)]; }
    const TypedBytes& typed(char16_t c) const { return typed_[c]; }

private:
    static std::size_t Index(int lead, int trail) { return std::size_t(lead & 0x7F) << 7 | std::size_t(trail & 0x7F); }

    std::array<char16_t, 128 * 128> toCharacter_{};
    std::array<TypedBytes, 0x10000> typed_{};
};

const CharacterTable& Characters()
{
    static const CharacterTable table;
    return table;
}

// The escapes of the GB18030 bytes of characters without a double-byte code.
class EscapeWriter {
public:
    // The most bytes written per UTF-16 unit: four GB18030 bytes, as escapes.
    static constexpr std::size_t kMaxPerUnit = 4 * kEscapeLength;

    void write(QStringView characters, char*& out)
    {
        if (!encoder_)
            encoder_.emplace(kCharacterSet, QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder_->encode(WholeCharacters(characters));
        for (char b : bytes)
            out = WriteEscape(out, static_cast<Byte>(b));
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
    const CharacterTable& table = Characters();
    return ConvertInBlocks<QString>(bytes, kEscapeLength, [&table](ByteView in, std::size_t i, QChar*& out) {
        const Byte b = static_cast<Byte>(in[i]);
        const Byte next = i + 1 < in.size() ? static_cast<Byte>(in[i + 1]) : 0;
        if (b < 0x80 && b != '\r' && b != '\n') {
            *out++ = QChar(char16_t(b));
            return i + 1;
        }
        if (b == '\r' && next == '\n') {
            *out++ = QChar(u'\n');
            return i + 2;
        }
        if (b >= kFirstHigh && next >= kFirstHigh) {
            if (const char16_t c = table.character(b, next)) {
                *out++ = QChar(c);
            } else {
                out = WriteEscape(out, b);
                out = WriteEscape(out, next);
            }
            return i + 2;
        }
        out = WriteEscape(out, b);  // a lone CR or LF, 80, a high byte without a partner
        return i + 1;
    });
}

ByteString DisplayToBytes(QStringView shown)
{
    const CharacterTable& table = Characters();
    EscapeWriter escapes;
    return ConvertInBlocks(shown, EscapeWriter::kMaxPerUnit, [&](QStringView in, std::size_t i, char*& out) {
        const auto n = static_cast<std::size_t>(in.size());
        const char16_t c = in[qsizetype(i)].unicode();
        const TypedBytes& typed = table.typed(c);
        if (typed.length != 0) {
            std::memcpy(out, typed.bytes, 2);
            out += typed.length;
            return i + 1;
        }
        if (c == u'\r') {
            *out++ = '\r';
            *out++ = '\n';
            return i + 1 < n && in[qsizetype(i + 1)] == u'\n' ? i + 2 : i + 1;
        }
        // Characters without a double-byte code, a few at a time, never
        // parting a surrogate pair.
        std::size_t end = i + 1;
        while (end < n && end - i < kMaxStepInput && table.typed(in[qsizetype(end)].unicode()).length == 0
               && in[qsizetype(end)] != u'\r')
            ++end;
        if (end < n && end - 1 > i && in[qsizetype(end - 1)].isHighSurrogate() && in[qsizetype(end)].isLowSurrogate())
            --end;
        escapes.write(in.sliced(qsizetype(i), qsizetype(end - i)), out);
        return end;
    });
}

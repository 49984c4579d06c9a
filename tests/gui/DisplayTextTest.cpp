// The mapping between the codec's bytes and the text the edit controls show.
#include "BiasedBytes.h"

#include "gui/DisplayText.h"
#include "codec/stringoperation.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

// Declared in Qt's namespace so argument-dependent lookup finds it, letting failures print a
// QString as UTF-16 text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << testing::PrintToString(s.toStdU16String()); }
QT_END_NAMESPACE

namespace {

// Samples per property test. kMaxLength is passed to BiasedBytes as the length bound.
constexpr int kSamples = 5000;
constexpr std::size_t kMaxLength = 300;

struct ShownCase {
    const char* name;
    ByteString bytes;
    std::u16string shown;
};

// gtest prints a failing parameter by its case name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const ShownCase& c) { return os << c.name; }

class Shown : public testing::TestWithParam<ShownCase> {};

TEST_P(Shown, BytesShowAsExpected)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(BytesToDisplay(c.bytes), QString::fromStdU16String(c.shown));
}

// The CR LF pair "\r\n" becomes one "\n", and a lone CR or LF shows as an escape. Pairing runs
// from the left: in FF D6 D0, FF takes D6 as a pair with no character, so both are escaped, and D0
// is left as a final high byte.
const ShownCase kShownCases[] = {
    {"Empty", "", u""},
    {"CrLfIsLineBreak", "a\r\nb", u"a\nb"},
    {"LoneCrAndLfAreEscapes", "\r\n\n\r", u"\n<\\x0A><\\x0D>"},
    {"AsciiAndControlsAreThemselves", "\0\t\x1F A~\x7F"s, u"\0\t\x1F A~\x7F"s},
    {"EscapesStayText", "<\\x41>", u"<\\x41>"},
    {"GbPair", "\xD6\xD0\xB0\xA1", u"中啊"},
    {"PairWithoutCharacter", "\xFF\xFF", u"<\\xFF><\\xFF>"},
    {"PairWithoutCharacterKeepsCodecPairing", "\xFF\xD6\xD0", u"<\\xFF><\\xD6><\\xD0>"},
    {"Byte80", "\x80", u"<\\x80>"},
    {"HighBefore80", "\xB0\x80", u"<\\xB0><\\x80>"},
    {"HighBeforeAscii", "\xB0" "A", u"<\\xB0>A"},
    {"FinalHigh", "A\xB0", u"A<\\xB0>"},
    {"HexView", "41 0D \r\nB0 ", u"41 0D \nB0 "},
};

// Test names come from the case names, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Display, Shown, testing::ValuesIn(kShownCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TypedCase {
    const char* name;
    std::u16string shown;
    ByteString bytes;
};

std::ostream& operator<<(std::ostream& os, const TypedCase& c) { return os << c.name; }

class Typed : public testing::TestWithParam<TypedCase> {};

TEST_P(Typed, TextGivesExpectedBytes)
{
    const TypedCase& c = GetParam();
    EXPECT_EQ(DisplayToBytes(QString::fromStdU16String(c.shown)), c.bytes);
}

// LF, CRLF, lone CR, U+2028 and U+2029 each become CRLF. A character with a two-byte code gets
// that pair. A four-byte code, or a pair whose trail is below 0x81, goes out as one escape per
// byte.
const TypedCase kTypedCases[] = {
    {"Empty", u"", ""},
    {"Ascii", u"\0A<\\x41>\x7F"s, "\0A<\\x41>\x7F"s},
    {"LineFeed", u"a\nb", "a\r\nb"},
    {"CrLfIsOneLineBreak", u"a\r\nb", "a\r\nb"},
    {"LoneCr", u"a\rb\r", "a\r\nb\r\n"},
    {"ParagraphAndLineSeparators", u"a\u2029b\u2028", "a\r\nb\r\n"},
    {"DoubleByteCharacters", u"中啊", "\xD6\xD0\xB0\xA1"},
    {"EuroHasAPair", u"€", "\xA2\xE3"},
    {"FourByteCodeAsEscapes", u"ä", "<\\x81><\\x30><\\x8A><\\x31>"},
    {"TrailBelow81AsEscapes", u"丂", "<\\x81><\\x40>"},
    {"SupplementaryCharacterAsEscapes", u"\U00010000", "<\\x90><\\x30><\\x81><\\x30>"},
    {"RunBetweenAscii", u"aäb", "a<\\x81><\\x30><\\x8A><\\x31>b"},
    {"LongRunKeepsSurrogatePairsWhole", u"ä\U00010000\U00010000\U00010000",
     "<\\x81><\\x30><\\x8A><\\x31>"
     "<\\x90><\\x30><\\x81><\\x30><\\x90><\\x30><\\x81><\\x30><\\x90><\\x30><\\x81><\\x30>"},
    {"LoneSurrogateAsReplacement", u"a\xD800" "b", "a<\\x84><\\x31><\\xA4><\\x37>b"},
    {"LowSurrogateFirst", u"\xDC00\xD800", "<\\x84><\\x31><\\xA4><\\x37><\\x84><\\x31><\\xA4><\\x37>"},
};

INSTANTIATE_TEST_SUITE_P(Display, Typed, testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

ByteString RoundTripped(ByteView bytes)
{
    return DisplayToBytes(BytesToDisplay(bytes));
}

TEST(DisplayPairs, EveryPairWithACharacterShowsAsItAndBack)
{
    int withCharacter = 0;
    // Walks all 127 × 127 pairs with both bytes from 0x81 to 0xFF.
    for (int lead = 0x81; lead <= 0xFF; ++lead) {
        for (int trail = 0x81; trail <= 0xFF; ++trail) {
            const ByteString pair = {static_cast<char>(lead), static_cast<char>(trail)};
            SCOPED_TRACE(testing::PrintToString(pair));
            const QString shown = BytesToDisplay(pair);
            if (shown.size() == 1) {
                ++withCharacter;
                // The character must not be ASCII, so a pair never collapses into a one-byte
                // character.
                EXPECT_GE(shown.front().unicode(), 0x80);
                EXPECT_EQ(DisplayToBytes(shown), pair);
            } else {
                // An unpaired pair shows as escapes, which DisplayToBytes keeps as escape text.
                // TextToBytes then turns that text into the raw pair.
                EXPECT_EQ(TextToBytes(DisplayToBytes(shown)), pair);
            }
            // The printer's own set, GB2312, lies in A1-F7 x A1-FE: all of it shows.
            if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
                EXPECT_EQ(shown.size(), 1);
            }
        }
    }
    // At least 87 leads × 94 trails = 8178 pairs, the A1-F7 × A1-FE block, must show as
    // characters.
    EXPECT_GE(withCharacter, 94 * 87);
}

class DisplayRoundTrip : public testing::Test {
protected:
    ByteString nextSample() { return BiasedBytes(rng_, kMaxLength); }

    // A fixed seed makes every failing sample repeat on the next run.
    std::mt19937 rng_{7031};
};

TEST_F(DisplayRoundTrip, EscapeTextOfAnyBytesComesBackAsTheSameBytes)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString bytes = nextSample();
        SCOPED_TRACE(testing::PrintToString(bytes));
        // BytesToText escapes any bytes. After the display round trip, TextToBytes must give the
        // original bytes, whether the route is direct or through compact hex.
        ASSERT_EQ(TextToBytes(RoundTripped(BytesToText(bytes))), bytes);
        ByteString compact;
        CompactHex(TextToHex(BytesToText(bytes)), compact);
        ASSERT_EQ(TextToBytes(RoundTripped(HexToText(compact))), bytes);
    }
}

TEST_F(DisplayRoundTrip, HexViewsComeBackUnchanged)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString bytes = nextSample();
        SCOPED_TRACE(testing::PrintToString(bytes));
        const ByteString hexView = BytesToHex(bytes);
        // Hex views must pass through display and back unchanged.
        ASSERT_EQ(RoundTripped(hexView), hexView);
        const ByteString linedHexView = TextToHex(BytesToText(bytes));
        ASSERT_EQ(RoundTripped(linedHexView), linedHexView);
    }
}

// Text the user typed or the printer sent need not come from the codec.
TEST_F(DisplayRoundTrip, AnyTextStandsForTheSameBytesOnceShown)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString text = nextSample();
        SCOPED_TRACE(testing::PrintToString(text));
        // The display may rewrite text, for example a lone CR into an escape, but the result must
        // stand for the same bytes.
        ASSERT_EQ(TextToBytes(RoundTripped(text)), TextToBytes(text));
    }
}

// Where every byte has a character of its own, the text itself comes back.
TEST_F(DisplayRoundTrip, TextOfCharactersComesBackUnchanged)
{
    auto byteIn = [&](int low, int high) { return static_cast<char>(std::uniform_int_distribution<int>(low, high)(rng_)); };
    for (int n = 0; n < kSamples; ++n) {
        ByteString text;
        // Pieces are CRLF, ASCII with CR and LF turned into spaces so none stands alone, or a pair
        // from the block that always shows as one character.
        for (int k = std::uniform_int_distribution<int>(0, 100)(rng_); k > 0; --k) {
            switch (std::uniform_int_distribution<int>(0, 2)(rng_)) {
            case 0:
                text += "\r\n";
                break;
            case 1: {
                const char c = byteIn(0x00, 0x7F);
                text.push_back(c == '\r' || c == '\n' ? ' ' : c);
                break;
            }
            default:
                text += {byteIn(0xA1, 0xF7), byteIn(0xA1, 0xFE)};
                break;
            }
        }
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(RoundTripped(text), text);
    }
}

// Typed characters reach the printer as their GB18030 code, whether they have
// a pair of their own or travel as escapes.
TEST_F(DisplayRoundTrip, TypedCharactersReachThePrinterAsGb18030)
{
    // The ranges leave out control characters, '<', 0x7F, U+2028 and U+2029 (which become line
    // breaks), the surrogates, U+FFFE and U+FFFF.
    const char32_t ranges[][2] = {
        {0x20, 0x3B}, {0x3D, 0x7E},   // ASCII without '<', which could start an escape
        {0x80, 0x2027}, {0x202A, 0xD7FF},
        {0xE000, 0xFFFD}, {0x10000, 0x10FFFF},
    };
    QStringDecoder gb18030("GB18030");
    for (int n = 0; n < kSamples; ++n) {
        QString typed;
        for (int k = std::uniform_int_distribution<int>(0, 20)(rng_); k > 0; --k) {
            const auto& range = ranges[std::uniform_int_distribution<std::size_t>(0, std::size(ranges) - 1)(rng_)];
            const char32_t c = std::uniform_int_distribution<char32_t>(range[0], range[1])(rng_);
            // fromUcs4 writes a code point above 0xFFFF as a surrogate pair.
            typed += QString::fromUcs4(&c, 1);
        }
        SCOPED_TRACE(testing::PrintToString(typed.toStdU16String()));
        const ByteString bytes = TextToBytes(DisplayToBytes(typed));
        // Qt's GB18030 decoder must read the bytes back as the typed text, so both the pairs and
        // the escaped four-byte codes are valid GB18030.
        ASSERT_EQ(QString(gb18030.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())))), typed);
    }
}

}  // namespace

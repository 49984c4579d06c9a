// One table row per case of the six conversions that cannot fail, one per case
// of CompactHex.  Byte strings are written as C++ literals: "\xB0" "A" is B0 41,
// "\r\n" is one line break.
#include "codec/stringoperation.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Each row calls one conversion through a function pointer on its input and compares the result
// with `expected`.
struct ConversionCase {
    const char* name;
    ByteString (*convert)(ByteView);
    ByteString input;
    ByteString expected;
};

// gtest prints parameters in failure messages, and this prints only the row name instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) { return os << c.name; }

// gtest builds one Conversion test for each row of kConversionCases.
class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesExpectedOutput)
{
    const ConversionCase& c = GetParam();
    EXPECT_EQ(c.convert(c.input), c.expected);
}

// An escape needs `<`, `\`, x (either case), two hex digits of either case and `>`; anything else
// stays as written. BytesToText keeps CR LF as a line break. It escapes lone CR, lone LF and bytes
// below 20, while 7F and 80 stay as they are. High bytes stay bare only in pairs taken from the
// left. A spelled escape in the data has its `<` written as `<\x3C>`. HexToText differs only in
// keeping a high byte before 80 bare.
const ConversionCase kConversionCases[] = {
    // Escape text to bytes.
    {"TextToBytes_Empty", TextToBytes, "", ""},
    {"TextToBytes_OneDigitEscapeStaysText", TextToBytes, "<\\x4>", "<\\x4>"},
    {"TextToBytes_NonDigitEscapeStaysText", TextToBytes, "<\\x4G>", "<\\x4G>"},
    {"TextToBytes_FinalEscapeWithoutCloseStaysText", TextToBytes, "A<\\x41", "A<\\x41"},
    {"TextToBytes_UpperXAndLowerDigits", TextToBytes, "<\\X4a>", "\x4A"},
    {"TextToBytes_EscapeEndingTheText", TextToBytes, "A<\\x41>", "AA"},
    {"TextToBytes_EscapeAfterLiteralOpen", TextToBytes, "<<\\x41>", "<A"},
    {"TextToBytes_ZeroByteEscape", TextToBytes, "<\\x00>", "\0"s},
    {"TextToBytes_LineBreaksAndLoneCrLfPassThrough", TextToBytes, "a\r\nb\rc\n", "a\r\nb\rc\n"},
    {"TextToBytes_HighBytesPassThrough", TextToBytes, "\xB0\xA1\x80\xFF", "\xB0\xA1\x80\xFF"},

    // Bytes to escape text.
    {"BytesToText_Empty", BytesToText, "", ""},
    {"BytesToText_CrLfIsLineBreak", BytesToText, "\r\n", "\r\n"},
    {"BytesToText_LoneCr", BytesToText, "\r", "<\\x0D>"},
    {"BytesToText_CrBeforeOther", BytesToText, "\r" "A", "<\\x0D>A"},
    {"BytesToText_FinalCr", BytesToText, "A\r", "A<\\x0D>"},
    {"BytesToText_CrBeforeLineBreak", BytesToText, "\r\r\n", "<\\x0D>\r\n"},
    {"BytesToText_LoneLf", BytesToText, "\n", "<\\x0A>"},
    {"BytesToText_LfCr", BytesToText, "\n\r", "<\\x0A><\\x0D>"},
    {"BytesToText_Tab", BytesToText, "\t", "<\\x09>"},
    {"BytesToText_ZeroAndUnitSeparator", BytesToText, "\0\x1F"s, "<\\x00><\\x1F>"},
    {"BytesToText_7FAnd80AreThemselves", BytesToText, "\x7F\x80", "\x7F\x80"},
    {"BytesToText_HighPair", BytesToText, "\xB0\xA1", "\xB0\xA1"},
    {"BytesToText_HighBeforePlain", BytesToText, "\xB0" "A", "<\\xB0>A"},
    {"BytesToText_FinalHigh", BytesToText, "A\xB0", "A<\\xB0>"},
    {"BytesToText_HighBefore80", BytesToText, "\xB0\x80", "<\\xB0>\x80"},
    {"BytesToText_PairsFromTheLeft", BytesToText, "\xB0\xB1\xB2", "\xB0\xB1<\\xB2>"},
    {"BytesToText_SpelledEscapeKeepsItsBytes", BytesToText, "<\\x41>", "<\\x3C>\\x41>"},
    {"BytesToText_SpelledEscapeOtherCases", BytesToText, "<\\X4a>", "<\\x3C>\\X4a>"},
    {"BytesToText_SpelledEscapeAfterOpen", BytesToText, "<<\\x41>", "<<\\x3C>\\x41>"},
    {"BytesToText_BrokenSpelledEscapeStays", BytesToText, "<\\x4G><\\x41", "<\\x4G><\\x41"},

    // Bytes to hex view.
    {"BytesToHex_Empty", BytesToHex, "", ""},
    {"BytesToHex_OneLine", BytesToHex, "\x01" "A\r\n", "01 41 0D 0A "},
    {"BytesToHex_ZeroAndFF", BytesToHex, "\0\xFF"s, "00 FF "},

    // Escape text to hex view.
    {"TextToHex_Empty", TextToHex, "", ""},
    {"TextToHex_EscapeAndLineBreak", TextToHex, "A<\\x0d>B\r\nC", "41 0D 42 \r\n43 "},
    {"TextToHex_LoneCrAndLf", TextToHex, "\r\n\n\r", "\r\n0A 0D "},
    {"TextToHex_EscapedCrLfStaysPairs", TextToHex, "<\\x0D><\\x0A>", "0D 0A "},
    {"TextToHex_BrokenEscapeIsCharacters", TextToHex, "<\\x4G>", "3C 5C 78 34 47 3E "},
    {"TextToHex_HighBytes", TextToHex, "\xB0\xA1\x80", "B0 A1 80 "},
    {"TextToHex_ZeroByte", TextToHex, "\0"s, "00 "},

    // Compact hex to bytes.
    {"HexToBytes_Empty", HexToBytes, "", ""},
    {"HexToBytes_LineBreak", HexToBytes, "41\r\n42", "\x41\r\n\x42"},
    {"HexToBytes_AllDigits", HexToBytes, "0123456789ABCDEF", "\x01\x23\x45\x67\x89\xAB\xCD\xEF"},
    {"HexToBytes_FinalLoneDigitReadAsHighHalf", HexToBytes, "414", "\x41\x40"},
    {"HexToBytes_LoneCrReadAsZeroDigit", HexToBytes, "\r", "\0"s},

    // Compact hex to escape text.
    {"HexToText_Empty", HexToText, "", ""},
    {"HexToText_PairsCrLf", HexToText, "410D0A42", "A\r\nB"},
    {"HexToText_FinalCr", HexToText, "410D", "A<\\x0D>"},
    {"HexToText_CrBeforeOther", HexToText, "0D42", "<\\x0D>B"},
    {"HexToText_CrBeforeLineBreak", HexToText, "0D\r\n", "<\\x0D>\r\n"},
    {"HexToText_LineBreak", HexToText, "\r\n", "\r\n"},
    {"HexToText_LoneLf", HexToText, "0A", "<\\x0A>"},
    {"HexToText_Controls", HexToText, "001F", "<\\x00><\\x1F>"},
    {"HexToText_Plain", HexToText, "207E7F80", " ~\x7F\x80"},
    {"HexToText_HighPair", HexToText, "B0A1", "\xB0\xA1"},
    {"HexToText_HighBeforePlain", HexToText, "B041", "<\\xB0>A"},
    {"HexToText_HighBefore80", HexToText, "B080", "\xB0\x80"},
    {"HexToText_FinalHigh", HexToText, "41B0", "A<\\xB0>"},
    {"HexToText_HighBeforeLineBreak", HexToText, "B0\r\n", "<\\xB0>\r\n"},
    {"HexToText_SpelledEscapeKeepsItsBytes", HexToText, "3C5C7834313E", "<\\x3C>\\x41>"},
    {"HexToText_SpelledEscapeBrokenByLineBreak", HexToText, "3C5C\r\n7834313E", "<\\\r\nx41>"},
};

// The row names become the test names.
INSTANTIATE_TEST_SUITE_P(Codec, Conversion, testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row holds a hex view as typed, the status CompactHex must return, and the compact hex it
// must leave.
struct CompactCase {
    const char* name;
    ByteString hexView;
    int result;
    ByteString compact;
};

std::ostream& operator<<(std::ostream& os, const CompactCase& c) { return os << c.name; }

class Compact : public testing::TestWithParam<CompactCase> {};

TEST_P(Compact, GivesResultAndCompactForm)
{
    const CompactCase& c = GetParam();
    // The output starts non-empty, so each row shows that CompactHex replaces it: with the compact
    // form on success, and with nothing on failure.
    ByteString compact = "left over";
    EXPECT_EQ(CompactHex(c.hexView, compact), c.result);
    EXPECT_EQ(compact, c.compact);
}

// On success the result is the compact length, e.g. "1 2 ab" gives "0102AB", length 6, and CR LF
// is kept and counted as two. The result is -1 for any other character, including a lone CR or LF,
// and -2 for a three-digit group. The first fault from the left decides: "123 G" gives -2 and "G
// 123" gives -1.
const CompactCase kCompactCases[] = {
    {"Empty", "", 0, ""},
    {"OnlySpaces", "   ", 0, ""},
    {"SingleDigitsPadded", "1 2 ab", 6, "0102AB"},
    {"LastGroupClosedWithoutSpace", "A", 2, "0A"},
    {"LineBreakClosesGroups", "1\r\n2", 6, "01\r\n02"},
    {"ViewAsTheCodecWritesIt", "41 \r\n42 ", 6, "41\r\n42"},
    {"LineBreakAlone", "\r\n", 2, "\r\n"},
    {"EmptyLinesStay", "\r\n\r\n 0d", 6, "\r\n\r\n0D"},
    {"LowerCaseDigits", "ff 0a", 4, "FF0A"},
    {"ThreeDigitsBeforeSpace", "123 4", -2, ""},
    {"ThreeDigitsBeforeLineBreak", "12 345\r\n", -2, ""},
    {"ThreeDigitsAtEnd", "12 345", -2, ""},
    {"LetterAfterF", "12 G4", -1, ""},
    {"Comma", "12,34", -1, ""},
    {"Tab", "12\t34", -1, ""},
    {"HighByte", "12 \xB0\xA1", -1, ""},
    {"ZeroByte", "12\0"s, -1, ""},
    {"LoneCr", "12\r34", -1, ""},
    {"LoneLf", "12\n34", -1, ""},
    {"FinalCr", "12\r", -1, ""},
    {"LfCr", "\n\r", -1, ""},
    {"FirstFaultWinsLongGroup", "123 G", -2, ""},
    {"FirstFaultWinsBadCharacter", "G 123", -1, ""},
};

// As above, each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Codec, Compact, testing::ValuesIn(kCompactCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

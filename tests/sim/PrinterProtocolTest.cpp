/*
 * Table-driven checks of PrinterProtocol, where each AnswerCase pairs the bytes received with the
 * exact bytes the protocol must answer. Each case runs twice: once fed whole, once one byte per
 * call. That way an answer cannot depend on how the input is split across feed calls. The
 * remaining tests cover the version switch, single-entry EEPROM writes, the download mode that
 * swallows every byte until endDownload, and the per-command counters.
 */
#include <gtest/gtest.h>

#include "PrinterProtocol.h"

namespace {

using namespace std::string_literals;

// The name becomes each instance's test name through the instantiation lambda, so it must be
// unique and a valid identifier; an empty answer means nothing may come back.
struct AnswerCase {
    const char* name;
    ByteString received;
    ByteString answer;
};

// The cases pin down the parser's rules. Bytes before an STX are dropped. A half-received command
// is abandoned when a new STX or SOH arrives. Addresses 00 to 4D are readable, and 4E gets no
// answer. Reads answer four upper-case hex digits plus CR LF. Writes with a non-hex value or an
// address past the end leave the image as it was, so entry 12 still reads 0008. Noise uses the s
// suffix so its zero byte stays in the string.
const AnswerCase AnswerCases[] = {
    {"CommunicationTest", "\x02k", "Y"},
    {"Version", "\x02v", ByteString(PrinterAnswers::Version)},
    {"FontList", "\x02WF", ByteString(PrinterAnswers::FontList)},
    {"BitmapList", "\x02WG", ByteString(PrinterAnswers::BitmapList)},
    {"ReadFirstEntry", "\x02Ke00", "0190\r\n"},
    {"ReadBitRateEntry", "\x02Ke21", "0007\r\n"},
    {"ReadLastEntry", "\x02Ke4D", "0000\r\n"},
    {"ReadLowerCaseAddress", "\x02Ke0c", "A280\r\n"},
    {"ReadPastTheEnd", "\x02Ke4E", ""},
    {"ReadNonHexAddress", "\x02KeG0\x02k", "Y"},
    {"WriteEntryIsNotAnswered", "\x02KE000123", ""},
    {"Restore", "\x01#", ""},
    {"TestPage", "\x02Z", ""},
    {"BracketPrelude", "\x02j34000\r\n", ""},
    {"BracketOpen", "\x02JX01", ""},
    {"BracketClose", "\x02JX00", ""},
    {"Closing", "\x02&05000100", ""},
    {"Noise", "hello\r\n\x00\xFF"s, ""},
    {"NoiseBeforeCommand", "abc\x03\x02k", "Y"},
    {"RepeatedStx", "\x02\x02\x02k", "Y"},
    {"BrokenCommandThenCommand", "\x02K\x02v", ByteString(PrinterAnswers::Version)},
    {"BrokenQueryThenQuery", "\x02W\x02WF", ByteString(PrinterAnswers::FontList)},
    {"BrokenBracketThenRestoreThenTest", "\x02JX\x01#\x02k", "Y"},
    {"TwoCommandsInARow", "\x02k\x02Ke00", "Y0190\r\n"},
    {"WriteThenRead", "\x02KE1200AB\x02Ke12", "00AB\r\n"},
    {"WriteLowerCaseValue", "\x02KE12beef\x02Ke12", "BEEF\r\n"},
    {"WriteNonHexValueIsIgnored", "\x02KE120X12\x02Ke12", "0008\r\n"},
    {"WritePastTheEndIsIgnored", "\x02KE4E1234\x02Ke4D", "0000\r\n"},
    {"SohAloneIsNoise", "\x01\x02k", "Y"},
};

class ProtocolAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ProtocolAnswers, InOneFeed)
{
    PrinterProtocol protocol;
    EXPECT_EQ(protocol.feed(GetParam().received), GetParam().answer);
}

// Feeding one-byte views forces the protocol to keep partial-command state between calls; the
// concatenated answers must equal the one-feed answer.
TEST_P(ProtocolAnswers, ByteByByte)
{
    PrinterProtocol protocol;
    ByteString answers;
    for (char byte : GetParam().received)
        answers += protocol.feed(ByteView(&byte, 1));
    EXPECT_EQ(answers, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Table, ProtocolAnswers, testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The switch acts on an existing object, so a later version query already sees it.
TEST(PrinterProtocol, VornVersionStartsWithVornAndDefaultDoesNot)
{
    PrinterProtocol protocol;
    EXPECT_NE(protocol.feed("\x02v").substr(0, 4), "VORN");
    protocol.setVornVersion(true);
    EXPECT_EQ(protocol.feed("\x02v").substr(0, 4), "VORN");
}

// Comparing the whole image, not just entry 2A, catches a write that also touches neighbouring
// entries.
TEST(PrinterProtocol, WriteEntryChangesOnlyThatEntry)
{
    PrinterProtocol protocol;
    auto expected = protocol.eeprom();
    expected[0x2A] = 0x1234;
    protocol.feed("\x02KE2A1234");
    EXPECT_EQ(protocol.eeprom(), expected);
}

// The image holds sequences that would otherwise be commands, including a write of entry 00. The
// first feed stops three bytes into the image, so download mode must survive across feeds. Entry
// 00 keeping 0x0190 proves nothing in the image was executed. A new download replaces the kept
// image, as the final "xy" shows.
TEST(PrinterProtocol, DownloadKeepsEveryByteUnanswered)
{
    PrinterProtocol protocol;
    const ByteString image = "\x02k\x02v\x01#\x00\xFF\x02KE001111"s;
    EXPECT_EQ(protocol.feed("\x02!\xAA\x55\xA5\x5A\r" + image.substr(0, 3)), "");
    EXPECT_TRUE(protocol.downloading());
    EXPECT_EQ(protocol.feed(image.substr(3)), "");
    EXPECT_EQ(protocol.downloaded(), image);
    EXPECT_EQ(protocol.eeprom()[0], 0x0190) << "image bytes must not act as commands";

    protocol.endDownload();
    EXPECT_EQ(protocol.feed("\x02k"), "Y");
    EXPECT_EQ(protocol.downloaded(), image) << "the download stays until the next upgrade";

    protocol.feed("\x02!\xAA\x55\xA5\x5A\rxy");
    EXPECT_EQ(protocol.downloaded(), "xy");
}

// The trailing STX K X is not counted as any command, and no ReadEntry is counted because only
// writes were sent.
TEST(PrinterProtocol, CountsRecognisedCommands)
{
    PrinterProtocol protocol;
    protocol.feed("\x02JX01\x02KE000001\x02KE010002\x02&05000100\x02JX00\x02KX");
    EXPECT_EQ(protocol.count(PrinterCommand::BracketOpen), 1u);
    EXPECT_EQ(protocol.count(PrinterCommand::WriteEntry), 2u);
    EXPECT_EQ(protocol.count(PrinterCommand::Closing), 1u);
    EXPECT_EQ(protocol.count(PrinterCommand::BracketClose), 1u);
    EXPECT_EQ(protocol.count(PrinterCommand::ReadEntry), 0u);
}

}  // namespace

/*
 * Checks the default image from DefaultVirtualEeprom against what a program reads from a printer,
 * and the text format shared by ParseEepromFile and FormatEepromFile. Each line holds two hex
 * digits of address, a space and four hex digits. Comments, blank lines, CR LF and surrounding
 * spaces are allowed, and lower-case hex is accepted. One bad line refuses the whole file and
 * leaves the image untouched.
 */
#include <gtest/gtest.h>

#include "VirtualEeprom.h"

namespace {

// The program normalises a few codes when it writes a configuration back;
// defaults that it would change would make every read-then-write look like
// an edit.  These are the patterns it reads but never writes.
TEST(VirtualEeprom, DefaultsDecodeIntoSettingsThatWriteBackUnchanged)
{
    const auto image = DefaultVirtualEeprom();
    const uint16_t bitRate = image[0x21];
    EXPECT_TRUE((bitRate >= 0x05 && bitRate <= 0x0C)) << "a selectable bit rate other than the 0000 alias";
    EXPECT_NE(image[0x1E] & 0x03, 0x03) << "unit pattern 11";
    EXPECT_NE(image[0x20] & 0x30, 0x10) << "parity pattern 01";
    EXPECT_NE(image[0x32] & 0xC0, 0xC0) << "panel pattern 11";
    EXPECT_NE(image[0x32] & 0x30, 0x30) << "sensor pattern 11";
    EXPECT_LE(image[0x44], 1) << "USB mode";
}

TEST(VirtualEeprom, DefaultsLookLikeARealPrinter)
{
    const auto image = DefaultVirtualEeprom();
    EXPECT_EQ(image[0x00], 400) << "label length";
    EXPECT_EQ(image[0x0E], 203) << "print head resolution";
    // Counters span two 16-bit entries, low word first: value = low + high × 65536. The metres
    // check divides by 8000 with integer division, so any total from 9872000 to 9879999 gives
    // 1234.
    EXPECT_EQ((image[0x0C] + image[0x0D] * 65536u) / 8000, 1234u) << "printed metres";
    EXPECT_EQ(image[0x0A] + image[0x0B] * 65536u, 12345u) << "printed labels";
}

TEST(VirtualEeprom, FileRoundTrip)
{
    auto image = DefaultVirtualEeprom();
    // 4D is the last address, so the round trip covers the end of the image.
    image[0x4D] = 0xBEEF;
    VirtualEepromImage loaded{};
    std::string error;
    ASSERT_TRUE(ParseEepromFile(FormatEepromFile(image), loaded, error)) << error;
    EXPECT_EQ(loaded, image);
}

TEST(VirtualEeprom, FileMayListSomeEntriesWithCommentsAndBlankLines)
{
    auto image = DefaultVirtualEeprom();
    std::string error;
    // Only entries 21 and 00 change; entry 02 keeps its default, which shows unlisted entries are
    // left alone.
    ASSERT_TRUE(ParseEepromFile("# saved by hand\n\n21 000b\r\n  00 0320  \n", image, error)) << error;
    EXPECT_EQ(image[0x21], 0x000B);
    EXPECT_EQ(image[0x00], 0x0320);
    EXPECT_EQ(image[0x02], DefaultVirtualEeprom()[0x02]);
}

TEST(VirtualEeprom, MalformedFileIsRefusedWholeAndNamesTheLine)
{
    // Each text has one fault: an address past the end, a three- or five-digit value, a one-digit
    // address, a missing value, a non-hex address or value, or a missing space. The first text has
    // a valid line before the bad one, so entry 00 staying 1111 shows nothing is applied before
    // the whole file passes.
    for (const char* text : {"00 0190\n4E 0000\n", "00 019\n", "00 01900\n", "0 0190\n", "00\n", "zz 0000\n",
                             "00 01G0\n", "000190\n"}) {
        SCOPED_TRACE(text);
        auto image = DefaultVirtualEeprom();
        image[0x00] = 0x1111;
        std::string error;
        EXPECT_FALSE(ParseEepromFile(text, image, error));
        EXPECT_EQ(image[0x00], 0x1111) << "a refused file changes nothing";
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

}  // namespace

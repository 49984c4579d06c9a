// The map's value functions and the consistency of its tables with the model.
#include <gtest/gtest.h>

#include <set>

#include "config/ConfigError.h"
#include "config/ConfigModel.h"
#include "config/EepromMap.h"

// Only the first four characters are parsed, so trailing CR LF or other text is ignored. Fewer
// than four characters are parsed as they are.
TEST(HexFieldValue, ParsesTheFirstFourCharacters)
{
    EXPECT_EQ(HexFieldValue("0190"), 0x0190u);
    EXPECT_EQ(HexFieldValue("0190\r\n"), 0x0190u);
    EXPECT_EQ(HexFieldValue("12"), 0x12u);
    EXPECT_EQ(HexFieldValue("ffff"), 0xFFFFu);
    // "000aXYZ" is cut to "000a"; lower-case hex digits are accepted.
    EXPECT_EQ(HexFieldValue("000aXYZ"), 0x0Au);
}

TEST(HexFieldValue, RejectsWhatIsNotHexWithTheStandardMessage)
{
    // Each message quotes "0x" followed by the text as it was cut to four characters. For example,
    // "0x12" gives "'0x0x12'".
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "'0x' is not a valid integer value"},
        {"12\r\n", "'0x12\r\n' is not a valid integer value"},
        {"zz", "'0xzz' is not a valid integer value"},
        {"-1", "'0x-1' is not a valid integer value"},
        {" 12", "'0x 12' is not a valid integer value"},
        {"0x12", "'0x0x12' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        try {
            HexFieldValue(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(ValueFunctions, BitsAndFormatting)
{
    // TestBit returns the masked bit itself, 0x80 for bit 7, not 1.
    EXPECT_EQ(TestBit(0x0080, 7), 0x80);
    EXPECT_EQ(TestBit(0xFF7F, 7), 0);
    EXPECT_EQ(BitValue(1, 3), 0x08);
    EXPECT_EQ(BitValue(-1, 3), 0x08);  // a radio group without a selection
    EXPECT_EQ(BitValue(0, 3), 0);
    // Words are always four upper-case hex digits and addresses two.
    EXPECT_EQ(FormatWord(0xA5), "00A5");
    EXPECT_EQ(FormatWord(0xFFFF), "FFFF");
    EXPECT_EQ(AddressText(0x4D), "4D");
    EXPECT_EQ(AddressText(0x0A), "0A");
}

TEST(EntryMap, ReadsFortyThreeBasicAndTwentyOneAdvancedEntries)
{
    int basic = 0, advanced = 0;
    std::set<uint8_t> seen;
    // ReadOrder lists a counter once, so it is counted as two entries.
    for (const uint8_t address : ReadOrder()) {
        const EepromEntry* entry = FindEntry(address);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(seen.insert(address).second) << "read twice: " << int(address);
        const int entries = entry->kind == EntryKind::Counter ? 2 : 1;
        (entry->set == EntrySet::Basic ? basic : advanced) += entries;
    }
    EXPECT_EQ(basic, 43);
    EXPECT_EQ(basic + advanced, 64);
    // Every entry of the map appears in the read order exactly once.
    EXPECT_EQ(seen.size(), EepromEntries().size());  // every entry is read
}

TEST(EntryMap, GapsAreNeitherReadNorWritten)
{
    // FindEntry returns null for every address between entries.
    for (const uint8_t gap : {0x01, 0x17, 0x29, 0x2D, 0x2E, 0x2F, 0x3C, 0x3D, 0x43, 0x45, 0x46, 0x47, 0x48, 0x49})
        EXPECT_EQ(FindEntry(gap), nullptr) << int(gap);
    EXPECT_EQ(FindEntry(0x0B)->address, 0x0A);  // a counter by its high half
    EXPECT_EQ(FindEntry(0x4D)->address, 0x4C);
}

TEST(EntryMap, EveryControlItNamesIsInTheModel)
{
    for (const EepromEntry& entry : EepromEntries()) {
        // Bit-field entries name their controls through their rows, which are checked below.
        if (entry.kind != EntryKind::BitField) {
            EXPECT_NE(ConfigModel::Info(entry.control), nullptr) << entry.control;
        }
    }
    for (const BitFieldEntry& field : BitFieldEntries()) {
        // Starts from the keep mask, the bits a write takes from the retained word.
        uint16_t covered = field.keepMask;
        for (const BitRow& row : field.rows) {
            const ControlInfo* info = ConfigModel::Info(row.control);
            ASSERT_NE(info, nullptr) << row.control;
            EXPECT_EQ(info->page, row.page) << row.control;
            // The keep-mask and the rows share no bit (RgStopBit's is kept).
            const uint16_t rowBits = (row.kind == BitControl::TwoBitGroup ? 3 : 1) << row.bit;
            // A ShownOnly row must lie wholly inside the keep mask. Every other row must lie
            // wholly outside it.
            EXPECT_EQ(rowBits & field.keepMask, row.kind == BitControl::ShownOnly ? rowBits : 0) << row.control;
            covered |= rowBits;
        }
        EXPECT_EQ(covered, 0xFFFF) << "entry " << int(field.address);  // every bit has a source
    }
}

TEST(EntryMap, HintsFindTheEntryOfEachPanelControl)
{
    EXPECT_EQ(EntryOfControl("RgPrnMode")->address, 0x1D);
    EXPECT_EQ(EntryOfControl("CbCheckPrintMap")->address, 0x31);
    EXPECT_EQ(EntryOfControl("RgBaudeRate")->address, 0x21);
    EXPECT_EQ(EntryOfControl("LabelLen")->address, 0x00);
    // A control with no entry gives null.
    EXPECT_EQ(EntryOfControl("TphToScan"), nullptr);
    for (const ControlInfo& info : ConfigModel::Controls()) {
        if (info.page == ControlPage::Panel1) {
            // Every Panel1 control must map to an entry.
            EXPECT_NE(EntryOfControl(info.name), nullptr) << info.name;
        }
    }
}

TEST(ConfigModel, StartsFromTheWindowsLayout)
{
    ConfigState state;
    ConfigModel model(state);
    EXPECT_EQ(model["RgPrnMode"].choice, 1);
    EXPECT_EQ(model["RgParity"].choice, 2);
    EXPECT_EQ(model["RgBaudeRate"].choice, 2);
    EXPECT_TRUE(model["CbSerilCheck"].checked);
    EXPECT_TRUE(model["CbRealTimeAllow"].checked);
    EXPECT_FALSE(model["CbDoubleBufPrint"].checked);
    EXPECT_EQ(model["LabelLen"].text, "");
    EXPECT_FALSE(model["TphWidth"].enabled);
    EXPECT_FALSE(model.SettingsKnown);
    // Looking up an unknown control name throws std::out_of_range.
    EXPECT_THROW(model["NoSuchControl"], std::out_of_range);
}

TEST(KeyFilters, HexAndDecimal)
{
    // The accepted keys are digits, a-f, A-F and backspace.
    for (const char key : std::string("0123456789abcdefABCDEF\b"))
        EXPECT_TRUE(KeyAccepted(EditFilter::Hex, key)) << key;
    // Space, letters past F, minus, x and the control characters listed are all refused.
    for (const char key : std::string(" gG-x\x03\x16\x18\r\t"))
        EXPECT_FALSE(KeyAccepted(EditFilter::Hex, key)) << int(key);
    for (const char key : std::string("0123456789\b"))
        EXPECT_TRUE(KeyAccepted(EditFilter::Decimal, key)) << key;
    for (const char key : std::string("aF -\x03\x16"))
        EXPECT_FALSE(KeyAccepted(EditFilter::Decimal, key)) << int(key);
    EXPECT_EQ(MaxLength(EditFilter::Hex), 4);
    // Ten digits fit 4294967295, the largest count.
    EXPECT_EQ(MaxLength(EditFilter::Decimal), 10);
    EXPECT_EQ(ConfigModel::Info("PrintTicketNumber")->filter, EditFilter::Decimal);
    EXPECT_EQ(ConfigModel::Info("LabelLen")->filter, EditFilter::Hex);
}

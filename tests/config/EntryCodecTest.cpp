// Decoding the printer's characters into controls and composing them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "config/ConfigError.h"
#include "config/EntryCodec.h"

namespace {

// A control's expected state: a radio group's item, or 1/0 for a check box.
struct Shown {
    const char* control;
    int value;
};

// A check box is reported as 0 or 1, any other control by its choice.
int ValueOf(const ConfigModel& model, const char* control)
{
    const ControlInfo* info = ConfigModel::Info(control);
    return info->kind == ControlKind::CheckBox ? int(model[control].checked) : model[control].choice;
}

// The whole write-all is composed each time and the one address is picked out. An address that is
// not composed gives "(left out)".
std::string Written(const ConfigModel& model, uint8_t address)
{
    for (const EntryWriteValue& write : ComposeWriteAll(model)) {
        if (write.address == AddressText(address))
            return write.characters;
    }
    return "(left out)";
}

class EntryCodec : public ::testing::Test {
protected:
    ConfigState state;
    ConfigModel model{state};

    // The empty default ticket number would make ComposeWriteAll throw, so every test starts from
    // "0".
    void SetUp() override { model["PrintTicketNumber"].text = "0"; }
};

// Only the controls listed in shown are checked for a row.
struct BitCase {
    uint8_t address;
    const char* read;
    std::initializer_list<Shown> shown;
    const char* written;  // composed from the controls as decoded
};

// Rows are decoded in turn into one model. Where written differs from read, a two-bit code with no
// item of its own is shown as an existing item and written as that item's code.
const BitCase BitCases[] = {
    {0x1D, "0000", {{"RgPrnMode", 0}, {"RgPaperType", 0}, {"RgOutPaperMode", 0}, {"CbDoubleBufPrint", 1}, {"RgTagMode", 0}}, "0000"},
    {0x1D, "A5F5", {{"RgPrnMode", 1}, {"RgPaperType", 1}, {"RgOutPaperMode", 3}, {"CbDoubleBufPrint", 1}, {"RgTagMode", 0}}, "A5F5"},
    {0x1D, "001A", {{"RgOutPaperMode", 1}, {"CbDoubleBufPrint", 0}, {"RgTagMode", 1}}, "001A"},
    {0x1D, "0020", {{"RgOutPaperMode", 2}}, "0020"},
    {0x1E, "00FC", {{"CbSerilCheck", 1}, {"CbInstructionCheck", 1}, {"CbOpenEnterPaper", 1}, {"CbLockPanel", 1}, {"CbAutoReturn", 1}, {"CbRealTimeAllow", 0}, {"RgSystemUnit", 0}}, "00FC"},
    {0x1E, "1200", {{"CbSerilCheck", 0}, {"CbRealTimeAllow", 1}, {"RgSystemUnit", 0}}, "1200"},
    {0x1E, "0001", {{"RgSystemUnit", 2}}, "0001"},
    {0x1E, "0002", {{"RgSystemUnit", 1}}, "0002"},
    {0x1E, "0003", {{"RgSystemUnit", 1}}, "0002"},  // 11 shows dot, written as 10
    {0x1F, "00FE", {{"RgTagSensor", 1}, {"RgExistSensorType", 1}, {"RgRibbonSensortype", 1}, {"RgHeadSensorType", 1}, {"RgExistSensor", 1}, {"RginstallLCD", 1}, {"RgLCDLanguage", 1}}, "00FE"},
    {0x1F, "0001", {{"RgTagSensor", 0}, {"RgExistSensor", 0}, {"RgLCDLanguage", 0}}, "0001"},
    {0x20, "00C7", {{"RgHandShake", 1}, {"RgDataBit", 1}, {"RgParity", 2}, {"RgStopBit", 0}}, "00C7"},
    {0x20, "0008", {{"RgStopBit", 1}, {"RgParity", 2}}, "0008"},
    {0x20, "0010", {{"RgParity", 2}}, "0000"},  // parity 01 shows none, written as 00
    {0x20, "0020", {{"RgParity", 0}}, "0020"},
    {0x20, "0030", {{"RgParity", 1}}, "0030"},
    {0x30, "00DF", {{"RgElecMachineDevice", 1}, {"RgAlign", 1}, {"CbErrorPrint", 1}, {"CbDynicCheck", 0}, {"RgLCDRefurbish", 1}, {"RgAutoCheck", 1}, {"RgCutType", 1}}, "00DF"},
    {0x30, "0020", {{"CbErrorPrint", 0}, {"CbDynicCheck", 1}, {"RgCutType", 0}}, "0020"},
    {0x31, "00FF", {{"CbCheckPrintMap", 1}, {"RgRibbonFind", 1}, {"RgBuzzerMode", 1}, {"RgBuzzer", 1}, {"RgPaperOutManage", 1}}, "00FF"},
    {0x31, "00E0", {{"CbCheckPrintMap", 0}, {"RgBuzzer", 0}, {"RgPaperOutManage", 0}}, "00E0"},
    {0x32, "0050", {{"RgOptionSet", 1}, {"RgSensorSet", 1}}, "0050"},
    {0x32, "00A0", {{"RgOptionSet", 2}, {"RgSensorSet", 2}}, "00A0"},
    {0x32, "00C0", {{"RgOptionSet", 0}, {"RgSensorSet", 0}}, "0000"},  // 11 shows the first choice
    {0x32, "003F", {{"RgOptionSet", 0}, {"RgSensorSet", 0}}, "000F"},
    {0x33, "00FF", {{"communication", 1}, {"RgCSMode", 1}, {"RgHistoryControl", 1}, {"PrintHistory", 1}, {"SensorType", 1}, {"HistoryRecordtype", 1}, {"RgAnchorMode", 1}, {"RgNibblePart", 1}}, "00FF"},
    {0x33, "FF00", {{"communication", 0}, {"RgNibblePart", 0}}, "FF00"},
};

}  // namespace

TEST_F(EntryCodec, BitFieldsDecodeAndComposeBack)
{
    for (const BitCase& c : BitCases) {
        // The trace puts the entry and its read text into any failure from this row.
        SCOPED_TRACE(std::string("entry ") + AddressText(c.address) + " read as " + c.read);
        DecodeEntry(model, c.address, c.read);
        // The retained word is the whole parsed value, even where written will differ.
        EXPECT_EQ(state.RetainedWord(c.address), HexFieldValue(c.read));
        for (const Shown& shown : c.shown)
            EXPECT_EQ(ValueOf(model, shown.control), shown.value) << shown.control;
        EXPECT_EQ(Written(model, c.address), c.written);
    }
}

// The stop-bit row is shown only. Changing its choice never changes the written word, which keeps
// the retained bit.
TEST_F(EntryCodec, StopBitsAreShownButNeverWritten)
{
    DecodeEntry(model, 0x20, "0008");
    model["RgStopBit"].choice = 0;
    EXPECT_EQ(Written(model, 0x20), "0008");
    DecodeEntry(model, 0x20, "0000");
    model["RgStopBit"].choice = 1;
    EXPECT_EQ(Written(model, 0x20), "0000");
}

TEST_F(EntryCodec, ComposingTakesUserChoicesAndUncoveredBitsFromTheRetainedWord)
{
    // Bits that no control covers come from this decoded A505.
    DecodeEntry(model, 0x1D, "A505");
    model["RgPrnMode"].choice = 1;
    model["RgOutPaperMode"].choice = 2;
    model["CbDoubleBufPrint"].checked = false;
    model["RgTagMode"].choice = -1;  // no selection sets the bit
    EXPECT_EQ(Written(model, 0x1D), "A5AF");
    model["RgOutPaperMode"].choice = -1;  // a two-bit group without a choice adds nothing
    // Clearing the selection removes 0x20 (0xAF to 0x8F), the two-bit value that choice 2 had set.
    EXPECT_EQ(Written(model, 0x1D), "A58F");
}

TEST_F(EntryCodec, BitFieldThatIsNotHexFailsAndKeepsTheControls)
{
    DecodeEntry(model, 0x31, "001F");
    // A decode that fails leaves both the retained word and the controls from the last good
    // decode.
    EXPECT_THROW(DecodeEntry(model, 0x31, "12\r\n"), ConversionError);
    EXPECT_EQ(state.RetainedWord(0x31), 0x001F);
    EXPECT_EQ(model["RgBuzzer"].choice, 1);
}

TEST_F(EntryCodec, BaudRateCodes)
{
    const struct {
        const char* read;
        // Before each decode the choice is set to 6, so -2 means the decode left it at 6.
        int item;  // -2: selection left as it was
        const char* written;
    } cases[] = {
        {"0000", 2, "0007"}, {"0001", -1, "(left out)"}, {"0002", -1, "(left out)"},
        {"0003", -1, "(left out)"}, {"0004", -1, "(left out)"}, {"0005", 0, "0005"},
        {"0006", 1, "0006"}, {"0007", 2, "0007"}, {"0008", 3, "0008"}, {"0009", 4, "0009"},
        {"000C", 5, "000C"}, {"000A", 6, "000A"}, {"000B", 7, "000B"},
        {"000a", -2, "000A"}, {"0010", -2, "000A"}, {"00", -2, "000A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        model["RgBaudeRate"].choice = 6;
        DecodeEntry(model, 0x21, c.read);
        EXPECT_EQ(model["RgBaudeRate"].choice, c.item == -2 ? 6 : c.item);
        EXPECT_EQ(Written(model, 0x21), c.written);
    }
}

TEST_F(EntryCodec, UsbMode)
{
    // Zero shows item 0 and any other value item 1; the word written is 0000 or 0001. Short text
    // such as "0" is parsed as hex.
    const std::pair<const char*, int> cases[] = {{"0000", 0}, {"0001", 1}, {"0005", 1}, {"FFFF", 1}, {"0", 0}};
    for (const auto& [read, item] : cases) {
        DecodeEntry(model, 0x44, read);
        EXPECT_EQ(model["RgUSBMode"].choice, item) << read;
        EXPECT_EQ(Written(model, 0x44), item == 0 ? "0000" : "0001") << read;
    }
    EXPECT_THROW(DecodeEntry(model, 0x44, "zz"), ConversionError);
}

TEST_F(EntryCodec, PlainEntriesTravelAsText)
{
    // Plain entries copy their text unchecked both ways. Padding to four characters happens only
    // when the write command is built.
    DecodeEntry(model, 0x00, "12");
    EXPECT_EQ(model["LabelLen"].text, "12");
    EXPECT_EQ(Written(model, 0x00), "12");  // WriteEntry pads it
    DecodeEntry(model, 0x0F, "zZ9!");
    EXPECT_EQ(Written(model, 0x0F), "zZ9!");
    DecodeEntry(model, 0x03, "0340");
    EXPECT_EQ(Written(model, 0x03), "0340");  // TphWidth is disabled but written
}

TEST_F(EntryCodec, CountersShowTheirCount)
{
    // A counter's value is highHalf * 65536 + lowHalf. Only the distance counter at 0x0C divides
    // by 8000, dropping the remainder, so 7999 shows 0 and 8000 shows 1.
    const struct {
        uint8_t low;
        uint16_t lowHalf, highHalf;
        const char* shown;
    } cases[] = {
        {0x0A, 0x0000, 0x0001, "65536"},
        {0x0A, 0xFFFF, 0xFFFF, "4294967295"},
        {0x0C, 7999, 0, "0"},
        {0x0C, 8000, 0, "1"},
        {0x0C, 0xA280, 0x0096, "1234"},  // 9872000 / 8000
        {0x0C, 0xA180, 0x0096, "1233"},  // 9871744 / 8000: the remainder is dropped
        {0x4A, 0x49F0, 0x0002, "150000"},
        {0x4C, 0x09C4, 0x0000, "2500"},
    };
    for (const auto& c : cases) {
        const CounterRule& rule = *CounterAt(c.low);
        ShowCounter(model, rule, c.lowHalf, c.highHalf);
        EXPECT_EQ(model[rule.control].text, c.shown);
    }
    // A counter half is parsed like HexFieldValue, and empty text throws.
    EXPECT_EQ(CounterHalf("FFFF\r\n"), 0xFFFF);
    EXPECT_THROW(CounterHalf(""), ConversionError);
}

TEST_F(EntryCodec, TicketNumberSplitsOverTwoEntries)
{
    // The low half is the count modulo 65536 and the high half the count divided by 65536, each as
    // four hex digits. For example, 12345 gives 3039 and 0000.
    const struct {
        const char* text;
        const char* low;
        const char* high;
    } cases[] = {
        {"0", "0000", "0000"}, {"65535", "FFFF", "0000"}, {"65536", "0000", "0001"},
        {"12345", "3039", "0000"}, {"4294967295", "FFFF", "FFFF"}, {"0000", "0000", "0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TicketNumberHalves(c.text), std::make_pair(std::string(c.low), std::string(c.high))) << c.text;
        model["PrintTicketNumber"].text = c.text;
        EXPECT_EQ(Written(model, 0x0A), c.low);
        EXPECT_EQ(Written(model, 0x0B), c.high);
    }
}

TEST_F(EntryCodec, TicketNumberThatCannotBeSavedIsRefused)
{
    // Text that is not all decimal digits is refused as a conversion error quoting the text.
    for (const char* text : {"", "12a", " 1", "1.5", "0x10"}) {
        try {
            TicketNumberHalves(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
    // A well-formed number outside 0 to 4294967295, "-1" included, is a ConfigError whose message
    // names the limit.
    for (const char* text : {"4294967296", "99999999999999999999999", "-1"}) {
        try {
            TicketNumberHalves(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError&) {
            ADD_FAILURE() << "a number is not a conversion error: " << text;
        } catch (const ConfigError& error) {
            EXPECT_NE(std::string(error.what()).find("4294967295"), std::string::npos) << error.what();
        }
    }
}

TEST_F(EntryCodec, WriteAllOrderAndTheEntriesLeftOut)
{
    // The cleared rate and the four disabled advanced fields must drop out of the write, along
    // with the counters and the gaps.
    model["RgBaudeRate"].choice = -1;
    for (const char* field : {"MEDIA_SENSITIVE_SET", "CON_MEDIA_FLAG_AD_T", "USB_DEVICE_ID", "Flag1"})
        model[field].enabled = false;
    const auto writes = ComposeWriteAll(model);
    std::vector<std::string> addresses;
    for (const auto& write : writes)
        addresses.push_back(write.address);
    // The composed writes must be in ascending address order.
    EXPECT_TRUE(std::ranges::is_sorted(addresses));
    for (const char* absent : {"0C", "0D", "21", "2A", "34", "3E", "40", "4A", "4B", "4C", "4D", "01", "17"})
        EXPECT_EQ(std::ranges::count(addresses, absent), 0) << absent;
    for (const char* present : {"00", "03", "0A", "0B", "2B", "3F", "44"})
        EXPECT_EQ(std::ranges::count(addresses, present), 1) << present;
}

TEST_F(EntryCodec, WithoutTheAdvancedEntriesOnlyTheUsbModeOfThemIsWritten)
{
    for (const EepromEntry& entry : EepromEntries()) {
        // All advanced edit fields are disabled.
        if (entry.set == EntrySet::Advanced && ConfigModel::Info(entry.control)->kind == ControlKind::Edit)
            model[entry.control].enabled = false;
    }
    const auto writes = ComposeWriteAll(model);
    EXPECT_EQ(writes.size(), 42u);  // the 43 basic entries but 0x0C and 0x0D, and 0x44
    EXPECT_EQ(writes.back().address, "44");
}

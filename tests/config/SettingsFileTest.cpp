// Export and Import of the settings file on the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "config/ConfigError.h"
#include "config/EntryCodec.h"
#include "config/SettingsFile.h"

namespace {

// Reads the file in binary mode, so the CRLF line ends that the export writes reach the
// comparisons unchanged.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before a later export or import opens it.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The two optionals script the file choices, with an empty optional read as a cancelled choice.
// Each message is kept as "caption: text" so a test can compare exactly what was shown.
struct FileUi : ConfigUi {
    std::optional<ExportChoice> exportChoice;
    std::optional<std::string> importChoice;
    std::vector<std::string> messages;

    void showMessage(const std::string& caption, const std::string& text) override
    {
        messages.push_back(caption + ": " + text);
    }
    void DrainToReceiveArea() override {}
    std::optional<ExportChoice> chooseExportFile() override { return exportChoice; }
    std::optional<std::string> chooseImportFile() override { return importChoice; }
};

// state is declared before model, so it already exists when model binds to it. The retained words
// and the Advanced flag that the model writes are then read back through state.
class SettingsFile : public ::testing::Test {
protected:
    ConfigState state;
    ConfigModel model{state};
    FileUi ui;
    TempDir dir;

    // A model as a read from an advanced printer leaves it.
    void FillAsRead()
    {
        // Every hex-text row gets 0x1000 plus its row number as a word, so row 1 reads 1001, row
        // 20 reads 1014 and row 38 reads 1026. The export tests then know each row by its value.
        for (const SettingRow& row : SettingRows()) {
            if (row.form == SettingForm::HexText)
                model[row.control].text = FormatWord(0x1000u + row.number);
        }
        // The decimal rows that the loop skipped are filled by hand.
        model["PrintTicketNumber"].text = "12345";
        model["PrintDistanceRecord"].text = "1234";
        model["TPHDISTANCERECORD"].text = "150000";
        model["CUTNORECORD"].text = "2500";
        // Address and word pairs go through DecodeEntry as an entry read from the printer would.
        // The choice groups and retained words are then set by the codec itself, not by hand.
        const std::pair<uint8_t, const char*> words[] = {{0x1D, "A5F5"}, {0x1E, "12FE"}, {0x1F, "00FF"},
                                                         {0x20, "00EF"}, {0x30, "81FF"}, {0x31, "00FF"},
                                                         {0x32, "005A"}, {0x33, "7E81"}, {0x21, "000C"},
                                                         {0x44, "0001"}};
        for (const auto& [address, characters] : words)
            DecodeEntry(model, address, characters);
        // With Advanced set, export also writes rows 20 to 37.
        state.Advanced = true;
    }
};

}  // namespace

// ".ini" is added only when the flag is true and the name does not already end in lowercase
// ".ini". The check is case-sensitive, so "a.INI" becomes "a.INI.ini".
TEST_F(SettingsFile, ExportNameGetsIniOnlyWithTheFirstFilter)
{
    EXPECT_EQ(ExportFileName("a", true), "a.ini");
    EXPECT_EQ(ExportFileName("a.ini", true), "a.ini");
    EXPECT_EQ(ExportFileName("a.INI", true), "a.INI.ini");
    EXPECT_EQ(ExportFileName("a.txt", true), "a.txt.ini");
    EXPECT_EQ(ExportFileName("a", false), "a");
    EXPECT_EQ(ExportFileName("a.INI", false), "a.INI");
}

TEST_F(SettingsFile, FreshExportOfAnAdvancedPrinter)
{
    FillAsRead();
    IniFile file;
    ExportSettings(model, file);
    const std::string bytes = file.bytes();
    // Sections and keys are written with CRLF line ends, starting with rows 1 and 2 in row order.
    EXPECT_TRUE(bytes.starts_with("[Label Len]\r\nLabelLen=1001\r\n[Flag SeekL Distance]\r\nFlagSeek=1002\r\n"));
    EXPECT_NE(bytes.find("[MEDIA_SENSITIVE_SET]\r\nMEDIA_SENSITIVE_SET=1014\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[FLAG1]\r\nFLAG1=101F\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[TPH Distance RECORD]\r\nTPHDistanceRecord=150000\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Usb Mode]\r\nUsbMode=0001\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[System Set 1]\r\nSystemSet1=A5F5\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[System Set 2]\r\nSystemSet2=12FE\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("[Comm Set]\r\nCommSet=00EF\r\n"), std::string::npos);
    // BundSet is written as a bare digit, here C, and not as a four-digit word.
    EXPECT_TRUE(bytes.ends_with("[Bund Set]\r\nBundSet=C\r\n"));
    // Sixty sections, each once, in order.
    size_t at = 0;
    // Each search starts at the previous match. A row written out of order or left out fails the
    // assertion, which names its section.
    for (const SettingRow& row : SettingRows()) {
        const size_t found = bytes.find("[" + std::string(row.section) + "]\r\n" + std::string(row.key) + "=", at);
        ASSERT_NE(found, std::string::npos) << row.section;
        at = found;
    }
    // The retained words keep only their masked bits.
    EXPECT_EQ(state.RetainedWord(0x1D), 0xA505);
    EXPECT_EQ(state.RetainedWord(0x20), 0x000F);
}

TEST_F(SettingsFile, ExportWithoutAdvancedFlagOrBaudRateLeavesThoseRowsOut)
{
    FillAsRead();
    state.Advanced = false;
    // A baud choice of -1 makes export leave the Bund Set row out completely.
    model["RgBaudeRate"].choice = -1;
    DecodeEntry(model, 0x20, "0008");
    // Setting RgStopBit to 0 after decoding 0008 does not change the CommSet written below, which
    // still carries 0008.
    model["RgStopBit"].choice = 0;
    IniFile file;
    ExportSettings(model, file);
    // Rows 20 to 37 are the advanced rows. None of them is written while Advanced is false, and
    // the "-" default tells an absent key apart from an empty one.
    for (int number = 20; number <= 37; ++number)
        EXPECT_EQ(file.ReadString(SettingRowNumber(number).section, SettingRowNumber(number).key, "-"), "-");
    EXPECT_EQ(file.ReadString("Bund Set", "BundSet", "-"), "-");
    EXPECT_EQ(file.ReadString("Comm Set", "CommSet", "-"), "0008");  // the retained stop bit
    // Rows after the advanced block are still written. Row 38 holds 0x1000 + 0x26.
    EXPECT_EQ(file.ReadString("Peel Off Adjust", "PeelOffAdjust", "-"), "1026");
}

TEST_F(SettingsFile, ImportOfAFileWithoutSectionsGivesEveryDefault)
{
    // Set beforehand so the test shows that import clears it when the first advanced row is
    // missing.
    state.Advanced = true;
    // Text with no "[section]" line yields no keys, so every row falls back.
    ImportSettings(model, IniFile::Parse("no sections at all\n"));
    for (const SettingRow& row : SettingRows()) {
        if (row.form != SettingForm::HexText && row.form != SettingForm::DecimalText)
            continue;
        const bool advancedRow = row.number >= 20 && row.number <= 37;
        // Row 6 is expected as 00E4, and the advanced rows as empty whatever their importDefault.
        // Every other text row takes its importDefault.
        const std::string expected = row.number == 6 ? "00E4" : advancedRow ? "" : std::string(row.importDefault);
        EXPECT_EQ(model[row.control].text, expected) << row.control;
    }
    const std::pair<const char*, int> groups[] = {
        {"RgPaperType", 1}, {"RgExistSensor", 1}, {"RgHeadSensorType", 1}, {"RgRibbonFind", 1},
        {"RgPaperOutManage", 1}, {"RgCSMode", 1}, {"RgHistoryControl", 1}, {"RgOutPaperMode", 3},
        {"RgBaudeRate", 3}, {"RgParity", 2}, {"RgPrnMode", 0}, {"RgBuzzer", 0}, {"RgTagSensor", 0},
        {"RgAutoCheck", 0}, {"RgDataBit", 0}, {"RgLCDLanguage", 0}, {"RgUSBMode", 0}, {"RgHandShake", 0},
        {"RgStopBit", 0}, {"RgLCDRefurbish", 0}, {"RgSystemUnit", 0}, {"RgBuzzerMode", 0}, {"RgTagMode", 0},
        {"RgExistSensorType", 0}, {"RgRibbonSensortype", 0}, {"RginstallLCD", 0}, {"RgElecMachineDevice", 0},
        {"RgAlign", 0}, {"RgCutType", 0}, {"RgOptionSet", 0}, {"RgSensorSet", 0}, {"communication", 0},
        {"PrintHistory", 0}, {"SensorType", 0}, {"HistoryRecordtype", 0}, {"RgAnchorMode", 0}, {"RgNibblePart", 0},
    };
    for (const auto& [group, item] : groups)
        EXPECT_EQ(model[group].choice, item) << group;
    for (const char* box : {"CbDoubleBufPrint", "CbSerilCheck", "CbAutoReturn"})
        EXPECT_TRUE(model[box].checked) << box;
    for (const char* box : {"CbInstructionCheck", "CbOpenEnterPaper", "CbLockPanel", "CbRealTimeAllow",
                            "CbErrorPrint", "CbDynicCheck", "CbCheckPrintMap"})
        EXPECT_FALSE(model[box].checked) << box;
    // The first advanced row was absent, so import clears the flag and disables the advanced
    // controls, including both history counters.
    EXPECT_FALSE(state.Advanced);
    for (const char* control : {"MEDIA_SENSITIVE_SET", "RBN_JUDGE_VAL", "RgNibblePart", "TPHDISTANCERECORD", "CUTNORECORD"})
        EXPECT_FALSE(model[control].enabled) << control;
    // SettingsKnown is set by an import that completes, even one that only used defaults.
    EXPECT_TRUE(model.SettingsKnown);
}

// Files written by other editors: a key without "=" and old Mac line ends.
TEST_F(SettingsFile, ImportOfForeignFilesReadsAsTheProfileFunctionsDo)
{
    // A key line without "=" counts as missing: LabelLen takes row 1's importDefault, which is not
    // empty. SystemSet1 likewise falls back instead of throwing, as an empty word does.
    ImportSettings(model, IniFile::Parse("[Label Len]\nLabelLen\n[System Set 1]\nSystemSet1\n"));
    EXPECT_EQ(model["LabelLen"].text, SettingRowNumber(1).importDefault);
    EXPECT_NE(model["LabelLen"].text, "");

    model["RgUSBMode"].choice = 0;
    // Lone CR line ends split lines the same way LF does.
    ImportSettings(model, IniFile::Parse("[Label Len]\rLabelLen=0190\r[Usb Mode]\rUsbMode=1\r"));
    EXPECT_EQ(model["LabelLen"].text, "0190");
    EXPECT_EQ(model["RgUSBMode"].choice, 1);
}

TEST_F(SettingsFile, AdvancedFlagFollowsTheFirstAdvancedRow)
{
    // The section name is lowercase here, yet it is found, so section lookup ignores case. A
    // non-empty value in this first advanced row sets Advanced.
    ImportSettings(model, IniFile::Parse("[media_sensitive_set]\nMEDIA_SENSITIVE_SET=0005\n"));
    EXPECT_TRUE(state.Advanced);
    EXPECT_EQ(model["MEDIA_SENSER_F_SET"].text, "");   // its default is empty
    // Absent advanced rows take their defaults while the flag is set.
    EXPECT_EQ(model["CON_MEDIA_FLAG_AD_T"].text, "0100");
    EXPECT_EQ(model["Flag1"].text, "55AA");
    EXPECT_EQ(model["CUTNORECORD"].text, "0000");
    for (const char* control : {"MEDIA_SENSITIVE_SET", "RBN_JUDGE_VAL", "RgNibblePart", "communication"})
        EXPECT_TRUE(model[control].enabled) << control;

    // Import never enables the history counters; an empty first row clears the flag.
    model["TPHDISTANCERECORD"].enabled = false;
    ImportSettings(model, IniFile::Parse("[MEDIA_SENSITIVE_SET]\nMEDIA_SENSITIVE_SET=5\n"));
    EXPECT_FALSE(model["TPHDISTANCERECORD"].enabled);
    // An empty first advanced row clears Advanced. A present advanced row such as Flag1 still
    // takes the file's value, while an absent one such as GAP_LENGTH_T becomes empty instead of
    // taking its default.
    ImportSettings(model, IniFile::Parse("[MEDIA_SENSITIVE_SET]\nMEDIA_SENSITIVE_SET=\n[Flag1]\nFLAG1=1234\n"));
    EXPECT_FALSE(state.Advanced);
    EXPECT_EQ(model["Flag1"].text, "1234");  // the values still land in the fields
    EXPECT_EQ(model["GAP_LENGTH_T"].text, "");
    EXPECT_FALSE(model["Flag1"].enabled);
}

TEST_F(SettingsFile, ImportFallbacksAndCodes)
{
    // Each case imports into the same model and checks one text control. A TPH_Sensor_F of exactly
    // 0000 in the (F) section is replaced, by the same key in the (T) section when that exists and
    // by 00E4 otherwise. The value 000 differs as text and is kept.
    const struct {
        const char* file;
        const char* control;
        const char* text;
    } texts[] = {
        {"[TPH To Sensor(F) Distance]\nTPH_Sensor_F=0000\n[TPH To Sensor(T) Distance]\nTPH_Sensor_F=0042\n",
         "TPH_Sensor_F", "0042"},
        {"[TPH To Sensor(F) Distance]\nTPH_Sensor_F=0000\n", "TPH_Sensor_F", "00E4"},
        {"[TPH To Sensor(F) Distance]\nTPH_Sensor_F=000\n", "TPH_Sensor_F", "000"},
        {"[Label Len]\nLabelLen=  \"0123456\"  \n", "LabelLen", "0123456"},  // whole, beyond the typing limit
        {"[Label Len]\nLabelLen=\n", "LabelLen", ""},
    };
    // Quotes and surrounding blanks are stripped from values. An empty value gives empty text,
    // unlike a missing "=", which gives the default.
    for (const auto& c : texts) {
        ImportSettings(model, IniFile::Parse(c.file));
        EXPECT_EQ(model[c.control].text, c.text) << c.file;
    }
    // Each case sets a starting choice first, so a case whose two numbers are equal proves that
    // import left the group alone.
    const struct {
        const char* file;
        const char* group;
        int before, after;
    } choices[] = {
        {"[Usb Mode]\nUsbMode=0000\n", "RgUSBMode", 1, 0},
        {"[Usb Mode]\nUsbMode=0\n", "RgUSBMode", 0, 1},
        {"[Usb Mode]\nUsbMode=1\n", "RgUSBMode", 0, 1},
        {"[Bund Set]\nBundSet=0007\n", "RgBaudeRate", 0, 2},
        {"[Bund Set]\nBundSet=b\n", "RgBaudeRate", 0, 7},
        {"[Bund Set]\nBundSet=C\n", "RgBaudeRate", 0, 5},
        {"[Bund Set]\nBundSet=0\n", "RgBaudeRate", 0, 3},
        {"[Bund Set]\nBundSet=2\n", "RgBaudeRate", 0, -1},
        {"[Bund Set]\nBundSet=Z\n", "RgBaudeRate", 4, 4},
        {"[Bund Set]\nBundSet=\n", "RgBaudeRate", 4, 4},
        {"[System Set 2]\nSystemSet2=0003\n", "RgSystemUnit", 0, 1},
        {"[Comm Set]\nCommSet=0010\n", "RgParity", 0, 2},
        {"[Comm Set]\nCommSet=0008\n", "RgStopBit", 0, 1},
        {"[Printer Config]\nPrinterConfig=00F0\n", "RgOptionSet", 1, 0},
        {"[System Set 1]\nSystemSet1=12345678\n", "RgPrnMode", 1, 0},  // low 16 bits of 32: 5678
    };
    for (const auto& c : choices) {
        model[c.group].choice = c.before;
        ImportSettings(model, IniFile::Parse(c.file));
        EXPECT_EQ(model[c.group].choice, c.after) << c.file;
    }
    // The last SystemSet1 case left its low half as the retained word. An eight-digit word is
    // accepted and cut to its low half, while the nine-digit word in the next test is rejected.
    EXPECT_EQ(state.RetainedWord(0x1D), 0x5678);
}

TEST_F(SettingsFile, BadWordStopsTheImportWhereItStands)
{
    // Each word is rejected: a 0x prefix, an empty value, a non-hex digit, nine digits and a minus
    // sign.
    for (const char* word : {"0x12", "", "12G", "123456789", "-1"}) {
        // A fresh state and model for each word, so nothing one iteration retains leaks into the
        // next.
        ConfigState fresh;
        ConfigModel target(fresh);
        // The bad word sits in the third section. Rows read before it are applied, and rows after
        // it are not.
        const std::string file = std::string("[Label Len]\nLabelLen=0190\n[System Set 1]\nSystemSet1=00F0\n"
                                             "[System Set 3]\nSystemSet3=") + word +
                                 "\n[MEDIA_SENSITIVE_SET]\nMEDIA_SENSITIVE_SET=5\n";
        try {
            ImportSettings(target, IniFile::Parse(file));
            ADD_FAILURE() << "accepted " << word;
        } catch (const ConversionError& error) {
            // The message quotes the word with 0x in front, so 12G reads '0x12G'.
            EXPECT_EQ(error.what(), "'0x" + std::string(word) + "' is not a valid integer value");
        }
        EXPECT_EQ(target["LabelLen"].text, "0190");
        EXPECT_EQ(fresh.RetainedWord(0x1D), 0x00F0);  // set before the bad key
        // System Set 2 is absent, but its row is read before the bad one, so its default is
        // already retained. Entry 0x1F stays 0.
        EXPECT_EQ(fresh.RetainedWord(0x1E), 0x008C);
        EXPECT_EQ(fresh.RetainedWord(0x1F), 0);
        EXPECT_EQ(target["TphStorbeTimeMin"].text, "");  // read after it: untouched
        // The import stopped before the steps that set the flag and SettingsKnown, so both keep
        // their fresh values.
        EXPECT_FALSE(fresh.Advanced);
        EXPECT_FALSE(target.SettingsKnown);
    }
}

TEST_F(SettingsFile, ImportThenExportGivesTheFileBack)
{
    FillAsRead();
    IniFile first;
    ExportSettings(model, first);

    // A second, fresh model, so only the file carries values from the first.
    ConfigState otherState;
    ConfigModel other(otherState);
    ImportSettings(other, first);
    IniFile second;
    ExportSettings(other, second);
    // Byte-for-byte equal, so section order, CRLF line ends and every value survive the round
    // trip.
    EXPECT_EQ(second.bytes(), first.bytes());
}

TEST_F(SettingsFile, ImportThenExportNormalisesOnlyTheTwoBitCodes)
{
    // MEDIA_SENSITIVE_SET=1 makes the import advanced. SystemSet2 0003 comes back as 0002, CommSet
    // 0018 as 0008 and PrinterConfig 00FF as 000F, while FF35 and ABCD come back as read.
    const std::string words =
        "[System Set 1]\nSystemSet1=FF35\n[System Set 2]\nSystemSet2=0003\n[Comm Set]\nCommSet=0018\n"
        "[Printer Config]\nPrinterConfig=00FF\n[Special Fun]\nSpecialFun=ABCD\n"
        "[MEDIA_SENSITIVE_SET]\nMEDIA_SENSITIVE_SET=1\n";
    ImportSettings(model, IniFile::Parse(words));
    IniFile out;
    ExportSettings(model, out);
    EXPECT_EQ(out.ReadString("System Set 1", "SystemSet1", ""), "FF35");
    EXPECT_EQ(out.ReadString("System Set 2", "SystemSet2", ""), "0002");
    EXPECT_EQ(out.ReadString("Comm Set", "CommSet", ""), "0008");
    EXPECT_EQ(out.ReadString("Printer Config", "PrinterConfig", ""), "000F");
    EXPECT_EQ(out.ReadString("Special Fun", "SpecialFun", ""), "ABCD");
}

TEST_F(SettingsFile, ExportUpdatesAFileInPlaceKeepingForeignAndAdvancedSections)
{
    const std::string path = dir.file("printer.ini");
    // The file already holds a foreign section, an old LabelLen and two advanced sections.
    WriteAll(path, "[Mine]\r\nKeep=this\r\n[Label Len]\r\nLabelLen=9999\r\n[GAP_LENGTH_T]\r\nGAP_LENGTH_T=0077\r\n"
                   "[MEDIA_SENSITIVE_SET]\r\nMEDIA_SENSITIVE_SET=0005\r\n");
    FillAsRead();
    // Advanced is false, so export writes no advanced rows and the file's own advanced sections
    // stay as they were.
    state.Advanced = false;
    // A base name with the first filter, so the export goes to printer.ini, the file written
    // above.
    ui.exportChoice = ExportChoice{dir.file("printer"), true};
    ExportSettingsFile(model, ui);
    const std::string bytes = ReadAll(path);
    // Existing keys are rewritten where they stand (LabelLen becomes 1001). The foreign and
    // advanced sections keep their places, and new sections follow them.
    EXPECT_TRUE(bytes.starts_with("[Mine]\r\nKeep=this\r\n[Label Len]\r\nLabelLen=1001\r\n[GAP_LENGTH_T]\r\n"
                                  "GAP_LENGTH_T=0077\r\n[MEDIA_SENSITIVE_SET]\r\nMEDIA_SENSITIVE_SET=0005\r\n"
                                  "[Flag SeekL Distance]\r\n"));
    EXPECT_TRUE(ui.messages.empty());

    // A later Import of that file sets the advanced flag again.
    ui.importChoice = path;
    // The import finds MEDIA_SENSITIVE_SET=0005 still in the file, so Advanced is set again and
    // GAP_LENGTH_T keeps 0077.
    ImportSettingsFile(model, ui, true);
    EXPECT_TRUE(state.Advanced);
    EXPECT_EQ(model["GAP_LENGTH_T"].text, "0077");
}

TEST_F(SettingsFile, ExportNamesAndFailures)
{
    FillAsRead();
    // Without the first filter, the name is used exactly as chosen.
    ui.exportChoice = ExportChoice{dir.file("plain"), false};
    ExportSettingsFile(model, ui);
    EXPECT_TRUE(std::filesystem::exists(dir.file("plain")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("plain.ini")));

    // The folder does not exist. ExportSettingsFile throws ConfigError naming the path with ".ini"
    // already added.
    ui.exportChoice = ExportChoice{dir.file("no/such/folder/x"), true};
    try {
        ExportSettingsFile(model, ui);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ConfigError& error) {
        EXPECT_EQ(error.what(), "Unable to write to " + dir.file("no/such/folder/x.ini"));
    }

    ui.exportChoice.reset();  // cancelled: nothing happens
    // Recorded so the test can show that a cancelled export does not even recompute the retained
    // words.
    const auto retained = state.RetainedWord(0x1D);
    ExportSettingsFile(model, ui);
    EXPECT_EQ(state.RetainedWord(0x1D), retained);
}

TEST_F(SettingsFile, ImportNeedsAnOpenPortAndAReadableFile)
{
    ui.importChoice = dir.file("missing.ini");
    // A closed port is reported before the file is touched, so a missing file gives a message and
    // not an exception.
    ImportSettingsFile(model, ui, false);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"EEPROM Setting: Please open a port first!"});
    EXPECT_FALSE(model.SettingsKnown);

    // With the port open, the unreadable file throws and SettingsKnown stays false.
    EXPECT_THROW(ImportSettingsFile(model, ui, true), ConfigError);
    EXPECT_FALSE(model.SettingsKnown);

    ui.importChoice.reset();
    // A cancelled choice changes nothing.
    ImportSettingsFile(model, ui, true);
    EXPECT_FALSE(model.SettingsKnown);
}

// eeprom read and write through lumetra-cli: the printer's image after a
// read into a settings file and a write of that file, and the refusals.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "CliTestSupport.h"
#include "config/EepromMap.h"

namespace {

using Image = VirtualPrinter::EepromImage;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// What a read followed by a write gives back differently, as the settings
// window does: the codes it shows as another choice, and a baud code it does
// not know.
struct Normalised {
    uint8_t address;
    uint16_t stored;
    uint16_t writtenBack;
};
constexpr Normalised Normalisations[] = {
    {0x21, 0x0000, 0x0007},  // "0000" is shown as 9600, written as its code
    {0x1E, 0x00A3, 0x00A2},  // unit pattern 11 is shown as Dot (10)
    {0x20, 0x1290, 0x1280},  // parity pattern 01 is shown as None (00)
    {0x32, 0xABF5, 0xAB05},  // option and sensor patterns 11 are shown as their first choice
    {0x44, 0x0005, 0x0001},  // any USB mode but 0 is printer mode
};

// Entries kept whole although they look odd: the high byte and the bits no
// control covers come back from the retained word.
constexpr std::pair<uint8_t, uint16_t> KeptWords[] = {{0x1D, 0x5A25}, {0x1F, 0xC3FF}, {0x33, 0x12FF}};

// The addresses a write-all sends on a printer with the advanced entries.
std::vector<uint8_t> WrittenAddresses(bool advanced)
{
    std::vector<uint8_t> written;
    for (const EepromEntry& entry : EepromEntries()) {
        if (entry.write == EntryWrite::Never || (entry.set == EntrySet::Advanced && !advanced && entry.address != 0x44))
            continue;
        written.push_back(entry.address);
        if (entry.kind == EntryKind::Counter)
            written.push_back(static_cast<uint8_t>(entry.address + 1));
    }
    return written;
}

Image Scrambled(Image image)
{
    for (uint16_t& word : image)
        word ^= 0x5A5A;
    return image;
}

VirtualPrinterOptions VornOptions(bool vorn)
{
    VirtualPrinterOptions options;
    options.vornVersion = vorn;
    return options;
}

class EepromCommandTest : public CliPrinterTest {
protected:
    explicit EepromCommandTest(bool vorn = false) : CliPrinterTest(VornOptions(vorn))
    {
        for (const Normalised& n : Normalisations)
            original[n.address] = n.stored;
        for (const auto& [address, word] : KeptWords)
            original[address] = word;
        printer.setEeprom(original);
    }

    // Reads into a settings file, scrambles the printer, writes the file back.
    Image readScrambleWrite()
    {
        const CliResult read = run({"eeprom", "read", "--ini", dir.file("printer.ini")});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.err, "EEPROM Setting: Get settings from the printer successfully!\n");
        EXPECT_EQ(read.out, "");
        printer.setEeprom(Scrambled(original));
        const CliResult write = run({"eeprom", "write", dir.file("printer.ini")});
        EXPECT_EQ(write.status, 0) << write.err;
        EXPECT_EQ(write.err, "EEPROM Setting: Save settings to printer successfully!\n"
                             "EEPROM Setting: Please wait for printer feeding and restore the printer!\n");
        return printer.eeprom();
    }

    Image original = VirtualPrinter::DefaultEeprom();
};

TEST_F(EepromCommandTest, ReadIntoAFileAndWriteBackRestoresTheImage)
{
    const Image after = readScrambleWrite();
    Image expected = Scrambled(original);
    for (const uint8_t address : WrittenAddresses(true))
        expected[address] = original[address];
    for (const Normalised& n : Normalisations)
        expected[n.address] = n.writtenBack;
    for (int address = 0; address < VirtualPrinter::EepromEntries; ++address)
        EXPECT_EQ(after[address], expected[address]) << "entry " << AddressText(static_cast<uint8_t>(address));
}

class VornEepromCommandTest : public EepromCommandTest {
protected:
    VornEepromCommandTest() : EepromCommandTest(true) {}
};

TEST_F(VornEepromCommandTest, LeavesTheAdvancedEntriesAlone)
{
    const Image after = readScrambleWrite();
    EXPECT_EQ(ReadFile(dir.file("printer.ini")).find("MEDIA_SENSITIVE_SET"), std::string::npos);
    const auto written = WrittenAddresses(false);
    for (const EepromEntry& entry : EepromEntries()) {
        if (entry.set != EntrySet::Advanced || entry.address == 0x44)
            continue;
        SCOPED_TRACE(AddressText(entry.address));
        EXPECT_EQ(std::count(written.begin(), written.end(), entry.address), 0);
        EXPECT_EQ(after[entry.address], Scrambled(original)[entry.address]);
    }
    EXPECT_EQ(after[0x00], original[0x00]);
    EXPECT_EQ(after[0x1D], original[0x1D]);
}

TEST_F(EepromCommandTest, ReadPrintsATableOfTheEntries)
{
    const CliResult result = run({"eeprom", "read"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "EEPROM Setting: Get settings from the printer successfully!\n");
    for (const char* line : {"Address  Entry                      Value\n00       Label Len                  0190\n",
                             "\n0A-0B    Print Ticket Number        12345\n",
                             "\n1D       System Set 1               5A25\n",
                             "\n21       Bund Set                   7\n",
                             "\n4C-4D    Cut Record                 2500\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin\n" << result.out;
}

TEST_F(EepromCommandTest, ASettingsFileWithANonHexadecimalWordSendsNothing)
{
    std::ofstream(dir.file("bad.ini")) << "[Label Len]\nLabelLen=0190\n[System Set 2]\nSystemSet2=00G0\n";
    const CliResult result = run({"eeprom", "write", dir.file("bad.ini")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "Lumetra: '0x00G0' is not a valid integer value.\n");
    expectNothingSent();
    EXPECT_EQ(printer.eeprom(), original);
}

TEST_F(EepromCommandTest, AFileWithNoneOfTheSettingsOrAnEndlessOneSendsNothing)
{
    std::ofstream(dir.file("other.ini")) << "[Window]\nWidth=640\n";
    struct Case {
        std::string file;
        std::string err;
    };
    const Case cases[] = {
        {dir.file("other.ini"), "Lumetra: " + dir.file("other.ini") + " holds none of the printer's settings; nothing was sent.\n"},
        {"/dev/zero", "Lumetra: Cannot open file \"/dev/zero\". Not a regular file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        printer.clearTranscript();
        const CliResult result = run({"eeprom", "write", c.file});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        expectNothingSent();
        EXPECT_EQ(printer.eeprom(), original);
    }
}

TEST_F(EepromCommandTest, ASettingsFileThatCannotBeReadSendsNothing)
{
    const CliResult result = run({"eeprom", "write", dir.file("missing.ini")});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "Lumetra: Unable to read " + dir.file("missing.ini") + ".\n");
    expectNothingSent();
}

}  // namespace

// The INI reader and writer on their own: lookup rules and in-place updates.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "config/IniFile.h"

TEST(IniFileRead, FindsSectionsAndKeysWithoutRegardToCase)
{
    // Keys before the first section, lines without "=", and a repeated section after the first are
    // all checked below.
    const IniFile file = IniFile::Parse(
        "; a comment\r\n"
        "stray=before any section\r\n"
        "[Label Len]\r\n"
        "LabelLen=0190\r\n"
        "  [ tph width ]  \r\n"
        "  TPHWIDTH  =   0340   \r\n"
        "[Quoted]\n"
        "Double=\"  12 \"\n"
        "Single='AB'\n"
        "Lone=\"AB\n"
        "Mixed=\"AB'\n"
        "Empty=\n"
        "Bare\n"
        "Equals=a=b\n"
        "[Label Len]\n"
        "LabelLen=second section is not looked at\n"
        "[Last]\n"
        "NoLineEnd=77");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Label Len", "LabelLen", "0190"},
        {"LABEL LEN", "labellen", "0190"},
        {"Tph Width", "TphWidth", "0340"},
        {"Quoted", "Double", "  12 "},
        {"Quoted", "Single", "AB"},
        {"Quoted", "Lone", "\"AB"},
        {"Quoted", "Mixed", "\"AB'"},
        {"Quoted", "Empty", ""},
        {"Quoted", "Bare", "(default)"},  // no "=": no key
        {"Quoted", "Equals", "a=b"},
        {"Last", "NoLineEnd", "77"},
        {"Quoted", "Missing", "(default)"},
        {"Missing", "LabelLen", "(default)"},
        {"Label", "LabelLen", "(default)"},
        {"Quoted", "LabelLen", "(default)"},
        {"", "stray", "(default)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file.ReadString(c.section, c.key, "(default)"), c.expected) << c.section << "/" << c.key;
}

TEST(IniFileRead, ByteOrderMarkBeforeTheFirstSectionIsSkipped)
{
    // The byte order mark is skipped for reading and kept when the file is written back.
    const std::string bytes = "\xEF\xBB\xBF[Label Len]\r\nLabelLen=0190\r\n";
    IniFile file = IniFile::Parse(bytes);
    EXPECT_EQ(file.ReadString("Label Len", "LabelLen", "400"), "0190");
    file.WriteString("Label Len", "LabelLen", "0200");
    EXPECT_EQ(file.bytes(), "\xEF\xBB\xBF[Label Len]\r\nLabelLen=0200\r\n");
}

TEST(IniFileRead, LinesEndAtCrLfOrCr)
{
    // Each ending must read back, round-trip unchanged, and be used again for the line that is
    // added.
    for (const char* ending : {"\r\n", "\n", "\r"}) {
        const std::string bytes = std::string("[A]") + ending + "k=1" + ending + "[B]" + ending + "k=2" + ending;
        IniFile file = IniFile::Parse(bytes);
        EXPECT_EQ(file.ReadString("A", "k", "d"), "1") << testing::PrintToString(ending);
        EXPECT_EQ(file.ReadString("B", "k", "d"), "2") << testing::PrintToString(ending);
        EXPECT_EQ(file.bytes(), bytes);
        file.WriteString("A", "j", "3");
        EXPECT_EQ(file.bytes(), std::string("[A]") + ending + "k=1" + ending + "j=3" + ending + "[B]" + ending +
                                    "k=2" + ending);
    }
    // Mixed endings: each line keeps its own, and a CR before LF joins it.
    const std::string mixed = "[A]\rk=1\r\n\r\rj=2\n";
    const IniFile file = IniFile::Parse(mixed);
    EXPECT_EQ(file.ReadString("A", "j", "d"), "2");
    EXPECT_EQ(file.bytes(), mixed);
}

TEST(IniFileWrite, KeyLineWithoutEqualsIsReplacedByAWrittenKey)
{
    // The bare "k" line stays as it is. The written key is added as a new line after it, and
    // reading then finds that new line.
    IniFile file = IniFile::Parse("[A]\nk\n");
    file.WriteString("A", "k", "1");
    EXPECT_EQ(file.ReadString("A", "k", "d"), "1");
    EXPECT_EQ(file.bytes(), "[A]\nk\nk=1\n");
}

// A file built from nothing uses CR LF and lists sections in the order first written. Later keys
// join their existing section.
TEST(IniFileWrite, FreshFileListsSectionsInWriteOrder)
{
    IniFile file;
    file.WriteString("Label Len", "LabelLen", "0190");
    file.WriteString("Tph Width", "TphWidth", "");
    file.WriteString("Label Len", "Second", "x");
    EXPECT_EQ(file.bytes(), "[Label Len]\r\nLabelLen=0190\r\nSecond=x\r\n[Tph Width]\r\nTphWidth=\r\n");
    EXPECT_EQ(file.ReadString("tph width", "tphwidth", "d"), "");
}

TEST(IniFileWrite, UpdatesInPlaceKeepingEveryOtherLine)
{
    // An existing key's line is rewritten as key=value, keeping the file's spelling of the key.
    // Its indent and trailing "; old" are dropped.
    const std::string before =
        "; keep me\n"
        "[Foreign]\n"
        "Key = untouched \n"
        "\n"
        "[label len]\n"
        "  labellen = 0100 ; old\n"
        "Other=1\n"
        "\n"
        "[Tph Width]\n"
        "X=1\n"
        "\n";
    IniFile file = IniFile::Parse(before);
    // New keys go after the section's last non-blank line, before its blank separator. A new
    // section goes at the end of the file.
    file.WriteString("Label Len", "LabelLen", "0190");
    file.WriteString("Tph Width", "TphWidth", "0340");
    file.WriteString("Foreign", "Added", "2");
    file.WriteString("New Section", "NewKey", "v");
    EXPECT_EQ(file.bytes(),
              "; keep me\n"
              "[Foreign]\n"
              "Key = untouched \n"
              "Added=2\n"
              "\n"
              "[label len]\n"
              "labellen=0190\n"
              "Other=1\n"
              "\n"
              "[Tph Width]\n"
              "X=1\n"
              "TphWidth=0340\n"
              "\n"
              "[New Section]\n"
              "NewKey=v\n");
}

TEST(IniFileWrite, EndsAnUnfinishedLastLineBeforeAppending)
{
    // The unfinished last line is first ended with the file's own CR LF.
    IniFile file = IniFile::Parse("[A]\r\nk=1");
    file.WriteString("A", "j", "2");
    file.WriteString("B", "k", "3");
    EXPECT_EQ(file.bytes(), "[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n");
}

TEST(IniFileWrite, UnchangedFileKeepsItsBytes)
{
    using namespace std::string_literals;
    // Parsing and writing back must keep every byte, including NUL, high bytes, an unclosed
    // bracket and blank lines.
    const std::string odd = "[a]\r\nk=v\n\r\n  \n[b\nno close\n\0binary=\xff\xfe\n"s + "tail";
    EXPECT_EQ(IniFile::Parse(odd).bytes(), odd);
}

TEST(IniFileDisk, SaveAndLoad)
{
    // TempDir gives each run its own folder for the files below.
    TempDir dir;
    IniFile file;
    file.WriteString("S", "K", "V");
    ASSERT_TRUE(file.Save(dir.file("a.ini")));
    const auto loaded = IniFile::Load(dir.file("a.ini"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ReadString("s", "k", ""), "V");
    // Load gives nothing for a missing file or for a folder. Save fails when the target folder
    // does not exist.
    EXPECT_FALSE(IniFile::Load(dir.file("missing.ini")));
    EXPECT_FALSE(IniFile::Load(dir.path()));
    EXPECT_FALSE(file.Save(dir.file("no/such/folder.ini")));
}

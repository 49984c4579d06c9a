// The read-all and write-all sequences against the virtual printer on a
// pseudo-terminal: the exact bytes the printer receives, what the model
// shows, the messages and the buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "VirtualPrinter.h"
#include "config/ConfigError.h"
#include "config/EepromAccess.h"
#include "link/PortLink.h"

namespace {

// These are the exact texts that ui.messages is compared against. The write success text holds a
// carriage return between its two sentences, so a comparison must include it.
constexpr const char* ReadSucceeded = "Get settings from the printer successfully!";
constexpr const char* ReadFailed = "Get settings from the printer failed!";
constexpr const char* WriteSucceeded =
    "Save settings to printer successfully!\rPlease wait for printer feeding and restore the printer!";
constexpr const char* WriteFailed = "Save settings to the printer failed!";

// The read-all's order, as the printer sees it.
const std::vector<uint8_t> BasicFirst = {0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                         0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                                         0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22,
                                         0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
// These entries are read only from an advanced printer. They come between the two basic runs, so
// 0x34 is read before 0x2A.
const std::vector<uint8_t> AdvancedFirst = {0x34, 0x2A, 0x2B, 0x2C};
const std::vector<uint8_t> BasicThen = {0x30, 0x31, 0x32, 0x33};
// The last four addresses are two-entry counters, each read one half at a time. WriteSequence
// drops them, and 0x44 is the one address here that a VORN printer is still written.
const std::vector<uint8_t> AdvancedThen = {0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3E, 0x3F,
                                           0x40, 0x41, 0x42, 0x44, 0x4A, 0x4B, 0x4C, 0x4D};
// What an unchanged write-all sends, in order, without and with the advanced entries.
const std::vector<uint8_t> AdvancedWritten = {0x2A, 0x2B, 0x2C, 0x34, 0x35, 0x36, 0x37, 0x38,
                                              0x39, 0x3A, 0x3B, 0x3E, 0x3F, 0x40, 0x41, 0x42};

// The order is BasicFirst, then AdvancedFirst if advanced, then BasicThen, then AdvancedThen if
// advanced. That gives 39 + 4 = 43 addresses for a VORN printer and 43 + 4 + 17 = 64 for an
// advanced one.
std::vector<uint8_t> ReadSequence(bool advanced)
{
    std::vector<uint8_t> order = BasicFirst;
    if (advanced)
        order.insert(order.end(), AdvancedFirst.begin(), AdvancedFirst.end());
    order.insert(order.end(), BasicThen.begin(), BasicThen.end());
    if (advanced)
        order.insert(order.end(), AdvancedThen.begin(), AdvancedThen.end());
    return order;
}

// The result for a VORN printer has 64 - 2 - 4 - 16 = 42 addresses, the count EntryCodecTest
// expects from ComposeWriteAll.
std::vector<uint8_t> WriteSequence(bool advanced)
{
    std::vector<uint8_t> order;
    // This starts from the advanced order even for a VORN printer, so 0x44 is kept for both kinds:
    // it is in AdvancedThen but not in AdvancedWritten.
    for (const uint8_t address : ReadSequence(true)) {
        // The two halves of the counter at 0x0C and every address from 0x4A up are read but never
        // written.
        const bool counterNotWritten = (address >= 0x0C && address <= 0x0D) || address >= 0x4A;
        const bool advancedField = std::ranges::count(AdvancedWritten, address) > 0;
        if (!counterNotWritten && (advanced || !advancedField))
            order.push_back(address);
    }
    // The read order is not ascending, since 0x34 comes before 0x2A and 0x30-0x33 come before the
    // advanced run. The write-all goes by ascending address.
    std::ranges::sort(order);
    return order;
}

// Every read-all opens with the version query. It then sends one read command per address, with
// the address as two hex digits.
ByteString ReadCommands(const std::vector<uint8_t>& addresses)
{
    ByteString bytes = "\x02v";
    for (const uint8_t address : addresses)
        bytes += "\x02Ke" + AddressText(address);
    return bytes;
}

// Each write command is the address's two hex digits followed by values[address] as four hex
// digits. The commands sit between the fixed opening and closing sequences of a write-all.
ByteString WriteCommands(const std::vector<uint8_t>& addresses, const VirtualPrinter::EepromImage& values)
{
    ByteString bytes = "\x02j34000\r\n\x02JX01";
    for (const uint8_t address : addresses)
        bytes += "\x02KE" + AddressText(address) + FormatWord(values[address]);
    // WriteAllReceived waits for this closing sequence as the sign that the write-all is complete.
    return bytes + "\x02&05000100\x02JX00";
}

// Implements ConfigUi for the tests. It records every message and pause, drains the link into
// receiveArea, and returns no file for either file choice.
struct PrinterUi : ConfigUi {
    explicit PrinterUi(PortLink& link) : link(link) {}

    PortLink& link;
    std::vector<std::string> messages;
    std::vector<int> pauses;
    // Holds the bytes that were still on the line when the access code asked for a drain. It stays
    // empty when every answer was consumed whole.
    ByteString receiveArea;
    // Drain k comes just before the k-th entry of a read-all. That lets a test act at a chosen
    // point in a sequence.
    int drains = 0;
    std::function<void(int)> afterDrain;  // called with the drain's number, from 1

    void showMessage(const std::string& caption, const std::string& text) override
    {
        // Every message of these sequences must use this one caption.
        EXPECT_EQ(caption, "EEPROM Setting");
        messages.push_back(text);
    }
    // What the window would show of a sequence's outcome.
    void present(const Outcome& outcome)
    {
        // Outcomes with an empty message add nothing, so messages holds only what the window would
        // show.
        if (!outcome.message.empty())
            messages.push_back(outcome.message);
    }
    void DrainToReceiveArea() override
    {
        // The read happens before afterDrain runs. Bytes that a hook makes the printer send are
        // therefore not drained here; the access code reads them as the next answer.
        receiveArea += link.PortRead();
        if (afterDrain)
            afterDrain(++drains);
    }
    // Only records the length and does not sleep, so the 3000 ms after a write-all costs the test
    // nothing.
    void pause(int ms) override { pauses.push_back(ms); }
    std::optional<ExportChoice> chooseExportFile() override { return std::nullopt; }
    std::optional<std::string> chooseImportFile() override { return std::nullopt; }
};

// The fixture passes the negated test parameter. The parameter false therefore builds a VORN
// printer and true an advanced one.
VirtualPrinterOptions Printer(bool vorn)
{
    VirtualPrinterOptions options;
    options.vornVersion = vorn;
    return options;
}

// The printer's image with values that a write-all normalises.
VirtualPrinter::EepromImage TestImage()
{
    auto image = VirtualPrinter::DefaultEeprom();
    image[0x1E] = 0x5A03;  // unit 11: shown as dot, written back as 10
    image[0x20] = 0x0018;  // parity 01: none, written back as 00; two stop bits
    image[0x21] = 0x0000;  // 9600, written back as 0007
    image[0x32] = 0x12C0;  // both two-bit fields 11: first choice, written back as 00
    image[0x44] = 0x0005;  // printer mode, written back as 0001
    // A counter's low half is at the lower address. 0x0A/0x0B here give 1 * 65536 + 0 labels.
    image[0x0A] = 0x0000;
    image[0x0B] = 0x0001;  // 65536 labels
    image[0x0C] = 0xA280;
    image[0x0D] = 0x0096;  // 9872000 / 8000 = 1234 metres
    return image;
}

// Each test runs once per printer kind. When the parameter is true, the version answer marks the
// advanced entries as present.
class EepromSequences : public ::testing::TestWithParam<bool> {
protected:
    bool advanced() const { return GetParam(); }

    // Members are built in declaration order: printer, link, state, model and ui must exist before
    // the members that take them, and access must stay last.
    VirtualPrinter printer{Printer(!GetParam())};
    PortLink link;
    ConfigState state;
    ConfigModel model{state};
    PrinterUi ui{link};
    // A loaded machine may keep the printer thread from answering within the
    // printer's 100 ms; the sequences are the same with a longer time-out.
    static constexpr int AnswerTimeoutMs = 1000;
    // The 20 is the quiet gap that the version-answer test's 100 ms pause spans five times.
    EepromAccess access{link, model, ui, AnswerTiming{AnswerTimeoutMs, 20}};

    void SetUp() override
    {
        // The image is set before the line opens, so the first read-all answers from it.
        printer.setEeprom(TestImage());
        ASSERT_TRUE(link.SerialOpen(printer.devicePath(), 115200, 8, 0, 2, 0)) << link.LastSerialError();
        // The port type and open flag are set by hand. PortNotOpen clears the flag to make ReadAll
        // refuse before sending anything.
        link.PortType = PortSerial;
        link.PortOpen = true;
    }

    // Everything up to the write-all's last command.
    ByteString WriteAllReceived()
    {
        // Writes are queued, so their bytes can reach the printer after WriteAll returns. This
        // waits for the closing sequence and, on time-out, fails with the transcript so far.
        EXPECT_TRUE(WaitUntil([&] { return printer.transcript().ends_with("\x02&05000100\x02JX00"); }))
            << printer.transcript();
        return printer.transcript();
    }
};

}  // namespace

// This is a full round trip. Reading fills the model from TestImage, and writing the untouched
// model back must send exactly the image with its normalisations.
TEST_P(EepromSequences, ReadAllThenUnchangedWriteAllGivesTheImageBack)
{
    ui.present(access.ReadAll());
    // The transcript holds only what the printer received, not its answers.
    const ByteString reads = ReadCommands(ReadSequence(advanced()));
    EXPECT_EQ(printer.transcript(), reads);
    EXPECT_EQ(ui.messages, std::vector<std::string>{ReadSucceeded});
    EXPECT_EQ(state.Advanced, advanced());
    EXPECT_TRUE(model.SettingsKnown);
    // Anything left in receiveArea would mean an answer was cut short or came twice.
    EXPECT_EQ(ui.receiveArea, "");  // every answer was taken whole

    EXPECT_EQ(model["LabelLen"].text, "0190");
    EXPECT_EQ(model["PrintTicketNumber"].text, "65536");
    EXPECT_EQ(model["PrintDistanceRecord"].text, "1234");
    EXPECT_EQ(model["RgBaudeRate"].choice, 2);
    EXPECT_EQ(model["RgStopBit"].choice, 1);
    // The retained word keeps all 16 bits as read, including the two fields the write-all later
    // clears.
    EXPECT_EQ(state.RetainedWord(0x32), 0x12C0);
    for (const char* field : {"MEDIA_SENSITIVE_SET", "CON_MEDIA_FLAG_AD_T", "RBN_JUDGE_VAL", "Flag1",
                              "TPHDISTANCERECORD", "CUTNORECORD"})
        EXPECT_EQ(model[field].enabled, advanced()) << field;
    // The 2500 comes only from the advanced counter read. A VORN read never reads it, so the field
    // stays at its empty default.
    EXPECT_EQ(model["CUTNORECORD"].text, advanced() ? "2500" : "");
    // On a VORN printer 0x44 is never read, so the USB mode keeps the model's initial item 0.
    EXPECT_EQ(model["RgUSBMode"].choice, advanced() ? 1 : 0);

    // Clearing the transcript lets the write-all's bytes be compared on their own.
    printer.clearTranscript();
    ui.present(access.WriteAll());
    // The expected image is TestImage with each normalisation listed there applied.
    auto expected = TestImage();
    expected[0x1E] = 0x5A02;
    expected[0x20] = 0x0008;
    expected[0x21] = 0x0007;
    expected[0x32] = 0x1200;
    expected[0x44] = advanced() ? 0x0001 : 0x0000;  // never read from a "VORN" printer: the window's choice
    const ByteString writes = WriteCommands(WriteSequence(advanced()), expected);
    EXPECT_EQ(WriteAllReceived(), writes);
    // The image must match word for word. Entries the write leaves out, such as the distance
    // counter halves, keep their values.
    EXPECT_EQ(printer.eeprom(), expected);
    // A successful write-all asks for exactly one pause, of 3000 ms.
    EXPECT_EQ(ui.pauses, std::vector<int>{3000});
    EXPECT_EQ(ui.messages, (std::vector<std::string>{ReadSucceeded, WriteSucceeded}));
    EXPECT_TRUE(model.SettingsKnown);
}

TEST_P(EepromSequences, WriteAllSendsTheChangedControls)
{
    ui.present(access.ReadAll());
    printer.clearTranscript();
    // "12" becomes 0x0012 and goes out as the command for 00 carrying 0012, which the last check
    // looks for.
    model["LabelLen"].text = "12";  // short fields are padded on the left
    // An empty field is written as 0000, as the check on 0x0F shows.
    model["PrintSpeed"].text = "";
    model["RgBaudeRate"].choice = -1;  // no rate: 0x21 left out
    // The largest 32-bit count fills both halves of 0x0A/0x0B with FFFF.
    model["PrintTicketNumber"].text = "4294967295";
    model["RgPrnMode"].choice = 1;
    // A disabled field's text is ignored. 0x2A is neither sent nor changed, whatever its text
    // says.
    model["MEDIA_SENSITIVE_SET"].enabled = false;
    model["MEDIA_SENSITIVE_SET"].text = "ABCD";
    ui.present(access.WriteAll());
    // ASSERT stops the test here, so the later checks never look at the eeprom of a failed write.
    ASSERT_EQ(ui.messages.back(), WriteSucceeded);
    const ByteString sent = WriteAllReceived();
    const auto eeprom = printer.eeprom();
    EXPECT_EQ(eeprom[0x00], 0x0012);
    EXPECT_EQ(eeprom[0x0F], 0x0000);
    EXPECT_EQ(eeprom[0x0A], 0xFFFF);
    EXPECT_EQ(eeprom[0x0B], 0xFFFF);
    EXPECT_EQ(eeprom[0x1D], 0x00A0);
    EXPECT_EQ(eeprom[0x2A], TestImage()[0x2A]);
    // The baud rate group with no selection leaves its entry out of the write.
    EXPECT_EQ(sent.find("\x02KE21"), ByteString::npos);
    EXPECT_EQ(sent.find("\x02KE2A"), ByteString::npos);
    EXPECT_NE(sent.find("\x02KE000012"), ByteString::npos);
}

TEST_P(EepromSequences, FieldThatCannotBeComposedStopsTheWriteBeforeAnyByte)
{
    ui.present(access.ReadAll());
    printer.clearTranscript();
    // The cases are empty text, a non-digit, and 4294967296, one past the largest 32-bit count.
    // Each must throw before anything is sent.
    for (const char* ticket : {"", "12a", "4294967296"}) {
        model["PrintTicketNumber"].text = ticket;
        EXPECT_THROW(access.WriteAll(), ConfigError) << ticket;
        // A refused write leaves SettingsKnown as the read-all set it.
        EXPECT_TRUE(model.SettingsKnown);
    }
    model["PrintTicketNumber"].text = "7";
    ui.present(access.WriteAll());  // sends once a field is good: nothing of the failed attempts came first
    // The transcript was cleared after the read. Starting with the opening sequence and the 00
    // write proves the failed attempts sent nothing.
    EXPECT_TRUE(WriteAllReceived().starts_with("\x02j34000\r\n\x02JX01\x02KE00"));
}

TEST_P(EepromSequences, PrinterTooSlowForAnEntry)
{
    // Drain 5 precedes entry 0x05. From then on each answer comes 500 ms after the access code has
    // stopped waiting.
    ui.afterDrain = [&](int drain) {
        if (drain == 5)  // before entry 0x05
            printer.setAnswerDelay(AnswerTimeoutMs + 500);
    };
    ui.present(access.ReadAll());
    EXPECT_EQ(ui.messages, std::vector<std::string>{ReadFailed});
    // The read-all stops at the entry that timed out and sends no further command.
    EXPECT_EQ(printer.transcript(), ReadCommands({0x00, 0x02, 0x03, 0x04, 0x05}));
    // Entries answered before the time-out keep their decoded text. Those after it stay at their
    // empty defaults.
    EXPECT_EQ(model["PrintBufferLen"].text, "0340");
    EXPECT_EQ(model["TPH_Sensor_T"].text, "");
    EXPECT_FALSE(model.SettingsKnown);
}

// A line that pauses inside the version answer must not cut it short: its
// first four characters decide how many entries there are.
TEST_P(EepromSequences, VersionAnswerThatPausesInItsFirstFourCharacters)
{
    // While silent, the printer does not answer the version query; the thread below sends the
    // answer in two pieces.
    printer.setSilent(true);
    // Only the first four characters, "VORN" or not, decide whether the advanced entries exist.
    const ByteString version = advanced() ? "SIM-TL200" : "VORN-TL200";
    std::thread answer([&] {
        EXPECT_TRUE(WaitUntil([&] { return printer.transcript() == "\x02v"; }));
        printer.send(version.substr(0, 2));
        // This makes sure the first two characters are on the line before the pause starts.
        printer.waitUntilSent();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // five quiet gaps
        // The printer is made to answer again before the rest is sent, so the entry reads after
        // the version are answered normally.
        printer.setSilent(false);
        printer.send(version.substr(2));
    });
    ui.present(access.ReadAll());
    // Joining first lets the thread's own expectation finish before the results are checked.
    answer.join();
    EXPECT_EQ(state.Advanced, advanced());
    EXPECT_EQ(printer.transcript(), ReadCommands(ReadSequence(advanced())));
    EXPECT_EQ(ui.messages, std::vector<std::string>{ReadSucceeded});
    EXPECT_EQ(ui.receiveArea, "");
}

TEST_P(EepromSequences, AnswerThatIsNotHexStopsTheReadAll)
{
    const auto order = ReadSequence(advanced());
    // This is the 1-based number of the drain just before 0x1F is read. 0x1F sits at index 29 in
    // both orders, so it is 30.
    const int before1F = static_cast<int>(std::ranges::find(order, 0x1F) - order.begin()) + 1;
    ui.afterDrain = [&](int drain) {
        if (drain == before1F)
            printer.send("0G18\r\n");
    };
    try {
        ui.present(access.ReadAll());
        // ReadAll must throw the conversion error rather than return an outcome.
        ADD_FAILURE() << "read a bad answer";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "'0x0G18' is not a valid integer value");
    }
    // The error leaves ReadAll before any outcome exists, so nothing is shown.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(model.SettingsKnown);
    // Entries decoded before the bad answer keep their retained words. 0x1F's stays 0.
    EXPECT_EQ(state.RetainedWord(0x1E), 0x5A03);  // read before it
    EXPECT_EQ(state.RetainedWord(0x1F), 0);
}

TEST_P(EepromSequences, SilentPrinterFailsAtTheVersionQuery)
{
    // Without an answer to the version query, nothing else is sent.
    printer.setSilent(true);
    ui.present(access.ReadAll());
    EXPECT_EQ(ui.messages, std::vector<std::string>{ReadFailed});
    EXPECT_EQ(printer.transcript(), "\x02v");
}

TEST_P(EepromSequences, PortNotOpen)
{
    // With the flag cleared, ReadAll only shows the message; the empty transcript proves no byte
    // went out.
    link.PortOpen = false;
    ui.present(access.ReadAll());
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Please open a port first!"});
    EXPECT_EQ(printer.transcript(), "");
}

TEST_P(EepromSequences, LineLostDuringTheWriteAll)
{
    ui.present(access.ReadAll());
    printer.clearTranscript();
    ui.afterDrain = [&](int drain) {
        // Drain 10 comes before the ninth entry; for a write-all the first drain comes before any
        // entry.
        if (drain != 10)  // before the ninth entry
            return;
        printer.hangUp();
        // Writes are queued; wait until the link has seen the line go.
        ASSERT_TRUE(WaitUntil([&] { return !link.PortWrite(ByteView("\0", 1)); }));
    };
    // Only the write-all's messages are compared.
    ui.messages.clear();
    ui.present(access.WriteAll());
    EXPECT_EQ(ui.messages, std::vector<std::string>{WriteFailed});
    EXPECT_TRUE(model.SettingsKnown);
    // The 3000 ms pause follows only a write-all that completed.
    EXPECT_TRUE(ui.pauses.empty());
    // The closing sequence is never sent after a failed write.
    EXPECT_EQ(printer.transcript().find("\x02&05000100"), ByteString::npos);
}

// The parameter names give test names ending in Vorn (false) and Advanced (true).
INSTANTIATE_TEST_SUITE_P(Printers, EepromSequences, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Advanced" : "Vorn"; });

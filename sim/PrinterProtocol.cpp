/*
 * Recognises printer commands in a byte stream by checking the bytes still pending against a fixed
 * pattern table, one byte at a time. It runs each command as soon as its pattern is complete. feed
 * passes bytes to consume until a firmware upgrade starts; after that, the rest of the input goes
 * to the download buffer. consume keeps pending_ as the shortest tail that could still grow into a
 * command. run appends answers and reads or writes EEPROM entries using the digits still held in
 * pending_.
 */
#include "PrinterProtocol.h"

#include <cstdio>
#include <optional>

namespace {

// '?' in a pattern stands for one hexadecimal digit of either case; no
// command carries a literal '?'.
constexpr char HexDigitSlot = '?';

struct CommandPattern {
    std::string_view bytes;
    PrinterCommand command;
};

// No pattern is a prefix of another, so a full match is final. A pattern that was a prefix of a
// longer one would make the longer one unreachable, because pending_ is cleared on the first full
// match.
constexpr CommandPattern Patterns[] = {
    {"\x01#", PrinterCommand::Restore},
    {"\x02k", PrinterCommand::CommunicationTest},
    {"\x02v", PrinterCommand::Version},
    {"\x02WF", PrinterCommand::FontList},
    {"\x02WG", PrinterCommand::BitmapList},
    {"\x02Ke??", PrinterCommand::ReadEntry},
    {"\x02KE??????", PrinterCommand::WriteEntry},
    {"\x02j34000\r\n", PrinterCommand::BracketPrelude},
    {"\x02JX01", PrinterCommand::BracketOpen},
    {"\x02JX00", PrinterCommand::BracketClose},
    {"\x02&05000100", PrinterCommand::Closing},
    {"\x02Z", PrinterCommand::TestPage},
    {"\x02!\xAA\x55\xA5\x5A\r", PrinterCommand::FirmwareUpgrade},
};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned HexValue(ByteView digits)
{
    unsigned value = 0;
    for (char c : digits)
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    return value;
}

bool StartsLike(std::string_view pattern, ByteView received)
{
    // A prefix test: only the received bytes are compared, and a full match is decided by the
    // caller comparing sizes.
    if (received.size() > pattern.size())
        return false;
    for (size_t i = 0; i < received.size(); ++i) {
        const bool fits = pattern[i] == HexDigitSlot ? IsHexDigit(received[i]) : pattern[i] == received[i];
        if (!fits)
            return false;
    }
    return true;
}

enum class Match { None, Partial, Full };

Match Classify(ByteView received, PrinterCommand& command)
{
    // Returns Full at the first pattern that matches completely, Partial if any pattern could
    // still complete, otherwise None; `command` is set only on Full.
    Match best = Match::None;
    for (const auto& pattern : Patterns) {
        if (!StartsLike(pattern.bytes, received))
            continue;
        if (pattern.bytes.size() == received.size()) {
            command = pattern.command;
            return Match::Full;
        }
        best = Match::Partial;
    }
    return best;
}

std::optional<int> EntryAddress(ByteView digits)
{
    const unsigned address = HexValue(digits);
    // Two digits reach 0xFF, but only 00 to 4D are entries. "\x02Ke4E" gives 78, which is refused,
    // so ReadEntry answers nothing and WriteEntry changes nothing.
    if (address >= VirtualEepromEntries)
        return std::nullopt;
    return static_cast<int>(address);
}

}  // namespace

PrinterProtocol::PrinterProtocol(const VirtualEepromImage& eeprom)
    : eeprom_(eeprom)
{
}

ByteString PrinterProtocol::feed(ByteView bytes)
{
    ByteString answers;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Checked before every byte, so bytes after the upgrade command in the same feed become
        // image data instead of being parsed.
        if (downloading_) {
            downloaded_.append(bytes.substr(i));
            break;
        }
        consume(bytes[i], answers);
    }
    return answers;
}

void PrinterProtocol::consume(char byte, ByteString& answers)
{
    pending_.push_back(byte);
    for (;;) {
        PrinterCommand command{};
        // Example: pending "\x02\x02" fits no pattern, so the first byte is dropped. The remaining
        // "\x02" is Partial, and a following 'k' completes "\x02k".
        switch (Classify(pending_, command)) {
        case Match::Partial:
            return;
        case Match::Full:
            run(command, answers);
            // Cleared only after run, which reads the address and value digits out of pending_.
            pending_.clear();
            return;
        case Match::None:
            // Not a command after all: its first byte was noise, but what
            // follows may still start one.
            pending_.erase(0, 1);
            if (pending_.empty())
                return;
        }
    }
}

void PrinterProtocol::run(PrinterCommand command, ByteString& answers)
{
    // Counted even when the address is out of range and the command does nothing.
    ++counts_[static_cast<int>(command)];
    switch (command) {
    case PrinterCommand::CommunicationTest:
        answers += PrinterAnswers::CommunicationTest;
        break;
    case PrinterCommand::Version:
        answers += vornVersion_ ? PrinterAnswers::VornVersion : PrinterAnswers::Version;
        break;
    case PrinterCommand::FontList:
        answers += PrinterAnswers::FontList;
        break;
    case PrinterCommand::BitmapList:
        answers += PrinterAnswers::BitmapList;
        break;
    case PrinterCommand::ReadEntry:
        // STX, 'K' and 'e' or 'E' take positions 0 to 2, the address digits 3 and 4, and
        // WriteEntry's value digits 5 to 8.
        if (const auto address = EntryAddress(ByteView(pending_).substr(3, 2))) {
            char value[8];
            // Four digits plus CR LF and the NUL need 7 of the 8 bytes.
            std::snprintf(value, sizeof value, "%04X\r\n", eeprom_[*address]);
            answers += value;
        }
        break;
    case PrinterCommand::WriteEntry:
        if (const auto address = EntryAddress(ByteView(pending_).substr(3, 2)))
            eeprom_[*address] = static_cast<uint16_t>(HexValue(ByteView(pending_).substr(5, 4)));
        break;
    case PrinterCommand::FirmwareUpgrade:
        downloading_ = true;
        // Each upgrade command starts a fresh image.
        downloaded_.clear();
        break;
    // These commands are only counted and give no answer.
    case PrinterCommand::Restore:
    case PrinterCommand::BracketPrelude:
    case PrinterCommand::BracketOpen:
    case PrinterCommand::BracketClose:
    case PrinterCommand::Closing:
    case PrinterCommand::TestPage:
        break;
    }
}

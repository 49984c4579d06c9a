/*
 * Talks to the printer over a PortLink to read every EEPROM entry into a ConfigModel, or to write
 * every entry from it. ReadAll first asks for the version, whose first four characters decide
 * whether the advanced entries exist. It then reads the entries in ReadOrder, decoding each into
 * the model and setting the enabled state of advanced edit fields. WriteAll composes all values
 * from the model, then sends them between an opening and a closing bracket command, and waits
 * afterwards. Before each entry and bracket command, waiting serial input is drained to the
 * receive area, and each read waits for its answer in ReceiveAnswer.
 */
#include "config/EepromAccess.h"

#include <chrono>
#include <thread>

#include "config/ConfigError.h"
#include "config/EntryCodec.h"
#include "link/PortLink.h"
#include "texts/Texts.h"

namespace {

constexpr char STX = 0x02;
constexpr std::string_view VersionQuery = "\x02v";
// Written only before the opening bracket, that is, when the mode is 1.
constexpr std::string_view BracketPrelude = "\x02j34000\r\n";
// Sent after the last entry and before the closing bracket.
constexpr std::string_view ClosingCommand = "\x02&05000100";

constexpr std::string_view PortNotOpen = Texts::PleaseOpenPort;
constexpr std::string_view ReadSucceeded = Texts::ReadAllDone;
constexpr std::string_view ReadFailed = Texts::ReadAllFailed;
constexpr std::string_view WriteSucceeded = Texts::WriteAllDone;
constexpr std::string_view WriteFailed = Texts::WriteAllFailed;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An entry's answer is its four characters and a line end.
bool AnswerComplete(const ByteString& answer) { return answer.find('\n') != ByteString::npos; }

// ReadAll enables or disables only edit fields. A name missing from the control table counts as no
// edit field.
bool IsEditField(std::string_view control)
{
    const ControlInfo* info = ConfigModel::Info(control);
    return info && info->kind == ControlKind::Edit;
}

}  // namespace

// The link, model and UI are held by reference and must outlive this object; the timing is copied.
EepromAccess::EepromAccess(PortLink& link, ConfigModel& model, ConfigUi& ui, AnswerTiming timing)
    : link_(link), model_(model), ui_(ui), timing_(timing)
{
}

// Waits only as long as the answer needs, never past the time-out: an entry's
// until its line end, or a quiet gap once its four characters are in; the
// version's until a quiet gap once its four characters are in, since those
// decide whether the advanced entries exist and a line may pause inside them.
// Whatever has arrived by the time-out is taken, as a single read after the
// full wait would.
ByteString EepromAccess::ReceiveAnswer(bool endsAtLineEnd)
{
    // The deadline is fixed once at the start, so all waits together never go past the time-out.
    const auto deadline = Clock::now() + milliseconds(timing_.timeoutMs);
    constexpr size_t enoughForGap = 4;
    ByteString answer;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        const bool mayEndOnGap = answer.size() >= enoughForGap;
        // Before four characters arrive, the wait is all the time left; after that, it is at most
        // the quiet gap. For example, with 200 ms left and a 50 ms gap, it waits 50 ms.
        const int wait = static_cast<int>(mayEndOnGap ? std::min<long long>(left, timing_.quietGapMs) : left);
        if (!link_.WaitForInput(wait)) {
            // No input within a gap-length wait after four characters means the answer is
            // complete.
            if (mayEndOnGap)
                return answer;
            // Fewer than four characters are in yet, so loop and let the deadline check decide.
            continue;
        }
        const ByteString arrived = link_.PortRead();
        if (arrived.empty()) {
            // Input announced but none to read (a hung-up line): do not spin.
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        answer += arrived;
        // Only an entry's answer ends at a line end; the version's answer goes on until a quiet
        // gap or the time-out.
        if (endsAtLineEnd && AnswerComplete(answer))
            return answer;
    }
    // At the time-out, one last read takes whatever has arrived, so a partial answer is returned.
    answer += link_.PortRead();
    return answer;
}

std::optional<std::string> EepromAccess::ReadEntry(std::string_view address)
{
    // The command is STX, 'K', 'e' and two address characters; at() throws std::out_of_range for
    // an address shorter than two.
    const ByteString command{STX, 'K', 'e', address.at(0), address.at(1)};
    // Set before every entry command, so this write uses the entry timeout whatever an earlier
    // command left in the link.
    link_.WriteTimeoutMs = EntryWriteTimeoutMs;
    ui_.DrainToReceiveArea();
    if (!link_.PortWrite(command))
        return std::nullopt;
    const ByteString answer = ReceiveAnswer(true);
    if (answer.empty())
        return std::nullopt;
    // An empty answer or a failed write gives nothing; an answer shorter than four characters is
    // returned as it is.
    return answer.substr(0, 4);
}

bool EepromAccess::WriteEntry(std::string_view address, std::string_view value)
{
    std::string characters(value.substr(0, 4));
    // The value is cut to four characters and padded with leading '0's; for example "1A" becomes
    // "001A".
    characters.insert(0, 4 - characters.size(), '0');
    const ByteString command = ByteString{STX, 'K', 'E', address.at(0), address.at(1)} + characters;
    link_.WriteTimeoutMs = EntryWriteTimeoutMs;
    ui_.DrainToReceiveArea();
    return link_.PortWrite(command);
}

bool EepromAccess::CloseCommedCheck(uint8_t mode)
{
    ui_.DrainToReceiveArea();
    bool sent = true;
    if (mode == 1)
        sent = link_.PortWrite(BracketPrelude);
    const ByteString bracket{STX, 'J', 'X', '0', mode == 1 ? '1' : '0'};
    // The bracket is written first and always, even after a failed prelude; the result is false
    // when either write failed.
    return link_.PortWrite(bracket) && sent;
}

bool EepromAccess::ReadCounter(uint8_t lowAddress)
{
    // A counter spans two entries, the low half at lowAddress and the high half at the next
    // address.
    const auto low = ReadEntry(AddressText(lowAddress));
    if (!low)
        return false;
    const uint16_t lowHalf = CounterHalf(*low);
    const auto high = ReadEntry(AddressText(static_cast<uint8_t>(lowAddress + 1)));
    if (!high)
        return false;
    // Both halves are read before anything is shown, so a failed second read leaves the model's
    // counter unchanged.
    ShowCounter(model_, *CounterAt(lowAddress), lowHalf, CounterHalf(*high));
    return true;
}

Outcome EepromAccess::ReadAll()
{
    // Without an open port, nothing is sent and the model is left untouched.
    if (!link_.PortOpen)
        return Outcome::Failure(Outcome::Status::NotOpen, PortNotOpen);
    const Outcome failed = Outcome::Failure(Outcome::Status::NoAnswer, ReadFailed);
    if (!link_.PortWrite(VersionQuery))
        return Outcome::Failure(Outcome::Status::WriteFailed, ReadFailed);
    const ByteString version = ReceiveAnswer(false);
    if (version.empty())
        return failed;
    // Any answer not starting with "VORN" counts as advanced, including one shorter than four
    // characters.
    const bool advanced = version.substr(0, 4) != "VORN";
    model_.state().Advanced = advanced;

    for (const uint8_t address : ReadOrder()) {
        const EepromEntry& entry = *FindEntry(address);
        const bool editField = IsEditField(entry.control);
        // On a printer without advanced entries, those entries are skipped and their edit fields
        // are disabled; other kinds of control are left as they are.
        if (entry.set == EntrySet::Advanced && !advanced) {
            if (editField)
                model_[entry.control].enabled = false;
            continue;
        }
        bool read = true;
        if (entry.kind == EntryKind::Counter) {
            read = ReadCounter(address);
        } else if (const auto characters = ReadEntry(AddressText(address))) {
            DecodeEntry(model_, address, *characters);
        } else {
            read = false;
        }
        // The first failed read ends the operation. Entries decoded before it stay in the model,
        // and SettingsKnown keeps its earlier value.
        if (!read)
            return failed;
        // An advanced edit field disabled by an earlier read is enabled again once it has been
        // read.
        if (entry.set == EntrySet::Advanced && editField)
            model_[entry.control].enabled = true;
    }
    model_.SettingsKnown = true;
    return Outcome::Success(ReadSucceeded);
}

Outcome EepromAccess::WriteAll()
{
    // Every value is composed from the model before the first command is sent.
    const std::vector<EntryWriteValue> writes = ComposeWriteAll(model_);
    const Outcome failed = Outcome::Failure(Outcome::Status::WriteFailed, WriteFailed);
    if (!CloseCommedCheck(1))
        return failed;
    for (const EntryWriteValue& write : writes) {
        // The first failed write ends the sequence, without the closing command or bracket;
        // entries already written stay written.
        if (!WriteEntry(write.address, write.characters))
            return failed;
    }
    // The closing command goes before the closing bracket; if the closing command fails, the
    // bracket is not sent at all.
    if (!link_.PortWrite(ClosingCommand) || !CloseCommedCheck(0))
        return failed;
    // The fixed wait follows only a write-all that succeeded.
    ui_.pause(AfterWriteAllMs);
    return Outcome::Success(WriteSucceeded);
}

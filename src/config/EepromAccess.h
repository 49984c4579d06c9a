#pragma once
// The command pair that reads and writes one EEPROM entry, and the read-all
// and write-all sequences behind "Get Settings From Printer" and "Save
// Settings To Printer".  Blocking, on the caller's (GUI) thread; the caller
// has stopped the receive thread, so these are the only readers of the port.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/ByteString.h"
#include "config/ConfigModel.h"
#include "texts/Outcome.h"
#include "config/ConfigUi.h"

class PortLink;

// How long the printer may take to answer, and the silence that ends an
// answer early: an entry's after its four characters when no line end came,
// the version's at any length.
struct AnswerTiming {
    int timeoutMs = 100;
    int quietGapMs = 20;
};

class EepromAccess {
public:
    static constexpr uint32_t EntryWriteTimeoutMs = 5000;
    static constexpr int AfterWriteAllMs = 3000;

    EepromAccess(PortLink& link, ConfigModel& model, ConfigUi& ui, AnswerTiming timing = {});

    // The entry's four value characters (fewer if the answer is shorter);
    // nothing when the command could not be written or no answer came
    // within the answer time-out.  Returns as soon as the answer is complete.
    std::optional<std::string> ReadEntry(std::string_view address);
    // True when all nine bytes went out.  A value shorter than four
    // characters is padded on the left with '0'; only four are sent.
    bool WriteEntry(std::string_view address, std::string_view value);
    // The bracket commands around a write-all: mode 1 opening, 0 closing.
    // True when every byte went out.
    bool CloseCommedCheck(uint8_t mode);
    // "Get Settings From Printer": version query, then 43 or 64 entries into
    // the model, which then knows its settings.  Done when every entry was
    // read; its message says so.  Throws ConversionError for an answer that
    // should have been hex.
    Outcome ReadAll();
    // "Save Settings To Printer": every value composed first, then written
    // between the bracket commands.  Throws ConfigError for a field that
    // cannot be composed, before anything is sent.  Done when every command
    // went out; its message says so.
    Outcome WriteAll();

private:
    ByteString ReceiveAnswer(bool endsAtLineEnd);
    bool ReadCounter(uint8_t lowAddress);

    PortLink& link_;
    ConfigModel& model_;
    ConfigUi& ui_;
    AnswerTiming timing_;
};

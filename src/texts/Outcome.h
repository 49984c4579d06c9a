#pragma once
// What a printer operation did, for a front end to present: success, or a
// failure with the message to show (from texts/Texts.h) and the detail behind
// it (a device's reason, for the status panel or standard error).  Counts
// are filled where bytes moved.
#include <cstdint>
#include <string>
#include <string_view>

struct Outcome {
    enum class Status {
        Done,
        NotOpen,      // no port is open
        OpenFailed,   // the port could not be opened
        NoAnswer,     // the printer did not answer
        WriteFailed,  // the device did not take every byte
        FileError,    // a file could not be opened or read: the application's error box
        Refused,      // bad input; nothing was sent
        Stopped,      // the user stopped it
    };

    Status status = Status::Done;
    std::string message;  // empty on success, unless the success has words of its own
    std::string detail;
    uint64_t sent = 0;    // bytes the device accepted
    uint64_t total = 0;   // bytes there were to send

    bool ok() const { return status == Status::Done; }
    explicit operator bool() const { return ok(); }

    static Outcome Success(std::string_view message = {}) { return {Status::Done, std::string(message), {}}; }
    static Outcome Failure(Status status, std::string_view message, std::string detail = {})
    {
        return {status, std::string(message), std::move(detail)};
    }
};

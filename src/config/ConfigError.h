#pragma once
// Errors that end a configuration operation where it stands.  The window
// catches ConfigError and shows what() in the application's standard error
// box (ShowAppError); everything done before the error is kept.
#include <stdexcept>
#include <string>

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that should have been a number: "'%s' is not a valid integer value",
// %s being the text exactly as it was parsed (with its "0x" for hex values).
class ConversionError : public ConfigError {
public:
    explicit ConversionError(const std::string& parsedText);
    const std::string& parsedText() const { return parsedText_; }

private:
    std::string parsedText_;
};

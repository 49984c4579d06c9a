#pragma once
// Conventional command-line options: "--name value", "--name=value", "-n
// value", flags without a value, "--" to end the options, and "-" as an
// ordinary argument (standard input).
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionInfo {
    std::string_view name;       // without the leading "--"
    char shortName = 0;          // 0: none
    std::string_view valueName;  // empty: a flag that takes no value
    std::string_view help;
    bool repeatable = false;     // may be given more than once, each value kept
};

using OptionList = std::span<const OptionInfo>;

class ParsedArgs {
public:
    bool has(std::string_view name) const { return values_.contains(name); }
    // The option's value; nothing when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    // Every value of an option that may be repeated, in the order given.
    std::vector<std::string> values(std::string_view name) const;
    const std::vector<std::string>& positionals() const { return positionals_; }

private:
    friend ParsedArgs ParseArgs(std::span<const std::string>, std::span<const OptionList>);
    std::map<std::string, std::string, std::less<>> values_;
    std::multimap<std::string, std::string, std::less<>> allValues_;
    std::vector<std::string> positionals_;
};

// Parses `args` against the options of every list in `lists`.  Throws
// UsageError for an unknown option, a missing value, a value given to a flag
// or an option that is not repeatable given twice.
ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionList> lists);

// A list of options as the help shows it, one per line.
std::string OptionsHelp(OptionList options);

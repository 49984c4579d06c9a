/*
 * Parses an argument list against several option tables and formats one table as help.
 * OptionLookup searches the tables in order, so the first table holding a name wins. ParseArgs
 * walks the arguments once, keeping each option's last value in values_ and every value of a
 * valued option in allValues_; ParsedArgs then reads them back, and a flag is stored with an empty
 * value so has() sees it.
 */
#include "cli/ArgParser.h"

#include "cli/CliStatus.h"

namespace {

class OptionLookup {
public:
    explicit OptionLookup(std::span<const OptionList> lists) : lists_(lists) {}

    const OptionInfo* byName(std::string_view name) const
    {
        return find([name](const OptionInfo& o) { return o.name == name; });
    }
    const OptionInfo* byShortName(char c) const
    {
        return find([c](const OptionInfo& o) { return o.shortName == c; });
    }

private:
    template <class Match>
    const OptionInfo* find(Match match) const
    {
        for (const OptionList list : lists_)
            for (const OptionInfo& o : list)
                if (match(o))
                    return &o;
        return nullptr;
    }

    std::span<const OptionList> lists_;
};

}  // namespace

std::optional<std::string> ParsedArgs::value(std::string_view name) const
{
    const auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> ParsedArgs::values(std::string_view name) const
{
    std::vector<std::string> given;
    // Repeated values come back in the order given, because a multimap keeps equal keys in
    // insertion order.
    for (auto [it, end] = allValues_.equal_range(name); it != end; ++it)
        given.push_back(it->second);
    return given;
}

ParsedArgs ParseArgs(std::span<const std::string> args, std::span<const OptionList> lists)
{
    const OptionLookup lookup(lists);
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with '-' is positional; so is "-" alone and everything after "--",
        // while "-5" is looked up as a short option and fails as unknown.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            parsed.positionals_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionInfo* option = nullptr;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            const size_t equals = arg.find('=');
            // The inline value may be empty: "--out=" gives "" rather than taking the next
            // argument.
            option = lookup.byName(std::string_view(arg).substr(2, equals - 2));  // npos - 2 still takes the rest
            if (equals != std::string::npos)
                inlineValue = arg.substr(equals + 1);
        } else {
            // Only one short option per argument: with "-ab" the "b" becomes a's value, or throws
            // "takes no value" when a is a flag.
            option = lookup.byShortName(arg[1]);
            if (arg.size() > 2)
                inlineValue = arg.substr(2);
        }
        if (!option)
            throw UsageError("unknown option '" + arg + "'");
        const std::string shown = "--" + std::string(option->name);
        if (!option->repeatable && parsed.has(option->name))
            throw UsageError("option '" + shown + "' given twice");
        if (option->valueName.empty()) {
            if (inlineValue)
                throw UsageError("option '" + shown + "' takes no value");
            // A flag never reaches allValues_, so values() of a flag is always empty, even when it
            // is repeatable.
            parsed.values_[std::string(option->name)] = {};
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size())
                throw UsageError("option '" + shown + "' needs a value (" + std::string(option->valueName) + ")");
            // The next argument is taken as the value even when it starts with '-', so "--name
            // --x" gives "--x".
            inlineValue = args[++i];
        }
        parsed.values_[std::string(option->name)] = *inlineValue;
        parsed.allValues_.emplace(std::string(option->name), *inlineValue);
    }
    return parsed;
}

std::string OptionsHelp(OptionList options)
{
    std::string text;
    for (const OptionInfo& o : options) {
        std::string left = "  ";
        left += o.shortName ? std::string{'-', o.shortName, ',', ' '} : std::string("    ");
        left += "--";
        left += o.name;
        if (!o.valueName.empty()) {
            left += ' ';
            left += o.valueName;
        }
        // The help text starts at column 28; "  -o, --output FILE" is 19 characters and is padded
        // with 9 spaces, while a longer left part gets two spaces instead.
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        text += left;
        text += o.help;
        text += '\n';
    }
    return text;
}

/*
 * Checks that a command got exactly `count` positional arguments, throwing a UsageError that names
 * what is missing or the first extra argument.
 */
#include "cli/Command.h"

#include "cli/CliStatus.h"

const std::vector<std::string>& ExpectArguments(const ParsedArgs& args, size_t count, std::string_view what)
{
    const auto& given = args.positionals();
    if (given.size() < count)
        throw UsageError("missing " + std::string(what));
    if (given.size() > count)
        throw UsageError("unexpected argument '" + given[count] + "'");
    return given;
}

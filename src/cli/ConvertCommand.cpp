// convert: the text codec as a filter from standard input to standard output.
#include <array>
#include <cstdio>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Inputs.h"
#include "codec/stringoperation.h"

namespace {

// Both options are required: FormOption ends the command with a UsageError when either is absent
// or names no form.
constexpr OptionInfo Options[] = {
    {"from", 'f', "FORM", "what standard input holds: text, hex or bytes"},
    {"to", 't', "FORM", "what to write: text, hex or bytes"},
};

enum class Form { Text, Hex, Bytes };

constexpr std::string_view ConvertCaption = "Convert";

// The value must match a form name exactly, so case counts: "Hex" is refused with a UsageError
// that names the option and the value.
Form FormOption(const ParsedArgs& args, std::string_view name)
{
    const auto given = args.value(name);
    if (!given)
        throw UsageError("missing --" + std::string(name) + " text|hex|bytes");
    constexpr std::array<std::pair<std::string_view, Form>, 3> forms{
        {{"text", Form::Text}, {"hex", Form::Hex}, {"bytes", Form::Bytes}}};
    for (const auto& [formName, form] : forms)
        if (*given == formName)
            return form;
    throw UsageError("--" + std::string(name) + " must be text, hex or bytes, not '" + *given + "'");
}

// Text and hex view go through the bytes they stand for, so the output is in
// the codec's own form: an escape only where a byte needs one, upper-case
// hex pairs.
ByteString Convert(Form from, Form to, ByteView input)
{
    if (from == Form::Bytes) {
        switch (to) {
        case Form::Text: return BytesToText(input);
        case Form::Hex: return BytesToHex(input);
        case Form::Bytes: return ByteString(input);
        }
    }
    if (from == Form::Text) {
        switch (to) {
        // This is a round trip rather than a copy: the text is decoded to bytes and encoded again.
        case Form::Text: return BytesToText(TextToBytes(input));
        case Form::Hex: return TextToHex(input);
        case Form::Bytes: return TextToBytes(input);
        }
    }
    // Only a hex view reaches this point. It is checked and compacted first, and a bad or too long
    // view ends the command with ExitUsage before anything is written.
    const ByteString compact = CheckedCompactHex(input, ConvertCaption);
    switch (to) {
    case Form::Text: return HexToText(compact);
    // The hex view is decoded and written out again, so blank spacing and letter case come out in
    // the codec's form.
    case Form::Hex: return TextToHex(HexToText(compact));
    case Form::Bytes: return HexToBytes(compact);
    }
    // This is reached only for a Form value outside the three enumerators.
    return {};
}

int Run(const ParsedArgs& args)
{
    // With a count of 0 the missing-argument message can never fire, so the empty text is never
    // shown; any positional is refused as unexpected.
    ExpectArguments(args, 0, "");
    const Form from = FormOption(args, "from");
    const Form to = FormOption(args, "to");
    // Standard input is read whole, up to MaxWholeInputBytes, before any output. An unreadable or
    // too long input therefore writes nothing.
    const ByteString output = Convert(from, to, ReadInputFile("-"));
    // A short write or a failed flush returns ExitPrinterFailure, with no message on standard
    // error.
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0)
        return ExitPrinterFailure;
    return ExitSuccess;
}

}  // namespace

// talksToPrinter is false, so convert takes no connection options, and Run opens no port.
const Command ConvertCommand{
    "convert", "", "Convert between escape text, hex view and bytes (a filter)",
    "Reads standard input in one form and writes it to standard output in\n"
    "another, with the text codec of the send and receive areas:\n"
    "  text   escape text: each character its byte, <\\xHH> the byte HH, CR LF a line break\n"
    "  hex    hex view: two-digit byte pairs separated by blanks, a line break for CR LF\n"
    "  bytes  the raw bytes\n"
    "A bad hex view is refused with the send area's message.",
    Options, false, Run,
};

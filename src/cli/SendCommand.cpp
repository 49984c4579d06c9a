// send: what Print sends, from a command file, escape text or a hex view.
#include <future>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Inputs.h"
#include "cli/Messages.h"
#include "cli/PrinterSession.h"
#include "codec/stringoperation.h"
#include "link/PortLink.h"
#include "terminal/SendThread.h"

namespace {

constexpr OptionInfo Options[] = {
    {"text", 't', "TEXT", "send escape text: every character is its byte, <\\xHH> the byte HH"},
    {"hex", 'x', "HEX", "send a hex view: two-digit byte pairs, a line break for CR LF"},
};

// The bytes as Print makes them from the shown page.
ByteString BytesToSend(const ParsedArgs& args)
{
    const auto text = args.value("text");
    const auto hex = args.value("hex");
    if (text && hex)
        throw UsageError("give either --text or --hex, not both");
    if (text || hex) {
        ExpectArguments(args, 0, "");
        return text ? TextToBytes(*text) : HexToBytes(CheckedCompactHex(*hex, SendCaption));
    }
    // A command file holds exactly the bytes Print would send.
    return ReadInputFile(ExpectArguments(args, 1, "FILE (or - for standard input)")[0]);
}

int Run(const ParsedArgs& args)
{
    const ByteString bytes = BytesToSend(args);
    if (bytes.empty()) {
        Tell(SendCaption, Texts::NoDataToSend);
        return ExitUsage;
    }
    const auto session = OpenPrinter(PortChoiceFrom(args));

    std::promise<bool> done;
    {
        Send_Thread sending(session->link(), bytes, [&done](bool writeFailed) { done.set_value(writeFailed); });
        if (done.get_future().get()) {
            Tell(AppCaption, Texts::SendFailed);
            return ExitPrinterFailure;
        }
    }
    return ExitSuccess;
}

}  // namespace

const Command SendCommand{
    "send",
    "FILE|-",
    "Send a command file, escape text or a hex view, as Print does",
    "Sends the bytes of a command file (or of standard input for -) unchanged,\n"
    "or the bytes of --text or --hex, one byte per write as Print sends a page.\n"
    "A bad hex view is refused with the send area's message and nothing is sent.",
    Options,
    true,
    Run,
};

// send: what Print sends, from a command file, escape text or a hex view.
#include <functional>
#include <memory>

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

// A file is sent as it is read, so its size costs no memory.
constexpr size_t PieceBytes = 64 * 1024;

// Where the bytes come from: the next piece on every call, empty at the end.
struct Source {
    std::function<ByteString()> next;
    uint64_t size = 0;  // known in advance; 0 when it is not (standard input)
};

// The bytes as Print makes them from the shown page, or a command file,
// which holds exactly the bytes Print would send.
Source SourceOf(const ParsedArgs& args)
{
    const auto text = args.value("text");
    const auto hex = args.value("hex");
    if (text && hex)
        throw UsageError("give either --text or --hex, not both");
    if (text || hex) {
        ExpectArguments(args, 0, "");
        ByteString bytes = text ? TextToBytes(*text) : HexToBytes(CheckedCompactHex(*hex, SendCaption));
        const uint64_t size = bytes.size();
        auto pending = std::make_shared<ByteString>(std::move(bytes));
        return {[pending] {
                    ByteString once;
                    once.swap(*pending);
                    return once;
                },
                size};
    }
    auto input = std::make_shared<InputStream>(ExpectArguments(args, 1, "FILE (or - for standard input)")[0]);
    return {[input] { return input->read(PieceBytes); }, input->size()};
}

int Run(const ParsedArgs& args)
{
    Source source = SourceOf(args);
    ByteString piece = source.next();
    if (piece.empty()) {
        Tell(SendCaption, Texts::NoDataToSend);
        return ExitUsage;
    }
    const auto session = OpenPrinter(PortChoiceFrom(args));
    PortLink& link = session->link();

    // One byte per write, as Print sends a page.
    link.WriteTimeoutMs = Send_Thread::ByteTimeoutMs;
    uint64_t taken = 0, accepted = 0;
    bool writeFailed = false;
    for (; !piece.empty() && !writeFailed; piece = source.next()) {
        taken += piece.size();
        for (const char byte : piece) {
            const auto writeByte = static_cast<uint8_t>(byte);
            if (!link.PortWrite(&writeByte, 1)) {
                writeFailed = true;
                break;
            }
            ++accepted;
        }
    }
    // Accepted is not delivered: the line must have sent it all.
    const uint64_t lost = writeFailed ? link.DroppedByFailedWrite() : link.DrainOutput();
    if (!writeFailed && lost == 0)
        return ExitSuccess;
    Tell(AppCaption, Texts::SendFailed);
    Tell(SendCaption, Texts::SentOf(accepted - std::min(lost, accepted), std::max(source.size, taken)));
    return ExitPrinterFailure;
}

}  // namespace

const Command SendCommand{
    "send",
    "FILE|-",
    "Send a command file, escape text or a hex view, as Print does",
    "Sends the bytes of a command file (or of standard input for -) unchanged,\n"
    "or the bytes of --text or --hex, one byte per write as Print sends a page.\n"
    "A bad hex view is refused with the send area's message and nothing is sent.\n"
    "The file is sent as it is read; it must be a regular file (or -).  Success\n"
    "means the line has sent every byte; otherwise it tells how many went.",
    Options,
    true,
    Run,
};

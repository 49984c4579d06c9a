// listen: what the printer sends, on standard output as the receive area
// shows it, until interrupted or for a number of seconds.
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Messages.h"
#include "cli/Pause.h"
#include "cli/PrinterSession.h"
#include "terminal/ReceivedStream.h"
#include "cli/StandardStreams.h"
#include "link/PortLink.h"

namespace {

constexpr OptionInfo Options[] = {
    {"hex", 'x', "", "show the hex view instead of escape text"},
    {"seconds", 's', "N", "stop after N seconds instead of at an interrupt"},
};

constexpr std::string_view ListenCaption = "Listen";

// The receive thread's pace: a quiet poll of this length also ends a burst.
constexpr int PollMs = 100;

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { interrupted = true; }

// SIGINT and SIGTERM end the listening; the wait for input returns at once.
void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int SecondsOption(const ParsedArgs& args)
{
    const auto text = args.value("seconds");
    if (!text)
        return 0;
    int seconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (error != std::errc() || end != text->data() + text->size() || seconds < 1)
        throw UsageError("--seconds needs a whole number of seconds from 1 up, not '" + *text + "'");
    return seconds;
}

void Show(const ByteString& text)
{
    if (text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (!StandardOutputWritten())
        throw CommandEnds{ExitPrinterFailure};
}

int Run(const ParsedArgs& args)
{
    ExpectArguments(args, 0, "");
    const int seconds = SecondsOption(args);
    const PortChoice choice = PortChoiceFrom(args);
    if (choice.type == PortParallel)
        throw UsageError("a parallel port cannot carry what the printer sends");

    CatchInterrupts();
    const auto session = OpenPrinter(choice);
    PortLink& link = session->link();
    using Clock = std::chrono::steady_clock;
    const auto deadline = seconds ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
    ReceivedStream stream(args.has("hex"));
    // From here on nothing the printer sends is thrown away.
    Tell(ListenCaption, seconds ? "Receiving for " + std::to_string(seconds) + " seconds."
                                : std::string("Receiving until interrupted (Ctrl+C)."));
    while (!interrupted) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (!link.WaitForInput(static_cast<int>(std::min<long long>(left, PollMs)))) {
            Show(stream.flush());
            if (link.ConnectionLost()) {
                Show(stream.finish());
                Tell(ListenCaption, "The printer hung up.");
                return ExitPrinterFailure;
            }
            continue;
        }
        const ByteString got = link.PortRead();
        if (!link.PortOpen) {  // a USB printer that went away ends the connection
            Show(stream.finish());
            Tell(ListenCaption, "The printer is gone: the USB connection ended.");
            return ExitPrinterFailure;
        }
        if (got.empty())
            Pause(PollMs);  // announced but nothing to read (a hung-up line): do not spin
        else
            Show(stream.append(got));
    }
    Show(stream.finish());
    return ExitSuccess;
}

}  // namespace

const Command ListenCommand{
    "listen", "", "Print what the printer sends",
    "Prints everything the printer sends, as escape text (or as a hex view with\n"
    "--hex) exactly as the receive area shows it, until interrupted (Ctrl+C) or\n"
    "for --seconds N.  Line breaks are CR LF, so the output read back with\n"
    "'convert --from text --to bytes' gives the bytes received.",
    Options, true, Run,
};

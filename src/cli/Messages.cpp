/*
 * Writes messages to standard error as lines that each begin with the caption, one line per line
 * of the text, and flushes after every message. The other helpers route application errors,
 * received bytes and operation outcomes through Tell.
 */
#include "cli/Messages.h"

#include <cstdio>
#include <string>

#include "texts/AppErrorText.h"
#include "codec/stringoperation.h"

void Tell(std::string_view caption, std::string_view text)
{
    std::string lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find_first_of("\r\n", start);
        // An empty text, or one ending in a line break, still yields a line holding just "caption:
        // ". For example, "a\n" gives "caption: a" and then "caption: ".
        lines.append(caption).append(": ").append(text.substr(start, end - start)).append("\n");
        if (end == std::string_view::npos)
            break;
        // CR LF is one line break.
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

void TellAppError(std::string_view message)
{
    Tell(AppCaption, AppErrorText(message));
}

void TellReceived(ByteView bytes)
{
    if (!bytes.empty())
        Tell("Received", BytesToText(bytes));
}

void TellOutcome(std::string_view caption, const Outcome& outcome)
{
    if (!outcome.message.empty()) {
        if (outcome.status == Outcome::Status::FileError)
            TellAppError(outcome.message);
        else
            Tell(caption, outcome.message);
    }
    if (!outcome.detail.empty())
        Tell(caption, outcome.detail);
}

#pragma once
// The window program's messages, told on standard error.  A message box
// becomes one line per line of its text, each starting with the box's
// caption, so that scripts can grep for them.
#include <string_view>

#include "codec/ByteString.h"
#include "texts/Outcome.h"
#include "texts/Texts.h"

// "CAPTION: TEXT"; a CR or LF inside the text starts a new line with the caption again.
void Tell(std::string_view caption, std::string_view text);

// The application's standard error box: the message with a full stop
// appended when its last character sorts after '.', under "Lumetra".
void TellAppError(std::string_view message);

// Input the printer sent before a command, which the window would have put
// in its receive area: shown as escape text after "Received: ".
void TellReceived(ByteView bytes);

// An operation's outcome as the window would show it: its message under the
// caption (or as the application's error), then the detail.  Nothing for a
// success without words.
void TellOutcome(std::string_view caption, const Outcome& outcome);

using Texts::PortSetCaption;
using Texts::SendCaption;
inline constexpr std::string_view AppCaption = Texts::AppName;

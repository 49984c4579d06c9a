#pragma once
// The window program's messages, told on standard error.  A message box
// becomes one line per line of its text, each starting with the box's
// caption, so that scripts can grep for them.
#include <string_view>

#include "codec/ByteString.h"

// "CAPTION: TEXT"; a CR or LF inside the text starts a new line with the caption again.
void Tell(std::string_view caption, std::string_view text);

// The application's standard error box: the message with a full stop
// appended when its last character sorts after '.', under "Lumetra".
void TellAppError(std::string_view message);

// Input the printer sent before a command, which the window would have put
// in its receive area: shown as escape text after "Received: ".
void TellReceived(ByteView bytes);

// Captions of the windows whose messages the tool repeats.
inline constexpr std::string_view PortSetCaption = "PortSet";
inline constexpr std::string_view SendCaption = "Send";
inline constexpr std::string_view AppCaption = "Lumetra";

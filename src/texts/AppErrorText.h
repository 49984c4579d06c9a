#pragma once
// The text of the application's standard error box: the message with a full
// stop appended when its last character sorts after '.'.  Shared by the
// windows and the command line, so both word an error alike.
#include <string>
#include <string_view>

inline std::string AppErrorText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

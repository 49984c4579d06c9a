#pragma once
// What a command reads before it opens the port, checked so that bad input
// ends the command before anything is sent.
#include <string>
#include <string_view>

#include "codec/ByteString.h"

// The whole file, or standard input for "-".  A file that cannot be read is
// told as the framework's file error and ends the command (ExitUsage).
ByteString ReadInputFile(const std::string& path);

// The compact form of a hex view (see CompactHex).  A bad view is told with
// Print's message under `caption` and ends the command (ExitUsage).
ByteString CheckedCompactHex(ByteView hexView, std::string_view caption);

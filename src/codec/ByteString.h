#pragma once
#include <string>
#include <string_view>

// An 8-bit string in which every char is one byte, zero bytes included:
// what the printer sends and receives, and what the codec converts.
using ByteString = std::string;
using ByteView = std::string_view;

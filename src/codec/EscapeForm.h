#pragma once
// The escape the codec writes for one byte, "<\x", two upper-case hexadecimal
// digits, ">", shared by the codec (8-bit text) and the display mapping (UTF-16).
#include <cstddef>

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr std::size_t kEscapeLength = 6;

// Writes the escape of `byte` at `out` and returns the position after it.
template <class Char>
constexpr Char* WriteEscape(Char* out, unsigned char byte)
{
    *out++ = Char('<');
    *out++ = Char('\\');
    *out++ = Char('x');
    *out++ = Char(kUpperHexDigits[byte >> 4]);
    *out++ = Char(kUpperHexDigits[byte & 0x0F]);
    *out++ = Char('>');
    return out;
}

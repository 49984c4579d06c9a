#pragma once
// The two editable forms of a byte sequence and the conversions between them.
//
// Escape text: every character is its own byte, except "<\xHH>" which is the
// byte HH; a line break is CR LF.  Hex view: "HH " per byte, line breaks allowed.
// Compact hex: a checked hex view, digit pairs with only line breaks between.
#include <cstddef>

#include "codec/ByteString.h"

ByteString TextToBytes(ByteView text);
// Escapes controls (but not CR LF) and high bytes without a partner, and the
// '<' of any run that would read back as an escape, so that TextToBytes gives
// back exactly these bytes.
ByteString BytesToText(ByteView bytes);
// "HH " per byte on one line.
ByteString BytesToHex(ByteView bytes);
// "HH " per byte, a CR LF of the text kept as a line break.
ByteString TextToHex(ByteView text);

// Checks a hex view as typed and compacts it into `compact`: groups of one or
// two digits of either case between spaces and CR LF line breaks, a single
// digit counting as "0" and itself.  Returns the compact length (0 or more; a
// line break counts 2), -1 for a character that is not allowed (a CR or LF
// outside a CR LF pair included), -2 for a group of more than two digits; the
// first fault from the left decides.  On -1 and -2 `compact` is left empty.
// A hex view longer than kLongestHexView is refused with -1: the result could
// not carry its compact length.
int CompactHex(ByteView hexView, ByteString& compact);
inline constexpr std::size_t kLongestHexView = 0x7FFFFFFE;

// Both take compact hex as produced by CompactHex; other input converts
// without error and without reading outside it, to no useful result.
ByteString HexToBytes(ByteView compact);
// Escape text as BytesToText writes it, except that a high byte before 80 stays raw.
ByteString HexToText(ByteView compact);

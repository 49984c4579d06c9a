#pragma once
// The two editable forms of a byte sequence and the conversions between them.
//
// Escape text: every character is its own byte, except "<\xHH>" which is the
// byte HH; a line break is CR LF.  Hex view: "HH " per byte, line breaks allowed.
// Compact hex: a checked hex view, digit pairs with only line breaks between.
#include "codec/ByteString.h"

ByteString TextToBytes(ByteView text);
ByteString BytesToText(ByteView bytes);
ByteString BytesToHex(ByteView bytes);
ByteString TextToHex(ByteView text);

// Checks a hex view as typed and compacts it into `compact`.
// Returns the compact length (0 or more), -1 for a character that is not
// allowed or an odd number of digits, -2 for a group of more than two digits.
// On -1 and -2 `compact` is left empty.
int CompactHex(ByteView hexView, ByteString& compact);

// Both take compact hex as produced by CompactHex.
ByteString HexToBytes(ByteView compact);
ByteString HexToText(ByteView compact);

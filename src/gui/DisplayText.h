#pragma once
// The one mapping between the bytes of an escape text or hex view and the text
// the send and receive areas show.  Double-byte characters are those of the
// printer's character set, read as GB18030.
//
// Whatever the bytes, TextToBytes(DisplayToBytes(BytesToDisplay(b))) equals
// TextToBytes(b): what the printer gets never changes by being shown.
#include "codec/ByteString.h"

#include <QString>
#include <QStringView>

// CR LF shows as a line break ('\n'), bytes 00 to 7F as themselves, and a pair
// of bytes 81 to FF (paired left to right, as the codec keeps them) as its
// character.  Every byte that has no character of its own shows as its escape
// "<\xHH>": a lone CR or LF, the byte 80, a byte 81 to FF without a partner,
// and both bytes of a pair without a character.
QString BytesToDisplay(ByteView bytes);

// A line break ('\n', "\r\n", a lone '\r', U+2028 or U+2029) gives CR LF,
// U+0000 to U+007F give their byte, and a character with a two-byte code whose
// bytes are both 81 to FE gives those two bytes.  Any other character is
// written as the escapes of its GB18030 bytes (a broken surrogate as U+FFFD),
// so nothing typed is lost: the printer receives its GB18030 code.
ByteString DisplayToBytes(QStringView shown);

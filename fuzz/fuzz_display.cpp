// Arbitrary bytes through the display mapping: once shown and read back they
// must stand for the same bytes.  Arbitrary UTF-16 (broken surrogates too),
// as if typed, must come back the same way after being shown.
#include "gui/DisplayText.h"
#include "codec/stringoperation.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView bytes(reinterpret_cast<const char*>(data), size);
    Require(TextToBytes(DisplayToBytes(BytesToDisplay(bytes))) == TextToBytes(bytes));

    std::u16string units(size / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    const QString typed = QString::fromStdU16String(units);
    const ByteString typedBytes = DisplayToBytes(typed);
    Require(TextToBytes(DisplayToBytes(BytesToDisplay(typedBytes))) == TextToBytes(typedBytes));
    return 0;
}

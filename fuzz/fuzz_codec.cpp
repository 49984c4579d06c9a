// Arbitrary bytes through every codec conversion, taken in turn as raw bytes,
// as escape text a user typed, as a hex view a user typed and as compact hex
// that never went through the check.  The round trips must hold, and under
// AddressSanitizer no conversion may read outside its input (libFuzzer hands
// over a buffer of exactly the input's size).
#include "codec/stringoperation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// Compact hex of a view the codec wrote, which must pass the check.
ByteString Compacted(ByteView hexView)
{
    ByteString compact;
    const int result = CompactHex(hexView, compact);
    Require(result == static_cast<int>(compact.size()));
    return compact;
}

void RawBytesSurviveEveryPath(ByteView bytes)
{
    const ByteString text = BytesToText(bytes);
    Require(TextToBytes(text) == bytes);
    Require(HexToBytes(Compacted(BytesToHex(bytes))) == bytes);
    const ByteString compact = Compacted(TextToHex(text));
    Require(HexToBytes(compact) == bytes);
    Require(TextToBytes(HexToText(compact)) == bytes);
}

void TypedTextAndItsHexViewAgree(ByteView text)
{
    Require(HexToBytes(Compacted(TextToHex(text))) == TextToBytes(text));
}

void TypedHexViewIsRefusedOrConsistent(ByteView hexView)
{
    ByteString compact = "left over";
    const int result = CompactHex(hexView, compact);
    if (result < 0) {
        Require((result == -1 || result == -2) && compact.empty());
        return;
    }
    Require(result == static_cast<int>(compact.size()));
    const ByteString bytes = HexToBytes(compact);
    Require(TextToBytes(HexToText(compact)) == bytes);
    Require(HexToBytes(Compacted(BytesToHex(bytes))) == bytes);
}

// The input with its bytes F8 to FF standing for pieces that random bytes
// seldom spell: escapes whole and in parts, line breaks, a double-byte
// character.  Both the input and this form go through every check.
ByteString WithPieces(ByteView input)
{
    static constexpr std::string_view kPieces[] = {"<\\x", "<\\X", ">", "\r\n", "<\\x41>", "<\\x0d>", "<\\x3C>", "\xB0\xA1"};
    constexpr unsigned char kFirstPiece = 0xF8;
    ByteString out;
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= kFirstPiece)
            out += kPieces[b - kFirstPiece];
        else
            out.push_back(c);
    }
    return out;
}

void CheckAll(ByteView input)
{
    RawBytesSurviveEveryPath(input);
    TypedTextAndItsHexViewAgree(input);
    TypedHexViewIsRefusedOrConsistent(input);
    HexToBytes(input);
    HexToText(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ByteView input(reinterpret_cast<const char*>(data), size);
    CheckAll(input);
    const ByteString withPieces = WithPieces(input);
    // A copy of exactly its size, so that reading past its end is caught too.
    const auto exact = std::make_unique<char[]>(withPieces.size());
    std::copy(withPieces.begin(), withPieces.end(), exact.get());
    CheckAll(ByteView(exact.get(), withPieces.size()));
    return 0;
}

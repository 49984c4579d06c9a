// The receive stream cut into pieces anywhere: what it shows always reads
// back as the bytes received, and without a pause it shows what the codec
// shows for the whole.
#include <gtest/gtest.h>

#include <random>

#include "terminal/ReceivedStream.h"
#include "codec/stringoperation.h"

namespace {

ByteString RandomBytes(std::mt19937& random)
{
    // Mostly the bytes whose rendering depends on their neighbours.
    static constexpr char Alphabet[] = {'<', '\\', 'x', 'X', '4', '1', 'f', '>', '\r', '\n', '\x81', '\xB0',
                                        '\xFF', '\x80', '\0', 'A'};
    ByteString bytes;
    const size_t size = random() % 60;
    for (size_t i = 0; i < size; ++i)
        bytes += Alphabet[random() % sizeof Alphabet];
    return bytes;
}

ByteString ReadBack(const ByteString& shown, bool hex)
{
    if (!hex)
        return TextToBytes(shown);
    ByteString compact;
    EXPECT_GE(CompactHex(shown, compact), 0) << shown;
    return HexToBytes(compact);
}

// Feeds `bytes` in random pieces, flushing between some of them.
ByteString Show(const ByteString& bytes, bool hex, bool pauses, std::mt19937& random)
{
    ReceivedStream stream(hex);
    ByteString shown;
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = std::min<size_t>(bytes.size() - at, 1 + random() % 7);
        shown += stream.append(ByteView(bytes).substr(at, piece));
        at += piece;
        if (pauses && random() % 3 == 0)
            shown += stream.flush();
    }
    return shown + stream.finish();
}

TEST(ReceivedStreamTest, PiecesAndPausesNeverChangeTheBytes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const ByteString bytes = RandomBytes(random);
        for (const bool hex : {false, true}) {
            const ByteString shown = Show(bytes, hex, true, random);
            ASSERT_EQ(ReadBack(shown, hex), bytes) << (hex ? "hex: " : "text: ") << shown;
        }
    }
}

TEST(ReceivedStreamTest, WithoutPausesShowsWhatTheCodecShowsForTheWhole)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        // A plain last byte leaves nothing held back at the end.
        const ByteString bytes = RandomBytes(random) + "Z";
        ASSERT_EQ(Show(bytes, false, false, random), BytesToText(bytes));
        ASSERT_EQ(Show(bytes, true, false, random), TextToHex(BytesToText(bytes)));
    }
}

}  // namespace

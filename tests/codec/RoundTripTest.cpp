// Round trips between bytes, escape text and hex views, over many random byte
// strings biased toward the bytes the codec treats specially.
#include "BiasedBytes.h"

#include "codec/stringoperation.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

constexpr int kSamples = 20000;
constexpr std::size_t kShortLength = 40;
constexpr std::size_t kLongLength = 2000;

// Compact hex of a view the codec wrote, which must pass the check.
ByteString Compacted(ByteView hexView)
{
    ByteString compact;
    const int result = CompactHex(hexView, compact);
    EXPECT_EQ(result, static_cast<int>(compact.size())) << testing::PrintToString(hexView);
    return compact;
}

ByteString WithLineBreaksAsPairs(ByteView hexView)
{
    ByteString out;
    for (char c : hexView) {
        if (c == '\r')
            out += "0D ";
        else if (c == '\n')
            out += "0A ";
        else
            out.push_back(c);
    }
    return out;
}

bool HasHighBefore80(ByteView bytes)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) > 0x80 && static_cast<unsigned char>(bytes[i + 1]) == 0x80)
            return true;
    return false;
}

class RoundTrip : public testing::Test {
protected:
    // Short strings hit the edges of the input often, long ones the mixtures.
    ByteString nextSample(int n) { return BiasedBytes(rng_, n % 10 == 0 ? kLongLength : kShortLength); }

    // A hex view as a person might type it: groups of one to three digits of
    // either case between spaces and line breaks, now and then a stray character.
    ByteString nextTypedHexView()
    {
        static constexpr std::string_view kDigits = "0123456789abcdefABCDEF";
        static constexpr std::string_view kStrays = "\r\nG,\t<";
        auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); };
        ByteString view;
        const std::size_t tokens = below(30);
        for (std::size_t t = 0; t < tokens; ++t) {
            const std::size_t kind = below(100);
            if (kind < 60) {
                const std::size_t digits = kind < 2 ? 3 : 1 + below(2);
                for (std::size_t d = 0; d < digits; ++d)
                    view.push_back(kDigits[below(kDigits.size())]);
                if (below(5) != 0)
                    view.push_back(' ');
            } else if (kind < 85) {
                view.append(1 + below(2), ' ');
            } else if (kind < 98) {
                view += "\r\n";
            } else {
                view.push_back(kStrays[below(kStrays.size())]);
            }
        }
        return view;
    }

    std::mt19937 rng_{20240607};
};

TEST_F(RoundTrip, EveryByteStringSurvivesEveryPath)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString bytes = nextSample(n);
        SCOPED_TRACE(testing::PrintToString(bytes));
        const ByteString text = BytesToText(bytes);

        ASSERT_EQ(TextToBytes(text), bytes);
        ASSERT_EQ(HexToBytes(Compacted(BytesToHex(bytes))), bytes);
        const ByteString compact = Compacted(TextToHex(text));
        ASSERT_EQ(HexToBytes(compact), bytes);
        const ByteString textFromHex = HexToText(compact);
        ASSERT_EQ(TextToBytes(textFromHex), bytes);
        // Only a high byte before 80 is written differently by the two ways into escape text.
        if (!HasHighBefore80(bytes)) {
            ASSERT_EQ(textFromHex, text);
        }
    }
}

TEST_F(RoundTrip, BothHexViewsDifferOnlyInShowingCrLfAsLineBreak)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString bytes = nextSample(n);
        SCOPED_TRACE(testing::PrintToString(bytes));
        ASSERT_EQ(WithLineBreaksAsPairs(TextToHex(BytesToText(bytes))), BytesToHex(bytes));
    }
}

// Escape text the user typed need not come from the codec: the hex view of any
// text stands for the same bytes as the text itself.
TEST_F(RoundTrip, AnyTextAndItsHexViewGiveTheSameBytes)
{
    for (int n = 0; n < kSamples; ++n) {
        const ByteString text = nextSample(n);
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(HexToBytes(Compacted(TextToHex(text))), TextToBytes(text));
    }
}

// A hex view the user typed: either refused with nothing kept, or compact hex
// whose text and bytes agree and whose bytes' own view compacts back to it.
TEST_F(RoundTrip, AnyHexViewIsRefusedOrConvertsConsistently)
{
    int accepted = 0;
    for (int n = 0; n < kSamples; ++n) {
        const ByteString hexView = nextTypedHexView();
        SCOPED_TRACE(testing::PrintToString(hexView));
        ByteString compact;
        const int result = CompactHex(hexView, compact);
        ASSERT_GE(result, -2);
        if (result < 0) {
            ASSERT_TRUE(compact.empty());
            continue;
        }
        ++accepted;
        ASSERT_EQ(result, static_cast<int>(compact.size()));
        const ByteString bytes = HexToBytes(compact);
        ASSERT_EQ(TextToBytes(HexToText(compact)), bytes);
        ASSERT_EQ(HexToBytes(Compacted(BytesToHex(bytes))), bytes);
    }
    EXPECT_GT(accepted, kSamples / 4) << "the samples hardly reach the accepting paths";
}

}  // namespace

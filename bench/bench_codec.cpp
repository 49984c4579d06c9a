// Throughput of the seven codec conversions and the display mapping on 16 MiB
// of mixed bytes, in MiB of each conversion's input per second (for the
// display mapping, MiB of the escape text on its byte side).  Seconds are the
// thread's CPU time, best of several rounds, so that other work on a shared
// machine does not distort the figures.
#include "gui/DisplayText.h"
#include "codec/stringoperation.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

constexpr std::size_t kInputBytes = 16u << 20;
constexpr int kRounds = 5;

// What travels to a printer: text, commands with control bytes, line breaks,
// double-byte characters, binary data and the odd '<'.
ByteString MixedBytes()
{
    std::mt19937 rng(42);
    auto byteIn = [&](int low, int high) { return static_cast<char>(std::uniform_int_distribution<int>(low, high)(rng)); };
    ByteString bytes;
    bytes.reserve(kInputBytes + 1);
    while (bytes.size() < kInputBytes) {
        const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
        if (kind < 50)
            bytes.push_back(byteIn(0x20, 0x7E));
        else if (kind < 60)
            bytes += "\r\n";
        else if (kind < 68)
            bytes.push_back(byteIn(0x00, 0x1F));
        else if (kind < 88)
            bytes += {byteIn(0xA1, 0xF7), byteIn(0xA1, 0xFE)};
        else if (kind < 90)
            bytes += "<\\x41>";
        else
            bytes.push_back(byteIn(0x00, 0xFF));
    }
    bytes.resize(kInputBytes);
    return bytes;
}

std::size_t g_sink;  // keeps the results alive

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Convert>
void Measure(const char* name, std::size_t inputBytes, Convert convert)
{
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const double start = CpuSeconds();
        g_sink += convert();
        best = std::min(best, CpuSeconds() - start);
    }
    std::printf("%s: %.0f MiB/s\n", name, double(inputBytes) / double(1u << 20) / best);
}

}  // namespace

int main()
{
    const ByteString bytes = MixedBytes();
    const ByteString text = BytesToText(bytes);
    const ByteString hexView = BytesToHex(bytes);
    const ByteString linedHexView = TextToHex(text);
    ByteString compact;
    CompactHex(linedHexView, compact);
    const QString shown = BytesToDisplay(text);

    Measure("TextToBytes", text.size(), [&] { return TextToBytes(text).size(); });
    Measure("BytesToText", bytes.size(), [&] { return BytesToText(bytes).size(); });
    Measure("BytesToHex", bytes.size(), [&] { return BytesToHex(bytes).size(); });
    Measure("TextToHex", text.size(), [&] { return TextToHex(text).size(); });
    Measure("CompactHex", linedHexView.size(), [&] {
        ByteString out;
        return std::size_t(CompactHex(linedHexView, out));
    });
    Measure("HexToBytes", compact.size(), [&] { return HexToBytes(compact).size(); });
    Measure("HexToText", compact.size(), [&] { return HexToText(compact).size(); });
    Measure("BytesToDisplay", text.size(), [&] { return std::size_t(BytesToDisplay(text).size()); });
    Measure("DisplayToBytes", text.size(), [&] { return DisplayToBytes(shown).size(); });
    return g_sink == 0;
}

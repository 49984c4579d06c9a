// The serial link's send path into the virtual printer over a pseudo-terminal:
// one byte per PortWrite (as Print sends) against one bulk write, and against
// an emulated 921600 baud line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VirtualPrinter.h"
#include "link/PortLink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t MiB = 1 << 20;
constexpr int Rounds = 3;

VirtualPrinterOptions AtLineRate(uint32_t baud)
{
    VirtualPrinterOptions options;
    options.lineRate = baud;
    return options;
}

struct Connection {
    explicit Connection(uint32_t lineRate = 0) : printer(AtLineRate(lineRate))
    {
        if (!link.SerialOpen(printer.devicePath(), 115200, 8, 0, 0, 0)) {
            std::fprintf(stderr, "cannot open %s: %s\n", printer.devicePath().c_str(), link.LastSerialError().c_str());
            std::exit(1);
        }
        link.PortType = PortSerial;
        link.WriteTimeoutMs = 1000;  // as Print sets it
    }

    // Seconds from the first byte written until the printer has received them all.
    template <typename Send>
    double Time(size_t size, Send send)
    {
        printer.clearTranscript();
        const auto start = Clock::now();
        if (!send() || !printer.waitForReceived(size, 120000)) {
            std::fprintf(stderr, "the printer did not receive everything\n");
            std::exit(1);
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    VirtualPrinter printer;
    PortLink link;
};

bool ByteByByte(PortLink& link, const std::string& data)
{
    for (char c : data) {
        if (!link.PortWrite(reinterpret_cast<const uint8_t*>(&c), 1))
            return false;
    }
    return true;
}

}  // namespace

int main()
{
    // Printable bytes the printer takes as plain data.
    const std::string data(MiB, 'A');

    Connection fast;
    double bulk = 1e9, bytewise = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        bulk = std::min(bulk, fast.Time(data.size(), [&] { return fast.link.PortWrite(data); }));
        bytewise = std::min(bytewise, fast.Time(data.size(), [&] { return ByteByByte(fast.link, data); }));
    }
    std::printf("link_bulk_write_1MiB: %.1f ms\n", bulk * 1000);
    std::printf("link_bytewise_write_1MiB: %.1f ms\n", bytewise * 1000);
    std::printf("link_bytewise_vs_bulk: %.2f ratio\n", bulk / bytewise);

    constexpr uint32_t LineRate = 921600;
    const std::string lineData(256 * 1024, 'A');
    Connection line(LineRate);
    double lineTime = 1e9;
    for (int round = 0; round < Rounds; ++round)
        lineTime = std::min(lineTime, line.Time(lineData.size(), [&] { return ByteByByte(line.link, lineData); }));
    const double lineBytesPerSecond = LineRate / 10.0;  // start, eight data bits, stop
    std::printf("link_bytewise_vs_921600_baud: %.3f fraction\n", lineData.size() / lineTime / lineBytesPerSecond);
    return 0;
}

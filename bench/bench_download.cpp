// How close a file download comes to the line rate: 1 MiB to the virtual
// printer on a pseudo-terminal that takes bytes at an emulated 921600 baud,
// one byte per write as on a serial port, and in blocks as on the other ports.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "VirtualPrinter.h"
#include "link/PortLink.h"
#include "printer/Download.h"
#include "printer/Maintenance.h"

namespace {

constexpr uint32_t LineRate = 921600;
constexpr double LineBytesPerSecond = LineRate / 10.0;  // start, 8 data bits, stop
constexpr size_t FileBytes = 1 << 20;

using Scheme = DownloadResult (*)(PortLink&, DownloadFile&, const DownloadHooks&);

// Seconds from the upgrade command until the printer has every byte; negative on failure.
double Download(const std::string& path, Scheme scheme)
{
    VirtualPrinterOptions options;
    options.lineRate = LineRate;
    VirtualPrinter printer(options);
    PortLink link;
    if (!link.SerialOpen(printer.devicePath(), LineRate, 8, 0, 2, 0)) {
        std::fprintf(stderr, "cannot open %s: %s\n", printer.devicePath().c_str(), link.LastSerialError().c_str());
        return -1;
    }
    link.PortOpen = true;
    std::string error;
    auto file = DownloadFile::Open(path, error);
    if (!file) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), error.c_str());
        return -1;
    }
    const DownloadHooks hooks{[](int) {}, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};

    const auto start = std::chrono::steady_clock::now();
    if (!WriteMaintenanceCommand(link, UpgradeFirmwareCommand))
        return -1;
    link.WriteTimeoutMs = DownloadWriteTimeoutMs;
    const DownloadResult result = scheme(link, *file, hooks);
    const size_t total = UpgradeFirmwareCommand.bytes.size() + FileBytes;
    if (result.status != DownloadStatus::Sent || !printer.waitForReceived(total, 60000)) {
        std::fprintf(stderr, "download failed after %llu bytes\n", static_cast<unsigned long long>(result.bytesSent));
        return -1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (printer.downloadedBytes() != FileBytes) {
        std::fprintf(stderr, "printer counted %llu bytes\n", static_cast<unsigned long long>(printer.downloadedBytes()));
        return -1;
    }
    return took.count();
}

} // namespace

int main()
{
    char path[] = "/tmp/lumetra-bench-download-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return 1;
    ::close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < FileBytes; ++i)
            out.put(static_cast<char>(i * 2654435761u >> 24));
    }
    int status = 0;
    const struct {
        const char* name;
        Scheme scheme;
    } runs[] = {{"download_1mib_serial_bytewise_921600", NotARMDown},
                {"download_1mib_blocks_921600", SendInBlocks}};
    for (const auto& run : runs) {
        const double seconds = Download(path, run.scheme);
        if (seconds <= 0) {
            status = 1;
            break;
        }
        const double bytes = double(UpgradeFirmwareCommand.bytes.size() + FileBytes);
        std::printf("%s: %.3f of line rate\n", run.name, bytes / seconds / LineBytesPerSecond);
        std::fflush(stdout);
    }
    ::unlink(path);
    return status;
}

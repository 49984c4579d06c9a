// Sending as Print does, one byte per PortWrite, to a printer that reads at
// its line's rate; and the memory lumetra-cli needs to send a large file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VirtualPrinter.h"
#include "link/PortLink.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "bench_send: %s\n", why.c_str());
    std::exit(1);
}

// Printable bytes the printer takes as plain data.
std::string Page(size_t size)
{
    std::string page(size, '\0');
    for (size_t i = 0; i < size; ++i)
        page[i] = static_cast<char>('A' + i % 26);
    return page;
}

// The line's share of the time a 256 KiB page took, from its first write
// until the printer had every byte.
double SendAtLineRate(uint32_t baud)
{
    VirtualPrinterOptions options;
    options.lineRate = baud;
    VirtualPrinter printer(options);
    PortLink link;
    if (!link.SerialOpen(printer.devicePath(), baud, 8, 0, 2, 0))
        Fail("cannot open " + printer.devicePath() + ": " + link.LastSerialError());
    link.PortType = PortSerial;
    link.WriteTimeoutMs = 1000;  // as Print sets it

    const std::string page = Page(256 * 1024);
    const auto start = Clock::now();
    for (char c : page) {
        const auto byte = static_cast<uint8_t>(c);
        if (!link.PortWrite(&byte, 1))
            Fail("a write failed at " + std::to_string(baud) + " baud");
    }
    const double lineSeconds = page.size() * 10.0 / baud;
    if (!printer.waitForReceived(page.size(), static_cast<int>(lineSeconds * 1000) + 30000))
        Fail("the printer did not receive every byte");
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (printer.transcript() != page)
        Fail("the printer received other bytes than were sent");
    return lineSeconds / took;
}

// Peak resident memory of `lumetra-cli send` of a 64 MiB file, in MiB.
double SendLargeFilePeakRss()
{
    const std::string path = "/tmp/lumetra-bench-send-" + std::to_string(getpid()) + ".bin";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const std::string block = Page(1 << 20);
        for (int i = 0; i < 64; ++i)
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
        if (!file.flush())
            Fail("cannot write " + path);
    }
    VirtualPrinter printer;  // as fast as the pseudo-terminal goes
    std::string program = LUMETRA_CLI_PROGRAM;
    std::vector<std::string> args = {program, "send", "--port", printer.devicePath(), "--baud", "115200", path};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        Fail("cannot start " + program);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::remove(path.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("lumetra-cli send did not succeed");
    if (!printer.waitForReceived(64u << 20, 10000))
        Fail("the printer received " + std::to_string(printer.transcript().size()) + " bytes of the file");
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv)
{
    // "rss" alone: only the memory figure, which takes seconds instead of minutes.
    const bool rssOnly = argc > 1 && std::string(argv[1]) == "rss";
    if (!rssOnly) {
        std::printf("send_115200_vs_line_rate: %.3f fraction\n", SendAtLineRate(115200));
        std::printf("send_9600_vs_line_rate: %.3f fraction\n", SendAtLineRate(9600));
    }
    std::printf("send_64MiB_peak_rss: %.1f MiB\n", SendLargeFilePeakRss());
    return 0;
}

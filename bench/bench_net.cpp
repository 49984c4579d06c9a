// Network printers over the loopback, into the virtual printer on a TCP port:
// Print's one-byte writes of a 1 MiB page and the download of a 16 MiB file,
// each through the port link as the program runs them, against one plain
// socket write of the same bytes to the same printer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VirtualPrinter.h"
#include "link/PortLink.h"
#include "printer/Connect.h"
#include "printer/Download.h"
#include "printer/Maintenance.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t MiB = 1 << 20;
constexpr int Rounds = 7;  // the best of several, on a machine that others share
constexpr uint32_t PrintByteTimeoutMs = 1000;  // as Print sets it

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "bench_net: %s\n", why.c_str());
    std::exit(1);
}

// A virtual printer on a free loopback port that takes what follows the
// upgrade command as a firmware image, so any bytes are plain data to it.
struct Printer {
    Printer() : printer(Options()) {}
    static VirtualPrinterOptions Options()
    {
        VirtualPrinterOptions options;
        options.tcp = TcpEndpoint{"127.0.0.1", 0};
        options.downloadQuietMs = 60000;
        return options;
    }
    uint16_t port() const
    {
        const std::string& address = printer.address();
        return static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    }
    // Seconds from the start of `send` until the printer has `size` bytes more.
    template <typename Send>
    double time(size_t size, Send send)
    {
        printer.clearTranscript();
        const auto start = Clock::now();
        if (!send() || !printer.waitForReceived(size, 120000))
            Fail("the printer did not receive everything");
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    VirtualPrinter printer;
};

std::string Command(const MaintenanceCommand& command)
{
    return std::string(command.bytes);
}

// The baseline: the same bytes in one blocking send() on a plain socket.
double PlainSocket(const std::string& data)
{
    Printer target;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(target.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("cannot connect a plain socket");
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, target.time(data.size(), [&] {
            return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
        }));
    close(fd);
    return best;
}

void ConnectLink(PortLink& link, const Printer& target)
{
    PortChoice choice;
    choice.type = PortNetwork;
    choice.address = "127.0.0.1:" + std::to_string(target.port());
    choice.communicationTest = false;
    const Outcome outcome = Connect(link, choice);
    if (outcome.status != Outcome::Status::Done)
        Fail(outcome.message + " " + outcome.detail);
}

// Print: the page one byte per PortWrite, as the send thread writes it.
double PrintBytewise(const std::string& page)
{
    Printer target;
    PortLink link;
    ConnectLink(link, target);
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, target.time(page.size(), [&] {
            link.WriteTimeoutMs = PrintByteTimeoutMs;
            for (char c : page) {
                if (!link.PortWrite(reinterpret_cast<const uint8_t*>(&c), 1))
                    return false;
            }
            return true;
        }));
    return best;
}

// The download as the dialog and lumetra-cli run it: the upgrade command,
// then the file in blocks.  `barPauses` keeps the fixed waits between the
// progress bar's last steps.
double Download(const std::string& path, size_t size, bool barPauses)
{
    Printer target;
    PortLink link;
    ConnectLink(link, target);
    const DownloadHooks hooks{[](int) {}, [barPauses](int ms) {
                                  if (barPauses)
                                      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                              }};
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, target.time(UpgradeFirmwareCommand.bytes.size() + size, [&] {
            Outcome failure;
            const auto file = OpenDownloadFile(path, failure);
            if (!file || !WriteMaintenanceCommand(link, UpgradeFirmwareCommand)
                || PrepareDownload(link).status != Outcome::Status::Done)
                return false;
            return SendDownloadFile(link, *file, path, hooks).status == Outcome::Status::Done;
        }));
    return best;
}

}  // namespace

int main()
{
    const std::string page = Command(UpgradeFirmwareCommand) + std::string(MiB - UpgradeFirmwareCommand.bytes.size(), 'A');
    const double pagePlain = PlainSocket(page);
    const double print = PrintBytewise(page);
    std::printf("net_print_1MiB: %.1f ms\n", print * 1000);
    std::printf("net_print_1MiB_plain_socket: %.1f ms\n", pagePlain * 1000);
    std::printf("net_print_1MiB_vs_socket: %.2f ratio\n", pagePlain / print);

    constexpr size_t FileBytes = 16 * MiB;
    char path[] = "/tmp/lumetra-bench-net-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        Fail("cannot make a temporary file");
    close(fd);
    std::string file(FileBytes, '\0');
    for (size_t i = 0; i < FileBytes; ++i)
        file[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));

    const double filePlain = PlainSocket(Command(UpgradeFirmwareCommand) + file);
    const double download = Download(path, FileBytes, false);
    const double withPauses = Download(path, FileBytes, true);
    unlink(path);
    std::printf("net_download_16MiB: %.1f ms\n", download * 1000);
    std::printf("net_download_16MiB_plain_socket: %.1f ms\n", filePlain * 1000);
    // The transfer itself; the progress bar's fixed waits (450 ms in all)
    // follow below for the whole picture.
    std::printf("net_download_16MiB_vs_socket: %.2f ratio\n", filePlain / download);
    std::printf("net_download_16MiB_with_bar_pauses_vs_socket: %.2f ratio\n", filePlain / withPauses);
    return 0;
}

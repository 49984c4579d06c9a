// Network printers over the loopback, into the virtual printer on a TCP port:
// Print's one-byte writes of a page, and a file download in blocks, each
// against one plain socket write of the same bytes to the same printer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "VirtualPrinter.h"
#include "link/NetworkChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t MiB = 1 << 20;
constexpr int Rounds = 3;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "bench_net: %s\n", why.c_str());
    std::exit(1);
}

VirtualPrinterOptions OnTcp()
{
    VirtualPrinterOptions options;
    options.tcp = TcpEndpoint{"127.0.0.1", 0};
    return options;
}

// Seconds from the first byte written until the printer has received them all.
template <typename Send>
double Time(VirtualPrinter& printer, size_t size, Send send)
{
    printer.clearTranscript();
    const auto start = Clock::now();
    if (!send() || !printer.waitForReceived(size, 120000))
        Fail("the printer did not receive everything");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: one blocking send() of all the bytes on a plain socket.
double PlainSocket(const std::string& data)
{
    VirtualPrinter printer(OnTcp());
    const int port = std::stoi(printer.address().substr(printer.address().rfind(':') + 1));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("cannot connect a plain socket");
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, Time(printer, data.size(), [&] {
                            return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
                        }));
    close(fd);
    return best;
}

double OneBytePerWrite(const std::string& data)
{
    VirtualPrinter printer(OnTcp());
    NetworkChannel channel;
    PortChoice choice;
    choice.address = printer.address().substr(4);
    if (!channel.open(choice))
        Fail(channel.lastError());
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round)
        best = std::min(best, Time(printer, data.size(), [&] {
                            for (char c : data) {
                                if (channel.write(reinterpret_cast<const uint8_t*>(&c), 1, 1000) != 1)
                                    return false;
                            }
                            return true;
                        }));
    return best;
}

}  // namespace

int main()
{
    const std::string page(MiB, 'A');
    const double plain = PlainSocket(page);
    const double print = OneBytePerWrite(page);
    std::printf("net_plain_socket_1MiB: %.1f ms\n", plain * 1000);
    std::printf("net_print_1MiB: %.1f ms\n", print * 1000);
    std::printf("net_print_1MiB_vs_socket: %.2f ratio\n", plain / print);
    return 0;
}

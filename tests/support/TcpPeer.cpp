#include "TcpPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Binds a new stream socket to a free port of `host`; returns the socket.
int BindLoopback(const std::string& host, uint16_t& port)
{
    sockaddr_storage address{};
    socklen_t size = 0;
    const bool v6 = host.find(':') != std::string::npos;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(address);
        a.sin6_family = AF_INET6;
        if (inet_pton(AF_INET6, host.c_str(), &a.sin6_addr) != 1)
            throw std::invalid_argument(host);
        size = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(address);
        a.sin_family = AF_INET;
        if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
            throw std::invalid_argument(host);
        size = sizeof a;
    }
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0)
        Fail("bind");
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        Fail("getsockname");
    port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return fd;
}

}  // namespace

TcpPeer::TcpPeer(const std::string& address, int backlog) : host_(address)
{
    listener_ = BindLoopback(address, port_);
    if (listen(listener_, backlog) != 0)
        Fail("listen");
}

TcpPeer::~TcpPeer()
{
    closeClient();
    ::close(listener_);
}

std::string TcpPeer::portOption() const
{
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

bool TcpPeer::accept(int timeoutMs)
{
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
}

std::string TcpPeer::receive(size_t count, int timeoutMs)
{
    std::string received;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (received.size() < count && client_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{client_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = recv(client_, buffer, std::min(sizeof buffer, count - received.size()), 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

bool TcpPeer::send(const std::string& bytes)
{
    return client_ >= 0 && ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void TcpPeer::shrinkReceiveBuffer(int bytes)
{
    // Before the client is taken, on the listener: the connection inherits
    // it from the start, while its window is still small.
    setsockopt(client_ >= 0 ? client_ : listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void TcpPeer::closeClient(bool reset)
{
    if (client_ < 0)
        return;
    if (reset) {
        const linger abort{1, 0};
        setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(client_);
    client_ = -1;
}

uint16_t TcpPeer::RefusingPort()
{
    uint16_t port = 0;
    ::close(BindLoopback("127.0.0.1", port));
    return port;
}

bool TcpPeer::HasIpv6Loopback()
{
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

/*
 * Runs the test's end of a loopback TCP connection. The constructor binds a listening socket to a
 * port the system picks. accept then takes one client, and receive, send and closeClient work only
 * on that client, each checking client_ first. Every wait goes through poll with a timeout, so a
 * silent or stalled program under test ends in a failed check rather than a hang.
 */
#include "TcpPeer.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "platform/Sockets.h"

#ifndef _WIN32
#include <arpa/inet.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Throws the last socket error as a system_error tagged with the name of the failing call.
[[noreturn]] void Fail(const char* what)
{
    throw std::system_error(sockets::LastError(), std::system_category(), what);
}

int OpenStream(int family)
{
    // Start runs before every socket is opened; if it fails, its text becomes the exception
    // message.
    if (std::string why; !sockets::Start(why))
        throw std::runtime_error(why);
    return sockets::Open(family, SOCK_STREAM, 0);
}

// Binds a new stream socket to a free port of `host`; returns the socket.
int BindLoopback(const std::string& host, uint16_t& port)
{
    sockaddr_storage address{};
    socklen_t size = 0;
    // A colon marks an IPv6 literal such as ::1; anything else is parsed as IPv4, and a host that
    // parses as neither throws invalid_argument.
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
    const int fd = OpenStream(v6 ? AF_INET6 : AF_INET);
    if (fd < 0)
        Fail("socket");
    // The port is left at 0, so bind picks a free one and getsockname reads back which (in network
    // byte order, hence ntohs).
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0)
        Fail("bind");
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        Fail("getsockname");
    port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return fd;
}

// Waits for `events` on `fd`; false when the time is up first.
bool WaitFor(int fd, short events, int timeoutMs)
{
    sockets::PollFd p{};
    p.fd = fd;
    p.events = events;
    // Poll returns 0 on timeout and a negative value on error; both count as not ready.
    return sockets::Poll(&p, 1, timeoutMs) > 0;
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
    sockets::Close(listener_);
}

std::string TcpPeer::portOption() const
{
    const bool v6 = host_.find(':') != std::string::npos;
    // An IPv6 host is bracketed so its colons stay apart from the port's, e.g. ::1 on port 5000
    // gives tcp:[::1]:5000.
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

bool TcpPeer::accept(int timeoutMs)
{
    if (!WaitFor(listener_, POLLIN, timeoutMs))
        return false;
#ifdef _WIN32
    // Takes the listener's non-blocking mode, as the peer's calls expect.
    const SOCKET client = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    client_ = client == INVALID_SOCKET ? -1 : static_cast<int>(client);
#else
    // The client socket is non-blocking, so receive and send rely on poll and WouldBlock rather
    // than blocking calls.
    client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#endif
    return client_ >= 0;
}

std::string TcpPeer::receive(size_t count, int timeoutMs)
{
    std::string received;
    // One deadline covers the whole read, so many small pieces cannot stretch it past timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    while (received.size() < count && client_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitFor(client_, POLLIN, static_cast<int>(left)))
            break;
        const long n = sockets::Receive(client_, buffer, std::min(sizeof buffer, count - received.size()));
        // A wake-up with nothing to read goes back to waiting; 0 (the client closed) or another
        // error ends the loop with what came so far.
        if (n < 0 && sockets::WouldBlock(sockets::LastError()))
            continue;
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    return received;
}

bool TcpPeer::send(const std::string& bytes)
{
    size_t sent = 0;
    while (client_ >= 0 && sent < bytes.size()) {
        // A partial send advances the offset; on a full buffer the loop waits up to 5 s for room
        // and returns false on a closed connection, another error or that wait timing out.
        const long n = sockets::Send(client_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (n == 0 || !sockets::WouldBlock(sockets::LastError()) || !WaitFor(client_, POLLOUT, 5000))
            return false;
    }
    return client_ >= 0;
}

void TcpPeer::shrinkReceiveBuffer(int bytes)
{
    // Before the client is taken, on the listener: the connection inherits
    // it from the start, while its window is still small.
    sockets::SetOption(client_ >= 0 ? client_ : listener_, SOL_SOCKET, SO_RCVBUF, bytes);
}

void TcpPeer::closeClient(bool reset)
{
    if (client_ < 0)
        return;
    // ResetOnClose is set before Close, so the far side sees a reset rather than an orderly end.
    if (reset)
        sockets::ResetOnClose(client_);
    sockets::Close(client_);
    client_ = -1;
}

uint16_t TcpPeer::RefusingPort()
{
    uint16_t port = 0;
    // The bound socket never listens and is closed at once, leaving a free port with nothing there
    // to accept.
    sockets::Close(BindLoopback("127.0.0.1", port));
    return port;
}

bool TcpPeer::HasIpv6Loopback()
{
    const int fd = OpenStream(AF_INET6);
    if (fd < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Binding to ::1 decides, not merely opening an IPv6 socket; the socket is closed either way.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    sockets::Close(fd);
    return bound;
}

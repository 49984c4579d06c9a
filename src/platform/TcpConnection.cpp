#include "platform/TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/SocketTransmitter.h"
#include "platform/Sockets.h"

namespace {

using Clock = std::chrono::steady_clock;

// A printer that vanished from the network (switched off, cable pulled) is
// noticed within about half a minute of silence instead of hours.
constexpr int KeepAliveIdleS = 10, KeepAliveIntervalS = 5, KeepAliveProbes = 3;

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// Connects to one address before the deadline: 0, or the error that failed it.
int ConnectOne(const addrinfo& address, Clock::time_point deadline, int& fdOut)
{
    const int fd = sockets::Open(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd < 0)
        return sockets::LastError();
    int error = 0;
    if (connect(fd, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        error = sockets::LastError();
        if (sockets::ConnectPending(error)) {
            error = sockets::ConnectTimedOut;
            for (;;) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    break;
                // A refused connect shows as writable (or failed) with its error on the socket.
                sockets::PollFd p{static_cast<decltype(p.fd)>(fd), POLLOUT, 0};
                const int ready = sockets::Poll(&p, 1, static_cast<int>(left));
                if (ready < 0 && sockets::Interrupted(sockets::LastError()))
                    continue;
                if (ready > 0)
                    error = sockets::PendingError(fd);
                break;
            }
        }
    }
    if (error != 0) {
        sockets::Close(fd);
        return error;
    }
    fdOut = fd;
    return 0;
}

std::string ConnectError(int error, int timeoutMs)
{
    if (error == sockets::ConnectTimedOut)
        return "no answer within " + std::to_string((timeoutMs + 999) / 1000) + " s (connection timed out)";
    return sockets::ErrorText(error);
}

}  // namespace

TcpConnection::TcpConnection() = default;

TcpConnection::~TcpConnection()
{
    close();
}

std::string TcpConnection::describe(const std::string& why) const
{
    return name_ + ": " + why;
}

std::string TcpConnection::lastError() const
{
    if (transmitter_ && transmitter_->failed())
        return describe(transmitter_->failure() == EPIPE ? "the printer closed the connection"
                                                         : sockets::ErrorText(transmitter_->failure()));
    return error_;
}

bool TcpConnection::open(const TcpEndpoint& endpoint, int timeoutMs)
{
    close();
    name_ = FormatTcpEndpoint(endpoint);
    error_.clear();
    if (std::string why; !sockets::Start(why)) {
        error_ = describe(why);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    const std::string port = std::to_string(endpoint.port);
    const int lookup = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &addresses.first);
    if (lookup != 0) {
        error_ = describe(sockets::LookupErrorText(lookup));
        return false;
    }

    int error = sockets::ConnectTimedOut, fd = -1;
    for (const addrinfo* address = addresses.first; address && fd < 0; address = address->ai_next) {
        if (Clock::now() >= deadline) {
            error = sockets::ConnectTimedOut;
            break;
        }
        error = ConnectOne(*address, deadline, fd);
    }
    if (fd < 0) {
        error_ = describe(ConnectError(error, timeoutMs));
        return false;
    }

    sockets::SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    sockets::KeepAlive(fd, KeepAliveIdleS, KeepAliveIntervalS, KeepAliveProbes);
    try {
        transmitter_ = std::make_unique<SocketTransmitter>(fd);
    } catch (const std::system_error& failure) {
        sockets::Close(fd);
        error_ = describe(failure.what());
        return false;
    }
    fd_.store(fd);
    return true;
}

uint64_t TcpConnection::close(int stallMs)
{
    const int fd = fd_.load();
    if (fd < 0)
        return 0;
    const uint64_t dropped = transmitter_->drain(stallMs);
    transmitter_.reset();
    if (dropped > 0) {
        // Reset rather than let the kernel go on sending in the background:
        // the bytes reported as dropped must really be dropped.
        sockets::ResetOnClose(fd);
    } else {
        sockets::FinishSending(fd, stallMs);
    }
    fd_.store(-1);
    sockets::Close(fd);
    return dropped;
}

uint64_t TcpConnection::bytesSent() const
{
    return transmitter_ ? transmitter_->sent() : 0;
}

uint64_t TcpConnection::drain(int stallMs)
{
    return transmitter_ ? transmitter_->drain(stallMs) : 0;
}

int TcpConnection::bytesWaiting()
{
    const int fd = fd_.load(std::memory_order_relaxed);
    const int waiting = fd < 0 ? -1 : sockets::Readable(fd);
    if (waiting != 0)
        return waiting;
    // Nothing waiting may also mean the peer has closed its end for good.
    return sockets::PeerHasClosed(fd) ? -1 : 0;
}

int TcpConnection::read(uint8_t* buffer, size_t count)
{
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0)
        return -1;
    if (count == 0)
        return 0;
    const long got = sockets::Receive(fd, buffer, count);
    if (got > 0)
        return static_cast<int>(got);
    if (got < 0) {
        const int error = sockets::LastError();
        if (sockets::WouldBlock(error) || sockets::Interrupted(error))
            return 0;
    }
    return -1;  // 0: the peer closed the connection
}

bool TcpConnection::waitForInput(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = fd_.load(std::memory_order_relaxed);
    sockets::PollFd p{static_cast<decltype(p.fd)>(fd), POLLIN, 0};
    if (fd >= 0 && sockets::Poll(&p, 1, std::max(timeoutMs, 0)) > 0 && bytesWaiting() > 0)
        return true;
    // A closed connection reports at once; keep the caller's pace instead of
    // letting its polling loop spin.
    std::this_thread::sleep_until(deadline);
    return false;
}

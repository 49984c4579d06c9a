/*
 * Opens a TCP connection to a printer endpoint and carries bytes both ways. open() resolves the
 * host, tries each address in turn under one deadline, sets no-delay and keep-alive on the socket
 * that connects, and hands it to a SocketTransmitter, which carries every write. Reads go straight
 * to the descriptor without blocking. open() stores fd_ only once the transmitter exists, and
 * close() drains and destroys the transmitter before it clears fd_ and closes the descriptor.
 */
#include "platform/TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/SocketTransmitter.h"

namespace {

using Clock = std::chrono::steady_clock;

// A printer that vanished from the network (switched off, cable pulled) is
// noticed within about half a minute of silence instead of hours.
constexpr int KeepAliveIdleS = 10, KeepAliveIntervalS = 5, KeepAliveProbes = 3;

// The setsockopt result is not checked, so an option the system refuses leaves the connection open
// without it.
void SetOption(int fd, int level, int name, int value)
{
    setsockopt(fd, level, name, &value, sizeof value);
}

// Owns getaddrinfo's list, so every return from open() frees it.
struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// Connects to one address before the deadline: 0, or the errno that failed it.
int ConnectOne(const addrinfo& address, Clock::time_point deadline, int& fdOut)
{
    // The socket is non-blocking from the start so that connect() can be bounded by poll();
    // SOCK_CLOEXEC keeps it out of child processes.
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0)
        return errno;
    int error = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            // Preset so that running out of time, either before a poll or in one that returns 0,
            // reports ETIMEDOUT.
            error = ETIMEDOUT;
            for (;;) {
                // Rounded up, so 0.4 ms left polls for 1 ms instead of breaking early.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                const int ready = poll(&p, 1, static_cast<int>(left));
                // An interrupted poll goes round again with the time left recomputed.
                if (ready < 0 && errno == EINTR)
                    continue;
                // A writable socket means connect() has finished; SO_ERROR holds its outcome, 0 on
                // success or, for example, ECONNREFUSED.
                if (ready > 0) {
                    socklen_t size = sizeof error;
                    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                        error = errno;
                }
                break;
            }
        }
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    // fdOut is written only on success, so open()'s loop keeps going while fd stays -1.
    fdOut = fd;
    return 0;
}

std::string ConnectError(int error, int timeoutMs)
{
    if (error == ETIMEDOUT)
        return "no answer within " + std::to_string((timeoutMs + 999) / 1000) + " s (connection timed out)";
    return std::strerror(error);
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
    // A transmitter failure takes precedence over error_; EPIPE is worded as the printer closing
    // its end.
    if (transmitter_ && transmitter_->failed())
        return describe(transmitter_->failure() == EPIPE ? "the printer closed the connection"
                                                         : std::strerror(transmitter_->failure()));
    return error_;
}

bool TcpConnection::open(const TcpEndpoint& endpoint, int timeoutMs)
{
    // Any earlier connection is drained and closed before the new one replaces it.
    close();
    name_ = FormatTcpEndpoint(endpoint);
    error_.clear();
    // The deadline starts before the name lookup, so lookup time counts against the connect
    // time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service-name lookup happens.
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    const std::string port = std::to_string(endpoint.port);
    const int lookup = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &addresses.first);
    if (lookup != 0) {
        // EAI_SYSTEM puts the real cause in errno.
        error_ = describe(lookup == EAI_NONAME || lookup == EAI_NODATA ? "host name not found"
                          : lookup == EAI_SYSTEM                      ? std::strerror(errno)
                                                                      : gai_strerror(lookup));
        return false;
    }

    // Only the last address tried sets the reported error: if the first refuses and the second
    // times out, the time-out is reported.
    int error = ETIMEDOUT, fd = -1;
    for (const addrinfo* address = addresses.first; address && fd < 0; address = address->ai_next) {
        // Once the deadline has passed, the remaining addresses are skipped.
        if (Clock::now() >= deadline) {
            error = ETIMEDOUT;
            break;
        }
        error = ConnectOne(*address, deadline, fd);
    }
    if (fd < 0) {
        error_ = describe(ConnectError(error, timeoutMs));
        return false;
    }

    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, KeepAliveIdleS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, KeepAliveIntervalS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, KeepAliveProbes);
    // The transmitter may throw std::system_error; fd_ does not hold the descriptor yet, so
    // close() would not release it, hence the close here.
    try {
        transmitter_ = std::make_unique<SocketTransmitter>(fd);
    } catch (const std::system_error& failure) {
        ::close(fd);
        error_ = describe(failure.what());
        return false;
    }
    // Stored last, so isOpen() turns true only with the transmitter in place.
    fd_.store(fd);
    return true;
}

uint64_t TcpConnection::close(int stallMs)
{
    const int fd = fd_.load();
    if (fd < 0)
        return 0;
    // The count of bytes the printer never acknowledged decides below whether to reset.
    const uint64_t dropped = transmitter_->drain(stallMs);
    transmitter_.reset();
    if (dropped > 0) {
        // Reset rather than let the kernel go on sending in the background:
        // the bytes reported as dropped must really be dropped.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // fd_ is cleared before the descriptor closes, so isOpen() and the reading calls report the
    // connection gone.
    fd_.store(-1);
    ::close(fd);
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
    int waiting = 0;
    // FIONREAD gives the count of bytes received and not yet read.
    if (fd < 0 || ioctl(fd, FIONREAD, &waiting) != 0)
        return -1;
    if (waiting > 0)
        return waiting;
    // Nothing waiting may also mean the peer has closed its end for good.
    pollfd p{fd, POLLRDHUP, 0};
    // A zero time-out only samples the state; POLLHUP and POLLERR are reported even though only
    // POLLRDHUP was asked for.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return -1;
    return 0;
}

int TcpConnection::read(uint8_t* buffer, size_t count)
{
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0)
        return -1;
    if (count == 0)
        return 0;
    // MSG_DONTWAIT keeps this one call from blocking.
    const ssize_t got = recv(fd, buffer, count, MSG_DONTWAIT);
    if (got > 0)
        return static_cast<int>(got);
    // No data right now, or an interrupted call, counts as 0 bytes and not as a failure.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    return -1;  // 0: the peer closed the connection
}

bool TcpConnection::waitForInput(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = fd_.load(std::memory_order_relaxed);
    pollfd p{fd, POLLIN, 0};
    // poll() also wakes for a hang-up, so bytesWaiting() > 0 tells real input from a closed peer;
    // a negative time-out is clamped to 0 so poll() never waits without limit.
    if (fd >= 0 && poll(&p, 1, std::max(timeoutMs, 0)) > 0 && bytesWaiting() > 0)
        return true;
    // A closed connection reports at once; keep the caller's pace instead of
    // letting its polling loop spin.
    std::this_thread::sleep_until(deadline);
    return false;
}

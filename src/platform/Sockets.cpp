/*
 * Implements each sockets wrapper twice, chosen at compile time: a Winsock branch and a POSIX
 * branch with the same signatures. Every socket either branch opens is non-blocking, so sends,
 * reads and WakeSignal::clear return at once and any waiting goes through Poll. Errors are read
 * through LastError right after the failing call, which is why Winsock paths restore or read the
 * code before closing a socket.
 */
#include "platform/Sockets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <mstcpip.h>
#else
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace sockets {

#ifdef _WIN32

bool Start(std::string& error)
{
    // Once per process, and never undone: sockets may live until exit.
    static const int started = [] {
        WSADATA data;
        // The function-local static is initialised once even when threads call Start together. A
        // failure code is kept, so every later call reports the same error.
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        error = ErrorText(started);
    return started == 0;
}

int LastError() { return WSAGetLastError(); }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool Interrupted(int error) { return error == WSAEINTR; }
bool ConnectPending(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }

std::string ErrorText(int error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "socket error " + std::to_string(error);
    LocalFree(text);
    // Trailing line breaks, spaces and full stops are trimmed so the text fits inside a longer
    // message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

int Open(int family, int type, int protocol)
{
    const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return -1;
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        // The ioctl's error is saved before closesocket and set back afterwards, so LastError
        // reports why non-blocking mode failed and not what the close left.
        const int error = WSAGetLastError();
        closesocket(s);
        WSASetLastError(error);
        return -1;
    }
    return static_cast<int>(s);
}

void Close(int fd) { closesocket(static_cast<SOCKET>(fd)); }

int Poll(PollFd* fds, unsigned count, int timeoutMs)
{
    // WSAPoll takes sockets only and ignores entries of -1 badly: leave them out.
    return WSAPoll(fds, count, timeoutMs);
}

long Send(int fd, const void* data, size_t count)
{
    // send takes an int count, so larger requests are cut to 1 GiB. The caller sees a short count
    // and sends the rest later.
    const int chunk = static_cast<int>(std::min<size_t>(count, 1 << 30));
    return send(static_cast<SOCKET>(fd), static_cast<const char*>(data), chunk, 0);
}

long Receive(int fd, void* buffer, size_t count)
{
    const int chunk = static_cast<int>(std::min<size_t>(count, 1 << 30));
    return recv(static_cast<SOCKET>(fd), static_cast<char*>(buffer), chunk, 0);
}

int Readable(int fd)
{
    u_long waiting = 0;
    if (ioctlsocket(static_cast<SOCKET>(fd), FIONREAD, &waiting) != 0)
        return -1;
    return static_cast<int>(std::min<u_long>(waiting, 1 << 30));
}

// Always 0, so a drain waiting on acknowledgements returns at once. On Windows, FinishSending does
// that waiting instead.
uint64_t Unacknowledged(int) { return 0; }

std::string LookupErrorText(int code)
{
    return code == WSAHOST_NOT_FOUND || code == WSANO_DATA ? "host name not found" : ErrorText(code);
}

bool PeerHasClosed(int fd)
{
    // A closed connection reads as readable with nothing to read.
    WSAPOLLFD p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
    if (WSAPoll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) || ((p.revents & POLLRDNORM) && Readable(fd) == 0);
}

int PendingError(int fd)
{
    int error = 0;
    int size = sizeof error;
    // When getsockopt itself fails, its own error is returned in place of the socket's pending
    // one.
    if (getsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return WSAGetLastError();
    return error;
}

void SetOption(int fd, int level, int name, int value)
{
    setsockopt(static_cast<SOCKET>(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

void KeepAlive(int fd, int idleS, int intervalS, int probes)
{
    // Windows takes the idle time and the interval in one call, and ten probes.
    (void)probes;
    // The fields are on/off, idle time and interval, the last two in milliseconds: an idle of 30 s
    // becomes 30000.
    tcp_keepalive values{1, static_cast<ULONG>(idleS) * 1000, static_cast<ULONG>(intervalS) * 1000};
    DWORD returned = 0;
    WSAIoctl(static_cast<SOCKET>(fd), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
}

void ResetOnClose(int fd)
{
    // Linger on with a zero time makes the close discard unsent data and send a reset instead of a
    // graceful close.
    const linger abort{1, 0};
    setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

void FinishSending(int fd, int stallMs)
{
    const SOCKET s = static_cast<SOCKET>(fd);
    if (shutdown(s, SD_SEND) != 0)
        return;
    // The printer's answers are dropped, as any close drops them.
    char ignored[4096];
    for (;;) {
        WSAPOLLFD p{s, POLLRDNORM, 0};
        if (WSAPoll(&p, 1, stallMs) <= 0)
            return;
        // recv returns 0 once the peer has closed its end and a negative value on error; both end
        // the wait, while each answer read restarts it.
        if (recv(s, ignored, sizeof ignored, 0) <= 0)
            return;
    }
}

WakeSignal::WakeSignal()
{
    std::string why;
    if (!Start(why))
        throw std::system_error(WSAGetLastError(), std::system_category(), "WSAStartup");
    fd_ = Open(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof self;
    // Binding loopback port 0 lets the system pick a free port. getsockname reads it back, and
    // connect aims the socket at itself so raise's datagram arrives on the same socket.
    if (fd_ < 0 || bind(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&self), sizeof self) != 0
        || getsockname(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&self), &size) != 0
        || connect(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        const int error = WSAGetLastError();
        if (fd_ >= 0)
            Close(fd_);
        throw std::system_error(error, std::system_category(), "wake socket");
    }
}

WakeSignal::~WakeSignal() { Close(fd_); }

void WakeSignal::raise()
{
    const char one = 1;
    send(static_cast<SOCKET>(fd_), &one, 1, 0);
}

void WakeSignal::clear()
{
    char drained[64];
    // Being non-blocking, the loop reads every queued datagram and stops once recv finds none
    // left.
    while (recv(static_cast<SOCKET>(fd_), drained, sizeof drained, 0) > 0) {
    }
}

#else

bool Start(std::string&) { return true; }
int LastError() { return errno; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool Interrupted(int error) { return error == EINTR; }
bool ConnectPending(int error) { return error == EINPROGRESS; }
std::string ErrorText(int error) { return std::strerror(error); }

int Open(int family, int type, int protocol)
{
    return socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
}

void Close(int fd) { ::close(fd); }
int Poll(PollFd* fds, unsigned count, int timeoutMs) { return poll(fds, count, timeoutMs); }
// MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
// MSG_DONTWAIT keeps it from blocking whatever the socket's mode.
long Send(int fd, const void* data, size_t count) { return ::send(fd, data, count, MSG_NOSIGNAL | MSG_DONTWAIT); }
long Receive(int fd, void* buffer, size_t count) { return recv(fd, buffer, count, MSG_DONTWAIT); }

int Readable(int fd)
{
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

uint64_t Unacknowledged(int fd)
{
    int pending = 0;
    // SIOCOUTQ gives the bytes in the TCP send queue that the peer has not acknowledged. An ioctl
    // failure reads as 0, the same as all acknowledged.
    return ioctl(fd, SIOCOUTQ, &pending) == 0 && pending > 0 ? static_cast<uint64_t>(pending) : 0;
}

std::string LookupErrorText(int code)
{
    if (code == EAI_NONAME || code == EAI_NODATA)
        return "host name not found";
    // EAI_SYSTEM means getaddrinfo left the cause in errno; other codes take gai_strerror's text.
    return code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code);
}

bool PeerHasClosed(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    // The zero timeout only looks and never waits. POLLRDHUP reports the peer shutting its sending
    // side.
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

int PendingError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

void SetOption(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

void KeepAlive(int fd, int idleS, int intervalS, int probes)
{
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idleS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, intervalS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, probes);
}

void ResetOnClose(int fd)
{
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

// Nothing to do here, because Unacknowledged reports the send queue and the drain has already
// waited for delivery.
void FinishSending(int, int) {}

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeSignal::~WakeSignal() { ::close(fd_); }
void WakeSignal::raise() { eventfd_write(fd_, 1); }

void WakeSignal::clear()
{
    eventfd_t ignored;
    // Reading resets the eventfd counter to 0 however many raises came. Being non-blocking, it
    // returns at once when the counter is already 0.
    eventfd_read(fd_, &ignored);
}

#endif

}  // namespace sockets

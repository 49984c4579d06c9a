#pragma once
// The socket calls that differ between POSIX and Winsock, so that the
// network code is written once.  A socket is an int on both systems
// (Winsock's handles fit in 32 bits); -1 is none.  Errors are errno values
// on POSIX and WSA codes on Windows, read through LastError().
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace sockets {

#ifdef _WIN32
using PollFd = WSAPOLLFD;
// Winsock reports a peer's orderly close as POLLHUP; it has no POLLRDHUP.
inline constexpr short PeerClosed = POLLHUP;
inline constexpr int ConnectionReset = WSAECONNRESET;
inline constexpr int ConnectTimedOut = WSAETIMEDOUT;
#else
using PollFd = pollfd;
inline constexpr short PeerClosed = POLLRDHUP | POLLHUP;
inline constexpr int ConnectionReset = ECONNRESET;
inline constexpr int ConnectTimedOut = ETIMEDOUT;
#endif

// Starts Winsock once for the process; false (with the reason) when it cannot.
bool Start(std::string& error);

int LastError();
bool WouldBlock(int error);    // no room, or no data, on a non-blocking socket
bool Interrupted(int error);
bool ConnectPending(int error);  // a non-blocking connect is under way
std::string ErrorText(int error);
// Why getaddrinfo failed with `code`, "host name not found" when there is no such host.
std::string LookupErrorText(int code);

// A non-blocking, not inherited socket; -1 (see LastError) when it cannot be made.
int Open(int family, int type, int protocol);
void Close(int fd);
int Poll(PollFd* fds, unsigned count, int timeoutMs);
// What send() and recv() return, without signals and without blocking.
long Send(int fd, const void* data, size_t count);
long Receive(int fd, void* buffer, size_t count);
// Bytes waiting to be read; -1 when the socket failed.
int Readable(int fd);
// True once the peer has closed its end (or the connection failed), with nothing left to read.
bool PeerHasClosed(int fd);
// Bytes sent that the peer has not acknowledged; 0 where the system does not
// tell (Windows): there a send counts as delivered once the socket took it.
uint64_t Unacknowledged(int fd);
// The error a failed connect or a broken connection left on the socket.
int PendingError(int fd);
void SetOption(int fd, int level, int name, int value);
// Probes an idle peer, so a printer that vanished is noticed within about
// idle + interval * probes seconds.
void KeepAlive(int fd, int idleS, int intervalS, int probes);
// Makes the close reset the connection instead of sending on in the background.
void ResetOnClose(int fd);
// Where Unacknowledged cannot tell (Windows): ends the sending side and
// reads until the peer closes its end or stays silent for stallMs, so that
// the close neither resets the connection over unread answers nor comes
// before the peer has read everything.  Elsewhere nothing is left to wait for.
void FinishSending(int fd, int stallMs);

// A signal one thread raises to end another's Poll: an eventfd on Linux, a
// loopback datagram socket that sends to itself on Windows.
class WakeSignal {
public:
    WakeSignal();  // throws std::system_error when it cannot be made
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    int fd() const { return fd_; }  // polled for POLLIN
    void raise();
    void clear();  // after the poll reported it

private:
    int fd_ = -1;
};

}  // namespace sockets

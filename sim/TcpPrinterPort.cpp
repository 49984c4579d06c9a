/*
 * Listens on a TCP endpoint and serves one client at a time through non-blocking sockets. The
 * constructor resolves the endpoint, uses the first address that binds and listens, and records
 * the address actually bound. While no client is connected, connectFd exposes the listener and
 * acceptClient takes one connection. receive and transmit drop the client when the peer closes or
 * fails, which makes the listener visible again.
 */
#include "TcpPrinterPort.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Frees the getaddrinfo result on every way out of the constructor, including throws.
struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// The numeric address and port a socket is bound to.
TcpEndpoint BoundEndpoint(int fd)
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0
        || getnameinfo(reinterpret_cast<sockaddr*>(&address), size, host, sizeof host, port, sizeof port,
                       NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        Fail(errno, "reading the listening address");
    // The service string is numeric because of NI_NUMERICSERV, so stoi reads the port directly.
    return {host, static_cast<uint16_t>(std::stoi(port))};
}

}  // namespace

TcpPrinterPort::TcpPrinterPort(const TcpEndpoint& endpoint)
{
    const std::string where = FormatTcpEndpoint(endpoint);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV: the port string is a number, so no service lookup is made.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddressList addresses;
    const std::string port = std::to_string(endpoint.port);
    const int lookup = getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &addresses.first);
    if (lookup != 0)
        throw std::runtime_error("cannot listen at " + where + ": " + gai_strerror(lookup));

    // Holds the errno of the last failed attempt; that is what gets reported if no address works.
    int error = EADDRNOTAVAIL;
    // Stops at the first address that binds and listens; later addresses are not tried.
    for (const addrinfo* a = addresses.first; a && listener_ < 0; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int on = 1;
        // Lets a restarted printer bind the port again while old connections are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // A printer takes one client; the next waits in the queue until it leaves.
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4) != 0) {
            error = errno;
            ::close(fd);
            continue;
        }
        listener_ = fd;
    }
    if (listener_ < 0)
        Fail(error, "cannot listen at " + where);
    // Read back from the socket so that port 0 reports the port the system chose.
    address_ = "tcp:" + FormatTcpEndpoint(BoundEndpoint(listener_));
}

TcpPrinterPort::~TcpPrinterPort()
{
    close();
}

void TcpPrinterPort::acceptClient()
{
    // With a client already connected, further connections stay queued in the listen backlog.
    if (client_ >= 0 || listener_ < 0)
        return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;  // the program gave up meanwhile
    const int on = 1;
    // Disables Nagle coalescing so short answers go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_ = fd;
}

void TcpPrinterPort::dropClient()
{
    if (client_ >= 0)
        ::close(client_);
    client_ = -1;
}

ssize_t TcpPrinterPort::receive(void* buffer, size_t size)
{
    if (client_ < 0)
        return 0;
    // A return of 0 means the peer closed its end; that case falls through to dropClient below.
    const ssize_t n = recv(client_, buffer, size, MSG_DONTWAIT);
    if (n > 0)
        return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    dropClient();  // closed or reset: the next program may connect
    return ClientGone;
}

ssize_t TcpPrinterPort::transmit(const void* data, size_t size)
{
    if (client_ < 0)
        return 0;
    for (;;) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = send(client_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR) {
            dropClient();
            return ClientGone;
        }
    }
}

void TcpPrinterPort::close()
{
    // The client is closed before the listener; isOpen turns false once the listener is gone.
    dropClient();
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

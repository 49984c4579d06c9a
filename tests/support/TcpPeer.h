#pragma once
// The far end of a TCP connection, played by a test: a listening socket on
// the loopback on a free port, and the one client it took.  Good for peers a
// printer would never be (one that never answers, never reads, or hangs up
// in the middle of a page).
#include <cstdint>
#include <string>

class TcpPeer {
public:
    // Listens on a free port of `address` ("127.0.0.1" or "::1"); `backlog`
    // 0 lets only the first connection in and leaves the next ones unanswered.
    explicit TcpPeer(const std::string& address = "127.0.0.1", int backlog = 4);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }
    // "tcp:127.0.0.1:PORT" or "tcp:[::1]:PORT", as lumetra-cli takes it.
    std::string portOption() const;

    // Takes the waiting client; false when none came in time.
    bool accept(int timeoutMs = 5000);
    // Reads until `count` bytes have come, the client left or the time is up.
    std::string receive(size_t count, int timeoutMs = 5000);
    bool send(const std::string& bytes);
    // Shrinks the client's receive buffer, so a writer soon finds it full;
    // best called before the client connects.
    void shrinkReceiveBuffer(int bytes = 4096);
    // Hangs up on the client; `reset` sends a reset instead of a plain close.
    void closeClient(bool reset = false);

    // A port on the loopback that nothing listens on: connecting is refused.
    static uint16_t RefusingPort();
    // Whether this machine has an IPv6 loopback address (::1) to listen on.
    static bool HasIpv6Loopback();

private:
    std::string host_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int client_ = -1;
};

#pragma once
// A raw TCP connection to a network printer (port 9100 by convention): the
// same bytes a serial line carries, and the printer's answers on the same
// connection.  Connecting has its own time-out; the socket sends small
// writes at once (TCP_NODELAY) and probes an idle peer (keep-alive).
//
// Threads: write() comes from one writing thread at a time, the reading
// calls from one reading thread, and the two may overlap.  open() and
// close() never overlap anything else.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SocketTransmitter.h"
#include "platform/TcpEndpoint.h"

class TcpConnection {
public:
    static constexpr int ConnectTimeoutMs = 3000;
    // How long close() waits for the printer to acknowledge bytes while it
    // acknowledges none.
    static constexpr int CloseStallMs = 3000;

    TcpConnection();
    ~TcpConnection();  // closes as close() does
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Resolves the host and tries each of its addresses within one time-out.
    // False (see lastError) when it is not found, refuses, cannot be reached
    // or does not answer in time.
    bool open(const TcpEndpoint& endpoint, int timeoutMs = ConnectTimeoutMs);
    bool isOpen() const { return fd_.load(std::memory_order_relaxed) >= 0; }
    int fd() const { return fd_.load(std::memory_order_relaxed); }
    // The peer closed or reset the connection, or it failed otherwise: no
    // write will succeed any more.
    bool failed() const { return transmitter_ && transmitter_->failed(); }
    // "host:port: why", for the last failed open, write or read.
    std::string lastError() const;

    // Hands the bytes to the connection; the time-out counts from the last
    // byte the socket took.  Returns how many it took (all on success); a
    // peer that closed or reset the connection fails it at once.
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs)
    {
        return transmitter_ ? transmitter_->push(data, count, timeoutMs) : 0;
    }
    // Bytes the socket has taken since open().
    uint64_t bytesSent() const;
    // Waits until the printer has acknowledged every byte written, for as
    // long as it acknowledges some at most stallMs apart; returns how many
    // it has not acknowledged (0: all delivered).  Drops nothing.
    uint64_t drain(int stallMs);
    // While open, the queue write() fills (see Channel::byteQueue).
    TransmitQueue* transmitQueue() { return transmitter_ ? &transmitter_->queue() : nullptr; }
    // Bytes written that the socket never took: after a failure, lost.
    uint64_t unsent() const { return transmitter_ ? transmitter_->queued() : 0; }
    // Bytes received and not yet read; -1 when the connection is gone.
    int bytesWaiting();
    // Reads what is waiting, at most `count` bytes, without blocking; -1 when
    // the peer closed the connection or it failed.
    int read(uint8_t* buffer, size_t count);
    // Waits at most timeoutMs for input; true when some is waiting.
    bool waitForInput(int timeoutMs);
    // Waits for the printer to acknowledge what was written (see
    // CloseStallMs), then closes.  Returns how many bytes never reached it;
    // those are dropped.  Nothing to close returns 0.
    uint64_t close(int stallMs = CloseStallMs);

private:
    std::string describe(const std::string& why) const;

    std::atomic<int> fd_{-1};
    std::unique_ptr<SocketTransmitter> transmitter_;
    std::string name_;   // "host:port"
    std::string error_;  // the reason for the last failed open (opening thread only)
};

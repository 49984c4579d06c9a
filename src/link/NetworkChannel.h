#pragma once
// A network printer as a channel: the command bytes over a raw TCP
// connection, answers on the same connection.  The address is "host:port",
// "[v6-literal]:port", or a host alone for the raw printing port 9100.
#include <algorithm>
#include <string>

#include "link/Channel.h"
#include "platform/TcpConnection.h"

// The choice that connects to a network printer, as the port settings
// dialog and `lumetra-cli --port tcp:...` make it.
inline PortChoice NetworkPortChoice(const TcpEndpoint& endpoint, bool communicationTest)
{
    PortChoice choice;
    choice.type = PortNetwork;
    choice.address = FormatTcpEndpoint(endpoint);
    choice.displayName = choice.address;
    choice.communicationTest = communicationTest;
    return choice;
}

class NetworkChannel final : public Channel {
public:
    bool open(const PortChoice& choice) override
    {
        setByteQueue(nullptr);
        connection_.close();
        std::string error;
        const auto endpoint = ParseTcpEndpoint(choice.address, TcpEndpoint::RawPrintPort, error);
        if (!endpoint) {
            openError_ = error;
            return false;
        }
        if (!connection_.open(*endpoint)) {
            openError_ = connection_.lastError();
            return false;
        }
        openError_.clear();
        setByteQueue(connection_.transmitQueue());
        return true;
    }

    // A connection the printer closed or reset stays dead: the link then
    // takes the port as closed, and the user connects again.
    bool isOpen() const override { return connection_.isOpen() && !connection_.failed(); }

    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override
    {
        return connection_.write(data, count, timeoutMs);
    }

    // Delivered means acknowledged by the printer, waited for as long as it
    // acknowledges within the last write's time-out.
    uint64_t drain() override
    {
        const TransmitQueue* queue = connection_.transmitQueue();
        return queue ? connection_.drain(static_cast<int>(queue->timeoutMs())) : 0;
    }

    // What the socket had not yet taken when the printer hung up is lost;
    // a write that merely timed out leaves its bytes queued.
    uint64_t droppedByFailedWrite() const override { return connection_.failed() ? connection_.unsent() : 0; }

    // The printer closed or reset the connection.
    bool lost() override { return connection_.isOpen() && (connection_.failed() || connection_.bytesWaiting() < 0); }

    int read(uint8_t* buffer, size_t capacity) override
    {
        return connection_.read(buffer, capacity);
    }

    bool waitForInput(int timeoutMs) override { return connection_.waitForInput(timeoutMs); }

    void discardInput() override
    {
        uint8_t buffer[4096];
        while (connection_.read(buffer, sizeof buffer) > 0) {
        }
    }

    // The printer acknowledges at the network's pace, not a line rate: wait
    // while it keeps acknowledging, giving up after the longer of the
    // caller's time-out and the connection's own.
    size_t close(uint32_t timeoutMs) override
    {
        const int stallMs = static_cast<int>(std::max<uint32_t>(timeoutMs, TcpConnection::CloseStallMs));
        setByteQueue(nullptr);
        return static_cast<size_t>(connection_.close(stallMs));
    }

    std::string lastError() const override
    {
        return connection_.isOpen() ? connection_.lastError() : openError_;
    }

private:
    TcpConnection connection_;
    std::string openError_;  // written by open() only
};

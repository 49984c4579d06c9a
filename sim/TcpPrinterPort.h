#pragma once
// The virtual printer on a TCP port, as a network printer listens on port
// 9100: one client at a time; others wait until it leaves.
#include <string>

#include "PrinterLine.h"
#include "platform/TcpEndpoint.h"

class TcpPrinterPort final : public PrinterLine {
public:
    // Listens at the endpoint (port 0: a free port); throws std::system_error.
    explicit TcpPrinterPort(const TcpEndpoint& endpoint);
    ~TcpPrinterPort() override;
    TcpPrinterPort(const TcpPrinterPort&) = delete;
    TcpPrinterPort& operator=(const TcpPrinterPort&) = delete;

    // "tcp:ADDR:PORT" with the port actually bound.
    const std::string& address() const override { return address_; }
    int dataFd() const override { return client_; }
    int connectFd() const override { return client_ < 0 ? listener_ : -1; }
    void acceptClient() override;
    ssize_t receive(void* buffer, size_t size) override;
    ssize_t transmit(const void* data, size_t size) override;
    void close() override;
    bool isOpen() const override { return listener_ >= 0; }

private:
    void dropClient();

    int listener_ = -1;
    int client_ = -1;
    std::string address_;
};

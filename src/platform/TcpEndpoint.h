#pragma once
// Where a network printer listens: a host (name, IPv4 or IPv6 literal) and a
// TCP port, written "host:port", or "[v6-literal]:port" for IPv6.
#include <cstdint>
#include <optional>
#include <string>

struct TcpEndpoint {
    static constexpr uint16_t RawPrintPort = 9100;  // the raw printing port by convention

    std::string host;
    uint16_t port = RawPrintPort;

    bool operator==(const TcpEndpoint&) const = default;
};

// Reads "host:port", "[v6]:port", "host" or "[v6]" (a missing port is
// `defaultPort`; none given means the port is required).  On bad input
// returns nothing and says why in `error`.
std::optional<TcpEndpoint> ParseTcpEndpoint(const std::string& text, std::optional<uint16_t> defaultPort,
                                            std::string& error);

// "host:port", with an IPv6 literal in brackets.
std::string FormatTcpEndpoint(const TcpEndpoint& endpoint);

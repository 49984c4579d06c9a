/*
 * Parses and formats the "host:port" text of a printer endpoint. A text starting with "[" takes
 * the host from inside the brackets, which lets an IPv6 literal hold colons; any other text allows
 * at most one colon. The port comes from the text or from the caller's default, and every refusal
 * explains itself in `error`.
 */
#include "platform/TcpEndpoint.h"

#include <algorithm>
#include <cctype>

namespace {

std::optional<uint16_t> ParsePort(const std::string& text)
{
    // At most five digits, so stoul cannot overflow; "08080" is accepted as 8080.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c);
        }))
        return std::nullopt;
    const unsigned long value = std::stoul(text);
    // Five digits can still reach 99999, so "65536" is refused here.
    if (value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<TcpEndpoint> ParseTcpEndpoint(const std::string& text, std::optional<uint16_t> defaultPort,
                                            std::string& error)
{
    std::string host, port;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "\"" + text + "\" lacks the \"]\" that ends the IPv6 address";
            return std::nullopt;
        }
        // "[::1]:9100" gives host "::1" and rest ":9100"; "[]" leaves the host empty and is
        // refused below.
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "\"" + text + "\": expected \":port\" after the IPv6 address";
                return std::nullopt;
            }
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        const size_t colon = text.find(':');
        // A second colon outside brackets is taken as an unbracketed IPv6 address and refused.
        if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
            error = "\"" + text + "\": write an IPv6 address in brackets, as [::1]:9100";
            return std::nullopt;
        }
        // With no colon, npos makes substr take the whole text as the host.
        host = text.substr(0, colon);
        if (colon != std::string::npos) {
            port = text.substr(colon + 1);
            hasPort = true;
        }
    }
    if (host.empty()) {
        error = "\"" + text + "\" names no host";
        return std::nullopt;
    }
    if (host.find_first_of(" \t\r\n") != std::string::npos) {
        error = "\"" + host + "\" is not a host name";
        return std::nullopt;
    }
    TcpEndpoint endpoint{host, defaultPort.value_or(0)};
    // "host:" has an empty port, which ParsePort refuses instead of falling back to the default.
    if (hasPort) {
        const auto number = ParsePort(port);
        if (!number) {
            error = "\"" + port + "\" is not a port number (0 to 65535)";
            return std::nullopt;
        }
        endpoint.port = *number;
    } else if (!defaultPort) {
        error = "\"" + text + "\" names no port (write host:port)";
        return std::nullopt;
    }
    return endpoint;
}

std::string FormatTcpEndpoint(const TcpEndpoint& endpoint)
{
    // A colon can only come from an IPv6 literal, so it is bracketed, and the result parses back
    // to the same endpoint.
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

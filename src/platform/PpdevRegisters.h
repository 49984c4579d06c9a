#pragma once
// Parallel port registers through Linux ppdev: each known base address maps
// to a /dev/parportN node that is opened and claimed on first use and kept
// until the program ends.  Claim says why a port cannot be opened.  A port
// that goes away afterwards reads as 0xFF (as an empty I/O address does),
// which the link sees as a printer that never gets ready, and its writes go
// nowhere; it is tried again at most once a second.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ParallelRegisters.h"

class PpdevRegisters final : public ParallelRegisters {
public:
    struct Port {
        uint16_t base;
        std::string device;
    };
    static std::vector<Port> SystemPorts();  // 0x378 -> /dev/parport0, 0x278 -> /dev/parport1

    explicit PpdevRegisters(std::vector<Port> ports = SystemPorts());
    ~PpdevRegisters() override;

    uint8_t readRegister(uint16_t port) override;
    void writeRegister(uint16_t port, uint8_t value) override;
    std::string claim(uint16_t base) override;

private:
    struct Node {
        Port port;
        int fd = -1;
        std::chrono::steady_clock::time_point lastTry{};
        bool tried = false;
    };
    // The claimed descriptor for the port at `base`, or -1.
    int claimed(Node& node);
    // Opens and claims the node's device: 0 or the error number.
    int tryClaim(Node& node);
    Node* nodeFor(uint16_t address);

    std::mutex mutex_;
    std::vector<Node> nodes_;
};

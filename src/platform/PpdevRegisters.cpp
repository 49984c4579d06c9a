/*
 * Maps I/O addresses to ppdev nodes and turns register reads and writes into ppdev ioctls under
 * one mutex. readRegister and writeRegister claim a node lazily through claimed(), which retries a
 * failed node at most once a second, while claim() tries at once and explains a failure with
 * strerror and any permission hint. A claimed descriptor stays open until destruction, when it is
 * released and closed.
 */
#include "platform/PpdevRegisters.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/DeviceAccess.h"

namespace {

enum Register : uint16_t { Data = 0, Status = 1, Control = 2 };
constexpr uint8_t Floating = 0xFF;
constexpr auto RetryInterval = std::chrono::seconds(1);

}  // namespace

std::vector<PpdevRegisters::Port> PpdevRegisters::SystemPorts()
{
    return {{0x378, "/dev/parport0"}, {0x278, "/dev/parport1"}};
}

PpdevRegisters::PpdevRegisters(std::vector<Port> ports)
{
    for (Port& port : ports)
        nodes_.push_back({std::move(port), -1});
}

PpdevRegisters::~PpdevRegisters()
{
    for (Node& node : nodes_) {
        if (node.fd >= 0) {
            ioctl(node.fd, PPRELEASE);
            ::close(node.fd);
        }
    }
}

PpdevRegisters::Node* PpdevRegisters::nodeFor(uint16_t address)
{
    for (Node& node : nodes_) {
        // A node covers base through base + 2, so 0x37A finds the 0x378 node and 0x37B finds none.
        if (address >= node.port.base && address <= node.port.base + Control)
            return &node;
    }
    return nullptr;
}

int PpdevRegisters::claimed(Node& node)
{
    if (node.fd >= 0)
        return node.fd;
    // The write loop polls the status without pause: do not retry a missing
    // or refused device on every read.
    const auto now = std::chrono::steady_clock::now();
    // Example: after a failed try at time t, any call before t + 1 s returns -1, and the first
    // call after that tries again.
    if (node.tried && now - node.lastTry < RetryInterval)
        return -1;
    tryClaim(node);
    return node.fd;
}

int PpdevRegisters::tryClaim(Node& node)
{
    node.tried = true;
    node.lastTry = std::chrono::steady_clock::now();
    const int fd = ::open(node.port.device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (ioctl(fd, PPCLAIM) != 0) {
        // errno is kept before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        return error;
    }
    node.fd = fd;
    return 0;
}

std::string PpdevRegisters::claim(uint16_t base)
{
    std::lock_guard lock(mutex_);
    Node* node = nodeFor(base);
    if (!node)
        return "no parallel port at I/O address " + std::to_string(base);
    // Unlike claimed(), this ignores the retry interval, so an explicit claim always tries the
    // device now.
    if (node->fd >= 0)
        return {};
    const int error = tryClaim(*node);
    if (error == 0)
        return {};
    std::string reason = node->port.device + ": " + std::strerror(error);
    if (const std::string hint = DeviceAccessHint(node->port.device); !hint.empty())
        reason += "; " + hint;
    return reason;
}

uint8_t PpdevRegisters::readRegister(uint16_t port)
{
    std::lock_guard lock(mutex_);
    Node* node = nodeFor(port);
    const int fd = node ? claimed(*node) : -1;
    if (fd < 0)
        return Floating;
    // ppdev hands over the register values as the port reads them.
    unsigned char value = Floating;
    const unsigned long request[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    // port - base is 0, 1 or 2 since nodeFor matched it; 0x379 on base 0x378 picks PPRSTATUS.
    if (ioctl(fd, request[port - node->port.base], &value) != 0)
        return Floating;
    return value;
}

void PpdevRegisters::writeRegister(uint16_t port, uint8_t value)
{
    std::lock_guard lock(mutex_);
    Node* node = nodeFor(port);
    const int fd = node ? claimed(*node) : -1;
    // Without a node there is no register to write, and taking Status sends that case to the early
    // return.
    const uint16_t reg = node ? port - node->port.base : Status;
    if (fd < 0 || reg == Status)  // the status register is read-only
        return;
    unsigned char byte = value;
    ioctl(fd, reg == Data ? PPWDATA : PPWCONTROL, &byte);
}

/*
 * Drives printers through the kernel's lp device nodes in one folder. printers() lists the lp<n>
 * entries sorted by number, and open maps a 1-based number onto that list. It keeps one
 * non-blocking descriptor in an atomic, which write and read use with poll to honour their
 * time-outs. close swaps in -1, so only one caller closes a given descriptor.
 */
#include "platform/UsbLpPrinter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The number in "lp<number>", or -1 for any other name.
long PrinterNumber(const std::string& name)
{
    if (name.size() < 3 || name.compare(0, 2, "lp") != 0)
        return -1;
    if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    // More than nine digits is refused so stol's result fits: "lp12" gives 12, while
    // "lp0123456789" gives -1.
    return name.size() > 11 ? -1 : std::stol(name.substr(2));
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    // Rounding up keeps a sub-millisecond remainder as 1 ms instead of 0; past the deadline it
    // gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

UsbLpPrinters::UsbLpPrinters(std::string folder)
    : folder_(std::move(folder))
{
}

UsbLpPrinters::~UsbLpPrinters()
{
    close();
}

std::vector<std::string> UsbLpPrinters::printers() const
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code error;
    // With the error-code form, a missing folder yields no printers instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const long number = PrinterNumber(entry.path().filename().string());
        if (number >= 0)
            found.emplace_back(number, entry.path().string());
    }
    // Sorted numerically, so lp2 comes before lp10.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

int32_t UsbLpPrinters::count()
{
    return static_cast<int32_t>(printers().size());
}

int32_t UsbLpPrinters::open(int32_t number)
{
    // Any printer already open is closed first, even when the new number is invalid.
    close();
    const std::vector<std::string> paths = printers();
    if (number < 1 || static_cast<size_t>(number) > paths.size())
        return 0;
    const int fd = ::open(paths[number - 1].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    fd_.store(fd);
    return number;
}

void UsbLpPrinters::close()
{
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void UsbLpPrinters::setTimeouts(int32_t writeMs, int32_t readMs)
{
    writeTimeoutMs_.store(std::max(writeMs, 0));
    readTimeoutMs_.store(std::max(readMs, 0));
}

int32_t UsbLpPrinters::write(const uint8_t* data, int32_t count)
{
    const int fd = fd_.load();
    if (fd < 0 || count < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs_.load());
    int32_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN falls through to poll; any other error ends the loop.
        if (n < 0 && errno != EAGAIN)
            break;
        pollfd p{fd, POLLOUT, 0};
        const int left = RemainingMs(deadline);
        if (left == 0 || poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    // Bytes already written are reported even after a time-out; -1 only when nothing went.
    return written > 0 ? written : (count == 0 ? 0 : -1);
}

int32_t UsbLpPrinters::read(uint8_t* buffer, int32_t count)
{
    const int fd = fd_.load();
    if (fd < 0 || count <= 0)
        return fd < 0 ? -1 : 0;
    pollfd p{fd, POLLIN, 0};
    // A poll time-out or error is reported as no data, not as failure.
    if (poll(&p, 1, readTimeoutMs_.load()) <= 0)
        return 0;
    const ssize_t n = ::read(fd, buffer, static_cast<size_t>(count));
    if (n >= 0)
        return static_cast<int32_t>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

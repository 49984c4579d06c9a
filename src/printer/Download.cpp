/*
 * Sends a file to the printer through PortLink and reports how it went as an Outcome. The expected
 * order is PrepareDownload (checks the port is open, sets the download write time-out), then
 * OpenDownloadFile (refuses unreadable or empty files), then SendDownloadFile. Serial ports get
 * one PortWrite per byte. Other ports get larger pieces. Both paths drive a progress bar from 0 to
 * 100 through the hooks and stop early on the stop flag. Success is only reported once the link
 * has drained, and bytes the link reports lost are taken off the sent count.
 */
#include "printer/Download.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/PortLink.h"
#include "printer/Maintenance.h"
#include "texts/Texts.h"

namespace {

constexpr uint64_t LargeFileBytes = 100000;  // from here on, blocks of 1000 bytes
constexpr size_t BlockBytes = 1000;
constexpr int LastBlockBar = 94;            // where the bar stops during the blocks
constexpr size_t SerialReadBytes = 64 * 1024;  // read ahead of the one-byte writes

bool StopRequested(const DownloadHooks& hooks)
{
    // A null stop pointer means the download is never stopped.
    return hooks.stop && hooks.stop->load(std::memory_order_relaxed);
}

} // namespace

std::unique_ptr<DownloadFile> DownloadFile::Open(const std::string& path, std::string& error)
{
    // Without O_NONBLOCK a FIFO chosen by mistake would hold the window until
    // something wrote to it; it is refused as empty below instead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    // If fstat fails, st stays zeroed, so S_ISDIR is false and errno is reported. A directory
    // reports EISDIR.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only a regular file has a size; anything else counts as empty.
    const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return std::unique_ptr<DownloadFile>(new DownloadFile(fd, size));
}

DownloadFile::~DownloadFile() { ::close(fd_); }

std::string CannotOpenFileMessage(const std::string& path, const std::string& reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

std::string ShortReadMessage(const std::string& path, const DownloadResult& result, uint64_t size)
{
    return "The file \"" + path + "\" could not be read to its end: " + std::to_string(result.bytesSent) + " of "
           + std::to_string(size) + " bytes were sent";
}

bool DownloadFile::read(uint8_t* buffer, size_t count)
{
    // Retries after EINTR. An early end of file (0) or an error returns false. A count of 0
    // returns true without reading.
    while (count > 0) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

DownloadResult SendDownload(PortLink& link, DownloadFile& file, const DownloadHooks& hooks)
{
    // Serial uses NotARMDown, one byte per write. Every other kind uses SendInBlocks.
    DownloadResult result = link.PortType == PortSerial ? NotARMDown(link, file, hooks)
                                                        : SendInBlocks(link, file, hooks);
    // Accepted is not delivered: success waits until the line has sent it
    // all, and a failed write may have dropped bytes accepted before it.
    uint64_t lost = 0;
    if (result.status == DownloadStatus::Sent)
        lost = link.DrainOutput();
    else if (result.status == DownloadStatus::WriteFailed && IsByteStream(link.PortType))
        lost = link.DroppedByFailedWrite();
    // The loss is clamped to bytesSent: 5000 sent with 300 reported lost becomes WriteFailed with
    // 4700.
    if (lost > 0)
        result = {DownloadStatus::WriteFailed, result.bytesSent - std::min(lost, result.bytesSent)};
    return result;
}

DownloadResult NotARMDown(PortLink& link, DownloadFile& file, const DownloadHooks& hooks)
{
    const uint64_t size = file.size();
    // The bar moves every `step` bytes. Since counter starts at 1, the first move comes one byte
    // early: with 1000 bytes, step is 10, and the bar reaches 1 after byte 9, then moves every 10
    // bytes. With fewer than 100 bytes, step is 0 and the bar jumps from 0 to 100 at the end.
    const uint64_t step = size / 100;
    int bar = 0;
    uint64_t counter = 1;
    hooks.setBar(bar);

    std::array<uint8_t, SerialReadBytes> buffer;
    uint64_t sent = 0;
    while (sent < size) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - sent));
        if (!file.read(buffer.data(), piece))
            return {DownloadStatus::ReadFailed, sent};
        for (size_t i = 0; i < piece; ++i) {
            if (StopRequested(hooks))
                return {DownloadStatus::Stopped, sent};
            if (!link.PortWrite(&buffer[i], 1))
                return {DownloadStatus::WriteFailed, sent};
            ++sent;
            // Capped at 99, so only the final setBar(100) reaches 100.
            if (++counter == step && bar != 99) {
                counter = 1;
                hooks.setBar(++bar);
            }
        }
    }
    hooks.setBar(100);
    return {DownloadStatus::Sent, sent};
}

DownloadResult SendInBlocks(PortLink& link, DownloadFile& file, const DownloadHooks& hooks)
{
    const uint64_t size = file.size();
    std::array<uint8_t, BlockBytes + 1> buffer{};
    uint64_t sent = 0;
    // Reads `count` bytes and writes them in one PortWrite.
    auto sendPiece = [&](size_t count) -> DownloadStatus {
        if (StopRequested(hooks))
            return DownloadStatus::Stopped;
        if (!file.read(buffer.data(), count))
            return DownloadStatus::ReadFailed;
        if (!link.PortWrite(buffer.data(), static_cast<int32_t>(count)))
            return DownloadStatus::WriteFailed;
        sent += count;
        return DownloadStatus::Sent;
    };

    // The buffer of BlockBytes + 1 holds every piece here, because chunk is at most 999 and rest
    // at most 99. For example, 54321 bytes gives 100 writes of 543 and then 21. Under 100 bytes,
    // chunk is 0 and only the rest carries data.
    if (size < LargeFileBytes) {
        const size_t chunk = size / 100, rest = size % 100;
        for (int i = 0; i < 100; ++i) {
            // The read comes before the stop check, so a stop leaves those bytes read but not
            // counted.
            if (!file.read(buffer.data(), chunk))
                return {DownloadStatus::ReadFailed, sent};
            hooks.setBar(i);
            if (StopRequested(hooks))
                return {DownloadStatus::Stopped, sent};
            if (!link.PortWrite(buffer.data(), static_cast<int32_t>(chunk)))
                return {DownloadStatus::WriteFailed, sent};
            sent += chunk;
        }
        if (auto status = sendPiece(rest); status != DownloadStatus::Sent)
            return {status, sent};
        hooks.setBar(100);
        return {DownloadStatus::Sent, sent};
    }

    const uint64_t blocks = size / BlockBytes, rest = size % BlockBytes;
    // Halves go to the even neighbour (the default rounding): 250 blocks step 2, 350 step 4.
    const auto step = static_cast<uint64_t>(std::nearbyint(static_cast<double>(blocks) / 100.0));
    int bar = 0;
    uint64_t counter = 1;
    for (uint64_t b = 0; b < blocks; ++b) {
        if (auto status = sendPiece(BlockBytes); status != DownloadStatus::Sent)
            return {status, sent};
        // The bar holds at LastBlockBar, whatever the block count, so the fixed sequence below
        // fills 95 to 100.
        if (counter == step && bar != LastBlockBar) {
            hooks.setBar(++bar);
            counter = 1;
        } else {
            ++counter;
        }
    }
    hooks.setBar(95);
    hooks.pause(100);
    hooks.setBar(96);
    hooks.pause(50);
    hooks.setBar(97);
    // rest is 0 when the size is a multiple of 1000. The piece still checks the stop flag and
    // reads nothing.
    if (auto status = sendPiece(rest); status != DownloadStatus::Sent)
        return {status, sent};
    hooks.setBar(98);
    hooks.pause(100);
    hooks.setBar(99);
    hooks.pause(200);
    hooks.setBar(100);
    return {DownloadStatus::Sent, sent};
}

Outcome PrepareDownload(PortLink& link)
{
    // The transfer mode is set before the open check, so it changes even when the download is
    // refused.
    link.SetTransfer(Channel::Transfer::Download);
    if (!link.PortOpen)
        return Outcome::Failure(Outcome::Status::NotOpen, Texts::PleaseOpenPort);
    link.WriteTimeoutMs = DownloadWriteTimeoutMs;
    return Outcome::Success();
}

std::unique_ptr<DownloadFile> OpenDownloadFile(const std::string& path, Outcome& failure)
{
    std::string error;
    std::unique_ptr<DownloadFile> file = DownloadFile::Open(path, error);
    if (!file) {
        failure = Outcome::Failure(Outcome::Status::FileError, CannotOpenFileMessage(path, error));
        return nullptr;
    }
    // Non-regular files come back with size 0 from DownloadFile::Open, so they are refused here
    // along with truly empty files.
    if (file->size() == 0) {
        failure = Outcome::Failure(Outcome::Status::Refused, Texts::OpenFileFailed);
        return nullptr;
    }
    return file;
}

Outcome SendDownloadFile(PortLink& link, DownloadFile& file, const std::string& path, const DownloadHooks& hooks)
{
    const DownloadResult result = SendDownload(link, file, hooks);
    Outcome outcome;
    switch (result.status) {
    case DownloadStatus::WriteFailed: {
        std::string detail = Texts::SentOf(result.bytesSent, file.size());
        // And why, where the channel can tell (a network printer that hung up).
        if (const std::string why = link.LastError(link.PortType); !why.empty())
            detail += " (" + why + ")";
        outcome = Outcome::Failure(Outcome::Status::WriteFailed, Texts::WriteFailed, detail);
        break;
    }
    case DownloadStatus::ReadFailed:
        outcome = Outcome::Failure(Outcome::Status::FileError, ShortReadMessage(path, result, file.size()));
        break;
    case DownloadStatus::Stopped:
        outcome = Outcome::Failure(Outcome::Status::Stopped, Texts::DownloadStopped(result.bytesSent, file.size()));
        break;
    case DownloadStatus::Sent:
        // The success text depends on what CloseUsbConnection returns.
        outcome = Outcome::Success(CloseUsbConnection(link) ? Texts::DownloadedReopen : Texts::Downloaded);
        break;
    }
    // Every outcome carries the bytes sent and the file size, failures included.
    outcome.sent = result.bytesSent;
    outcome.total = file.size();
    return outcome;
}

/*
 * Reads command input from named files or standard input and checks it before any port is opened.
 * Every failure is told on standard error and ends the command by throwing CommandEnds with
 * ExitUsage. InputStream opens a named file without blocking, refuses anything but a regular file,
 * and reads it in pieces. ReadInputFile joins those pieces up to a size cap, and CheckedCompactHex
 * validates a hex view through the codec.
 */
#include "cli/Inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliStatus.h"
#include "cli/Messages.h"
#include "codec/stringoperation.h"
#include "terminal/SendPages.h"
#include "printer/Download.h"

namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& why)
{
    TellAppError(CannotOpenFileMessage(path, why));
    throw CommandEnds{ExitUsage};
}

// Opens without waiting for a FIFO's writer; the caller refuses all but regular files.
int OpenRegularFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        CannotRead(path, std::strerror(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The descriptor is closed before throwing, because the constructor never receives it.
        close(fd);
        CannotRead(path, "Not a regular file");
    }
    return fd;
}

}  // namespace

InputStream::InputStream(const std::string& path)
    : path_(path), fd_(path == "-" ? STDIN_FILENO : OpenRegularFile(path))
{
    // Only a regular file gets a size. Standard input that is a pipe or a terminal leaves size_ at
    // 0.
    struct stat info {};
    if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
        size_ = static_cast<uint64_t>(info.st_size);
}

InputStream::~InputStream()
{
    // Standard input is borrowed, so it is left open.
    if (fd_ != STDIN_FILENO)
        close(fd_);
}

ByteString InputStream::read(size_t most)
{
    ByteString bytes(most, '\0');
    size_t got = 0;
    // One read may return fewer bytes than asked for, so the loop continues until `most` bytes or
    // end of file. A read cut short by a signal (EINTR) is simply retried.
    while (got < most) {
        const ssize_t n = ::read(fd_, bytes.data() + got, most - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CannotRead(path_, std::strerror(errno));
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

ByteString ReadInputFile(const std::string& path)
{
    InputStream input(path);
    ByteString bytes;
    for (ByteString piece; !(piece = input.read(64 * 1024)).empty();) {
        // The check comes before appending, so an input of exactly 16 MiB is accepted and one byte
        // more is refused.
        if (bytes.size() + piece.size() > MaxWholeInputBytes)
            CannotRead(path, "Longer than " + std::to_string(MaxWholeInputBytes / (1024 * 1024)) + " MiB");
        bytes += piece;
    }
    return bytes;
}

void RefuseSpecialFile(const std::string& path)
{
    struct stat info {};
    // A path that stat cannot reach, such as a missing file, is not refused here.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        CannotRead(path, "Not a regular file");
}

ByteString CheckedCompactHex(ByteView hexView, std::string_view caption)
{
    if (hexView.size() > kLongestHexView) {
        Tell(caption, "Input too long, a hex view holds at most " + std::to_string(kLongestHexView) + " characters");
        throw CommandEnds{ExitUsage};
    }
    ByteString compact;
    // A negative code from CompactHex marks a bad view, and SendCheckMessage supplies its text.
    if (const int code = CompactHex(hexView, compact); code < 0) {
        Tell(caption, SendCheckMessage(code));
        throw CommandEnds{ExitUsage};
    }
    return compact;
}

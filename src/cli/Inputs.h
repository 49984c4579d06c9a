#pragma once
// What a command reads before it opens the port, checked so that bad input
// ends the command before anything is sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/ByteString.h"

// A command's input read front to back in pieces, never held whole: the
// named file, or standard input for "-".  A name that is not a regular file
// (a device such as /dev/zero, a FIFO that may never get a writer) is
// refused, as it may never end or never start.
class InputStream {
public:
    // Ends the command (ExitUsage) when the file cannot be opened or is not a regular file.
    explicit InputStream(const std::string& path);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // The next bytes, at most `most`; empty at the end.  A read error ends
    // the command (ExitUsage).
    ByteString read(size_t most);
    // The file's size when it is a regular file, else 0.
    uint64_t size() const { return size_; }

private:
    std::string path_;
    int fd_;
    uint64_t size_ = 0;
};

// The largest input a command holds in memory whole.
inline constexpr size_t MaxWholeInputBytes = 16 * 1024 * 1024;

// The whole file, or standard input for "-", up to MaxWholeInputBytes.  A
// file that cannot be read or is longer is told and ends the command (ExitUsage).
ByteString ReadInputFile(const std::string& path);

// A file a command reads whole must be a regular file where it exists: a
// device may never end, a FIFO may never get a writer.  Anything else is
// told and ends the command (ExitUsage).
void RefuseSpecialFile(const std::string& path);

// The compact form of a hex view (see CompactHex).  A bad view is told with
// Print's message (a too long one with its own) under `caption` and ends the
// command (ExitUsage).
ByteString CheckedCompactHex(ByteView hexView, std::string_view caption);

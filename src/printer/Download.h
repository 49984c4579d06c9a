#pragma once
// Sending a whole file to the printer, unchanged: one byte per write on the
// serial port, blocks on the others, with the progress bar's steps.  No window
// here; the download dialog and the command-line tool both drive it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "texts/Outcome.h"

class PortLink;

inline constexpr uint32_t DownloadWriteTimeoutMs = 50000;

// A file opened for a download, read front to back in pieces, never held whole.
class DownloadFile {
public:
    // Null when the file cannot be opened; `error` then says why.
    static std::unique_ptr<DownloadFile> Open(const std::string& path, std::string& error);
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    uint64_t size() const { return size_; }  // as found when opened
    // Fills `buffer` with the next `count` bytes; false when the file ended or failed first.
    bool read(uint8_t* buffer, size_t count);

private:
    DownloadFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    uint64_t size_;
};

struct DownloadHooks {
    std::function<void(int percent)> setBar;  // the progress bar, 0 to 100
    std::function<void(int ms)> pause;        // the waits between the last steps
    // Set by another thread to end the download before its next write; null: never.
    const std::atomic<bool>* stop = nullptr;
};

enum class DownloadStatus { Sent, WriteFailed, ReadFailed, Stopped };

struct DownloadResult {
    DownloadStatus status;
    uint64_t bytesSent;  // delivered (on a serial port: sent by the line) before the end or the failure
};

// The errors of a file that cannot be sent whole, worded alike by the dialog
// and the command line.
std::string CannotOpenFileMessage(const std::string& path, const std::string& reason);
std::string ShortReadMessage(const std::string& path, const DownloadResult& result, uint64_t size);

// Sends the file by the link's PortType, under WriteTimeoutMs as set by the
// caller (DownloadWriteTimeoutMs).  Closes nothing; on a failure or a stop
// the bar is left where it stood.  A stop takes effect between writes, so a
// write the printer holds up still runs to its time-out first.
DownloadResult SendDownload(PortLink& link, DownloadFile& file, const DownloadHooks& hooks);
// Before a download: the port must be open; the transfer time-outs and
// WriteTimeoutMs are set for a long transfer.
Outcome PrepareDownload(PortLink& link);

// Opens `path` for a download.  Null when it cannot be opened (FileError,
// with the application's error text) or is empty (Refused).
std::unique_ptr<DownloadFile> OpenDownloadFile(const std::string& path, Outcome& failure);

// Sends the file; after the whole file went, a USB connection is closed (the
// printer restarts into its new firmware and leaves the bus) and the message
// asks the user to reopen the port.  Failures: WriteFailed, and FileError
// when the file could not be read to its end.  Counts are filled.
Outcome SendDownloadFile(PortLink& link, DownloadFile& file, const std::string& path, const DownloadHooks& hooks);

// The two schemes: one byte per write (serial), and blocks (parallel, USB).
DownloadResult NotARMDown(PortLink& link, DownloadFile& file, const DownloadHooks& hooks);
DownloadResult SendInBlocks(PortLink& link, DownloadFile& file, const DownloadHooks& hooks);

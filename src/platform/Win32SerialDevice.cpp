#include "platform/Win32SerialDevice.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/Win32SerialSettings.h"
#include "platform/Win32Transmitter.h"
#include "texts/Texts.h"

namespace {

// How often waitForInput looks for input.  WaitCommEvent is not used: Wine
// signals it with an empty event mask.
constexpr auto InputPoll = std::chrono::milliseconds(10);

// The port's name without the \\.\ prefix, upper-cased, as a mutex name
// (no backslashes): COM7 and \\.\com7 are one port.
std::string PortKey(const std::string& path)
{
    std::string key = path.starts_with("\\\\.\\") ? path.substr(4) : path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return c == '\\' ? '_' : static_cast<char>(std::toupper(c)); });
    return key;
}

}  // namespace

std::string Win32ErrorText(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

Win32SerialDevice::Win32SerialDevice() = default;

Win32SerialDevice::~Win32SerialDevice()
{
    close();
}

void Win32SerialDevice::release()
{
    transmitter_.reset();
    const HANDLE port = port_.exchange(INVALID_HANDLE_VALUE);
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    if (readEvent_)
        CloseHandle(readEvent_);
    readEvent_ = nullptr;
    if (claim_)
        CloseHandle(claim_);
    claim_ = nullptr;
}

bool Win32SerialDevice::fail(const std::string& path, const std::string& why)
{
    error_ = path + ": " + why;
    release();
    return false;
}

bool Win32SerialDevice::open(const std::string& path, const SerialSettings& settings)
{
    close();
    error_.clear();

    // Windows refuses a second open of a COM port; Wine does not, so the
    // programs of this tool also agree among themselves through a named mutex.
    claim_ = CreateMutexA(nullptr, FALSE, ("Local\\lumetra-serial-" + PortKey(path)).c_str());
    if (claim_ && GetLastError() == ERROR_ALREADY_EXISTS)
        return fail(path, std::string(Texts::InUseByAnotherProgram));

    const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return fail(path, Win32ErrorText(GetLastError()));
    port_.store(port);

    DCB current{};
    current.DCBlength = sizeof current;
    if (!GetCommState(port, &current))
        return fail(path, "not a serial device (" + Win32ErrorText(GetLastError()) + ")");
    CommLine line = ComputeCommLine(current, settings);
    if (!line.error.empty())
        return fail(path, line.error);
    if (!SetCommState(port, &line.dcb))
        return fail(path, "settings refused (" + Win32ErrorText(GetLastError()) + ")");

    // Reads return at once with what is waiting; the driver ends a write
    // after 50 s at the most.  Reads ask only for the bytes ClearCommError
    // reports, because Wine ignores the return-at-once setting on overlapped handles.
    COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 50000};
    if (!SetCommTimeouts(port, &timeouts))
        return fail(path, "time-outs refused (" + Win32ErrorText(GetLastError()) + ")");

    readEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!readEvent_)
        return fail(path, Win32ErrorText(GetLastError()));
    PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR);

    try {
        transmitter_ = std::make_unique<Win32Transmitter>(io_, port, ByteTime(settings));
    } catch (const std::system_error& error) {
        return fail(path, error.what());
    }
    return true;
}

CloseResult Win32SerialDevice::close()
{
    const HANDLE port = port_.load();
    if (port == INVALID_HANDLE_VALUE)
        return {};
    CloseResult result;
    if (transmitter_) {
        result.unsentBytes = DeliverOrDrop(*transmitter_);
        transmitter_.reset();
    }
    port_.store(INVALID_HANDLE_VALUE);
    result.closed = CloseHandle(port) != 0;
    release();
    return result;
}

uint64_t Win32SerialDevice::drain()
{
    return transmitter_ ? transmitter_->drain() : 0;
}

size_t Win32SerialDevice::write(const uint8_t* data, size_t count, uint32_t timeoutMs)
{
    return transmitter_ ? transmitter_->push(data, count, timeoutMs) : 0;
}

int Win32SerialDevice::bytesWaiting()
{
    const HANDLE port = port_.load(std::memory_order_relaxed);
    DWORD errors = 0;
    COMSTAT status{};
    if (port == INVALID_HANDLE_VALUE || !ClearCommError(port, &errors, &status))
        return -1;
    return static_cast<int>(std::min<DWORD>(status.cbInQue, INT_MAX));
}

int Win32SerialDevice::read(uint8_t* buffer, size_t count)
{
    const HANDLE port = port_.load(std::memory_order_relaxed);
    if (port == INVALID_HANDLE_VALUE)
        return -1;
    // Only what is waiting, so the read completes at once.
    const int waiting = bytesWaiting();
    if (waiting <= 0)
        return waiting;
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, static_cast<size_t>(waiting)));
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_;
    DWORD got = 0;
    if (ReadFile(port, buffer, wanted, &got, &overlapped))
        return static_cast<int>(got);
    if (GetLastError() != ERROR_IO_PENDING)
        return -1;
    if (WaitForSingleObject(readEvent_, ReadWaitMs) != WAIT_OBJECT_0)
        CancelIo(port);
    if (GetOverlappedResult(port, &overlapped, &got, TRUE))
        return static_cast<int>(got);
    // A read that ended without bytes is no failure of the line; Wine reports
    // a timed-out one as ERROR_TIMEOUT.
    const DWORD error = GetLastError();
    return error == ERROR_TIMEOUT || error == ERROR_OPERATION_ABORTED ? static_cast<int>(got) : -1;
}

bool Win32SerialDevice::waitForInput(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int waiting = bytesWaiting();
        if (waiting > 0)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // A failed or closed line keeps the caller's pace too.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(InputPoll, deadline - now));
    }
}

uint64_t Win32SerialDevice::purge(Queues queues)
{
    const HANDLE port = port_.load(std::memory_order_relaxed);
    if (port == INVALID_HANDLE_VALUE)
        return 0;
    uint64_t dropped = 0;
    if ((queues & Transmit) && transmitter_)
        dropped = transmitter_->purge();
    if (queues & Receive)
        PurgeComm(port, PURGE_RXCLEAR);
    return dropped;
}

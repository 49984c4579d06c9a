#pragma once
// The Win32 calls the transmitter makes on an open COM handle, behind one
// small interface: real drivers leave a WriteFile pending while the line
// works through it, Wine's hardly ever does, so tests play that path with a
// driver of their own.
#include <windows.h>

class Win32CommIo {
public:
    enum class Started { Done, Pending, Failed };

    virtual ~Win32CommIo() = default;
    // WriteFile on the overlapped record; `written` is set when it is Done at once.
    virtual Started write(HANDLE port, const void* data, DWORD count, OVERLAPPED& overlapped, DWORD& written) = 0;
    // WaitForSingleObject on the record's event.
    virtual DWORD wait(OVERLAPPED& overlapped, DWORD timeoutMs) = 0;
    // GetOverlappedResult; with `wait` it blocks until the operation has ended.
    virtual bool result(HANDLE port, OVERLAPPED& overlapped, DWORD& transferred, bool wait) = 0;
    virtual void cancel(HANDLE port) = 0;  // CancelIo
    // ClearCommError: the bytes the driver still has to send; false when it failed.
    virtual bool outputQueue(HANDLE port, DWORD& queued) = 0;
    virtual void purge(HANDLE port, DWORD flags) = 0;  // PurgeComm
};

// The calls themselves.
class SystemCommIo final : public Win32CommIo {
public:
    Started write(HANDLE port, const void* data, DWORD count, OVERLAPPED& overlapped, DWORD& written) override;
    DWORD wait(OVERLAPPED& overlapped, DWORD timeoutMs) override;
    bool result(HANDLE port, OVERLAPPED& overlapped, DWORD& transferred, bool wait) override;
    void cancel(HANDLE port) override;
    bool outputQueue(HANDLE port, DWORD& queued) override;
    void purge(HANDLE port, DWORD flags) override;
};

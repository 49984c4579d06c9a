/*
 * Passes each call straight to the Win32 function it names and reports the outcome in the
 * interface's terms.
 */
#include "platform/Win32CommIo.h"

Win32CommIo::Started SystemCommIo::write(HANDLE port, const void* data, DWORD count, OVERLAPPED& overlapped,
                                         DWORD& written)
{
    // Cleared first, so a pending or failed write reports 0.
    written = 0;
    if (WriteFile(port, data, count, &written, &overlapped))
        return Started::Done;
    // Pending means the overlapped write is underway; its count comes later through result.
    return GetLastError() == ERROR_IO_PENDING ? Started::Pending : Started::Failed;
}

DWORD SystemCommIo::wait(OVERLAPPED& overlapped, DWORD timeoutMs)
{
    return WaitForSingleObject(overlapped.hEvent, timeoutMs);
}

bool SystemCommIo::result(HANDLE port, OVERLAPPED& overlapped, DWORD& transferred, bool wait)
{
    transferred = 0;
    return GetOverlappedResult(port, &overlapped, &transferred, wait ? TRUE : FALSE) != 0;
}

void SystemCommIo::cancel(HANDLE port)
{
    CancelIo(port);
}

bool SystemCommIo::outputQueue(HANDLE port, DWORD& queued)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port, &errors, &status))
        return false;
    // cbOutQue holds the bytes the driver still has to send.
    queued = status.cbOutQue;
    return true;
}

void SystemCommIo::purge(HANDLE port, DWORD flags)
{
    PurgeComm(port, flags);
}

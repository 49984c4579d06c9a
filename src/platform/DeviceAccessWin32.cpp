// What to do when Windows refuses a COM port.
#include "platform/DeviceAccess.h"

#include <windows.h>

// Windows refuses a port that another program holds, or that the user may
// not open, with "access denied".
std::string DeviceAccessHint(const std::string& path)
{
    const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return {};
    }
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return {};
    return "close the program that uses the port, or check the port and its driver in "
           "Device Manager (Ports (COM & LPT))";
}

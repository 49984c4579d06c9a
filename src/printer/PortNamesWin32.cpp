// The serial port names of Windows: COMn as typed, and the ports the system
// lists in its device map.
#include "printer/PortNames.h"

#include <windows.h>

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view DevicePrefix = "\\\\.\\";

// COM2 before COM10.
unsigned ComNumber(std::string_view name)
{
    unsigned number = 0;
    std::from_chars(name.data() + 3, name.data() + name.size(), number);
    return number;
}

}  // namespace

// Names of more than four characters (COM10 and up) are only reachable
// through the device namespace.
std::string ComNameToDevice(std::string_view name)
{
    if (!IsValidComName(name))
        return {};
    return name.size() > 4 ? std::string(DevicePrefix) + std::string(name) : std::string(name);
}

std::optional<SerialTarget> ResolveSerialPortName(std::string_view text)
{
    if (text.starts_with(DevicePrefix) && text.size() > DevicePrefix.size())
        return SerialTarget{std::string(text), std::string(text)};
    if (IsValidComName(text))
        return SerialTarget{ComNameToDevice(text), std::string(text)};
    return std::nullopt;
}

// Windows keeps its own list of the ports present; nothing is searched.
SerialDeviceSearch SerialDeviceSearch::System()
{
    return {};
}

std::vector<std::string> ListSerialDevices(const SerialDeviceSearch&)
{
    std::vector<std::string> ports;
    HKEY map = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        char device[256];
        DWORD deviceSize = sizeof device;
        char port[64];
        DWORD portSize = sizeof port;
        DWORD type = 0;
        const LONG status = RegEnumValueA(map, index, device, &deviceSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(port), &portSize);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const std::string name(port, strnlen(port, portSize));
        if (IsValidComName(name))
            ports.push_back(name);
    }
    RegCloseKey(map);
    std::sort(ports.begin(), ports.end(),
              [](const std::string& a, const std::string& b) { return ComNumber(a) < ComNumber(b); });
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

/*
 * Reads what Linux sysfs tells about a USB device without opening it: the text of an attribute
 * file, or the driver bound to one interface. Both build the device's directory from bus and port
 * path through SysfsName.
 */
#include "platform/UsbHostInfo.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

const std::string DevicesDir = "/sys/bus/usb/devices/";

// The kernel's name of a device: bus number, '-', the port path joined by
// '.' ("1-4", "2-1.3").
std::string SysfsName(uint8_t bus, const std::vector<uint8_t>& portPath)
{
    std::string name = std::to_string(bus) + "-";
    for (size_t i = 0; i < portPath.size(); ++i)
        name += (i ? "." : "") + std::to_string(portPath[i]);
    return name;
}

}  // namespace

std::string UsbHostAttribute(uint8_t bus, const std::vector<uint8_t>& portPath, const char* attribute)
{
    // A missing file leaves the stream failed and the text empty.
    std::ifstream file(DevicesDir + SysfsName(bus, portPath) + "/" + attribute);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string UsbHostDriver(uint8_t bus, const std::vector<uint8_t>& portPath, int configuration, int interfaceNumber)
{
    // Bus 1, port path {4}, configuration 1 and interface 0 give
    // "/sys/bus/usb/devices/1-4:1.0/driver".
    const std::string link = DevicesDir + SysfsName(bus, portPath) + ":" + std::to_string(configuration) + "."
                           + std::to_string(interfaceNumber) + "/driver";
    char target[4096];
    // readlink writes no terminating null, so only length bytes are used; a missing link yields -1
    // and an empty name.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0)
        return {};
    const std::string path(target, static_cast<size_t>(length));
    // With no slash, npos + 1 wraps to 0 and the whole target is returned.
    return path.substr(path.rfind('/') + 1);
}

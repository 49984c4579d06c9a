/*
 * Windows reports neither, so both queries always return empty strings.
 */
#include "platform/UsbHostInfo.h"

std::string UsbHostAttribute(uint8_t, const std::vector<uint8_t>&, const char*)
{
    return {};
}

std::string UsbHostDriver(uint8_t, const std::vector<uint8_t>&, int, int)
{
    return {};
}

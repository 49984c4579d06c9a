#pragma once
// What the kernel publishes about a USB device under /sys/bus/usb/devices,
// read without opening the device: its strings and the drivers bound to
// its interfaces.
#include <cstdint>
#include <string>
#include <vector>

// The kernel's name of a device: bus number, '-', the port path joined by
// '.' ("1-4", "2-1.3").
std::string UsbSysfsName(uint8_t bus, const std::vector<uint8_t>& portPath);

// A device attribute such as "manufacturer" or "product", without the line
// break; empty when the kernel has none.
std::string UsbSysfsAttribute(const std::string& device, const char* attribute);

// The driver bound to interface `interfaceNumber` of configuration
// `configuration` ("usblp", "usb-storage", "usbfs" for a program that holds
// it); empty when none is bound or sysfs does not say.
std::string UsbInterfaceDriver(const std::string& device, int configuration, int interfaceNumber);

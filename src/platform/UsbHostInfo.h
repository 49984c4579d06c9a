#pragma once
// What the operating system tells about a USB device without opening it.
// Linux publishes it under /sys/bus/usb/devices (UsbHostInfoSysfs.cpp);
// Windows tells neither (UsbHostInfoWin32.cpp): there a printer's strings are
// read from the printer once opened, and an interface that WinUSB does not
// hold cannot be claimed at all.
#include <cstdint>
#include <string>
#include <vector>

// A device attribute such as "manufacturer" or "product" of the device at
// `portPath` on `bus`, without the line break; empty when the system has none.
std::string UsbHostAttribute(uint8_t bus, const std::vector<uint8_t>& portPath, const char* attribute);

// The driver bound to interface `interfaceNumber` of configuration
// `configuration` ("usblp", "usb-storage", "usbfs" for a program that holds
// it); empty when none is bound or the system does not say.
std::string UsbHostDriver(uint8_t bus, const std::vector<uint8_t>& portPath, int configuration, int interfaceNumber);

#pragma once
// Why the permissions may keep the user from a device node.
#include <string>

// What to do when the permissions keep the user from a device that its group
// may use: which group to join (usually dialout).  Empty in every other case.
std::string DeviceAccessHint(const std::string& path);

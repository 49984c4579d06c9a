#pragma once
// A stable name for a device whose own name changes from run to run
// (/dev/pts/N): a symlink that exists while this object lives.
#include <string>

class DeviceSymlink {
public:
    // An empty `linkPath` makes no link.  Replaces an existing symlink at
    // `linkPath` atomically; refuses (throws std::system_error) to replace
    // anything that is not a symlink.
    DeviceSymlink(const std::string& linkPath, const std::string& target);
    ~DeviceSymlink();  // removes the link, unless it has been pointed elsewhere meanwhile
    DeviceSymlink(const DeviceSymlink&) = delete;
    DeviceSymlink& operator=(const DeviceSymlink&) = delete;

private:
    std::string linkPath_;
    std::string target_;
};

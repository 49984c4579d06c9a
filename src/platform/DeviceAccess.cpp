/*
 * Builds a hint naming the group to join when a device node's group may read and write it but this
 * user may not.
 */
#include "platform/DeviceAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

std::string DeviceAccessHint(const std::string& path)
{
    struct stat st {};
    constexpr mode_t groupReadWrite = S_IRGRP | S_IWGRP;
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & groupReadWrite) != groupReadWrite
        || ::access(path.c_str(), R_OK | W_OK) == 0)
        return {};
    const group* owner = ::getgrgid(st.st_gid);
    // A group with no name entry falls back to its numeric id.
    const std::string name = owner ? owner->gr_name : std::to_string(st.st_gid);
    return "join the group '" + name + "' (sudo usermod -aG " + name + " $USER) and log in again";
}

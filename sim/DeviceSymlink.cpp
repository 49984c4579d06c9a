/*
 * Keeps a symlink at a chosen path pointing at a device while the object lives. The constructor
 * refuses to replace anything that is not a symlink, builds the new link under a temporary name
 * and renames it into place. The destructor removes the link only if readlink still shows the
 * stored target.
 */
#include "DeviceSymlink.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

DeviceSymlink::DeviceSymlink(const std::string& linkPath, const std::string& target)
    : linkPath_(linkPath), target_(target)
{
    if (linkPath.empty())
        return;
    struct stat existing {};
    if (lstat(linkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        throw std::system_error(EEXIST, std::generic_category(),
                                linkPath + " exists and is not a symlink; not replacing it");
    // Made beside the final name and renamed over it, so a program that opens
    // the link meanwhile finds either the old device or the new one.
    const std::string temporary = linkPath + ".new-" + std::to_string(getpid());
    // Clears a leftover temporary from an earlier process with the same pid, because symlink fails
    // with EEXIST if the name is taken.
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "creating the symlink " + linkPath);
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int error = errno;
        unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "creating the symlink " + linkPath);
    }
}

DeviceSymlink::~DeviceSymlink()
{
    if (linkPath_.empty())
        return;
    char pointsTo[4096];
    const ssize_t length = readlink(linkPath_.c_str(), pointsTo, sizeof pointsTo);
    // readlink writes no terminating NUL, so the string is built from the returned length.
    if (length >= 0 && std::string(pointsTo, static_cast<size_t>(length)) == target_)
        unlink(linkPath_.c_str());
}

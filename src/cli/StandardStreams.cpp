/*
 * Guards the three standard descriptors at start-up and checks at exit that standard output really
 * took its bytes.
 */
#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "cli/Messages.h"

void KeepStandardStreamsOffDevices()
{
    // Read-only on purpose for standard output: writes then fail with EBADF.
    const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd) {
        // Only closed descriptors, for which F_GETFD fails, are replaced; open ones are left as
        // they are.
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        const int opened = open("/dev/null", modes[fd]);
        // Lower descriptors are already open, so open normally returns fd itself; otherwise the
        // new descriptor is moved onto fd and its copy closed.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool StandardOutputWritten()
{
    static bool told = false;
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (!told) {
        told = true;
        // EIO stands in when the failure left errno unset.
        TellAppError(std::string("Cannot write standard output: ") + std::strerror(errno ? errno : EIO));
    }
    return false;
}

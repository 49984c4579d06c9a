/*
 * Sets and reads a tty's rate as a plain number through termios2 ioctls, reading the settings
 * first so the others stay.
 */
#include "platform/SerialCustomRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetCustomLineRate(int fd, uint32_t rate)
{
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    // BOTHER makes the kernel use the numbers in c_ispeed and c_ospeed rather than a rate
    // constant.
    line.c_cflag = (line.c_cflag & ~(CBAUD | CIBAUD)) | BOTHER;  // input follows output
    line.c_ispeed = rate;
    line.c_ospeed = rate;
    return ioctl(fd, TCSETS2, &line) == 0;
}

uint32_t ReadLineRate(int fd)
{
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return 0;
    return line.c_ospeed;
}

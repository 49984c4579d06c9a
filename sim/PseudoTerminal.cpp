/*
 * Opens a pseudo-terminal pair, keeps both ends open and sets the slave end up as a raw 9600-baud
 * line. receive and transmit work on the master and turn non-blocking errors into the PrinterLine
 * results.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what)
{
    // Reads errno when it throws, so callers that clean up first restore errno before calling it.
    throw std::system_error(errno, std::generic_category(), what);
}

// What a serial port looks like after a terminal program has set it up:
// raw bytes both ways, 9600 baud, eight data bits, receiver on, no modem
// control.  No echo above all, or answers would come straight back.
void MakeRawLine(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        Fail("tcgetattr on the pseudo-terminal");
    // cfmakeraw turns off echo, line editing, signal characters and output processing.
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    // A blocking read on the slave returns as soon as one byte is there, with no inter-byte timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    if (tcsetattr(fd, TCSANOW, &settings) != 0)
        Fail("tcsetattr on the pseudo-terminal");
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    // Non-blocking, so receive and transmit never stall the printer's worker.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0)
        Fail("posix_openpt");
    char name[PATH_MAX];
    // grantpt and unlockpt must succeed before the slave can be opened; ptsname_r then gives its
    // path.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        const int error = errno;
        ::close(master_);
        errno = error;
        Fail("preparing the pseudo-terminal");
    }
    slavePath_ = name;
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        const int error = errno;
        ::close(master_);
        errno = error;
        Fail("opening the pseudo-terminal's slave end");
    }
    try {
        MakeRawLine(slave_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so both descriptors are closed
        // here.
        close();
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

ssize_t PseudoTerminal::receive(void* buffer, size_t size)
{
    const ssize_t n = ::read(master_, buffer, size);
    if (n >= 0)
        return n;
    // EAGAIN and EINTR mean nothing to read now and report 0; any other error reports Trouble.
    return errno == EAGAIN || errno == EINTR ? 0 : Trouble;
}

ssize_t PseudoTerminal::transmit(const void* data, size_t size)
{
    for (;;) {
        const ssize_t n = ::write(master_, data, size);
        if (n >= 0)
            return n;
        // EAGAIN means the pseudo-terminal buffer is full, so 0 is returned; EINTR retries the
        // write.
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return Trouble;
    }
}

void PseudoTerminal::close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // Reset to -1 so a later call, such as the destructor's after an explicit close, closes
    // nothing twice.
    slave_ = master_ = -1;
}

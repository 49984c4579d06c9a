#pragma once
// The virtual printer's end of the connection a program opens: a
// pseudo-terminal (PseudoTerminal) or a TCP port (TcpPrinterPort).  The
// printer's worker polls the descriptors and moves bytes through here.
#include <cstddef>
#include <string>
#include <sys/types.h>

class PrinterLine {
public:
    // receive(): the program went away; answers still waiting are meant for
    // nobody any more.
    static constexpr ssize_t ClientGone = -2;
    // receive() and transmit(): trouble on the line; look again a little later.
    static constexpr ssize_t Trouble = -1;

    virtual ~PrinterLine() = default;

    // What a program opens to reach the printer: "/dev/pts/3", "tcp:127.0.0.1:9100".
    virtual const std::string& address() const = 0;
    // The descriptor that carries the bytes; -1 while there is none.
    virtual int dataFd() const = 0;
    // A descriptor that turns readable when a program asks to connect; -1
    // when the line takes none now.
    virtual int connectFd() const { return -1; }
    // Takes a program that asks to connect as the line's one client.
    virtual void acceptClient() {}

    // Reads what is waiting: the byte count, 0 when nothing is, or
    // ClientGone or Trouble.
    virtual ssize_t receive(void* buffer, size_t size) = 0;
    // Writes as much as the line takes now: the byte count (0 when it is
    // full), ClientGone or Trouble.
    virtual ssize_t transmit(const void* data, size_t size) = 0;

    // Closes the line for good: the program sees a hang-up.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

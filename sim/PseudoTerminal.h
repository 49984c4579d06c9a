#pragma once
// A pseudo-terminal pair as the virtual printer needs it: the master end,
// non-blocking, for the printer; the slave end set up like a raw serial line
// for whoever opens the path.  The pair keeps one slave descriptor of its
// own, so the line settings survive the program closing and reopening the
// device, and the master does not see a hang-up each time it does.
#include <string>

#include "PrinterLine.h"

class PseudoTerminal final : public PrinterLine {
public:
    PseudoTerminal();  // throws std::system_error
    ~PseudoTerminal() override;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    const std::string& address() const override { return slavePath_; }
    int dataFd() const override { return master_; }
    ssize_t receive(void* buffer, size_t size) override;
    ssize_t transmit(const void* data, size_t size) override;
    // Closes both ends: the program holding the slave sees a hang-up.
    void close() override;
    bool isOpen() const override { return master_ >= 0; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

#pragma once
// One connection to the printer for one command: opened as the port
// settings dialog's OK opens it, and closed by port type when the command
// ends, as the main window closes it on exit.  The close waits while the
// line still sends what was written; bytes it had to drop are told and make
// the command fail.
#include <atomic>
#include <memory>

#include "cli/PortOptions.h"
#include "printer/PrinterHost.h"

class PortLink;

class PrinterSession final : public PrinterHost {
public:
    explicit PrinterSession(PortChoice choice);
    ~PrinterSession() override;
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    // Connects, telling the dialog's message on failure; false then.
    bool open();
    PortLink& link() { return *link_; }

    // Moves serial input that is waiting to standard error (the window's
    // receive area): the drain before a command.
    void DrainToReceiveArea() override;
    void pause(int ms) override;

    // True once any session of this process had to drop bytes at its close.
    static bool BytesWereDropped() { return dropped_.load(); }

private:
    static inline std::atomic<bool> dropped_{false};

    PortChoice choice_;
    std::unique_ptr<PortLink> link_;
};

// Opens the port the options choose, or ends the command with ExitPrinterFailure.
std::unique_ptr<PrinterSession> OpenPrinter(const PortChoice& choice);

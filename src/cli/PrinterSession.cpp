/*
 * A session owns its PortLink from construction. open sets the allowed USB ids before Connect, so
 * that the connection counts those vendor-specific devices, and reports the port dialog's outcome.
 * OpenPrinter turns a failed open into CommandEnds, so a caller only ever holds an opened session.
 * The destructor closes by port type and records dropped bytes in the process-wide flag that main
 * reads before it exits.
 */
#include "cli/PrinterSession.h"

#include "cli/CliStatus.h"
#include "cli/Messages.h"
#include "cli/Pause.h"
#include "link/PortLink.h"
#include "printer/Connect.h"

PrinterSession::PrinterSession(PortChoice choice)
    : choice_(std::move(choice)), link_(std::make_unique<PortLink>())
{
}

PrinterSession::~PrinterSession()
{
    // A session whose open failed, or never ran, has nothing to close and leaves the dropped flag
    // as it was.
    if (!link_->PortOpen)
        return;
    // Only bytes the close had to drop mark the process as failed.
    if (const CloseResult closed = link_->CloseByPortType(); closed.unsentBytes > 0) {
        Tell(AppCaption, Texts::UnsentBytes(closed.unsentBytes));
        dropped_ = true;
    }
}

bool PrinterSession::open()
{
    // API mode counts the vendor-specific devices the options allow as printers.
    link_->usbApi().setAllowedVendorDevices(choice_.allowedUsbIds);
    const Outcome outcome = Connect(*link_, choice_);
    TellOutcome(PortSetCaption, outcome);
    return outcome.ok();
}

void PrinterSession::DrainToReceiveArea()
{
    TellReceived(DrainInput(*link_));
}

void PrinterSession::pause(int ms)
{
    Pause(ms);
}

std::unique_ptr<PrinterSession> OpenPrinter(const PortChoice& choice)
{
    auto session = std::make_unique<PrinterSession>(choice);
    if (!session->open())
        throw CommandEnds{ExitPrinterFailure};
    return session;
}

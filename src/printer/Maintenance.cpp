/*
 * Runs the maintenance commands over a PortLink, with a PrinterHost supplying the drain and the
 * waits. Each public operation checks PortOpen, has the host drain waiting input, then writes
 * through WriteMaintenanceCommand, which leaves the command's time-out in link.WriteTimeoutMs
 * after it returns. RestorePrinter builds on SendMaintenanceCommand and may then close a USB
 * connection; QueryPrinter also stops the receive thread and reads one answer.
 */
#include "printer/Maintenance.h"

#include "link/PortLink.h"
#include "texts/Texts.h"

namespace {

// Enough reads to empty any backlog, and no endless loop while a printer keeps talking.
constexpr int MaxDrainReads = 1000;

}  // namespace

ByteString DrainInput(PortLink& link)
{
    ByteString drained;
    // Only byte-stream ports are read here; for any other kind the result is empty and
    // DiscardInput is not called either.
    if (!IsByteStream(link.PortType))
        return drained;
    for (int reads = 0; reads < MaxDrainReads; ++reads) {
        const ByteString got = link.PortRead();
        if (got.empty())
            break;
        drained += got;
    }
    // Called even when the read cap was reached, so input the loop did not take is not left for
    // the next read.
    link.DiscardInput();
    return drained;
}

bool WriteMaintenanceCommand(PortLink& link, const MaintenanceCommand& command)
{
    link.WriteTimeoutMs = command.writeTimeoutMs;
    return link.PortWrite(command.bytes);
}

bool CloseUsbConnection(PortLink& link)
{
    const int32_t type = link.PortType;
    if (type != PortUsbApi && type != PortUsbPrinter)
        return false;
    link.CloseByPortType();
    return true;
}

ByteString AnswerText(ByteView answer)
{
    // With no zero byte, find gives npos and substr keeps the whole answer; a zero in the first
    // place gives an empty text.
    return ByteString(answer.substr(0, answer.find('\0')));
}

Outcome SendMaintenanceCommand(PortLink& link, PrinterHost& host, const MaintenanceCommand& command)
{
    if (!link.PortOpen)
        return Outcome::Failure(Outcome::Status::NotOpen, Texts::PleaseOpenPort);
    host.DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link, command))
        return Outcome::Failure(Outcome::Status::WriteFailed, Texts::SendFailed, link.LastError(link.PortType));
    return Outcome::Success();
}

Outcome RestorePrinter(PortLink& link, PrinterHost& host)
{
    if (!link.PortOpen)
        return Outcome::Failure(Outcome::Status::NotOpen, Texts::PleaseOpenPortRestore);
    Outcome outcome = SendMaintenanceCommand(link, host, RestorePrinterCommand);
    if (!outcome)
        return outcome;
    host.pause(RestoreSettleMs);
    const int32_t type = link.PortType;
    // A serial or parallel port, or a USB link whose UsbHandle is already -1, keeps its state and
    // gets the command's plain success.
    if ((type == PortUsbApi || type == PortUsbPrinter) && link.UsbHandle != -1) {
        // The printer drops off the bus while it restarts: the user reopens the port.
        CloseUsbConnection(link);
        if (type == PortUsbPrinter)
            host.pause(RestorePrinterModeCloseMs);
        link.PortOpen = false;
        link.PortType = PortSerial;
        return Outcome::Success(Texts::RestoredReopen);
    }
    return outcome;
}

Outcome QueryPrinter(PortLink& link, PrinterHost& host, const MaintenanceCommand& command, ByteString& answer)
{
    // Cleared first, so every failure leaves `answer` empty.
    answer.clear();
    if (!link.PortOpen)
        return Outcome::Failure(Outcome::Status::NotOpen, Texts::PleaseOpenPort);
    if (host.receiveAreaShown()) {
        host.stopReceiveThread();
        host.pause(ReceiveThreadStopMs);
    }
    host.DrainToReceiveArea();
    if (!WriteMaintenanceCommand(link, command))
        return Outcome::Failure(Outcome::Status::WriteFailed, Texts::SendFailed, link.LastError(link.PortType));
    host.pause(AnswerWaitMs);
    // One read after AnswerWaitMs: bytes that arrive later are not part of the answer.
    answer = AnswerText(link.PortRead());
    return Outcome::Success();
}

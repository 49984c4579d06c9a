#include "cli/PrinterSession.h"

#include "cli/CliStatus.h"
#include "cli/Messages.h"
#include "link/PortConnect.h"
#include "link/PortIO.h"  // PortBackends, by value in PortLink.h, needs its members complete
#include "link/PortLink.h"
#include "link/PortSetNames.h"

namespace {

// Enough reads to empty any backlog a drain may meet, and no endless loop
// while a printer keeps talking.
constexpr int MaxDrainReads = 64;

}  // namespace

PrinterSession::PrinterSession(PortChoice choice)
    : choice_(std::move(choice)), link_(std::make_unique<PortLink>())
{
}

PrinterSession::~PrinterSession()
{
    if (!link_->PortOpen)
        return;
    if (const CloseResult closed = link_->CloseByPortType(); closed.unsentBytes > 0) {
        Tell(AppCaption, UnsentBytesText(closed.unsentBytes));
        dropped_ = true;
    }
}

bool PrinterSession::open()
{
    // A fresh link has nothing open to close first.
    PortLink& link = *link_;
    switch (choice_.portType) {
    case PortSerial:
        switch (ConnectSerial(link, choice_.serial.device, choice_.codes, choice_.communicationTest)) {
        case SerialConnect::Opened:
            link.PortOpen = true;
            return true;
        case SerialConnect::OpenFailed:
            Tell(PortSetCaption, "Can't open the COM port!");
            Tell(PortSetCaption, link.LastSerialError());
            if (const std::string hint = DeviceAccessHint(choice_.serial.device); !hint.empty())
                Tell(PortSetCaption, hint);
            return false;
        case SerialConnect::TestFailed:
            Tell(PortSetCaption, "Can't open the COM port!");
            Tell(PortSetCaption, "The printer did not answer the communication test.");
            return false;
        }
        return false;
    case PortParallel:
        if (ConnectParallel(link, *choice_.lpt)) {
            link.PortOpen = true;
            return true;
        }
        Tell(PortSetCaption, "Can't open the COM port!");
        Tell(PortSetCaption, link.portIO().LptLastError);
        if (!link.portIO().DriverLastError.empty())
            Tell(PortSetCaption, link.portIO().DriverLastError);
        return false;
    case PortUsbApi:
        link.usbApi().SetAllowedVendorDevices(choice_.allowedUsbIds);
        if (ConnectUsbApi(link, choice_.usbNumber - 1))
            return true;
        Tell(PortSetCaption, "Can't open the USB port!");
        Tell(PortSetCaption, UsbApiOpenFailure(link, choice_.usbNumber - 1));
        return false;
    case PortUsbPrinter:
        if (ConnectUsbPrinter(link, choice_.usbNumber))
            return true;
        Tell(PortSetCaption, "Can't open the USB port!");
        return false;
    }
    return false;
}

void PrinterSession::DrainToReceiveArea()
{
    PortLink& link = *link_;
    if (link.PortType != PortSerial)
        return;
    ByteString drained;
    for (int reads = 0; reads < MaxDrainReads; ++reads) {
        const ByteString got = link.PortRead();
        if (got.empty())
            break;
        drained += got;
    }
    link.PurgeSerial();
    TellReceived(drained);
}

std::unique_ptr<PrinterSession> OpenPrinter(const PortChoice& choice)
{
    auto session = std::make_unique<PrinterSession>(choice);
    if (!session->open())
        throw CommandEnds{ExitPrinterFailure};
    return session;
}

/*
 * Connects the program to the printer and offers helpers around that. Connect closes whatever is
 * open and opens the chosen port. It then runs the communication test when asked, and records
 * PortType and PortOpen on the shared PortLink. Failures come back as an Outcome that carries the
 * port kind's "can't open" text and a detail.
 */
#include "printer/Connect.h"

#include "link/PortLink.h"
#include "printer/PortNames.h"
#include "texts/Texts.h"

namespace {

// Set before every open; PrepareDownload later replaces it with DownloadWriteTimeoutMs.
constexpr uint32_t ConnectWriteTimeoutMs = 2000;

// What the status panel says about a device that would not open.
std::string OpenFailureDetail(PortLink& link, const PortChoice& choice)
{
    // For API-mode USB the device's entry name is put first. For serial ports an access hint is
    // appended, with "; " only when there is already text.
    std::string detail = link.LastError(choice.type);
    if (choice.type == PortUsbApi)  // "DUVUD-2: in use by the kernel's ftdi_sio driver"
        detail = UsbApiEntryName(choice.usbNumber) + ": " + detail;
    if (choice.type == PortSerial) {
        if (const std::string hint = DeviceAccessHint(choice.address); !hint.empty())
            detail += (detail.empty() ? "" : "; ") + hint;
    }
    return detail;
}

}  // namespace

uint64_t ClosePresentConnection(PortLink& link)
{
    uint64_t unsent = 0;
    // Serial, parallel and network are closed every time. API-mode USB is closed only when it is
    // the current kind, so a printer-mode USB connection stays open.
    for (int32_t type : {PortSerial, PortParallel, PortNetwork})
        unsent += link.Close(type).unsentBytes;
    if (link.PortType == PortUsbApi)
        unsent += link.Close(PortUsbApi).unsentBytes;
    return unsent;
}

std::vector<int32_t> FindUsbApiDevices(UsbBulkDevices& usb)
{
    std::vector<int32_t> found;
    for (int32_t index = 0; index < UsbApiDeviceCount; ++index) {
        // A handle above zero counts as found. Zero or a negative value skips that index.
        const int32_t handle = usb.open(index);
        if (handle > 0) {
            found.push_back(index);
            usb.close(handle);
        }
    }
    return found;
}

std::string_view CantOpenText(int32_t type)
{
    switch (type) {
    case PortUsbApi:
    case PortUsbPrinter: return Texts::CantOpenUsbPort;
    case PortNetwork: return Texts::CantOpenNetworkPort;
    default: return Texts::CantOpenComPort;
    }
}

Outcome Connect(PortLink& link, const PortChoice& choice)
{
    ClosePresentConnection(link);
    const bool usb = choice.type == PortUsbApi || choice.type == PortUsbPrinter;
    // A USB connection that fails leaves the kind that was open before.
    if (!usb)
        link.PortType = choice.type;
    link.WriteTimeoutMs = ConnectWriteTimeoutMs;
    // On failure PortOpen is cleared. A non-USB choice has already replaced PortType, while a USB
    // choice leaves the old kind.
    if (!link.Open(choice)) {
        link.PortOpen = false;
        return Outcome::Failure(Outcome::Status::OpenFailed, CantOpenText(choice.type), OpenFailureDetail(link, choice));
    }
    link.PortType = choice.type;
    // The test runs only when the choice asks for it. A failure clears PortOpen but keeps the new
    // PortType.
    if (choice.communicationTest && !link.CommunicationTest()) {
        link.PortOpen = false;
        return Outcome::Failure(Outcome::Status::NoAnswer, CantOpenText(choice.type), std::string(Texts::NoTestAnswer));
    }
    link.PortOpen = true;
    return Outcome::Success();
}

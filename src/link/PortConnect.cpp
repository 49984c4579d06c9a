/*
 * Opens printer connections on a PortLink for each port kind by setting PortType, PortOpen,
 * WriteTimeoutMs and the handle fields that the link's channels read. ClosePresentConnection tears
 * down what an earlier connect left and returns the serial bytes it could not send. Each connect
 * function returns only a verdict, and UsbApiOpenFailure gives the caller the text for a failed
 * API-mode open.
 */
#include "link/PortConnect.h"

#include "link/PortIO.h"  // PortBackends, by value in PortLink.h, needs its members complete
#include "link/PortLink.h"

namespace {

constexpr uint32_t SerialConnectWriteTimeoutMs = 2000;

}  // namespace

uint64_t ClosePresentConnection(PortLink& link)
{
    uint64_t unsent = 0;
    if (link.SerialHandle != -1) {
        unsent = link.SerialClose(link.SerialHandle).unsentBytes;
        link.SerialHandle = -1;
    }
    link.LptClose();
    // UsbHandle is shared by both USB kinds, so the PortType check keeps a printer-mode handle
    // away from the API library's CloseDevice.
    if (link.PortType == PortUsbApi && link.UsbHandle != -1) {
        link.usbApi().CloseDevice(link.UsbHandle);
        link.UsbHandle = -1;
    }
    return unsent;
}

SerialConnect ConnectSerial(PortLink& link, const std::string& device, const SerialSettings& codes,
                            bool communicationTest)
{
    link.PortType = PortSerial;
    link.WriteTimeoutMs = SerialConnectWriteTimeoutMs;
    if (!link.SerialOpen(device, codes.baudRate, codes.byteSize, codes.parity, codes.flowControl,
                         codes.stopBits))
        return SerialConnect::OpenFailed;
    if (communicationTest && !link.CommunicationTest())
        return SerialConnect::TestFailed;
    return SerialConnect::Opened;
}

bool ConnectParallel(PortLink& link, const LptChoice& lpt)
{
    link.LptOpen(lpt.base);
    link.LptClose();
    const bool opened = link.LptOpen(lpt.base);
    link.LptClose();
    link.PortType = PortParallel;
    return opened;
}

bool ConnectUsbApi(PortLink& link, int32_t index)
{
    UsbApiLibrary& usb = link.usbApi();
    // A negative index never reaches the library, and a returned handle of 0 counts as a failure
    // as well.
    const int32_t handle = index >= 0 ? usb.OpenDeviceX(index) : -1;
    if (handle <= 0) {
        link.UsbHandle = -1;
        return false;
    }
    link.UsbHandle = handle;
    usb.SetUSBTimeouts(handle, 5, 5);
    // Unlike ConnectSerial, this connect sets PortOpen itself.
    link.PortOpen = true;
    link.PortType = PortUsbApi;
    return true;
}

std::string UsbApiOpenFailure(PortLink& link, int32_t index)
{
    return UsbApiEntryName(index) + ": " + link.usbApi().LastOpenError();
}

bool ConnectUsbPrinter(PortLink& link, int32_t number)
{
    UsbPrinterLibrary& usb = link.usbPrinter();
    usb.CloseDuVUDPrinter();
    const int32_t handle = usb.OpenDuVUDPrinter(number);
    if (handle == 0) {
        link.UsbHandle = -1;
        return false;
    }
    link.UsbHandle = handle;
    usb.SetPortTimeout(45000, 100);
    link.PortOpen = true;
    link.PortType = PortUsbPrinter;
    return true;
}

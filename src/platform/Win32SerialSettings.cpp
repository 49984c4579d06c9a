#include "platform/Win32SerialSettings.h"

CommLine ComputeCommLine(const DCB& current, const SerialSettings& settings)
{
    CommLine line{current, {}};
    DCB& dcb = line.dcb;
    if (settings.baudRate == 0)
        line.error = "no baud rate";
    if (settings.byteSize != 7 && settings.byteSize != 8)
        line.error = "unsupported byte size " + std::to_string(settings.byteSize);
    if (settings.parity > EVENPARITY)
        line.error = "unsupported parity code " + std::to_string(settings.parity);
    // The UARTs refuse one and a half stop bits with 7 or 8 data bits.
    if (settings.stopBits == 1)
        line.error = "one and a half stop bits are not supported";

    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = settings.byteSize;
    dcb.Parity = settings.parity;
    dcb.StopBits = settings.stopBits == 0 ? ONESTOPBIT : TWOSTOPBITS;

    // Every flag is set afresh: DTR off, no DSR watching, no error abort,
    // no parity checking.  Binary mode is the only mode Win32 has.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    switch (settings.flowControl) {
    case 0:  // Xon/Xoff
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        break;
    case 1:  // "DTR/DSR": CTS output flow control with RTS held on
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        break;
    default:
        break;
    }
    return line;
}

double LineBytesPerSecond(const SerialSettings& settings)
{
    const unsigned bits = 1 + settings.byteSize + (settings.parity != NOPARITY ? 1 : 0)
        + (settings.stopBits == 0 ? 1 : 2);
    return static_cast<double>(settings.baudRate) / bits;
}

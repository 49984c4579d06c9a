#include "platform/Win32SerialSettings.h"

CommLine ComputeCommLine(const DCB& current, const SerialSettings& settings)
{
    CommLine line{current, SerialSettingsError(settings)};
    DCB& dcb = line.dcb;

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

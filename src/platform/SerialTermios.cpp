#include "platform/SerialTermios.h"

namespace {

struct RateConstant {
    uint32_t rate;
    speed_t constant;
};

constexpr RateConstant StandardRates[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

constexpr cc_t XonChar = 0x11;   // DC1
constexpr cc_t XoffChar = 0x13;  // DC3

}  // namespace

speed_t StandardSpeed(uint32_t rate)
{
    for (const RateConstant& entry : StandardRates) {
        if (entry.rate == rate)
            return entry.constant;
    }
    return 0;
}

SerialLine ComputeSerialLine(const termios& current, const SerialSettings& settings)
{
    SerialLine line;
    termios& t = line.attributes;
    t = current;

    // Raw bytes both ways: the printer's language uses every byte value.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // No hang-up on close: the modem lines stay as the open left them.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    switch (settings.byteSize) {
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default:
        line.error = "unsupported byte size " + std::to_string(settings.byteSize);
        return line;
    }

    // Parity is generated but not checked on input, as the line is set up
    // without parity checking.
    switch (settings.parity) {
    case 0: break;
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    default:
        line.error = "unsupported parity code " + std::to_string(settings.parity);
        return line;
    }

    if (settings.stopBits == 1) {
        line.error = "one and a half stop bits are not supported";
        return line;
    }
    if (settings.stopBits != 0)
        t.c_cflag |= CSTOPB;

    if (settings.flowControl == 0) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = XonChar;
        t.c_cc[VSTOP] = XoffChar;
    } else if (settings.flowControl == 1) {
        // "DTR/DSR": CTS gates output, RTS is held on, DTR stays off.
        t.c_cflag |= CRTSCTS;
        line.rts = true;
    }

    if (settings.baudRate == 0) {
        line.error = "no baud rate";
        return line;
    }
    speed_t speed = StandardSpeed(settings.baudRate);
    if (speed == 0) {
        line.customRate = settings.baudRate;
        speed = B38400;
    }
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return line;
}

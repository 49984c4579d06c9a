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

    line.error = SerialSettingsError(settings);
    if (!line.error.empty())
        return line;

    t.c_cflag |= settings.byteSize == 7 ? CS7 : CS8;

    // Parity is generated but not checked on input, as the line is set up
    // without parity checking.
    if (settings.parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (settings.parity == 2)
        t.c_cflag |= PARENB;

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

    speed_t speed = StandardSpeed(settings.baudRate);
    if (speed == 0) {
        line.customRate = settings.baudRate;
        speed = B38400;
    }
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return line;
}

// The line settings a serial open computes from the dialog's codes, and what
// a pseudo-terminal keeps of them when the device applies them.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <sys/ioctl.h>

#include "PtyPair.h"
#include "TestSupport.h"
#include "platform/SerialCustomRate.h"
#include "platform/SerialTermios.h"
#include "platform/TermiosSerialDevice.h"

namespace {

// The numeric flow-control codes of the dialog, passed as the fourth field of SerialSettings.
enum Flow : uint32_t { XonXoff = 0, DtrDsr = 1, NoFlow = 2 };

struct LineCase {
    const char* name;
    SerialSettings settings;
    tcflag_t size;        // CS7 or CS8
    tcflag_t parity;      // 0, PARENB or PARENB | PARODD
    bool twoStopBits;
};

// Fields are rate, data bits, parity code, flow code and stop code. Parity codes 0, 1 and 2 mean
// none, odd and even, and stop codes 2 and 5 both give two stop bits; for example, {4800, 7, 2,
// XonXoff, 2} gives CS7, PARENB and CSTOPB.
const LineCase Lines[] = {
    {"2400_8N1_XonXoff", {2400, 8, 0, XonXoff, 0}, CS8, 0, false},
    {"4800_7E2_XonXoff", {4800, 7, 2, XonXoff, 2}, CS7, PARENB, true},
    {"9600_7O1_DtrDsr", {9600, 7, 1, DtrDsr, 0}, CS7, PARENB | PARODD, false},
    {"19200_8E1_DtrDsr", {19200, 8, 2, DtrDsr, 0}, CS8, PARENB, false},
    {"38400_8O2_None", {38400, 8, 1, NoFlow, 2}, CS8, PARENB | PARODD, true},
    {"56000_8N1_XonXoff", {56000, 8, 0, XonXoff, 0}, CS8, 0, false},
    {"57600_7N2_DtrDsr", {57600, 7, 0, DtrDsr, 5}, CS7, 0, true},
    {"115200_8N1_None", {115200, 8, 0, NoFlow, 0}, CS8, 0, false},
};

class SerialLineTable : public testing::TestWithParam<LineCase> {};

termios SomeDeviceDefaults()
{
    // The defaults have cooked-mode flags set, so each test proves ComputeSerialLine clears them
    // and does not rely on a zeroed struct.
    termios t{};
    t.c_iflag = ICRNL | IXON | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD | HUPCL | B9600;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    return t;
}

TEST_P(SerialLineTable, ComputesTheLineTheCodesAskFor)
{
    const LineCase& c = GetParam();
    const SerialLine line = ComputeSerialLine(SomeDeviceDefaults(), c.settings);
    ASSERT_EQ(line.error, "");
    const termios& t = line.attributes;

    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    // CLOCAL makes the line ignore modem control lines, and clearing HUPCL keeps close from
    // lowering them.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
    // Parity is sent but never checked or stripped on input.
    EXPECT_EQ(t.c_iflag & (INPCK | ISTRIP | ICRNL | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    const bool xon = c.settings.flowControl == XonXoff;
    const bool cts = c.settings.flowControl == DtrDsr;
    // XonXoff turns on both IXON and IXOFF, with IXANY off so that only the XON character resumes
    // output.
    EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), xon);
    EXPECT_EQ(t.c_iflag & IXANY, 0u);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, cts);
    if (xon) {
        // 0x11 and 0x13 are the standard XON and XOFF characters.
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
    // The DtrDsr code maps to hardware CRTSCTS with RTS raised; DTR stays low for every code.
    EXPECT_EQ(line.rts, cts);
    EXPECT_FALSE(line.dtr);

    // A rate that StandardSpeed does not know comes back as customRate, which is applied apart
    // from the termios speed fields.
    if (StandardSpeed(c.settings.baudRate)) {
        EXPECT_EQ(line.customRate, 0u);
        EXPECT_EQ(cfgetospeed(&t), StandardSpeed(c.settings.baudRate));
        EXPECT_EQ(cfgetispeed(&t), StandardSpeed(c.settings.baudRate));
    } else {
        EXPECT_EQ(line.customRate, c.settings.baudRate);
    }
}

TEST_P(SerialLineTable, PseudoTerminalReadsBackWhatItKeeps)
{
    const LineCase& c = GetParam();
    PtyPair pty;
    // The pty has no modem lines: the open must not depend on them.
    TermiosSerialDevice device;
    ASSERT_TRUE(device.open(pty.slavePath(), c.settings)) << device.lastError();
    int lines = 0;
    // TIOCMGET fails with ENOTTY on a pty, which shows the open succeeded without touching modem
    // lines.
    ASSERT_NE(ioctl(device.fd(), TIOCMGET, &lines), 0);
    EXPECT_EQ(errno, ENOTTY);

    termios t{};
    ASSERT_EQ(tcgetattr(device.fd(), &t), 0);
    // A pty forces eight bits without parity; everything else stays as set.
    EXPECT_EQ(t.c_cflag & PARODD, c.parity & PARODD);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.settings.flowControl == DtrDsr);
    EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.settings.flowControl == XonXoff);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    if (c.settings.flowControl == XonXoff) {
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    }
    // The rate reads back as asked for, custom rates included.
    EXPECT_EQ(ReadLineRate(device.fd()), c.settings.baudRate);
    EXPECT_TRUE(device.close().closed);
}

INSTANTIATE_TEST_SUITE_P(DialogChoices, SerialLineTable, testing::ValuesIn(Lines),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

struct RefusedCase {
    const char* name;
    SerialSettings settings;
    const char* reason;
};

// The codes refused are stop code 1, six data bits, parity code 3 and rate 0.
const RefusedCase Refused[] = {
    {"OneAndAHalfStopBits", {9600, 8, 0, XonXoff, 1}, "one and a half stop bits"},
    {"SixDataBits", {9600, 6, 0, XonXoff, 0}, "byte size"},
    {"MarkParity", {9600, 8, 3, XonXoff, 0}, "parity"},
    {"NoRate", {0, 8, 0, XonXoff, 0}, "baud rate"},
};

class RefusedLine : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLine, OpenFailsWithTheReasonAndLeavesTheLineFree)
{
    const RefusedCase& c = GetParam();
    // ComputeSerialLine already yields the reason, and open must pass that same text on through
    // lastError.
    EXPECT_NE(ComputeSerialLine(SomeDeviceDefaults(), c.settings).error.find(c.reason), std::string::npos);

    PtyPair pty;
    TermiosSerialDevice device;
    EXPECT_FALSE(device.open(pty.slavePath(), c.settings));
    EXPECT_NE(device.lastError().find(c.reason), std::string::npos) << device.lastError();
    // A descriptor of -1 and a close that reports nothing closed show that no descriptor outlived
    // the failed open.
    EXPECT_EQ(device.fd(), -1);
    EXPECT_FALSE(device.close().closed);
    // Nothing was left holding the line.
    TermiosSerialDevice other;
    // A fresh device opening the same pty proves the refused open released the line.
    EXPECT_TRUE(other.open(pty.slavePath(), {9600, 8, 0, XonXoff, 0})) << other.lastError();
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedLine, testing::ValuesIn(Refused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(SerialOpen, RefusesMissingDevicesFilesAndLinesInUse)
{
    const SerialSettings settings{9600, 8, 0, XonXoff, 0};
    TermiosSerialDevice device;
    EXPECT_FALSE(device.open("/dev/lumetra-no-such-device", settings));
    EXPECT_NE(device.lastError().find("No such file"), std::string::npos) << device.lastError();

    TempDir dir;
    std::ofstream(dir.file("plain")) << "not a tty";
    // A plain file opens but is refused as not a serial device.
    EXPECT_FALSE(device.open(dir.file("plain"), settings));
    EXPECT_NE(device.lastError().find("not a serial device"), std::string::npos) << device.lastError();

    PtyPair pty;
    ASSERT_TRUE(device.open(pty.slavePath(), settings)) << device.lastError();
    TermiosSerialDevice second;
    // While the first device holds the line, a second open fails with "in use", and it succeeds
    // once the first one closes.
    EXPECT_FALSE(second.open(pty.slavePath(), settings));
    EXPECT_NE(second.lastError().find("in use"), std::string::npos) << second.lastError();
    device.close();
    EXPECT_TRUE(second.open(pty.slavePath(), settings)) << second.lastError();
}

}  // namespace

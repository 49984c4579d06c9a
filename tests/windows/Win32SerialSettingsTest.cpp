// The device control block a serial open asks for, from the dialog's codes.
#include <gtest/gtest.h>

#include "platform/Win32SerialSettings.h"

namespace {

// What GetCommState might read from a port left behind by another program.
DCB Current()
{
    // Each flag and character set here is one the computed line must either clear or keep, so a
    // result that merely copied the port's state would fail.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 1200;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fAbortOnError = TRUE;
    dcb.fParity = TRUE;
    dcb.fNull = TRUE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x21;
    dcb.XoffChar = 0x23;
    dcb.ErrorChar = 0x3F;
    dcb.EofChar = 0x1A;
    dcb.EvtChar = 0x0D;
    return dcb;
}

// One dialog choice: the settings passed in and the DCB members the line must then hold.
struct LineCase {
    const char* name;
    SerialSettings settings;
    DWORD baud;
    BYTE byteSize, parity, stopBits;
    bool outX, inX, ctsFlow;
    DWORD rtsControl;
    BYTE xon, xoff;
};

class CommLineTable : public testing::TestWithParam<LineCase> {};

TEST_P(CommLineTable, SetsTheChosenLineAndOnlyTheFlowControlFlags)
{
    const LineCase& c = GetParam();
    // ComputeCommLine starts from the port's current block and returns it changed, with an empty
    // error on success.
    const CommLine line = ComputeCommLine(Current(), c.settings);
    ASSERT_EQ(line.error, "");
    const DCB& dcb = line.dcb;
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, c.baud);
    EXPECT_EQ(dcb.ByteSize, c.byteSize);
    EXPECT_EQ(dcb.Parity, c.parity);
    EXPECT_EQ(dcb.StopBits, c.stopBits);
    EXPECT_EQ(bool(dcb.fOutX), c.outX);
    EXPECT_EQ(bool(dcb.fInX), c.inX);
    EXPECT_EQ(bool(dcb.fOutxCtsFlow), c.ctsFlow);
    EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
    EXPECT_EQ(dcb.XonChar, c.xon);
    EXPECT_EQ(dcb.XoffChar, c.xoff);
    // DTR off, nothing watched, no abort on errors, no parity checking: whatever the port had.
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_FALSE(dcb.fParity);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_TRUE(dcb.fBinary);
    // The members no setting names keep what the port had.
    EXPECT_EQ(dcb.XonLim, 2048);
    EXPECT_EQ(dcb.XoffLim, 512);
    EXPECT_EQ(dcb.ErrorChar, 0x3F);
    EXPECT_EQ(dcb.EofChar, 0x1A);
    EXPECT_EQ(dcb.EvtChar, 0x0D);
}

// Settings are {baud, byte size, parity, fourth code, stop}: parity 0, 1, 2 give none, odd, even;
// the fourth code 0 gives Xon/Xoff with 0x11 and 0x13, 1 gives CTS output flow with RTS enabled,
// and 7 gives neither; stop 0 gives one bit, and 2 and 5 both give two. Without Xon/Xoff the
// port's own characters stay.
INSTANTIATE_TEST_SUITE_P(
    DialogChoices, CommLineTable,
    testing::Values(
        LineCase{"XonXoff_9600_8N1", {9600, 8, 0, 0, 0}, 9600, 8, NOPARITY, ONESTOPBIT, true, true, false,
                 RTS_CONTROL_DISABLE, 0x11, 0x13},
        LineCase{"DtrDsr_38400_7E2", {38400, 7, 2, 1, 2}, 38400, 7, EVENPARITY, TWOSTOPBITS, false, false, true,
                 RTS_CONTROL_ENABLE, 0x21, 0x23},
        LineCase{"DtrDsr_115200_8O1", {115200, 8, 1, 1, 0}, 115200, 8, ODDPARITY, ONESTOPBIT, false, false, true,
                 RTS_CONTROL_ENABLE, 0x21, 0x23},
        LineCase{"NoFlow_56000_8N2", {56000, 8, 0, 7, 5}, 56000, 8, NOPARITY, TWOSTOPBITS, false, false, false,
                 RTS_CONTROL_DISABLE, 0x21, 0x23}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CommLine, RefusesWhatNoUartTakes)
{
    // Each refusal names its cause; stop code 1 is one and a half stop bits.
    EXPECT_EQ(ComputeCommLine(Current(), {9600, 8, 0, 0, 1}).error, "one and a half stop bits are not supported");
    EXPECT_EQ(ComputeCommLine(Current(), {9600, 6, 0, 0, 0}).error, "unsupported byte size 6");
    EXPECT_EQ(ComputeCommLine(Current(), {9600, 8, 3, 0, 0}).error, "unsupported parity code 3");
    EXPECT_EQ(ComputeCommLine(Current(), {0, 8, 0, 0, 0}).error, "no baud rate");
}

TEST(CommLine, AByteTakesItsStartParityAndStopBits)
{
    using std::chrono::nanoseconds;
    // A byte takes 1 start bit, the data bits, 1 more for odd or even parity and 1 or 2 stop bits,
    // and the nanoseconds are truncated: 10 bits at 9600 baud is 1,041,666.7 ns, kept as
    // 1,041,666.
    EXPECT_EQ(ByteTime({9600, 8, 0, 0, 0}), nanoseconds(1'041'666));  // 10 bits
    EXPECT_EQ(ByteTime({9600, 7, 2, 0, 2}), nanoseconds(1'145'833));  // 1 + 7 + 1 + 2
    EXPECT_EQ(ByteTime({115200, 8, 1, 0, 2}), nanoseconds(104'166));  // 12 bits
}

}  // namespace

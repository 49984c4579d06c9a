// COM port names on Windows, and a serial open that fails.
#include <gtest/gtest.h>

#include "platform/DeviceAccess.h"
#include "printer/PortNames.h"
#include "platform/Win32SerialDevice.h"

namespace {

TEST(Win32PortNames, LongComNamesGoThroughTheDeviceNamespace)
{
    EXPECT_EQ(ComNameToDevice("COM1"), "COM1");
    EXPECT_EQ(ComNameToDevice("com9"), "com9");
    EXPECT_EQ(ComNameToDevice("COM10"), "\\\\.\\COM10");
    EXPECT_EQ(ComNameToDevice("COM255"), "\\\\.\\COM255");
    EXPECT_EQ(ComNameToDevice("COM0"), "");
    EXPECT_EQ(ComNameToDevice("COMX"), "");
}

TEST(Win32PortNames, TypedNamesKeepHowTheyWereWritten)
{
    const auto com12 = ResolveSerialPortName("COM12");
    ASSERT_TRUE(com12);
    EXPECT_EQ(com12->device, "\\\\.\\COM12");
    EXPECT_EQ(com12->displayName, "COM12");

    const auto spelled = ResolveSerialPortName("\\\\.\\COM3");
    ASSERT_TRUE(spelled);
    EXPECT_EQ(spelled->device, "\\\\.\\COM3");

    // Linux device paths and bare prefixes name no port here.
    EXPECT_FALSE(ResolveSerialPortName("/dev/ttyS0"));
    EXPECT_FALSE(ResolveSerialPortName("\\\\.\\"));
    EXPECT_FALSE(ResolveSerialPortName("LPT1"));
}

TEST(Win32SerialDevice, APortThatIsNotThereFailsWithItsNameAndNoHint)
{
    Win32SerialDevice device;
    EXPECT_FALSE(device.open("\\\\.\\COM231", SerialSettings{}));
    EXPECT_TRUE(device.lastError().starts_with("\\\\.\\COM231: ")) << device.lastError();
    EXPECT_EQ(DeviceAccessHint("\\\\.\\COM231"), "");
    // Nothing is open: nothing is accepted, and nothing can be read.
    const uint8_t byte = 0x41;
    EXPECT_EQ(device.write(&byte, 1, 10), 0u);
    EXPECT_EQ(device.bytesWaiting(), -1);
    EXPECT_FALSE(device.close().closed);
}

}  // namespace

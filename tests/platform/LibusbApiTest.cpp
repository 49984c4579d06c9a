// The libusb API-mode backend against an emulated USB printer (umockdev):
// opening by index, bulk writes and reads, and a short write through the link.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "link/PortLink.h"
#include "platform/LibusbApi.h"

namespace {

class EmulatedUsbPrinter : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("UMOCKDEV_DIR"))
            GTEST_SKIP() << "needs the umockdev test bed (umockdev, gir1.2-umockdev-1.0, python3-gi)";
    }

    static int32_t Write(UsbBulkDevices& usb, int32_t handle, ByteView bytes)
    {
        return usb.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    // What the device answers within a few seconds, at most `count` bytes a read.
    static ByteString ReadAnswer(UsbBulkDevices& usb, int32_t handle, size_t expected, int32_t count = 1000)
    {
        ByteString all;
        WaitUntil([&] {
            uint8_t buffer[1000];
            const int32_t got = usb.read(handle, buffer, count);
            EXPECT_GE(got, 0);
            EXPECT_LE(got, count);
            if (got > 0)
                all.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            return all.size() >= expected;
        });
        return all;
    }
};

TEST_F(EmulatedUsbPrinter, OnlyTheBulkDeviceHasAnIndex)
{
    LibusbBulkDevices usb;
    std::vector<int> found;
    for (int index = 0; index < 8; ++index) {
        const int32_t handle = usb.open(index);
        if (handle > 0) {
            found.push_back(index);
            usb.close(handle);
        } else {
            EXPECT_EQ(handle, -1);
        }
    }
    EXPECT_EQ(found, std::vector<int>{0});
    EXPECT_EQ(usb.open(8), -1);
    EXPECT_EQ(usb.open(-1), -1);
}

TEST_F(EmulatedUsbPrinter, BulkWriteAndReadAnswer)
{
    LibusbBulkDevices usb;
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    usb.setTimeouts(handle, 5, 5);
    EXPECT_EQ(Write(usb, handle, "\x02k"), 2);
    EXPECT_EQ(ReadAnswer(usb, handle, 1), "Y");
    EXPECT_EQ(Write(usb, handle, "echo me"), 7);
    EXPECT_EQ(ReadAnswer(usb, handle, 7), "echo me");
    usb.close(handle);
    EXPECT_EQ(Write(usb, handle, "x"), -1);
}

TEST_F(EmulatedUsbPrinter, ALongAnswerIsKeptForTheNextRead)
{
    LibusbBulkDevices usb;
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(Write(usb, handle, "BIG"), 3);
    ByteString expected;
    for (int i = 0; i < 1500; ++i)
        expected += static_cast<char>(i % 251);
    EXPECT_EQ(ReadAnswer(usb, handle, expected.size(), 700), expected);
    usb.close(handle);
}

TEST_F(EmulatedUsbPrinter, LinkWritesAndReadsAndAShortWriteClosesTheDevice)
{
    PortLink link;  // the platform's backends
    PortChoice choice;
    choice.type = PortUsbApi;
    choice.usbNumber = 0;
    ASSERT_TRUE(link.Open(choice));
    ASSERT_GT(link.UsbHandle, 0);
    link.PortType = PortUsbApi;
    link.PortOpen = true;

    ASSERT_TRUE(link.PortWrite(ByteView("\x02k")));
    ByteString answer;
    EXPECT_TRUE(WaitUntil([&] { return (answer += link.PortRead()).size() >= 1; }));
    EXPECT_EQ(answer, "Y");

    const int32_t handle = link.UsbHandle;
    EXPECT_FALSE(link.PortWrite(ByteView("SHORT write")));
    EXPECT_EQ(link.UsbHandle, -1);
    EXPECT_FALSE(link.PortOpen);
    EXPECT_EQ(Write(link.usbApi(), handle, "x"), -1);  // that handle is closed
    // The interface was released: the device opens again.
    const int32_t again = link.usbApi().open(0);
    EXPECT_GT(again, 0);
    link.usbApi().close(again);
}

}  // namespace

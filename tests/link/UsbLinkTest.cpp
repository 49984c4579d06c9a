// The USB rules of the link, against stand-ins for both device libraries.
#include <gtest/gtest.h>

#include "DeviceFakes.h"

namespace {

class UsbLink : public testing::Test {
protected:
    PortLink& link() { return *fake.link; }
    // The fake connects the link in one of the two USB modes. A test may switch modes by
    // connecting again.
    void ConnectApi() { fake.connect(PortUsbApi); }
    void ConnectPrinter() { fake.connect(PortUsbPrinter); }

    FakeDevices fake;
};

TEST_F(UsbLink, ApiModeWriteHandsTheBytesToTheOutPipe)
{
    ConnectApi();
    EXPECT_TRUE(link().PortWrite(ByteView("\x02k")));
    EXPECT_EQ(fake.usbApi->written, "\x02k");
    // The whole buffer goes out in a single library write of its full size, and the device handle
    // is the fake's 100.
    EXPECT_EQ(fake.usbApi->writeSizes, std::vector<int32_t>{2});
    EXPECT_TRUE(link().PortOpen);
    EXPECT_EQ(link().UsbHandle, 100);
}

TEST_F(UsbLink, ApiModeShortWriteClosesTheDeviceAndTheConnection)
{
    ConnectApi();
    fake.usbApi->acceptLimit = 3;
    // The library takes 3 of the 6 bytes. In API mode a short write closes the device, resets the
    // handle and clears PortOpen.
    EXPECT_FALSE(link().PortWrite(ByteView("abcdef")));
    EXPECT_EQ(fake.usbApi->calls.back(), "close(100)");
    EXPECT_TRUE(fake.usbApi->open_.empty());
    EXPECT_EQ(link().UsbHandle, -1);
    EXPECT_FALSE(link().PortOpen);
}

TEST_F(UsbLink, PrinterModeShortWriteOnlyFails)
{
    ConnectPrinter();
    fake.usbPrinter->acceptLimit = 3;
    EXPECT_FALSE(link().PortWrite(ByteView("abcdef")));
    EXPECT_TRUE(fake.usbPrinter->isOpen);
    EXPECT_EQ(link().UsbHandle, 1);
    EXPECT_TRUE(link().PortOpen);
    fake.usbPrinter->acceptLimit = INT32_MAX;
    EXPECT_TRUE(link().PortWrite(ByteView("gh")));
    // In printer mode the 3 accepted bytes "abc" stay sent, the connection stays up, and a later
    // write is appended after them.
    EXPECT_EQ(fake.usbPrinter->written, "abcgh");
}

struct ReadCase {
    const char* name;
    int32_t libraryResult;
    size_t expectedSize;
};

class UsbRead : public UsbLink, public testing::WithParamInterface<ReadCase> {};

// Every read asks for 1000 bytes. A result of 1001, more than was asked for, is discarded like an
// empty read, and both modes treat the counts the same way.
TEST_P(UsbRead, KeepsCountsFromOneToAThousandAndNothingElse)
{
    ConnectApi();
    fake.usbApi->readResults = {GetParam().libraryResult};
    EXPECT_EQ(link().PortRead().size(), GetParam().expectedSize);
    EXPECT_EQ(fake.usbApi->readSizes, std::vector<int32_t>{1000});

    ConnectPrinter();
    fake.usbPrinter->readResults = {GetParam().libraryResult};
    EXPECT_EQ(link().PortRead().size(), GetParam().expectedSize);
    EXPECT_EQ(fake.usbPrinter->readSizes, std::vector<int32_t>{1000});
}

INSTANTIATE_TEST_SUITE_P(Counts, UsbRead,
                         testing::Values(ReadCase{"Nothing", 0, 0}, ReadCase{"One", 1, 1},
                                         ReadCase{"AThousand", 1000, 1000}, ReadCase{"TooMany", 1001, 0}),
                         [](const auto& info) { return info.param.name; });

// A failed read means the printer has gone: the connection ends in both modes.
TEST_F(UsbLink, AFailedReadClosesTheConnection)
{
    ConnectApi();
    fake.usbApi->readResults = {-1};
    // A failed read returns nothing and ends the connection, closing the device in API mode and
    // the printer in printer mode.
    EXPECT_EQ(link().PortRead(), "");
    EXPECT_EQ(fake.usbApi->calls.back(), "close(100)");
    EXPECT_EQ(link().UsbHandle, -1);
    EXPECT_FALSE(link().PortOpen);

    ConnectPrinter();
    fake.usbPrinter->readResults = {-1};
    EXPECT_EQ(link().PortRead(), "");
    EXPECT_EQ(fake.usbPrinter->calls.back(), "close");
    EXPECT_EQ(link().UsbHandle, -1);
    EXPECT_FALSE(link().PortOpen);
}

TEST_F(UsbLink, ReadReturnsTheBytesTheLibraryDelivered)
{
    ConnectApi();
    fake.usbApi->readResults = {4};
    // The link returns as many bytes as the library reported, here 4.
    EXPECT_EQ(link().PortRead(), "rstu");
}

TEST_F(UsbLink, ClosingByPortTypeClosesTheMatchingLibrary)
{
    ConnectApi();
    link().CloseByPortType();
    EXPECT_EQ(fake.usbApi->calls.back(), "close(100)");
    EXPECT_EQ(link().UsbHandle, -1);
    EXPECT_FALSE(link().PortOpen);

    ConnectPrinter();
    link().CloseByPortType();
    EXPECT_EQ(fake.usbPrinter->calls.back(), "close");
    EXPECT_EQ(link().UsbHandle, -1);
    EXPECT_FALSE(link().PortOpen);
}

TEST_F(UsbLink, WaitForInputOnUsbSleepsAndSaysTrue)
{
    ConnectPrinter();
    // On USB, WaitForInput reports true without checking whether anything arrived.
    EXPECT_TRUE(link().WaitForInput(1));
}

TEST_F(UsbLink, UnknownPortTypeNeitherWritesNorReads)
{
    // 7 matches no port type, so the link touches neither library.
    link().PortType = 7;
    EXPECT_FALSE(link().PortWrite(ByteView("x")));
    EXPECT_EQ(link().PortRead(), "");
    EXPECT_TRUE(fake.usbApi->writeSizes.empty() && fake.usbApi->readSizes.empty());
    EXPECT_TRUE(fake.usbPrinter->writeSizes.empty() && fake.usbPrinter->readSizes.empty());
}

}  // namespace

// The libusb API-mode backend on an emulated USB bus (umockdev, usb_device.py):
// a storage stick, a keyboard and a serial adapter beside two printers.  Only
// printers get an index, listing opens nothing, the printer driver is lent
// and given back, and other drivers' devices are never touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CliProcess.h"
#include "TestSupport.h"
#include "link/PortLink.h"
#include "platform/LibusbApi.h"

namespace {

constexpr UsbDeviceId VendorPrinter{0x1234, 0x5678};  // socket 1-2, node 003
constexpr UsbDeviceId SerialAdapter{0x1234, 0x1003};  // socket 1-5, node 006, held by ftdi_sio
constexpr UsbDeviceId StorageStick{0x1234, 0x1001};   // socket 1-1, node 002, held by usb-storage

class EmulatedUsbBus : public testing::Test {
protected:
    void SetUp() override
    {
        // When the test bed's variable is unset the test is skipped before LogPath or GonePath
        // reads the other two environment variables, so the rest of the fixture only runs when all
        // of them come from the test bed.
        if (!std::getenv("UMOCKDEV_DIR"))
            GTEST_SKIP() << "needs the umockdev test bed (umockdev, gir1.2-umockdev-1.0, python3-gi)";
        // Each test starts with no log file, and Log() then yields no lines because the stream
        // fails to open and the first getline ends the loop.
        std::filesystem::remove(LogPath());
        // Creating the file at GonePath makes the emulated printer vanish, as the last test does;
        // removing it at both ends keeps one test's vanished printer out of the next.
        std::filesystem::remove(GonePath());
    }
    void TearDown() override
    {
        std::filesystem::remove(GonePath());
        // The stick, the keyboard and (unless a test says otherwise) the adapter are never opened.
        for (const std::string& line : Log())
            EXPECT_TRUE(line.find("002") == std::string::npos && line.find("005") == std::string::npos
                        && line.find("006") == std::string::npos)
                << line;
    }

    static std::string LogPath() { return std::getenv("LUMETRA_USB_LOG"); }
    static std::string GonePath() { return std::getenv("LUMETRA_USB_GONE"); }
    static std::vector<std::string> Log()
    {
        std::ifstream file(LogPath());
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> LogOf(const std::string& node)
    {
        std::vector<std::string> lines = Log();
        // Keeps only the lines naming the given node; for example, LogOf("004") drops "open 003"
        // and keeps "detach 004 0".
        std::erase_if(lines, [&](const std::string& line) { return line.find(node) == std::string::npos; });
        return lines;
    }

    static int32_t Write(UsbBulkDevices& usb, int32_t handle, ByteView bytes)
    {
        // The byte count is narrowed to int32_t, which the short literals these tests send always
        // fit.
        return usb.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    // What the device answers within a few seconds, at most `count` bytes a read.
    static ByteString ReadAnswer(UsbBulkDevices& usb, int32_t handle, size_t expected, int32_t count = 1000)
    {
        ByteString all;
        // Each pass reads at most `count` bytes and appends whatever came, so a 1500-byte answer
        // read with count 700 needs at least three reads, such as 700, 700 and 100; a read of 0
        // only means nothing yet.
        WaitUntil([&] {
            uint8_t buffer[1000];
            const int32_t got = usb.read(handle, buffer, count);
            EXPECT_GE(got, 0);
            EXPECT_LE(got, count);
            if (got > 0)
                all.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            // If WaitUntil gives up first, the partial answer is returned, so the caller's
            // EXPECT_EQ shows how far the device got.
            return all.size() >= expected;
        });
        return all;
    }
    static std::vector<std::string> Listed(UsbBulkDevices& usb)
    {
        std::vector<std::string> listed;
        for (const UsbApiDevice& device : usb.list())
            listed.push_back(std::to_string(device.index) + " " + device.maker + "/" + device.product);
        return listed;
    }
};

TEST_F(EmulatedUsbBus, OnlyPrintersAreListedAndListingOpensNothing)
{
    LibusbBulkDevices usb;
    // The stick in the lowest socket does not push the printer off index 0.
    EXPECT_EQ(Listed(usb), std::vector<std::string>{"0 Fake Corp/Fake Label Printer"});
    usb.setAllowedVendorDevices({StorageStick});  // allowing a device does not make storage a printer
    EXPECT_EQ(Listed(usb), std::vector<std::string>{"0 Fake Corp/Fake Label Printer"});
    EXPECT_EQ(Log(), std::vector<std::string>{});
    // Index 0 is the only printer, so every other index is refused with the same message: one past
    // it, far past it, and a negative one.
    for (const int32_t index : {1, 7, 8, -1}) {
        EXPECT_EQ(usb.open(index), -1) << index;
        EXPECT_EQ(usb.lastOpenError(), "no printer there");
    }
}

TEST_F(EmulatedUsbBus, AVendorSpecificDeviceCountsOnlyWhenAllowed)
{
    LibusbBulkDevices usb;
    usb.setAllowedVendorDevices({VendorPrinter});
    // Its socket comes first; sysfs has no strings for it until it has been opened.
    EXPECT_EQ(Listed(usb), (std::vector<std::string>{"0 /", "1 Fake Corp/Fake Label Printer"}));
    EXPECT_EQ(Log(), std::vector<std::string>{});
    // With the vendor device allowed, index 0 is its socket, so this open is logged on node 003
    // and not on the class printer's node 004.
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(LogOf("003").front(), "open 003");
    // The emulated printer answers these two bytes with the single byte "Y", which is how these
    // tests check a round trip.
    EXPECT_EQ(Write(usb, handle, "\x02k"), 2);
    EXPECT_EQ(ReadAnswer(usb, handle, 1), "Y");
    usb.close(handle);
    // Once the device has been opened its maker and product are known, so its entry changes from
    // "0 /" to named strings.
    EXPECT_EQ(Listed(usb), (std::vector<std::string>{"0 Fake Corp/Fake Printer", "1 Fake Corp/Fake Label Printer"}));

    usb.setAllowedVendorDevices({});
    EXPECT_EQ(Listed(usb), std::vector<std::string>{"0 Fake Corp/Fake Label Printer"});
    // Counting node 003's lines now lets the check below prove that, with no vendor devices
    // allowed, opening index 0 reaches the printer-class device and never the vendor one.
    const size_t vendorLines = LogOf("003").size();
    const int32_t printer = usb.open(0);
    ASSERT_GT(printer, 0);
    usb.close(printer);
    EXPECT_EQ(LogOf("003").size(), vendorLines);  // index 0 is the printer-class one again
}

TEST_F(EmulatedUsbBus, ThePrinterDriverIsDetachedWhileOpenAndReattachedOnClose)
{
    LibusbBulkDevices usb;
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    // Opening detaches the kernel driver from interface 0 before claiming it; closing reverses the
    // order, releasing the interface and then reattaching the driver, so the kernel gets its
    // printer back.
    EXPECT_EQ(LogOf("004"), (std::vector<std::string>{"open 004", "detach 004 0", "claim 004"}));
    usb.close(handle);
    EXPECT_EQ(LogOf("004"), (std::vector<std::string>{"open 004", "detach 004 0", "claim 004", "release 004",
                                                      "attach 004 0"}));
}

TEST_F(EmulatedUsbBus, ADeviceHeldByAnotherDriverIsRefusedUntouched)
{
    LibusbBulkDevices usb;
    // Allowing the adapter puts it in the listing at index 1, but because the kernel's ftdi_sio
    // driver holds it, open refuses it with that driver's name and never opens node 006.
    usb.setAllowedVendorDevices({SerialAdapter});
    EXPECT_EQ(Listed(usb), (std::vector<std::string>{"0 Fake Corp/Fake Label Printer", "1 Fake Corp/Fake Serial Adapter"}));
    EXPECT_EQ(usb.open(1), -1);
    EXPECT_EQ(usb.lastOpenError(), "in use by the kernel's ftdi_sio driver");
    // TearDown: nothing reached node 006.
}

TEST_F(EmulatedUsbBus, TheCommandLineNamesThePrintersAndSaysWhyOneCannotOpen)
{
    // The command line numbers USB ports from 1, so usb:1 and DUVUD-1 are the label printer that
    // the library lists at index 0.
    const CliResult plain = RunCli({"ports"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find("\nusb:1\tDUVUD-1\tFake Corp Fake Label Printer\n"), std::string::npos) << plain.out;
    // Without --usb-id the serial adapter is not listed, so no second port appears.
    EXPECT_EQ(plain.out.find("usb:2"), std::string::npos) << plain.out;

    // --usb-id may be given again; every id given counts.
    const CliResult allowed = RunCli({"ports", "--usb-id", "ffff:0001", "--usb-id", "1234:1003"});
    EXPECT_NE(allowed.out.find("\nusb:1\tDUVUD-1\tFake Corp Fake Label Printer\n"
                               "usb:2\tDUVUD-2\tFake Corp Fake Serial Adapter\n"),
              std::string::npos)
        << allowed.out;

    // Running "version" needs the port open, so the refused open ends the run with status 1 and
    // two error lines: the general failure, then the driver that holds the device.
    const CliResult refused = RunCli({"--port", "usb:2", "--usb-id", "1234:1003", "version"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "PortSet: Can't open the USB port!\n"
                           "PortSet: DUVUD-2: in use by the kernel's ftdi_sio driver\n");
}

TEST_F(EmulatedUsbBus, BulkWriteAndReadAnswer)
{
    LibusbBulkDevices usb;
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    usb.setTimeouts(handle, 5, 5);
    EXPECT_EQ(Write(usb, handle, "\x02k"), 2);
    EXPECT_EQ(ReadAnswer(usb, handle, 1), "Y");
    // The emulated printer echoes other text back whole, so seven bytes written come back as the
    // same seven.
    EXPECT_EQ(Write(usb, handle, "echo me"), 7);
    EXPECT_EQ(ReadAnswer(usb, handle, 7), "echo me");
    usb.close(handle);
    // Once closed, the handle is refused with -1 and the write reaches no device.
    EXPECT_EQ(Write(usb, handle, "x"), -1);
}

TEST_F(EmulatedUsbBus, ALongAnswerIsKeptForTheNextRead)
{
    LibusbBulkDevices usb;
    const int32_t handle = usb.open(0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(Write(usb, handle, "BIG"), 3);
    ByteString expected;
    // Taking each byte modulo 251 makes the 1500-byte pattern repeat only every 251 bytes, so a
    // chunk that is lost, doubled or out of order shows up in the comparison.
    for (int i = 0; i < 1500; ++i)
        expected += static_cast<char>(i % 251);
    // Reading at most 700 bytes at a time forces the device's longer answer to be split, and the
    // bytes a read could not take must come back from the next read.
    EXPECT_EQ(ReadAnswer(usb, handle, expected.size(), 700), expected);
    usb.close(handle);
}

TEST_F(EmulatedUsbBus, LinkWritesAndReadsAndAShortWriteClosesTheDevice)
{
    // A default PortLink uses the platform's libusb backend, not the test fakes.
    PortLink link;  // the platform's backends
    ASSERT_TRUE(link.Open(PortChoice{.type = PortUsbApi, .usbNumber = 0}));
    ASSERT_GT(link.UsbHandle, 0);
    // Open only returns the handle, so the test sets the port type and the open flag itself before
    // calling PortWrite and PortRead.
    link.PortType = PortUsbApi;
    link.PortOpen = true;

    ASSERT_TRUE(link.PortWrite(ByteView("\x02k")));
    ByteString answer;
    EXPECT_TRUE(WaitUntil([&] { return (answer += link.PortRead()).size() >= 1; }));
    EXPECT_EQ(answer, "Y");

    const int32_t handle = link.UsbHandle;
    // The emulated printer takes less than the whole of this write. PortWrite then fails, closes
    // the device and clears both UsbHandle and PortOpen.
    EXPECT_FALSE(link.PortWrite(ByteView("SHORT write")));
    EXPECT_EQ(link.UsbHandle, -1);
    EXPECT_FALSE(link.PortOpen);
    // The handle saved before the failed write is now refused, which shows the link really closed
    // it.
    EXPECT_EQ(Write(link.usbApi(), handle, "x"), -1);  // that handle is closed
    // The interface was released: the device opens again.
    const int32_t again = link.usbApi().open(0);
    EXPECT_GT(again, 0);
    link.usbApi().close(again);
}

TEST_F(EmulatedUsbBus, APrinterThatVanishesEndsTheLinkAndListen)
{
    PortLink link;
    ASSERT_TRUE(link.Open(PortChoice{.type = PortUsbApi, .usbNumber = 0}));
    ASSERT_GT(link.UsbHandle, 0);
    link.PortType = PortUsbApi;
    link.PortOpen = true;
    // Once the gone file exists, the next read finds the printer missing; PortRead returns nothing
    // and shuts the link down.
    std::ofstream(GonePath()).put('x');
    EXPECT_EQ(link.PortRead(), "");
    EXPECT_FALSE(link.PortOpen);
    EXPECT_EQ(link.UsbHandle, -1);
    // The file is removed again so that the listen process below can find and open the printer
    // before it is made to vanish a second time.
    std::filesystem::remove(GonePath());

    CliProcess listen({"--port", "usb:1", "listen"});
    // Waiting for listen's banner on its error output makes sure the printer is open before it is
    // made to vanish.
    ASSERT_TRUE(listen.waitForError("Receiving until interrupted"));
    std::ofstream(GonePath()).put('x');
    // Listen must notice the vanished printer by itself and exit with status 1 within the time
    // given to finish.
    const CliResult result = listen.finish(10000);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Listen: The printer is gone"), std::string::npos) << result.err;
}

}  // namespace

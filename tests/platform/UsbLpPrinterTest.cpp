// USB printer mode on printer-class device nodes, with a folder of
// pseudo-terminals standing in for /dev/usb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "link/PortLink.h"
#include "PtyPair.h"
#include "TestSupport.h"
#include "platform/UsbLpPrinter.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int32_t Write(UsbPrinterDevices& usb, const std::string& bytes)
{
    return usb.write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}

// Each test gets three lpN symlinks to pseudo-terminal slave ends, plus two regular files that the
// scan has to skip. The usb member is built before SetUp fills the folder, so the tests rely on
// the folder being read when count, printers or open is called.
class PrinterFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // The names are created out of order, and lp10 sorts before lp2 as text. Pairing by
        // printers.size() ties lp10 to ptys[0], lp0 to ptys[1] and lp2 to ptys[2].
        for (const char* name : {"lp10", "lp0", "lp2"}) {
            std::filesystem::create_symlink(ptys[printers.size()].slavePath(), folder.file(name));
            printers.push_back(name);
        }
        // lpx has no number and hiddev0 lacks the lp prefix, so neither may be counted.
        std::ofstream(folder.file("lpx")) << "not a printer";
        std::ofstream(folder.file("hiddev0")) << "not a printer";
    }
    // The pty behind "lpN".
    PtyPair& Pty(const std::string& name)
    {
        // The name must be one made in SetUp; its position in printers is also its pty's index.
        return ptys[std::find(printers.begin(), printers.end(), name) - printers.begin()];
    }

    TempDir folder;
    PtyPair ptys[3];
    std::vector<std::string> printers;
    UsbLpPrinters usb{folder.path()};
};

TEST_F(PrinterFolder, CountsPrintersInTheOrderOfTheirNumbers)
{
    EXPECT_EQ(usb.count(), 3);
    EXPECT_EQ(usb.printers(),
              (std::vector<std::string>{folder.file("lp0"), folder.file("lp2"), folder.file("lp10")}));
    EXPECT_EQ(UsbLpPrinters(folder.file("missing")).count(), 0);
}

TEST_F(PrinterFolder, OpensByNumberFromOneAndTalksToThatPrinter)
{
    // Numbers start at 1 in the sorted list, so 2 means lp2; 0 and 4 lie outside 1..3 and open
    // returns 0.
    EXPECT_EQ(usb.open(0), 0);
    EXPECT_EQ(usb.open(4), 0);
    ASSERT_EQ(usb.open(2), 2);
    // The write time-out comes first and the read time-out second, both in milliseconds, as the
    // two time-out tests show.
    usb.setTimeouts(45000, 100);
    EXPECT_EQ(Write(usb, "\x02k"), 2);
    EXPECT_EQ(Pty("lp2").receive(2), "\x02k");

    Pty("lp2").send("Y");
    uint8_t buffer[1000];
    int32_t got = 0;
    // A read before the byte arrives may return 0, so it is polled.
    EXPECT_TRUE(WaitUntil([&] { return (got = usb.read(buffer, 1000)) > 0; }));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buffer[0], 'Y');

    usb.close();
    EXPECT_EQ(Write(usb, "x"), -1);
}

TEST_F(PrinterFolder, ReadWithNothingWaitingReturnsWithinTheReadTimeOut)
{
    ASSERT_EQ(usb.open(1), 1);
    usb.setTimeouts(45000, 100);
    uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(usb.read(buffer, sizeof buffer), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, milliseconds(90));
    EXPECT_LT(took, milliseconds(2000));
}

TEST_F(PrinterFolder, WriteGivesUpAfterTheWriteTimeOut)
{
    ASSERT_EQ(usb.open(1), 1);
    usb.setTimeouts(200, 100);
    // One MiB fills the pty while nobody reads, so the write must stop part-way after about 200 ms
    // and report the bytes that got through.
    const std::string flood(1 << 20, 'A');
    const auto start = Clock::now();
    const int32_t written = Write(usb, flood);
    const auto took = Clock::now() - start;
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int32_t>(flood.size()));
    EXPECT_GE(took, milliseconds(190));
    EXPECT_LT(took, milliseconds(5000));
}

TEST_F(PrinterFolder, LinkPrinterModeShortWriteFailsButKeepsTheConnection)
{
    auto library = std::make_unique<UsbLpPrinters>(folder.path());
    // printer keeps pointing at the object whose ownership moves through backends into link, so
    // its time-outs can still be set.
    UsbLpPrinters& printer = *library;
    PortBackends backends;
    backends.usbPrinter = std::move(library);
    PortLink link(std::move(backends));
    PortChoice choice;
    choice.type = PortUsbPrinter;
    // usbNumber 1 is lp0, the first in numeric order.
    choice.usbNumber = 1;
    ASSERT_TRUE(link.Open(choice));
    ASSERT_EQ(link.UsbHandle, 1);
    printer.setTimeouts(200, 100);
    link.PortType = PortUsbPrinter;
    link.PortOpen = true;

    // The 1 MiB write runs into the 200 ms write time-out, yet PortOpen and the handle stay as
    // they were.
    EXPECT_FALSE(link.PortWrite(std::string(1 << 20, 'A')));
    EXPECT_TRUE(link.PortOpen);
    EXPECT_EQ(link.UsbHandle, 1);

    // Once the printer reads again, the connection still works.
    Pty("lp0").receive(1 << 21, 300);
    EXPECT_TRUE(link.PortWrite(ByteView("\x02k")));
    Pty("lp0").send("Y");
    EXPECT_TRUE(WaitUntil([&] { return link.PortRead() == "Y"; }));
}

}  // namespace

// The ppdev backend against an emulated /dev/parport0 (umockdev): the status
// register follows a printer that is ready, busy, out of paper or in error,
// and every data and control write is logged by the emulation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/PortLink.h"
#include "platform/PpdevRegisters.h"

namespace {

std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable yields an empty string, so SetUp can test for emptiness and not
    // dereference a null pointer.
    return value ? value : "";
}

class PpdevPrinter : public testing::Test {
protected:
    void SetUp() override
    {
        if (FromEnvironment("UMOCKDEV_DIR").empty())
            GTEST_SKIP() << "needs the umockdev test bed (umockdev, gir1.2-umockdev-1.0, python3-gi)";
        stateFile = FromEnvironment("LUMETRA_PARPORT_STATE");
        logFile = FromEnvironment("LUMETRA_PARPORT_LOG");
        ASSERT_FALSE(stateFile.empty() || logFile.empty());
        // Every test starts with a ready printer and an empty log, so the log holds only that
        // test's own register writes.
        SetPrinter("ready");
        std::ofstream(logFile, std::ios::trunc).flush();

        // Port 0x378 is /dev/parport0 in the platform's table, and the test at the end of this
        // file opens 0x278 as /dev/parport1.
        link.LptOpen(0x378);
        link.PortType = PortParallel;
        link.WriteTimeoutMs = 1000;
    }
    void SetPrinter(const std::string& state) { std::ofstream(stateFile, std::ios::trunc) << state << '\n'; }
    std::string Log() const
    {
        std::ifstream in(logFile);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string stateFile, logFile;
    PortLink link;  // the platform's backends: ppdev on /dev/parport0 and /dev/parport1
};

TEST_F(PpdevPrinter, ReadyPrinterGetsEveryByteWithItsStrobe)
{
    EXPECT_TRUE(link.PortWrite(ByteView("A\x02", 2)));
    // Each byte shows up as a data write ("D") followed by two control writes, the strobe pulse.
    // "A" is 0x41, then 0x02 follows.
    EXPECT_EQ(Log(), "D 41\nC 0D\nC 0C\nD 02\nC 0D\nC 0C\n");
}

class NotReadyPpdevPrinter : public PpdevPrinter, public testing::WithParamInterface<const char*> {};

TEST_P(NotReadyPpdevPrinter, IsNeverStrobed)
{
    SetPrinter(GetParam());
    // The shorter time-out limits how long PortWrite waits for a printer that never becomes ready.
    link.WriteTimeoutMs = 200;
    EXPECT_FALSE(link.PortWrite(ByteView("data")));
    // A printer that is not ready gets nothing at all, not even the data register write.
    EXPECT_EQ(Log(), "");

    SetPrinter("ready");
    EXPECT_TRUE(link.PortWrite(ByteView("d")));
    // After the printer is ready again the next write goes through alone, so the failed write left
    // nothing queued behind it.
    EXPECT_EQ(Log(), "D 64\nC 0D\nC 0C\n");
}

INSTANTIATE_TEST_SUITE_P(States, NotReadyPpdevPrinter, testing::Values("busy", "paperout", "error"));

TEST_F(PpdevPrinter, RegistersReadBackAsTheEmulationHoldsThem)
{
    PpdevRegisters registers;
    EXPECT_EQ(registers.readRegister(0x379), 0xD8);
    registers.writeRegister(0x378, 0x5A);
    EXPECT_EQ(registers.readRegister(0x378), 0x5A);
    // Writes to the status register are dropped, so the log shows only the data write.
    registers.writeRegister(0x379, 0x00);  // read-only: ignored
    EXPECT_EQ(Log(), "D 5A\n");
}

TEST_F(PpdevPrinter, APortWithoutADeviceReadsAsFloatingAndNeverGetsReady)
{
    link.LptClose();
    EXPECT_FALSE(link.LptOpen(0x278));  // /dev/parport1 is not there
    EXPECT_EQ(link.LastError(PortParallel), "/dev/parport1: No such file or directory");
    link.WriteTimeoutMs = 100;
    EXPECT_FALSE(link.PortWrite(ByteView("x")));
    PpdevRegisters registers;
    EXPECT_EQ(registers.readRegister(0x279), 0xFF);
    EXPECT_EQ(Log(), "");
}

TEST(PpdevClaim, SaysWhyAPortCannotBeOpened)
{
    PpdevRegisters registers({{0x378, "/nonexistent/parport0"}, {0x278, "/dev/null"}});
    EXPECT_EQ(registers.claim(0x378), "/nonexistent/parport0: No such file or directory");
    // /dev/null opens, but the parallel-port ioctl fails on it with ENOTTY, and claim reports that
    // error.
    EXPECT_EQ(registers.claim(0x278), "/dev/null: Inappropriate ioctl for device");  // not a parallel port
    // 0x3BC is 956 in decimal and has no entry in this table, so claim gives no device path.
    EXPECT_EQ(registers.claim(0x3BC), "no parallel port at I/O address 956");
}

}  // namespace

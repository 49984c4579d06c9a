// Port names of the port settings dialog: the COM name table, device paths,
// the serial devices listed, the parallel and USB names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "printer/PortNames.h"

namespace {

struct ComNameCase {
    const char* typed;
    const char* device;  // empty: refused
};

class ComNameTable : public testing::TestWithParam<ComNameCase> {};

// The three calls must agree: a non-empty expected device means the name is valid, maps to that
// device and resolves with the name as typed.
TEST_P(ComNameTable, MapsOrRefuses)
{
    const auto& c = GetParam();
    EXPECT_EQ(IsValidComName(c.typed), *c.device != '\0');
    EXPECT_EQ(ComNameToDevice(c.typed), c.device);
    const auto target = ResolveSerialPortName(c.typed);
    ASSERT_EQ(target.has_value(), *c.device != '\0');
    if (target) {
        EXPECT_EQ(target->device, c.device);
        EXPECT_EQ(target->displayName, c.typed);  // shown as typed
    }
}

// COMn maps to /dev/ttyS(n-1) with the prefix in any case, e.g. COM10 to /dev/ttyS9. A zero, a
// leading zero, a space, an extra character, another prefix or a bare device name is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, ComNameTable,
    testing::Values(ComNameCase{"COM1", "/dev/ttyS0"}, ComNameCase{"COM2", "/dev/ttyS1"},
                    ComNameCase{"COM8", "/dev/ttyS7"}, ComNameCase{"COM9", "/dev/ttyS8"},
                    ComNameCase{"COM10", "/dev/ttyS9"}, ComNameCase{"COM11", "/dev/ttyS10"},
                    ComNameCase{"COM20", "/dev/ttyS19"}, ComNameCase{"COM100", "/dev/ttyS99"},
                    ComNameCase{"COM256", "/dev/ttyS255"}, ComNameCase{"com3", "/dev/ttyS2"},
                    ComNameCase{"Com4", "/dev/ttyS3"},
                    ComNameCase{"", ""}, ComNameCase{"COM", ""}, ComNameCase{"COM0", ""},
                    ComNameCase{"COMA", ""}, ComNameCase{"COM1X", ""}, ComNameCase{"COM01", ""},
                    ComNameCase{"COM 1", ""}, ComNameCase{" COM1", ""}, ComNameCase{"COM1 ", ""},
                    ComNameCase{"LPT1", ""}, ComNameCase{"\\\\.\\COM10", ""},
                    ComNameCase{"ttyUSB0", ""}, ComNameCase{"dev/ttyS0", ""}));

TEST(PortNames, AbsolutePathsOpenAsTheyStand)
{
    // Any absolute path is taken as it stands, even one outside /dev.
    for (const char* path : {"/dev/ttyUSB0", "/dev/serial/by-id/usb-Maker_Printer-if00-port0",
                             "/tmp/lumetra-printer", "/dev/pts/7"}) {
        const auto target = ResolveSerialPortName(path);
        ASSERT_TRUE(target) << path;
        EXPECT_EQ(target->device, path);
        EXPECT_EQ(target->displayName, path);
    }
}

TEST(PortNames, BoxOffersCom1ToCom8First)
{
    // The box offers just COM1 to COM8 in order; higher numbers are still accepted when typed.
    EXPECT_EQ(ComNameItems(), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5",
                                                        "COM6", "COM7", "COM8"}));
}

TEST(PortNames, ListsTheSerialDevicesPresentInNaturalOrder)
{
    TempDir dev;
    TempDir byId;
    // tty0, tty, ttyprintk, ttyS and null must be left out of the list.
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0",
                             "tty", "ttyprintk", "ttyS", "null", "ttyUSB10"})
        std::ofstream(dev.file(name));
    std::ofstream(byId.file("usb-B-if00"));
    std::ofstream(byId.file("usb-A-if00"));
    TempDir runtime;
    const std::string link = runtime.file("lumetra-printer");
    std::ofstream(link).put('x');

    // ttyUSB comes first, then ttyACM, then ttyS, each by number so that 10 follows 2; then the
    // by-id entries by name, then the extra links that exist.
    const std::vector<std::string> expected = {
        dev.file("ttyUSB0"), dev.file("ttyUSB1"), dev.file("ttyUSB10"), dev.file("ttyACM0"),
        dev.file("ttyS0"),   dev.file("ttyS2"),   dev.file("ttyS10"),
        byId.file("usb-A-if00"), byId.file("usb-B-if00"), link,
    };
    // The search takes the device folder, the by-id folder and the extra links; the absent link is
    // dropped.
    EXPECT_EQ(ListSerialDevices({dev.path(), byId.path(), {link, runtime.file("absent")}}), expected);
}

TEST(PortNames, MissingFoldersListNothing)
{
    // Folders that don't exist give an empty list, not an error.
    EXPECT_TRUE(ListSerialDevices({"/nonexistent-dev", "/nonexistent-by-id", {"/nonexistent-link"}}).empty());
}

TEST(PortNames, VirtualPrinterLinkFollowsTheRuntimeFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv can invalidate the pointer getenv returned.
    const std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(VirtualPrinterLinkPath(), "/run/user/1234/lumetra-printer");
    // An empty or unset runtime folder falls back to /tmp.
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(VirtualPrinterLinkPath(), "/tmp/lumetra-printer");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualPrinterLinkPath(), "/tmp/lumetra-printer");
    if (saved)
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    // The system search lists that link as its only extra.
    EXPECT_EQ(SerialDeviceSearch::System().extraLinks, std::vector<std::string>{VirtualPrinterLinkPath()});
}

TEST(PortNames, AccessHintNamesTheGroupToJoin)
{
    TempDir dir;
    // 0755 lets a user other than the owner reach the files inside.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string groupDevice = dir.file("ttyGroup"), ownerDevice = dir.file("ttyOwner");
    std::ofstream(groupDevice).put('x');
    std::ofstream(ownerDevice).put('x');
    ASSERT_EQ(::chmod(groupDevice.c_str(), 0660), 0);
    ASSERT_EQ(::chmod(ownerDevice.c_str(), 0600), 0);
    // An absent device gets no hint.
    EXPECT_EQ(DeviceAccessHint(dir.file("absent")), "");
    // Checked only when this user already has read and write access, where no hint is due.
    if (::access(groupDevice.c_str(), R_OK | W_OK) == 0) {
        EXPECT_EQ(DeviceAccessHint(groupDevice), "");  // nothing stands in the way
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";

    // As a user outside the device's group.
    struct stat st {};
    ASSERT_EQ(::stat(groupDevice.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string expected = std::string("join the group '") + owner->gr_name + "' (sudo usermod -aG "
                                 + owner->gr_name + " $USER) and log in again";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child drops its extra groups, then its group, then its user, in that order because a
    // process that has given up root can no longer change groups; its verdict comes back as the
    // exit status.
    if (child == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                        && DeviceAccessHint(groupDevice) == expected
                        && DeviceAccessHint(ownerDevice).empty();  // joining its group would not help
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 means both hints matched in the child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PortNames, ParallelNamesAndBases)
{
    // LPT1 keeps its name with base 0x378; LPT2 is named Lpt2 with base 0x278.
    EXPECT_EQ(LptChoiceFor("LPT1").portName, "LPT1");
    EXPECT_EQ(LptChoiceFor("LPT1").base, 0x378);
    EXPECT_EQ(LptChoiceFor("LPT2").portName, "Lpt2");
    EXPECT_EQ(LptChoiceFor("LPT2").base, 0x278);
}

TEST(PortNames, UsbApiEntries)
{
    EXPECT_EQ(UsbApiEntryName(0), "DUVUD-1");
    EXPECT_EQ(UsbApiEntryName(7), "DUVUD-8");
    // UsbApiIndexOf undoes UsbApiEntryName for indexes 0 to 7, whose names end in 1 to 8; an empty
    // name, a missing number or 0 gives -1.
    for (int32_t index = 0; index < 8; ++index)
        EXPECT_EQ(UsbApiIndexOf(UsbApiEntryName(index)), index);
    EXPECT_EQ(UsbApiIndexOf(""), -1);
    EXPECT_EQ(UsbApiIndexOf("DUVUD-"), -1);
    EXPECT_EQ(UsbApiIndexOf("DUVUD-0"), -1);
}

TEST(PortNames, UsbDeviceIdsAsLsusbShowsThem)
{
    // Each side is hex of one to four digits in either case; formatting gives lower case padded to
    // four digits.
    EXPECT_EQ(ParseUsbDeviceId("1234:5678"), (UsbDeviceId{0x1234, 0x5678}));
    EXPECT_EQ(ParseUsbDeviceId("ABcd:1"), (UsbDeviceId{0xABCD, 0x0001}));
    EXPECT_EQ(FormatUsbDeviceId({0xABCD, 0x0001}), "abcd:0001");
    // Refused: a missing side, a third part, a fifth digit, a non-hex digit, a leading space, a
    // sign or a 0x prefix.
    for (const char* bad : {"", ":", "1234", "1234:", ":5678", "12345:1", "1234:5678:9", "12g4:5678", " 1234:5678",
                            "-1:2", "0x12:34"})
        EXPECT_EQ(ParseUsbDeviceId(bad), std::nullopt) << bad;
}

TEST(PortNames, UsbDeviceDescriptionJoinsMakerAndProduct)
{
    // Maker and product are joined with a space, unless the product already begins with the maker;
    // an empty half leaves the other alone.
    EXPECT_EQ(UsbDeviceDescription({0, "Fake Corp", "Label Printer"}), "Fake Corp Label Printer");
    EXPECT_EQ(UsbDeviceDescription({0, "Fake Corp", "Fake Corp LP-2"}), "Fake Corp LP-2");
    EXPECT_EQ(UsbDeviceDescription({0, "Fake Corp", ""}), "Fake Corp");
    EXPECT_EQ(UsbDeviceDescription({0, "", "Label Printer"}), "Label Printer");
    EXPECT_EQ(UsbDeviceDescription({0, "", ""}), "");
}

} // namespace

// The port I/O driver service behind LptOpen and LptClose, against a service
// manager kept in memory.
#include <gtest/gtest.h>

#include "LinkFakes.h"

namespace {

// Runs PortIO's LptOpen and LptClose against InMemoryServiceManager and checks the service table,
// the manager connection and PortIO's own fields afterwards. A parameterised fixture covers three
// starting states of the Name service and requires that close restores what open found, also
// across repeated close-open-close rounds. The single tests each set one knob on the manager and
// check the recorded error text, the call log or the created service's configuration.
const std::string Name = PortIO::ServiceName;

// One starting state plus the expected state after LptOpen and after LptClose; name is returned by
// the generator of INSTANTIATE_TEST_SUITE_P and so becomes the test-name suffix.
struct ServiceRow {
    const char* name;
    bool installedBefore, runningBefore;
    bool installedAfterOpen, runningAfterOpen, connectedAfterOpen;
    bool installedAfterClose, runningAfterClose;
};

// In every row the state after close equals the state before open, while after open the service is
// installed, running and connected; NotInstalled goes from absent to running and back to absent.
const ServiceRow Rows[] = {
    {"NotInstalled", false, false, true, true, true, false, false},
    {"InstalledAndStopped", true, false, true, true, true, true, false},
    {"InstalledAndRunning", true, true, true, true, true, true, true},
};

class DriverServiceTable : public testing::TestWithParam<ServiceRow> {
protected:
    // io is a member, so it is built before SetUp runs; the service therefore enters the manager
    // after PortIO exists but before any LptOpen, and NotInstalled rows leave the table empty.
    void SetUp() override
    {
        if (GetParam().installedBefore)
            manager.install(Name, GetParam().runningBefore);
    }
    void ExpectState(bool installed, bool running)
    {
        EXPECT_EQ(manager.installed(Name), installed);
        EXPECT_EQ(manager.running(Name), running);
    }

    FakeRegisters registers;
    InMemoryServiceManager manager;
    // Declared after registers and manager, so both exist before io is constructed from references
    // to them.
    PortIO io{registers, manager};
};

TEST_P(DriverServiceTable, OpenAndCloseLeaveTheServiceAsFound)
{
    const ServiceRow& row = GetParam();
    EXPECT_TRUE(io.LptOpen(0x378));
    EXPECT_TRUE(io.IsWinNT);
    EXPECT_EQ(io.LptBase, 0x378);
    ExpectState(row.installedAfterOpen, row.runningAfterOpen);
    EXPECT_EQ(manager.connected, row.connectedAfterOpen);
    // The manager's connected flag and PortIO's ScmConnected must agree, and the connection stays
    // up until LptClose.
    EXPECT_EQ(io.ScmConnected(), row.connectedAfterOpen);

    EXPECT_TRUE(io.LptClose());
    ExpectState(row.installedAfterClose, row.runningAfterClose);
    EXPECT_FALSE(manager.connected);
}

TEST_P(DriverServiceTable, TheDialogsConnectSequenceEndsTheSameWayEveryTime)
{
    const ServiceRow& row = GetParam();
    for (int connect = 0; connect < 2; ++connect) {
        SCOPED_TRACE(connect);
        // Its result is not checked, since on the first round nothing has been opened yet.
        io.LptClose();  // every connect starts by closing
        EXPECT_TRUE(io.LptOpen(0x278));
        EXPECT_TRUE(io.LptClose());
        EXPECT_TRUE(io.LptOpen(0x278));
        ExpectState(row.installedAfterOpen, row.runningAfterOpen);
        EXPECT_TRUE(io.LptClose());
        ExpectState(row.installedAfterClose, row.runningAfterClose);
    }
    EXPECT_EQ(io.LptBase, 0x278);
}

INSTANTIATE_TEST_SUITE_P(States, DriverServiceTable, testing::ValuesIn(Rows),
                         [](const auto& info) { return info.param.name; });

TEST(DriverService, InstallsTheKernelDriverFromTheCurrentFolder)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    PortIO io(registers, manager);
    io.LptOpen(0x378);
    ASSERT_TRUE(manager.installed(Name));
    // The fake stores the whole ServiceConfig that Create received, so these are the exact values
    // PortIO passed; the binary path is the driver folder joined to the file name with a
    // backslash.
    const ServiceManager::ServiceConfig& config = manager.services.at(Name).config;
    EXPECT_EQ(config.displayName, "DriverLINX Port I/O Driver");
    EXPECT_EQ(config.access, 0x34u);
    EXPECT_EQ(config.serviceType, 1u);
    EXPECT_EQ(config.startType, 2u);
    EXPECT_EQ(config.errorControl, 1u);
    EXPECT_EQ(config.loadOrderGroup, "SST miniport drivers");
    EXPECT_EQ(config.binaryPath, io.DriverFolder + "\\DLPortIO.SYS");
    EXPECT_FALSE(io.DriverFolder.empty());
}

TEST(DriverService, TheFirstStopBeforeAnyConnectionFailsAndIsRecorded)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    manager.install(Name, true);
    PortIO io(registers, manager);
    io.LptOpen(0x378);
    // The service was already running, yet the stop PortIO tries first is recorded as failed and
    // the call log begins with Connect, so that stop never reached the manager; both Was flags
    // still capture the starting state.
    EXPECT_EQ(io.DriverLastError, "DriverStop: Error #6");
    EXPECT_EQ(manager.calls.front(), "Connect");  // the stop never reached the manager
    EXPECT_TRUE(io.DriverWasInstalled);
    EXPECT_TRUE(io.DriverWasRunning);
}

TEST(DriverService, RefusedCreateAccessRetriesWithoutIt)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    manager.refuseCreateAccess = PortIO::ErrorAccessDenied;
    manager.install(Name, false);
    PortIO io(registers, manager);
    io.LptOpen(0x378);
    // 0x17 has bit 0x02 set, which this fake refuses with ErrorAccessDenied; 0x15 is 0x17 without
    // that bit, so the second connect succeeds and the installed, stopped service is started.
    EXPECT_EQ(manager.connectAccesses, (std::vector<uint32_t>{0x17, 0x15}));
    EXPECT_TRUE(manager.running(Name));
}

TEST(DriverService, AStartThatFailsRemovesWhatItInstalledAndDisconnects)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    manager.startError = 577;
    PortIO io(registers, manager);
    EXPECT_TRUE(io.LptOpen(0x378));
    EXPECT_EQ(io.DriverLastError, "DriverStart: Error #577");
    EXPECT_FALSE(manager.installed(Name));
    EXPECT_FALSE(manager.connected);
    EXPECT_FALSE(io.ScmConnected());
}

TEST(DriverService, AConnectionThatFailsIsRecordedAndLeavesTheServiceAlone)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    manager.refuseCreateAccess = 1722;  // not an access refusal: no second try
    PortIO io(registers, manager);
    EXPECT_TRUE(io.LptOpen(0x378));
    EXPECT_EQ(io.DriverLastError, "ConnectSCM: Error #1722");
    // 1722 is not the access-denied code, so PortIO makes a single connect attempt and installs
    // nothing, yet LptOpen still returns true.
    EXPECT_EQ(manager.connectAccesses.size(), 1u);
    EXPECT_FALSE(manager.installed(Name));
}

TEST(DriverService, WithoutTheNtPlatformOnlyTheBaseChanges)
{
    FakeRegisters registers;
    InMemoryServiceManager manager;
    manager.nt = false;
    PortIO io(registers, manager);
    EXPECT_TRUE(io.LptOpen(0x378));
    EXPECT_TRUE(io.LptClose());
    EXPECT_TRUE(io.LptOpen(0x278));
    EXPECT_FALSE(io.IsWinNT);
    EXPECT_EQ(io.LptBase, 0x278);
    // With no NT platform no connect or service call is logged and no error text is set.
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_EQ(io.DriverLastError, "");
}

}  // namespace

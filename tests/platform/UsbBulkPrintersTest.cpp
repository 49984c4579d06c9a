// USB API mode over a table of devices standing in for the USB host: which
// devices count as printers, their index order, what is opened and claimed,
// and the bulk transfers with their time-outs.  Runs on Linux and, in the
// Windows build, under Wine, where no USB device can be emulated.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

#include "TestSupport.h"
#include "link/PortLink.h"
#include "platform/PortBackends.h"
#include "platform/UsbBulkPrinters.h"

namespace {

// These are the standard USB transfer-type, endpoint-address and interface-class codes. An
// endpoint address with bit 0x80 set is IN, which is the test transfer applies.
constexpr uint8_t Bulk = 0x02, Interrupt = 0x03;
constexpr uint8_t BulkIn = 0x81, BulkOut = 0x02;
constexpr uint8_t PrinterClass = 0x07, StorageClass = 0x08, HidClass = 0x03, VendorClass = 0xFF;

// Holds what the bus reports about a device without opening it, plus the string descriptors its
// claimed handle hands out by index.
struct FakeDevice {
    UsbDeviceInfo info;
    std::map<uint8_t, std::string> texts;  // its string descriptors
};

// The kernel's way of naming a place ("1-2", "2-1.3"), for the record.
std::string PlaceOf(const UsbDeviceInfo& device)
{
    // Joins the bus and the port path, so bus 2 with path {4, 1} gives "2-4.1". Claim also matches
    // devices by this name, so two devices at the same place cannot be told apart there.
    std::string name = std::to_string(device.bus) + "-";
    for (size_t i = 0; i < device.portPath.size(); ++i)
        name += (i ? "." : "") + std::to_string(device.portPath[i]);
    return name;
}

// What the host was asked to do, and what it answers; shared with the bus
// and the devices it claimed.
struct Host {
    // FakeUsbBus and FakeClaimedDevice take this lock on each call; the tests read the fields
    // directly once the calls have returned.
    std::mutex mutex;
    std::vector<FakeDevice> attached;
    // When set, the bus reports this text as the reason it cannot be used; open is expected to
    // fail with it before any claim.
    std::string unavailable;
    std::string refusal;               // a claim fails with it when set
    std::vector<std::string> events;   // "claim 1-4 0", "release 1-4"
    // One record per transfer call. The defaulted operator<=> also yields ==, which lets whole
    // vectors be compared in EXPECT_EQ.
    struct Transfer {
        uint8_t endpoint;
        int length;
        unsigned timeoutMs;
        auto operator<=>(const Transfer&) const = default;
    };
    std::vector<Transfer> transfers;
    // Collects the bytes of every OUT transfer, but only as many as each result's count says
    // reached the device.
    std::string written;
    std::optional<UsbTransferred> writeResult;  // otherwise all of it, at once
    std::deque<std::pair<UsbTransferEnd, std::string>> answers;  // otherwise a time-out with nothing
};

class FakeClaimedDevice final : public UsbClaimedDevice {
public:
    // The device is copied at claim time, so later edits to host->attached do not change an open
    // handle.
    FakeClaimedDevice(std::shared_ptr<Host> host, FakeDevice device) : host_(std::move(host)), device_(std::move(device))
    {
    }
    // Destroying the claimed device is the release, so the "release" events show exactly when the
    // backend drops a handle.
    ~FakeClaimedDevice() override
    {
        std::lock_guard lock(host_->mutex);
        host_->events.push_back("release " + PlaceOf(device_.info));
    }
    std::string text(uint8_t index) override
    {
        const auto it = device_.texts.find(index);
        return it == device_.texts.end() ? std::string() : it->second;
    }
    // Every call is logged first. An OUT transfer returns writeResult, or by default the whole
    // length completed. An IN transfer pops the next queued answer into data; with no answer
    // queued, it times out with 0 bytes.
    UsbTransferred transfer(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        std::lock_guard lock(host_->mutex);
        host_->transfers.push_back({endpoint, length, timeoutMs});
        if (!(endpoint & 0x80)) {
            const UsbTransferred result = host_->writeResult.value_or(UsbTransferred{UsbTransferEnd::Complete, length});
            host_->written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(result.count));
            return result;
        }
        if (host_->answers.empty())
            return {UsbTransferEnd::TimedOut, 0};
        const auto [end, bytes] = host_->answers.front();
        host_->answers.pop_front();
        EXPECT_LE(bytes.size(), static_cast<size_t>(length)) << "the device sent more than the buffer holds";
        std::copy(bytes.begin(), bytes.end(), data);
        return {end, static_cast<int>(bytes.size())};
    }

private:
    const std::shared_ptr<Host> host_;
    const FakeDevice device_;
};

class FakeUsbBus final : public UsbBus {
public:
    explicit FakeUsbBus(std::shared_ptr<Host> host) : host_(std::move(host)) {}

    std::string unavailable() override
    {
        std::lock_guard lock(host_->mutex);
        return host_->unavailable;
    }
    // Returns devices in attachment order, so the tests decide enumeration order independently of
    // the index order the backend must produce.
    std::vector<UsbDeviceInfo> devices() override
    {
        std::lock_guard lock(host_->mutex);
        std::vector<UsbDeviceInfo> infos;
        for (const FakeDevice& device : host_->attached)
            infos.push_back(device.info);
        return infos;
    }
    // The attempt is logged before the refusal check, so a refused claim still appears in events.
    // A place with no attached device fails with "gone".
    std::unique_ptr<UsbClaimedDevice> claim(const UsbDeviceInfo& wanted, int interfaceNumber,
                                            std::string& whyNot) override
    {
        std::lock_guard lock(host_->mutex);
        host_->events.push_back("claim " + PlaceOf(wanted) + " " + std::to_string(interfaceNumber));
        if (!host_->refusal.empty()) {
            whyNot = host_->refusal;
            return nullptr;
        }
        for (const FakeDevice& device : host_->attached)
            if (PlaceOf(device.info) == PlaceOf(wanted))
                return std::make_unique<FakeClaimedDevice>(host_, device);
        whyNot = "gone";
        return nullptr;
    }

private:
    const std::shared_ptr<Host> host_;
};

UsbInterfaceInfo Interface(uint8_t number, uint8_t kind, std::vector<UsbEndpointInfo> endpoints)
{
    return {number, kind, std::move(endpoints)};
}

// One bulk IN and one bulk OUT endpoint with 64-byte packets: the pair a printer interface needs
// in the cases below.
const std::vector<UsbEndpointInfo> BulkPair{{BulkIn, Bulk, 64}, {BulkOut, Bulk, 64}};

// Puts the device on bus 1 at a one-port path, with address port + 1 and string indexes 1 and 2.
// The maker and product fields are what the system reports unopened; texts are what the device
// answers once claimed.
FakeDevice Device(UsbDeviceId id, uint8_t port, std::vector<UsbInterfaceInfo> interfaces, std::string maker,
                  std::string product)
{
    FakeDevice device;
    device.info.id = id;
    device.info.bus = 1;
    device.info.portPath = {port};
    device.info.address = static_cast<uint8_t>(port + 1);
    device.info.configuration = 1;
    device.info.interfaces = std::move(interfaces);
    device.info.makerString = 1;
    device.info.productString = 2;
    device.info.maker = std::move(maker);
    device.info.product = std::move(product);
    device.texts = {{1, "Device Corp"}, {2, "Device " + device.info.product}};
    return device;
}

// The bus of the Linux umockdev tests: a storage stick, a vendor-specific
// printer, a keyboard, a printer-class printer and a serial adapter, in
// sockets 1 to 5.
constexpr UsbDeviceId StorageStick{0x1234, 0x1001};
constexpr UsbDeviceId VendorPrinter{0x1234, 0x5678};
constexpr UsbDeviceId Keyboard{0x1234, 0x1002};
constexpr UsbDeviceId LabelPrinter{0x1234, 0x2000};
constexpr UsbDeviceId SerialAdapter{0x1234, 0x1003};

std::vector<FakeDevice> MixedBus()
{
    // Its system strings are empty but its own descriptors are not, so the tests can tell which
    // source a listed name came from.
    FakeDevice vendorPrinter = Device(VendorPrinter, 2, {Interface(0, VendorClass, BulkPair)}, "", "");
    vendorPrinter.texts = {{1, "Fake Corp"}, {2, "Fake Printer"}};
    return {
        Device(StorageStick, 1, {Interface(0, StorageClass, BulkPair)}, "Fake Corp", "Fake Stick"),
        vendorPrinter,
        Device(Keyboard, 3, {Interface(0, HidClass, {{BulkIn, Interrupt, 8}})}, "Fake Corp", "Fake Keyboard"),
        Device(LabelPrinter, 4, {Interface(0, PrinterClass, BulkPair)}, "Fake Corp", "Fake Label Printer"),
        Device(SerialAdapter, 5, {Interface(0, VendorClass, BulkPair)}, "Fake Corp", "Fake Serial Adapter"),
    };
}

// Each test gets its own Host, shared by the backend's bus and the test, so a test can change what
// is attached or how transfers end between calls.
class UsbApiOverAHost : public testing::Test {
protected:
    void SetUp() override { host->attached = MixedBus(); }

    std::vector<std::string> Listed()
    {
        std::vector<std::string> listed;
        // Formats each listed printer as "index maker/product", for example "0 Fake Corp/Fake
        // Label Printer".
        for (const UsbApiDevice& device : usb.list())
            listed.push_back(std::to_string(device.index) + " " + device.maker + "/" + device.product);
        return listed;
    }
    int32_t Write(int32_t handle, std::string_view bytes)
    {
        return usb.write(handle, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    // One read of at most `count` bytes: its result and the bytes.
    std::pair<int32_t, std::string> Read(int32_t handle, int32_t count = 1000)
    {
        std::string buffer(static_cast<size_t>(count), '\0');
        const int32_t got = usb.read(handle, reinterpret_cast<uint8_t*>(buffer.data()), count);
        // A negative result is clamped for the resize, so the bytes come back empty while the
        // returned count still shows -1.
        buffer.resize(static_cast<size_t>(std::max(got, 0)));
        return {got, buffer};
    }
    // Opens the printer-class printer (index 0 when nothing is allowed) and forgets that step.
    int32_t OpenLabelPrinter()
    {
        const int32_t handle = usb.open(0);
        EXPECT_GT(handle, 0);
        // Clearing the log leaves only the claims and releases the test itself causes.
        host->events.clear();
        return handle;
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    UsbBulkPrinters usb{std::make_unique<FakeUsbBus>(host)};
};

struct AllowedCase {
    const char* name;
    // Lets gtest print the case by its name instead of its raw bytes; the same name also suffixes
    // the test name through the lambda below.
    friend void PrintTo(const AllowedCase& c, std::ostream* out) { *out << c.name; }
    std::vector<UsbDeviceId> allowed;
    std::vector<std::string> listed;
};

class WhatCountsAsAPrinter : public UsbApiOverAHost, public testing::WithParamInterface<AllowedCase> {};

TEST_P(WhatCountsAsAPrinter, OnlyPrintersAreListedInSocketOrderAndListingClaimsNothing)
{
    usb.setAllowedVendorDevices(GetParam().allowed);
    EXPECT_EQ(Listed(), GetParam().listed);
    // Listing must work from the reported descriptors alone, without claiming any device.
    EXPECT_EQ(host->events, std::vector<std::string>{});
}

// The vendor printer sits in socket 2, ahead of the label printer in socket 4, so allowing it
// takes index 0 and pushes the label printer to 1.
INSTANTIATE_TEST_SUITE_P(
    MixedBus, WhatCountsAsAPrinter,
    testing::Values(AllowedCase{"NothingAllowed", {}, {"0 Fake Corp/Fake Label Printer"}},
                    // Its socket comes first; the system has no strings for it until it has been opened.
                    AllowedCase{"TheVendorPrinter", {VendorPrinter}, {"0 /", "1 Fake Corp/Fake Label Printer"}},
                    AllowedCase{"TheSerialAdapter",
                                {SerialAdapter},
                                {"0 Fake Corp/Fake Label Printer", "1 Fake Corp/Fake Serial Adapter"}},
                    // Allowing a device does not make storage or a keyboard a printer.
                    AllowedCase{"StorageAndKeyboard", {StorageStick, Keyboard}, {"0 Fake Corp/Fake Label Printer"}},
                    AllowedCase{"AnIdNotAttached", {{0xFFFF, 0x0001}}, {"0 Fake Corp/Fake Label Printer"}}),
    [](const testing::TestParamInfo<AllowedCase>& info) { return info.param.name; });

struct InterfaceCase {
    const char* name;
    friend void PrintTo(const InterfaceCase& c, std::ostream* out) { *out << c.name; }
    std::vector<UsbInterfaceInfo> interfaces;
    bool allowed;
    // For example, PrinterBehindAKeyboard claims interface 1, skipping the keyboard's interface 0.
    int claimed;  // the interface claimed, -1 when it is no printer
};

class WhichInterface : public UsbApiOverAHost, public testing::WithParamInterface<InterfaceCase> {};

TEST_P(WhichInterface, APrinterNeedsABulkPairOnAPrinterOrAllowedVendorInterface)
{
    // Socket 1 on bus 1 gives the place "1-1" seen in the expected claim event.
    FakeDevice device = Device({0xABCD, 0x0001}, 1, GetParam().interfaces, "Maker", "Thing");
    host->attached = {device};
    if (GetParam().allowed)
        usb.setAllowedVendorDevices({device.info.id});
    const int32_t handle = usb.open(0);
    // When no interface qualifies, open fails, list is empty and no claim is tried, so the choice
    // rests on the descriptors alone.
    if (GetParam().claimed < 0) {
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(usb.lastOpenError(), "no printer there");
        EXPECT_EQ(usb.list().size(), 0u);
        EXPECT_EQ(host->events, std::vector<std::string>{});
        return;
    }
    EXPECT_GT(handle, 0);
    EXPECT_EQ(host->events, std::vector<std::string>{"claim 1-1 " + std::to_string(GetParam().claimed)});
}

// Each shape lacks a bulk IN: OutOnly has no IN at all, InterruptIn's IN is an interrupt endpoint,
// and both of TwoOuts' addresses have bit 0x80 clear.
const std::vector<UsbEndpointInfo> OutOnly{{BulkOut, Bulk, 64}};
const std::vector<UsbEndpointInfo> InterruptInBulkOut{{BulkIn, Interrupt, 64}, {BulkOut, Bulk, 64}};
const std::vector<UsbEndpointInfo> TwoOuts{{0x01, Bulk, 64}, {BulkOut, Bulk, 64}};

// StorageAllowed shows that allowing an id widens only vendor-class interfaces, not other classes.
INSTANTIATE_TEST_SUITE_P(
    Shapes, WhichInterface,
    testing::Values(InterfaceCase{"PrinterClass", {Interface(0, PrinterClass, BulkPair)}, false, 0},
                    InterfaceCase{"PrinterClassWithoutIn", {Interface(0, PrinterClass, OutOnly)}, false, -1},
                    InterfaceCase{"InterruptIn", {Interface(0, PrinterClass, InterruptInBulkOut)}, false, -1},
                    InterfaceCase{"TwoOuts", {Interface(0, PrinterClass, TwoOuts)}, false, -1},
                    InterfaceCase{"NoEndpoints", {Interface(0, PrinterClass, {})}, false, -1},
                    InterfaceCase{"PrinterBehindAKeyboard",
                                  {Interface(0, HidClass, {{BulkIn, Interrupt, 8}}), Interface(1, PrinterClass, BulkPair)},
                                  false,
                                  1},
                    InterfaceCase{"VendorAllowed", {Interface(0, VendorClass, BulkPair)}, true, 0},
                    InterfaceCase{"VendorNotAllowed", {Interface(0, VendorClass, BulkPair)}, false, -1},
                    InterfaceCase{"StorageAllowed", {Interface(0, StorageClass, BulkPair)}, true, -1},
                    // The first interface that qualifies is the one used.
                    InterfaceCase{"VendorBeforePrinter",
                                  {Interface(2, VendorClass, BulkPair), Interface(3, PrinterClass, BulkPair)},
                                  true,
                                  2}),
    [](const testing::TestParamInfo<InterfaceCase>& info) { return info.param.name; });

TEST_F(UsbApiOverAHost, PrintersAreIndexedByBusThenPortPathAndOnlyEightCount)
{
    struct Place {
        uint8_t bus;
        std::vector<uint8_t> path;
    };
    // Attached in an order unlike their places; 1-1.10 comes after 1-1.2 (numbers, not text).
    const std::vector<Place> places{{2, {1}}, {1, {1, 10}}, {1, {1, 2}}, {1, {3}}, {1, {1}},
                                    {3, {1}}, {2, {4, 1}},  {1, {2}},    {4, {1}}};
    // Nine printers, each named by its place. Sorting by bus, then path numbers compared one by
    // one, gives 1-1, 1-1.2, 1-1.10, 1-2, 1-3, 2-1, 2-4.1, 3-1, which fill indexes 0 to 7, while
    // 4-1 falls ninth and is not counted.
    host->attached.clear();
    for (const Place& place : places) {
        FakeDevice printer = Device(LabelPrinter, 0, {Interface(0, PrinterClass, BulkPair)}, "Fake Corp", "");
        printer.info.bus = place.bus;
        printer.info.portPath = place.path;
        printer.info.product = PlaceOf(printer.info);
        host->attached.push_back(printer);
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Fake Corp/1-1", "1 Fake Corp/1-1.2", "2 Fake Corp/1-1.10",
                                                  "3 Fake Corp/1-2", "4 Fake Corp/1-3", "5 Fake Corp/2-1",
                                                  "6 Fake Corp/2-4.1", "7 Fake Corp/3-1"}));
    // Index 6 is 2-4.1, and only that device is claimed.
    const int32_t handle = usb.open(6);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(host->events, std::vector<std::string>{"claim 2-4.1 0"});
    // The printer at 4-1 would be index 8, past the limit of eight, so open fails as if none were
    // there.
    EXPECT_EQ(usb.open(8), -1);
    EXPECT_EQ(usb.lastOpenError(), "no printer there");
}

TEST_F(UsbApiOverAHost, NothingButTheIndexedPrinterIsEverClaimed)
{
    usb.setAllowedVendorDevices({VendorPrinter});
    // With the vendor printer allowed there are printers at 0 and 1 only; out-of-range and
    // negative indexes fail without touching the bus.
    for (const int32_t index : {2, 7, 8, -1}) {
        EXPECT_EQ(usb.open(index), -1) << index;
        EXPECT_EQ(usb.lastOpenError(), "no printer there");
    }
    EXPECT_EQ(host->events, std::vector<std::string>{});

    const int32_t vendor = usb.open(0);
    const int32_t label = usb.open(1);
    EXPECT_GT(vendor, 0);
    EXPECT_GT(label, 0);
    EXPECT_NE(vendor, label);
    // Both handles stay open together, and each close releases only its own device, in the order
    // closed.
    usb.close(vendor);
    usb.close(label);
    EXPECT_EQ(host->events, (std::vector<std::string>{"claim 1-2 0", "claim 1-4 0", "release 1-2", "release 1-4"}));
}

TEST_F(UsbApiOverAHost, ARefusedOrUnavailableHostSaysWhy)
{
    host->refusal = "in use by another program";
    // The claim is attempted and fails, and the host's refusal text becomes the open error.
    EXPECT_EQ(usb.open(0), -1);
    EXPECT_EQ(usb.lastOpenError(), "in use by another program");

    host->unavailable = "libusb cannot start";
    host->events.clear();
    // An unavailable host fails the open before any claim, which is why the log stays empty.
    EXPECT_EQ(usb.open(0), -1);
    EXPECT_EQ(usb.lastOpenError(), "libusb cannot start");
    EXPECT_EQ(host->events, std::vector<std::string>{});

    host->refusal.clear();
    host->unavailable.clear();
    const int32_t handle = usb.open(0);
    EXPECT_GT(handle, 0);
    // A successful open clears the previous error text.
    EXPECT_EQ(usb.lastOpenError(), "");
}

TEST_F(UsbApiOverAHost, StringsTheSystemDoesNotTellAreTheDevicesOwnOnceOpened)
{
    usb.setAllowedVendorDevices({VendorPrinter});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 /", "1 Fake Corp/Fake Label Printer"}));
    // Opening claims the device and reads its descriptors. After that, its own maker and product
    // fill in the names the system left empty.
    usb.close(usb.open(0));
    usb.close(usb.open(1));
    // The system's strings stay first; the device's fill in only what it left out.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 Fake Corp/Fake Printer", "1 Fake Corp/Fake Label Printer"}));
    // Another device in that socket is another printer.
    host->attached[1].info.address = 40;
    EXPECT_EQ(Listed(), (std::vector<std::string>{"0 /", "1 Fake Corp/Fake Label Printer"}));
}

TEST_F(UsbApiOverAHost, WritesGoToTheOutEndpointWithTheWriteTimeOutInSeconds)
{
    const int32_t handle = OpenLabelPrinter();
    // Before any setTimeouts, a write uses 5000 ms.
    EXPECT_EQ(Write(handle, "\x02k"), 2);
    // The third argument is the write time-out in seconds, so 120 becomes 120000 ms. A 0 becomes
    // 1000 ms rather than no limit, and an empty write returns 0 without any transfer.
    usb.setTimeouts(handle, 50, 120);
    EXPECT_EQ(Write(handle, "page"), 4);
    usb.setTimeouts(handle, 0, 0);  // never "wait forever"
    EXPECT_EQ(Write(handle, "x"), 1);
    EXPECT_EQ(Write(handle, ""), 0);
    EXPECT_EQ(host->written, "\x02kpagex");
    EXPECT_EQ(host->transfers, (std::vector<Host::Transfer>{{BulkOut, 2, 5000}, {BulkOut, 4, 120000},
                                                            {BulkOut, 1, 1000}}));
}

struct WriteCase {
    const char* name;
    friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
    UsbTransferred result;
    // The count that reached the device is returned even after a time-out or failure; -1 comes
    // only when nothing at all went.
    int32_t returned;
};

class WriteOutcome : public UsbApiOverAHost, public testing::WithParamInterface<WriteCase> {};

TEST_P(WriteOutcome, ReportsWhatReachedTheDevice)
{
    const int32_t handle = OpenLabelPrinter();
    host->writeResult = GetParam().result;
    EXPECT_EQ(Write(handle, "abcdef"), GetParam().returned);
}

INSTANTIATE_TEST_SUITE_P(Results, WriteOutcome,
                         testing::Values(WriteCase{"All", {UsbTransferEnd::Complete, 6}, 6},
                                         WriteCase{"PartBeforeTheTimeOut", {UsbTransferEnd::TimedOut, 3}, 3},
                                         WriteCase{"NothingBeforeTheTimeOut", {UsbTransferEnd::TimedOut, 0}, -1},
                                         WriteCase{"PartThenFailed", {UsbTransferEnd::Failed, 2}, 2},
                                         WriteCase{"Failed", {UsbTransferEnd::Failed, 0}, -1}),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

struct ReadCase {
    const char* name;
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
    UsbTransferEnd end;
    std::string sent;
    int32_t returned;
};

class ReadOutcome : public UsbApiOverAHost, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadOutcome, GivesWhatTheDeviceSentAndFailsOnlyWhenItFailedWithNothing)
{
    const int32_t handle = OpenLabelPrinter();
    // Each case queues one answer. The read returns -1 only for a failure that brought no bytes; a
    // time-out with nothing gives 0.
    host->answers = {{GetParam().end, GetParam().sent}};
    const auto [got, bytes] = Read(handle);
    EXPECT_EQ(got, GetParam().returned);
    EXPECT_EQ(bytes, GetParam().returned > 0 ? GetParam().sent : "");
}

INSTANTIATE_TEST_SUITE_P(Results, ReadOutcome,
                         testing::Values(ReadCase{"Answer", UsbTransferEnd::Complete, "Y", 1},
                                         ReadCase{"Nothing", UsbTransferEnd::TimedOut, "", 0},
                                         ReadCase{"PartBeforeTheTimeOut", UsbTransferEnd::TimedOut, "ab", 2},
                                         ReadCase{"PartThenFailed", UsbTransferEnd::Failed, "abc", 3},
                                         ReadCase{"Failed", UsbTransferEnd::Failed, "", -1}),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(UsbApiOverAHost, ReadsAskForWholePacketsWithTheReadTimeOutAndKeepTheRest)
{
    const int32_t handle = OpenLabelPrinter();
    // The second argument is the read time-out, 50 ms, which every IN transfer below carries.
    usb.setTimeouts(handle, 50, 5);
    std::string answer;
    for (int i = 0; i < 100; ++i)
        answer += static_cast<char>('A' + i % 26);
    host->answers = {{UsbTransferEnd::Complete, answer.substr(0, 40)}, {UsbTransferEnd::Complete, answer.substr(40)}};

    // Read(10) asks for one whole 64-byte packet and gets 40 bytes. It returns 10 and keeps 30.
    // The next Read(100) returns those 30 without a transfer. The third asks for 128 bytes, 100
    // rounded up to two packets, and gets 60. The last asks for 128 again and times out with 0.
    EXPECT_EQ(Read(handle, 10), std::make_pair(10, answer.substr(0, 10)));
    EXPECT_EQ(Read(handle, 100), std::make_pair(30, answer.substr(10, 30)));  // the rest of that packet, no transfer
    EXPECT_EQ(Read(handle, 100), std::make_pair(60, answer.substr(40)));
    EXPECT_EQ(Read(handle, 100), std::make_pair(0, std::string()));
    EXPECT_EQ(host->transfers, (std::vector<Host::Transfer>{{BulkIn, 64, 50}, {BulkIn, 128, 50}, {BulkIn, 128, 50}}));
}

TEST_F(UsbApiOverAHost, AClosedHandleIsReleasedAndRefusesTransfers)
{
    const int32_t handle = OpenLabelPrinter();
    usb.close(handle);
    EXPECT_EQ(host->events, std::vector<std::string>{"release 1-4"});
    // After close, both write and read fail without any transfer, and a second close releases
    // nothing.
    EXPECT_EQ(Write(handle, "x"), -1);
    EXPECT_EQ(Read(handle).first, -1);
    usb.close(handle);
    EXPECT_EQ(host->events.size(), 1u);
    EXPECT_EQ(host->transfers, std::vector<Host::Transfer>{});
}

// The port link on this backend, as the programs use it.
class UsbApiLink : public testing::Test {
protected:
    // Builds a PortLink whose USB backend is a UsbBulkPrinters over the fake bus, then opens USB
    // number 0, which is the label printer since no vendor device is allowed. The test sets
    // PortType and PortOpen itself after Open.
    void SetUp() override
    {
        host->attached = MixedBus();
        PortBackends backends;
        backends.usbApi = std::make_unique<UsbBulkPrinters>(std::make_unique<FakeUsbBus>(host));
        link = std::make_unique<PortLink>(std::move(backends));
        PortChoice first;
        first.type = PortUsbApi;
        first.usbNumber = 0;
        ASSERT_TRUE(link->Open(first));
        link->PortType = PortUsbApi;
        link->PortOpen = true;
        // The log is cleared so each test sees only the releases its own calls cause.
        host->events.clear();
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::unique_ptr<PortLink> link;
};

TEST_F(UsbApiLink, AnAnswerIsReadAndAFailingReadEndsTheConnection)
{
    host->answers = {{UsbTransferEnd::Complete, "Y"}, {UsbTransferEnd::Failed, ""}};
    ASSERT_TRUE(link->PortWrite(ByteView("\x02k")));
    EXPECT_EQ(host->written, "\x02k");
    EXPECT_EQ(link->PortRead(), "Y");
    EXPECT_TRUE(link->PortOpen);

    // A failed read with no bytes makes PortRead return an empty string, mark the port closed,
    // reset UsbHandle to -1 and release the device.
    EXPECT_EQ(link->PortRead(), "");
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->UsbHandle, -1);
    EXPECT_EQ(host->events, std::vector<std::string>{"release 1-4"});
}

TEST_F(UsbApiLink, AShortWriteEndsTheConnection)
{
    // Only 5 of the 11 bytes go before the time-out. The backend reports 5, but PortWrite treats
    // the short count as failure and closes the connection.
    host->writeResult = UsbTransferred{UsbTransferEnd::TimedOut, 5};
    EXPECT_FALSE(link->PortWrite(ByteView("SHORT write")));
    EXPECT_FALSE(link->PortOpen);
    EXPECT_EQ(link->UsbHandle, -1);
    EXPECT_EQ(host->events, std::vector<std::string>{"release 1-4"});
}

}  // namespace

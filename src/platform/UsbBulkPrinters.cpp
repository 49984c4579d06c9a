/*
 * Finds USB printers from their cached descriptors and runs bulk transfers to them by handle.
 * PrinterInterface and BulkEndpoints pick each device's printer interface, and printers() sorts
 * the matches by place and keeps the first MaxDevices; list and open both index into that order.
 * open claims the interface through the bus and files a shared Device under a new handle. write,
 * read and setTimeouts reach that Device through find, so it lives on after close until the last
 * transfer holding it ends. mutex_ guards the handle map, the allowed list, the last error and the
 * strings read at open, while each Device has its own read lock.
 */
#include "platform/UsbBulkPrinters.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int DefaultReadTimeoutMs = 5;
constexpr int DefaultWriteTimeoutMs = 5000;
constexpr uint8_t PrinterClass = 0x07;
constexpr uint8_t VendorSpecificClass = 0xFF;
constexpr uint8_t TransferTypeMask = 0x03, BulkTransfer = 0x02;
constexpr uint8_t DirectionIn = 0x80;

// Where a printer talks bulk.
struct BulkInterface {
    // Stays -1 unless the interface has both a bulk IN and a bulk OUT endpoint; callers read -1 as
    // no printer.
    int number = -1;
    uint8_t out = 0;
    uint8_t in = 0;
    uint16_t inPacketSize = 0;
};

BulkInterface BulkEndpoints(const UsbInterfaceInfo& interface)
{
    BulkInterface found;
    for (const UsbEndpointInfo& endpoint : interface.endpoints) {
        // Only bulk endpoints count, and among them the first IN and the first OUT in descriptor
        // order win.
        if ((endpoint.attributes & TransferTypeMask) != BulkTransfer)
            continue;
        if (endpoint.address & DirectionIn) {
            if (!found.in) {
                found.in = endpoint.address;
                // Keeps the low 11 bits of maxPacketSize as the packet size that read() rounds its
                // requests to.
                found.inPacketSize = endpoint.maxPacketSize & 0x7FF;
            }
        } else if (!found.out) {
            found.out = endpoint.address;
        }
    }
    if (found.in && found.out)
        found.number = interface.number;
    return found;
}

// The interface a printer is used through; none (number -1) for every
// other device, whatever endpoints it has.
BulkInterface PrinterInterface(const UsbDeviceInfo& device, const std::vector<UsbDeviceId>& allowed)
{
    const bool vendorAllowed = std::ranges::find(allowed, device.id) != allowed.end();
    for (const UsbInterfaceInfo& interface : device.interfaces) {
        const uint8_t kind = interface.interfaceClass;
        // A printer-class interface always qualifies, but a vendor-specific one qualifies only
        // when the device's id is in the allowed list; the first qualifying interface with both
        // endpoints is used.
        if (kind != PrinterClass && !(kind == VendorSpecificClass && vendorAllowed))
            continue;
        if (const BulkInterface found = BulkEndpoints(interface); found.number >= 0)
            return found;
    }
    return {};
}

// Raises zero or negative values to one unit before scaling, so a write time-out of 0 s becomes
// 1000 ms and a read time-out of -5 ms becomes 1 ms.
int ClampedTimeout(int value, int scale)
{
    // USB stacks read 0 as "wait forever".
    return std::max(value, 1) * scale;
}

}  // namespace

struct UsbBulkPrinters::Printer {
    UsbDeviceInfo device;
    BulkInterface bulk;
    // Orders printers by bus, then port path, then address; the address also keys the strings read
    // at open, so a re-plugged device no longer matches its old strings.
    Place place() const { return {device.bus, device.portPath, device.address}; }
};

struct UsbBulkPrinters::Device {
    Device(std::unique_ptr<UsbClaimedDevice> c, BulkInterface b) : claimed(std::move(c)), bulk(b) {}

    const std::unique_ptr<UsbClaimedDevice> claimed;
    const BulkInterface bulk;
    // Atomic so that setTimeouts can change them while another thread is inside a transfer.
    std::atomic<int> readTimeoutMs{DefaultReadTimeoutMs};
    std::atomic<int> writeTimeoutMs{DefaultWriteTimeoutMs};

    // A read asks for whole packets; what the caller has no room for waits here.
    std::mutex readMutex;
    std::vector<uint8_t> unread;
    // An offset equal to the size of unread means everything has been handed out, and the next
    // read fetches again.
    size_t unreadOffset = 0;
};

UsbBulkPrinters::UsbBulkPrinters(std::unique_ptr<UsbBus> bus)
    : bus_(std::move(bus))
{
}

UsbBulkPrinters::~UsbBulkPrinters()
{
    // Released before the bus they came from goes.
    devices_.clear();
}

// Copies the shared pointer under the lock, so the caller keeps the Device alive even if close
// removes it meanwhile; it returns null for an unknown handle.
std::shared_ptr<UsbBulkPrinters::Device> UsbBulkPrinters::find(int32_t handle)
{
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
}

void UsbBulkPrinters::setAllowedVendorDevices(std::vector<UsbDeviceId> ids)
{
    std::lock_guard lock(mutex_);
    allowed_ = std::move(ids);
}

std::vector<UsbBulkPrinters::Printer> UsbBulkPrinters::printers() const
{
    std::vector<Printer> found;
    for (UsbDeviceInfo& device : bus_->devices())
        if (const BulkInterface bulk = PrinterInterface(device, allowed_); bulk.number >= 0)
            found.push_back({std::move(device), bulk});
    // Sorting before truncating ties an index to the socket: the eight lowest places get indexes 0
    // to 7.
    std::ranges::sort(found, [](const Printer& a, const Printer& b) { return a.place() < b.place(); });
    if (found.size() > static_cast<size_t>(MaxDevices))
        found.resize(MaxDevices);
    return found;
}

std::vector<UsbApiDevice> UsbBulkPrinters::list()
{
    std::lock_guard lock(mutex_);
    std::vector<UsbApiDevice> listed;
    for (const Printer& printer : printers()) {
        UsbApiDevice entry{static_cast<int32_t>(listed.size()), printer.device.maker, printer.device.product};
        // Strings read at an earlier open fill in only what the system left empty.
        if (const auto read = stringsRead_.find(printer.place()); read != stringsRead_.end()) {
            if (entry.maker.empty())
                entry.maker = read->second.maker;
            if (entry.product.empty())
                entry.product = read->second.product;
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

int32_t UsbBulkPrinters::open(int32_t index)
{
    std::lock_guard lock(mutex_);
    // A bus-wide failure is reported before any index check, with its own reason.
    if (std::string why = bus_->unavailable(); !why.empty()) {
        lastOpenError_ = std::move(why);
        return -1;
    }
    // This default reason stays when the index is out of range or empty; open(Printer) overwrites
    // it through claim or clears it on success.
    lastOpenError_ = "no printer there";
    if (index < 0 || index >= MaxDevices)
        return -1;
    const std::vector<Printer> found = printers();
    return static_cast<size_t>(index) < found.size() ? open(found[static_cast<size_t>(index)]) : -1;
}

int32_t UsbBulkPrinters::open(const Printer& printer)
{
    std::unique_ptr<UsbClaimedDevice> claimed = bus_->claim(printer.device, printer.bulk.number, lastOpenError_);
    if (!claimed)
        return -1;
    // Read through the claimed device and kept for list(), which can then name printers the system
    // does not describe.
    stringsRead_[printer.place()] = {claimed->text(printer.device.makerString),
                                     claimed->text(printer.device.productString)};
    lastOpenError_.clear();
    // Handles run from 1 to 0x7FFFFFFE and then wrap: from 0x7FFFFFFE the next is 0x7FFFFFFE %
    // 0x7FFFFFFE + 1 = 1, so a handle is never 0 or negative.
    lastHandle_ = lastHandle_ % 0x7FFFFFFE + 1;
    devices_[lastHandle_] = std::make_shared<Device>(std::move(claimed), printer.bulk);
    return lastHandle_;
}

std::string UsbBulkPrinters::lastOpenError()
{
    std::lock_guard lock(mutex_);
    return lastOpenError_;
}

void UsbBulkPrinters::close(int32_t handle)
{
    std::shared_ptr<Device> closing;
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(handle);
        if (it == devices_.end())
            return;
        // Moved out so that the Device is destroyed, and its interface released, only after the
        // lock is dropped.
        closing = std::move(it->second);
        devices_.erase(it);
    }
    // Released here, or by a transfer still running on another thread when it ends.
}

void UsbBulkPrinters::setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout)
{
    if (const std::shared_ptr<Device> device = find(handle)) {
        device->readTimeoutMs.store(ClampedTimeout(readTimeout, 1));
        // The write time-out arrives in seconds, hence the scale of 1000.
        device->writeTimeoutMs.store(ClampedTimeout(writeTimeout, 1000));
    }
}

int32_t UsbBulkPrinters::write(int32_t handle, const uint8_t* data, int32_t count)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device || count < 0)
        return -1;
    if (count == 0)
        return 0;
    const UsbTransferred done = device->claimed->transfer(device->bulk.out, const_cast<uint8_t*>(data), count,
                                                          static_cast<unsigned>(device->writeTimeoutMs.load()));
    // A partial transfer returns its byte count even after a time-out or failure; -1 only when
    // nothing moved and it did not complete.
    return done.end == UsbTransferEnd::Complete || done.count > 0 ? done.count : -1;
}

int32_t UsbBulkPrinters::read(int32_t handle, uint8_t* buffer, int32_t count)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device || count < 0)
        return -1;
    // Serializes readers of one device so two reads never fetch into the same buffer; writes do
    // not take this lock.
    std::lock_guard lock(device->readMutex);
    std::vector<uint8_t>& unread = device->unread;
    if (device->unreadOffset == unread.size()) {
        // Whole packets, so a device that sends more than asked for overflows nothing.
        const size_t packet = std::max<size_t>(device->bulk.inPacketSize, 1);
        // For count 10 and a packet size of 64, (10 + 63) / 64 * 64 = 64 bytes are requested. A
        // count of 0 still asks for one packet, and a packet size of 0 counts as 1, so the request
        // equals count.
        unread.resize((static_cast<size_t>(std::max(count, 1)) + packet - 1) / packet * packet);
        const UsbTransferred done =
            device->claimed->transfer(device->bulk.in, unread.data(), static_cast<int>(unread.size()),
                                      static_cast<unsigned>(device->readTimeoutMs.load()));
        // Shrinks the buffer to what arrived, clamped to its capacity, so a negative count leaves
        // it empty for the next read.
        unread.resize(static_cast<size_t>(std::clamp(done.count, 0, static_cast<int>(unread.size()))));
        device->unreadOffset = 0;
        // A failure that still moved bytes delivers them; a time-out with none returns 0 below.
        if (done.end == UsbTransferEnd::Failed && done.count <= 0)
            return -1;
    }
    // The rest stays buffered, and later reads skip the transfer until it is used up.
    const size_t given = std::min(static_cast<size_t>(count), unread.size() - device->unreadOffset);
    std::memcpy(buffer, unread.data() + device->unreadOffset, given);
    device->unreadOffset += given;
    return static_cast<int32_t>(given);
}

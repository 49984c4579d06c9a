#include "platform/LibusbApi.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/UsbSysfs.h"
#include "texts/Texts.h"

namespace {

constexpr int DefaultReadTimeoutMs = 5;
constexpr int DefaultWriteTimeoutMs = 5000;
constexpr uint8_t PrinterClass = 0x07;
constexpr uint8_t VendorSpecificClass = 0xFF;
// The kernel's USB printer driver: the only one ever detached.
constexpr std::string_view PrinterDriver = "usblp";
// What sysfs names as the driver while a program holds the interface through usbfs.
constexpr std::string_view ProgramDriver = "usbfs";

// Where a printer talks bulk.
struct BulkInterface {
    int configuration = 0;
    int number = -1;
    uint8_t out = 0;
    uint8_t in = 0;
    uint16_t inPacketSize = 0;
};

BulkInterface BulkEndpoints(const libusb_interface_descriptor& setting)
{
    BulkInterface found;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
        if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
            continue;
        if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
            if (!found.in) {
                found.in = endpoint.bEndpointAddress;
                found.inPacketSize = endpoint.wMaxPacketSize & 0x7FF;
            }
        } else if (!found.out) {
            found.out = endpoint.bEndpointAddress;
        }
    }
    if (found.in && found.out)
        found.number = setting.bInterfaceNumber;
    return found;
}

// The interface a printer is used through; none (number -1) for every
// other device, whatever endpoints it has.
BulkInterface PrinterInterface(const libusb_device_descriptor& device, const libusb_config_descriptor& config,
                               const std::vector<UsbDeviceId>& allowed)
{
    const bool vendorAllowed = std::ranges::find(allowed, UsbDeviceId{device.idVendor, device.idProduct})
                            != allowed.end();
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        const uint8_t kind = setting.bInterfaceClass;
        if (kind != PrinterClass && !(kind == VendorSpecificClass && vendorAllowed))
            continue;
        BulkInterface found = BulkEndpoints(setting);
        if (found.number >= 0) {
            found.configuration = config.bConfigurationValue;
            return found;
        }
    }
    return {};
}

int ClampedTimeout(int value, int scale)
{
    // libusb reads 0 as "wait forever".
    return std::max(value, 1) * scale;
}

std::string InUseBy(const std::string& driver)
{
    if (driver == ProgramDriver)
        return std::string(Texts::InUseByAnotherProgram);
    return driver.empty() ? "in use by a kernel driver" : "in use by the kernel's " + driver + " driver";
}

std::string StringDescriptor(libusb_device_handle* handle, uint8_t index)
{
    unsigned char text[256];
    const int length = index ? libusb_get_string_descriptor_ascii(handle, index, text, sizeof text) : 0;
    return length > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)) : std::string();
}

}  // namespace

struct LibusbBulkDevices::Printer {
    libusb_device* device;
    libusb_device_descriptor descriptor;
    BulkInterface bulk;
    Place place;
    std::string sysfsName;
};

struct LibusbBulkDevices::Device {
    Device(libusb_device_handle* h, BulkInterface b, bool d) : handle(h), bulk(b), detachedPrinterDriver(d) {}
    ~Device()
    {
        libusb_release_interface(handle, bulk.number);
        if (detachedPrinterDriver)
            libusb_attach_kernel_driver(handle, bulk.number);
        libusb_close(handle);
    }

    libusb_device_handle* const handle;
    const BulkInterface bulk;
    const bool detachedPrinterDriver;
    std::atomic<int> readTimeoutMs{DefaultReadTimeoutMs};
    std::atomic<int> writeTimeoutMs{DefaultWriteTimeoutMs};

    // A read asks for whole packets; what the caller has no room for waits here.
    std::mutex readMutex;
    std::vector<uint8_t> unread;
    size_t unreadOffset = 0;
};

LibusbBulkDevices::LibusbBulkDevices() = default;

LibusbBulkDevices::~LibusbBulkDevices()
{
    devices_.clear();
    if (context_)
        libusb_exit(context_);
}

libusb_context* LibusbBulkDevices::context()
{
    if (!started_) {
        started_ = true;
        if (libusb_init(&context_) != 0)
            context_ = nullptr;
    }
    return context_;
}

std::shared_ptr<LibusbBulkDevices::Device> LibusbBulkDevices::find(int32_t handle)
{
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
}

void LibusbBulkDevices::setAllowedVendorDevices(std::vector<UsbDeviceId> ids)
{
    std::lock_guard lock(mutex_);
    allowed_ = std::move(ids);
}

std::vector<LibusbBulkDevices::Printer> LibusbBulkDevices::printers(libusb_device* const* list, long count) const
{
    std::vector<Printer> found;
    for (long i = 0; i < count; ++i) {
        libusb_device* device = list[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0)
            continue;
        // Both read the descriptors the kernel cached: no device is opened.
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0
            && libusb_get_config_descriptor(device, 0, &config) != 0)
            continue;
        const BulkInterface bulk = PrinterInterface(descriptor, *config, allowed_);
        libusb_free_config_descriptor(config);
        if (bulk.number < 0)
            continue;
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
        std::vector<uint8_t> path(ports, ports + std::max(depth, 0));
        const uint8_t bus = libusb_get_bus_number(device);
        found.push_back({device, descriptor, bulk, {bus, path, libusb_get_device_address(device)},
                         UsbSysfsName(bus, path)});
    }
    std::sort(found.begin(), found.end(), [](const Printer& a, const Printer& b) { return a.place < b.place; });
    if (found.size() > static_cast<size_t>(MaxDevices))
        found.resize(MaxDevices);
    return found;
}

std::vector<UsbApiDevice> LibusbBulkDevices::list()
{
    std::lock_guard lock(mutex_);
    libusb_context* usb = context();
    libusb_device** list = nullptr;
    const ssize_t count = usb ? libusb_get_device_list(usb, &list) : -1;
    if (count < 0)
        return {};
    std::vector<UsbApiDevice> listed;
    for (const Printer& printer : printers(list, count)) {
        UsbApiDevice entry{static_cast<int32_t>(listed.size()), UsbSysfsAttribute(printer.sysfsName, "manufacturer"),
                           UsbSysfsAttribute(printer.sysfsName, "product")};
        if (const auto read = stringsRead_.find(printer.place); read != stringsRead_.end()) {
            if (entry.maker.empty())
                entry.maker = read->second.maker;
            if (entry.product.empty())
                entry.product = read->second.product;
        }
        listed.push_back(std::move(entry));
    }
    libusb_free_device_list(list, 1);
    return listed;
}

int32_t LibusbBulkDevices::open(int32_t index)
{
    std::lock_guard lock(mutex_);
    lastOpenError_ = "no printer there";
    libusb_context* usb = context();
    if (!usb) {
        lastOpenError_ = "libusb cannot start";
        return -1;
    }
    if (index < 0 || index >= MaxDevices)
        return -1;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(usb, &list);
    if (count < 0)
        return -1;
    const std::vector<Printer> found = printers(list, count);
    const int32_t result = static_cast<size_t>(index) < found.size() ? open(found[static_cast<size_t>(index)]) : -1;
    libusb_free_device_list(list, 1);
    return result;
}

int32_t LibusbBulkDevices::open(const Printer& printer)
{
    const BulkInterface bulk = printer.bulk;
    const auto driver = [&] { return UsbInterfaceDriver(printer.sysfsName, bulk.configuration, bulk.number); };
    // Another driver's device is refused before it is even opened.
    if (const std::string holder = driver(); !holder.empty() && holder != PrinterDriver) {
        lastOpenError_ = InUseBy(holder);
        return -1;
    }
    libusb_device_handle* handle = nullptr;
    if (const int error = libusb_open(printer.device, &handle); error != 0) {
        lastOpenError_ = error == LIBUSB_ERROR_ACCESS ? "no permission to use its device node (see README: Permissions)"
                                                      : std::string("cannot open it: ") + libusb_strerror(error);
        return -1;
    }
    bool detached = false;
    if (libusb_kernel_driver_active(handle, bulk.number) == 1) {
        // Looked at again: a driver may have been bound since the check above.
        const std::string holder = driver();
        if (holder != PrinterDriver) {
            lastOpenError_ = InUseBy(holder);
            libusb_close(handle);
            return -1;
        }
        if (const int error = libusb_detach_kernel_driver(handle, bulk.number); error != 0) {
            lastOpenError_ = std::string("cannot detach the kernel's printer driver: ") + libusb_strerror(error);
            libusb_close(handle);
            return -1;
        }
        detached = true;
    }
    if (const int error = libusb_claim_interface(handle, bulk.number); error != 0) {
        lastOpenError_ = error == LIBUSB_ERROR_BUSY ? InUseBy(std::string(ProgramDriver))
                                                    : std::string("cannot claim it: ") + libusb_strerror(error);
        if (detached)
            libusb_attach_kernel_driver(handle, bulk.number);
        libusb_close(handle);
        return -1;
    }
    stringsRead_[printer.place] = {StringDescriptor(handle, printer.descriptor.iManufacturer),
                                   StringDescriptor(handle, printer.descriptor.iProduct)};
    lastOpenError_.clear();
    lastHandle_ = lastHandle_ % 0x7FFFFFFE + 1;
    devices_[lastHandle_] = std::make_shared<Device>(handle, bulk, detached);
    return lastHandle_;
}

std::string LibusbBulkDevices::lastOpenError()
{
    std::lock_guard lock(mutex_);
    return lastOpenError_;
}

void LibusbBulkDevices::close(int32_t handle)
{
    std::shared_ptr<Device> closing;
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(handle);
        if (it == devices_.end())
            return;
        closing = std::move(it->second);
        devices_.erase(it);
    }
    // Released here, or by a transfer still running on another thread when it ends.
}

void LibusbBulkDevices::setTimeouts(int32_t handle, int32_t readTimeout, int32_t writeTimeout)
{
    if (const std::shared_ptr<Device> device = find(handle)) {
        device->readTimeoutMs.store(ClampedTimeout(readTimeout, 1));
        device->writeTimeoutMs.store(ClampedTimeout(writeTimeout, 1000));
    }
}

int32_t LibusbBulkDevices::write(int32_t handle, const uint8_t* data, int32_t count)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device || count < 0)
        return -1;
    if (count == 0)
        return 0;
    int transferred = 0;
    const int result = libusb_bulk_transfer(device->handle, device->bulk.out, const_cast<uint8_t*>(data), count,
                                            &transferred, static_cast<unsigned>(device->writeTimeoutMs.load()));
    return result == 0 || transferred > 0 ? transferred : -1;
}

int32_t LibusbBulkDevices::read(int32_t handle, uint8_t* buffer, int32_t count)
{
    const std::shared_ptr<Device> device = find(handle);
    if (!device || count < 0)
        return -1;
    std::lock_guard lock(device->readMutex);
    std::vector<uint8_t>& unread = device->unread;
    if (device->unreadOffset == unread.size()) {
        // Whole packets, so a device that sends more than asked for overflows nothing.
        const size_t packet = std::max<size_t>(device->bulk.inPacketSize, 1);
        unread.resize((static_cast<size_t>(std::max(count, 1)) + packet - 1) / packet * packet);
        int transferred = 0;
        const int result = libusb_bulk_transfer(device->handle, device->bulk.in, unread.data(),
                                                static_cast<int>(unread.size()), &transferred,
                                                static_cast<unsigned>(device->readTimeoutMs.load()));
        unread.resize(static_cast<size_t>(std::max(transferred, 0)));
        device->unreadOffset = 0;
        if (result != 0 && result != LIBUSB_ERROR_TIMEOUT && transferred <= 0)
            return -1;
    }
    const size_t given = std::min(static_cast<size_t>(count), unread.size() - device->unreadOffset);
    std::memcpy(buffer, unread.data() + device->unreadOffset, given);
    device->unreadOffset += given;
    return static_cast<int32_t>(given);
}

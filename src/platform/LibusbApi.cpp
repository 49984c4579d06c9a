#include "platform/LibusbApi.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

constexpr int DefaultReadTimeoutMs = 5;
constexpr int DefaultWriteTimeoutMs = 5000;

// Where a qualifying device talks bulk.
struct BulkInterface {
    int number = -1;
    uint8_t out = 0;
    uint8_t in = 0;
    uint16_t inPacketSize = 0;
};

BulkInterface FindBulkInterface(const libusb_config_descriptor& config)
{
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        if (setting.bInterfaceClass == LIBUSB_CLASS_HUB)
            continue;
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
        if (found.in && found.out) {
            found.number = setting.bInterfaceNumber;
            return found;
        }
    }
    return {};
}

struct Candidate {
    libusb_device* device;
    BulkInterface bulk;
    std::tuple<uint8_t, std::vector<uint8_t>, uint8_t> place;  // bus, port path, address
};

// The qualifying devices in index order.  The list must outlive the result.
std::vector<Candidate> QualifyingDevices(libusb_device** list, ssize_t count)
{
    std::vector<Candidate> candidates;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* device = list[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0 || descriptor.bDeviceClass == LIBUSB_CLASS_HUB)
            continue;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0
            && libusb_get_config_descriptor(device, 0, &config) != 0)
            continue;
        const BulkInterface bulk = FindBulkInterface(*config);
        libusb_free_config_descriptor(config);
        if (bulk.number < 0)
            continue;
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
        std::vector<uint8_t> path(ports, ports + std::max(depth, 0));
        candidates.push_back({device, bulk, {libusb_get_bus_number(device), path, libusb_get_device_address(device)}});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.place < b.place; });
    return candidates;
}

int ClampedTimeout(int value, int scale)
{
    // libusb reads 0 as "wait forever".
    return std::max(value, 1) * scale;
}

}  // namespace

struct LibusbBulkDevices::Device {
    Device(libusb_device_handle* h, BulkInterface b, bool d) : handle(h), bulk(b), detachedKernelDriver(d) {}
    ~Device()
    {
        libusb_release_interface(handle, bulk.number);
        if (detachedKernelDriver)
            libusb_attach_kernel_driver(handle, bulk.number);
        libusb_close(handle);
    }

    libusb_device_handle* const handle;
    const BulkInterface bulk;
    const bool detachedKernelDriver;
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

int32_t LibusbBulkDevices::open(int32_t index)
{
    std::lock_guard lock(mutex_);
    libusb_context* usb = context();
    if (!usb || index < 0 || index >= MaxDevices)
        return -1;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(usb, &list);
    if (count < 0)
        return -1;

    int32_t result = -1;
    const std::vector<Candidate> candidates = QualifyingDevices(list, count);
    libusb_device_handle* handle = nullptr;
    if (static_cast<size_t>(index) < candidates.size() && libusb_open(candidates[index].device, &handle) == 0) {
        const BulkInterface bulk = candidates[index].bulk;
        // A printer-class device is held by the kernel's printer driver; it
        // gets it back when the device is closed.
        const bool detached = libusb_kernel_driver_active(handle, bulk.number) == 1
            && libusb_detach_kernel_driver(handle, bulk.number) == 0;
        if (libusb_claim_interface(handle, bulk.number) == 0) {
            lastHandle_ = lastHandle_ % 0x7FFFFFFE + 1;
            devices_[lastHandle_] = std::make_shared<Device>(handle, bulk, detached);
            result = lastHandle_;
        } else {
            if (detached)
                libusb_attach_kernel_driver(handle, bulk.number);
            libusb_close(handle);
        }
    }
    libusb_free_device_list(list, 1);
    return result;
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

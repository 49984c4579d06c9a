/*
 * Lists USB devices and claims one interface through libusb. LibusbBus starts a libusb context on
 * first need; devices() describes each listed device from cached descriptors and host attributes
 * without opening it, and claim() finds the same device again by bus, address and port path and
 * passes it to Claimed. Claimed checks which driver holds the interface, opens the device, lends
 * out the kernel printer driver when that is the one bound, and claims. The returned ClaimedDevice
 * does bulk transfers and reads strings, and on destruction releases the interface, gives a lent
 * driver back and closes.
 */
#include "platform/LibusbApi.h"

#include <libusb.h>

#include <algorithm>

#include "platform/UsbHostInfo.h"
#include "texts/Texts.h"

namespace {

// The kernel's USB printer driver: the only one ever detached.
constexpr std::string_view PrinterDriver = "usblp";
// What sysfs names as the driver while a program holds the interface through usbfs.
constexpr std::string_view ProgramDriver = "usbfs";

// The sysfs name usbfs means a program has claimed the interface; an empty name gives a generic
// kernel-driver reason.
std::string InUseBy(const std::string& driver)
{
    if (driver == ProgramDriver)
        return std::string(Texts::InUseByAnotherProgram);
    return driver.empty() ? "in use by a kernel driver" : "in use by the kernel's " + driver + " driver";
}

// Turns a libusb error into a reason: the permission case and, on Windows, an interface bound to
// some other driver get advice; anything else reads "doing: libusb's error text".
std::string Failure(const char* doing, int error)
{
    switch (error) {
    case LIBUSB_ERROR_ACCESS:
        return "no permission to use its device node (see README: Permissions)";
#ifdef _WIN32
    case LIBUSB_ERROR_NOT_SUPPORTED:
        // libusb's answer for a device or interface that another driver holds.
        return "its interface has no WinUSB driver (see README: Windows)";
#endif
    default:
        return std::string(doing) + ": " + libusb_strerror(error);
    }
}

std::vector<uint8_t> PortPath(libusb_device* device)
{
    uint8_t ports[8];
    // At most 8 port numbers are read; a negative result, such as an error for a deeper path,
    // gives an empty path.
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    return std::vector<uint8_t>(ports, ports + std::max(depth, 0));
}

UsbDeviceInfo Described(libusb_device* device, const libusb_device_descriptor& descriptor,
                        const libusb_config_descriptor& config)
{
    UsbDeviceInfo info;
    info.id = {descriptor.idVendor, descriptor.idProduct};
    info.bus = libusb_get_bus_number(device);
    info.portPath = PortPath(device);
    info.address = libusb_get_device_address(device);
    info.configuration = config.bConfigurationValue;
    // Only the first alternate setting of each interface is described; an interface without any is
    // left out.
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        UsbInterfaceInfo& described = info.interfaces.emplace_back();
        described.number = setting.bInterfaceNumber;
        described.interfaceClass = setting.bInterfaceClass;
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            described.endpoints.push_back({endpoint.bEndpointAddress, endpoint.bmAttributes, endpoint.wMaxPacketSize});
        }
    }
    // These are string descriptor indices, resolved later through ClaimedDevice::text; the
    // readable maker and product come from the host's attributes, so the device need not be
    // opened.
    info.makerString = descriptor.iManufacturer;
    info.productString = descriptor.iProduct;
    info.maker = UsbHostAttribute(info.bus, info.portPath, "manufacturer");
    info.product = UsbHostAttribute(info.bus, info.portPath, "product");
    return info;
}

class ClaimedDevice final : public UsbClaimedDevice {
public:
    ClaimedDevice(libusb_device_handle* handle, int interfaceNumber, bool detachedPrinterDriver)
        : handle_(handle), interface_(interfaceNumber), detachedPrinterDriver_(detachedPrinterDriver)
    {
    }
    // The interface is released before the printer driver is attached again, and the handle is
    // closed last since both calls use it.
    ~ClaimedDevice() override
    {
        libusb_release_interface(handle_, interface_);
        if (detachedPrinterDriver_)
            libusb_attach_kernel_driver(handle_, interface_);
        libusb_close(handle_);
    }

    std::string text(uint8_t index) override
    {
        unsigned char text[256];
        // Index 0 names no string, so it gives an empty text without asking the device; a failed
        // read does too.
        const int length = index ? libusb_get_string_descriptor_ascii(handle_, index, text, sizeof text) : 0;
        return length > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                          : std::string();
    }

    UsbTransferred transfer(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs) override
    {
        int moved = 0;
        // moved counts the bytes that went before a time-out or failure, so callers learn partial
        // progress as well.
        const int result = libusb_bulk_transfer(handle_, endpoint, data, length, &moved, timeoutMs);
        const UsbTransferEnd end = result == 0                      ? UsbTransferEnd::Complete
                                 : result == LIBUSB_ERROR_TIMEOUT ? UsbTransferEnd::TimedOut
                                                                   : UsbTransferEnd::Failed;
        return {end, moved};
    }

private:
    libusb_device_handle* const handle_;
    const int interface_;
    const bool detachedPrinterDriver_;
};

// Opens and claims, lending the kernel's printer driver on Linux; null with
// `whyNot` set when that cannot be done.
std::unique_ptr<UsbClaimedDevice> Claimed(libusb_device* device, const UsbDeviceInfo& info, int interfaceNumber,
                                          std::string& whyNot)
{
    // Asked afresh on each call: the driver bound to the interface, read from the host by bus,
    // port path, configuration and interface number.
    const auto driver = [&] { return UsbHostDriver(info.bus, info.portPath, info.configuration, interfaceNumber); };
    // Another driver's device is refused before it is even opened.
    if (const std::string holder = driver(); !holder.empty() && holder != PrinterDriver) {
        whyNot = InUseBy(holder);
        return nullptr;
    }
    libusb_device_handle* handle = nullptr;
    if (const int error = libusb_open(device, &handle); error != 0) {
        whyNot = Failure("cannot open it", error);
        return nullptr;
    }
    // Only an answer of 1 leads to a detach; 0 or an error goes straight on to the claim.
    bool detached = false;
    // Windows has no kernel drivers to lend: libusb answers "not supported".
    if (libusb_kernel_driver_active(handle, interfaceNumber) == 1) {
        // Looked at again: a driver may have been bound since the check above.
        const std::string holder = driver();
        if (holder != PrinterDriver) {
            whyNot = InUseBy(holder);
            libusb_close(handle);
            return nullptr;
        }
        if (const int error = libusb_detach_kernel_driver(handle, interfaceNumber); error != 0) {
            whyNot = std::string("cannot detach the kernel's printer driver: ") + libusb_strerror(error);
            libusb_close(handle);
            return nullptr;
        }
        detached = true;
    }
    if (const int error = libusb_claim_interface(handle, interfaceNumber); error != 0) {
        // BUSY means something else has claimed the interface, reported as another program holding
        // it.
        whyNot = error == LIBUSB_ERROR_BUSY ? InUseBy(std::string(ProgramDriver)) : Failure("cannot claim it", error);
        // A lent driver is given back before closing, so a failed claim leaves the device bound as
        // it was.
        if (detached)
            libusb_attach_kernel_driver(handle, interfaceNumber);
        libusb_close(handle);
        return nullptr;
    }
    return std::make_unique<ClaimedDevice>(handle, interfaceNumber, detached);
}

}  // namespace

LibusbBus::LibusbBus() = default;

LibusbBus::~LibusbBus()
{
    if (context_)
        libusb_exit(context_);
}

libusb_context* LibusbBus::context()
{
    // started_ makes libusb_init run once; after a failed start context_ stays null and every
    // later call sees libusb as unavailable.
    if (!started_) {
        started_ = true;
        if (libusb_init(&context_) != 0)
            context_ = nullptr;
    }
    return context_;
}

std::string LibusbBus::unavailable()
{
    return context() ? std::string() : "libusb cannot start";
}

std::vector<UsbDeviceInfo> LibusbBus::devices()
{
    libusb_context* usb = context();
    libusb_device** list = nullptr;
    const ssize_t count = usb ? libusb_get_device_list(usb, &list) : -1;
    if (count < 0)
        return {};
    std::vector<UsbDeviceInfo> found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0)
            continue;
        // Both read the descriptors the system cached: no device is opened.
        libusb_config_descriptor* config = nullptr;
        // Falls back to configuration index 0 when the active one cannot be read; a device with
        // neither is skipped.
        if (libusb_get_active_config_descriptor(list[i], &config) != 0
            && libusb_get_config_descriptor(list[i], 0, &config) != 0)
            continue;
        found.push_back(Described(list[i], descriptor, *config));
        libusb_free_config_descriptor(config);
    }
    // The 1 also drops the list's references to the devices.
    libusb_free_device_list(list, 1);
    return found;
}

std::unique_ptr<UsbClaimedDevice> LibusbBus::claim(const UsbDeviceInfo& device, int interfaceNumber,
                                                   std::string& whyNot)
{
    // Preset for the case where no listed device matches; Claimed replaces it when it fails.
    whyNot = "no printer there";  // unplugged since it was listed
    libusb_context* usb = context();
    libusb_device** list = nullptr;
    const ssize_t count = usb ? libusb_get_device_list(usb, &list) : -1;
    if (count < 0)
        return nullptr;
    std::unique_ptr<UsbClaimedDevice> claimed;
    for (ssize_t i = 0; i < count; ++i) {
        // All three must match, so a device replugged with a new address is not found.
        if (libusb_get_bus_number(list[i]) == device.bus && libusb_get_device_address(list[i]) == device.address
            && PortPath(list[i]) == device.portPath) {
            claimed = Claimed(list[i], device, interfaceNumber, whyNot);
            break;
        }
    }
    libusb_free_device_list(list, 1);
    return claimed;
}

/*
 * Builds the port names and choices shared by the settings dialog and the command-line tool: COM
 * names are checked and mapped to /dev/ttyS devices, serial devices are found by listing
 * directories and sorting each group in natural order, and USB ids are parsed and printed as
 * hexadecimal pairs. Directory errors raise nothing; they only shorten the list.
 */
#include "printer/PortNames.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Orders names so that runs of digits compare by value: ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Two digit runs compare by value without converting: leading zeros are dropped (keeping
        // one), then the shorter run is smaller and equal lengths compare as text, so "2" sorts
        // before "10" and "007" equals "7".
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
            while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name ran out: the one with fewer characters left is smaller, so a name that is a prefix
    // of the other sorts first.
    return a.size() - i < b.size() - j;
}

// The entries of `dir` whose names start with `prefix`, in natural order.
std::vector<std::string> entriesWithPrefix(const std::string& dir, std::string_view prefix)
{
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code form never throws: a missing or unreadable directory, or a failure while
    // stepping, ends the listing with what was found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the prefix, so a bare ttyS is not listed; with an empty
        // prefix every entry is taken.
        if (name.size() > prefix.size() && name.starts_with(prefix))
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end(), naturalLess);
    return found;
}

} // namespace

std::vector<std::string> ComNameItems()
{
    std::vector<std::string> items;
    for (int n = 1; n <= 8; ++n)
        items.push_back("COM" + std::to_string(n));
    return items;
}

bool IsValidComName(std::string_view name)
{
    if (name.size() < 4)
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i])
            return false;
    // The first digit must be 1-9, so COM0 and COM01 fail.
    if (name[3] < '1' || name[3] > '9')
        return false;
    return std::all_of(name.begin() + 4, name.end(), isDigit);
}

std::string ComNameToDevice(std::string_view name)
{
    if (!IsValidComName(name))
        return {};
    // Count the digits without converting, so an absurdly long number cannot overflow.
    std::string number(name.substr(3));
    // The first digit is 1-9, so the borrow stops inside the number. COM10: "10" becomes "09", its
    // leading zero goes, giving /dev/ttyS9; COM1 gives "0", which is kept, giving /dev/ttyS0.
    size_t last = number.size() - 1;
    while (number[last] == '0') {  // subtract one, borrowing through trailing zeros
        number[last] = '9';
        --last;
    }
    --number[last];
    if (number.size() > 1 && number.front() == '0')
        number.erase(0, 1);
    return "/dev/ttyS" + number;
}

std::optional<SerialTarget> ResolveSerialPortName(std::string_view text)
{
    if (text.starts_with('/'))
        return SerialTarget{std::string(text), std::string(text)};
    if (IsValidComName(text))
        return SerialTarget{ComNameToDevice(text), std::string(text)};
    return std::nullopt;
}

SerialDeviceSearch SerialDeviceSearch::System()
{
    return {"/dev", "/dev/serial/by-id", {VirtualPrinterLinkPath()}};
}

std::vector<std::string> ListSerialDevices(const SerialDeviceSearch& where)
{
    std::vector<std::string> devices;
    for (std::string_view prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        auto found = entriesWithPrefix(where.devDir, prefix);
        devices.insert(devices.end(), found.begin(), found.end());
    }
    auto stable = entriesWithPrefix(where.byIdDir, "");
    devices.insert(devices.end(), stable.begin(), stable.end());
    for (const auto& link : where.extraLinks) {
        std::error_code ec;
        // fs::exists follows the link, so a link whose target is gone is left out.
        if (fs::exists(link, ec))
            devices.push_back(link);
    }
    return devices;
}

std::string VirtualPrinterLinkPath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    // An unset and an empty XDG_RUNTIME_DIR both fall back to /tmp.
    const std::string dir = runtimeDir && *runtimeDir ? runtimeDir : "/tmp";
    return dir + "/lumetra-printer";
}

const LptChoice& LptChoiceFor(std::string_view item)
{
    return item == LptChoices[0].item ? LptChoices[0] : LptChoices[1];
}

std::string UsbApiEntryName(int32_t index)
{
    return "DUVUD-" + std::to_string(index + 1);
}

int32_t UsbApiIndexOf(std::string_view entry)
{
    if (entry.size() < 7 || entry[6] < '1' || entry[6] > '9')
        return -1;
    // Only the seventh character counts: an entry whose seventh character is '3' gives 2, and
    // anything after it is ignored.
    return entry[6] - '1';
}

std::string UsbDeviceDescription(const UsbApiDevice& device)
{
    if (device.maker.empty() || device.product.starts_with(device.maker))
        return device.product;
    return device.product.empty() ? device.maker : device.maker + " " + device.product;
}

std::optional<UsbDeviceId> ParseUsbDeviceId(std::string_view text)
{
    const auto hex = [](std::string_view digits) -> std::optional<uint16_t> {
        uint16_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // from_chars takes no 0x prefix and fails on empty text; the size check refuses more than
        // four digits even when the value fits, and the end check refuses trailing text, so
        // "1:2:3" fails.
        if (digits.empty() || digits.size() > 4 || error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return value;
    };
    // Only the first colon splits: "1:ff" gives vendor 1 and product 255.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto vendor = hex(text.substr(0, colon));
    const auto product = hex(text.substr(colon + 1));
    if (!vendor || !product)
        return std::nullopt;
    return UsbDeviceId{*vendor, *product};
}

std::string FormatUsbDeviceId(UsbDeviceId id)
{
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

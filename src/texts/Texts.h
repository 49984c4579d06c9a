#pragma once
// Every text the program says to its user, written once: the windows and the
// command line both take them from here.  Captions name the operation a
// message belongs to.
#include <cstdint>
#include <string>
#include <string_view>

namespace Texts {

inline constexpr std::string_view AppName = "Lumetra";  // also the application error box's title

// Window titles and captions.
inline constexpr std::string_view PortSetTitle = "Port Set";
inline constexpr std::string_view ConfigEepromCaption = "Config EEPROM";
inline constexpr std::string_view SaveAsCaption = "Save As";
inline constexpr std::string_view PortSetCaption = "PortSet";
inline constexpr std::string_view SendCaption = "Send";
inline constexpr std::string_view DownloadCaption = "Download file";
inline constexpr std::string_view EepromCaption = "EEPROM Setting";

// Connecting.
inline constexpr std::string_view InUseByAnotherProgram = "in use by another program";
// The Windows build reaches COM ports and network printers only.
inline constexpr std::string_view LinuxOnlyPorts = "parallel ports and USB printer mode work in the Linux build only";
inline constexpr std::string_view PleaseOpenPort = "Please open a port first!";
inline constexpr std::string_view PleaseOpenPortRestore = "Please open a  port first!";  // the restore command's own
inline constexpr std::string_view CantOpenComPort = "Can't open the COM port!";
inline constexpr std::string_view CantOpenUsbPort = "Can't open the USB port!";
inline constexpr std::string_view CantOpenNetworkPort = "Can't open the network port!";
inline constexpr std::string_view BadPortName = "The port's name is error,please input a correct port!";
inline constexpr std::string_view NoTestAnswer = "The printer did not answer the communication test.";
inline constexpr std::string_view PortNameLabel = "Port Name:";
inline constexpr std::string_view PortNamePrefix = "Port Name: ";

// Sending and the maintenance commands.
inline constexpr std::string_view SendFailed = "Send data failed!";
inline constexpr std::string_view NoDataToSend = "No data to send!";

// A hex view that fails its check: characters outside 0-F (code -1), or a
// lone character between spaces (code -2), by what was being done.
inline constexpr std::string_view InvalidData = "Invalid data inputed!";
inline constexpr std::string_view SendOddHex = "Input error, please input one or two continuous characters";
inline constexpr std::string_view PageBadHex =
    "A nonstandard usage,the characters that you inputed must be between \"0\" and \"F\"!";
inline constexpr std::string_view PageOddHex =
    "A nonstandard usage,the format that you input must be one or two characters without spaces!";
inline constexpr std::string_view SaveBadHex =
    "Can't save the file,the characters that you inputed must be between \"0\" and \"F\"!";
inline constexpr std::string_view SaveOddHex =
    "Can't save the file,the format that you input must be one or two characters without spaces!";

inline constexpr std::string_view RestoredReopen = "The printer restorate successfully.\rPlease reopen the port!";
inline constexpr std::string_view PrinterDidNotAnswer = "The printer did not answer.";
inline constexpr std::string_view VersionPrefix = "Version:";
inline constexpr std::string_view NoAnswerShown = "(no answer from the printer)";

// Bytes that did not reach the printer.
inline std::string SentOf(uint64_t sent, uint64_t total)
{
    return "sent " + std::to_string(sent) + " of " + std::to_string(total) + " bytes";
}
inline std::string UnsentBytes(uint64_t unsent)
{
    return std::to_string(unsent) + " bytes were not sent";
}

// Download and upgrade.
inline constexpr std::string_view OpenFileFailed = "Open the file failed!";
inline constexpr std::string_view WriteFailed = "Write data failed!";
inline constexpr std::string_view Downloaded = "Download successfully";
inline std::string DownloadStopped(uint64_t sent, uint64_t total)
{
    return "Download stopped: " + std::to_string(sent) + " of " + std::to_string(total) + " bytes were sent.";
}
inline constexpr std::string_view DownloadedReopen = "Download successfully.\rPlease reopen the port!";

// The printer's configuration.
inline constexpr std::string_view ReadAllDone = "Get settings from the printer successfully!";
inline constexpr std::string_view ReadAllFailed = "Get settings from the printer failed!";
inline constexpr std::string_view WriteAllDone =
    "Save settings to printer successfully!\rPlease wait for printer feeding and restore the printer!";
inline constexpr std::string_view WriteAllFailed = "Save settings to the printer failed!";

// Files.
inline constexpr std::string_view UnableToRead = "Unable to read ";
inline constexpr std::string_view UnableToWrite = "Unable to write to ";

}  // namespace Texts

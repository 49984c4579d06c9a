#pragma once
// Every text the program says to its user, written once: the windows and the
// command line both take them from here.  Captions name the operation a
// message belongs to.
#include <string_view>

namespace Texts {

// Captions.
inline constexpr std::string_view PortSetCaption = "PortSet";
inline constexpr std::string_view SendCaption = "Send";
inline constexpr std::string_view DownloadCaption = "Download file";
inline constexpr std::string_view EepromCaption = "EEPROM Setting";

// Connecting.
inline constexpr std::string_view PleaseOpenPort = "Please open a port first!";
inline constexpr std::string_view PleaseOpenPortRestore = "Please open a  port first!";  // the restore command's own
inline constexpr std::string_view CantOpenComPort = "Can't open the COM port!";
inline constexpr std::string_view CantOpenUsbPort = "Can't open the USB port!";
inline constexpr std::string_view CantOpenNetworkPort = "Can't open the network port!";
inline constexpr std::string_view BadPortName = "The port's name is error,please input a correct port!";
inline constexpr std::string_view NoTestAnswer = "The printer did not answer the communication test.";
inline constexpr std::string_view PortNamePrefix = "Port Name: ";

// Sending and the maintenance commands.
inline constexpr std::string_view SendFailed = "Send data failed!";
inline constexpr std::string_view NoDataToSend = "No data to send!";
inline constexpr std::string_view InvalidData = "Invalid data inputed!";
inline constexpr std::string_view RestoredReopen = "The printer restorate successfully.\rPlease reopen the port!";
inline constexpr std::string_view PrinterDidNotAnswer = "The printer did not answer.";
inline constexpr std::string_view VersionPrefix = "Version:";

// Download and upgrade.
inline constexpr std::string_view OpenFileFailed = "Open the file failed!";
inline constexpr std::string_view WriteFailed = "Write data failed!";
inline constexpr std::string_view Downloaded = "Download successfully";
inline constexpr std::string_view DownloadedReopen = "Download successfully.\rPlease reopen the port!";

}  // namespace Texts

#pragma once
// The printer's side of the command language, without any device: bytes go
// in, answers come out.  Commands may arrive split over any number of feeds;
// bytes that start no known command are ignored (the transcript, kept by the
// caller, still has them).
#include <cstdint>
#include <string_view>

#include "VirtualEeprom.h"
#include "codec/ByteString.h"

namespace PrinterAnswers {
inline constexpr std::string_view CommunicationTest = "Y";
inline constexpr std::string_view Version = "SIM-TL200 V3.12 2024-05-14";
inline constexpr std::string_view VornVersion = "VORN-TL200 V2.05 2019-11-02";
inline constexpr std::string_view FontList =
    "FONT1 8x12,FONT2 12x20,FONT3 16x24,FONT4 24x32,FONT5 32x48,GB16 16x16,GB24 24x24\r\n";
inline constexpr std::string_view BitmapList = "LOGO.BMP 384x120,ARROW.BMP 64x64\r\n";
}  // namespace PrinterAnswers

enum class PrinterCommand {
    Restore,           // SOH '#'
    CommunicationTest, // STX 'k'
    Version,           // STX 'v'
    FontList,          // STX 'W' 'F'
    BitmapList,        // STX 'W' 'G'
    ReadEntry,         // STX 'K' 'e' address
    WriteEntry,        // STX 'K' 'E' address value
    BracketPrelude,    // STX "j34000" CR LF
    BracketOpen,       // STX "JX01"
    BracketClose,      // STX "JX00"
    Closing,           // STX "&05000100"
    TestPage,          // STX 'Z'
    FirmwareUpgrade,   // STX '!' AA 55 A5 5A CR
};

class PrinterProtocol {
public:
    explicit PrinterProtocol(const VirtualEepromImage& eeprom = DefaultVirtualEeprom());

    // Takes received bytes and returns the answers they call for, in order.
    ByteString feed(ByteView bytes);

    void setVornVersion(bool vorn) { vornVersion_ = vorn; }
    bool vornVersion() const { return vornVersion_; }

    const VirtualEepromImage& eeprom() const { return eeprom_; }
    void setEeprom(const VirtualEepromImage& image) { eeprom_ = image; }

    // After the firmware-upgrade command every byte is image data, until
    // endDownload() (the printer restarts); a new upgrade command starts afresh.
    bool downloading() const { return downloading_; }
    void endDownload() { downloading_ = false; }
    const ByteString& downloaded() const { return downloaded_; }

    // How often each command has been recognised, for tests that care.
    uint64_t count(PrinterCommand command) const { return counts_[static_cast<int>(command)]; }

private:
    void consume(char byte, ByteString& answers);
    void run(PrinterCommand command, ByteString& answers);

    VirtualEepromImage eeprom_;
    bool vornVersion_ = false;
    bool downloading_ = false;
    ByteString downloaded_;
    ByteString pending_;  // the start of a command still being received
    uint64_t counts_[static_cast<int>(PrinterCommand::FirmwareUpgrade) + 1] = {};
};

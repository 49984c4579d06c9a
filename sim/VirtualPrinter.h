#pragma once
// A printer that lives on a pseudo-terminal or a TCP port: it answers the
// commands Lumetra uses, keeps an EEPROM image, and records every byte it
// receives.  The lumetra-sim program runs one; tests run one in-process and
// steer it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "PrinterProtocol.h"
#include "VirtualEeprom.h"
#include "codec/ByteString.h"
#include "platform/TcpEndpoint.h"

struct VirtualPrinterOptions {
    bool vornVersion = false;   // answer the version query with a "VORN..." text
    int answerDelayMs = 0;      // wait this long before every answer
    bool silent = false;        // never answer
    uint32_t lineRate = 0;      // emulated line rate in baud (10 bits a byte); 0: as fast as the line
    std::optional<TcpEndpoint> tcp;  // listen here (port 0: any free port) instead of on a pseudo-terminal
    std::string linkPath;       // keep a symlink to the pseudo-terminal here while running (empty: none)
    std::string transcriptPath; // also append every received byte to this file as it arrives (empty: none)
    int downloadQuietMs = 5000; // a download ends (the printer restarts) after the line is quiet this long
    VirtualEepromImage eeprom = DefaultVirtualEeprom();  // the image it starts with
};

class VirtualPrinter {
public:
    static constexpr int EepromEntries = VirtualEepromEntries;
    using EepromImage = VirtualEepromImage;
    static_assert(std::is_same_v<EepromImage, std::array<uint16_t, EepromEntries>>);

    // Throws std::system_error when the device, the port, the link or the
    // transcript file cannot be made, std::invalid_argument when a symlink is
    // asked for a TCP port.
    explicit VirtualPrinter(VirtualPrinterOptions options = {});
    ~VirtualPrinter();  // stops the printer and removes the device
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // What a program opens, e.g. /dev/pts/7 (or the symlink if one was asked
    // for), or tcp:127.0.0.1:9100.
    const std::string& devicePath() const;
    // The line itself, whether or not a symlink was asked for: the
    // pseudo-terminal, or tcp:ADDR:PORT with the port actually bound.
    const std::string& address() const;
    const std::string& ptyPath() const { return address(); }

    // Every byte received so far, in order.
    ByteString transcript() const;
    void clearTranscript();
    // Waits until at least `count` bytes have been received; false on time-out.
    bool waitForReceived(size_t count, int timeoutMs = 5000) const;

    EepromImage eeprom() const;
    void setEeprom(const EepromImage& image);
    static EepromImage DefaultEeprom();

    // Bytes received since the firmware-upgrade command (the download); kept
    // after the download has ended, until the next upgrade command.
    uint64_t downloadedBytes() const;
    ByteString downloaded() const;
    // Between the upgrade command and the quiet line that ends the download.
    bool downloading() const;
    // How often a command has been recognised since the start.
    uint64_t commandCount(PrinterCommand command) const;

    // Steering, effective at once from any thread.
    void setSilent(bool silent);
    void setAnswerDelay(int ms);
    void setVornVersion(bool vorn);
    void setLineRate(uint32_t baud);  // 0: as fast as the line
    void setStopReading(bool stop);  // stop reading the line, so writes back up and time out
    // Queues unsolicited bytes for the program (DC1/DC3 included) and returns
    // at once; the printer hands them over as fast as the program reads,
    // after any answer still waiting out its delay.
    void send(ByteView bytes);
    // Waits until every queued byte and answer is on the line; false on time-out.
    bool waitUntilSent(int timeoutMs = 5000) const;
    void hangUp();                   // close the line for good: the program sees a hang-up

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

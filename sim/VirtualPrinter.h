#pragma once
// A printer that lives on a pseudo-terminal: it answers the commands Lumetra
// uses, keeps an EEPROM image, and records every byte it receives.  The
// lumetra-sim program runs one; tests run one in-process and steer it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/ByteString.h"

struct VirtualPrinterOptions {
    bool vornVersion = false;   // answer the version query with a "VORN..." text
    int answerDelayMs = 0;      // wait this long before every answer
    bool silent = false;        // never answer
    uint32_t lineRate = 0;      // emulated line rate in baud (10 bits a byte); 0: as fast as the pty
    std::string linkPath;       // keep a symlink to the device here while running (empty: none)
};

class VirtualPrinter {
public:
    static constexpr int EepromEntries = 0x4E;
    using EepromImage = std::array<uint16_t, EepromEntries>;

    explicit VirtualPrinter(VirtualPrinterOptions options = {});
    ~VirtualPrinter();  // stops the printer and removes the device

    // The device a program opens, e.g. /dev/pts/7 (or the symlink if one was asked for).
    const std::string& devicePath() const;

    // Every byte received so far, in order.
    ByteString transcript() const;
    void clearTranscript();
    // Waits until at least `count` bytes have been received; false on time-out.
    bool waitForReceived(size_t count, int timeoutMs = 5000) const;

    EepromImage eeprom() const;
    void setEeprom(const EepromImage& image);
    static EepromImage DefaultEeprom();

    // Bytes received since the firmware-upgrade command (the download).
    uint64_t downloadedBytes() const;
    ByteString downloaded() const;

    // Steering, effective at once from any thread.
    void setSilent(bool silent);
    void setAnswerDelay(int ms);
    void setVornVersion(bool vorn);
    void setStopReading(bool stop);  // stop reading the line, so writes back up and time out
    void send(ByteView bytes);       // send unsolicited bytes to the program (DC1/DC3 included)
    void hangUp();                   // close the master side: the program sees a hang-up

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

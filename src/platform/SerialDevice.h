#pragma once
// An open serial line as the serial channel sees it: TermiosSerialDevice on
// this machine; tests substitute their own.
//
// Threads: write() and purge(Transmit) come from the writing thread, the
// reading calls from the reading thread, and the two may overlap.  open()
// and close() never overlap anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SerialSettings.h"

class SerialDevice {
public:
    enum Queues : unsigned { Transmit = 1, Receive = 2, Both = Transmit | Receive };

    virtual ~SerialDevice() = default;

    // Opens the device at `path` with the settings; false (see lastError) when
    // it does not exist, is in use, or refuses the settings.
    virtual bool open(const std::string& path, const SerialSettings& settings) = 0;
    virtual std::string lastError() const = 0;

    // Hands the bytes to the device, waiting at most timeoutMs for it to
    // accept them; returns how many it accepted (all of them on success).
    virtual size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) = 0;
    // Bytes received and not yet read; -1 when the device failed.
    virtual int bytesWaiting() = 0;
    // Reads what is waiting, at most `count` bytes, without blocking; -1 on failure.
    virtual int read(uint8_t* buffer, size_t count) = 0;
    // Waits at most timeoutMs for input; true when some is waiting.
    virtual bool waitForInput(int timeoutMs) = 0;
    // Throws away what is queued in the given direction(s).
    virtual void purge(Queues queues) = 0;
    // Closes the device; false when it was not open or the close failed.
    virtual bool close() = 0;
};

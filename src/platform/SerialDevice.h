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

#include "platform/CloseResult.h"
#include "platform/SerialSettings.h"

class TransmitQueue;

class SerialDevice {
public:
    enum Queues : unsigned { Transmit = 1, Receive = 2, Both = Transmit | Receive };

    virtual ~SerialDevice() = default;

    // Opens the device at `path` with the settings; false (see lastError) when
    // it does not exist, is in use, or refuses the settings.
    virtual bool open(const std::string& path, const SerialSettings& settings) = 0;
    virtual std::string lastError() const = 0;

    // Hands the bytes to the device; returns how many it accepted (all of
    // them on success).  The wait for room fails once the line has made no
    // progress for timeoutMs, counting the time that bytes already handed
    // over still need at the line's rate as progress.
    virtual size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) = 0;
    // Bytes received and not yet read; -1 when the device failed.
    virtual int bytesWaiting() = 0;
    // Reads what is waiting, at most `count` bytes, without blocking; -1 on failure.
    virtual int read(uint8_t* buffer, size_t count) = 0;
    // Waits at most timeoutMs for input; true when some is waiting.
    virtual bool waitForInput(int timeoutMs) = 0;
    // Throws away what is queued in the given direction(s); returns how many
    // bytes of the transmit side that was, as far as the device tells.
    virtual uint64_t purge(Queues queues) = 0;
    // Waits until every accepted byte has left the line, or the line made no
    // progress for the last write's time-out; returns how many bytes are
    // still waiting to go (0: all delivered).  Drops nothing.
    virtual uint64_t drain() = 0;
    // Drains, throws away what could not go, and closes the device.
    // `closed` is false when it was not open or the close failed.
    virtual CloseResult close() = 0;
    // While open, the queue write() fills, when the device keeps one that
    // takes single bytes without a call (see Channel::byteQueue).
    virtual TransmitQueue* transmitQueue() { return nullptr; }
};

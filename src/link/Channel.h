#pragma once
// One way of reaching a printer: a serial line, the parallel port, a USB
// device in API or printer mode.  PortLink keeps one channel per port kind
// and sends every PortWrite, PortRead and close through the channel of the
// present PortType; ChannelRegistry.cpp says which class serves which kind.
//
// The contract every channel keeps:
// - Bytes that write() reported as accepted reach the device, or close()
//   counts them as discarded.  No other call drops them.
// - Nothing blocks without a bound: write() by its time-out, close() by what
//   is still queued needs plus the time-out, waitForInput() by its argument.
// - A failure leaves a reason in lastError() for the status bar.
//
// Threads: write() comes from the writing thread and read()/waitForInput()
// from the receive thread; the two may overlap.  open(), close() and
// setTransferMode() never overlap anything else on the same channel.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/PortChoice.h"

class TransmitQueue;

class Channel {
public:
    virtual ~Channel() = default;

    // Connects to what `choice` names (its address and the settings of this
    // kind), closing an earlier connection first.  False when the device is
    // missing, busy or refuses; lastError() says why.
    virtual bool open(const PortChoice& choice) = 0;
    virtual bool isOpen() const = 0;

    // Blocks until the device has accepted all `count` bytes or the write
    // failed, and returns how many it accepted (`count` on success).
    // timeoutMs counts from the device's last progress: a device that keeps
    // taking bytes is waited for, one that stops fails after timeoutMs, and
    // one that hung up fails at once.  A closed channel accepts nothing.
    virtual size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) = 0;

    // What has arrived, at most `capacity` bytes, without waiting: the bytes
    // read, 0 when none, -1 when the channel failed.  What does not fit stays
    // for the next read; nothing that arrived is dropped here.
    virtual int read(uint8_t* buffer, size_t capacity) = 0;

    // Waits at most timeoutMs for input; true when some is waiting.  A kind
    // that can tell returns false when it is closed; the others keep this
    // one, which waits the whole time and returns true.
    virtual bool waitForInput(int timeoutMs);

    // Throws away input not read yet (the drain before a command).  Bytes
    // written stay queued for the device.
    virtual void discardInput() {}

    // Waits until every byte write() accepted has left for the printer, or
    // the device stopped taking them for the last write's time-out; returns
    // how many are still waiting (0: all delivered).  Drops nothing.  Kinds
    // that hand bytes over synchronously have nothing waiting.
    virtual uint64_t drain() { return 0; }
    // How many bytes, accepted by earlier writes, the last failed write had
    // to drop (a serial line throws its queue away on a failure).
    virtual uint64_t droppedByFailedWrite() const { return 0; }
    // True when the channel is open but its device failed (the printer hung up).
    virtual bool lost() { return false; }

    // Waits while the device keeps taking what is still queued, bounded by
    // what those bytes need at the line's rate plus timeoutMs, then closes.
    // Returns how many accepted bytes it had to discard: 0 when everything
    // went out or nothing was open.
    virtual size_t close(uint32_t timeoutMs) = 0;

    // Why the last open, write or read failed; empty after a success.
    virtual std::string lastError() const = 0;

    // The number this connection goes by (SerialHandle and UsbHandle show
    // it): what the device library gave it, or any positive number; -1 when
    // closed.
    virtual int32_t handle() const { return isOpen() ? 1 : -1; }

    // Commands and answers want short transfer time-outs so the receive
    // thread's polling stays brisk; a download wants long ones.  Kinds with
    // fixed time-outs ignore this.
    enum class Transfer { Commands, Download };
    virtual void setTransfer(Transfer) {}

    // While open, the transmit queue behind write() of a kind that has one:
    // a one-byte write may go straight into it (TransmitQueue::tryPushOne),
    // and takes write() only when the queue is full or its device failed.
    TransmitQueue* byteQueue() const { return byteQueue_.load(std::memory_order_acquire); }

protected:
    // Set after a successful open, cleared before closing.
    void setByteQueue(TransmitQueue* queue) { byteQueue_.store(queue, std::memory_order_release); }

private:
    std::atomic<TransmitQueue*> byteQueue_{nullptr};
};

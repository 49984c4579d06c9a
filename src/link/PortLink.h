#pragma once
// The one connection to the printer that the whole program shares, and the
// operations every other part uses to reach it.  One PortLink per process
// (main() owns it); tests build their own with substitute devices.
//
// Every operation goes to the channel of the present PortType (see
// link/Channel.h); nothing here knows how a kind of port works.
//
// The connection state is read and written by the GUI, send and receive
// threads, hence atomics.  Callers keep the threads apart by protocol: a
// command that reads an answer stops the receive thread first.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/ByteString.h"
#include "platform/CloseResult.h"
#include "link/ChannelRegistry.h"
#include "link/PortChoice.h"
#include "platform/TransmitQueue.h"

class PortLink {
public:
    explicit PortLink(PortBackends backends = PortBackends::Platform(), ChannelSet channels = {});
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    std::atomic<int32_t> PortType{PortSerial};
    std::atomic<bool> PortOpen{false};
    std::atomic<uint32_t> WriteTimeoutMs{0};
    std::atomic<int32_t> SerialHandle{-1};  // -1: closed (or never opened)
    std::atomic<int32_t> UsbHandle{-1};

    // Blocks until the device has accepted every byte or the attempt failed
    // (see WriteTimeoutMs).  A channel that closed itself on the failure
    // (a USB device in API mode) leaves PortOpen false.  A serial line
    // accepts bytes into its transmit queue and fails only once the line has
    // stopped making progress; only a failed write purges that queue.
    bool PortWrite(const uint8_t* data, int32_t count)
    {
        // Print's one byte per call goes straight into the transmit queue
        // while it has room: no call at all.
        if (count == 1) {
            const Channel* port = channel(PortType.load(std::memory_order_relaxed));
            TransmitQueue* queue = port ? port->byteQueue() : nullptr;
            if (queue && queue->tryPushOne(*data, WriteTimeoutMs.load(std::memory_order_relaxed)))
                return true;
        }
        return writeThroughChannel(data, count);
    }
    bool PortWrite(ByteView data);
    // How many bytes, accepted by earlier writes, the last failed write dropped.
    uint64_t DroppedByFailedWrite() const;
    // Waits until every byte the writes accepted has left for the printer, or
    // the device stopped taking them; returns how many are still waiting.
    uint64_t DrainOutput();
    // True when the port is open but its device failed (the printer hung up).
    bool ConnectionLost();
    // What has arrived, at most 1000 bytes, possibly empty.  Never discards
    // input.  A USB printer that fails a read has gone (unplugged, switched
    // off): its channel closes and PortOpen turns false.
    ByteString PortRead();
    // Waits at most timeoutMs for input to arrive; true when some is waiting.
    // Ports that cannot tell simply wait the whole time and return true; a
    // serial port that is not open waits and returns false.
    bool WaitForInput(int timeoutMs);
    // Empties the input waiting on the present port (the drain before a
    // command).  What was written stays queued for the device.
    void DiscardInput();

    // Writes the test command and waits for the printer's "Y"; a printer that
    // does not answer has its port closed.
    bool CommunicationTest();
    bool WaitForTestReply();

    // Opens the channel of choice.type, closing what that channel had open;
    // its number goes to SerialHandle or UsbHandle.  PortType and PortOpen
    // are left to the caller.
    bool Open(const PortChoice& choice);
    // Closes the channel of `type` after it sent what it accepted, as far as
    // the device keeps taking bytes, and marks its handle closed; the result
    // tells how many accepted bytes had to be dropped.
    CloseResult Close(int32_t type);
    // Why the last open of that kind failed, for the status panel.
    std::string LastError(int32_t type) const;
    // Switches the present port's transfer time-outs (see Channel::Transfer).
    void SetTransfer(Channel::Transfer transfer);

    // The serial channel by its own names.
    bool SerialOpen(const std::string& name, uint32_t baudRate, uint8_t byteSize,
                    uint8_t parity, uint32_t flowControl, uint32_t stopBits);
    CloseResult SerialClose(int32_t handle);
    std::string LastSerialError() const;

    // The parallel channel by its own names.
    bool LptOpen(uint16_t base);
    bool LptClose();
    uint16_t LptBase() const;

    // The USB devices, for listing what is attached.
    UsbBulkDevices& usbApi();
    UsbPrinterDevices& usbPrinter();

    // The close that matches PortType, as on exit; clears PortOpen.
    CloseResult CloseByPortType();

    static constexpr int32_t MaxRead = 1000;  // most bytes one PortRead returns

private:
    Channel* channel(int32_t type) const
    {
        return type >= 0 && static_cast<size_t>(type) < byType_.size() ? byType_[static_cast<size_t>(type)] : nullptr;
    }
    bool writeThroughChannel(const uint8_t* data, int32_t count);
    std::atomic<int32_t>* handleOf(int32_t type);
    void lostConnection(int32_t type);

    PortBackends backends_;
    ChannelSet channels_;
    std::vector<Channel*> byType_;  // channels_ indexed by PortType: one byte per write looks it up
};

#pragma once
// The one connection to the printer that the whole program shares, and the
// operations every other part uses to reach it.  One PortLink per process
// (main() owns it); tests build their own with substitute backends.
//
// The connection state is read and written by the GUI, send and receive
// threads, hence atomics.  Callers keep the threads apart by protocol: a
// command that reads an answer stops the receive thread first.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "codec/ByteString.h"
#include "link/CloseResult.h"
#include "link/CallDll.h"

class SerialDevice;       // link/SerialDevice.h: an open serial line
class ParallelRegisters;  // link/PortIO.h: byte access to the LPT registers
class ServiceManager;     // link/PortIO.h: the port I/O driver service
class PortIO;             // link/PortIO.h: the parallel channel and its driver service

enum : int32_t { PortSerial = 0, PortParallel = 1, PortUsbApi = 2, PortUsbPrinter = 3 };

// The devices behind the link.  Any member left null is taken from Platform().
struct PortBackends {
    // Makes the serial device the link opens and reopens; null selects termios.
    std::function<std::unique_ptr<SerialDevice>()> serialFactory;
    std::unique_ptr<ParallelRegisters> parallel;
    std::unique_ptr<ServiceManager> services;
    std::unique_ptr<UsbApiLibrary> usbApi;
    std::unique_ptr<UsbPrinterLibrary> usbPrinter;

    static PortBackends Platform();  // the real devices of this machine

    // Out of line, so users of this header need not see the backends' types.
    PortBackends();
    ~PortBackends();
    PortBackends(PortBackends&&) noexcept;
    PortBackends& operator=(PortBackends&&) noexcept;
};

class PortLink {
public:
    explicit PortLink(PortBackends backends = PortBackends::Platform());
    ~PortLink();

    std::atomic<int32_t> PortType{PortSerial};
    std::atomic<bool> PortOpen{false};
    std::atomic<uint32_t> WriteTimeoutMs{0};
    std::atomic<int32_t> SerialHandle{-1};  // -1: closed (or never opened)
    std::atomic<int32_t> UsbHandle{-1};

    // Blocks until the device has accepted every byte or the attempt failed
    // (see WriteTimeoutMs).  A serial device accepts bytes into its transmit
    // queue and fails only once the line has stopped making progress; only a
    // failed write purges that queue.
    bool PortWrite(const uint8_t* data, int32_t count);
    bool PortWrite(ByteView data);
    // How many bytes, accepted by earlier writes, the last failed serial
    // write dropped from the line's queues.
    uint64_t DroppedByFailedWrite() const { return droppedByFailedWrite_.load(); }
    // What has arrived, at most 1000 bytes, possibly empty.  Never discards input.
    ByteString PortRead();
    // Waits at most timeoutMs for input to arrive; true when some is waiting.
    // Ports that cannot tell simply wait the whole time and return true; a
    // serial port that is not open waits and returns false.
    bool WaitForInput(int timeoutMs);
    // True when the serial line is open but has failed (the printer hung up).
    bool SerialLineLost();
    // Empties the serial device's receive queue (the drain before a command).
    // What was written stays queued for the line.
    void PurgeSerial();
    // Waits until every byte a serial write accepted has left the line, or
    // the line stopped making progress; returns how many are still waiting.
    // The other ports hand bytes over synchronously: 0.
    uint64_t DrainOutput();

    bool CommunicationTest();
    bool WaitForTestReply();

    // Serial channel.  Codes as the port settings dialog passes them.
    bool SerialOpen(const std::string& name, uint32_t baudRate, uint8_t byteSize,
                    uint8_t parity, uint32_t flowControl, uint32_t stopBits);
    // Closes after the line has sent what it accepted, as far as it keeps
    // making progress; the result tells how many bytes had to be dropped.
    CloseResult SerialClose(int32_t handle);
    std::string LastSerialError() const;  // why the last SerialOpen failed, for the status bar

    // Parallel channel and its driver service.
    bool LptReady();
    void LptStrobe(uint8_t value);
    bool LptOpen(uint16_t base);
    bool LptClose();
    uint16_t LptBase() const;

    UsbApiLibrary& usbApi();
    UsbPrinterLibrary& usbPrinter();
    PortIO& portIO();  // the driver service's state (DriverLastError, ...)

    // The close that matches PortType, as on exit; clears PortOpen.
    CloseResult CloseByPortType();

    static constexpr int32_t MaxRead = 1000;  // most bytes one PortRead returns

private:
    bool SerialWrite(const uint8_t* data, int32_t count);
    bool ParallelWrite(const uint8_t* data, int32_t count);
    bool UsbApiWrite(const uint8_t* data, int32_t count);
    int32_t SerialRead(uint8_t* buffer, int32_t count);
    bool SerialIsOpen() const;

    std::atomic<uint64_t> droppedByFailedWrite_{0};
    struct State;
    std::unique_ptr<State> d;
};

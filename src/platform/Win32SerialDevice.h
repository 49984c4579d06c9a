#pragma once
// A serial line on a Win32 COM port: opened for overlapped I/O, settings in
// the device control block, reads of what ClearCommError reports waiting, and
// a transmit queue that a writer thread empties into the driver.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"
#include "platform/Win32CommIo.h"

class Win32Transmitter;

class Win32SerialDevice final : public SerialDevice {
public:
    Win32SerialDevice();
    ~Win32SerialDevice() override;

    // `path` is COMn or \\.\COMn (any name CreateFileA opens).
    bool open(const std::string& path, const SerialSettings& settings) override;
    std::string lastError() const override { return error_; }
    size_t write(const uint8_t* data, size_t count, uint32_t timeoutMs) override;
    int bytesWaiting() override;
    int read(uint8_t* buffer, size_t count) override;
    bool waitForInput(int timeoutMs) override;
    uint64_t purge(Queues queues) override;
    uint64_t drain() override;
    CloseResult close() override;

    // How long a read of bytes already waiting may take.
    static constexpr DWORD ReadWaitMs = 2000;

private:
    bool fail(const std::string& path, const std::string& why);
    void release();

    SystemCommIo io_;
    std::atomic<HANDLE> port_{INVALID_HANDLE_VALUE};
    HANDLE readEvent_ = nullptr;
    HANDLE claim_ = nullptr;  // named mutex: one Lumetra per port
    std::unique_ptr<Win32Transmitter> transmitter_;
    std::string error_;
};

// The text of a Win32 error code, without its line break.
std::string Win32ErrorText(DWORD code);

#pragma once
// Print's worker: writes the bytes of the shown page one byte per PortWrite,
// so the window stays responsive while a long page goes out.  The page is
// converted on the GUI thread before the thread starts; the thread never waits
// for the GUI, so the GUI can always stop it and wait for its end.
#include <atomic>
#include <functional>
#include <thread>

#include "codec/ByteString.h"

class PortLink;

class Send_Thread {
public:
    static constexpr uint32_t ByteTimeoutMs = 1000;

    // Starts writing at once.  `finished` runs on the sending thread when it
    // is done, with true when a write failed; it must not wait for the GUI.
    Send_Thread(PortLink& link, ByteString bytes, std::function<void(bool writeFailed)> finished);
    // Skip the bytes not yet written and wait for the thread to end.
    ~Send_Thread();
    void stop();
    Send_Thread(const Send_Thread&) = delete;
    Send_Thread& operator=(const Send_Thread&) = delete;

    // Cleared to skip the remaining bytes (the close query does so).
    std::atomic<bool> KeepSending{true};

    size_t pageSize() const { return SendBuffer.size(); }
    // Bytes of the page that writes have accepted so far.
    size_t bytesSent() const { return sent_.load(std::memory_order_acquire); }

private:
    void Execute();

    PortLink& link_;
    const ByteString SendBuffer;
    std::function<void(bool)> finished_;
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

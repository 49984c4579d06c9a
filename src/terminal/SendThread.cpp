/*
 * Writes a page one byte at a time on its own thread and counts the bytes accepted. It reports
 * through `finished` whether a write failed. stop clears KeepSending and joins the thread, and the
 * destructor calls stop.
 */
#include "terminal/SendThread.h"

#include "link/PortLink.h"

Send_Thread::Send_Thread(PortLink& link, ByteString bytes,
                         std::function<void(bool writeFailed)> finished)
    : link_(link), SendBuffer(std::move(bytes)), finished_(std::move(finished))
{
    thread_ = std::thread([this] { Execute(); });
}

Send_Thread::~Send_Thread()
{
    stop();
}

void Send_Thread::stop()
{
    KeepSending = false;
    // The joinable check lets the destructor run after an explicit stop without joining twice.
    if (thread_.joinable())
        thread_.join();
}

void Send_Thread::Execute()
{
    // Each one-byte write gets ByteTimeoutMs.
    link_.WriteTimeoutMs = ByteTimeoutMs;
    bool writeFailed = false;
    for (char byte : SendBuffer) {
        // Checked before each byte, so a stop skips the rest. `finished` still runs, with false.
        if (!KeepSending)
            break;
        const auto writeByte = static_cast<uint8_t>(byte);
        if (!link_.PortWrite(&writeByte, 1)) {
            writeFailed = true;
            break;
        }
        // The release store pairs with the acquire load in bytesSent.
        sent_.fetch_add(1, std::memory_order_release);
    }
    finished_(writeFailed);
}

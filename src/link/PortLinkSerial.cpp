// The serial side of the port link: opening and closing the line, and the
// communication test the port settings dialog runs after opening it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "link/PortLink.h"
#include "link/PortLinkState.h"

namespace {

constexpr uint8_t TestCommand[] = {0x02, 'k'};
constexpr uint8_t TestReply = 'Y';
constexpr auto TestPause = std::chrono::milliseconds(100);
constexpr auto TestReplyWindow = std::chrono::milliseconds(1000);

}  // namespace

bool PortLink::SerialOpen(const std::string& name, uint32_t baudRate, uint8_t byteSize,
                          uint8_t parity, uint32_t flowControl, uint32_t stopBits)
{
    if (SerialHandle.load() != -1) {
        SerialClose(SerialHandle.load());
        SerialHandle.store(-1);
    }
    if (!d->serial)
        d->serial = d->backends.serialFactory();

    const SerialSettings settings{baudRate, byteSize, parity, flowControl, stopBits};
    if (!d->serial->open(name, settings)) {
        d->lastSerialError = d->serial->lastError();
        return false;
    }
    d->lastSerialError.clear();
    d->serialEverOpened.store(true, std::memory_order_release);
    d->lastSerialHandle = d->lastSerialHandle % INT32_MAX + 1;
    SerialHandle.store(d->lastSerialHandle);
    return true;
}

CloseResult PortLink::SerialClose(int32_t handle)
{
    if (handle == -1 || handle != SerialHandle.load() || !d->serial)
        return {};
    return d->serial->close();
}

std::string PortLink::LastSerialError() const
{
    return d->lastSerialError;
}

bool PortLink::CommunicationTest()
{
    if (!PortWrite(TestCommand, sizeof TestCommand))
        return false;
    std::this_thread::sleep_for(TestPause);
    return WaitForTestReply();
}

bool PortLink::WaitForTestReply()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + TestReplyWindow;
    bool replied = false;
    // The clock is read on every round, so a printer that never stops talking
    // still gets its verdict when the window closes.
    for (auto now = Clock::now(); !replied && SerialIsOpen() && now < deadline; now = Clock::now()) {
        const int waiting = d->serial->bytesWaiting();
        if (waiting < 0)
            break;
        if (waiting == 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            d->serial->waitForInput(static_cast<int>(left.count()));
            continue;
        }
        // Only the last byte of what was waiting counts.
        uint8_t chunk[256];
        int last = -1;
        for (int unread = waiting; unread > 0;) {
            const int got = d->serial->read(chunk, static_cast<size_t>(std::min<int>(unread, sizeof chunk)));
            if (got <= 0)
                break;
            last = chunk[got - 1];
            unread -= got;
        }
        replied = last == TestReply;
    }
    if (replied) {
        d->serial->purge(SerialDevice::Receive);
        return true;
    }
    if (SerialClose(SerialHandle.load()).closed)
        SerialHandle.store(-1);
    return false;
}

/*
 * Receive_Thread polls the port on its own thread and passes each non-empty read to a callback.
 * ReceiveChannel owns at most one such thread and collects its bytes under a mutex. It announces
 * arrival once, then stays quiet until the GUI takes the bytes. start always stops first. stop
 * clears the run flag and then destroys the thread, whose destructor joins it.
 */
#include "terminal/ReceiveThread.h"

#include <chrono>
#include <utility>

#include "link/PortLink.h"

Receive_Thread::Receive_Thread(PortLink& link, const std::atomic<bool>& run,
                               std::function<void(ByteView)> received)
    : link_(link), run_(run), received_(std::move(received))
{
    // The thread starts last, after every member it reads has been set.
    thread_ = std::thread([this] { Execute(); });
}

Receive_Thread::~Receive_Thread()
{
    thread_.join();
}

void Receive_Thread::Execute()
{
    using Clock = std::chrono::steady_clock;
    const auto poll = std::chrono::milliseconds(PollMs);
    while (run_) {
        const auto cycleStart = Clock::now();
        ByteString got;
        // run_ is checked again after the wait, so a stopping thread does not read the port.
        if (link_.WaitForInput(PollMs) && run_)
            got = link_.PortRead();
        if (!got.empty()) {
            received_(got);
            // After data arrives, the next poll starts at once, with no sleep.
            continue;
        }
        // A line that reports input it cannot deliver (hung up, failed) must
        // not turn the poll into a busy loop.
        const auto spent = Clock::now() - cycleStart;
        // Sleeps the rest of the 100 ms cycle. A wait that ends after 30 ms with nothing read
        // sleeps 70 ms.
        if (spent < poll && run_)
            std::this_thread::sleep_for(poll - spent);
    }
}

ReceiveChannel::ReceiveChannel(PortLink& link, std::function<void()> arrived)
    : link_(link), arrived_(std::move(arrived))
{
}

ReceiveChannel::~ReceiveChannel()
{
    stop();
}

void ReceiveChannel::start()
{
    stop();
    // The flag must be set before construction, or the new thread's loop would end at once.
    ReceiveThreadRun = true;
    thread_ = std::make_unique<Receive_Thread>(link_, ReceiveThreadRun,
                                               [this](ByteView bytes) { received(bytes); });
}

void ReceiveChannel::stop()
{
    ReceiveThreadRun = false;
    // Destroying the Receive_Thread joins it, so no callback runs after stop returns.
    thread_.reset();
}

ByteString ReceiveChannel::takeLastReceived()
{
    std::lock_guard lock(mutex_);
    // Clearing announced_ lets the next received bytes call `arrived` again.
    announced_ = false;
    return std::exchange(LastReceived, {});
}

void ReceiveChannel::clearLastReceived()
{
    takeLastReceived();
}

void ReceiveChannel::received(ByteView bytes)
{
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        LastReceived.append(bytes);
        // Only the first append since the last take announces. `arrived` runs outside the lock.
        announce = !std::exchange(announced_, true);
    }
    if (announce)
        arrived_();
}

#pragma once
// The receive side of the terminal: while the receive area is shown, one
// worker thread waits on the port and collects whatever the printer sends.
// The bytes are handed to the GUI thread through a locked buffer that the GUI
// empties when it is told that something waits, so the worker never waits for
// the GUI and the GUI can always stop (join) the worker.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "codec/ByteString.h"

class PortLink;

// One polling thread.  It starts at once and runs while `run` holds; the
// destructor waits for it to end, so clear `run` first.
class Receive_Thread {
public:
    static constexpr int PollMs = 100;

    Receive_Thread(PortLink& link, const std::atomic<bool>& run,
                   std::function<void(ByteView)> received);
    ~Receive_Thread();
    Receive_Thread(const Receive_Thread&) = delete;
    Receive_Thread& operator=(const Receive_Thread&) = delete;

private:
    void Execute();

    PortLink& link_;
    const std::atomic<bool>& run_;
    std::function<void(ByteView)> received_;
    std::thread thread_;
};

// The process-wide receive state: the run flag, the bytes read and not yet
// shown, and the one thread that may be polling.  Start and stop on the GUI thread.
class ReceiveChannel {
public:
    // `arrived` runs on the receive thread whenever bytes start to wait in
    // LastReceived; it must only post a call to the GUI thread, never wait for it.
    ReceiveChannel(PortLink& link, std::function<void()> arrived);
    ~ReceiveChannel();
    ReceiveChannel(const ReceiveChannel&) = delete;
    ReceiveChannel& operator=(const ReceiveChannel&) = delete;

    std::atomic<bool> ReceiveThreadRun{false};

    // Stops a thread that is still polling, then starts a new one.
    void start();
    // Clears ReceiveThreadRun and waits until the thread has ended.
    void stop();
    bool running() const { return thread_ != nullptr; }

    // Everything read since the last call, oldest first.
    ByteString takeLastReceived();
    void clearLastReceived();

private:
    void received(ByteView bytes);

    PortLink& link_;
    std::function<void()> arrived_;
    std::mutex mutex_;
    ByteString LastReceived;   // guarded by mutex_
    bool announced_ = false;   // guarded by mutex_: `arrived` ran and the GUI has not taken yet
    std::unique_ptr<Receive_Thread> thread_;
};

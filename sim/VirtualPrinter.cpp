/*
 * Runs the virtual printer on its own worker thread. It moves bytes between a PrinterLine and a
 * PrinterProtocol, records a transcript and sends answers after an optional delay and at a paced
 * line rate. The protocol, transcript, output queue and hang-up flag are shared under one mutex.
 * Settings the worker reads without locking are atomics. Public calls change state and then wake
 * the worker through an eventfd. The worker notifies the condition variable after each receive,
 * flush or close, which is what the wait functions block on.
 */
#include "VirtualPrinter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "DeviceSymlink.h"
#include "LinePacer.h"
#include "PseudoTerminal.h"
#include "TcpPrinterPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// After the master reports an error condition without data, look again a
// little later instead of spinning on it.
constexpr auto ErrorBackoff = std::chrono::milliseconds(10);

// One block of output that must not be written before `due`: an answer, or bytes passed to send.
struct Outgoing {
    Clock::time_point due;
    ByteString bytes;
};

// Owns one descriptor and closes it on destruction; -1 owns none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int OpenTranscriptFile(const std::string& path)
{
    if (path.empty())
        return -1;
    // O_TRUNC: each printer starts its transcript file empty.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "opening the transcript file " + path);
    return fd;
}

int MakeWakeEvent()
{
    // A non-blocking counter: one read clears any number of wake-ups, and reading never blocks the
    // worker.
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

void WriteAll(int fd, ByteView bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        // EINTR retries, and a partial write continues with the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a full disk loses the file copy, never the in-memory transcript
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

std::unique_ptr<PrinterLine> MakeLine(const VirtualPrinterOptions& options)
{
    if (!options.tcp)
        return std::make_unique<PseudoTerminal>();
    // Throws before any port is opened.
    if (!options.linkPath.empty())
        throw std::invalid_argument("a symlink names a pseudo-terminal, not a TCP port");
    return std::make_unique<TcpPrinterPort>(*options.tcp);
}

timespec Until(Clock::time_point deadline, Clock::time_point now)
{
    // A deadline already passed clamps to zero, so ppoll returns at once. Example: 1.5 s gives {1,
    // 500000000}.
    const auto wait = std::max(Clock::duration::zero(), deadline - now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
}

}  // namespace

struct VirtualPrinter::Impl {
    explicit Impl(const VirtualPrinterOptions& options);
    ~Impl();

    void wakeWorker() const;
    void run();
    // One pass of the worker: hands over due output, then waits for the
    // next thing to do.
    void step(LinePacer& pacer);
    // Writes what is due; returns when the next output falls due (if not
    // yet), and whether the pseudo-terminal is full.
    std::optional<Clock::time_point> flushOutput(Clock::time_point now, bool& full);
    void receive(ByteView bytes, Clock::time_point now);
    void closeDevice();
    void clientGone();

    // Initialised in declaration order: `line` must come before devicePath and link, which both
    // read line->address().
    const VirtualPrinterOptions options;
    const std::unique_ptr<PrinterLine> line;
    const std::string devicePath;
    DeviceSymlink link;
    FileDescriptor transcriptFile;
    FileDescriptor wake;

    std::atomic<bool> stopping{false};
    // Atomics, because the worker reads them without taking the mutex.
    std::atomic<bool> silent;
    std::atomic<int> answerDelayMs;
    std::atomic<uint32_t> lineRate;
    std::atomic<bool> stopReading{false};
    std::atomic<bool> hangUpRequested{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // something was received, sent or closed
    // Everything from here to hungUp is guarded by `mutex`.
    PrinterProtocol protocol;
    ByteString transcript;
    std::deque<Outgoing> output;
    size_t outputOffset = 0;  // bytes of output.front() already written
    bool hungUp = false;

    Clock::time_point lastReceived = Clock::now();
    // Set after Trouble or an error event on the line; reading pauses until then.
    std::optional<Clock::time_point> backoffUntil;
    std::thread worker;
};

VirtualPrinter::Impl::Impl(const VirtualPrinterOptions& options)
    : options(options),
      line(MakeLine(options)),
      devicePath(options.linkPath.empty() ? line->address() : options.linkPath),
      link(options.linkPath, line->address()),
      transcriptFile(OpenTranscriptFile(options.transcriptPath)),
      wake(MakeWakeEvent()),
      silent(options.silent),
      answerDelayMs(options.answerDelayMs),
      lineRate(options.lineRate),
      protocol(options.eeprom)
{
    protocol.setVornVersion(options.vornVersion);
    // Started in the body, once every member the worker uses is constructed.
    worker = std::thread([this] { run(); });
}

VirtualPrinter::Impl::~Impl()
{
    // The worker may be blocked in ppoll with no timeout; the eventfd write makes it return and
    // see `stopping` before join.
    stopping = true;
    wakeWorker();
    worker.join();
}

void VirtualPrinter::Impl::wakeWorker() const
{
    const uint64_t one = 1;
    // The counter only overflows after 2^64 - 1 wake-ups; a failed write
    // would mean the worker is already awake.
    [[maybe_unused]] const ssize_t ignored = write(wake.get(), &one, sizeof one);
}

void VirtualPrinter::Impl::run()
{
    // A local copy, so a change of lineRate is noticed; setRate also resets the pacer's credit.
    uint32_t rate = lineRate;
    LinePacer pacer(rate, Clock::now());
    while (!stopping) {
        if (lineRate != rate) {
            rate = lineRate;
            pacer.setRate(rate, Clock::now());
        }
        // The close runs on the worker thread, so the line is never closed while this thread polls
        // it.
        if (hangUpRequested && line->isOpen())
            closeDevice();
        step(pacer);
    }
}

void VirtualPrinter::Impl::closeDevice()
{
    std::lock_guard lock(mutex);
    // Queued output is dropped, and hungUp both releases hangUp() and makes send() refuse further
    // bytes.
    line->close();
    output.clear();
    outputOffset = 0;
    hungUp = true;
    changed.notify_all();
}

// Only the queued output is dropped; the line stays open for the next client.
void VirtualPrinter::Impl::clientGone()
{
    std::lock_guard lock(mutex);
    output.clear();
    outputOffset = 0;
    changed.notify_all();
}

void VirtualPrinter::Impl::step(LinePacer& pacer)
{
    auto now = Clock::now();
    std::optional<Clock::time_point> deadline;
    // Keeps the earliest of all deadlines gathered in this pass.
    const auto wakeBy = [&deadline](Clock::time_point t) { deadline = deadline ? std::min(*deadline, t) : t; };

    bool full = false;
    if (const auto nextDue = flushOutput(now, full))
        wakeBy(*nextDue);

    // A TCP line with no client has no data descriptor, so it is not read.
    const bool reading = line->dataFd() >= 0 && !stopReading;
    bool readNow = reading;
    if (reading && pacer.paced()) {
        // Example: 9600 baud is 960 bytes a second. minRead is floor(0.96) raised to 1, so with no
        // credit the read is ready about 1.04 ms later.
        const auto ready = pacer.readyAt(now);
        if (ready > now) {
            readNow = false;
            wakeBy(ready);
        }
    }
    {
        // A quiet line ends a download: the printer restarts with its new
        // firmware.  Waiting for the first image byte leaves the user all the
        // time needed to choose the file.
        std::lock_guard lock(mutex);
        // While not reading, the quiet timer keeps restarting, so it cannot expire while reading
        // is off.
        if (!reading)
            lastReceived = now;
        else if (protocol.downloading() && !protocol.downloaded().empty()) {
            const auto quietEnd = lastReceived + std::chrono::milliseconds(options.downloadQuietMs);
            if (now >= quietEnd)
                protocol.endDownload();
            else
                wakeBy(quietEnd);
        }
    }
    if (backoffUntil) {
        if (now < *backoffUntil) {
            readNow = false;
            wakeBy(*backoffUntil);
        } else {
            backoffUntil.reset();
        }
    }

    // poll ignores entries whose descriptor is -1. The data entry still reports POLLERR and
    // POLLHUP even when no events are requested.
    pollfd fds[3] = {{wake.get(), POLLIN, 0}, {line->dataFd(), 0, 0}, {line->connectFd(), POLLIN, 0}};
    if (readNow)
        fds[1].events |= POLLIN;
    if (full)
        fds[1].events |= POLLOUT;
    timespec timeout{};
    if (deadline)
        timeout = Until(*deadline, now);
    // With no deadline, the worker sleeps until the eventfd or a line descriptor becomes ready.
    if (ppoll(fds, 3, deadline ? &timeout : nullptr, nullptr) < 0)
        return;  // EINTR: simply look again

    if (fds[0].revents & POLLIN) {
        uint64_t count;
        // Clears the counter so the eventfd stops reporting readable.
        [[maybe_unused]] const ssize_t ignored = read(wake.get(), &count, sizeof count);
    }
    if (fds[2].revents & POLLIN)
        line->acceptClient();
    // Taken again because ppoll may have slept a long time.
    now = Clock::now();
    if (fds[1].revents & POLLIN) {
        char buffer[4096];
        // The pacer's allowance caps the read; unpaced, it is SIZE_MAX, so the buffer size
        // applies.
        const size_t wanted = std::min(sizeof buffer, pacer.allowance(now));
        const ssize_t n = line->receive(buffer, wanted);
        if (n > 0) {
            pacer.consumed(static_cast<size_t>(n));
            receive(ByteView(buffer, static_cast<size_t>(n)), now);
        } else if (n == PrinterLine::ClientGone) {
            clientGone();
        } else if (n == PrinterLine::Trouble) {
            // Trouble: reading pauses for ErrorBackoff.
            backoffUntil = now + ErrorBackoff;
        }
    } else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        // An error or hang-up without data stays reported on every poll, so reading backs off
        // instead of spinning.
        backoffUntil = now + ErrorBackoff;
    }
}

std::optional<Clock::time_point> VirtualPrinter::Impl::flushOutput(Clock::time_point now, bool& full)
{
    std::lock_guard lock(mutex);
    // Stops once the line is closed; output left in the queue stays there.
    while (!output.empty() && line->isOpen()) {
        const Outgoing& head = output.front();
        // Output leaves in queue order: a head that is not yet due holds back everything behind
        // it.
        if (head.due > now)
            return head.due;
        const ByteView rest = ByteView(head.bytes).substr(outputOffset);
        const ssize_t n = line->transmit(rest.data(), rest.size());
        if (n == 0) {
            // The caller then polls for POLLOUT so it wakes when the line drains.
            full = true;
            return std::nullopt;
        }
        if (n < 0) {
            output.clear();  // the line or its client is gone; nobody can receive these any more
            outputOffset = 0;
            break;
        }
        // A partial write is resumed from outputOffset on the next pass.
        outputOffset += static_cast<size_t>(n);
        if (outputOffset == head.bytes.size()) {
            output.pop_front();
            outputOffset = 0;
        }
    }
    // Wakes waitUntilSent callers to recheck the queue.
    changed.notify_all();
    return std::nullopt;
}

void VirtualPrinter::Impl::receive(ByteView bytes, Clock::time_point now)
{
    // Written before taking the mutex, so a slow disk does not block callers waiting on it.
    if (transcriptFile.get() >= 0)
        WriteAll(transcriptFile.get(), bytes);
    std::lock_guard lock(mutex);
    lastReceived = now;
    transcript.append(bytes);
    ByteString answers = protocol.feed(bytes);
    // The protocol is fed even when silent, so EEPROM writes, counts and downloads still happen;
    // only the answers are dropped.
    if (!answers.empty() && !silent)
        output.push_back({now + std::chrono::milliseconds(answerDelayMs.load()), std::move(answers)});
    changed.notify_all();
}

VirtualPrinter::VirtualPrinter(VirtualPrinterOptions options)
    : d(std::make_unique<Impl>(options))
{
}

VirtualPrinter::~VirtualPrinter() = default;

const std::string& VirtualPrinter::devicePath() const
{
    return d->devicePath;
}

const std::string& VirtualPrinter::address() const
{
    return d->line->address();
}

ByteString VirtualPrinter::transcript() const
{
    std::lock_guard lock(d->mutex);
    return d->transcript;
}

void VirtualPrinter::clearTranscript()
{
    std::lock_guard lock(d->mutex);
    d->transcript.clear();
}

bool VirtualPrinter::waitForReceived(size_t count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    // Returns false if the timeout passes before `count` bytes have been recorded.
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return d->transcript.size() >= count; });
}

VirtualPrinter::EepromImage VirtualPrinter::eeprom() const
{
    std::lock_guard lock(d->mutex);
    return d->protocol.eeprom();
}

void VirtualPrinter::setEeprom(const EepromImage& image)
{
    std::lock_guard lock(d->mutex);
    d->protocol.setEeprom(image);
}

VirtualPrinter::EepromImage VirtualPrinter::DefaultEeprom()
{
    return DefaultVirtualEeprom();
}

uint64_t VirtualPrinter::downloadedBytes() const
{
    std::lock_guard lock(d->mutex);
    return d->protocol.downloaded().size();
}

ByteString VirtualPrinter::downloaded() const
{
    std::lock_guard lock(d->mutex);
    return d->protocol.downloaded();
}

bool VirtualPrinter::downloading() const
{
    std::lock_guard lock(d->mutex);
    return d->protocol.downloading();
}

uint64_t VirtualPrinter::commandCount(PrinterCommand command) const
{
    std::lock_guard lock(d->mutex);
    return d->protocol.count(command);
}

void VirtualPrinter::setSilent(bool silent)
{
    d->silent = silent;
}

void VirtualPrinter::setAnswerDelay(int ms)
{
    d->answerDelayMs = ms;
}

void VirtualPrinter::setVornVersion(bool vorn)
{
    std::lock_guard lock(d->mutex);
    d->protocol.setVornVersion(vorn);
}

void VirtualPrinter::setLineRate(uint32_t baud)
{
    d->lineRate = baud;
    d->wakeWorker();
}

void VirtualPrinter::setStopReading(bool stop)
{
    d->stopReading = stop;
    d->wakeWorker();
}

void VirtualPrinter::send(ByteView bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(d->mutex);
        // After a hang-up, sent bytes are discarded.
        if (d->hungUp)
            return;
        // Due at once, but queued behind any answers still waiting for their delay.
        d->output.push_back({Clock::now(), ByteString(bytes)});
    }
    d->wakeWorker();
}

bool VirtualPrinter::waitUntilSent(int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return d->output.empty(); });
}

void VirtualPrinter::hangUp()
{
    // The worker performs the close; this call waits for it.
    d->hangUpRequested = true;
    d->wakeWorker();
    std::unique_lock lock(d->mutex);
    // Returns at once on later calls, because hungUp stays true.
    d->changed.wait(lock, [this] { return d->hungUp; });
}

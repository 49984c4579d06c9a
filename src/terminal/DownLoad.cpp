/*
 * Runs the download dialog: Open picks a file, DownLoad prepares the link, opens the file and
 * sends it, and Stop or closing the window asks before ending a running download. The send runs on
 * a worker thread while a local event loop keeps the window painting and copies the worker's
 * progress steps to the bar; the GUI asks the worker to end through stopRequested_. When the send
 * ends, finishDownload reports the status and, after a complete send over USB, closes the
 * connection.
 */
#include "terminal/DownLoad.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Help.h"
#include "app/Prompt.h"
#include "link/PortLink.h"
#include "terminal/DownLoadLoop.h"
#include "terminal/MaintenanceSequences.h"

namespace {

const QString Caption = QStringLiteral("Download file");
constexpr int ProgressPollMs = 15;  // how often the window shows the bar's new steps

void tell(QWidget* parent, const QString& text)
{
    ShowMessage(parent, Caption, text, MsgIcon::Information);
}

} // namespace

TDownDialog::TDownDialog(PortLink& link, DownloadKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , link_(link)
    , kind_(kind)
{
    setWindowTitle("DownLoad File");
    setFixedSize(432, 130);

    EtDownFile = new QLineEdit;
    EtDownFile->setReadOnly(true);
    EtDownFile->setEnabled(false);
    Button1 = new QPushButton("Open");
    BtDownLoad = new QPushButton("DownLoad");
    BtDownLoad->setEnabled(false);
    BtStop = new QPushButton("Stop");
    BtStop->setObjectName("BtStop");
    BtStop->setEnabled(false);
    ProcessBar = new QProgressBar;
    ProcessBar->setRange(0, 100);
    ProcessBar->setValue(0);

    auto* row = new QHBoxLayout;
    row->addWidget(EtDownFile, 1);
    row->addWidget(Button1);
    row->addWidget(BtDownLoad);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addStretch();
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProcessBar, 1);
    progress->addWidget(BtStop);
    top->addLayout(progress);

    connect(Button1, &QPushButton::clicked, this, &TDownDialog::Button1Click);
    connect(BtDownLoad, &QPushButton::clicked, this, &TDownDialog::BtDownLoadClick);
    connect(BtStop, &QPushButton::clicked, this, &TDownDialog::BtStopClick);
}

TDownDialog::~TDownDialog() = default;

void TDownDialog::Button1Click()
{
    const QString file = prompts().openFileName(this, "Open", "Any file (*)", nullptr);
    if (file.isEmpty())
        return;
    BtDownLoad->setEnabled(true);
    EtDownFile->setText(file);
}

void TDownDialog::BtDownLoadClick()
{
    // The USB time-outs are set before the open check, so they change even when the port turns out
    // to be closed.
    SetUsbDownloadTimeouts(link_);
    if (!link_.PortOpen) {
        tell(this, "Please open a port first!");
        return;
    }
    link_.WriteTimeoutMs = DownloadWriteTimeoutMs;

    const QString path = EtDownFile->text();
    std::string error;
    const std::unique_ptr<DownloadFile> file = DownloadFile::Open(path.toStdString(), error);
    if (!file) {
        ShowAppError(this, QString::fromStdString(CannotOpenFileMessage(path.toStdString(), error)));
        return;
    }
    // A zero-length file is refused and its path cleared; DownLoad stays off until Open picks
    // another file.
    if (file->size() == 0) {
        tell(this, "Open the file failed!");
        BtDownLoad->setEnabled(false);
        EtDownFile->clear();
        return;
    }

    // Reset for each download, so a stop asked during an earlier one does not end this one.
    downloading_ = true;
    stopRequested_ = false;
    Button1->setEnabled(false);
    BtDownLoad->setEnabled(false);
    BtStop->setEnabled(true);
    const DownloadResult result = sendWhilePainting(*file);
    downloading_ = false;
    BtStop->setEnabled(false);
    finishDownload(result, file->size());
    Button1->setEnabled(true);
    BtDownLoad->setEnabled(true);
}

void TDownDialog::BtStopClick()
{
    // Ignored when nothing is running or a stop was already asked, so a second click or close does
    // not ask twice.
    if (!downloading_ || stopRequested_)
        return;
    const QString question = kind_ == DownloadKind::Firmware
        ? "Stop the firmware upgrade?\rThe printer may be left without working firmware until a firmware "
          "file is downloaded to it again."
        : "Stop the download?";
    const MsgAnswer answer = prompts().message(this, Caption, question,
                                               kind_ == DownloadKind::Firmware ? MsgIcon::Warning : MsgIcon::Question,
                                               MsgButtons::YesNo);
    // The download may have ended while the question was open.
    if (answer == MsgAnswer::Yes && downloading_)
        stopRequested_ = true;
}

// The writes run on a worker so that the window keeps painting while the GUI
// thread waits; the dialog is modal and its controls are off meanwhile.  The
// worker never touches Qt: it queues the bar's steps, and the window takes
// them in order on a short timer.
DownloadResult TDownDialog::sendWhilePainting(DownloadFile& file)
{
    // The mutex guards steps, finished and result; the lambdas capture these locals by reference,
    // which stays valid because the worker is joined before the return.
    std::mutex mutex;
    std::vector<int> steps;  // bar values not yet shown
    bool finished = false;
    const DownloadHooks hooks{
        [&](int percent) {
            std::lock_guard lock(mutex);
            steps.push_back(percent);
        },
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        &stopRequested_,
    };
    DownloadResult result{DownloadStatus::Sent, 0};
    std::thread worker([&] {
        const DownloadResult sent = SendDownload(link_, file, hooks);
        std::lock_guard lock(mutex);
        result = sent;
        finished = true;
    });

    QEventLoop loop;
    auto showSteps = [&] {
        std::vector<int> taken;
        bool done;
        {
            std::lock_guard lock(mutex);
            // The steps are swapped out under the lock and applied after it, so the worker never
            // waits on painting.
            taken.swap(steps);
            done = finished;
        }
        for (int percent : taken)
            ProcessBar->setValue(percent);
        // finished is set under the same lock only after SendDownload returned; the loop quits on
        // the first poll that sees it.
        if (done)
            loop.quit();
    };
    QTimer timer;
    timer.setInterval(ProgressPollMs);
    connect(&timer, &QTimer::timeout, &loop, showSteps);
    timer.start();
    loop.exec();
    worker.join();
    // One more pass after the join, when the worker can queue nothing more.
    showSteps();
    return result;
}

void TDownDialog::finishDownload(const DownloadResult& result, uint64_t size)
{
    switch (result.status) {
    case DownloadStatus::WriteFailed:
        tell(this, "Write data failed!");
        break;
    case DownloadStatus::Stopped:
        tell(this, QString("Download stopped: %1 of %2 bytes were sent.").arg(result.bytesSent).arg(size));
        break;
    case DownloadStatus::ReadFailed:
        ShowAppError(this, QString::fromStdString(ShortReadMessage(EtDownFile->text().toStdString(), result, size)));
        break;
    case DownloadStatus::Sent:
        // The printer restarts into its new firmware and leaves the bus.
        if (CloseUsbConnection(link_))
            tell(this, "Download successfully.\rPlease reopen the port!");
        else
            tell(this, "Download successfully");
        break;
    }
    // The bar goes back to zero after the message, ready for the next download.
    ProcessBar->setValue(0);
}

void TDownDialog::reject()
{
    // Escape goes through reject; during a download it asks to stop instead of closing the dialog.
    if (downloading_)
        BtStopClick();
    else
        QDialog::reject();
}

void TDownDialog::closeEvent(QCloseEvent* event)
{
    if (downloading_) {
        // The close is refused while the worker runs; the stop question is asked instead.
        event->ignore();
        BtStopClick();
    } else {
        QDialog::closeEvent(event);
    }
}

void TDownDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1)
        ShowHelp();
    QDialog::keyPressEvent(event);
}

void ShowDownloadDialog(PortLink& link, DownloadKind kind, QWidget* parent)
{
    // The dialog lives on the stack and exec returns only when it closes, so each call starts with
    // a fresh dialog and an empty bar.
    TDownDialog dialog(link, kind, parent);
    // Modal to the main window only, so that the manual F1 opens stays usable.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

/*
 * Runs the download dialog. The user picks a file; a click then prepares the link, opens the file,
 * and hands it to a worker thread that sends it while the GUI thread spins a local event loop that
 * moves the progress bar. The Stop button, Escape and the close box all go through BtStopClick,
 * which only sets the atomic flag the send reads between writes. Results and failures come back as
 * Outcome values and are shown by present; downloading_ and stopRequested_ are the state these
 * paths share.
 */
#include "gui/DownLoad.h"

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

#include "gui/Help.h"
#include "gui/Prompt.h"
#include "link/PortLink.h"
#include "printer/Download.h"
#include "printer/Maintenance.h"
#include "texts/Texts.h"

namespace {

const QString Caption = FromText(Texts::DownloadCaption);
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

    fileEdit_ = new QLineEdit;
    fileEdit_->setObjectName("EtDownFile");
    fileEdit_->setReadOnly(true);
    fileEdit_->setEnabled(false);
    openButton_ = new QPushButton("Open");
    openButton_->setObjectName("Button1");
    downloadButton_ = new QPushButton("DownLoad");
    downloadButton_->setObjectName("BtDownLoad");
    downloadButton_->setEnabled(false);
    stopButton_ = new QPushButton("Stop");
    stopButton_->setObjectName("BtStop");
    stopButton_->setEnabled(false);
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName("ProcessBar");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);

    auto* row = new QHBoxLayout;
    row->addWidget(fileEdit_, 1);
    row->addWidget(openButton_);
    row->addWidget(downloadButton_);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addStretch();
    auto* progress = new QHBoxLayout;
    progress->addWidget(progressBar_, 1);
    progress->addWidget(stopButton_);
    top->addLayout(progress);

    connect(openButton_, &QPushButton::clicked, this, &TDownDialog::Button1Click);
    connect(downloadButton_, &QPushButton::clicked, this, &TDownDialog::BtDownLoadClick);
    connect(stopButton_, &QPushButton::clicked, this, &TDownDialog::BtStopClick);
}

TDownDialog::~TDownDialog() = default;

void TDownDialog::Button1Click()
{
    // Only a chosen name enables DownLoad; a cancelled dialog leaves the earlier file and button
    // state as they were.
    const QString file = prompts().openFileName(this, "Open", "Any file (*)", nullptr);
    if (file.isEmpty())
        return;
    downloadButton_->setEnabled(true);
    fileEdit_->setText(file);
}

void TDownDialog::BtDownLoadClick()
{
    // Preparation comes first; when it fails nothing is opened and the buttons stay as they are.
    const Outcome prepared = PrepareDownload(link_);
    if (!prepared) {
        present(prepared);
        return;
    }
    Outcome failure;
    const std::unique_ptr<DownloadFile> file = OpenDownloadFile(fileEdit_->text().toStdString(), failure);
    if (!file) {
        present(failure);
        // Only a refused file is forgotten: the field is emptied and DownLoad goes off until Open
        // picks a file again. Other failures keep the file for another try.
        if (failure.status == Outcome::Status::Refused) {
            downloadButton_->setEnabled(false);
            fileEdit_->clear();
        }
        return;
    }

    // The flag is cleared because a stop answered at the very end of an earlier run can leave it
    // set, which would end this run at once. The controls stay off until sendWhilePainting
    // returns.
    downloading_ = true;
    stopRequested_ = false;
    openButton_->setEnabled(false);
    downloadButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    const Outcome outcome = sendWhilePainting(*file);
    downloading_ = false;
    stopButton_->setEnabled(false);
    present(outcome);
    progressBar_->setValue(0);
    openButton_->setEnabled(true);
    downloadButton_->setEnabled(true);
}

void TDownDialog::BtStopClick()
{
    // Nothing runs, or a stop was already agreed to: no second question is asked.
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
Outcome TDownDialog::sendWhilePainting(DownloadFile& file)
{
    // The mutex guards steps, finished and result, which the worker writes and the timer's lambda
    // reads.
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
    Outcome result;
    const std::string path = fileEdit_->text().toStdString();
    // The worker captures these locals by reference; they outlive it because the function joins
    // the worker before returning.
    std::thread worker([&] {
        Outcome sent = SendDownloadFile(link_, file, path, hooks);
        std::lock_guard lock(mutex);
        result = std::move(sent);
        finished = true;
    });

    QEventLoop loop;
    // All pending steps are taken in one swap under the lock and set on the bar outside it, so the
    // worker never waits on painting. The loop quits once finished has been seen.
    auto showSteps = [&] {
        std::vector<int> taken;
        bool done;
        {
            std::lock_guard lock(mutex);
            taken.swap(steps);
            done = finished;
        }
        for (int percent : taken)
            progressBar_->setValue(percent);
        if (done)
            loop.quit();
    };
    QTimer timer;
    timer.setInterval(ProgressPollMs);
    connect(&timer, &QTimer::timeout, &loop, showSteps);
    timer.start();
    // exec blocks here until showSteps sees finished; the dialog still gets its paint and other
    // events meanwhile.
    loop.exec();
    worker.join();
    showSteps();
    return result;
}

void TDownDialog::present(const Outcome& outcome)
{
    // An outcome without a message shows nothing. File errors go to the application's error box,
    // and everything else to an information box under the dialog's caption.
    if (outcome.message.empty())
        return;
    const QString text = QString::fromStdString(outcome.message);
    if (outcome.status == Outcome::Status::FileError)
        ShowAppError(this, text);
    else
        tell(this, text);
}

void TDownDialog::reject()
{
    // While a download runs, Escape asks whether to stop instead of closing; the dialog closes
    // only when no run is going.
    if (downloading_)
        BtStopClick();
    else
        QDialog::reject();
}

void TDownDialog::closeEvent(QCloseEvent* event)
{
    // The close box is refused during a download and turned into the stop question.
    if (downloading_) {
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
    // F1 also reaches the base handler, so the dialog's default key handling stays.
    QDialog::keyPressEvent(event);
}

void ShowDownloadDialog(PortLink& link, DownloadKind kind, QWidget* parent)
{
    TDownDialog dialog(link, kind, parent);
    // Modal to the main window only, so that the manual F1 opens stays usable.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

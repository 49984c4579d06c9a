#pragma once
// The file download dialog ("DownLoad File"): sends a whole file, unchanged,
// to the printer with a progress bar.  Also the second half of "Upgrade Firmware ".
#include <atomic>
#include <cstdint>

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class PortLink;
class DownloadFile;
struct Outcome;

// What the file is: a firmware upgrade cannot be stopped without a warning.
enum class DownloadKind { File, Firmware };

class TDownDialog : public QDialog {
    Q_OBJECT
public:
    TDownDialog(PortLink& link, DownloadKind kind = DownloadKind::File, QWidget* parent = nullptr);
    ~TDownDialog() override;

    bool downloading() const { return downloading_; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;  // F1: help
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();  // "Open": chooses the file
    // Runs the download to its end; the window keeps painting meanwhile and
    // takes no other command until it is over.
    void BtDownLoadClick();
    // Asks whether to stop the running download; on yes it ends before its
    // next write.  Escape and the close box ask the same while it runs.
    void BtStopClick();
    Outcome sendWhilePainting(DownloadFile& file);
    void present(const Outcome& outcome);

    PortLink& link_;
    const DownloadKind kind_;
    bool downloading_ = false;
    std::atomic<bool> stopRequested_{false};  // read by the worker between writes

    QLineEdit* fileEdit_;
    QPushButton* openButton_;      // "Open"
    QPushButton* downloadButton_;  // "DownLoad"
    QPushButton* stopButton_;      // "Stop", while a download runs
    QProgressBar* progressBar_;
};

// "&DownLoad": shows the dialog modally and frees it on closing.  The caller
// has checked PortOpen and stopped the receive thread.
void ShowDownloadDialog(PortLink& link, DownloadKind kind, QWidget* parent);

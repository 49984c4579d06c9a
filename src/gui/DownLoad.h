#pragma once
// The file download dialog ("DownLoad File"): sends a whole file, unchanged,
// to the printer with a progress bar.  Also the second half of "Upgrade Firmware ".
#include <cstdint>

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QPushButton;
class PortLink;
class DownloadFile;
struct Outcome;

class TDownDialog : public QDialog {
    Q_OBJECT
public:
    TDownDialog(PortLink& link, QWidget* parent = nullptr);
    ~TDownDialog() override;

    QLineEdit* EtDownFile;
    QPushButton* Button1;     // "Open"
    QPushButton* BtDownLoad;  // "DownLoad"
    QProgressBar* ProcessBar;

    void Button1Click();
    // Runs the download to its end; the window keeps painting meanwhile and
    // takes no other command until it is over.
    void BtDownLoadClick();
    bool downloading() const { return downloading_; }

    void reject() override;  // refused while a download runs

protected:
    void keyPressEvent(QKeyEvent* event) override;  // F1: help
    void closeEvent(QCloseEvent* event) override;

private:
    Outcome sendWhilePainting(DownloadFile& file);
    void present(const Outcome& outcome);

    PortLink& link_;
    bool downloading_ = false;
};

// "&DownLoad": shows the dialog modally and frees it on closing.  The caller
// has checked PortOpen and stopped the receive thread.
void ShowDownloadDialog(PortLink& link, QWidget* parent);

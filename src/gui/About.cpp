/*
 * Builds a fixed-size, window-modal About dialog that shows the program's name and version with an
 * OK button that accepts it, while F1 opens the help instead of reaching the dialog.
 */
#include "gui/About.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/Help.h"

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About Lumetra");
    // The fixed-size hint keeps the frame from offering resizing, matching setFixedSize below.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Only the main window waits for the box; the manual stays usable beside it.
    setWindowModality(Qt::WindowModal);

    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto* name = new QLabel("Lumetra");
    name->setObjectName("ProductName");
    auto* version = new QLabel("Version Info: 1.10");
    version->setObjectName("Version");
    auto* ok = new QPushButton("OK");
    ok->setObjectName("OKButton");
    // As the default button, OK is triggered by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->addLayout(top);
    column->addSpacing(12);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    setFixedSize(260, 130);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    // Every other key goes to QDialog, which handles Escape and Enter.
    QDialog::keyPressEvent(event);
}

/*
 * Finds the manual's HTML file and shows it in a single browser window. HelpFilePath chooses the
 * file, OpenManual builds a window that deletes itself on close and does not end the program, and
 * ShowHelp reuses a visible window that HelpWindow finds by its title before building a new one.
 */
#include "gui/Help.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace {

constexpr const char* ManualFileName = "Lumetra.html";

QTextBrowser* OpenManual()
{
    auto* browser = new QTextBrowser;
    browser->setObjectName("HelpWindow");
    browser->setWindowTitle(HelpWindowTitle);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setAttribute(Qt::WA_QuitOnClose, false);  // the main window decides when the program ends
    browser->setOpenExternalLinks(true);
    browser->resize(760, 600);
    const QString path = HelpFilePath();
    if (QFileInfo::exists(path))
        browser->setSource(QUrl::fromLocalFile(path));
    else
        browser->setPlainText(QString("The manual %1 is missing; reinstall the program.").arg(path));
    return browser;
}

} // namespace

QString HelpFilePath()
{
    // Beside the program in a build folder; under share/doc once installed.
    const QDir programFolder(QApplication::applicationDirPath());
    const QString beside = programFolder.filePath(ManualFileName);
    const QString installed =
        QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/doc/lumetra/") + ManualFileName));
    // The copy beside the program wins; the installed path is used only when it exists and the
    // copy beside does not. With neither, the missing-file text names the path beside the program.
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
}

QWidget* HelpWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == HelpWindowTitle && window->isVisible())
            return window;
    }
    return nullptr;
}

void ShowHelp()
{
    QWidget* window = HelpWindow();
    if (!window)
        window = OpenManual();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

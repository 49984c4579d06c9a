/*
 * Serves the process's prompter: DialogPrompter shows each message as a QMessageBox, opens each
 * file dialog as a QFileDialog in the folder last remembered for that dialog's key, and beeps
 * through QApplication. `current` points at it until setPrompter installs another. prompts()
 * returns whichever is current, and ShowMessage and ShowAppError go through prompts(), so a test
 * prompter answers them as well.
 */
#include "gui/Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "gui/RecentFolders.h"
#include "texts/AppErrorText.h"
#include "texts/Texts.h"

namespace {

class DialogPrompter final : public Prompter {
public:
    MsgAnswer message(QWidget* parent, const QString& caption, const QString& text,
                      MsgIcon icon, MsgButtons buttons) override
    {
        // Messages break lines with CR as the printer's answers do; Qt breaks only at LF.
        QString shown = text;
        // CRLF must be replaced first: "a\r\nb" then becomes "a\nb", whereas replacing the lone CR
        // first would give "a\n\nb" with an extra blank line.
        shown.replace("\r\n", "\n").replace('\r', '\n');
        // Created with no buttons; the switch below adds the set the caller asked for.
        QMessageBox box(toQtIcon(icon), caption, shown, QMessageBox::NoButton, parent);
        switch (buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        }
        // exec() returns the standard button that closed the box, and any result other than Ok,
        // Yes or No is answered as Cancel.
        switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return MsgAnswer::Cancel;
        }
    }

    QString openFileName(QWidget* parent, const QString& caption, const QString& filter,
                         QString* selectedFilter) override
    {
        // The same kind, caption and filter give the same key, so this dialog starts where it last
        // was; an empty LastFolder leaves the starting folder to Qt, and a cancelled (empty)
        // choice leaves the stored folder as it was.
        const QString key = FileDialogKey("open", caption, filter);
        const QString chosen = QFileDialog::getOpenFileName(parent, caption, LastFolder(key), filter, selectedFilter);
        RememberFolder(key, chosen);
        return chosen;
    }

    QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                         QString* selectedFilter) override
    {
        const QString key = FileDialogKey("save", caption, filter);
        const QString chosen = QFileDialog::getSaveFileName(parent, caption, LastFolder(key), filter, selectedFilter);
        RememberFolder(key, chosen);
        return chosen;
    }

    void beep() override { QApplication::beep(); }

private:
    static QMessageBox::Icon toQtIcon(MsgIcon icon)
    {
        switch (icon) {
        case MsgIcon::Information: return QMessageBox::Information;
        case MsgIcon::Warning: return QMessageBox::Warning;
        case MsgIcon::Error: return QMessageBox::Critical;
        case MsgIcon::Question: return QMessageBox::Question;
        case MsgIcon::None: break;
        }
        return QMessageBox::NoIcon;
    }
};

// The default prompter lives as long as the process, so setPrompter(nullptr) can always fall back
// to it.
DialogPrompter dialogPrompter;
Prompter* current = &dialogPrompter;

} // namespace

Prompter& prompts() { return *current; }

void setPrompter(Prompter* p) { current = p ? p : &dialogPrompter; }

void ShowMessage(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon)
{
    prompts().message(parent, caption, text, icon, MsgButtons::Ok);
}

void ShowAppError(QWidget* parent, const QString& message)
{
    // The text goes to std::string and back so the shared AppErrorText can shape it; the caption
    // is the catalogue's application name.
    const QString text = QString::fromStdString(AppErrorText(message.toStdString()));
    prompts().message(parent, FromText(Texts::AppName), text, MsgIcon::Error, MsgButtons::Ok);
}

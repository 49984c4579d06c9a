#pragma once
// Every message box, file dialog and alert sound of the program goes through
// here, so that a test can answer them in place of a person.
#include <string_view>

#include <QString>

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual MsgAnswer message(QWidget* parent, const QString& caption, const QString& text,
                              MsgIcon icon, MsgButtons buttons) = 0;
    // An empty result means the user cancelled.  `selectedFilter` (may be
    // null) carries the filter chosen in the dialog back to the caller.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 QString* selectedFilter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 QString* selectedFilter) = 0;
    virtual void beep() = 0;
};

// The process's prompter: real dialogs unless a test installed its own.
Prompter& prompts();
// Installs `p` (not owned) for the rest of the process, or the real one again for null.
void setPrompter(Prompter* p);

// A text of the catalogue (texts/Texts.h) as the widgets take it.
inline QString FromText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Shorthand for the common one-button message box.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon);

// The application's standard error box: the message with a full stop appended
// when its last character sorts after '.', title "Lumetra", error icon, OK.
void ShowAppError(QWidget* parent, const QString& message);

#pragma once
// Answers the program's message boxes and file dialogs in a test, and keeps
// what was shown.  Install with ScopedPrompter; queue answers before acting.
#include <QList>
#include <QQueue>
#include <QString>

#include "gui/Prompt.h"

struct ShownMessage {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
};

class ScriptedPrompter final : public Prompter {
public:
    QQueue<MsgAnswer> answers;      // empty: Ok (or Yes)
    QQueue<QString> fileNames;      // empty: the dialog is cancelled
    QQueue<QString> chosenFilters;  // filter reported back with a file name, if any

    QList<ShownMessage> messages;
    int beeps = 0;

    MsgAnswer message(QWidget*, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override;
    QString openFileName(QWidget*, const QString& caption, const QString& filter,
                         QString* selectedFilter) override;
    QString saveFileName(QWidget*, const QString& caption, const QString& filter,
                         QString* selectedFilter) override;
    void beep() override { ++beeps; }

    // The texts shown so far, oldest first.
    QStringList texts() const;

private:
    QString nextFile(QString* selectedFilter);
};

class ScopedPrompter {
public:
    explicit ScopedPrompter(ScriptedPrompter& p) { setPrompter(&p); }
    ~ScopedPrompter() { setPrompter(nullptr); }
};

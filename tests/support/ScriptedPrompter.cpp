/*
 * Plays back what a test queued, one item per call in queue order, and records every message
 * shown; when a queue is empty it falls back to a default answer or a cancelled file dialog.
 */
#include "ScriptedPrompter.h"

MsgAnswer ScriptedPrompter::message(QWidget*, const QString& caption, const QString& text,
                                    MsgIcon icon, MsgButtons buttons)
{
    messages.append({caption, text, icon, buttons});
    if (!answers.isEmpty())
        return answers.dequeue();
    // With nothing queued, a Yes/No question gets Yes and any other box gets Ok, so a test queues
    // only the answers that differ.
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

QString ScriptedPrompter::openFileName(QWidget*, const QString&, const QString&,
                                       QString* selectedFilter)
{
    return nextFile(selectedFilter);
}

QString ScriptedPrompter::saveFileName(QWidget*, const QString&, const QString&,
                                       QString* selectedFilter)
{
    return nextFile(selectedFilter);
}

QString ScriptedPrompter::nextFile(QString* selectedFilter)
{
    if (!chosenFilters.isEmpty() && selectedFilter)
        *selectedFilter = chosenFilters.dequeue();
    return fileNames.isEmpty() ? QString() : fileNames.dequeue();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

/*
 * Keeps, for each file dialog key, the folder of the last file chosen, in the FileDialogFolders
 * group of the user settings.
 */
#include "gui/RecentFolders.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "gui/UserSettings.h"

namespace {

const QString Group = QStringLiteral("FileDialogFolders");

} // namespace

QString FileDialogKey(const QString& kind, const QString& caption, const QString& filter)
{
    // Settings keys may not hold '/' or '\', and a readable file is kinder.
    static const QRegularExpression notWordCharacters("[^A-Za-z0-9]+");
    QString key = kind + "_" + caption + "_" + filter;
    // Each run of other characters becomes one underscore: "open", "Open file", "Text (*.txt)"
    // give "open_Open_file_Text_txt_".
    key.replace(notWordCharacters, "_");
    return key;
}

QString LastFolder(const QString& dialogKey)
{
    UserSettings settings;
    const QString folder = settings.value(Group + "/" + dialogKey).toString();
    // A stored folder that no longer exists gives an empty result.
    return QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolder(const QString& dialogKey, const QString& chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    UserSettings settings;
    // Stores the file's absolute parent folder, not the file.
    settings.setValue(Group + "/" + dialogKey, QFileInfo(chosenFile).absolutePath());
}

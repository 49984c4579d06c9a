#pragma once
// The folder each file dialog was last used in, kept between runs.  A dialog
// is told apart by what it is for (its kind, caption and filter), so opening
// a command file and downloading firmware each start where they left off.
#include <QString>

// The dialog's key: "open" or "save", then its caption and filter.
QString FileDialogKey(const QString& kind, const QString& caption, const QString& filter);
// The folder of the last file chosen in that dialog; empty before the first.
QString LastFolder(const QString& dialogKey);
// Remembers the folder of `chosenFile` (nothing for an empty choice).
void RememberFolder(const QString& dialogKey, const QString& chosenFile);

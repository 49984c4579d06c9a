#pragma once
// The user's manual, for the "Help" item and F1 in every window.
#include <QString>

class QWidget;

// The window's title, which is how help finds it again.
inline constexpr const char* HelpWindowTitle = "Lumetra User's Manual";

// Brings the manual's window to the front (restoring it when minimised), or
// opens it the first time.  There is never more than one.
void ShowHelp();

// The manual beside the program's executable, or where an installation puts
// it (../share/doc/lumetra from the executable's folder).
QString HelpFilePath();

// The open manual window, or null.
QWidget* HelpWindow();

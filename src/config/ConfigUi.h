#pragma once
// What the configuration operations need from whoever runs them (the
// settings window, the command-line tool or a test), so that they stay free
// of any widget toolkit.  Everything is called on the caller's thread.
#include <optional>
#include <string>

#include "texts/Texts.h"

// The window's caption, also the title of its message boxes.
inline constexpr const char* EepromCaption = Texts::EepromCaption.data();

// The filter of both settings-file dialogs, in the "name|pattern|..." form.
inline constexpr const char* SettingsFileFilter = "Ini file(*.ini)|*.ini|Any file(*.*)|*.*";

struct ExportChoice {
    std::string fileName;  // as chosen in the dialog
    bool firstFilter;      // "Ini file(*.ini)" was the selected filter
};

class ConfigUi {
public:
    virtual ~ConfigUi() = default;

    // A message box with the information icon and one OK button; returns
    // when the user has closed it.  The window brings its widgets up to
    // date with the model before showing it.
    virtual void showMessage(const std::string& caption, const std::string& text) = 0;

    // Moves serial input that is waiting into the main window's receive
    // area: the drain before each command.
    virtual void DrainToReceiveArea() = 0;

    // Blocks for the fixed waits of the sequences (the 3000 ms after a
    // write-all).  Tests override it to record instead of sleeping.
    virtual void pause(int ms);

    // SaveEEpRomDialog (asks before replacing a file); nothing: cancelled.
    virtual std::optional<ExportChoice> chooseExportFile() = 0;
    // OpenEEPRomDialog (only an existing file); nothing: cancelled.
    virtual std::optional<std::string> chooseImportFile() = 0;
};

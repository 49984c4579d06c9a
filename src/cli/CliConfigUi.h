#pragma once
// The settings window's side of the configuration operations, for the
// command line: messages on standard error, the drain of the session, and
// file names given on the command line in place of the file dialogs.
#include <optional>
#include <string>

#include "config/ConfigUi.h"

class PrinterSession;

class CliConfigUi final : public ConfigUi {
public:
    // `session` is null until the port is open (Import needs none).
    explicit CliConfigUi(PrinterSession* session = nullptr) : session_(session) {}

    void setSession(PrinterSession* session) { session_ = session; }
    // The file the next Export or Import uses, taken as named (no ".ini" added).
    void setFile(std::string path) { file_ = std::move(path); }

    void showMessage(const std::string& caption, const std::string& text) override;
    void DrainToReceiveArea() override;
    std::optional<ExportChoice> chooseExportFile() override;
    std::optional<std::string> chooseImportFile() override;

private:
    PrinterSession* session_;
    std::string file_;
};

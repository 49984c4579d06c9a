/*
 * Answers the configuration UI without asking anyone: messages go to Tell, and both file choices
 * return file_.
 */
#include "cli/CliConfigUi.h"

#include "cli/Messages.h"
#include "cli/PrinterSession.h"

void CliConfigUi::showMessage(const std::string& caption, const std::string& text) { Tell(caption, text); }

void CliConfigUi::DrainToReceiveArea()
{
    // Without a session there is nothing to drain.
    if (session_)
        session_->DrainToReceiveArea();
}

std::optional<ExportChoice> CliConfigUi::chooseExportFile() { return ExportChoice{file_, false}; }

std::optional<std::string> CliConfigUi::chooseImportFile() { return file_; }

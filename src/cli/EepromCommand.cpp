// eeprom read|write: the settings window's "Get Settings From Printer" with
// Export, and Import with "Save Settings To Printer", on the same model.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/CliConfigUi.h"
#include "cli/CliStatus.h"
#include "cli/Command.h"
#include "cli/Inputs.h"
#include "cli/Messages.h"
#include "cli/PrinterSession.h"
#include "config/ConfigError.h"
#include "config/EepromAccess.h"
#include "config/EntryCodec.h"
#include "config/IniFile.h"
#include "config/SettingsFile.h"
#include "link/PortLink.h"

namespace {

constexpr OptionInfo Options[] = {
    {"ini", 'i', "FILE", "read: write the settings file FILE as Export does, instead of the table"},
};

// A value no settings file line can hold: the row was not exported.
constexpr std::string_view NotExported = "\n";

// The entries as Export writes them, by address: the settings file's
// sections, each with its value.
void PrintTable(ConfigModel& model)
{
    IniFile exported;
    ExportSettings(model, exported);
    std::vector<const SettingRow*> rows;
    for (const SettingRow& row : SettingRows())
        rows.push_back(&row);
    std::ranges::stable_sort(rows, {}, &SettingRow::address);

    std::string table = "Address  Entry                      Value\n";
    for (const SettingRow* row : rows) {
        const std::string value = exported.ReadString(row->section, row->key, NotExported);
        if (value == NotExported)
            continue;
        std::string address = AddressText(row->address);
        if (CounterAt(row->address))
            address += "-" + AddressText(static_cast<uint8_t>(row->address + 1));
        address.resize(9, ' ');
        std::string entry(row->section);
        entry.resize(std::max<size_t>(entry.size() + 1, 27), ' ');
        table += address + entry + value + "\n";
    }
    std::fwrite(table.data(), 1, table.size(), stdout);
    std::fflush(stdout);
}

int Read(const ParsedArgs& args)
{
    ExpectArguments(args, 1, "");
    const PortChoice choice = PortChoiceFrom(args);
    if (choice.type == PortParallel)
        throw UsageError("eeprom read needs the printer's answers, which a parallel port cannot carry");

    const auto session = OpenPrinter(choice);
    ConfigState state;
    ConfigModel model(state);
    CliConfigUi ui(session.get());
    EepromAccess access(session->link(), model, ui);
    try {
        const Outcome outcome = access.ReadAll();
        TellOutcome(EepromCaption, outcome);
        if (!outcome)
            return ExitPrinterFailure;
        if (const auto file = args.value("ini")) {
            ui.setFile(*file);
            ExportSettingsFile(model, ui);
        } else {
            PrintTable(model);
        }
    } catch (const ConfigError& error) {
        TellAppError(error.what());
        return ExitPrinterFailure;
    }
    return ExitSuccess;
}

// Import takes every setting a file lacks as its default; a file with none
// of the sections is not a settings file, and writing it would reset the
// whole printer.
void ExpectSomeSetting(const std::string& path)
{
    const std::optional<IniFile> file = IniFile::Load(path);
    if (!file)
        return;  // Import tells why it cannot be read
    for (const SettingRow& row : SettingRows())
        if (file->HasSection(row.section))
            return;
    TellAppError(path + " holds none of the printer's settings; nothing was sent");
    throw CommandEnds{ExitUsage};
}

int Write(const ParsedArgs& args)
{
    const std::string file = ExpectArguments(args, 2, "settings FILE")[1];
    if (args.has("ini"))
        throw UsageError("--ini belongs to 'eeprom read'");
    const PortChoice choice = PortChoiceFrom(args);

    RefuseSpecialFile(file);
    ExpectSomeSetting(file);
    ConfigState state;
    ConfigModel model(state);
    CliConfigUi ui;
    try {
        // The file is proven good before the port is opened, so a bad one
        // sends nothing; Import's port check is met by the open that follows.
        ui.setFile(file);
        ImportSettingsFile(model, ui, true);
        ComposeWriteAll(model);
    } catch (const ConfigError& error) {
        TellAppError(error.what());
        return ExitUsage;
    }

    const auto session = OpenPrinter(choice);
    ui.setSession(session.get());
    const Outcome outcome = EepromAccess(session->link(), model, ui).WriteAll();
    TellOutcome(EepromCaption, outcome);
    return outcome ? ExitSuccess : ExitPrinterFailure;
}

int Run(const ParsedArgs& args)
{
    const auto& given = args.positionals();
    if (given.empty())
        throw UsageError("missing read or write");
    if (given[0] == "read")
        return Read(args);
    if (given[0] == "write")
        return Write(args);
    throw UsageError("unknown eeprom action '" + given[0] + "' (read or write)");
}

}  // namespace

const Command EepromCommand{
    "eeprom", "read [--ini FILE] | write FILE", "Read or write the printer's configuration (EEPROM)",
    "eeprom read reads every entry as \"Get Settings From Printer\" does and prints\n"
    "them as a table, or with --ini writes them to a settings file as Export\n"
    "does (an existing file is updated in place).\n"
    "eeprom write imports a settings file as Import does and writes it to the\n"
    "printer as \"Save Settings To Printer\" does; a file that Import refuses\n"
    "sends nothing.",
    Options, true, Run,
};

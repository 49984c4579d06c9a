// How long "Get Settings From Printer" takes for a printer with all 64
// entries, against the virtual printer at 115200 baud.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "VirtualPrinter.h"
#include "config/EepromAccess.h"
#include "link/PortLink.h"

namespace {

// Times a full settings read from a virtual printer at 115200 baud and prints the fastest of three
// rounds in milliseconds. SilentUi stands in for the configuration dialogs: messages and file
// choices go unanswered, and each drain request reads the port instead. Each round builds its own
// state, model, UI and access objects.
struct SilentUi : ConfigUi {
    explicit SilentUi(PortLink& link) : link(link) {}
    PortLink& link;
    void showMessage(const std::string&, const std::string&) override {}
    void DrainToReceiveArea() override { link.PortRead(); }
    std::optional<ExportChoice> chooseExportFile() override { return std::nullopt; }
    std::optional<std::string> chooseImportFile() override { return std::nullopt; }
};

}  // namespace

int main()
{
    VirtualPrinterOptions options;
    options.lineRate = 115200;
    VirtualPrinter printer(options);
    PortLink link;
    if (!link.SerialOpen(printer.devicePath(), 115200, 8, 0, 2, 0)) {
        std::fprintf(stderr, "cannot open %s: %s\n", printer.devicePath().c_str(), link.LastSerialError().c_str());
        return 1;
    }
    link.PortOpen = true;

    constexpr int Rounds = 3;
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        // A default-constructed state and model in every round, so no round starts with entries an
        // earlier read stored.
        ConfigState state;
        ConfigModel model(state);
        SilentUi ui(link);
        EepromAccess access(link, model, ui);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = access.ReadAll();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        // A round counts only if the outcome is ok and state.Advanced is set; one failed round
        // ends the run with status 1.
        if (!outcome.ok() || !state.Advanced) {
            std::fprintf(stderr, "read-all failed: %s %s\n", outcome.message.c_str(), outcome.detail.c_str());
            return 1;
        }
        // For example, rounds of 812, 790 and 805 ms report 790.
        best = std::min(best, took.count());
    }
    std::printf("eeprom_read_all_64_entries_115200: %.0f ms\n", best);
    return 0;
}

// lumetra-sim: a virtual printer on a pseudo-terminal or a TCP port, for
// trying Lumetra without hardware and for scripted tests.  Prints the device
// path (or tcp:ADDR:PORT) on its first line and runs until SIGINT, SIGTERM or
// SIGHUP.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <getopt.h>
#include <pthread.h>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "VirtualPrinter.h"
#include "platform/TcpEndpoint.h"

namespace {

// Printed to standard output by --help, after which the program exits with success without
// starting a printer.
constexpr const char* Usage =
    "Usage: lumetra-sim [options]\n"
    "A virtual label printer on a pseudo-terminal or a TCP port.  Prints the\n"
    "device path (or tcp:ADDR:PORT) on its first output line and answers until\n"
    "interrupted (SIGINT, SIGTERM, or SIGHUP when its terminal goes away).\n"
    "\n"
    "  --tcp ADDR:PORT    listen on a TCP port instead, one client at a time, as a\n"
    "                     network printer does; --tcp PORT listens on 127.0.0.1\n"
    "                     only; port 0 picks a free port (the first line shows it)\n"
    "  --link PATH        keep a symlink to the pseudo-terminal at PATH while running\n"
    "  --vorn             answer the version query with a \"VORN\" version\n"
    "  --delay MS         wait MS milliseconds before every answer\n"
    "  --silent           receive everything, answer nothing\n"
    "  --baud RATE        receive at the speed of a RATE baud line (10 bits a byte)\n"
    "  --transcript FILE  write every received byte to FILE as it arrives\n"
    "  --eeprom FILE      load the EEPROM image from FILE if it exists, save it there at exit\n"
    "  --help             show this text\n";

// The printer's options plus the EEPROM file path, which Run handles itself: it loads the file
// before the printer starts and saves it after a stop signal; an empty path means no file at all.
struct CommandLine {
    VirtualPrinterOptions options;
    std::string eepromPath;
};

// Accepts only a whole decimal number from 0 to max, so an empty text, trailing characters, a
// negative value or an overflow all throw with the option named; e.g. "--delay 12ms" stops strtol
// at 'm', *end is not '\0', and it throws, while strtol still lets a leading space or '+' through.
long ParseNumber(const char* text, const char* option, long max)
{
    char* end = nullptr;
    // Cleared first because strtol sets errno only on overflow and leaves any stale value from
    // earlier calls otherwise.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > max)
        throw std::invalid_argument(std::string(option) + " wants a number from 0 to " + std::to_string(max)
                                    + ", not \"" + text + "\"");
    return value;
}

// "PORT" alone listens on the loopback address only.
TcpEndpoint ParseListenAddress(const std::string& text)
{
    std::string error;
    const bool portOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const auto endpoint = ParseTcpEndpoint(portOnly ? "127.0.0.1:" + text : text, std::nullopt, error);
    if (!endpoint)
        throw std::invalid_argument("--tcp: " + error);
    return *endpoint;
}

// Returns false when the program should stop at once (help shown).
bool ParseCommandLine(int argc, char** argv, CommandLine& line)
{
    // Codes start at 1 and stay far below '?', the value getopt_long returns for an error, so an
    // error can only reach the default case.
    enum { Tcp = 1, Link, Vorn, Delay, Silent, Baud, Transcript, Eeprom, Help };
    const option options[] = {
        {"tcp", required_argument, nullptr, Tcp},
        {"link", required_argument, nullptr, Link},
        {"vorn", no_argument, nullptr, Vorn},
        {"delay", required_argument, nullptr, Delay},
        {"silent", no_argument, nullptr, Silent},
        {"baud", required_argument, nullptr, Baud},
        {"transcript", required_argument, nullptr, Transcript},
        {"eeprom", required_argument, nullptr, Eeprom},
        {"help", no_argument, nullptr, Help},
        {nullptr, 0, nullptr, 0},
    };
    // Silences getopt's own messages so every error is thrown instead and main prints it once with
    // the lumetra-sim prefix.
    opterr = 0;
    // The empty short-option string accepts long options only, so any "-x" form ends in the
    // default case.
    for (int option; (option = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (option) {
        case Tcp: line.options.tcp = ParseListenAddress(optarg); break;
        case Link: line.options.linkPath = optarg; break;
        case Vorn: line.options.vornVersion = true; break;
        case Delay: line.options.answerDelayMs = static_cast<int>(ParseNumber(optarg, "--delay", 600000)); break;
        case Silent: line.options.silent = true; break;
        case Baud: line.options.lineRate = static_cast<uint32_t>(ParseNumber(optarg, "--baud", 100000000)); break;
        case Transcript: line.options.transcriptPath = optarg; break;
        case Eeprom: line.eepromPath = optarg; break;
        // Returns before later arguments are looked at, so main exits with success; options before
        // --help have already been parsed and can still throw.
        case Help: std::cout << Usage; return false;
        default:
            // Names the argument getopt_long last stepped past, normally the unknown option or the
            // option left without its value.
            throw std::invalid_argument("unknown or incomplete option \"" + std::string(argv[optind - 1])
                                        + "\" (see --help)");
        }
    }
    // GNU getopt_long moves non-option arguments behind the options, so any stray word is found
    // here once all options are read.
    if (optind < argc)
        throw std::invalid_argument("unexpected argument \"" + std::string(argv[optind]) + "\" (see --help)");
    return true;
}

// A file that cannot be opened, missing or unreadable, leaves the image as it was; a file that
// opens but does not parse throws with the path in front of the parser's error.
void LoadEeprom(const std::string& path, VirtualPrinter::EepromImage& image)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;  // first run: start from the defaults and create the file at exit
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!ParseEepromFile(text.str(), image, error))
        throw std::runtime_error(path + ", " + error);
}

void SaveEeprom(const std::string& path, const VirtualPrinter::EepromImage& image)
{
    // A failed open makes the write do nothing and the flush fail, so one check reports both an
    // unopenable path and a failed write.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << FormatEepromFile(image);
    if (!file.flush())
        throw std::runtime_error("cannot write the EEPROM image to " + path);
}

int Run(const CommandLine& line, const sigset_t& stopSignals)
{
    VirtualPrinterOptions options = line.options;
    if (!line.eepromPath.empty()) {
        LoadEeprom(line.eepromPath, options.eeprom);
        // Written at once, so a path that cannot take the image is told now
        // rather than after a session's changes are lost at exit.
        SaveEeprom(line.eepromPath, options.eeprom);
    }

    // Built only after loading, so the printer starts with the file's image rather than the
    // default one.
    VirtualPrinter printer(options);
    // std::endl flushes, so a script reading the first line gets the address at once even when
    // standard output is a pipe.
    std::cout << printer.address() << std::endl;
    if (!line.options.linkPath.empty())
        std::cerr << "lumetra-sim: " << line.options.linkPath << " -> " << printer.address() << '\n';

    int signal = 0;
    // The main thread waits here for the signals that main blocked in every thread; which signal
    // arrived is not used.
    sigwait(&stopSignals, &signal);

    // Saves the printer's current image, so changes made during the session are what the file
    // keeps.
    if (!line.eepromPath.empty())
        SaveEeprom(line.eepromPath, printer.eeprom());
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    // Blocked before any thread starts, so only sigwait() sees them and the
    // printer always gets to remove its symlink.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Errors from parsing, the EEPROM file or the printer's construction all end here with one
    // message and EXIT_FAILURE.
    try {
        CommandLine line;
        if (!ParseCommandLine(argc, argv, line))
            return EXIT_SUCCESS;
        return Run(line, stopSignals);
    } catch (const std::exception& error) {
        std::cerr << "lumetra-sim: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}

/*
 * Turns the command line into UpdateOptions and holds the usage and help texts. parseUpdateOptions
 * walks argv once through takeOption, which either sets a flag or, through takeValue and
 * takeNumber, consumes the following argument; the first failure stops the walk with its message
 * in error. Once every argument is read, combinations are checked in a fixed order, so only the
 * first conflict found is reported, and --watch then turns on leaveUpToDate.
 */
#include "UpdateOptions.h"

#include <cstdlib>
#include <cstring>

// Printed on a usage error before the pointer to --help, and first in --help's output.
const char* const kUpdateSynopsis =
    "usage: qdxvemo4-update [--yes] [--json | --plain] [--file PATH] [--device LOCATION] [--record FILE]\n"
    "       qdxvemo4-update --list [--json]\n"
    "       qdxvemo4-update --all [--yes] [--json | --plain] [--file PATH]\n"
    "       qdxvemo4-update --watch --yes [--parallel N] [--json | --plain] [--file PATH]\n";

// Printed after the synopsis by --help; its last line is the Stopping heading, which the
// platform's Interrupts::help text follows.
const char* const kUpdateHelp =
    "\n"
    "Updates the firmware of a QDX-Vemo4 controller from a terminal or a script,\n"
    "with the same update sequence as the updater's window, then waits for the\n"
    "controller to restart and checks that it reports the update file's version\n"
    "and date stamp.\n"
    "\n"
    "The update file is the one the window would use (qdxvemo4__vNNN.bin beside\n"
    "this program, the highest NNN) unless --file names one.\n"
    "\n"
    "Options:\n"
    "  --list             print every attached controller: location, firmware\n"
    "                     version and date stamp, or why it could not be asked\n"
    "  --device LOCATION  the controller to update, by its USB location as\n"
    "                     --list prints it (bus-ports, e.g. 1-2.3); needed when\n"
    "                     several controllers are attached\n"
    "  --file PATH        the update file to write\n"
    "  --yes              do not ask \"Update? [y/N]\"; needed without a terminal\n"
    "  --json             one JSON object per line: events found, progress, result\n"
    "  --plain            lines only, for a screen reader or a log: no progress\n"
    "                     bar redrawn in place (no carriage return, no escape\n"
    "                     sequence), a progress line at every 10 %\n"
    "  --all              update every attached controller at once, each in a\n"
    "                     process of its own; one question for all; a summary\n"
    "                     names each controller's result\n"
    "  --watch            keep running and update each controller as it is\n"
    "                     plugged in (needs --yes); a controller that already\n"
    "                     holds the file's version and date stamp is left alone\n"
    "                     (up to date). Ctrl-C ends after the controllers under\n"
    "                     way\n"
    "  --parallel N       with --watch: up to N controllers at once (1 to 16,\n"
    "                     default 1)\n"
    "  --record FILE      write everything the device link sees during the\n"
    "                     update into FILE (lines of text compressed with gzip,\n"
    "                     which any gzip tool opens), for the maker's support;\n"
    "                     one controller only\n"
    "  --restart-wait S   seconds to wait for the controller to come back after\n"
    "                     the update (default 30)\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status:\n"
    "  0    updated and verified (with --list: listed; with --watch: every\n"
    "       controller verified or up to date)\n"
    "  10   the answer to \"Update?\" was no\n"
    "  N    the update failed: N is the low byte of its error ID\n"
    "       (0x0E37 device removed gives 55, 0x0E21 no controller gives 33,\n"
    "       0x0E22 no access gives 34, 0x0E36 no answer gives 54)\n"
    "  64   usage error: bad option, several controllers and no --device,\n"
    "       or no terminal to ask on and no --yes\n"
    "  70   the update ran but the controller did not come back with the\n"
    "       file's version and date stamp\n"
    "  130  stopped (see Stopping, below)\n"
    "A failed update leaves a failure report (the last exchanges with the\n"
    "controller) in the state folder; its path is printed with the failure.\n"
    "With --all the status is that of the first controller in port order that\n"
    "was not verified, else 0. With --watch it is that of the last controller\n"
    "that was not verified or up to date, else 0.\n"
    "\n"
    "Stopping:\n";

namespace
{
// Consumes the argument after argv[i] and advances i past it, so the caller's loop does not read
// the value as an option; at the end of argv the error names the option, e.g. a trailing --file
// gives "--file needs a value".
bool takeValue (int argc, char** argv, int& i, std::string& value, std::string& error)
{
    if (i + 1 >= argc)
        return error = std::string (argv[i]) + " needs a value", false;
    value = argv[++i];
    return true;
}

// Accepts only a whole base-10 number in [low, high]; empty text, trailing characters or an
// out-of-range value fail without touching number. E.g. "12x" leaves end on 'x' and fails, and
// "-1" for --parallel is below 1 and fails.
bool parseNumber (const std::string& text, int low, int high, int& number)
{
    char* end = nullptr;
    const long v = std::strtol (text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high)
        return false;
    number = (int) v;
    return true;
}

// The option's value as a number from low to high; wanted says what the
// option takes when the value is not one.
bool takeNumber (int argc, char** argv, int& i, int low, int high, int& number, std::string& error,
                 const char* wanted)
{
    std::string value;
    if (! takeValue (argc, argv, i, value, error))
        return false;
    // On a missing value takeValue's message stands; on a bad one it is replaced by wanted.
    return parseNumber (value, low, high, number) || (error = wanted, false);
}

// Each flag's assignment yields true, so a known flag always succeeds and repeating one is
// harmless; options that take a value move i forward.
bool takeOption (int argc, char** argv, int& i, UpdateOptions& o, std::string& error)
{
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return o.help = true;
    if (arg == "--version") return o.version = true;
    if (arg == "--list") return o.list = true;
    if (arg == "--yes" || arg == "-y") return o.yes = true;
    if (arg == "--json") return o.json = true;
    if (arg == "--plain") return o.plain = true;
    if (arg == "--watch") return o.watch = true;
    if (arg == "--file") return takeValue (argc, argv, i, o.file, error);
    if (arg == "--device") return takeValue (argc, argv, i, o.device, error);
    if (arg == "--record") return takeValue (argc, argv, i, o.record, error);
    if (arg == "--all") return o.all = true;
    if (arg == "--worker") return o.worker = true;
    if (arg == "--leave-up-to-date") return o.leaveUpToDate = true;
    if (arg == "--restart-wait")
        return takeNumber (argc, argv, i, 0, 3600, o.restartWaitSeconds, error, "--restart-wait wants seconds, 0 to 3600");
    if (arg == "--parallel")
        return takeNumber (argc, argv, i, 1, kMostParallel, o.parallel, error, "--parallel wants a number, 1 to 16");
    // Anything else, including a bare value where no option expects one, is refused.
    return error = "unknown option " + arg, false;
}
} // namespace

bool parseUpdateOptions (int argc, char** argv, UpdateOptions& o, std::string& error)
{
    // Every argument is read before any check, so the checks below see the whole line whatever its
    // order.
    for (int i = 1; i < argc; ++i)
        if (! takeOption (argc, argv, i, o, error))
            return false;
    // --help and --version win over any conflict among the other options.
    if (o.help || o.version)
        return true;
    // --list refuses every option that would pick, confirm or record an update.
    if (o.list && (o.watch || o.all || o.yes || ! o.file.empty() || ! o.device.empty() || ! o.record.empty()))
        return error = "--list takes only --json", false;
    if (o.watch && ! o.yes)
        return error = "--watch updates without asking: give --yes", false;
    if ((o.watch || o.all) && ! o.device.empty())
        return error = "--watch and --all take every controller; --device does not apply", false;
    if ((o.watch || o.all) && ! o.record.empty())
        return error = "--record takes one controller: give --device LOCATION instead of --watch or --all", false;
    if (o.watch && o.all)
        return error = "--watch and --all: choose one", false;
    if (o.json && o.plain)
        return error = "--json and --plain: choose one", false;
    // parallel differs from 1 only when --parallel was given another value, so --parallel 1
    // without --watch passes.
    if (o.parallel != 1 && ! o.watch)
        return error = "--parallel applies to --watch", false;
    // --worker needs a single --device and no mode that takes several controllers.
    if (o.worker && (o.device.empty() || o.watch || o.all || o.list))
        return error = "--worker takes one controller: --device LOCATION", false;
    // --watch always leaves up-to-date controllers alone, whether or not --leave-up-to-date was
    // given.
    if (o.watch)
        o.leaveUpToDate = true;
    return true;
}

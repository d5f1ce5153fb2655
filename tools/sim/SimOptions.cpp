/*
 * Turns qdxvemo4-sim's command line into a SimOptions and holds the usage text that main prints.
 * parseSimOptions picks the mode from argv[1]: help, the tool's own version, trace or run. For run
 * it walks the options up to "--" through takeRunOption, which asks takesValue whether a value
 * follows and hands that value to takeOption to check and store. Everything after "--" becomes the
 * command. Each parser reports failure as false with a message in error, and fields already set by
 * earlier options stay as they are.
 */
#include "SimOptions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Printed on stdout for --help and on stderr after a parse error's message. Its option list
// follows the names in takesValue and takeOption, so an option added there needs a line here too.
const char* const kSimUsage =
    "usage: qdxvemo4-sim run [OPTIONS] -- COMMAND [ARGS...]\n"
    "       qdxvemo4-sim trace show TRACE    one line per exchange of a trace\n"
    "       qdxvemo4-sim trace check TRACE   whether TRACE is a whole, valid trace\n"
    "       qdxvemo4-sim --version    this tool's version\n"
    "\n"
    "Hosts a simulated QDX-Vemo4 on a virtual USB bus (a umockdev testbed), runs\n"
    "COMMAND with that bus visible to it (LD_PRELOAD of libumockdev-preload and\n"
    "UMOCKDEV_DIR are set for it), answers the controller's requests until COMMAND\n"
    "exits, prints a summary and exits with COMMAND's status. The tool re-executes\n"
    "itself with the preload library when it does not run with it already.\n"
    "The controller's node answers the hidraw ioctls as the kernel's driver\n"
    "does (report descriptor, raw info, name, place), which Wine's HID bus\n"
    "reads: Windows programs under Wine reach the controller too\n"
    "(tests/support/with-wine.sh).\n"
    "\n"
    "Options:\n"
    "  --date CCYYMMDD     date stamp of the flash (BCD at 0x1DFFFC)\n"
    "  --version X.YY      version text of the flash (at 0x1D0000)\n"
    "  --from FILE         initial flash: the 2 MiB image FILE (applied before\n"
    "                      --date and --version); otherwise erased (0xFF)\n"
    "  --busy N            answer each block status N times 'busy' before 0x85\n"
    "  --fault PLAN        plan a fault; may be repeated (see below)\n"
    "  --unplugged         start with no controller on the bus; it is plugged in\n"
    "                      on SIGUSR1 to this tool or after --plug-after\n"
    "  --plug-after MS     plug the controller in MS milliseconds after start\n"
    "  --restart-delay MS  time the controller stays away when it restarts\n"
    "                      (default 0); under Wine give 500, as a real one\n"
    "                      takes: Wine misses a controller back at once\n"
    "  --frame-us US       hold each answer to the next boundary of a frame of US\n"
    "                      microseconds, one answer a frame, as full-speed USB\n"
    "                      does with 1000; 0 (default): answers go at once\n"
    "  --user-access       every user may open the controller's node, as the\n"
    "                      udev rule lets the user at the desktop; otherwise only\n"
    "                      root may, as on a computer without the rule (COMMAND\n"
    "                      run as an ordinary user, e.g. with setpriv, then gets\n"
    "                      'permission denied'). The bus itself is open to every\n"
    "                      user either way\n"
    "  --expect FILE       compare the flash with FILE after COMMAND: 'flash matches'\n"
    "                      or where it first differs (exit 1). Compared is what an\n"
    "                      update writes: with different date stamps (flash before,\n"
    "                      FILE) 0x000000-0x110000 and 0x1D0000-0x1E0000; with equal\n"
    "                      ones 0x090000-0x110000 and 0x1D0000-0x1D1000\n"
    "  --replay TRACE      present the controller recorded in TRACE (a trace of\n"
    "                      qdxvemo4-update --record, a failure report) instead:\n"
    "                      its listing, the recorded answer to each request that\n"
    "                      matches the recorded one byte for byte, its removals\n"
    "                      and restarts. The first request that differs gets no\n"
    "                      answer, nor any after it; the summary says matched,\n"
    "                      diverged (where, and which field) or ended early\n"
    "  --replay-timing recorded|fast\n"
    "                      with --replay: answers after the recorded pauses and\n"
    "                      restarts as long as recorded (default), or at once\n"
    "                      (restarts then as --restart-delay says)\n"
    "  --help              this text\n"
    "\n"
    "While COMMAND runs, SIGUSR1 to the tool plugs the controller in (again) and\n"
    "SIGUSR2 unplugs it. COMMAND finds the tool's process ID in QDXSIM_PID.\n"
    "\n"
    "Fault PLAN: KIND[#N]:ACTION[=VALUE]\n"
    "  KIND    mode, version, end, start, block, data, length, checksum, status,\n"
    "          unknown, or any (every request)\n"
    "  #N      the Nth request of that kind (default 1); #0 every one\n"
    "  ACTION  refuse[=REASON]      answer 0x81 with REASON (default 1)\n"
    "          answer=STATUS        answer with STATUS in byte 1\n"
    "          wrongcmd[=BYTE]      echo BYTE (default: another) in byte 0\n"
    "          silent               no answer\n"
    "          delay=MS             answer MS milliseconds late\n"
    "          leave-before         leave the bus instead of answering\n"
    "          leave-after          answer, then leave the bus\n"
    "          unsolicited[=BYTE]   a report starting with BYTE (default 0x01)\n"
    "                               before the answer\n"
    "          short[=N]            the answer cut to N bytes (default 8)\n"
    "          long[=N]             the answer padded with zeros to N bytes\n"
    "                               (65..4032, default 128)\n"
    "  Numbers are decimal or 0x-hex. Example: --fault checksum#2:refuse=2\n"
    "\n"
    "Exit status: COMMAND's (128+signal if it was killed), 1 when --expect finds\n"
    "a difference or a replay diverged, 2 for a bad command line, a trace that\n"
    "cannot be read or when COMMAND cannot start. trace show and trace check:\n"
    "0, or 1 for a file that is not a whole trace (the first bad line named).\n";

namespace
{
// Accepts only a whole decimal number from 0 to 10000000. "250" gives 250, while "", "-1", "12ms"
// and "0x10" are refused and value is left unchanged.
bool parseCount (const char* text, int& value)
{
    char* end = nullptr;
    // A text too large for long makes strtol return LONG_MAX, which the upper bound refuses, so
    // the int cast below cannot overflow.
    const long v = std::strtol (text, &end, 10);
    // *text catches the empty string, where strtol consumes nothing; *end catches trailing
    // characters such as the "x" in "0x10".
    if (*text == '\0' || *end != '\0' || v < 0 || v > 10000000)
        return false;
    value = int (v);
    return true;
}

// CCYYMMDD as eight decimal digits, kept as BCD.
bool parseDate (const std::string& text, std::uint32_t& date)
{
    // Exactly eight digits; a sign, space or letter is refused before the conversion.
    if (text.size() != 8 || text.find_first_not_of ("0123456789") != std::string::npos)
        return false;
    // Reading decimal digits in base 16 puts each digit in its own nibble, giving BCD: "12345678"
    // becomes 0x12345678, the form compareWithExpected reads back from 0x1DFFFC. Eight digits
    // always fit 32 bits, so no end check is needed.
    date = std::uint32_t (std::strtoul (text.c_str(), nullptr, 16));
    return true;
}

// Only the form D.DD passes: "1.07" is taken, while "1.7", "10.07" and "1,07" are refused.
bool isVersion (const std::string& t)
{
    return t.size() == 4 && std::isdigit ((unsigned char) t[0]) && t[1] == '.' && std::isdigit ((unsigned char) t[2])
           && std::isdigit ((unsigned char) t[3]);
}

// A --fault option's plan, added to those planned before it.
bool addFault (const char* plan, SimOptions& o, std::string& error)
{
    sim::Fault f;
    // On a bad plan nothing is appended, and error keeps parseFault's message.
    if (! sim::parseFault (plan, f, error))
        return false;
    o.faults.push_back (f);
    return true;
}

// One option with its value; false with error set when it is not valid.
bool takeOption (const std::string& name, const char* value, SimOptions& o, std::string& error)
{
    // Each branch stores its value and returns true. When a --date, --version or --replay-timing
    // value fails its check, the call falls through to the generic message at the end; counts and
    // faults return their own messages. A repeated option overwrites the earlier value, except
    // --fault, which appends.
    if (name == "--date" && parseDate (value, o.date))
        return o.hasDate = true;
    if (name == "--version" && isVersion (value))
        return o.version = value, true;
    if (name == "--from")
        return o.fromFile = value, true;
    if (name == "--expect")
        return o.expectFile = value, true;
    // The || form returns true on success, and otherwise sets error and yields false through the
    // comma operator.
    if (name == "--busy")
        return parseCount (value, o.busy) || (error = "bad --busy value", false);
    if (name == "--plug-after")
        return parseCount (value, o.plugAfterMs) || (error = "bad --plug-after value", false);
    if (name == "--restart-delay")
        return parseCount (value, o.restartDelayMs) || (error = "bad --restart-delay value", false);
    if (name == "--frame-us")
        return parseCount (value, o.frameUs) || (error = "bad --frame-us value", false);
    if (name == "--fault")
        return addFault (value, o, error);
    if (name == "--replay")
        return o.replayFile = value, true;
    // Only the exact words "recorded" and "fast" are taken, and replayFast is true just for
    // "fast".
    if (name == "--replay-timing" && (std::strcmp (value, "recorded") == 0 || std::strcmp (value, "fast") == 0))
        return o.replayFast = std::strcmp (value, "fast") == 0, true;
    // Reached when a value fails its check, because takeRunOption passes only names that
    // takesValue lists.
    error = "bad value for " + name + ": '" + value + "'";
    return false;
}

// The options that consume the next argument. This list must name the same options that takeOption
// handles; otherwise a valid option is reported as unknown, or its value is read as an option.
bool takesValue (const std::string& name)
{
    for (const char* n : { "--date", "--version", "--from", "--expect", "--busy", "--fault", "--plug-after",
                           "--restart-delay", "--frame-us", "--replay", "--replay-timing" })
        if (name == n)
            return true;
    return false;
}

// The option of "run" at argv[i], a flag or one with its value (i then moves
// on to the value); false with error set when it is not valid.
bool takeRunOption (int argc, char** argv, int& i, SimOptions& o, std::string& error)
{
    // For a value option, i is moved onto the value here, so the caller's ++i lands on the next
    // option: "--busy 3 --unplugged" is read as two options. The value is taken as it is, even
    // when it looks like an option, as in "--from --".
    const std::string name = argv[i];
    // The two flags take no value; any other name must appear in takesValue.
    if (name == "--unplugged")
        o.unplugged = true;
    else if (name == "--user-access")
        o.userAccess = true;
    else if (! takesValue (name))
        return error = "unknown option '" + name + "'", false;
    else if (i + 1 >= argc)
        return error = name + " needs a value", false;
    else if (! takeOption (name, argv[++i], o, error))
        return false;
    return true;
}
// trace show FILE, trace check FILE
bool parseTraceCommand (int argc, char** argv, SimOptions& o, std::string& error)
{
    // Exactly four arguments: the program, "trace", the action and the file. Extra or missing
    // arguments are refused.
    if (argc != 4 || (std::strcmp (argv[2], "show") != 0 && std::strcmp (argv[2], "check") != 0))
        return error = "expected 'trace show TRACE' or 'trace check TRACE'", false;
    o.traceAction = argv[2];
    o.traceFile = argv[3];
    return true;
}
} // namespace

// The checks run in order and the first one that matches decides, so argv[1] alone chooses the
// mode.
bool parseSimOptions (int argc, char** argv, SimOptions& o, std::string& error)
{
    // --help as the first argument wins, whatever follows it.
    if (argc >= 2 && std::strcmp (argv[1], "--help") == 0)
        return o.help = true;
    // Only before "run": after it, --version is the flash's version text.
    if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
        return o.showVersion = true;
    if (argc >= 2 && std::strcmp (argv[1], "trace") == 0)
        return parseTraceCommand (argc, argv, o, error);
    // Any other first argument, or none at all, is refused.
    if (argc < 2 || std::strcmp (argv[1], "run") != 0)
        return error = "expected 'run' or 'trace'", false;
    int i = 2;
    // Options are read up to "--"; without it the loop runs to argc and treats every argument as
    // an option.
    for (; i < argc && std::strcmp (argv[i], "--") != 0; ++i)
    {
        // --help among run's options also ends parsing with help set, ignoring what follows. This
        // applies only where an option name is expected, not where a value is.
        if (std::strcmp (argv[i], "--help") == 0)
            return o.help = true;
        if (! takeRunOption (argc, argv, i, o, error))
            return false;
    }
    // i stands at "--" or at argc. ++i skips the separator; with no separator it starts past the
    // end, so nothing is taken and the empty check below reports it.
    for (++i; i < argc; ++i)
        o.command.push_back (argv[i]);
    if (o.command.empty())
        return error = "no COMMAND after '--'", false;
    return true;
}

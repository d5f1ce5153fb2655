// qdxvemo4-updfile: check, pick and make update files, with the updater's own
// validation and discovery code.
#include "status/UpdStatus.h"
#include "tools/Utf8Arguments.h"
#include "updfile/UpdFileDiscovery.h"
#include "updfile/UpdFileFormat.h"
#include "updfile/UpdFileWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* kUsage =
    "usage: qdxvemo4-updfile check FILE\n"
    "       qdxvemo4-updfile pick DIR\n"
    "       qdxvemo4-updfile make --version X.YY --date CCYYMMDD [--seed N] OUT\n"
    "       qdxvemo4-updfile --version\n"
    "\n"
    "check  validates FILE as the updater does. Exit 0 and 'valid' with the version\n"
    "       text, date stamp and CRCs; exit 1 and 'error 0x0E0N' with the reason.\n"
    "pick   chooses the update file the updater would take from DIR and prints its\n"
    "       name; exit 1 and 'error 0x0E01' when there is none.\n"
    "make   writes a valid 2 MiB update file whose images hold pseudo-random bytes\n"
    "       from the seed (default 1); its --version is the firmware's version text.\n"
    "--version alone prints this program's version.\n";

int usage (const char* problem)
{
    if (problem != nullptr)
        std::fprintf (stderr, "qdxvemo4-updfile: %s\n", problem);
    std::fputs (kUsage, stderr);
    return 2;
}

void printFault (const updfile::Verdict& v)
{
    static const char* dateParts[] = { "century", "year", "month", "day" };
    static const char* versionParts[] = { "a digit", "'.'", "a digit", "a digit" };
    switch (v.code)
    {
        case ERR_FILE_NOT_FOUND:
        case ERR_FILE_READ: std::printf ("%s\n", errorMeaning (v.code)); break;
        case ERR_FILE_SIZE: std::printf ("the file is %lld bytes long, not %d\n", (long long) v.actualSize, updfile::kFileSize); break;
        case ERR_FILE_CRC: std::printf ("CRC mismatch: stored 0x%04X, computed 0x%04X\n", v.storedCrc, v.computedCrc); break;
        case ERR_FILE_VERSION:
            if (v.dateFault >= 0)
                std::printf ("date stamp byte %d (%s) is 0x%02X, above 0x%02X\n", v.dateFault, dateParts[v.dateFault],
                             (v.date >> (24 - 8 * v.dateFault)) & 0xFF, updfile::kDateBounds[v.dateFault]);
            else
                std::printf ("version text character %d (byte 0x%02X) is not %s\n", v.versionFault,
                             (unsigned) v.version[v.versionFault] & 0xFF, versionParts[v.versionFault]);
            break;
        default: break;
    }
}

int check (const char* path)
{
    const auto v = updfile::judgeFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), updfile::kFileSize);
    if (v.code != 1)
    {
        std::printf ("error %s\n", errorIdText (v.code).c_str());
        printFault (v);
        return 1;
    }
    std::printf ("valid\nversion %s\ndate 0x%08X (%s)\ncrc stored 0x%04X computed 0x%04X\n",
                 v.version.toRawUTF8(), v.date, updfile::dateStampText (v.date).c_str(), v.storedCrc, v.computedCrc);
    return 0;
}

int pick (const char* dir)
{
    const auto chosen = updfile::pickUpdFile (juce::File::getCurrentWorkingDirectory().getChildFile (dir));
    if (chosen == juce::File())
    {
        std::printf ("error %s\n", errorIdText (ERR_FILE_NOT_FOUND).c_str());
        return 1;
    }
    std::printf ("%s\n", chosen.getFileName().toRawUTF8());
    return 0;
}

// The image written to out, a path from the working directory; 1 when it
// cannot be.
int writeUpdFile (const std::string& out, const std::vector<std::uint8_t>& image)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (out);
    if (! file.replaceWithData (image.data(), image.size()))
    {
        std::fprintf (stderr, "qdxvemo4-updfile: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int make (int argc, char** argv)
{
    std::string version, date, out;
    unsigned long long seed = 1;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--version" && hasValue)   version = argv[++i];
        else if (arg == "--date" && hasValue) date = argv[++i];
        else if (arg == "--seed" && hasValue) seed = std::strtoull (argv[++i], nullptr, 0);
        else if (arg.rfind ("--", 0) == 0 || ! out.empty()) return usage (("unexpected argument " + arg).c_str());
        else out = arg;
    }
    std::uint8_t stamp[4];
    if (! updfile::isVersionText (version)) return usage ("--version must be X.YY, e.g. 1.23");
    if (! updfile::parseDateText (date, stamp)) return usage ("--date must be CCYYMMDD within the date bounds");
    if (out.empty()) return usage ("no output file");
    return writeUpdFile (out, updfile::makeUpdFile (version, stamp, seed));
}
}

int main (int argc, char** argv)
{
    Utf8Arguments args (argc, argv);
    argc = args.count();
    argv = args.values();
    if (argc >= 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
        return std::fputs (kUsage, stdout), 0;
    // Only as the first argument: after "make" it is the firmware's version.
    if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
        return std::printf ("qdxvemo4-updfile %s\n", QDX_VERSION), 0;
    if (argc == 3 && std::strcmp (argv[1], "check") == 0) return check (argv[2]);
    if (argc == 3 && std::strcmp (argv[1], "pick") == 0)  return pick (argv[2]);
    if (argc >= 2 && std::strcmp (argv[1], "make") == 0)  return make (argc - 2, argv + 2);
    return usage (argc < 2 ? "no command" : "bad arguments");
}

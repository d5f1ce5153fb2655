// qdxvemo4-updfile: check, pick and make update files, with the updater's own
// validation and discovery code.
#include "status/UpdStatus.h"
#include "tools/Utf8Arguments.h"
#include "updfile/UpdFileDiscovery.h"
#include "updfile/UpdFileFormat.h"
#include "updfile/UpdFileWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Printed on standard error by usage() for wrong arguments, and on standard output for --help.
const char* kUsage =
    "usage: qdxvemo4-updfile check [--public-key KEYS] FILE...\n"
    "       qdxvemo4-updfile pick DIR\n"
    "       qdxvemo4-updfile make --version X.YY --date CCYYMMDD [--seed N] OUT\n"
    "       qdxvemo4-updfile --version\n"
    "\n"
    "check  validates FILE as the updater does. Exit 0 and 'valid' with the version\n"
    "       text, date stamp, CRCs and signature; exit 1 and 'error 0x0E0N' with the\n"
    "       reason. The signature FILE.minisig is checked against the public keys\n"
    "       built in, or those of the minisign key file KEYS (one or more keys);\n"
    "       without either, 'signature not required'. Several files: each line\n"
    "       begins with the file's name; exit 1 when one of them is not valid.\n"
    "pick   chooses the update file the updater would take from DIR and prints its\n"
    "       name; exit 1 and 'error 0x0E01' when there is none.\n"
    "make   writes a valid 2 MiB update file whose images hold pseudo-random bytes\n"
    "       from the seed (default 1); its --version is the firmware's version text.\n"
    "--version alone prints this program's version.\n";

// Exit status 2 marks wrong arguments, apart from the 1 of an invalid file or a failed write;
// callers return its value directly.
int usage (const char* problem)
{
    if (problem != nullptr)
        std::fprintf (stderr, "qdxvemo4-updfile: %s\n", problem);
    std::fputs (kUsage, stderr);
    return 2;
}

// Lets GCC and Clang check each call's arguments against its format string.
std::string format (const char* fmt, ...) __attribute__ ((format (printf, 1, 2)));
std::string format (const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start (args, fmt);
    // Output longer than 511 bytes is cut short; vsnprintf still ends the buffer with a null.
    std::vsnprintf (text, sizeof text, fmt, args);
    va_end (args);
    return text;
}

// The second line of an error verdict; a code not listed here gives an empty line.
std::string faultText (const updfile::Verdict& v)
{
    static const char* dateParts[] = { "century", "year", "month", "day" };
    static const char* versionParts[] = { "a digit", "'.'", "a digit", "a digit" };
    switch (v.code)
    {
        case ERR_FILE_NOT_FOUND:
        case ERR_FILE_READ: return errorMeaning (v.code);
        // The cast makes the argument match %lld whatever the type of actualSize.
        case ERR_FILE_SIZE: return format ("the file is %lld bytes long, not %d", (long long) v.actualSize, updfile::kFileSize);
        case ERR_FILE_CRC: return format ("CRC mismatch: stored 0x%04X, computed 0x%04X", v.storedCrc, v.computedCrc);
        case ERR_FILE_SIGNATURE: return updfile::signatureText (v.signature);
        case ERR_FILE_VERSION:
            // The date stamp's first byte sits in the top 8 bits, so byte N is shifted right by 24
            // - 8N: with date 0x20251301 and dateFault 2, the shift is 8 and the byte shown is
            // 0x13.
            if (v.dateFault >= 0)
                return format ("date stamp byte %d (%s) is 0x%02X, above 0x%02X", v.dateFault, dateParts[v.dateFault],
                               (v.date >> (24 - 8 * v.dateFault)) & 0xFF, updfile::kDateBounds[v.dateFault]);
            // Masking prints the character as one unsigned byte even where char is signed: a byte
            // of 0xE9 shows as 0xE9, not as a negative number.
            return format ("version text character %d (byte 0x%02X) is not %s", v.versionFault,
                           (unsigned) v.version[v.versionFault] & 0xFF, versionParts[v.versionFault]);
        default: return {};
    }
}

// The verdict's lines: "valid" and what was found, or "error 0x0E0N" and why.
std::vector<std::string> verdictLines (const updfile::Verdict& v)
{
    // Code 1 is the only valid verdict; any other code gives two lines.
    if (v.code != 1)
        return { "error " + errorIdText (v.code), faultText (v) };
    return { "valid", "version " + v.version.toStdString(),
             format ("date 0x%08X (%s)", v.date, updfile::dateStampText (v.date).c_str()),
             format ("crc stored 0x%04X computed 0x%04X", v.storedCrc, v.computedCrc),
             updfile::signatureText (v.signature) };
}

juce::File fromWorkingDirectory (const std::string& path)
{
    // A relative path is taken from the working directory; an absolute one stands as given.
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// --public-key's file, as the build setting takes it; false (and why, on
// standard error) when it cannot be read or holds no key.
bool readKeys (const std::string& path, updfile::KeyRing& keys)
{
    juce::MemoryBlock text;
    const auto file = fromWorkingDirectory (path);
    // The file is refused above 1 MiB before it is read.
    if (! file.existsAsFile() || file.getSize() > 1024 * 1024 || ! file.loadFileAsData (text))
        return std::fprintf (stderr, "qdxvemo4-updfile: cannot read the public key file %s\n", path.c_str()), false;
    keys = updfile::keyRingFromText (static_cast<const char*> (text.getData()), text.getSize());
    if (! keys.error.empty())
        std::fprintf (stderr, "qdxvemo4-updfile: %s: %s\n", path.c_str(), keys.error.c_str());
    // keys is replaced even when the text held an error, but the caller then stops with status 2.
    return keys.error.empty();
}

int check (int argc, char** argv)
{
    // The built-in keys hold unless --public-key comes first after "check" with a value; its keys
    // then replace them, not add to them.
    updfile::KeyRing keys = updfile::builtInKeys();
    if (argc >= 2 && std::strcmp (argv[0], "--public-key") == 0)
    {
        if (! readKeys (argv[1], keys))
            return 2;
        argc -= 2, argv += 2;
    }
    // Reached also when --public-key took the only arguments.
    if (argc < 1)
        return usage ("check: no file");
    int status = 0;
    for (int i = 0; i < argc; ++i)
    {
        const auto v = updfile::judgeFile (fromWorkingDirectory (argv[i]), updfile::kFileSize, nullptr, keys);
        // With a single file the lines carry no name prefix.
        const std::string prefix = argc > 1 ? std::string (argv[i]) + ": " : std::string();
        for (const auto& line : verdictLines (v))
            std::printf ("%s%s\n", prefix.c_str(), line.c_str());
        // One invalid file sets 1 for good; later valid files do not reset it.
        status = v.code != 1 ? 1 : status;
    }
    return status;
}

int pick (const char* dir)
{
    // The directory is taken from the working directory, as the other commands' paths are.
    const auto chosen = updfile::pickUpdFile (juce::File::getCurrentWorkingDirectory().getChildFile (dir));
    // A default File means nothing was chosen; only the chosen file's name is printed, not its
    // path.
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
    // An option takes the next argument as its value only when there is one; a trailing option
    // without a value, or a second plain argument, is refused, so "make --version 1.23 --date
    // 20250101 a b" stops at "unexpected argument b".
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
    // Checked in this order, so a missing version is reported before a bad date or a missing
    // output file.
    if (! updfile::isVersionText (version)) return usage ("--version must be X.YY, e.g. 1.23");
    if (! updfile::parseDateText (date, stamp)) return usage ("--date must be CCYYMMDD within the date bounds");
    if (out.empty()) return usage ("no output file");
    return writeUpdFile (out, updfile::makeUpdFile (version, stamp, seed));
}
}

int main (int argc, char** argv)
{
    // From here argc and argv are the ones Utf8Arguments holds.
    Utf8Arguments args (argc, argv);
    argc = args.count();
    argv = args.values();
    // Help goes to standard output with status 0, unlike the usage that wrong arguments print on
    // standard error.
    if (argc >= 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
        return std::fputs (kUsage, stdout), 0;
    // Only as the first argument: after "make" it is the firmware's version.
    if (argc == 2 && std::strcmp (argv[1], "--version") == 0)
        return std::printf ("qdxvemo4-updfile %s\n", QDX_VERSION), 0;
    // check takes any number of arguments, pick exactly one directory; anything else ends in "bad
    // arguments".
    if (argc >= 2 && std::strcmp (argv[1], "check") == 0) return check (argc - 2, argv + 2);
    if (argc == 3 && std::strcmp (argv[1], "pick") == 0)  return pick (argv[2]);
    if (argc >= 2 && std::strcmp (argv[1], "make") == 0)  return make (argc - 2, argv + 2);
    return usage (argc < 2 ? "no command" : "bad arguments");
}

/*
 * Prints what qdxvemo4-sim reports after the command ends. printSummary reads the simulator's
 * counters, the flash's version and date, and the malformed requests it logged.
 * compareWithExpected checks an expected image of kFlashSize bytes against the flash, but only in
 * the regions an update writes, choosing those regions by comparing date stamps. rangesMatch names
 * the first byte that differs.
 */
#include "SimReport.h"

#include <cctype>

namespace
{
// Shows the version as it is when every character is printable, and otherwise as hex bytes: the
// two bytes 0x31 0x00 give "(bytes 31 00)".
std::string versionText (const std::string& v)
{
    bool printable = true;
    for (char c : v)
        printable = printable && std::isprint ((unsigned char) c);
    if (printable)
        return v;
    std::string hex;
    for (char c : v)
    {
        // Room for two hex digits and the terminator.
        char t[4];
        std::snprintf (t, sizeof t, "%02X", (unsigned char) c);
        hex += hex.empty() ? t : std::string (" ") + t;
    }
    return "(bytes " + hex + ")";
}

// Half-open: the byte at begin is compared, the byte at end is not.
struct Range
{
    std::uint32_t begin, end;
};

// Whether the flash holds the file's bytes within the ranges; where it first
// does not is printed.
bool rangesMatch (std::FILE* out, const std::vector<std::uint8_t>& flash, const std::vector<std::uint8_t>& expected,
                  const std::vector<Range>& ranges)
{
    // Both vectors are indexed without checks, so both must reach every range's end;
    // compareWithExpected ensures this for the expected image before calling.
    for (const auto& r : ranges)
        for (std::uint32_t a = r.begin; a < r.end; ++a)
            if (flash[a] != expected[a])
            {
                std::fprintf (out, "qdxvemo4-sim: flash differs at 0x%06X: expected 0x%02X, found 0x%02X\n", a,
                              expected[a], flash[a]);
                return false;
            }
    return true;
}
} // namespace

void printSummary (std::FILE* out, const sim::Simulator& sim)
{
    const auto& c = sim.counters();
    std::fprintf (out, "qdxvemo4-sim: requests: %d (", c.exchanges);
    // One count per request kind, in RequestKind order, separated by commas.
    for (std::size_t k = 0; k < sim::kRequestKindCount; ++k)
        std::fprintf (out, "%s%s %d", k == 0 ? "" : ", ", sim::kindName (sim::RequestKind (k)), c.byKind[k]);
    std::fprintf (out, ")\n");
    std::fprintf (out, "qdxvemo4-sim: blocks written: %d\n", c.blocksWritten);
    std::fprintf (out, "qdxvemo4-sim: polls: %d (busy answers %d)\n", c.polls, c.busyAnswers);
    std::fprintf (out, "qdxvemo4-sim: refusals: %d, faults fired: %d\n", c.refusals, c.faultsFired);
    // Shows only whether any restart happened, not how many.
    std::fprintf (out, "qdxvemo4-sim: restarted: %s\n", c.restarts > 0 ? "yes" : "no");
    std::fprintf (out, "qdxvemo4-sim: flash version %s, date %08X\n", versionText (sim.flashVersion()).c_str(),
                  sim.flashDate());
    const auto& v = sim.violations();
    std::fprintf (out, "qdxvemo4-sim: malformed requests: %zu\n", v.size());
    // Every malformed request is counted, but at most the first five are listed.
    for (std::size_t i = 0; i < v.size() && i < 5; ++i)
        std::fprintf (out, "qdxvemo4-sim:   %s\n", v[i].c_str());
}

bool compareWithExpected (std::FILE* out, const std::vector<std::uint8_t>& flash, std::uint32_t dateBefore,
                          const std::vector<std::uint8_t>& expected)
{
    // A wrong size is a mismatch on its own and is reported before any byte is compared.
    if (expected.size() != sim::kFlashSize)
    {
        std::fprintf (out, "qdxvemo4-sim: expected file is %zu bytes, not %zu\n", expected.size(), sim::kFlashSize);
        return false;
    }
    // The four date bytes are read big-endian, so stored bytes 12 34 56 78 give 0x12345678, the
    // same BCD form that --date produces.
    const std::uint32_t fileDate = std::uint32_t (expected[0x1DFFFC]) << 24 | std::uint32_t (expected[0x1DFFFD]) << 16
                                   | std::uint32_t (expected[0x1DFFFE]) << 8 | expected[0x1DFFFF];
    // dateBefore is the flash's stamp before the command ran. A different stamp in the file means
    // the update also rewrote image 0 and all of image 2.
    const bool full = fileDate != dateBefore;
    const std::vector<Range> ranges = full ? std::vector<Range> { { 0x000000, 0x110000 }, { 0x1D0000, 0x1E0000 } }
                                           : std::vector<Range> { { 0x090000, 0x110000 }, { 0x1D0000, 0x1D1000 } };
    if (! rangesMatch (out, flash, expected, ranges))
        return false;
    std::fprintf (out, "qdxvemo4-sim: compared %s\n",
                  full ? "images 0, 1 and 2" : "image 1 and the first 4 KiB of image 2 (date stamps equal)");
    std::fprintf (out, "flash matches\n");
    return true;
}

// fuzz_engine_seeds ROWS OUTDIR: writes one seed input of the engine fuzz
// target per line of ROWS. A line is a fault plan in the simulator's words:
//   [device=N] [busy=N] [end=early:N|late:N[:R]] FAULT...
// with FAULT as in "checksum#1:refuse=2", N the request that is refused to
// close the run (early 3..66, late 2100..4499) and R its reason (1..5). Lines that begin with '#'
// are comments.
#include "fuzz/EnginePlan.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
struct Row
{
    int device = 0, busy = 0;
    std::uint16_t end = 60 - 3; // early, the 60th request
    std::vector<sim::Fault> faults;
};

bool parseEnd (const std::string& text, std::uint16_t& end)
{
    const bool late = text.rfind ("late:", 0) == 0;
    if (! late && text.rfind ("early:", 0) != 0)
        return false;
    const int n = std::stoi (text.substr (late ? 5 : 6));
    const int position = late ? n - 2100 : n - 3;
    if (position < 0 || position >= (late ? 2400 : 64))
        return false;
    const auto colon = text.find (':', late ? 5 : 6);
    const int reason = colon == std::string::npos ? 1 : std::stoi (text.substr (colon + 1));
    if (reason < 1 || reason > 5)
        return false;
    end = std::uint16_t (position | (late ? 0x8000 : 0) | (reason - 1) << 12);
    return true;
}

bool parseToken (const std::string& token, Row& row, std::string& error)
{
    if (token.rfind ("device=", 0) == 0)
        return row.device = std::stoi (token.substr (7)), true;
    if (token.rfind ("busy=", 0) == 0)
        return row.busy = std::stoi (token.substr (5)), true;
    if (token.rfind ("end=", 0) == 0)
        return parseEnd (token.substr (4), row.end) || (error = "bad end '" + token + "'", false);
    sim::Fault f;
    if (! sim::parseFault (token, f, error))
        return false;
    row.faults.push_back (f);
    return true;
}

bool writeSeed (const std::string& path, const Row& row)
{
    const auto bytes = fuzzplan::encodePlan (std::uint8_t (row.device), std::uint8_t (row.busy), row.end, row.faults);
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return bool (out);
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return std::fputs ("usage: fuzz_engine_seeds ROWS OUTDIR\n", stderr), 2;
    std::ifstream rows (argv[1]);
    std::string line, error;
    for (int lineNo = 1, written = 0; std::getline (rows, line); ++lineNo)
    {
        std::istringstream tokens (line.rfind ("#", 0) == 0 ? std::string() : line);
        Row row;
        std::string token;
        bool any = false;
        while (tokens >> token)
            if (! (any = parseToken (token, row, error)))
                return std::fprintf (stderr, "%s:%d: %s\n", argv[1], lineNo, error.c_str()), 1;
        if (any && ! writeSeed (std::string (argv[2]) + "/row-" + std::to_string (++written), row))
            return std::fprintf (stderr, "cannot write into %s\n", argv[2]), 1;
    }
    return 0;
}

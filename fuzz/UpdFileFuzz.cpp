// Update-file validation on arbitrary bytes and sizes.
//
// Every input is judged as it stands, against its own size and against the
// real 2 MiB. Short inputs (up to 64 bytes) are also laid into a valid 2 MiB
// update file, so that the fuzzer steers the version text, the date stamp and
// the CRC without having to mutate 2 MiB inputs:
//   0..3  version text    4..7  date stamp    8  flags (bit 0 seal the CRC
//   afterwards, bit 1 also through a file, bit 2 recompute the CRC in the
//   oracle: both cost as much as the validation)    9..  patches of four bytes:
//   a 21-bit offset into the file (little-endian, top bits ignored) and a value
// A few inputs of every kind also go through ParseUpdFile and a real file.
#include "fuzz/UpdFileOracle.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "ui/MainComponent.h"
#include "updfile/UpdFileFormat.h"
#include "updfile/UpdFileWriter.h"

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kExpandLimit = 64;
constexpr std::size_t kCrcReferenceLimit = 4096;

using fuzzoracle::expect;

const Bytes& validFile()
{
    static const Bytes file = validUpdBytes (7);
    return file;
}

const TempDir& folder()
{
    static const TempDir dir;
    return dir;
}

// The same verdict through the updater's own entry: a file on disk.
void checkThroughFile (const std::uint8_t* data, std::size_t size, const updfile::Verdict& inMemory)
{
    const auto file = folder().file ("qdxvemo4__v100.bin");
    expect (file.replaceWithData (data, size), "cannot write the temporary update file");
    unsigned int date = 0xDEADBEEF;
    juce::String version = "unset";
    const int code = MainComponent::ParseUpdFile (file, updfile::kFileSize, &date, version);
    expect (code == inMemory.code, "ParseUpdFile and judgeBytes disagree", code, inMemory.code);
    if (inMemory.dateRead)
        expect (date == inMemory.date, "ParseUpdFile passed on another date stamp", (long) date, (long) inMemory.date);
    else
        expect (date == 0xDEADBEEF, "ParseUpdFile wrote a date stamp it never read", (long) date, 0);
    expect (version == (inMemory.versionRead ? inMemory.version : juce::String ("unset")),
            "ParseUpdFile passed on another version text");
}

void checkRaw (const std::uint8_t* data, std::size_t size)
{
    const auto own = updfile::judgeBytes (data, size, size);
    const auto real = updfile::judgeBytes (data, size, updfile::kFileSize);
    fuzzoracle::checkVerdict (data, size, size, own);
    fuzzoracle::checkVerdict (data, size, updfile::kFileSize, real);
    if (size <= kCrcReferenceLimit)
        fuzzoracle::checkCrc (data, size);
    fuzzoracle::checkVersionText (data, size);
    if (size > 0 && (data[0] & 0x0F) == 0)
        checkThroughFile (data, size, real);
}

void patch (Bytes& file, const std::uint8_t* p)
{
    const std::size_t offset = (p[0] | p[1] << 8 | p[2] << 16) & (updfile::kFileSize - 1);
    file[offset] = p[3];
}

void checkExpanded (const std::uint8_t* data, std::size_t size)
{
    Bytes file = validFile();
    std::uint8_t head[9] = {};
    for (std::size_t i = 0; i < 9 && i < size; ++i)
        head[i] = data[i];
    std::copy (head, head + 4, file.begin() + updfile::kVersionOffset);
    std::copy (head + 4, head + 8, file.begin() + updfile::kDateOffset);
    for (std::size_t at = 9; at + 4 <= size; at += 4)
        patch (file, data + at);
    if ((head[8] & 1) != 0)
        updfile::sealUpdFile (file);

    const auto v = updfile::judgeBytes (file.data(), file.size(), updfile::kFileSize);
    fuzzoracle::checkVerdict (file.data(), file.size(), updfile::kFileSize, v, (head[8] & 4) != 0);
    if ((head[8] & 2) != 0)
        checkThroughFile (file.data(), file.size(), v);
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    checkRaw (data, size);
    if (size <= kExpandLimit)
        checkExpanded (data, size);
    return 0;
}

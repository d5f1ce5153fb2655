// CRC and validation speed: the table-driven CRC against a bit-by-bit
// reference over 2 MiB, ParseUpdFile on a cached 2 MiB file, and the check of
// a 2 MiB file's minisign signature (made by minisign here), prehashed and
// legacy.
#include "support/CrcReference.h"
#include "support/MinisignTool.h"
#include "support/TempDir.h"
#include "support/UpdFileFixtures.h"
#include "ui/MainComponent.h"
#include "updfile/UpdFileFormat.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace
{
std::vector<std::uint8_t>& sample()
{
    static std::vector<std::uint8_t> bytes = validUpdBytes (11);
    return bytes;
}


// Times the table CRC over all of the sample except its last two bytes, but reports throughput on
// the whole sample's size. BM_CalcCRC_BitByBit does the same, so the two speeds compare directly;
// DoNotOptimize keeps the result in use so the call is not dropped.
void BM_CalcCRC_Table (benchmark::State& state)
{
    auto& s = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize (MainComponent::CalcCRC (s.data(), (long) s.size() - 2));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) s.size());
}

void BM_CalcCRC_BitByBit (benchmark::State& state)
{
    auto& s = sample();
    for (auto _ : state)
        benchmark::DoNotOptimize (crcBitByBit (s.data(), s.size() - 2));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) s.size());
}

// The file is written once before the loop, so every parse after the first reads bytes the system
// has already cached. Only a result of 1 counts as validated, and the temporary file is deleted
// after the last iteration.
void BM_ParseUpdFile_Cached2MiB (benchmark::State& state)
{
    const auto file = juce::File::createTempFile ("qdxvemo4__v123.bin");
    file.replaceWithData (sample().data(), sample().size());
    for (auto _ : state)
    {
        unsigned int date = 0;
        juce::String version;
        if (MainComponent::ParseUpdFile (file, updfile::kFileSize, &date, version) != 1)
            state.SkipWithError ("sample file did not validate");
    }
    file.deleteFile();
}
}

// A key made for the run and the sample signed with it, both ways.
struct SignedSample
{
    // dir is declared before file, so file's initialiser can call dir.file() on a folder that
    // already exists.
    TempDir dir;
    juce::File file = dir.file ("qdxvemo4__v123.bin");
    updfile::KeyRing keys;
    std::string legacySignature;
    juce::String error;

    // Reads the legacy signature from the .minisig file between the two signings, so the second
    // signing cannot replace that text. After the first failure, error keeps its message and no
    // later signing runs; the signature text and the key ring are still read either way.
    SignedSample()
    {
        file.replaceWithData (sample().data(), sample().size());
        error = minisigntool::makeKey (dir.dir(), "maker");
        if (error.isEmpty())
            error = minisigntool::sign (dir.file ("maker.key"), file, true);
        legacySignature = dir.file ("qdxvemo4__v123.bin.minisig").loadFileAsString().toStdString();
        if (error.isEmpty())
            error = minisigntool::sign (dir.file ("maker.key"), file);
        const std::string pub = dir.file ("maker.pub").loadFileAsString().toStdString();
        keys = updfile::keyRingFromText (pub.data(), pub.size());
    }
};

// The key is made on first use by a signature benchmark, so minisign runs only when one of those
// benchmarks runs.
SignedSample& signedSample()
{
    static SignedSample s;
    return s;
}

// As the file check runs it: the signature file read, the file's bytes in memory.
void BM_VerifySignature_2MiB (benchmark::State& state)
{
    auto& s = signedSample();
    // If the key or a signature could not be made, the whole benchmark is skipped and no time is
    // recorded for it.
    if (s.error.isNotEmpty())
        return state.SkipWithError (s.error.toRawUTF8());
    for (auto _ : state)
        if (! updfile::checkSignatureOf (s.file, sample().data(), sample().size(), s.keys).accepted())
            state.SkipWithError ("the prehashed signature did not verify");
}

void BM_VerifySignature_Legacy_2MiB (benchmark::State& state)
{
    auto& s = signedSample();
    if (s.error.isNotEmpty())
        return state.SkipWithError (s.error.toRawUTF8());
    for (auto _ : state)
        if (! updfile::verifySignature (sample().data(), sample().size(), "qdxvemo4__v123.bin", &s.legacySignature, s.keys).accepted())
            state.SkipWithError ("the legacy signature did not verify");
}

// Real times are in milliseconds, the unit of the *_ms figures that RatioReporter prints.
BENCHMARK (BM_CalcCRC_Table)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CalcCRC_BitByBit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseUpdFile_Cached2MiB)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VerifySignature_2MiB)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VerifySignature_Legacy_2MiB)->Unit (benchmark::kMillisecond);

// Prints the speed-up of the table CRC over the bit-by-bit one after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints the usual table first, then stores each run's real time by benchmark name. Runs that
    // ended with an error are not stored.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& r : runs)
            if (! r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Looking up a name that was never stored reads 0 here.
        const double table = times["BM_CalcCRC_Table"], bits = times["BM_CalcCRC_BitByBit"];
        std::printf ("crc_speedup=%.1f crc_table_ms=%.3f crc_bitwise_ms=%.3f parse_ms=%.3f\n",
                     bits / table, table, bits, times["BM_ParseUpdFile_Cached2MiB"]);
        // The signature check of a 2 MiB file (goal: 5 ms), and of its legacy form.
        if (times.count ("BM_VerifySignature_2MiB") != 0)
            std::printf ("verify_ms=%.3f verify_legacy_ms=%.3f\n", times["BM_VerifySignature_2MiB"],
                         times["BM_VerifySignature_Legacy_2MiB"]);
        else
            std::printf ("verify_ms: not measured (no signature could be made; is minisign installed?)\n");
    }

private:
    std::map<std::string, double> times;
};

// Initialize takes Google Benchmark's own flags from argv. Passing the reporter makes the summary
// lines print after the table.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
}

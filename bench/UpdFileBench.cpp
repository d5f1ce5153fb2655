// CRC and validation speed: the table-driven CRC against a bit-by-bit
// reference over 2 MiB, and ParseUpdFile on a cached 2 MiB file.
#include "support/CrcReference.h"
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

BENCHMARK (BM_CalcCRC_Table)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CalcCRC_BitByBit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseUpdFile_Cached2MiB)->Unit (benchmark::kMillisecond);

// Prints the speed-up of the table CRC over the bit-by-bit one after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double table = times["BM_CalcCRC_Table"], bits = times["BM_CalcCRC_BitByBit"];
        std::printf ("crc_speedup=%.1f crc_table_ms=%.3f crc_bitwise_ms=%.3f parse_ms=%.3f\n",
                     bits / table, table, bits, times["BM_ParseUpdFile_Cached2MiB"]);
    }

private:
    std::map<std::string, double> times;
};

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
}

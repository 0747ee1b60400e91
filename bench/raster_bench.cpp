// Reading and writing raster grids in both formats, in values per second.
//
// Grids are square; the sides come from QUELM_BENCH_SIDES (comma-separated,
// default "1000,4000"), so that QUELM_BENCH_SIDES=10000 measures a grid of
// 10,000 x 10,000 values. The files live in a temporary folder that is removed
// at the end; each read benchmark reads a file written once beforehand.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "core/raster_files.h"

namespace {

using quelm::TQUELMInputFile;
using quelm::TQUELMOutputFile;

using BenchFolder = quelm::test::TempDir;

BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

// Elevation-like values: a no-data margin and strip (runs for the binary
// chains), decimals of up to six digits elsewhere (the ASCII parser's work).
float Cell(int64_t r, int64_t c, int64_t side)
{
    if (c < side / 10 || (r / 50) % 7 == 3) return -9999.0f;
    return static_cast<float>((r * 7919 + c * 104729) % 200003) / 100.0f - 500.0f;
}

int64_t WriteGrid(const std::string& name, int64_t side)
{
    TQUELMOutputFile out(static_cast<int32_t>(side), static_cast<int32_t>(side), 500000, 4100000, 30, name);
    std::string msg;
    if (!out.WriteHeader(false, msg)) throw quelm::QuelmError(msg);
    for (int64_t r = 0; r < side; ++r) {
        for (int64_t c = 0; c < side; ++c) out.WriteNextNumber(Cell(r, c, side), r == side - 1 && c == side - 1);
        out.CR();
    }
    out.Close();
    return static_cast<int64_t>(std::filesystem::file_size(name));
}

// The file that a read benchmark reads, written at its first use.
const std::string& SourceFile(int64_t side, bool binary)
{
    static std::map<std::pair<int64_t, bool>, std::string> files;
    auto& name = files[{side, binary}];
    if (name.empty()) {
        name = Folder().File("source_" + std::to_string(side) + (binary ? ".qub" : ".asc"));
        WriteGrid(name, side);
    }
    return name;
}

void Write(benchmark::State& state, bool binary)
{
    const int64_t side = state.range(0);
    const std::string name = Folder().File(std::string("written") + (binary ? ".qub" : ".asc"));
    int64_t bytes = 0;
    for (auto _ : state) bytes = WriteGrid(name, side);
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void Read(benchmark::State& state, bool binary)
{
    const int64_t side = state.range(0);
    const std::string& name = SourceFile(side, binary);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(name));
    for (auto _ : state) {
        TQUELMInputFile in(name);
        std::string msg;
        if (!in.PrepareFileForReading(msg)) {
            state.SkipWithError(msg.c_str());
            return;
        }
        double sum = 0;
        float v = 0;
        for (int64_t i = 0; i < side * side; ++i) {
            if (!in.GetNextNumber(v)) {
                state.SkipWithError(in.ReadError().c_str());
                return;
            }
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_WriteAsciiGrid(benchmark::State& state) { Write(state, false); }
void BM_WriteBinaryRaster(benchmark::State& state) { Write(state, true); }
void BM_ReadAsciiGrid(benchmark::State& state) { Read(state, false); }
void BM_ReadBinaryRaster(benchmark::State& state) { Read(state, true); }

std::vector<int64_t> Sides()
{
    std::vector<int64_t> sides;
    const char* env = std::getenv("QUELM_BENCH_SIDES");
    std::string text = env && *env ? env : "1000,4000";
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!part.empty()) sides.push_back(std::stoll(part));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return sides;
}

}  // namespace

int main(int argc, char** argv)
{
    for (const int64_t side : Sides()) {
        for (auto [name, fn] : {std::pair{"WriteAsciiGrid", &BM_WriteAsciiGrid},
                                std::pair{"ReadAsciiGrid", &BM_ReadAsciiGrid},
                                std::pair{"WriteBinaryRaster", &BM_WriteBinaryRaster},
                                std::pair{"ReadBinaryRaster", &BM_ReadBinaryRaster}})
            benchmark::RegisterBenchmark(name, fn)->Arg(side)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

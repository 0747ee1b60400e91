// Whole runs of the generated bay, stage by stage, beside this machine's
// limits.
//
// The site is the bundled example drawn at QUELM_BENCH_SIDES cells a side
// (comma-separated, default "1000,4000"; "10000" needs about 16 GB), with the
// example's simulation: its ASCII rasters (categories, elevation, slope, the
// distance to the river mouth), the wind rose, the creek's flow and salinity
// stations, the roads and wells, the connectivity check, 1 m by 2100 in
// 25-year steps, the categories of 2100 written as a GIS raster. Each site
// runs on one thread and on every logical processor (QUELM_BENCH_THREADS,
// comma-separated counts or "all", default "1,all"); QUELM_BENCH_ROUNDS=n runs
// every thread count n times, one round after the other, each round with a
// table of its own, since this machine's speed moves over minutes and a
// speed-up means most between runs taken close together, and a last table
// sets each thread count's fastest round beside the others. The sites are
// written once into a temporary folder (QUELM_BENCH_DIR keeps them there
// between runs). QUELM_BENCH_PREPROCESSOR=1 turns the wetland elevation
// pre-processor on for the global site and every subsite, which the set-up
// then runs.
//
// In the same run two benchmarks measure what the stages are compared with:
//   StreamLimit     a read-write pass over an array of 112-byte records (the
//                   cell record), on each thread count: records/s;
//   FromCharsLimit  std::from_chars over the site's own ASCII rasters, one
//                   core: values/s;
//   PageLimit       the first write of every page of a fresh 1 GiB mapping, on
//                   each thread count: bytes/s. Memory a process has not used
//                   before costs the system a zeroed page (on a virtual
//                   machine often a page backed anew by its host as well), and
//                   the reading takes all the cell store's memory fresh.
// Each whole run reports the seconds of every stage (as the run names them,
// engine/run_stages.h), cells per second and peak resident memory of the run;
// at the end a summary in Markdown gives every stage's seconds, cells per
// second, peak memory, speed-up and ratio to its limit: for the reading,
// cells read per second over the from_chars rate of the cores it ran on
// (every raster is parsed in pieces on all of them) divided by the rasters
// per cell, and below the table once more against its floor: its values at
// that rate plus the fresh memory it took (the growth of resident memory)
// at the page rate of as many threads; for every other stage, cells per
// second (a pass over the map per step) over the records per second of the
// streaming pass on as many threads.
//
// Under callgrind the recorder dumps the counts at the end of every stage,
// named after it, so that bench/stage_instructions gives each stage's
// instructions per cell: a firm figure where wall-clock time moves.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUELM_STAGE_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#define QUELM_STAGE_ZERO() CALLGRIND_ZERO_STATS
#else
#define QUELM_STAGE_DUMP(name) ((void)(name))
#define QUELM_STAGE_ZERO() ((void)0)
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/shared_routines.h"
#include "engine/run_stages.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace {

namespace fs = std::filesystem;
using namespace quelm;
using Clock = std::chrono::steady_clock;

std::vector<int64_t> ListFromEnv(const char* name, const char* fallback, int64_t all)
{
    const char* s = std::getenv(name);
    std::stringstream in(s && *s ? s : fallback);
    std::vector<int64_t> values;
    for (std::string item; std::getline(in, item, ',');) {
        if (item == "all") values.push_back(all);
        else if (const long v = std::atol(item.c_str()); v > 0) values.push_back(v);
    }
    return values;
}

int32_t AllThreads() { return CappedWorkerCount(std::max(1u, std::thread::hardware_concurrency())); }

std::vector<int64_t> Sides() { return ListFromEnv("QUELM_BENCH_SIDES", "1000,4000", 0); }
std::vector<int64_t> ThreadCounts()
{
    std::vector<int64_t> t = ListFromEnv("QUELM_BENCH_THREADS", "1,all", AllThreads());
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return t;
}

// ---------------------------------------------------------------------------
// Resident memory, from /proc: the peak is reset at each stage so that every
// stage has its own.

int64_t StatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::char_traits<char>::length(key));
    return 0;
}
int64_t PeakRssBytes() { return StatusKiB("VmHWM:") * 1024; }
int64_t RssBytes() { return StatusKiB("VmRSS:") * 1024; }
void ResetPeakRss()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// ---------------------------------------------------------------------------
// The limits

struct alignas(16) Record112 {
    uint64_t Words[14];
};
static_assert(sizeof(Record112) == 112);

// The wall seconds of Work(from, to) over [0, N) in even shares on Threads
// threads, this one taking the first.
template <class Work>
double SplitSeconds(size_t N, int32_t Threads, const Work& work)
{
    const auto t0 = Clock::now();
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < Threads; ++t) workers.emplace_back(work, N * t / Threads, N * (t + 1) / Threads);
    work(0, N / Threads);
    for (std::thread& w : workers) w.join();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of a few passes, each reading and writing every byte of every record.
double StreamRecordsPerSecond(std::vector<Record112>& records, int32_t threads)
{
    const size_t n = records.size();
    const auto pass = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            for (uint64_t& w : records[i].Words) w += 1;
    };
    double best = 1e300;
    for (int rep = 0; rep < 5; ++rep) best = std::min(best, SplitSeconds(n, threads, pass));
    benchmark::DoNotOptimize(records.data());
    return static_cast<double>(n) / best;
}

// Best of a few fresh mappings, each page written once by one of the threads.
double PageBytesPerSecond(int32_t threads)
{
    constexpr size_t bytes = size_t{1} << 30;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = bytes / page;
    double best = 1e300;
    for (int rep = 0; rep < 3; ++rep) {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return 0;
        auto* const base = static_cast<volatile char*>(map);
        const auto touch = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) base[i * page] = 1;
        };
        best = std::min(best, SplitSeconds(pages, threads, touch));
        munmap(map, bytes);
    }
    return static_cast<double>(bytes) / best;
}

std::map<int64_t, double> streamLimit;  // records/s by thread count
std::map<int64_t, double> pageLimit;    // fresh bytes/s by thread count
double fromCharsLimit = 0;              // values/s on one core

void BM_StreamLimit(benchmark::State& state)
{
    const auto threads = static_cast<int32_t>(state.range(0));
    // 640 MiB: far beyond every cache.
    std::vector<Record112> records(6'000'000);
    double rate = 0;
    for (auto _ : state) rate = StreamRecordsPerSecond(records, threads);
    streamLimit[threads] = rate;
    state.counters["records/s"] = rate;
    state.counters["GB/s"] = rate * 2 * sizeof(Record112) / 1e9;
}

void BM_PageLimit(benchmark::State& state)
{
    const auto threads = static_cast<int32_t>(state.range(0));
    double rate = 0;
    for (auto _ : state) rate = PageBytesPerSecond(threads);
    pageLimit[threads] = rate;
    state.counters["GB/s"] = rate / 1e9;
}

// ---------------------------------------------------------------------------
// The sites

struct SiteFolder {
    std::optional<test::TempDir> temp;
    fs::path path;
};

const fs::path& SiteOf(int64_t side)
{
    static std::map<int64_t, SiteFolder> sites;
    SiteFolder& s = sites[side];
    if (s.path.empty()) {
        if (const char* keep = std::getenv("QUELM_BENCH_DIR"); keep && *keep) {
            s.path = fs::path(keep) / ("bay" + std::to_string(side));
        } else {
            s.temp.emplace();
            s.path = s.temp->Path();
        }
        if (!fs::exists(s.path / "bay.txt")) {
            fs::create_directories(s.path);
            const auto t0 = Clock::now();
            const auto n = static_cast<int32_t>(side);
            sitegen::WriteExample(s.path.string(), {n, n, 30, 400000, 4100000});
            std::fprintf(stderr, "the bay at %lld x %lld written in %.1f s\n", static_cast<long long>(side),
                         static_cast<long long>(side), std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    return s.path;
}

// The values of an ASCII grid after its header, parsed as the reader parses
// them.
int64_t ParseGridValues(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    for (int header = 0; header < 6 && p < end; ++header) p = std::find(p, end, '\n') + 1;
    int64_t n = 0;
    double sum = 0;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        if (p == end) break;
        double v = 0;
        const auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
        if (ec != std::errc()) break;
        sum += v;
        p = next;
        ++n;
    }
    benchmark::DoNotOptimize(sum);
    return n;
}

void BM_FromCharsLimit(benchmark::State& state)
{
    const fs::path& dir = SiteOf(Sides().front());
    std::vector<std::string> texts;
    int64_t bytes = 0;
    for (const sitegen::SiteLayer layer : sitegen::ExampleLayers()) {
        texts.push_back(test::ReadFileBytes((dir / (sitegen::LayerFile(layer) + ".asc")).string()));
        bytes += static_cast<int64_t>(texts.back().size());
    }
    int64_t values = 0;
    double best = 1e300;  // the other work on the machine slows a pass, never speeds it
    for (auto _ : state) {
        const auto t0 = Clock::now();
        values = 0;
        for (const std::string& text : texts) values += ParseGridValues(text);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * values);
    state.SetBytesProcessed(state.iterations() * bytes);
    fromCharsLimit = static_cast<double>(values) / best;
    state.counters["values/s"] = fromCharsLimit;
}

// ---------------------------------------------------------------------------
// Whole runs

class StageRecorder final : public RunStageListener {
public:
    void Enter(RunStage Stage) override
    {
        if (current_ < 0) QUELM_STAGE_ZERO();
        Leave();
        current_ = static_cast<int>(Stage);
        since_ = Clock::now();
        cpuSince_ = ProcessCpuSeconds();
        ResetPeakRss();
        if (Stage == RunStage::Elevations) ++Steps;
    }
    void Leave()
    {
        if (current_ < 0) return;
        Seconds[current_] += std::chrono::duration<double>(Clock::now() - since_).count();
        CpuSeconds[current_] += ProcessCpuSeconds() - cpuSince_;
        Peak[current_] = std::max(Peak[current_], PeakRssBytes());
        Ran[current_] = true;
        QUELM_STAGE_DUMP(RunStageNames[current_].data());
        current_ = -1;
    }

    std::array<double, RunStageCount> Seconds{};
    std::array<double, RunStageCount> CpuSeconds{};  // of every thread of the process
    std::array<int64_t, RunStageCount> Peak{};
    std::array<bool, RunStageCount> Ran{};
    int32_t Steps = 0;

private:
    static double ProcessCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }

    int current_ = -1;
    Clock::time_point since_;
    double cpuSince_ = 0;
};

struct RunFigures {
    int64_t Cells = 0;
    int32_t Steps = 0;
    double Seconds = 0;
    int64_t Peak = 0, Base = 0;
    StageRecorder Stages;
};
std::map<std::tuple<int64_t, int64_t, int64_t>, RunFigures> runs;  // by round, side and threads

bool Preprocessor()
{
    const char* s = std::getenv("QUELM_BENCH_PREPROCESSOR");
    return s && std::atol(s) != 0;
}

int64_t Rounds() { return std::max<int64_t>(1, ListFromEnv("QUELM_BENCH_ROUNDS", "1", 1).front()); }

// The rasters read for every cell.
int64_t RasterCount() { return static_cast<int64_t>(sitegen::ExampleLayers().size()); }

// How many times a stage passes over the cells in a run: once for the
// reading and the set-up, once per step for the others.
int32_t Passes(int stage, int32_t steps)
{
    return stage == static_cast<int>(RunStage::Reading) || stage == static_cast<int>(RunStage::SetUp) ? 1 : steps;
}

void BM_WholeRun(benchmark::State& state)
{
    const int64_t side = state.range(0);
    const auto threads = static_cast<int32_t>(state.range(1));
    const int64_t round = Rounds() > 1 ? state.range(2) : 1;
    const fs::path& dir = SiteOf(side);
    RunFigures f;
    for (auto _ : state) {
        malloc_trim(0);
        SetLogicalCpuCountOverride(threads);
        f.Base = RssBytes();
        ResetPeakRss();
        const auto t0 = Clock::now();
        f.Stages.Enter(RunStage::Reading);
        std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load((dir / "bay.txt").string());
        if (!sim) {
            state.SkipWithError("the site's simulation did not load");
            break;
        }
        if (Preprocessor()) {
            sim->Site.GlobalSite.Use_Preprocessor = true;
            for (int32_t n = 0; n < sim->Site.NSubSites(); ++n) sim->Site.SubSite(n).Use_Preprocessor = true;
        }
        sim->Stages = &f.Stages;
        sim->ExecuteRun();
        f.Stages.Leave();
        f.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        f.Cells = int64_t{sim->Site.RunRows} * sim->Site.RunCols;
        if (sim->UserStop || sim->CPUs != threads) state.SkipWithError("the run stopped or ran on other threads");
        sim.reset();
        SetLogicalCpuCountOverride(0);
    }
    f.Steps = f.Stages.Steps;
    f.Peak = *std::max_element(f.Stages.Peak.begin(), f.Stages.Peak.end());
    state.counters["cells"] = static_cast<double>(f.Cells);
    state.counters["cells/s"] = static_cast<double>(f.Cells) * f.Steps / f.Seconds;
    state.counters["peak_MiB"] = static_cast<double>(f.Peak) / (1 << 20);
    state.counters["B/cell"] = static_cast<double>(f.Peak - f.Base) / static_cast<double>(f.Cells);
    for (int s = 0; s < RunStageCount; ++s)
        if (f.Stages.Ran[s] && f.Stages.Seconds[s] >= 0.001)
            state.counters[std::string(RunStageNames[s]) + "_s"] = f.Stages.Seconds[s];
    runs[{round, side, threads}] = f;
}

// ---------------------------------------------------------------------------
// The summary

std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Rate(double v)
{
    char buf[64];
    if (v >= 1e9) std::snprintf(buf, sizeof buf, "%.2f G", v / 1e9);
    else if (v >= 1e6) std::snprintf(buf, sizeof buf, "%.1f M", v / 1e6);
    else if (v >= 1e3) std::snprintf(buf, sizeof buf, "%.1f k", v / 1e3);
    else std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string Ratio(double v) { return v >= 0.1 ? Fixed(v, 2) : v >= 0.001 ? Fixed(v, 4) : Fixed(v, 6); }

// The reading against what it cannot do without: parsing its values at the
// from_chars rate of the cores it ran on, and making the fresh pages it took.
void PrintReadingFloor(const std::vector<std::pair<int64_t, const RunFigures*>>& Done)
{
    constexpr int reading = static_cast<int>(RunStage::Reading);
    std::printf("\nThe reading against its floor (its values at the from_chars rate of the cores it ran on, plus its "
                "fresh memory at the page rate of as many threads):");
    for (const auto& [t, f] : Done) {
        const auto page = pageLimit.find(t);
        const double sec = f->Stages.Seconds[reading];
        if (page == pageLimit.end() || page->second <= 0 || fromCharsLimit <= 0 || sec <= 0) continue;
        const double fresh = static_cast<double>(std::max<int64_t>(f->Stages.Peak[reading] - f->Base, 0));
        const double parse = static_cast<double>(f->Cells) * static_cast<double>(RasterCount()) /
                             (fromCharsLimit * static_cast<double>(t));
        const double pages = fresh / page->second;
        std::printf(" on %lld thread%s %s (parsing %s s, %s MiB of pages %s s, the reading %s s);",
                    static_cast<long long>(t), t == 1 ? "" : "s", Ratio((parse + pages) / sec).c_str(),
                    Fixed(parse, 3).c_str(), Fixed(fresh / (1 << 20), 0).c_str(), Fixed(pages, 3).c_str(),
                    Fixed(sec, 3).c_str());
    }
    std::printf("\n");
}

// How many threads each stage kept busy on average (the process's CPU time
// over the stage's wall time; a waiting worker spins for up to 50 µs before
// it sleeps, which counts as busy): well below the thread count, a stage
// waits on one thread or on its slowest worker; near it and still slow, it
// waits on memory.
void PrintBusyThreads(const std::vector<std::pair<int64_t, const RunFigures*>>& Done)
{
    for (const auto& [t, f] : Done) {
        if (t == 1) continue;
        std::printf("\nThreads busy on %lld threads:", static_cast<long long>(t));
        for (int s = 0; s < RunStageCount; ++s)
            if (f->Stages.Seconds[s] >= 0.005)
                std::printf(" %s %s;", std::string(RunStageNames[s]).c_str(),
                            Fixed(f->Stages.CpuSeconds[s] / f->Stages.Seconds[s], 1).c_str());
    }
    std::printf("\n");
}

// With several rounds, each thread count's fastest whole run, and the
// speed-up of the fastest against the fastest on one thread: a shared
// machine only ever adds time to a run (its processors slowed for minutes at
// a time, with no time counted as stolen), so the fastest round comes
// nearest to what the code itself costs. Each round's own speed-up stays
// beside it.
void PrintFastestRounds(int64_t Side)
{
    std::map<int64_t, std::map<int64_t, double>> seconds;  // by thread count, then round
    for (int64_t round = 1; round <= Rounds(); ++round)
        for (const int64_t t : ThreadCounts())
            if (const auto it = runs.find({round, Side, t}); it != runs.end()) seconds[t][round] = it->second.Seconds;
    if (seconds.empty()) return;
    const auto fastest = [](const std::map<int64_t, double>& byRound) {
        double f = byRound.begin()->second;
        for (const auto& [round, sec] : byRound) f = std::min(f, sec);
        return f;
    };
    const auto& [firstThreads, firstSeconds] = *seconds.begin();
    std::printf("\n## %lld x %lld cells, the fastest of %lld rounds\n\n"
                "| threads | fastest s | slowest s | speed-up of the fastest | speed-up, round by round |\n"
                "|---:|---:|---:|---:|---|\n",
                static_cast<long long>(Side), static_cast<long long>(Side), static_cast<long long>(Rounds()));
    for (const auto& [t, byRound] : seconds) {
        double slowest = 0;
        std::string each;
        for (const auto& [round, sec] : byRound) {
            slowest = std::max(slowest, sec);
            const auto first = firstSeconds.find(round);
            if (t != firstThreads && first != firstSeconds.end())
                each += (each.empty() ? "" : ", ") + Fixed(first->second / sec, 2);
        }
        std::printf("| %lld | %s | %s | %s | %s |\n", static_cast<long long>(t), Fixed(fastest(byRound), 2).c_str(),
                    Fixed(slowest, 2).c_str(),
                    t == firstThreads ? "" : Fixed(fastest(firstSeconds) / fastest(byRound), 2).c_str(), each.c_str());
    }
}

void PrintSummary()
{
    std::printf("\n## Limits\n\n");
    for (const auto& [t, r] : streamLimit)
        std::printf("- streaming, %lld thread%s: %s records/s (%s GB/s read and written)\n", static_cast<long long>(t),
                    t == 1 ? "" : "s", Rate(r).c_str(), Fixed(r * 2 * sizeof(Record112) / 1e9, 1).c_str());
    for (const auto& [t, r] : pageLimit)
        std::printf("- fresh pages, %lld thread%s: %s GB/s\n", static_cast<long long>(t), t == 1 ? "" : "s",
                    Fixed(r / 1e9, 2).c_str());
    std::printf("- from_chars, one core: %s values/s\n", Rate(fromCharsLimit).c_str());
    const auto limit = [](int stage, int64_t t) {
        if (stage == static_cast<int>(RunStage::Reading))
            return fromCharsLimit * static_cast<double>(t) / static_cast<double>(RasterCount());
        const auto it = streamLimit.find(t);
        return it == streamLimit.end() ? 0.0 : it->second;
    };
    for (int64_t round = 1; round <= Rounds(); ++round)
    for (const int64_t side : Sides()) {
        std::vector<std::pair<int64_t, const RunFigures*>> done;
        for (const int64_t t : ThreadCounts())
            if (const auto it = runs.find({round, side, t}); it != runs.end()) done.emplace_back(t, &it->second);
        if (done.empty()) continue;
        const RunFigures& first = *done.front().second;
        const std::string of =
            Rounds() > 1 ? ", round " + std::to_string(round) + " of " + std::to_string(Rounds()) : std::string();
        std::printf("\n## %lld x %lld cells, %d steps%s\n\n| stage |", static_cast<long long>(side),
                    static_cast<long long>(side), first.Steps, of.c_str());
        std::string rule = "|---|";
        for (size_t i = 0; i < done.size(); ++i) {
            const auto t = static_cast<long long>(done[i].first);
            std::printf(" s, %lld thr | cells/s | ratio |", t);
            rule += "---:|---:|---:|";
            if (i > 0) std::printf(" speed-up |"), rule += "---:|";
        }
        std::printf(" peak MiB |\n%s---:|\n", rule.c_str());
        for (int s = 0; s < RunStageCount; ++s) {
            double longest = 0;
            for (const auto& d : done) longest = std::max(longest, d.second->Stages.Seconds[s]);
            // Stages the site barely uses (or the program does not have yet)
            // take a few milliseconds at most: no rate worth a row.
            if (longest < 0.005) continue;
            std::printf("| %s |", std::string(RunStageNames[s]).c_str());
            int64_t maxPeak = 0;
            for (size_t i = 0; i < done.size(); ++i) {
                const RunFigures& f = *done[i].second;
                const double sec = f.Stages.Seconds[s];
                const double rate = sec > 0 ? static_cast<double>(f.Cells) * Passes(s, f.Steps) / sec : 0;
                const double lim = limit(s, done[i].first);
                std::printf(" %s | %s | %s |", Fixed(sec, 3).c_str(), Rate(rate).c_str(),
                            lim > 0 ? Ratio(rate / lim).c_str() : "");
                if (i > 0) std::printf(" %s |", sec > 0 ? Fixed(first.Stages.Seconds[s] / sec, 2).c_str() : "");
                maxPeak = std::max(maxPeak, f.Stages.Peak[s]);
            }
            std::printf(" %s |\n", Fixed(static_cast<double>(maxPeak) / (1 << 20), 0).c_str());
        }
        std::printf("| **whole run** |");
        int64_t maxPeak = 0;
        for (size_t i = 0; i < done.size(); ++i) {
            const RunFigures& f = *done[i].second;
            std::printf(" %s | %s | |", Fixed(f.Seconds, 2).c_str(),
                        Rate(static_cast<double>(f.Cells) * f.Steps / f.Seconds).c_str());
            if (i > 0) std::printf(" %s |", Fixed(first.Seconds / f.Seconds, 2).c_str());
            maxPeak = std::max(maxPeak, f.Peak);
        }
        std::printf(" %s |\n\nBytes per cell (peak resident memory less that at the run's start):",
                    Fixed(static_cast<double>(maxPeak) / (1 << 20), 0).c_str());
        for (const auto& [t, f] : done)
            std::printf(" %s on %lld thread%s;", Fixed(static_cast<double>(f->Peak - f->Base) / static_cast<double>(f->Cells), 1).c_str(),
                        static_cast<long long>(t), t == 1 ? "" : "s");
        std::printf("\n");
        PrintReadingFloor(done);
        PrintBusyThreads(done);
    }
    if (Rounds() > 1)
        for (const int64_t side : Sides()) PrintFastestRounds(side);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<int64_t> threads = ThreadCounts();
    for (const int64_t t : threads)
        benchmark::RegisterBenchmark("StreamLimit", BM_StreamLimit)->Arg(t)->Iterations(1)->UseRealTime();
    for (const int64_t t : threads)
        benchmark::RegisterBenchmark("PageLimit", BM_PageLimit)->Arg(t)->Iterations(1)->UseRealTime();
    benchmark::RegisterBenchmark("FromCharsLimit", BM_FromCharsLimit)->Iterations(5);
    for (int64_t round = 1; round <= Rounds(); ++round)
        for (const int64_t side : Sides())
            for (const int64_t t : threads) {
                benchmark::internal::Benchmark* run = benchmark::RegisterBenchmark("WholeRun", BM_WholeRun);
                if (Rounds() > 1) run->Args({side, t, round})->ArgNames({"side", "threads", "round"});
                else run->Args({side, t})->ArgNames({"side", "threads"});
                run->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
            }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}

#include "engine/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/shared_routines.h"

namespace quelm {
namespace {

using Band = RowBand;
using Bands = std::vector<RowBand>;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// A deterministic value per cell, so results of different worker counts can
// be compared with a plain serial loop.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The work of the band-pass tests: every cell of a band's rows gets a value
// of its index and row, and every row counts its visits.
struct RowsOnce {
    RowsOnce(int32_t rows, int32_t cols)
        : cols(cols), visits(static_cast<std::size_t>(rows)), out(static_cast<std::size_t>(rows) * cols, 0)
    {
    }
    void Fill(int32_t s, int32_t e)
    {
        for (int32_t r = s; r <= e; ++r) {
            ++visits[static_cast<std::size_t>(r)];
            for (int32_t c = 0; c < cols; ++c) {
                const auto i = static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(c);
                out[i] = Mix(Mix(i) + static_cast<uint64_t>(r));
            }
        }
    }
    // Every row once, every cell the serial loop's value.
    void Check() const
    {
        for (std::size_t r = 0; r < visits.size(); ++r) EXPECT_EQ(visits[r].load(), 1) << r;
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], Mix(Mix(i) + i / cols)) << i;
    }
    int32_t cols;
    std::vector<std::atomic<int>> visits;
    std::vector<uint64_t> out;
};

// Counts the interface's event processing and wakes tasks that wait for it.
class CountingView final : public ProgressView {
public:
    void Refresh(const TProgress&) override {}
    void ProcessEvents() override
    {
        {
            std::lock_guard lock(mutex);
            ++processed;
            if (throwAt > 0 && processed >= throwAt) throw std::runtime_error("event handler failed");
        }
        changed.notify_all();
    }
    int Processed()
    {
        std::lock_guard lock(mutex);
        return processed;
    }
    void WaitFor(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return processed >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int processed = 0;
    int throwAt = 0;  // from this call on, every call throws
};

// A flag a task can wait for, without a clock.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts the tasks running at the moment.
struct ActiveTask {
    explicit ActiveTask(std::atomic<int>& n) : n_(n) { ++n_; }
    ~ActiveTask() { --n_; }
    std::atomic<int>& n_;
};

// The global progress and processor count back as a fresh program has them.
class WorkerThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgress(); }
    void TearDown() override
    {
        ResetProgress();
        SetLogicalCpuCountOverride(0);
    }
    static void ResetProgress()
    {
        TProgress& p = ProgForm();
        p.SetView(nullptr);
        p.SimHalted = false;
        p.ThreadProg.fill(100);
        p.ProgressLabel.Caption = "Progress Label:";
    }
};

// Run with 1, 2, 3 and 8 workers, forced through the processor count.
class WorkerCountTest : public WorkerThreadsTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        WorkerThreadsTest::SetUp();
        SetLogicalCpuCountOverride(GetParam());
    }
    static int32_t CPUs() { return GetLogicalCpuCount(); }
};

INSTANTIATE_TEST_SUITE_P(Workers, WorkerCountTest, ::testing::Values(1, 2, 3, 8));

// ---------------------------------------------------------------------------
// Band arithmetic.

TEST(BandRows, Tables)
{
    struct Case {
        int64_t rows;
        int64_t cpus;
        Bands expected;
    };
    const Band e20{20, 19};
    const Band e5{5, 4};
    const std::vector<Case> cases = {
        {250, 1, {{0, 249}}},
        {250, 2, {{0, 125}, {126, 249}}},
        {250, 3, {{0, 83}, {84, 167}, {168, 249}}},
        {250, 8, {{0, 31}, {32, 63}, {64, 95}, {96, 127}, {128, 159}, {160, 191}, {192, 223}, {224, 249}}},
        {60, 1, {{0, 59}}},
        {60, 2, {{0, 30}, {31, 59}}},
        {60, 3, {{0, 20}, {21, 41}, {42, 59}}},
        {60, 8, {{0, 7}, {8, 15}, {16, 23}, {24, 31}, {32, 39}, {40, 47}, {48, 55}, {56, 59}}},
        {100, 1, {{0, 99}}},
        {100, 2, {{0, 50}, {51, 99}}},
        {100, 3, {{0, 33}, {34, 67}, {68, 99}}},
        {100, 8, {{0, 12}, {13, 25}, {26, 38}, {39, 51}, {52, 64}, {65, 77}, {78, 90}, {91, 99}}},
        {199, 1, {{0, 198}}},
        {199, 2, {{0, 99}, {100, 198}}},
        {199, 3, {{0, 66}, {67, 133}, {134, 198}}},
        {199, 8, {{0, 24}, {25, 49}, {50, 74}, {75, 99}, {100, 124}, {125, 149}, {150, 174}, {175, 198}}},
        // Two processors, ten rows; eight processors, twenty rows: three rows
        // each, the seventh band ends at row 19, the eighth is empty.
        {10, 2, {{0, 5}, {6, 9}}},
        {20, 8, {{0, 2}, {3, 5}, {6, 8}, {9, 11}, {12, 14}, {15, 17}, {18, 19}, e20}},
        {5, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, e5, e5, e5}},
        {0, 3, {{0, -1}, {0, -1}, {0, -1}}},
        // Beyond 32 bits in the arithmetic: 2 * 1073741824 and 3 * 715827883.
        {kInt32Max, 2, {{0, 1073741823}, {1073741824, 2147483646}}},
        {kInt32Max, 3, {{0, 715827882}, {715827883, 1431655765}, {1431655766, 2147483646}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.cpus) + " CPUs");
        EXPECT_EQ(BandRows(c.rows, c.cpus), c.expected);
    }
    EXPECT_TRUE(e20.Empty());
    EXPECT_EQ(e20.Rows(), 0);
    EXPECT_EQ((Band{3, 5}).Rows(), 3);
}

TEST(BandRows, OutOfRangeIsARangeError)
{
    const std::vector<std::pair<int64_t, int64_t>> bad = {
        {-1, 2}, {int64_t{kInt32Max} + 1, 2}, {100, 0}, {100, -3}, {100, 101}};
    for (const auto& [rows, cpus] : bad) EXPECT_THROW(BandRows(rows, cpus), RangeError) << rows << " " << cpus;
    EXPECT_NO_THROW(BandRows(100, 100));
}

TEST(WorkerCount, CappedToOneHundred)
{
    const std::vector<std::pair<int64_t, int32_t>> cases = {
        {-5, 1}, {0, 1}, {1, 1}, {8, 8}, {100, 100}, {101, 100}, {int64_t{1} << 40, 100}};
    for (const auto& [in, out] : cases) EXPECT_EQ(CappedWorkerCount(in), out) << in;
}

// ---------------------------------------------------------------------------
// Strip arithmetic of the yearly transfer.

TEST(StripRows, Tables)
{
    struct Case {
        int64_t rows;
        std::vector<std::pair<int32_t, Band>> strips;
    };
    const std::vector<Case> cases = {
        // RowsPer 2: the top strip takes the remainder.
        {250, {{0, {0, 51}}, {1, {52, 53}}, {2, {54, 55}}, {50, {150, 151}}, {98, {246, 247}}, {99, {248, 249}}}},
        // Fewer than 100 rows: strip 0 holds them all.
        {60, {{0, {0, 59}}, {1, {60, 59}}, {50, {60, 59}}, {99, {60, 59}}}},
        {100, {{0, {0, 0}}, {1, {1, 1}}, {2, {2, 2}}, {50, {50, 50}}, {99, {99, 99}}}},
        {199, {{0, {0, 99}}, {1, {100, 100}}, {2, {101, 101}}, {50, {149, 149}}, {99, {198, 198}}}},
        {0, {{0, {0, -1}}, {1, {0, -1}}, {99, {0, -1}}}},
        {kInt32Max, {{0, {0, 21474882}}, {99, {2126008811, 2147483646}}}},
    };
    for (const Case& c : cases)
        for (const auto& [k, band] : c.strips)
            EXPECT_EQ(StripRows(c.rows, k), band) << c.rows << " rows, strip " << k;
}

TEST(StripRows, StripsCoverEveryRowOnceInOrder)
{
    for (int64_t rows : {0, 1, 59, 60, 99, 100, 101, 199, 250, 1234}) {
        const Bands strips = TransferStripRows(rows);
        ASSERT_EQ(strips.size(), 100u);
        int64_t nextRow = 0;
        for (const Band& s : strips) {
            if (s.Empty()) continue;
            EXPECT_EQ(s.StR, nextRow) << rows;
            nextRow = int64_t{s.EnR} + 1;
        }
        EXPECT_EQ(nextRow, rows);
    }
}

TEST(StripRows, OutOfRangeIsARangeError)
{
    EXPECT_THROW(StripRows(100, -1), RangeError);
    EXPECT_THROW(StripRows(100, 100), RangeError);
    EXPECT_THROW(StripRows(-1, 0), RangeError);
    EXPECT_THROW(StripRows(int64_t{kInt32Max} + 1, 0), RangeError);
}

// ---------------------------------------------------------------------------
// The hand-out order and progress of the yearly transfer, without threads.

TEST(TransferHandOut, OrderIsInundationThenErosion)
{
    for (int32_t workers : {1, 2, 3, 8, 99}) {
        SCOPED_TRACE(workers);
        TransferHandOut plan(250, workers);
        EXPECT_EQ(plan.HandedOut(), workers);
        for (int32_t k = 0; k < workers; ++k) plan.InundationDone(k);
        std::vector<TransferHandOut::Assignment> seq;
        TransferHandOut::Assignment a;
        while (plan.TryNext(a) == TransferHandOut::Next::Strip) {
            seq.push_back(a);
            if (!a.ErodeTask) plan.InundationDone(a.Strip);
        }
        EXPECT_TRUE(plan.AllHandedOut());
        ASSERT_EQ(seq.size(), static_cast<std::size_t>(200 - workers));
        for (std::size_t i = 0; i < seq.size(); ++i) {
            const int32_t pos = workers + static_cast<int32_t>(i);
            EXPECT_EQ(seq[i].Strip, pos % 100);
            EXPECT_EQ(seq[i].ErodeTask, pos >= 100);
        }
        EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::NoMore);
    }
}

TEST(TransferHandOut, ProgressWithFourWorkers)
{
    TransferHandOut plan(250, 4);
    EXPECT_EQ(plan.ProgressLevel(), 0);
    for (int32_t k = 0; k < 4; ++k) plan.InundationDone(k);
    TransferHandOut::Assignment a;
    auto next = [&] {
        EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
        if (!a.ErodeTask) plan.InundationDone(a.Strip);
    };
    while (plan.HandedOut() < 52) next();  // inundation strip 51: 48 * 50 / 96
    EXPECT_EQ(a, (TransferHandOut::Assignment{51, false}));
    EXPECT_EQ(plan.ProgressLevel(), 25);
    while (plan.HandedOut() < 100) next();
    EXPECT_EQ(a, (TransferHandOut::Assignment{99, false}));
    EXPECT_EQ(plan.ProgressLevel(), 50);
    next();
    EXPECT_EQ(a, (TransferHandOut::Assignment{0, true}));
    EXPECT_EQ(plan.ProgressLevel(), 50);
    while (plan.HandedOut() < 150) next();  // erosion strip 49: 50 * 50 / 100 + 50
    EXPECT_EQ(plan.ProgressLevel(), 75);
    while (plan.HandedOut() < 200) next();
    EXPECT_EQ(a, (TransferHandOut::Assignment{99, true}));
    EXPECT_EQ(plan.ProgressLevel(), 100);
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::NoMore);
    EXPECT_EQ(plan.ProgressLevel(), 100);
}

TEST(TransferHandOut, ErosionStripWaitsForItsInundation)
{
    // Two workers hold inundation strips 0 and 1; strip 1 and all later ones
    // finish, strip 0 is still running.
    TransferHandOut plan(60, 2);
    plan.InundationDone(1);
    TransferHandOut::Assignment a;
    for (int32_t k = 2; k < 100; ++k) {
        ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
        EXPECT_EQ(a, (TransferHandOut::Assignment{k, false}));
        plan.InundationDone(k);
    }
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::Wait);
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::Wait);
    EXPECT_EQ(plan.HandedOut(), 100);
    plan.InundationDone(0);
    ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
    EXPECT_EQ(a, (TransferHandOut::Assignment{0, true}));
}

TEST(TransferHandOut, ErosionWaitsForEveryInundationStrip)
{
    // Strip 99 finishes last: no erosion strip goes out before it, not even
    // strip 0 whose own inundation finished long before.
    TransferHandOut plan(250, 2);
    plan.InundationDone(0);
    TransferHandOut::Assignment a;
    for (int32_t k = 2; k < 100; ++k) {
        ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
        if (k < 99) plan.InundationDone(k);
    }
    plan.InundationDone(1);
    EXPECT_FALSE(plan.InundationFinished());
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::Wait);
    plan.InundationDone(99);
    EXPECT_TRUE(plan.InundationFinished());
    ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
    EXPECT_EQ(a, (TransferHandOut::Assignment{0, true}));
}

TEST(TransferHandOut, AGatedErosionWaitsToBeOpened)
{
    TransferHandOut plan(60, 1, true);
    TransferHandOut::Assignment a;
    for (int32_t k = 0; k < 100; ++k) {
        if (k > 0) {
            ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
        }
        plan.InundationDone(k);
    }
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::Wait);
    plan.OpenErosion();
    ASSERT_EQ(plan.TryNext(a), TransferHandOut::Next::Strip);
    EXPECT_EQ(a, (TransferHandOut::Assignment{0, true}));
}

TEST(TransferHandOut, HaltEndsTheHandOut)
{
    TransferHandOut plan(250, 3);
    plan.Halt();
    TransferHandOut::Assignment a;
    EXPECT_EQ(plan.TryNext(a), TransferHandOut::Next::NoMore);
    EXPECT_TRUE(plan.AllHandedOut());
}

TEST(TransferHandOut, WorkerCountAndStripAreChecked)
{
    EXPECT_THROW(TransferHandOut(250, 0), RangeError);
    EXPECT_THROW(TransferHandOut(250, 100), RangeError);
    TransferHandOut plan(250, 2);
    EXPECT_THROW(plan.InundationDone(100), RangeError);
    EXPECT_THROW(plan.InundationDone(-1), RangeError);
}

// ---------------------------------------------------------------------------
// Band passes.

TEST_P(WorkerCountTest, BandPassProcessesEveryRowOnceWithSameResults)
{
    constexpr int32_t cols = 37;
    for (int32_t rows : {250, 60, 100, 199, 5, 0}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        RowsOnce work(rows, cols);
        std::set<int32_t> threadNums;
        std::mutex numsMutex;
        const bool ok = RunBandPass(rows, CPUs(), "Updating Elevations ", [&](int32_t s, int32_t e, trunthread* w) {
            {
                std::lock_guard lock(numsMutex);
                threadNums.insert(w->ThreadNum);
            }
            work.Fill(s, e);
            return true;
        });
        EXPECT_TRUE(ok);
        work.Check();
        // Every worker ran, empty bands included.
        EXPECT_EQ(threadNums.size(), static_cast<std::size_t>(CPUs()));
        EXPECT_EQ(*threadNums.begin(), 1);
        EXPECT_EQ(*threadNums.rbegin(), CPUs());
    }
}

namespace {

// After a pass that one worker stopped: the bands no row of which was
// visited; every other band must have been visited whole.
int UntouchedBands(const Bands& bands, const std::vector<std::atomic<int>>& visits)
{
    int untouched = 0;
    for (const RowBand& b : bands) {
        if (b.Empty()) continue;
        int done = 0;
        for (int32_t r = b.StR; r <= b.EnR; ++r) done += visits[static_cast<std::size_t>(r)].load();
        if (done == 0)
            ++untouched;
        else
            EXPECT_EQ(done, b.Rows()) << "band from row " << b.StR << " did not finish";
    }
    return untouched;
}

}  // namespace

TEST_P(WorkerCountTest, HaltDuringBandPassStopsOneWorker)
{
    // The halt is requested before the pass: the first report served returns
    // false (to some worker, at the first row of its band); every later report
    // returns true.
    const int32_t rows = CPUs() == 8 ? 20 : 250;  // with 8 workers the last band is empty
    const Bands bands = BandRows(rows, CPUs());
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(rows));
    ProgForm().RequestHalt();
    const bool ok = RunBandPass(rows, CPUs(), "Updating Elevations ", [&](int32_t s, int32_t e, trunthread* w) {
        for (int32_t r = s; r <= e; ++r) {
            if (w->terminated()) return false;
            if (!w->UpdateProg(w->ProgStr, static_cast<int32_t>((r - s) * 100 / (e - s + 1)))) return false;
            ++visits[static_cast<std::size_t>(r)];
        }
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ProgForm().SimHalted);
    EXPECT_EQ(UntouchedBands(bands, visits), 1);
}

TEST_P(WorkerCountTest, EndOthersOnStopTerminatesTheRunningWorkers)
{
    // The distance pass: a stop ends the pass at once. Worker 1 stops; every
    // other worker would report forever and ends only because it is
    // terminated.
    std::atomic<int> finished{0};
    const bool ok = RunBandPass(
        40, CPUs(), "Calc. Euclidean Distances ",
        [&](int32_t, int32_t, trunthread* w) {
            if (w->ThreadNum == 1) return false;
            while (!w->terminated())
                if (!w->UpdateProg(w->ProgStr, 0)) break;
            if (!w->terminated()) ++finished;
            return false;
        },
        true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(finished.load(), 0);
}

TEST_P(WorkerCountTest, WorkerProgressReachesTheProgress)
{
    const int32_t rows = 16;
    const bool ok = RunBandPass(rows, CPUs(), "Updating Water Attributes ", [&](int32_t, int32_t, trunthread* w) {
        return w->UpdateProg(w->ProgStr + std::to_string(w->ThreadNum), 10 + w->ThreadNum);
    });
    EXPECT_TRUE(ok);
    for (int32_t tn = 1; tn <= CPUs(); ++tn) EXPECT_EQ(ProgForm().ThreadProg[static_cast<std::size_t>(tn)], 10 + tn);
    if (CPUs() == 1) {
        EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Updating Water Attributes 1");
    }
}

TEST_P(WorkerCountTest, InterfaceEventsAreProcessedWhileWaiting)
{
    // Each task waits until the interface has been served three more times,
    // which only the main thread's wait does.
    CountingView view;
    ProgForm().SetView(&view);
    const bool ok = RunBandPass(30, CPUs(), "x", [&](int32_t, int32_t, trunthread*) {
        int now = 0;
        {
            std::lock_guard lock(view.mutex);
            now = view.processed;
        }
        view.WaitFor(now + 3);
        return true;
    });
    ProgForm().SetView(nullptr);
    EXPECT_TRUE(ok);
}

TEST_P(WorkerCountTest, ExceptionInAWorkerSurfacesOnTheMainThread)
{
    const int32_t rows = 120;
    std::atomic<int> active{0};
    std::atomic<int> calls{0};
    try {
        RunBandPass(rows, CPUs(), "x", [&](int32_t s, int32_t e, trunthread* w) {
            ActiveTask running(active);
            ++calls;
            for (int32_t r = s; r <= e; ++r) {
                if (r == 77) throw RangeError("Range check error: row 77");
                if (w->terminated()) return false;
                if (!w->UpdateProg("x", 0)) return false;
            }
            return true;
        });
        FAIL() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "Range check error: row 77");
    }
    // Every worker had ended before the exception reached us.
    EXPECT_EQ(active.load(), 0);
    EXPECT_EQ(calls.load(), CPUs());
}

TEST_F(WorkerThreadsTest, ExceptionOfTheInterfaceEndsTheWorkers)
{
    // An event handler that throws while the main thread waits: the pass ends
    // with that exception, and no worker is left waiting for a report.
    CountingView view;
    view.throwAt = 2;
    ProgForm().SetView(&view);
    std::atomic<int> active{0};
    EXPECT_THROW(RunBandPass(40, 4, "x",
                             [&](int32_t s, int32_t e, trunthread* w) {
                                 ActiveTask running(active);
                                 for (int32_t r = s; r <= e; ++r) {
                                     while (!w->terminated())
                                         if (!w->UpdateProg("x", 1)) break;
                                     if (w->terminated()) return false;
                                 }
                                 return true;
                             }),
                 std::runtime_error);
    ProgForm().SetView(nullptr);
    EXPECT_EQ(active.load(), 0);
}

TEST_F(WorkerThreadsTest, WorkerCountIsCapped)
{
    for (const auto& [requested, expected] : std::vector<std::pair<int32_t, int32_t>>{{150, 100}, {0, 1}, {-4, 1}}) {
        std::set<int32_t> nums;
        std::mutex m;
        EXPECT_TRUE(RunBandPass(1000, requested, "x", [&](int32_t, int32_t, trunthread* w) {
            std::lock_guard lock(m);
            nums.insert(w->ThreadNum);
            return true;
        }));
        EXPECT_EQ(nums.size(), static_cast<std::size_t>(expected)) << requested;
        EXPECT_EQ(*nums.rbegin(), expected) << requested;
    }
    // The processor count itself stops at 100.
    SetLogicalCpuCountOverride(150);
    EXPECT_EQ(GetLogicalCpuCount(), 100);
    std::set<int32_t> nums;
    std::mutex m;
    EXPECT_TRUE(RunTransferPass(1000, GetLogicalCpuCount(), "x", [&](int32_t, int32_t, bool, trunthread* w) {
        std::lock_guard lock(m);
        nums.insert(w->ThreadNum);
        return true;
    }));
    // The transfer keeps one strip more than workers.
    EXPECT_EQ(*nums.rbegin(), 99);
}

// ---------------------------------------------------------------------------
// The water-flag pass in two phases.

TEST_P(WorkerCountTest, WaterFlagPassFetchSeesEveryBandsFlags)
{
    for (int32_t rows : {250, 60, 100, 199}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const auto n = static_cast<std::size_t>(rows);
        std::vector<int> flags(n, -1);
        std::vector<int> fetch(n, -1);
        std::atomic<int> flagBandsDone{0};
        std::atomic<int> early{0};
        auto flagAt = [&](int64_t r) { return r < 0 || r >= rows ? 0 : flags[static_cast<std::size_t>(r)]; };
        double Max_WErode = -1.0;
        const bool ok = RunChngWaterPass(
            rows, CPUs(), "Updating Water Attributes ",
            [&](int32_t s, int32_t e, trunthread*) {
                for (int32_t r = s; r <= e; ++r) flags[static_cast<std::size_t>(r)] = (r * 7 + 3) % 5;
                ++flagBandsDone;
                return true;
            },
            [&](int32_t s, int32_t e, trunthread*, double& MaxWE) {
                if (flagBandsDone.load() != CPUs()) ++early;
                for (int32_t r = s; r <= e; ++r) {
                    const int v = flagAt(r - 1) + flagAt(r) + flagAt(r + 1);
                    fetch[static_cast<std::size_t>(r)] = v;
                    MaxWE = std::max(MaxWE, static_cast<double>(v));
                }
                return true;
            },
            true, Max_WErode);
        EXPECT_TRUE(ok);
        EXPECT_EQ(early.load(), 0);
        // Serial reference.
        std::vector<int> f(n + 2, 0);
        for (int32_t r = 0; r < rows; ++r) f[static_cast<std::size_t>(r) + 1] = (r * 7 + 3) % 5;
        int maxV = 0;
        for (std::size_t r = 0; r < n; ++r) {
            const int v = f[r] + f[r + 1] + f[r + 2];
            ASSERT_EQ(fetch[r], v) << r;
            maxV = std::max(maxV, v);
        }
        EXPECT_EQ(Max_WErode, maxV);
    }
}

TEST_P(WorkerCountTest, WaterFlagPassWithoutFetch)
{
    std::atomic<int> flagCalls{0};
    std::atomic<int> fetchCalls{0};
    double Max_WErode = 7.5;
    const bool ok = RunChngWaterPass(
        100, CPUs(), "x",
        [&](int32_t, int32_t, trunthread*) {
            ++flagCalls;
            return true;
        },
        [&](int32_t, int32_t, trunthread*, double& MaxWE) {
            ++fetchCalls;
            MaxWE = 99.0;
            return true;
        },
        false, Max_WErode);
    EXPECT_TRUE(ok);
    EXPECT_EQ(flagCalls.load(), CPUs());
    EXPECT_EQ(fetchCalls.load(), 0);
    EXPECT_EQ(Max_WErode, 7.5);  // no fetch, so left as it was
}

TEST_P(WorkerCountTest, StopInFlagPhasePreventsFetch)
{
    std::atomic<int> fetchCalls{0};
    double Max_WErode = 7.5;
    ProgForm().RequestHalt();
    const bool ok = RunChngWaterPass(
        100, CPUs(), "x", [&](int32_t, int32_t, trunthread* w) { return w->UpdateProg("x", 0); },
        [&](int32_t, int32_t, trunthread*, double&) {
            ++fetchCalls;
            return true;
        },
        true, Max_WErode);
    EXPECT_FALSE(ok);
    EXPECT_EQ(fetchCalls.load(), 0);
    EXPECT_EQ(Max_WErode, 7.5);  // no fetch, so left as it was
}

TEST_P(WorkerCountTest, ExceptionInFetchPhaseSurfaces)
{
    double Max_WErode = 7.5;
    EXPECT_THROW(RunChngWaterPass(
                     100, CPUs(), "x", [](int32_t, int32_t, trunthread*) { return true; },
                     [](int32_t s, int32_t, trunthread*, double&) -> bool {
                         if (s == 0) throw QuelmError("fetch failed");
                         return true;
                     },
                     true, Max_WErode),
                 QuelmError);
    EXPECT_EQ(Max_WErode, 7.5);  // left as it was
}

// ---------------------------------------------------------------------------
// The yearly transfer.

TEST_P(WorkerCountTest, TransferProcessesEveryRowOncePerPassInOrder)
{
    for (int32_t rows : {250, 60, 100, 199}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const auto n = static_cast<std::size_t>(rows);
        std::vector<uint64_t> cells(n);
        std::vector<std::atomic<int>> state(n);  // 0 untouched, 1 inundated, 2 eroded
        for (std::size_t r = 0; r < n; ++r) cells[r] = r;
        std::atomic<int> violations{0};
        std::atomic<int> tasks{0};
        std::atomic<int> inundHandedOut{0};
        std::vector<std::pair<int32_t, bool>> log;  // main thread only
        Gate allInundationHandedOut;
        std::atomic<int> eventsThen{0};
        CountingView view;
        ProgForm().SetView(&view);

        const bool ok = RunTransferPass(
            rows, CPUs(), "Running Yearly Scenario : ",
            [&](int32_t s, int32_t e, bool erode, trunthread*) {
                ++tasks;
                if (erode) {
                    if (inundHandedOut.load() != 100) ++violations;
                } else if (s == 0 && CPUs() > 1) {
                    // Strip 0 is slow: it is still running when the last
                    // inundation strip goes out and for a few rounds of the
                    // main thread after, while other workers are free; its
                    // erosion must wait all the same.
                    allInundationHandedOut.Wait();
                    view.WaitFor(eventsThen.load() + 3);
                }
                for (int32_t r = s; r <= e; ++r) {
                    const auto i = static_cast<std::size_t>(r);
                    int expected = erode ? 1 : 0;
                    if (!state[i].compare_exchange_strong(expected, erode ? 2 : 1)) ++violations;
                    cells[i] = erode ? Mix(cells[i] + 7) : Mix(cells[i] ^ 0xA5);
                }
                return true;
            },
            [&](int32_t strip, bool erode, int32_t tn) {
                log.emplace_back(strip, erode);
                if (tn < 1 || tn > CPUs()) ++violations;
                if (!erode && ++inundHandedOut == 100) {
                    {
                        std::lock_guard lock(view.mutex);
                        eventsThen = view.processed;
                    }
                    allInundationHandedOut.Open();
                }
            });
        ProgForm().SetView(nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(violations.load(), 0);
        EXPECT_EQ(tasks.load(), 200);
        ASSERT_EQ(log.size(), 200u);
        for (int32_t i = 0; i < 200; ++i) EXPECT_EQ(log[static_cast<std::size_t>(i)], std::make_pair(i % 100, i >= 100));
        for (std::size_t r = 0; r < n; ++r) {
            EXPECT_EQ(state[r].load(), 2) << r;
            ASSERT_EQ(cells[r], Mix(Mix(r ^ 0xA5) + 7)) << r;
        }
        EXPECT_EQ(ProgForm().Gauge, 100);
    }
}

TEST_P(WorkerCountTest, TheWorkBetweenThePassesRunsOnceWhileEveryWorkerWaits)
{
    // Inundation strips of very different cost; the work between the passes
    // sees every inundation strip finished and no task running, and every
    // erosion strip starts after it.
    std::atomic<int> active{0};
    std::atomic<int> inundFinished{0};
    std::atomic<int> violations{0};
    std::atomic<int> erosion{0};
    std::atomic<bool> between{false};
    std::atomic<uint64_t> sink{0};
    int calls = 0;
    const bool ok = RunTransferPass(
        250, CPUs(), "x",
        [&](int32_t s, int32_t e, bool erode, trunthread*) {
            ActiveTask running(active);
            if (erode) {
                if (!between.load() || inundFinished.load() != 100) ++violations;
                ++erosion;
            } else {
                uint64_t x = 0;
                for (int32_t r = s; r <= e; ++r)
                    for (int i = 0; i < (r % 7 == 0 ? 20000 : 10); ++i) x = Mix(x + static_cast<uint64_t>(i));
                sink += x;
                ++inundFinished;
            }
            return true;
        },
        {},
        [&] {
            ++calls;
            if (active.load() != 0 || inundFinished.load() != 100 || erosion.load() != 0) ++violations;
            between = true;
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(erosion.load(), 100);
    EXPECT_EQ(violations.load(), 0);
}

TEST_P(WorkerCountTest, AFailureBetweenThePassesEndsTheTransfer)
{
    std::atomic<int> erosion{0};
    std::atomic<int> active{0};
    EXPECT_THROW(RunTransferPass(
                     250, CPUs(), "x",
                     [&](int32_t, int32_t, bool erode, trunthread*) {
                         ActiveTask running(active);
                         if (erode) ++erosion;
                         return true;
                     },
                     {}, [] { throw QuelmError("the views could not be taken"); }),
                 QuelmError);
    EXPECT_EQ(erosion.load(), 0);
    EXPECT_EQ(active.load(), 0);
}

TEST_P(WorkerCountTest, HaltDuringTransfer)
{
    // The main thread's first progress report sees the halt: the hand-out
    // stops, the strips held are finished, no erosion strip goes out.
    std::atomic<int> tasks{0};
    std::atomic<int> erosionTasks{0};
    int handedOut = 0;
    ProgForm().RequestHalt();
    const bool ok = RunTransferPass(
        250, CPUs(), "x",
        [&](int32_t, int32_t, bool erode, trunthread*) {
            ++tasks;
            if (erode) ++erosionTasks;
            return true;
        },
        [&](int32_t, bool, int32_t) { ++handedOut; });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ProgForm().SimHalted);
    EXPECT_EQ(erosionTasks.load(), 0);
    EXPECT_EQ(tasks.load(), handedOut);
    EXPECT_LE(handedOut, 2 * CPUs());  // the first round hands out at most one more each
}

TEST_P(WorkerCountTest, ExceptionInATransferStripSurfaces)
{
    // Erosion strip 50 throws. A strip that starts after that holds its
    // worker until the main thread has had a full round since the failing
    // worker ended, so each other worker runs at most one strip more before
    // the hand-out stops.
    CountingView view;
    ProgForm().SetView(&view);
    std::atomic<int> active{0};
    std::atomic<int> stripsAfterFailure{0};
    std::atomic<trunthread*> failing{nullptr};
    EXPECT_THROW(RunTransferPass(250, CPUs(), "x",
                                 [&](int32_t s, int32_t, bool erode, trunthread* w) -> bool {
                                     ActiveTask running(active);
                                     if (erode && s == StripRows(250, 50).StR) {
                                         failing = w;
                                         throw QuelmError("transfer failed at strip 50");
                                     }
                                     if (trunthread* f = failing.load()) {
                                         ++stripsAfterFailure;
                                         int seen = view.Processed();
                                         while (!f->Ended()) view.WaitFor(++seen);
                                         // Events are processed once or twice per
                                         // round: three more take a whole round.
                                         view.WaitFor(view.Processed() + 3);
                                     }
                                     return true;
                                 }),
                 QuelmError);
    ProgForm().SetView(nullptr);
    EXPECT_EQ(active.load(), 0);
    EXPECT_LE(stripsAfterFailure.load(), CPUs() - 1);
}

// Strips that fail in both passes, named by their place in the order a
// one-thread run meets them: the inundation of strip k is place k, its
// erosion place 100 + k.
std::string StripFailureMessage(int32_t Place)
{
    return (Place < TransferStrips ? "the inundation of strip " : "the erosion of strip ") +
           std::to_string(Place % TransferStrips) + " failed";
}

// Failing strips, some held up until a strip later in the one-thread order
// has failed and the main thread has had a round to see it: the message is
// that of the first failing place, on any number of workers, whichever strip
// fails first; every strip before it ran to its end, and no erosion strip
// runs once an inundation strip has failed (the erosion of strip 5 fails
// before the inundation of strip 95 in row order, not in a one-thread run).
TEST_P(WorkerCountTest, TheFirstFailingStripInTheOneThreadOrderIsNamed)
{
    struct Fail {
        int32_t place;
        int32_t waitsFor = -1;  // fails once that place has failed, with MinWorkers workers at least
    };
    struct Case {
        const char* what;
        std::vector<Fail> fails;
        int32_t minWorkers;
        int32_t named;
    };
    // The strip of the last worker made: its worker number is the highest of
    // any, so it fails last in worker order too.
    const int32_t lastMade = CPUs() - 1;
    const std::vector<Case> cases = {
        {"in row order", {{3}, {60}, {130}, {170}}, 1, 3},
        {"the last worker's first strip held up", {{lastMade, 70}, {70}}, 2, lastMade},
        {"each held up by the next", {{20, 45}, {45, 80}, {80}}, 3, 20},
        {"erosion strips, the lowest held up", {{110, 150}, {150}, {190}}, 2, 110},
        {"a low erosion strip and a high inundation strip", {{105}, {95}}, 1, 95},
        {"the last inundation strip and the first erosion strip", {{100}, {99}}, 1, 99},
        {"only the last erosion strip", {{199}}, 1, 199},
    };
    constexpr int32_t Rows = 250;
    const std::vector<RowBand> strips = TransferStripRows(Rows);
    const auto stripAt = [&](int32_t StR) {
        const auto s = std::find_if(strips.begin(), strips.end(), [&](const RowBand& b) { return b.StR == StR; });
        return static_cast<int32_t>(s - strips.begin());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool hold = CPUs() >= c.minWorkers;
        std::vector<int32_t> waitsFor(2 * TransferStrips, -2);  // -2: the place does not fail
        for (const Fail& f : c.fails) waitsFor[static_cast<std::size_t>(f.place)] = hold ? f.waitsFor : -1;
        std::vector<Gate> failed(2 * TransferStrips);
        std::vector<std::atomic<trunthread*>> failedOn(2 * TransferStrips);
        std::vector<std::atomic<int>> finished(2 * TransferStrips);
        CountingView view;
        ProgForm().SetView(&view);
        std::string message;
        try {
            RunTransferPass(Rows, CPUs(), "x", [&](int32_t s, int32_t, bool erode, trunthread* w) -> bool {
                const int32_t place = stripAt(s) + (erode ? TransferStrips : 0);
                const auto at = static_cast<std::size_t>(place);
                const int32_t awaited = waitsFor[at];
                if (awaited == -2) {
                    ++finished[at];
                    return true;
                }
                if (awaited >= 0) {
                    const auto other = static_cast<std::size_t>(awaited);
                    failed[other].Wait();
                    int seen = view.Processed();
                    while (!failedOn[other].load()->Ended()) view.WaitFor(++seen);
                    // Events are processed once or twice per round: three
                    // more take a whole round.
                    view.WaitFor(view.Processed() + 3);
                }
                failedOn[at] = w;
                failed[at].Open();
                throw QuelmError(StripFailureMessage(place));
            });
            ADD_FAILURE() << "no failure";
        } catch (const QuelmError& e) {
            message = e.what();
        }
        ProgForm().SetView(nullptr);
        EXPECT_EQ(message, StripFailureMessage(c.named));
        for (int32_t place = 0; place < c.named; ++place) {
            EXPECT_EQ(finished[static_cast<std::size_t>(place)].load(), 1) << "place " << place;
        }
        if (c.named < TransferStrips) {
            for (int32_t place = TransferStrips; place < 2 * TransferStrips; ++place) {
                EXPECT_EQ(finished[static_cast<std::size_t>(place)].load(), 0) << "place " << place;
            }
        }
    }
}

// A halt with failing strips: the hand-out stops at once, the strips held
// run to their ends, and the first failing one's error ends the pass.
TEST_P(WorkerCountTest, AHaltDoesNotHideTheFirstFailure)
{
    std::atomic<int> tasks{0};
    std::atomic<int> erosionTasks{0};
    int handedOut = 0;
    ProgForm().RequestHalt();
    std::string message;
    try {
        RunTransferPass(
            250, CPUs(), "x",
            [&](int32_t s, int32_t, bool erode, trunthread*) -> bool {
                ++tasks;
                if (erode) ++erosionTasks;
                // Strip 0 and the last worker's first strip.
                if (!erode && (s == 0 || s == StripRows(250, CPUs() - 1).StR))
                    throw QuelmError(StripFailureMessage(s == 0 ? 0 : CPUs() - 1));
                return true;
            },
            [&](int32_t, bool, int32_t) { ++handedOut; });
        ADD_FAILURE() << "no failure";
    } catch (const QuelmError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, StripFailureMessage(0));
    EXPECT_EQ(erosionTasks.load(), 0);
    EXPECT_EQ(tasks.load(), handedOut);
    EXPECT_LE(handedOut, 2 * CPUs());
}

// ---------------------------------------------------------------------------
// Workers on their own.

TEST_F(WorkerThreadsTest, DestroyingAWaitingWorkerRunsNoFurtherTask)
{
    std::atomic<int> strips{0};
    std::atomic<int> flagCalls{0};
    std::atomic<int> fetchCalls{0};
    std::atomic<int> sweeps{0};
    {
        TWorkerGroup group;
        TTransferThread& transfer = group.Add<TTransferThread>(0, 9, "x", 1, [&](int32_t, int32_t, bool, trunthread*) {
            ++strips;
            return true;
        });
        TChngWaterThread& water = group.Add<TChngWaterThread>(
            0, 9, "x", 2,
            [&](int32_t, int32_t, trunthread*) {
                ++flagCalls;
                return true;
            },
            [&](int32_t, int32_t, trunthread*, double&) {
                ++fetchCalls;
                return true;
            });
        TElevUncertMapThread& map = group.Add<TElevUncertMapThread>(
            0, 9, "x", 3, UncertMapSweep{[&](int32_t, int32_t, TElevUncertMapThread* w) {
                ++sweeps;
                w->MaxChange = 1.0f;
                return true;
            }, {}});
        group.WaitAllDone();
        EXPECT_TRUE(transfer.ImDone && water.ImDone && map.ImDone);
        EXPECT_FALSE(transfer.Ended() || water.Ended() || map.Ended());  // waiting for their next task
        group.EndAll();
        EXPECT_TRUE(transfer.Ended() && water.Ended() && map.Ended());
        EXPECT_TRUE(transfer.terminated());
    }
    EXPECT_EQ(strips.load(), 1);
    EXPECT_EQ(flagCalls.load(), 1);
    EXPECT_EQ(fetchCalls.load(), 0);
    EXPECT_EQ(sweeps.load(), 1);
}

TEST_F(WorkerThreadsTest, WorkerIsResumedOnlyWhenDone)
{
    Gate release;
    std::vector<std::pair<int32_t, int32_t>> seen;  // written by the worker, read after it waits
    TWorkerGroup group;
    TTransferThread& w = group.Add<TTransferThread>(0, 4, "x", 1, [&](int32_t s, int32_t e, bool, trunthread*) {
        seen.emplace_back(s, e);
        if (seen.size() == 1) release.Wait();
        return true;
    });
    // Still in its first task: a resume or a new strip is refused.
    EXPECT_FALSE(w.Resume());
    EXPECT_FALSE(w.HandOut(5, 9, true));
    release.Open();
    group.WaitAllDone();
    EXPECT_TRUE(w.HandOut(5, 9, true));
    group.WaitAllDone();
    EXPECT_TRUE(w.ErodeTask);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(5, 9));
    w.TasksDone = true;
    w.Start();
    group.EndAll();
    EXPECT_EQ(seen.size(), 2u);
    // An ended worker cannot be resumed.
    EXPECT_FALSE(w.Resume());
}

TEST_F(WorkerThreadsTest, TerminationAnswersAPendingReport)
{
    // Nobody serves the report: ending the worker must not hang on it.
    std::atomic<int> answer{-1};
    TWorkerGroup group;
    group.Add<TBandThread>(0, 0, "x", 1, [&](int32_t, int32_t, trunthread* w) {
        answer = w->UpdateProg("x", 5) ? 1 : 0;
        return answer == 1;
    });
    group.EndAll();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(group[0].UserStop);
}

TEST_F(WorkerThreadsTest, WorkerNumberAndTasksAreChecked)
{
    PassSignal signal;
    auto task = [](int32_t, int32_t, trunthread*) { return true; };
    EXPECT_THROW(TBandThread(signal, 0, 1, "x", 0, task), RangeError);
    EXPECT_THROW(TBandThread(signal, 0, 1, "x", 101, task), RangeError);
    EXPECT_THROW(TBandThread(signal, 0, 1, "x", 1, BandTask{}), QuelmError);
    EXPECT_THROW(TElevUncertMapThread(signal, 0, 1, "x", 1, UncertMapSweep{}), QuelmError);
}

// ---------------------------------------------------------------------------
// The elevation-error map.

TEST_P(WorkerCountTest, UncertMapRoundsUntilBelowTolerance)
{
    // Each worker's k-th sweep reports a change of 1/2^k: with tolerance 0.1
    // the fourth round (0.0625) converges.
    std::vector<std::atomic<int>> sweeps(static_cast<std::size_t>(CPUs()));
    std::vector<int32_t> rounds;
    const UncertMapOutcome out = RunElevUncertMap(
        20, CPUs(), "Calculating Elevation Uncertainty Map ",
        {[&](int32_t, int32_t, TElevUncertMapThread* w) {
             const int k = ++sweeps[static_cast<std::size_t>(w->ThreadNum - 1)];
             w->MaxChange = std::ldexp(1.0f, -k);
             return true;
         },
         {}},
        0.1, [&](int32_t n) { rounds.push_back(n); });
    EXPECT_TRUE(out.Completed);
    EXPECT_EQ(out.Sweeps, 4);
    EXPECT_FLOAT_EQ(out.MaxChange, 0.0625f);
    EXPECT_EQ(rounds, (std::vector<int32_t>{1, 2, 3, 4}));
    for (const auto& s : sweeps) EXPECT_EQ(s.load(), 4);
}

// One Jacobi sweep of the four-neighbour relaxation, as a serial reference
// and split into the two stages the workers run.
struct Relaxation {
    int32_t rows, cols;
    float q;
    std::vector<float> e, z, prev;
    Relaxation(int32_t r, int32_t c, float qv) : rows(r), cols(c), q(qv)
    {
        const auto n = static_cast<std::size_t>(r) * static_cast<std::size_t>(c);
        e.resize(n);
        for (std::size_t i = 0; i < n; ++i) e[i] = static_cast<float>(Mix(i) % 2001) / 1000.0f - 1.0f;
        z.assign(n, 0.0f);
        prev.resize(n);
        for (std::size_t i = 0; i < n; ++i) prev[i] = 0.2f * e[i];
    }
    float Prev(int64_t r, int64_t c) const
    {
        if (r < 0 || c < 0 || r >= rows || c >= cols) return 0.0f;
        return prev[static_cast<std::size_t>(r * cols + c)];
    }
    void Sweep(int32_t s, int32_t en)
    {
        for (int32_t r = s; r <= en; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const double sum = double{Prev(r - 1, c)} + Prev(r + 1, c) + Prev(r, c - 1) + Prev(r, c + 1);
                z[static_cast<std::size_t>(r) * cols + c] =
                    static_cast<float>(q * sum + 0.2 * e[static_cast<std::size_t>(r) * cols + c]);
            }
    }
    float Commit(int32_t s, int32_t en)
    {
        float maxChange = -9999.0f;
        for (int32_t r = s; r <= en; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                const auto i = static_cast<std::size_t>(r) * cols + c;
                maxChange = std::max(maxChange, std::fabs(z[i] - prev[i]));
                prev[i] = z[i];
            }
        return maxChange;
    }
};

TEST_P(WorkerCountTest, UncertMapMatchesTheSerialRelaxation)
{
    for (float q : {0.0f, 0.1f, 0.24f}) {
        SCOPED_TRACE(q);
        const int32_t rows = 45, cols = 31;
        const double tolerance = 1e-4;

        Relaxation serial(rows, cols, q);
        int32_t serialSweeps = 0;
        for (;;) {
            ++serialSweeps;
            serial.Sweep(0, rows - 1);
            if (tolerance > serial.Commit(0, rows - 1)) break;
        }

        Relaxation par(rows, cols, q);
        std::atomic<int> sweepsDone{0};
        std::atomic<int> earlyCommits{0};
        std::atomic<int> round{0};
        const int32_t workers = CPUs();
        const UncertMapOutcome out = RunElevUncertMap(
            rows, workers, "x",
            {[&](int32_t s, int32_t e, TElevUncertMapThread*) {
                 par.Sweep(s, e);
                 ++sweepsDone;
                 return true;
             },
             [&](int32_t s, int32_t e, TElevUncertMapThread* w) {
                 // Every band finished this round's first stage.
                 if (sweepsDone.load() != workers * (round.load() + 1)) ++earlyCommits;
                 w->MaxChange = par.Commit(s, e);
                 return true;
             }},
            tolerance, [&](int32_t n) { round = n; });
        EXPECT_TRUE(out.Completed);
        EXPECT_EQ(earlyCommits.load(), 0);
        EXPECT_EQ(out.Sweeps, serialSweeps);
        if (q == 0.0f) {
            EXPECT_EQ(out.Sweeps, 1);
        }
        EXPECT_EQ(par.prev, serial.prev);
    }
}

TEST_P(WorkerCountTest, UncertMapStopAndFailures)
{
    // A stop ends the rounds at once.
    std::atomic<int> calls{0};
    UncertMapOutcome out = RunElevUncertMap(
        30, CPUs(), "x",
        {[&](int32_t, int32_t, TElevUncertMapThread* w) {
             ++calls;
             w->MaxChange = 1.0f;
             return !(w->ThreadNum == 1 && calls.load() > CPUs());
         },
         {}},
        0.01);
    EXPECT_FALSE(out.Completed);
    EXPECT_EQ(out.Sweeps, 2);

    // A change that is not a number can never pass the tolerance.
    EXPECT_THROW(RunElevUncertMap(30, CPUs(), "x",
                                  {[](int32_t, int32_t, TElevUncertMapThread* w) {
                                       w->MaxChange = w->ThreadNum == 1 ? std::nanf("") : 0.0f;
                                       return true;
                                   },
                                   {}},
                                  0.01),
                 QuelmError);

    // An exception in a sweep.
    std::atomic<int> active{0};
    EXPECT_THROW(RunElevUncertMap(30, CPUs(), "x",
                                  {[&](int32_t, int32_t, TElevUncertMapThread* w) -> bool {
                                       ActiveTask running(active);
                                       w->MaxChange = 1.0f;
                                       if (w->ThreadNum == CPUs()) throw RangeError("sweep failed");
                                       return true;
                                   },
                                   {}},
                                  0.01),
                 RangeError);
    EXPECT_EQ(active.load(), 0);

    // Tolerances that are not positive finite numbers.
    const UncertMapSweep any{[](int32_t, int32_t, TElevUncertMapThread*) { return true; }, {}};
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(RunElevUncertMap(30, CPUs(), "x", any, bad), QuelmError) << bad;
}

// ---------------------------------------------------------------------------
// ForEachShared

TEST(ForEachShared, EveryItemOnceOnAnyThreadCount)
{
    for (const int32_t threads : {1, 2, 3, 8, 200})
        for (const int64_t items : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{1000}}) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(items));
            std::mutex m;
            std::set<std::thread::id> ids;
            ForEachShared(items, threads, [&](int64_t i) {
                seen[static_cast<size_t>(i)].fetch_add(1);
                const std::lock_guard<std::mutex> lock(m);
                ids.insert(std::this_thread::get_id());
            });
            for (const auto& n : seen) EXPECT_EQ(n.load(), 1) << threads << " threads, " << items << " items";
            EXPECT_LE(static_cast<int64_t>(ids.size()), std::min<int64_t>({CappedWorkerCount(threads), items, 100}));
        }
}

TEST(ForEachShared, TheLowestFailingItemIsRethrownAfterEveryShareEnded)
{
    // Item 7 fails at once, item 2 only later: the message is item 2's, as
    // in a one-thread pass, and every other share still ran to its end.
    for (const int32_t threads : {1, 4}) {
        std::atomic<int> done{0};
        try {
            ForEachShared(16, threads, [&](int64_t i) {
                if (i == 2) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    throw QuelmError("item 2");
                }
                if (i == 7) throw QuelmError("item 7");
                ++done;
            });
            ADD_FAILURE() << "no error";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), "item 2") << threads;
        }
        // A failure ends its own share only: on one thread items 0 and 1
        // ran; on four (shares of 4 items) all but 2, 3 and 7.
        EXPECT_EQ(done.load(), threads == 1 ? 2 : 13) << threads;
    }
}

TEST(ForEachShared, CallsFromSharesAndFromOtherThreadsAtOnceEachRunEveryItem)
{
    // The threads that stay between calls serve one call at a time: a call
    // made from inside a share, or from another thread while a call runs,
    // must still run every item once and return.
    constexpr int64_t Outer = 6, Inner = 50;
    const auto nested = [&] {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(Outer * Inner));
        ForEachShared(Outer, 4, [&](int64_t o) {
            ForEachShared(Inner, 3, [&](int64_t i) { seen[static_cast<size_t>(o * Inner + i)].fetch_add(1); });
        });
        return std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n.load() == 1; });
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<std::future<bool>> callers;
        for (int c = 0; c < 4; ++c) callers.push_back(std::async(std::launch::async, nested));
        for (auto& f : callers) EXPECT_TRUE(f.get()) << "round " << round;
    }
}

}  // namespace
}  // namespace quelm

namespace quelm {
namespace {

// ---------------------------------------------------------------------------
// ForEachTaken

TEST(ForEachTaken, EveryItemOnceOnAnyThreadCount)
{
    for (const int32_t threads : {1, 2, 3, 8, 200})
        for (const int64_t items : {int64_t{0}, int64_t{1}, int64_t{5}, int64_t{1000}}) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(items));
            ForEachTaken(items, threads, [&](int64_t i) { seen[static_cast<size_t>(i)].fetch_add(1); });
            for (const auto& n : seen) EXPECT_EQ(n.load(), 1) << threads << " threads, " << items << " items";
        }
}

TEST(ForEachTaken, AFreeThreadTakesTheItemsBehindACostlyOne)
{
    // Item 0 waits until every other item has run: in a share of its own
    // items it would wait for ever; taken one by one, the other thread runs
    // them all meanwhile.
    constexpr int64_t Items = 10;
    std::mutex m;
    std::condition_variable changed;
    int64_t others = 0;
    bool waited = false;
    ForEachTaken(Items, 2, [&](int64_t i) {
        std::unique_lock lock(m);
        if (i == 0) {
            waited = changed.wait_for(lock, std::chrono::seconds(20), [&] { return others == Items - 1; });
            return;
        }
        ++others;
        changed.notify_all();
    });
    EXPECT_TRUE(waited);
}

TEST(ForEachTaken, TheLowestFailingItemIsRethrownAndEveryItemBelowItRan)
{
    for (const int32_t threads : {1, 4}) {
        std::vector<std::atomic<int>> ran(16);
        try {
            ForEachTaken(16, threads, [&](int64_t i) {
                if (i == 9) throw QuelmError("item 9");
                if (i == 5) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    throw QuelmError("item 5");
                }
                ran[static_cast<size_t>(i)].fetch_add(1);
            });
            ADD_FAILURE() << "no error";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), "item 5") << threads;
        }
        for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)].load(), 1) << threads << ", item " << i;
        // One thread stops at its first failure.
        if (threads == 1) {
            for (int64_t i = 6; i < 16; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)].load(), 0) << "item " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// The band progress

// Reports go out at most once per interval, but each band still reaches
// the level of its last row under its caption, and a terminated worker stops
// at its next row.
TEST_P(WorkerCountTest, BandProgressReachesEachBandsLastLevel)
{
    constexpr int32_t Rows = 3000;
    std::atomic<int64_t> rowsSeen{0};
    const bool ok = RunBandPass(Rows, CPUs(), "Band ", [&](int32_t StR, int32_t EnR, trunthread* w) {
        TBandProgress progress(*w, "Band " + std::to_string(w->ThreadNum), StR, EnR);
        for (int32_t row = StR; row <= EnR; ++row) {
            if (!progress.AtRow(row)) return false;
            ++rowsSeen;
        }
        return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(rowsSeen.load(), Rows);
    const std::vector<RowBand> bands = BandRows(Rows, CPUs());
    for (int32_t tn = 1; tn <= CPUs(); ++tn) {
        const RowBand& b = bands[static_cast<size_t>(tn - 1)];
        const auto last = static_cast<int32_t>(std::trunc(static_cast<double>(b.EnR - b.StR) / b.Rows() * 100));
        EXPECT_EQ(ProgForm().ThreadProg[static_cast<std::size_t>(tn)], last) << "worker " << tn;
    }
    if (CPUs() == 1) {
        EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Band 1");
    }
}

TEST_P(WorkerCountTest, BandProgressAnswersATerminationAtTheNextRow)
{
    // Worker 1 stops at once; the others would run for ever but for the
    // termination, which the paced progress sees at their next row.
    const bool ok = RunBandPass(
        800, CPUs(),
        "Band ",
        [&](int32_t StR, int32_t EnR, trunthread* w) {
            if (w->ThreadNum == 1) return false;
            TBandProgress progress(*w, "Band", StR, EnR);
            for (;;)
                if (!progress.AtRow(StR)) return false;
        },
        true);
    EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------------------
// RunSharedBandPass: band passes on the threads kept between calls.

// Records on which threads the interface is reached, and lets a test halt at
// the n-th time it is (counting paints and event processing).
class ThreadRecordingView final : public ProgressView {
public:
    void Refresh(const TProgress&) override { Reached(); }
    void ProcessEvents() override { Reached(); }
    std::set<std::thread::id> threads;
    int reached = 0;
    int haltAt = 0;  // 0: never

private:
    void Reached()
    {
        threads.insert(std::this_thread::get_id());
        if (++reached == haltAt) ProgForm().SimHalted = true;
    }
};

TEST_P(WorkerCountTest, SharedBandPassRunsTheBandsOfABandPass)
{
    constexpr int32_t cols = 37;
    for (int32_t rows : {250, 60, 5, 0}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const Bands bands = BandRows(rows, CPUs());
        RowsOnce work(rows, cols);
        std::mutex m;
        std::set<std::thread::id> threads;
        std::vector<Band> seen(bands.size());
        const bool ok = RunSharedBandPass(rows, CPUs(), "Calc. ", [&](int32_t s, int32_t e, TWorkerLink& w) {
            {
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
                seen.at(static_cast<std::size_t>(w.ThreadNum) - 1) = {s, e};
            }
            EXPECT_EQ(w.ProgStr, "Calc. ");
            work.Fill(s, e);
            return true;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(seen, bands);
        work.Check();
        // The caller serves and runs no band.
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(CPUs()));
    }
}

TEST_P(WorkerCountTest, SharedBandPassReportsOnlyThroughTheCallingThread)
{
    // Each band reports several times; the form sees every band's last level
    // and caption, and paints and processes events only on this thread.
    ThreadRecordingView view;
    ProgForm().SetView(&view);
    ProgForm().Show();
    const bool ok = RunSharedBandPass(16, CPUs(), "Calc. ", [&](int32_t, int32_t, TWorkerLink& w) {
        for (int32_t level = 0; level <= 10 + w.ThreadNum; ++level)
            if (!w.UpdateProg(w.ProgStr + std::to_string(w.ThreadNum), level)) return false;
        return true;
    });
    ProgForm().SetView(nullptr);
    EXPECT_TRUE(ok);
    for (int32_t tn = 1; tn <= CPUs(); ++tn) EXPECT_EQ(ProgForm().ThreadProg[static_cast<std::size_t>(tn)], 10 + tn);
    if (CPUs() == 1) { EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Calc. 1"); }
    EXPECT_GT(view.reached, 1);
    EXPECT_EQ(view.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_P(WorkerCountTest, SharedBandPassAnswersAHalt)
{
    // A halt asked before the pass: the first report served answers it (one
    // band stops at its first row), the other bands finish; with
    // endOthersOnStop they are terminated instead and end at their next row.
    for (const bool endOthers : {false, true}) {
        SCOPED_TRACE(endOthers ? "ending the others" : "others finish");
        const int32_t rows = CPUs() == 8 ? 20 : 250;
        const Bands bands = BandRows(rows, CPUs());
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(rows));
        ProgForm().RequestHalt();
        std::atomic<int> stoppedAtAnswer{0};
        const bool ok = RunSharedBandPass(
            rows, CPUs(), "Calc. ",
            [&](int32_t s, int32_t e, TWorkerLink& w) {
                for (int32_t r = s; r <= e; ++r) {
                    if (w.terminated()) return false;
                    if (!w.UpdateProg(w.ProgStr, static_cast<int32_t>((r - s) * 100 / (e - s + 1)))) {
                        if (!w.terminated()) ++stoppedAtAnswer;
                        return false;
                    }
                    ++visits[static_cast<std::size_t>(r)];
                }
                return true;
            },
            endOthers);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(ProgForm().SimHalted);  // answered, not left pending
        EXPECT_EQ(stoppedAtAnswer.load(), 1);
        if (!endOthers) {
            EXPECT_EQ(UntouchedBands(bands, visits), 1);
        }
    }
}

TEST_P(WorkerCountTest, SharedBandPassEndsTheOthersOnAStop)
{
    // Worker 1 stops; every other would report forever and ends only because
    // it is terminated.
    std::atomic<int> finished{0};
    const bool ok = RunSharedBandPass(
        40, CPUs(), "Calc. ",
        [&](int32_t, int32_t, TWorkerLink& w) {
            if (w.ThreadNum == 1) return false;
            while (!w.terminated())
                if (!w.UpdateProg(w.ProgStr, 0)) break;
            if (!w.terminated()) ++finished;
            return false;
        },
        true);
    EXPECT_FALSE(ok);
    EXPECT_EQ(finished.load(), 0);
}

TEST_P(WorkerCountTest, SharedBandPassFailuresSurfaceOnceEveryBandEnded)
{
    // A band's exception: the others are terminated, and the exception of
    // the lowest worker comes out once every band has ended. An exception of
    // the interface ends the pass the same way, no band left waiting.
    std::atomic<int> active{0};
    try {
        RunSharedBandPass(120, CPUs(), "x", [&](int32_t s, int32_t e, TWorkerLink& w) {
            ActiveTask running(active);
            for (int32_t r = s; r <= e; ++r) {
                if (r == 77) throw RangeError("Range check error: row 77");
                if (w.terminated()) return false;
                if (!w.UpdateProg("x", 0)) return false;
            }
            return true;
        });
        ADD_FAILURE() << "no exception";
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), "Range check error: row 77");
    }
    EXPECT_EQ(active.load(), 0);

    CountingView view;
    view.throwAt = 2;
    ProgForm().SetView(&view);
    EXPECT_THROW(RunSharedBandPass(40, CPUs(), "x",
                                   [&](int32_t, int32_t, TWorkerLink& w) {
                                       ActiveTask running(active);
                                       while (!w.terminated())
                                           if (!w.UpdateProg("x", 1)) break;
                                       return false;
                                   }),
                 std::runtime_error);
    ProgForm().SetView(nullptr);
    EXPECT_EQ(active.load(), 0);
}

TEST_P(WorkerCountTest, SharedStripPassRethrowsTheLowestFailingStripAfterEveryStripBelowItRan)
{
    // Two strips fail, whichever worker takes them, in either order: the
    // message is that of the lower one's first failing row, as on one
    // thread; every row below it ran, and no row of a strip above the lower
    // one that a worker took once it had failed.
    constexpr int32_t rows = 300;
    const TStripQueue plan(rows, CappedWorkerCount(CPUs()));
    const auto stripOf = [&](int32_t row) {
        for (std::size_t k = 0; k < plan.Strips().size(); ++k)
            if (row <= plan.Strips()[k].EnR) return static_cast<int32_t>(k);
        return -1;
    };
    for (const bool lowerFirst : {true, false}) {
        SCOPED_TRACE(lowerFirst ? "the lower failure first" : "the higher failure first");
        std::vector<std::atomic<int>> visits(rows);
        std::atomic<bool> higherFailed{false};
        try {
            RunSharedStripPass(rows, CPUs(), "Strips ", [&](int32_t s, int32_t e, int32_t, const auto& atRow) {
                for (int32_t r = s; r <= e; ++r) {
                    if (!atRow(r)) return false;
                    // The lower failure waits for the higher one, where asked.
                    if (r == 103 && !lowerFirst && CPUs() > 1)
                        for (int k = 0; k < 2000 && !higherFailed.load(); ++k)
                            std::this_thread::sleep_for(std::chrono::microseconds(100));
                    if (r == 103 || r == 104) throw RangeError("row " + std::to_string(r));
                    if (r == 251) {
                        higherFailed = true;
                        throw RangeError("row 251");
                    }
                    ++visits[static_cast<std::size_t>(r)];
                }
                return true;
            });
            ADD_FAILURE() << "no exception";
        } catch (const RangeError& e) {
            EXPECT_STREQ(e.what(), "row 103");
        }
        const int32_t first = plan.Strips()[static_cast<std::size_t>(stripOf(103))].StR;
        for (int32_t r = 0; r < first; ++r) EXPECT_EQ(visits[static_cast<std::size_t>(r)].load(), 1) << r;
        for (int32_t r = first; r < rows; ++r) EXPECT_LE(visits[static_cast<std::size_t>(r)].load(), 1) << r;
    }
    // A stop: false, no exception.
    EXPECT_FALSE(RunSharedStripPass(rows, CPUs(), "Strips ",
                                    [](int32_t s, int32_t, int32_t, const auto&) { return s < 150; }));
    std::atomic<int> total{0};
    EXPECT_TRUE(RunSharedStripPass(rows, CPUs(), "Strips ", [&](int32_t s, int32_t e, int32_t, const auto&) {
        total += e - s + 1;
        return true;
    }));
    EXPECT_EQ(total.load(), rows);
}

TEST_P(WorkerCountTest, SharedBandPassesInsideSharesAndBandsGetThreadsOfTheirOwn)
{
    // While the kept threads are busy, a shared band pass (from a share of
    // ForEachShared, or from a band of another shared pass) runs every band
    // once on threads of its own.
    constexpr int32_t rows = 30;
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(4 * rows));
    ForEachShared(4, 4, [&](int64_t o) {
        EXPECT_TRUE(RunSharedBandPass(rows, CPUs(), "x", [&](int32_t s, int32_t e, TWorkerLink&) {
            for (int32_t r = s; r <= e; ++r) ++visits[static_cast<std::size_t>(o * rows + r)];
            return true;
        }));
    });
    for (const auto& v : visits) EXPECT_EQ(v.load(), 1);
    std::atomic<int> inner{0};
    EXPECT_TRUE(RunSharedBandPass(3, CPUs(), "x", [&](int32_t, int32_t, TWorkerLink&) {
        return RunSharedBandPass(rows, 2, "y", [&](int32_t s, int32_t e, TWorkerLink&) {
            inner += e - s + 1;
            return true;
        });
    }));
    EXPECT_EQ(inner.load(), CPUs() * rows);  // every band runs, empty ones too
}

}  // namespace
}  // namespace quelm

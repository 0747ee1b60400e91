/*
 * Drives TProgress with a hand-moved clock, a recording view and a recording mirror, then checks
 * what it stored, painted and returned. A report goes through Update2Gages: it stores the worker's
 * level in its slot, may move the gauge to the lowest slot in use, repaints when the gauge
 * changes, and returns false once after a halt request. Worker reports are shown only after
 * WorkerDisplayInterval has passed, so most tests go through Fixture::Report, which moves the
 * clock first. Tests of the interval itself set the clock directly.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"

namespace quelm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock the test moves by hand, so the display limit is tested without waiting.
struct ManualClock {
    Clock::time_point now{Clock::duration{1'000'000'000}};
    // The returned function keeps a pointer to this object and reads its current time at each
    // call. The clock must therefore outlive the progress that uses it and must not be moved or
    // copied away.
    ProgressClock Function() { return [this] { return now; }; }
};

// Remembers what the progress asked of its view.
class RecordingView final : public ProgressView {
public:
    void Refresh(const TProgress& progress) override
    {
        events.push_back("refresh " + std::to_string(progress.Gauge));
        ++refreshes;
        if (throwOnRefresh) throw std::runtime_error("paint failed");
    }
    void ProcessEvents() override
    {
        events.push_back("events");
        ++processed;
        if (throwOnEvents) throw std::runtime_error("handler failed");
    }
    int refreshes = 0;
    int processed = 0;
    bool throwOnRefresh = false;
    bool throwOnEvents = false;
    std::vector<std::string> events;
};

class RecordingMirror final : public ProgressMirror {
public:
    void SetLabel(int which, const LabelState& label) override
    {
        // at() throws for a label number outside 0 to 3, so a wrong index fails the test instead
        // of writing past the vector.
        labels.at(static_cast<std::size_t>(which)) = label;
        ++labelCalls;
    }
    void SetGauge(int value) override { gauge = value; }
    void UpdateWindow() override { ++windowUpdates; }

    // "unset" and the -1 of the gauge are values no test sends, so a part that was never written
    // can be told from one that was.
    std::vector<LabelState> labels = std::vector<LabelState>(4, LabelState{"unset", true});
    int labelCalls = 0;
    int gauge = -1;
    int windowUpdates = 0;
};

// A progress with a recording view. Report lets the display interval pass
// first, so that every report is shown.
struct Fixture {
    ManualClock clock;
    TProgress progress{clock.Function()};
    RecordingView view;
    Fixture() { progress.SetView(&view); }
    bool Report(int level, int tn)
    {
        clock.now += WorkerDisplayInterval;
        return progress.Update2Gages(level, tn);
    }
};

TEST(Progress, CreationState)
{
    ManualClock clock;
    TProgress p(clock.Function());
    EXPECT_FALSE(p.SimHalted);
    EXPECT_FALSE(p.Shown);
    EXPECT_EQ(p.Gauge, 0);
    // The first display interval is counted from creation, so an early worker report is stored but
    // not shown.
    EXPECT_EQ(p.LastUpdate, clock.now);
    // Slots are numbered from 1. They start at 100, so a worker that has not reported cannot hold
    // down the minimum shown by the gauge.
    for (int tn = 1; tn <= MaxProgressSlots; ++tn) EXPECT_EQ(p.ThreadProg[tn], 100) << "slot " << tn;
    EXPECT_GE(p.CPUs, 1);
    EXPECT_LE(p.CPUs, MaxProgressSlots);
    EXPECT_EQ(p.CPUs, ProgressSlotCount());
    EXPECT_EQ(p.Mirror(), nullptr);
    EXPECT_EQ(p.View(), nullptr);

    // The rows hold references to the labels inside p, not copies.
    const struct {
        const LabelState& label;
        const char* caption;
        bool visible;
    } labels[] = {
        {p.ProgressLabel, "Progress Label:", true},     {p.YearLabel, "Initial Condition", true},
        {p.SLRLabel, "SLRLabel", true},                 {p.ProtectionLabel, "ProtectionLabel", true},
        {p.UncertStatusLabel, "UncertStatusLabel", false},
    };
    for (const auto& c : labels) {
        EXPECT_EQ(c.label.Caption, c.caption);
        EXPECT_EQ(c.label.Visible, c.visible) << c.caption;
    }
}

TEST(Progress, ProgFormIsOneInstance) { EXPECT_EQ(&ProgForm(), &ProgForm()); }

TEST(Progress, SetupShowsCaptionsAndHaltButton)
{
    for (const bool showHalt : {true, false}) {
        Fixture f;
        // The old gauge and the status text are set first to show what Setup resets and what it
        // leaves alone. It replaces the gauge and the four captions but keeps UncertStatusLabel.
        f.progress.Gauge = 55;
        f.progress.UncertStatusLabel = {"Iteration 3 of 10", true};
        f.progress.Setup("Reading Elevation File", "2050", "Scenario A1B Mean", "No Protection", showHalt);
        EXPECT_EQ(f.progress.ProgressLabel.Caption, "Reading Elevation File");
        EXPECT_EQ(f.progress.YearLabel.Caption, "2050");
        EXPECT_EQ(f.progress.SLRLabel.Caption, "Scenario A1B Mean");
        EXPECT_EQ(f.progress.ProtectionLabel.Caption, "No Protection");
        EXPECT_EQ(f.progress.UncertStatusLabel, (LabelState{"Iteration 3 of 10", true}));
        EXPECT_EQ(f.progress.HaltButtonVisible, showHalt);
        EXPECT_EQ(f.progress.Gauge, 0);
        EXPECT_TRUE(f.progress.Shown);
        // One repaint for the whole change, made after the gauge was reset: the event reads
        // "refresh 0", not "refresh 55".
        EXPECT_EQ(f.view.events, (std::vector<std::string>{"refresh 0"}));
    }
}

// A halt request is a flag, not a count, and the report that returns false clears it. In the row
// {1, 1, 0} the second request comes after the first was delivered, so it stops the second report
// too.
TEST(Progress, HaltRequestIsReportedOnce)
{
    // Each row: the halt requests before each Update2Gages call, and the results.
    const struct {
        std::vector<int> requestsBefore;
        std::vector<bool> results;
    } cases[] = {
        {{0, 0, 0}, {true, true, true}},
        {{1, 0, 0}, {false, true, true}},
        {{2, 0, 0}, {false, true, true}},  // two clicks before one report: one stop
        {{1, 1, 0}, {false, false, true}},
        {{0, 1, 0}, {true, false, true}},
    };
    for (const auto& c : cases) {
        Fixture f;
        std::vector<bool> results;
        for (std::size_t i = 0; i < c.requestsBefore.size(); ++i) {
            for (int r = 0; r < c.requestsBefore[i]; ++r) f.progress.RequestHalt();
            // The levels 10, 20 and 30 differ, so each report moves the gauge and takes the full
            // path with repaint and events.
            results.push_back(f.Report(static_cast<int>(10 * (i + 1)), 0));
        }
        EXPECT_EQ(results, c.results);
        EXPECT_FALSE(f.progress.SimHalted);
    }
}

TEST(Progress, HaltRequestChangesCaptionAndRepaints)
{
    Fixture f;
    RecordingMirror mirror;
    f.progress.AttachMirror(&mirror);
    f.progress.Setup("Running Yearly Scenario : ", "2050", "", "", true);
    f.progress.RequestHalt();
    EXPECT_TRUE(f.progress.SimHalted);
    EXPECT_EQ(f.progress.ProgressLabel.Caption, "Halting Process in Progress");
    // Setup painted once and RequestHalt once more, without waiting for the next report.
    EXPECT_EQ(f.view.refreshes, 2);
    EXPECT_EQ(mirror.labels[TProgress::PL2].Caption, "Halting Process in Progress");
    // Worker reports see the request too, even those not shown.
    f.progress.LastUpdate = f.clock.now;
    EXPECT_FALSE(f.progress.Update2Gages(40, 1));
    EXPECT_EQ(f.view.refreshes, 2);
    EXPECT_TRUE(f.progress.Update2Gages(40, 1));
}

// The steps share one progress, so each starts from the gauge the row before it left. Events are
// processed only along with a repaint; a report that leaves the gauge where it was does neither.
TEST(Progress, SameLevelNeitherRepaintsNorProcessesEvents)
{
    Fixture f;
    // Each row: level, worker, expected view events of that call.
    const struct {
        int level;
        int tn;
        std::vector<std::string> events;
    } steps[] = {
        {0, 0, {}},  // the gauge starts at 0
        {40, 0, {"refresh 40", "events"}},
        {40, 0, {}},
        {41, 0, {"refresh 41", "events"}},
        {41, 1, {}},  // worker 1 alone: its 41 is what the gauge shows
    };
    f.progress.CPUs = 1;
    for (const auto& s : steps) {
        f.view.events.clear();
        EXPECT_TRUE(f.Report(s.level, s.tn));
        EXPECT_EQ(f.view.events, s.events) << "level " << s.level << " worker " << s.tn;
    }
}

// The gauge is the minimum over slots 1 to CPUs, so it can go back as well as forward. In the
// second row worker 2 alone brings it to 80, then worker 1 pulls it down to 30. In the third row
// worker 1 catches up to 90, and worker 2's 80 becomes the lowest.
TEST(Progress, GaugeShowsSlowestWorker)
{
    // Each row: CPUs, the (worker, level) reports in order, the gauge after them.
    const struct {
        int cpus;
        std::vector<std::pair<int, int>> reports;
        int gauge;
    } cases[] = {
        {2, {{1, 30}, {2, 80}}, 30},
        {2, {{2, 80}, {1, 30}}, 30},
        {2, {{1, 30}, {2, 80}, {1, 90}}, 80},
        {4, {{1, 20}, {2, 60}}, 20},        // slots 3 and 4 still at 100
        {4, {{1, 100}, {2, 100}}, 100},
        {4, {{3, 10}, {4, 15}, {1, 50}, {2, 60}}, 10},
        {2, {{1, 50}, {2, 60}, {3, 5}}, 50},  // a worker beyond CPUs is stored, not shown
        {1, {{1, 70}}, 70},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.progress.CPUs = c.cpus;
        for (const auto& [tn, level] : c.reports) EXPECT_TRUE(f.Report(level, tn));
        EXPECT_EQ(f.progress.Gauge, c.gauge) << "CPUs " << c.cpus;
    }
}

// Setup resets the gauge but not the slots, so levels left by one operation count in the next.
// After the first the slots hold 100, 100, 90 and 95. Worker 1 at 40 then gives 40, and with
// workers 1 and 2 back at 100 the old 90 is the minimum again.
TEST(Progress, SlotsKeepTheirValuesBetweenOperations)
{
    Fixture f;
    f.progress.CPUs = 4;
    // One operation with four workers ends with slots 3 and 4 at 90 and 95.
    f.progress.Setup("Updating Elevations", "", "", "", true);
    for (const auto& [tn, level] : {std::pair{1, 100}, {2, 100}, {3, 90}, {4, 95}}) f.Report(level, tn);
    EXPECT_EQ(f.progress.Gauge, 90);
    // The next one hears only from workers 1 and 2: the minimum of all four.
    f.progress.Setup("Calculating Water Flags", "", "", "", true);
    f.Report(40, 1);
    EXPECT_EQ(f.progress.Gauge, 40);
    f.Report(100, 1);
    f.Report(100, 2);
    EXPECT_EQ(f.progress.Gauge, 90);
    EXPECT_EQ(f.progress.ThreadProg[3], 90);
    EXPECT_EQ(f.progress.ThreadProg[4], 95);
}

// CPUs is a public field, so any number can be in it; for the minimum it is limited to 1 to 100.
// Setting one slot to 7 shows whether that slot is counted: with 99 CPUs slot 100 is not, and the
// gauge stays at 100, while with 500 it is.
TEST(Progress, CpuCountOutsideTheSlotsIsLimited)
{
    // Each row: CPUs as a caller stored it, the slot set low, the gauge.
    const struct {
        int cpus;
        int lowSlot;
        int gauge;
    } cases[] = {
        {500, 100, 7},  // slots 1..100
        {100, 100, 7},
        {99, 100, 100},
        {0, 1, 7},  // at least slot 1
        {-3, 1, 7},
        {0, 2, 100},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.progress.CPUs = c.cpus;
        f.Report(7, c.lowSlot);
        EXPECT_EQ(f.progress.Gauge, c.gauge) << "CPUs " << c.cpus << " slot " << c.lowSlot;
    }
}

// The worker number is checked before anything else is touched. If the halt flag were cleared
// first, the exception would swallow the request, and the operation would go on as if nobody had
// asked it to stop.
TEST(Progress, WorkerNumbersOutsideTheSlotsAreRangeErrors)
{
    for (const int tn : {-1, 101, 1000, -100}) {
        Fixture f;
        f.progress.RequestHalt();
        // Read after RequestHalt, which repaints by itself.
        const int refreshes = f.view.refreshes;
        EXPECT_THROW(f.Report(50, tn), RangeError) << tn;
        // Nothing changed, so the halt request is still to be reported.
        EXPECT_TRUE(f.progress.SimHalted);
        EXPECT_EQ(f.progress.Gauge, 0);
        EXPECT_EQ(f.view.refreshes, refreshes);
        EXPECT_FALSE(f.Report(50, 0));
    }
    // 0 is the whole operation and touches no slot; 1 and 100 are the end slots.
    Fixture f;
    // All 100 slots count here, so the report in the last slot decides the gauge: 60 there is
    // lower than 61 in the first.
    f.progress.CPUs = 100;
    EXPECT_TRUE(f.Report(25, 0));
    EXPECT_EQ(f.progress.Gauge, 25);
    for (int tn = 1; tn <= MaxProgressSlots; ++tn) EXPECT_EQ(f.progress.ThreadProg[tn], 100);
    EXPECT_NO_THROW(f.Report(60, 100));
    EXPECT_NO_THROW(f.Report(61, 1));
    EXPECT_EQ(f.progress.ThreadProg[100], 60);
    EXPECT_EQ(f.progress.ThreadProg[1], 61);
    EXPECT_EQ(f.progress.Gauge, 60);
}

TEST(Progress, LevelsBeyondTheGaugeAreClamped)
{
    const struct {
        int level;
        int gauge;
    } cases[] = {{150, 100}, {101, 100}, {-5, 0}, {100, 100}, {0, 0}, {63, 63}};
    for (const auto& c : cases) {
        Fixture f;
        // 50 is none of the expected results, so each row has to move the gauge.
        f.progress.Gauge = 50;
        f.Report(c.level, 0);
        EXPECT_EQ(f.progress.Gauge, c.gauge) << c.level;
    }
}

// The report at 700 ms for the whole operation is shown at once but does not restart the interval:
// the worker report at 864 ms, 432 ms after the one shown at 432 ms, is shown too. Likewise the
// report at 2000 ms changes nothing and restarts nothing, or the one at 2001 ms would have been
// held back.
TEST(Progress, WorkerReportsShowOncePerInterval)
{
    ManualClock clock;
    const auto created = clock.now;
    TProgress p(clock.Function());
    RecordingView view;
    p.SetView(&view);
    p.CPUs = 1;

    // Each row: time since creation, worker, level; gauge and refreshes after.
    const struct {
        Clock::duration at;
        int tn;
        int level;
        int gauge;
        int refreshes;
    } steps[] = {
        {0ms, 1, 10, 0, 0},
        {431ms, 1, 20, 0, 0},    // less than 0.432 s since creation: stored only
        {432ms, 1, 30, 30, 1},   // shown; the interval starts again here
        {500ms, 1, 40, 30, 1},
        {700ms, 0, 50, 50, 2},   // the whole operation's reports are not limited
        {863ms, 1, 45, 50, 2},
        {864ms, 1, 55, 55, 3},
        {2000ms, 1, 55, 55, 3},  // nothing to show: the interval is not restarted
        {2001ms, 1, 56, 56, 4},
    };
    // A slot holds 100 until its worker reports. The row for the whole operation leaves it as it
    // was, while worker reports that are not shown still change it.
    int lastWorkerLevel = 100;
    for (const auto& s : steps) {
        clock.now = created + s.at;
        EXPECT_TRUE(p.Update2Gages(s.level, s.tn));
        if (s.tn == 1) lastWorkerLevel = s.level;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count();
        EXPECT_EQ(p.ThreadProg[1], lastWorkerLevel) << "at " << ms;
        EXPECT_EQ(p.Gauge, s.gauge) << "at " << ms;
        EXPECT_EQ(view.refreshes, s.refreshes) << "at " << ms;
    }
    EXPECT_EQ(p.LastUpdate, created + 2001ms);
}

TEST(Progress, SkippedWorkerReportKeepsItsSlot)
{
    ManualClock clock;
    TProgress p(clock.Function());
    p.CPUs = 2;
    clock.now += 1s;
    p.Update2Gages(50, 1);  // shown
    EXPECT_EQ(p.Gauge, 50);
    clock.now += 100ms;
    p.Update2Gages(20, 2);  // skipped
    EXPECT_EQ(p.Gauge, 50);
    // The time since the last shown report is now 500 ms, more than the interval of 432 ms. The
    // minimum is taken over the stored slots, so the skipped 20 of worker 2 comes out now.
    clock.now += 400ms;
    p.Update2Gages(60, 1);  // shown: worker 2's 20 is the minimum
    EXPECT_EQ(p.Gauge, 20);
}

TEST(Progress, PaintCopiesLabelsAndGaugeToMirror)
{
    Fixture f;
    RecordingMirror mirror;
    f.progress.AttachMirror(&mirror);
    // Assigning the fields paints nothing; the values reach the mirror at the next Paint. Caption
    // and visibility are both copied, for the first four labels only.
    f.progress.ProgressLabel = {"Drawing Map", true};
    f.progress.YearLabel = {"Init.Cond", false};
    f.progress.SLRLabel = {"1 meter", true};
    f.progress.ProtectionLabel = {"Protect All Dry Land", false};
    f.progress.UncertStatusLabel = {"never mirrored", true};
    f.progress.Gauge = 12;
    f.progress.Paint();
    EXPECT_EQ(mirror.labels, (std::vector<LabelState>{
                                 {"Drawing Map", true},
                                 {"Init.Cond", false},
                                 {"1 meter", true},
                                 {"Protect All Dry Land", false},
                             }));
    EXPECT_EQ(mirror.gauge, 12);
    EXPECT_EQ(mirror.windowUpdates, 1);
    EXPECT_EQ(f.view.refreshes, 1);

    // A gauge move repaints, and so refreshes the mirror.
    f.Report(70, 0);
    EXPECT_EQ(mirror.gauge, 70);
    EXPECT_EQ(mirror.windowUpdates, 2);
}

TEST(Progress, MirrorPartsCanBeLeftOut)
{
    Fixture f;
    RecordingMirror mirror;
    // The second argument turns on the labels and the third the gauge. The window update is sent
    // either way, and attaching by itself paints nothing: two window updates are counted for the
    // two paints made while a mirror was attached.
    f.progress.AttachMirror(&mirror, false, true);
    f.progress.Setup("a", "b", "c", "d", true);
    EXPECT_EQ(mirror.labelCalls, 0);
    EXPECT_EQ(mirror.gauge, 0);
    f.progress.AttachMirror(&mirror, true, false);
    f.Report(30, 0);
    EXPECT_EQ(mirror.labelCalls, 4);
    EXPECT_EQ(mirror.gauge, 0);
    f.progress.DetachMirror();
    EXPECT_EQ(f.progress.Mirror(), nullptr);
    f.Report(31, 0);
    EXPECT_EQ(mirror.labelCalls, 4);
    EXPECT_EQ(mirror.windowUpdates, 2);
}

// Cleanup lets go of the mirror's labels only, so the mirror keeps the captions of the finished
// run while later reports still move its gauge.
TEST(Progress, CleanupKeepsMirrorGaugeAndWindow)
{
    Fixture f;
    RecordingMirror mirror;
    f.progress.AttachMirror(&mirror);
    f.progress.Setup("Running Yearly Scenario : ", "2050", "Scenario A1B Mean", "No Protection", true);
    EXPECT_EQ(mirror.labels[TProgress::YL2].Caption, "2050");

    f.progress.Cleanup();
    EXPECT_FALSE(f.progress.Shown);
    EXPECT_FALSE(f.progress.MirrorLabelsAttached());
    EXPECT_TRUE(f.progress.MirrorGaugeAttached());
    // The counts are taken after Cleanup, so only the calls made by the later report are compared.
    const int labelCalls = mirror.labelCalls;
    const int windowUpdates = mirror.windowUpdates;

    f.progress.YearLabel.Caption = "2100";
    f.Report(80, 0);
    EXPECT_EQ(mirror.gauge, 80);
    EXPECT_EQ(mirror.windowUpdates, windowUpdates + 1);
    EXPECT_EQ(mirror.labelCalls, labelCalls);
    EXPECT_EQ(mirror.labels[TProgress::YL2].Caption, "2050");
}

TEST(Progress, ShowAndHidePaint)
{
    Fixture f;
    f.progress.Show();
    EXPECT_TRUE(f.progress.Shown);
    f.progress.Hide();
    EXPECT_FALSE(f.progress.Shown);
    f.progress.Update();
    EXPECT_EQ(f.view.refreshes, 3);
}

// An exception from the view must not leave Update2Gages: the computation goes on, and the halt
// request is still delivered. After a failure one more refresh is made and event handling is not
// tried again. In the second row that extra refresh throws as well and must be caught too.
TEST(Progress, FailingPaintOnlyUpdatesTheWindow)
{
    // Each row: what fails, and the view events of the report.
    const struct {
        bool refreshFails;
        bool eventsFail;
        std::vector<std::string> events;
    } cases[] = {
        {false, true, {"refresh 40", "events", "refresh 40"}},
        {true, false, {"refresh 40", "refresh 40"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.view.throwOnRefresh = c.refreshFails;
        f.view.throwOnEvents = c.eventsFail;
        f.progress.SimHalted = true;
        // Starts as true, so the false checked below can only have come from the report.
        bool result = true;
        EXPECT_NO_THROW(result = f.Report(40, 0));
        EXPECT_FALSE(result);
        EXPECT_EQ(f.progress.Gauge, 40);
        EXPECT_EQ(f.view.events, c.events);
    }
}

}  // namespace
}  // namespace quelm

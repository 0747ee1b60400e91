/*
 * Runs whole simulations on a tiny raster site and checks which runs happen and in what order,
 * where their steps end, which set-ups are refused and what is left behind. The fixture writes
 * uniform grids to a temporary folder and points a simulation at them; a test switches on the
 * scenarios and protections it needs, then calls ExecuteRun. The simulation calls back through its
 * Display and Stages pointers, so the recorders see its state in the middle of a run. Afterwards
 * the tests read counters and UserStop from the simulation, texts from a MessageRecorder and files
 * from the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/item_stream.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "engine/command_line.h"
#include "engine/run_stages.h"
#include "engine/simulation.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/run_at_once.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::TempDir;
using test::WriteFileBytes;

// An ASCII grid of rows x cols cells of 30 m, every cell value v.
void WriteGrid(const std::string& fn, int rows, int cols, const std::string& v)
{
    // The cell size of 30 matches the ReadScale the fixture sets, and lines end in CR LF. Values
    // are parted by one blank with none after the last of a row, so five columns of "2" give "2 2
    // 2 2 2" and a line end.
    std::string text = "ncols " + std::to_string(cols) + "\r\nnrows " + std::to_string(rows) +
                       "\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 30\r\nNODATA_value -9999\r\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) text += v + (c + 1 < cols ? " " : "\r\n");
    }
    WriteFileBytes(fn, text);
}

// Records the scenario of every run as the map window sees it when the run shows its map.
class ScenarioRecorder final : public RunDisplay {
public:
    using Run = std::tuple<std::string, int32_t, int32_t>;  // family, scenario, protection
    bool ShowMap(int32_t, int32_t, TQUELM_Simulation& s) override
    {
        // Protection is recorded as 0 with neither flag, 1 with ProtectDeveloped alone and 2 with
        // ProtectAll. ProtectAll is tested first, so a run with both flags set counts as 2.
        const int32_t prot = s.ProtectAll ? 2 : s.ProtectDeveloped ? 1 : 0;
        // A run with none of the three Running_ flags counts as IPCC. A custom rise is kept in
        // hundredths, cut to a whole number, so 0.5 becomes 50. An IPCC run packs two choices into
        // one number, ten times the scenario plus the estimate.
        if (s.Running_Fixed) Runs.emplace_back("fixed", s.FixedScen, prot);
        else if (s.Running_Custom) Runs.emplace_back("custom", static_cast<int32_t>(s.Current_Custom_SLR * 100), prot);
        else if (s.Running_TSSLR) Runs.emplace_back("series", s.TSSLRIndex, prot);
        else Runs.emplace_back("ipcc", s.IPCCSLRate * 10 + s.IPCCSLEst, prot);
        return true;
    }
    std::vector<Run> Runs;
};

class RunDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteGrid(dir.File("dem.asc"), 4, 5, "1.5");
        WriteGrid(dir.File("nwi.asc"), 4, 5, "2");
        WriteGrid(dir.File("slope.asc"), 4, 5, "0.5");
        sim = std::make_unique<TQUELM_Simulation>(false);
        TQUELM_Simulation& s = *sim;
        s.ElevFileN = dir.File("dem.asc");
        s.NWIFileN = dir.File("nwi.asc");
        s.SLPFileN = dir.File("slope.asc");
        s.OutputFileN = dir.File("out.csv");
        // These sizes repeat the headers WriteGrid wrote, which makes a grid of 4 x 5 = 20 cells.
        s.Site.ReadRows = 4;
        s.Site.ReadCols = 5;
        s.Site.ReadScale = 30;
        // With both dates at 2010, time zero is 2010. The step tests rely on it: their rows begin
        // with the initial condition and then 2010.
        s.Site.GlobalSite.NWI_Photo_Date = 2010;
        s.Site.GlobalSite.DEM_date = 2010;
        s.Site.GlobalSite.GTideRange = 1.2;
        s.Site.GlobalSite.SaltElev = 0.8;
        s.QA_Tools = false;
        // The simulation holds a plain pointer to the recorder. Members are destroyed in reverse
        // order, so display, declared before sim, outlives it.
        s.Display = &display;
        s.Complete_RunRec = false;
        // The selections start empty so that the list of runs in a test comes from what the test
        // itself switches on.
        s.IPCC_Scenarios.fill(false);
        s.IPCC_Estimates.fill(false);
        s.Prot_To_Run.fill(false);
    }
    TempDir dir;
    ScenarioRecorder display;
    std::unique_ptr<TQUELM_Simulation> sim;
};

TEST_F(RunDriver, IPCCRunsGoScenarioByEstimateByProtection)
{
    sim->IPCC_Scenarios[Scen_A1B] = sim->IPCC_Scenarios[Scen_A2] = true;
    sim->IPCC_Estimates[Est_Mean] = sim->IPCC_Estimates[Est_Max] = true;
    sim->Prot_To_Run[NoProtect] = sim->Prot_To_Run[ProtAll] = true;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    using R = ScenarioRecorder::Run;
    // The expected numbers are packed as ShowMap packs them. Protection changes fastest, then the
    // estimate, then the scenario: 2 x 2 x 2 = 8 runs, which is also where ScenIter must end.
    const int a1b = Scen_A1B * 10, a2 = Scen_A2 * 10;
    EXPECT_EQ(display.Runs, (std::vector<R>{{"ipcc", a1b + Est_Mean, 0}, {"ipcc", a1b + Est_Mean, 2},
                                            {"ipcc", a1b + Est_Max, 0},  {"ipcc", a1b + Est_Max, 2},
                                            {"ipcc", a2 + Est_Mean, 0},  {"ipcc", a2 + Est_Mean, 2},
                                            {"ipcc", a2 + Est_Max, 0},   {"ipcc", a2 + Est_Max, 2}}));
    EXPECT_EQ(sim->ScenIter, 8);
}

TEST_F(RunDriver, FixedThenCustomThenSeriesRunsGoProtectionFirst)
{
    // Fixed scenarios are numbered one above their array index, so entries 0 and 7 appear as runs
    // 1 and 8.
    sim->Fixed_Scenarios[0] = sim->Fixed_Scenarios[7] = true;
    sim->Prot_To_Run.fill(true);
    sim->RunCustomSLR = true;
    sim->CustomSLRArray = {0.5};
    sim->TimeSerSLRs.emplace_back();
    sim->TimeSerSLRs[0].SLRArr = {{2000, 0}, {2100, 0.8}};
    sim->TimeSerSLRs.emplace_back();
    // A series with RunNow off is passed over: the expected list holds series 1 only, again
    // numbered from one.
    sim->TimeSerSLRs[1].RunNow = false;
    sim->ExecuteRun();
    using R = ScenarioRecorder::Run;
    // Two fixed scenarios under three protections give six runs, and here the scenario changes
    // fastest within a protection, the reverse of the IPCC nesting. The custom rise and the one
    // active series add three runs each, twelve in total.
    EXPECT_EQ(display.Runs, (std::vector<R>{{"fixed", 1, 0}, {"fixed", 8, 0}, {"fixed", 1, 1}, {"fixed", 8, 1},
                                            {"fixed", 1, 2}, {"fixed", 8, 2}, {"custom", 50, 0}, {"custom", 50, 1},
                                            {"custom", 50, 2}, {"series", 1, 0}, {"series", 1, 1},
                                            {"series", 1, 2}}));
}

TEST_F(RunDriver, NoScenarioRunsNothingButWritesTheRecord)
{
    // Nothing selected is not a failure: UserStop stays false, and the record file exists although
    // no map was shown.
    sim->ExecuteRun();
    EXPECT_TRUE(display.Runs.empty());
    EXPECT_FALSE(sim->UserStop);
    EXPECT_TRUE(std::filesystem::exists(sim->RunRecordFileName));
}

TEST_F(RunDriver, RowsOfTheSummaryTable)
{
    struct Case {
        int32_t maxYear, step;
        bool specific;
        const char* years;
        int32_t rows;
    };
    // Without a year list the expected counts equal the whole steps after 2000 plus four: 100 / 25
    // + 4 = 8, 100 / 30 cut to 3 + 4 = 7, and 50 / 10 + 4 = 9. With a list they equal the listed
    // years plus two, so three years give 5, and the blanks around 2004 add nothing to its 3.
    for (const Case c : {Case{2100, 25, false, "", 8}, Case{2100, 30, false, "", 7}, Case{2050, 10, false, "", 9},
                         Case{2100, 25, true, "2050, 2075, 2100", 5}, Case{2100, 25, true, " 2004 ", 3}}) {
        sim->MaxYear = c.maxYear;
        sim->TimeStep = c.step;
        sim->RunSpecificYears = c.specific;
        sim->YearsString = c.years;
        EXPECT_EQ(sim->ComputeNumRows(), c.rows) << c.maxYear << " " << c.step << " " << c.years;
    }
    // The last case left the year list on. It is turned off so that the count depends on the time
    // step, and a step of 0 must then throw instead of returning a size.
    sim->RunSpecificYears = false;
    sim->TimeStep = 0;
    EXPECT_THROW(sim->ComputeNumRows(), QuelmError);
}

TEST_F(RunDriver, ShortRunLabels)
{
    struct Case {
        int32_t year, scen;
        bool pa, pd, dikes;
        const char* label;
    };
    // A label is S, the run number and the year, then _PA or _PD, then _ND when dikes are left
    // out. The first case sets both protection flags and expects PA alone. A year of 0 or below
    // gives just T0, whatever the other settings are.
    for (const Case c : {Case{2050, 3, true, true, true, "S3_2050_PA"}, Case{2075, 1, false, true, false, "S1_2075_PD_ND"},
                         Case{2100, 2, false, false, true, "S2_2100"}, Case{0, 4, true, false, true, "T0"},
                         Case{-5, 4, false, false, false, "T0"}}) {
        sim->Year = c.year;
        sim->ScenIter = c.scen;
        sim->ProtectAll = c.pa;
        sim->ProtectDeveloped = c.pd;
        sim->IncludeDikes = c.dikes;
        sim->UpdateProjRunString();
        EXPECT_EQ(sim->ShortProjRun, c.label);
    }
}

TEST_F(RunDriver, InvalidSetUpsRunNothing)
{
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    {
        sim->FWFlows.push_back(std::make_unique<TFWFlow>());
        sim->FWFlows[0]->Name = "River";
        // Two points enclose no area, so the flow's extent counts as undefined and the run is
        // refused before any map is shown.
        sim->FWFlows[0]->SavePoly->SetPoints({{1, 1}, {2, 2}});
        MessageRecorder messages;
        sim->ExecuteRun();
        EXPECT_TRUE(display.Runs.empty());
        EXPECT_TRUE(sim->UserStop);
        ASSERT_FALSE(messages.Shown.empty());
        EXPECT_EQ(messages.Shown.back().Text, "Error, Migrating Island \"River\" extent is not defined.");
        // Each block takes its bad setting away again, so that the next ExecuteRun reaches the
        // check meant for it and not this one.
        sim->FWFlows.clear();
    }
    {
        // Station salinities are chosen by the first flow's mean flow.
        sim->SalFileN = "stations.XLS";
        MessageRecorder messages;
        sim->ExecuteRun();
        EXPECT_TRUE(display.Runs.empty());
        ASSERT_FALSE(messages.Shown.empty());
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the message and leaves its remainder open.
        EXPECT_EQ(messages.Shown.back().Text.rfind("The salinity stations \"stations.XLS\" need a fresh-water flow", 0),
                  0u);
        sim->SalFileN.clear();
    }
    {
        sim->Site.AddOutputSite();
        // Four zeros leave the output site without a boundary. The message counts sites from one,
        // so OutputSite(0) is reported as site 1.
        sim->Site.OutputSite(0).SaveRec = {0, 0, 0, 0};
        MessageRecorder messages;
        sim->ExecuteRun();
        EXPECT_TRUE(sim->UserStop);
        ASSERT_FALSE(messages.Shown.empty());
        EXPECT_EQ(messages.Shown.back().Text, "Boundary of output site 1 not properly defined.");
    }
}

TEST_F(RunDriver, ARunPutsTheSiteBackAsItWas)
{
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    sim->Site.AddSubSite().SavePoly->SetPoints({{0, 0}, {3, 0}, {3, 3}});
    // The site is compared through the bytes Store writes, so a changed value is caught if it is
    // part of the stored form, the added subsite's polygon included.
    const auto before = test::StoreBinary([&](TStream* ts) { sim->Site.Store(ts); });
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    EXPECT_EQ(test::StoreBinary([&](TStream* ts) { sim->Site.Store(ts); }), before);
}

TEST_F(RunDriver, AHaltStopsEveryRemainingRun)
{
    sim->Fixed_Scenarios[0] = sim->Fixed_Scenarios[1] = true;
    sim->Prot_To_Run[NoProtect] = true;
    // The halt is requested before the run begins, so ExecuteRun must not drop it at its start:
    // the first run has to meet it and stop the second as well. The progress form is shared, which
    // is why the last check makes sure that no request is left for a later run.
    ProgForm().RequestHalt();
    sim->ExecuteRun();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_EQ(sim->ScenIter, 1) << "the second run never started";
    EXPECT_TRUE(ProgForm().Update2Gages(5, 0)) << "the halt request was used up";
}

TEST_F(RunDriver, TheLastYearAtTimeZeroRunsOnlyTheInitialConditionAndTimeZero)
{
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    sim->MaxYear = 2010;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    // TStepIter is 0 at the initial condition and 1 at time zero, so a value of 1 means that no
    // further step was taken.
    EXPECT_EQ(sim->TStepIter, 1);
    EXPECT_EQ(sim->Year, 2010);
}

TEST_F(RunDriver, StepsRunToTheLastYear)
{
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    sim->TimeStep = 25;
    sim->MaxYear = 2100;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    EXPECT_EQ(sim->Year, 2100);
    EXPECT_EQ(sim->TStepIter, 5);  // time zero 2010, then 2025, 2050, 2075, 2100
    // The table is sized at 100 / 25 + 4 = 8 rows, more than the six that TStepIter 0 to 5 stand
    // for. NumRows is thus not the number of steps done.
    EXPECT_EQ(sim->NumRows, 8);
    // the initial areas: 20 cells of 30 m x 30 m of undeveloped dry land
    EXPECT_EQ(sim->ColLabel[0], "SLR (eustatic)");
    EXPECT_EQ(sim->ColLabel[2], "Undeveloped Dry Land");

    // The scenarios end in 2100: a last year beyond it ends the run there.
    sim->MaxYear = 2150;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    EXPECT_EQ(sim->Year, 2100);
}

// Each step to a listed year sets the last year to the list's last: the steps
// go on until that year, whatever last year was stored.
TEST_F(RunDriver, SpecificYearsRunToTheLastListedYear)
{
    struct Case {
        int32_t storedLastYear;
        const char* years;
        std::vector<std::string> rows;
    };
    // The stored last year is later than the list's end in the first case and earlier in the
    // second, and the list wins both times. In the third, 2150 lies beyond the scenarios' end, so
    // its row is labelled 2100.
    for (const Case& c : {Case{2100, "2030, 2050", {"0", "2010", "2030", "2050"}},
                          Case{2040, "2030, 2050, 2075", {"0", "2010", "2030", "2050", "2075"}},
                          Case{2100, "2075, 2150", {"0", "2010", "2075", "2100"}}}) {
        SCOPED_TRACE(c.years);
        MessageRecorder messages;
        sim->Fixed_Scenarios[0] = true;
        sim->Prot_To_Run[NoProtect] = true;
        sim->RunSpecificYears = true;
        sim->YearsString = c.years;
        sim->MaxYear = c.storedLastYear;
        sim->ExecuteRun();
        // A shown message fails the test with its own text, which tells more than the failed
        // checks below would.
        for (const auto& m : messages.Shown) ADD_FAILURE() << m.Text;
        EXPECT_FALSE(sim->UserStop);
        EXPECT_EQ(sim->Year, std::stoi(c.rows.back()));
        // TStepIter counts from 0, so there is one more row than its value. The check is fatal
        // because the loop below indexes RowLabel by the expected rows.
        ASSERT_EQ(sim->TStepIter + 1, static_cast<int32_t>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(sim->RowLabel[r], c.rows[r]);
        EXPECT_TRUE(std::filesystem::exists(sim->MakeFileName() + ".CSV")) << "the results table was written";
    }
}

// Years and time steps that would size the summary tables wrongly are refused
// before the run, with a message naming the item.
TEST_F(RunDriver, LastYearsAndTimeStepsThatCannotSizeTheTablesAreRefused)
{
    struct Case {
        int32_t maxYear, timeStep;
        std::string message;
    };
    // The lowest 32-bit value is written as a subtraction because 2147483648 by itself does not
    // fit an int. The third case goes back to a valid last year so that the time step is what gets
    // refused.
    for (const Case& c :
         {Case{1000, 25, "Invalid last year (MaxYear) 1000: the last year must be 2000 or later (a later year than "
                         "2100 ends the run in 2100)."},
          Case{-2147483647 - 1, 25, "Invalid last year (MaxYear) -2147483648: the last year must be 2000 or later "
                                    "(a later year than 2100 ends the run in 2100)."},
          Case{2100, 0, "Invalid Time Step (TimeStep) of 0 years: the time step must be at least 1 year."}}) {
        MessageRecorder messages;
        sim->Fixed_Scenarios[0] = true;
        sim->Prot_To_Run[NoProtect] = true;
        sim->MaxYear = c.maxYear;
        sim->TimeStep = c.timeStep;
        sim->ExecuteRun();
        EXPECT_TRUE(sim->UserStop);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Text, c.message);
    }
    // A last year far beyond 2100 sizes the tables for 2100.
    sim->MaxYear = 2147483647;
    sim->TimeStep = 1;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    EXPECT_EQ(sim->Year, 2100);
    // One-year steps up to 2100 give 100 + 4 = 104 rows; the stored year of 2147483647 has no part
    // in the size.
    EXPECT_EQ(sim->NumRows, 104);
}

// The stored number of cells to track sizes the cell store; a number the grid
// cannot hold (here 2^31 - 1 for 20 cells) is never allocated.
TEST_F(RunDriver, AStoredCellCountBeyondTheGridIsNeverAllocated)
{
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    sim->NumMMEntries = 2147483647;
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    // The run replaces the stored number with its own count: the 20 cells of the grid.
    EXPECT_EQ(sim->NumMMEntries, 20);
    EXPECT_LE(sim->StoreCapacity(), 2 * CellsPerBlock);
}

// Raster codes that no category holds become blank cells, as no data does,
// and fractional codes are read as their whole part: the run record says how
// many cells of which codes.
TEST_F(RunDriver, CategoryCodesOfNoCategoryAreCountedInTheRunRecord)
{
    // Code 999 stands in three cells and -5 in one, which gives the 4 cells of the first expected
    // line. The -9999 cell is declared no data and is not counted, and 2.5 is read as 2 and
    // reported separately.
    WriteFileBytes(dir.File("nwi.asc"),
                   "ncols 5\r\nnrows 4\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 30\r\nNODATA_value -9999\r\n"
                   "2 2 999 2 2\r\n2 -5 2 2 999\r\n2.5 2 2 -9999 2\r\n2 2 2 2 999\r\n");
    sim->Fixed_Scenarios[0] = true;
    sim->Prot_To_Run[NoProtect] = true;
    sim->Fixed_Scenarios[1] = true;  // a second run reads the rasters again: one statement only
    sim->ExecuteRun();
    EXPECT_FALSE(sim->UserStop);
    const auto lines = test::TextLines(test::ReadFileBytes(sim->RunRecordFileName));
    const std::string nwi = dir.File("nwi.asc");
    const std::vector<std::string> expected = {
        "\"Land-category raster:\" " + nwi +
            ": 4 cells hold codes that no land category has, left out of the map as blank cells: codes -5 (1 cell), "
            "999 (3 cells).",
        "\"Land-category raster:\" " + nwi + ": 1 cell holds a code that is not a whole number, read as its whole "
                                              "part."};
    for (const std::string& e : expected)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), e), 1) << e;
}

// Whatever a pass throws ends that run as a failure with a message: the
// site is restored and no exception reaches the program.
TEST_F(RunDriver, AnyExceptionOfARunEndsItAsAFailureWithAMessage)
{
    struct ThrowingDisplay final : RunDisplay {
        // The function is swapped between runs, so one display can throw different exceptions from
        // inside ShowMap, in the middle of a pass.
        std::function<void()> what;
        bool ShowMap(int32_t, int32_t, TQUELM_Simulation&) override
        {
            what();
            return true;
        }
    } throwing;
    sim->Display = &throwing;
    sim->Fixed_Scenarios[0] = sim->Fixed_Scenarios[1] = true;
    sim->Prot_To_Run[NoProtect] = true;
    for (const auto& [what, message] :
         std::vector<std::pair<std::function<void()>, std::string>>{
             {[] { throw std::logic_error("an index went wrong"); },
              "The run was stopped by an error: an index went wrong"},
             {[] { throw std::bad_alloc(); }, "There is not enough memory for this run; it was stopped."}}) {
        MessageRecorder messages;
        throwing.what = what;
        const int32_t cols = sim->Site.ReadCols;
        EXPECT_NO_THROW(sim->ExecuteRun());
        EXPECT_TRUE(sim->UserStop);
        EXPECT_EQ(sim->ScenIter, 1) << "the other runs never started";
        // The column count must be back at its earlier value even though the exception cut the run
        // short.
        EXPECT_EQ(sim->Site.ReadCols, cols);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Text, message);
    }
    // The throwing display is local to this test, while the simulation lives on until the fixture
    // is destroyed, so the pointer goes back to the fixture's recorder.
    sim->Display = &display;
}

// What each scenario's set-up hands its steps, seen as the set-up ends (the
// salinity stage follows it), and whether the scenario before left water
// flags set, seen as the set-up begins.
class SetUpEnds final : public RunStageListener {
public:
    struct Start {
        bool FlagsLeftSet = false;    // by the scenario before
        size_t FlagsSet = 0;          // as the steps begin
        bool FlagsCoverGrid = false;
        size_t WordsNotZero = 0;
        bool WordsCoverGrid = false;
    };
    explicit SetUpEnds(const TQUELM_Simulation& s) : sim_(s) {}
    void Enter(RunStage Stage) override
    {
        const auto set = [](const auto& a) {
            return static_cast<size_t>(std::count_if(a.begin(), a.end(), [](auto v) { return v != 0; }));
        };
        // Both factors are widened before they are multiplied, so the product is not formed in 32
        // bits.
        const auto cells = static_cast<size_t>(sim_.Site.RunRows) * static_cast<size_t>(sim_.Site.RunCols);
        // A scenario is recognised by the change from Reading to SetUp. At that moment the flags
        // are still those of the scenario before; in the first scenario there is none, and the
        // count is expected to be 0.
        if (Stage == RunStage::SetUp && last_ == RunStage::Reading) Starts.push_back({set(sim_.BMatrix) > 0});
        // Only a Salinity stage directly after SetUp is measured. One entered from another stage
        // is ignored, so the figures are those from before the first step.
        if (Stage == RunStage::Salinity && last_ == RunStage::SetUp && !Starts.empty()) {
            Start& s = Starts.back();
            s.FlagsSet = set(sim_.BMatrix);
            s.FlagsCoverGrid = sim_.BMatrix.size() >= cells;
            s.WordsNotZero = set(sim_.ErodeMatrix);
            s.WordsCoverGrid = sim_.ErodeMatrix.size() >= cells;
        }
        last_ = Stage;
    }
    std::vector<Start> Starts;

private:
    const TQUELM_Simulation& sim_;
    // Starting from neither Reading nor SetUp keeps the first call to Enter from matching either
    // condition.
    RunStage last_ = RunStage::Outputs;
};

// Every scenario's steps start with no water flag set, the second one's too
// after the first left the water's flags set, and with erosion words for
// every cell, 0 in the first scenario; on 1, 2, 3 and 8 worker threads.
TEST(RunSetUp, EveryScenarioStartsWithNoWaterFlagOnAnyNumberOfThreads)
{
    for (const int32_t threads : {1, 2, 3, 8}) {
        // The destructor takes the override back at the end of each pass, and also when a fatal
        // check leaves the test early, so the thread count does not leak into other tests.
        struct CpuOverride {
            explicit CpuOverride(int32_t n) { SetLogicalCpuCountOverride(n); }
            ~CpuOverride() { SetLogicalCpuCountOverride(0); }
        } cpus(threads);
        TempDir dir;
        // The example is copied so that the run works on files in the temporary folder and not on
        // the source tree.
        std::filesystem::copy(std::filesystem::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
        std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
        ASSERT_TRUE(sim);
        sim->Fixed_Scenarios[0] = sim->Fixed_Scenarios[2] = true;  // 1 m, then 2 m by 2100
        SetUpEnds ends(*sim);
        sim->Stages = &ends;
        sim->ExecuteRun();
        EXPECT_FALSE(sim->UserStop) << threads;
        EXPECT_EQ(sim->CPUs, threads);
        ASSERT_EQ(ends.Starts.size(), 2u) << threads;
        EXPECT_FALSE(ends.Starts[0].FlagsLeftSet) << threads;
        // This keeps the test meaningful: had the first scenario left no flags, finding none at
        // the start of the second would prove nothing about clearing them.
        ASSERT_TRUE(ends.Starts[1].FlagsLeftSet) << "the first scenario flags its water, " << threads;
        for (size_t n = 0; n < ends.Starts.size(); ++n) {
            const SetUpEnds::Start& s = ends.Starts[n];
            EXPECT_EQ(s.FlagsSet, 0u) << "scenario " << n + 1 << ", " << threads << " threads";
            EXPECT_TRUE(s.FlagsCoverGrid) << "scenario " << n + 1 << ", " << threads << " threads";
            EXPECT_TRUE(s.WordsCoverGrid) << "scenario " << n + 1 << ", " << threads << " threads";
        }
        // Zero erosion words are demanded of the first scenario only; for the second just the size
        // of the array is checked.
        EXPECT_EQ(ends.Starts[0].WordsNotZero, 0u) << threads;
    }
}

TEST(CommandLine, AParameterFileThatAsksToRunRunsAtOnce)
{
    TempDir dir;
    const std::string fn = test::WriteRunAtOnceFile(dir);

    const CommandLineResult r = LoadFromCommandLine(fn);
    ASSERT_TRUE(r.Simulation);
    EXPECT_TRUE(r.Ran);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Simulation->Year, 2100);

    MessageRecorder messages;
    // A file that cannot be loaded yields a result without a simulation and exit code 1, not an
    // exception.
    const CommandLineResult notNow = LoadFromCommandLine(dir.File("missing.txt"));
    EXPECT_FALSE(notNow.Simulation);
    EXPECT_EQ(notNow.ExitCode, 1);
}

}  // namespace
}  // namespace quelm

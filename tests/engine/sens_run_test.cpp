/*
 * Runs the sensitivity analysis against a fake engine and, except in one test, workbooks kept in
 * memory. SensRun asks for a file name, makes a base case run, then raises and lowers each listed
 * parameter in turn, writing a workbook row and log lines after each test. The fake engine records
 * the parameter values each run saw, and the tests recompute the expected cells from those
 * records. The fixture's Run wraps each call and checks that the simulation comes back unchanged,
 * whether the run finished, was stopped or failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/stream.h"
#include "engine/sens_run.h"
#include "support/fake_analysis_engine.h"
#include "support/python_check.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

using test::FakeAnalysisEngine;
using test::Lines;
using test::MaskTimes;
using test::FakeWorkbooks;
using test::MessageRecorder;
using test::ReadFileBytes;
using test::SeenRun;
using test::TempDir;

// The same tagged form in which the fake workbook and the Python script give a number. Seventeen
// significant digits identify a double uniquely, so equal texts mean equal values.
std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "N:%.17g", v);
    return buf;
}

// The global site and two subsites, one fixed scenario, the fake engine and
// workbooks kept in memory.
class SensitivityRun : public ::testing::Test {
public:
    void SetUp() override
    {
        TQUELM_Simulation& s = *sim;
        // The dialog's proposed name is derived from this one: study.txt becomes study.xls.
        s.FileN = dir.File("study.txt");
        s.Site.AddSubSite();
        s.Site.AddSubSite();
        test::SetReadGrid(s, 4, 5, 30);
        // All choices are cleared and a single one set, so that each iteration makes one engine
        // run. The tests rely on this when they use the index in engine.Runs as the iteration
        // number.
        s.IPCC_Scenarios.fill(false);
        s.Fixed_Scenarios.fill(false);
        s.Fixed_Scenarios[3] = true;
        s.Prot_To_Run = {true, false, false};
        s.RunSensitivity = true;
        for (int site = 0; site <= 2; ++site) {
            TSubSite& p = Params(site);
            // The values differ by site (trends 2, 3, 4), so a value written to or restored from
            // the wrong site shows up.
            p.Historic_trend = 2 + site;
            p.SaltElev = 0.75 + site * 0.125;
            p.GTideRange = 1.5;
        }
        U().PctToVary = 15;
        // The answer given to the save dialog. It also sets the log's name,
        // sens_sensitivitylog.txt.
        engine.Answers = {"sens.xls"};
        engine.MakeWorkbook = [this] { return books.Make(); };
    }

    TQUELM_Uncertainty& U() { return *sim->UncertSetup; }
    // Site 0 is the global subsite and site n is SubSite(n - 1), the numbering that the engine's
    // records use too.
    TSubSite& Params(int site) { return site == 0 ? sim->Site.GlobalSite : sim->Site.SubSite(site - 1); }
    TSensParam& AddParam(int32_t id)
    {
        // The parameter keeps a pointer into this simulation, so it belongs to the current sim and
        // must be added again when sim is replaced. The returned reference stays good while the
        // array grows, since the array holds pointers.
        U().SensArray.push_back(std::make_unique<TSensParam>(id, &sim->UncertModel, true, 0));
        return *U().SensArray.back();
    }
    std::string Stored()
    {
        // The simulation as it would be saved, used as a fingerprint. The inner block ends the
        // item stream's scope before the bytes are read.
        TMemoryStream st;
        {
            ItemStreamScope scope(st);
            sim->Save(&st);
        }
        return {st.Bytes().begin(), st.Bytes().end()};
    }
    std::string Book(const std::string& suffix = "") { return dir.File("sens" + suffix + ".xls"); }
    std::string Log() { return ReadFileBytes(dir.File("sens_sensitivitylog.txt")); }

    // Both snapshots have to be taken before SensRun. The saved form covers the simulation's
    // stored settings, and SiteValues compares the parameters directly. The checks after the call
    // also require the global SensAnalysis flag and the iteration counter to be reset, which a
    // later ordinary run depends on.
    void Run()
    {
        const std::string before = Stored();
        const auto values = test::SiteValues(sim->Site);
        SensRun(*sim, engine);
        EXPECT_EQ(Stored(), before) << "the run left the simulation changed";
        EXPECT_EQ(test::SiteValues(sim->Site), values) << "the run left a parameter changed";
        EXPECT_FALSE(SensAnalysis);
        EXPECT_EQ(U().UncSens_Iter, 0);
    }

    TempDir dir;
    // Held by pointer so that a test can start over with a new simulation.
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    FakeAnalysisEngine engine{dir.Path().string()};
    FakeWorkbooks books;
    MessageRecorder messages;
};

TEST_F(SensitivityRun, EachParameterUpThenDownEverywhere)
{
    sim->Site.AddOutputSite();
    sim->Site.AddOutputSite();
    // Added as 7 then 3, so the expected order shows that tests follow the list and not the
    // parameter numbers.
    AddParam(7);
    AddParam(3);
    Run();
    ASSERT_FALSE(sim->UserStop);
    // The base case plus two tests for each of two parameters.
    ASSERT_EQ(engine.Runs.size(), 5u);
    struct Test {
        std::string field;
        double mult;
        bool plus;
    };
    const std::vector<Test> tests = {{"SaltElev", 1.15, true}, {"SaltElev", 0.85, false},
                                     {"Historic_trend", 1.15, true}, {"Historic_trend", 0.85, false}};
    const SeenRun& base = engine.Runs[0];
    EXPECT_EQ(base.Iter, 0);
    EXPECT_TRUE(base.SensAnalysis);
    EXPECT_EQ(base.OutputName, dir.File("sens.xls") + ", 2050,");
    for (size_t k = 0; k < tests.size(); ++k) {
        SCOPED_TRACE("test " + std::to_string(k + 1));
        const SeenRun& r = engine.Runs[k + 1];
        EXPECT_EQ(r.Iter, static_cast<int>(k) + 1);
        EXPECT_EQ(r.SensPlusLoop, tests[k].plus);
        EXPECT_EQ(r.OutputName, dir.File("sens.xls") + ", 2050,Sens" + std::to_string(k + 1) + "_15_" +
                                    (tests[k].plus ? "Pos" : "Neg"));
        for (int s = 0; s <= 2; ++s)
            for (const auto& [name, value] : r.Sites[static_cast<size_t>(s)]) {
                const double point = base.Field(s, name);
                // Compared exactly, at each site and for each field. The lowered value must come
                // from the base value: lowering the raised one would give 1.15 x 0.85 = 0.9775 of
                // it. Fields not under test must equal the base case, which shows that the
                // previous parameter was put back.
                EXPECT_EQ(value, name == tests[k].field ? point * tests[k].mult : point) << name << " at site " << s;
            }
    }
    // One workbook per area, each with the headers and one row per test.
    for (const auto& [suffix, area] : std::vector<std::pair<std::string, int>>{{"", 0}, {"_OS1", 1}, {"_OS2", 2}}) {
        SCOPED_TRACE("area " + std::to_string(area));
        const std::string file = Book(suffix);
        ASSERT_EQ(books.Files.count(file), 1u);
        const FakeWorkbooks::Saved& wb = books.Files.at(file);
        EXPECT_EQ(wb.Sheet, "Sensitivity");
        EXPECT_EQ(wb.Saves, 1 + 4 + 1) << "saved after the base case, after every test and at the end";
        EXPECT_EQ(wb.FittedColumn, 1);
        EXPECT_EQ(books.Cell(file, 1, 1), "T:15% Sensitivity Test");
        EXPECT_EQ(books.Cell(file, 1, 2), "T:Parameter Value");
        EXPECT_EQ(books.Cell(file, 1, 3), "T:Column 0");
        EXPECT_EQ(books.Cell(file, 1, 4), "T:Dry, developed");
        EXPECT_EQ(books.Cell(file, 1, 29), "T:Column 26");
        EXPECT_EQ(books.Cell(file, 1, 30), "");
        EXPECT_EQ(books.Cell(file, 2, 1), "T:Base Case");
        EXPECT_EQ(books.Cell(file, 2, 2), "T:N A");
        EXPECT_EQ(books.Cell(file, 3, 1), "T:Test Parameter");
        // Column 2 of this row has no cell, while column 3 holds an empty text, which reads as a
        // bare "T:".
        EXPECT_EQ(books.Cell(file, 3, 2), "");
        EXPECT_EQ(books.Cell(file, 3, 3), "T:");
        const std::vector<std::string> names = {"T:Salt Elev. (mult.) +", "T:Salt Elev. (mult.) -",
                                                "T:Historic trend (mult.) +", "T:Historic trend (mult.) -"};
        for (int row : {2, 4, 5, 6, 7})
            for (int j = 0; j < 27; ++j) {
                // Row 3 is a heading, so row 4 belongs to run 1 and the run is the row less 3. The
                // base case in row 2 is the exception, with run 0.
                const size_t run = row == 2 ? 0 : static_cast<size_t>(row - 3);
                EXPECT_EQ(books.Cell(file, row, j + 3), Num(test::FakeOutput(engine.Runs[run], area, j)))
                    << "row " << row << ", column " << j + 3;
            }
        for (int row = 4; row <= 7; ++row) {
            EXPECT_EQ(books.Cell(file, row, 1), names[static_cast<size_t>(row - 4)]);
            // Even rows hold the raised tests and odd rows the lowered ones: 1.15 in row 4, 0.85
            // in row 5. Written as a calculation so that the last bits match as well.
            EXPECT_EQ(books.Cell(file, row, 2), Num(row % 2 == 0 ? 1 + 15 / 100.0 : 1 - 15 / 100.0));
        }
        EXPECT_EQ(books.Cell(file, 8, 1), "");
    }
    EXPECT_EQ(books.Files.size(), 3u);
    EXPECT_EQ(books.Closed, (std::vector<std::string>{Book(), Book("_OS1"), Book("_OS2")}));
    EXPECT_EQ(engine.Titles.back(), "QUELM 6 beta");
}

// The workbooks as the spreadsheet layer writes them, read back by xlrd:
// every cell, the sheet's name and a first column wide enough for its names.
TEST_F(SensitivityRun, TheWorkbooksReadBackCellByCell)
{
    sim->Site.AddOutputSite();
    sim->Site.AddOutputSite();
    engine.MakeWorkbook = nullptr;  // the spreadsheet layer's own
    AddParam(7);
    AddParam(3);
    Run();
    ASSERT_FALSE(sim->UserStop);
    const std::string script = dir.File("read.py");
    // Prints three header lines, then one line for each number or text cell with the tags that Num
    // and the fake workbook use. Empty cells print nothing, so they are absent from both maps.
    test::WriteFileBytes(script, R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print('sheets', '|'.join(book.sheet_names()))
sheet = book.sheet_by_index(0)
print('size', sheet.nrows, sheet.ncols)
print('width', sheet.colinfo_map[0].width if 0 in sheet.colinfo_map else 0)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            print(r + 1, c + 1, 'N:%.17g' % cell.value)
        elif cell.ctype == xlrd.XL_CELL_TEXT:
            print(r + 1, c + 1, 'T:' + cell.value)
)");
    for (const auto& [suffix, area] : std::vector<std::pair<std::string, int>>{{"", 0}, {"_OS1", 1}, {"_OS2", 2}}) {
        SCOPED_TRACE("area " + std::to_string(area));
        const std::string out = test::RunPython(script + " '" + Book(suffix) + "'");
        // No output at all means that the reader could not run, and the test is skipped instead of
        // failed.
        if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with xlrd is not available";
        std::map<std::pair<int, int>, std::string> expected;
        expected[{1, 1}] = "T:15% Sensitivity Test";
        expected[{1, 2}] = "T:Parameter Value";
        expected[{2, 1}] = "T:Base Case";
        expected[{2, 2}] = "T:N A";
        expected[{3, 1}] = "T:Test Parameter";
        for (int j = 0; j < 27; ++j) {
            expected[{1, j + 3}] = "T:" + std::string(j == 1 ? "Dry, developed" : "Column " + std::to_string(j));
            expected[{2, j + 3}] = Num(test::FakeOutput(engine.Runs[0], area, j));
            for (int t = 1; t <= 4; ++t)
                expected[{t + 3, j + 3}] = Num(test::FakeOutput(engine.Runs[static_cast<size_t>(t)], area, j));
        }
        const char* names[] = {"Salt Elev. (mult.) +", "Salt Elev. (mult.) -", "Historic trend (mult.) +",
                               "Historic trend (mult.) -"};
        for (int t = 1; t <= 4; ++t) {
            expected[{t + 3, 1}] = std::string("T:") + names[t - 1];
            expected[{t + 3, 2}] = Num(t % 2 == 1 ? 1 + 15 / 100.0 : 1 - 15 / 100.0);
        }
        std::istringstream in(out);
        std::string word, sheets;
        int rows = 0, cols = 0, width = 0;
        in >> word >> sheets >> word >> rows >> cols >> word >> width;
        EXPECT_EQ(sheets, "Sensitivity");
        EXPECT_EQ(rows, 7);
        EXPECT_EQ(cols, 29);
        // "Historic trend (mult.) -" is 24 characters; xlrd counts 1/256 of a character.
        EXPECT_GE(width, 24 * 256);
        std::map<std::pair<int, int>, std::string> got;
        // The numbers are read with >>, which skips line ends. The single get removes the blank
        // before the value, and getline then keeps the blanks inside names such as "Base Case".
        for (int r, c; in >> r >> c;) {
            std::string value;
            in.get();
            std::getline(in, value);
            got[{r, c}] = value;
        }
        // Whole maps are compared, so a cell too many fails just as a missing or wrong one does.
        EXPECT_EQ(got, expected);
    }
}

TEST_F(SensitivityRun, TheLogHoldsTheRunStepByStep)
{
    AddParam(3);
    Run();
    ASSERT_FALSE(sim->UserStop);
    const std::string sep(57, '-');
    // A log line of one run's 27 outputs for the whole area, at 8 significant digits, unlike the
    // workbook cells, which keep full precision.
    const auto values = [&](size_t run) {
        std::string line;
        for (int j = 0; j < 27; ++j) line += ", " + FormatGeneral(test::FakeOutput(engine.Runs[run], 0, j), 8);
        return line;
    };
    std::string columns = "Output Columns --->";
    for (int j = 0; j < 27; ++j) columns += ", \"" + std::string(j == 1 ? "Dry, developed" : "Column " + std::to_string(j)) + "\"";
    const std::vector<std::string> expected = {
        sep, "            Sensitivity Test for QUELM 6 Model ", sep, "        Run Starts at <time>", sep, "",
        columns, "", values(0), "Deterministic Iteration Completed.  Excel File Updated.", sep,
        "Iteration 1 of 2 Starts at <time>", "",
        "\"Historic trend (mult.) +\" Multiplied by 1.15       > " + values(1),
        "Was Testing Historic trend (mult.) At Value 1.15", "Iteration 1 Completed.  Excel File Updated.", sep,
        "Iteration 2 of 2 Starts at <time>", "",
        "\"Historic trend (mult.) -\" Multiplied by 0.85       > " + values(2),
        "Was Testing Historic trend (mult.) At Value 0.85", "Iteration 2 Completed.  Excel File Updated.", sep,
        "Run Successfully Completed At <time>", sep};
    // The times of day are replaced by <time> first, as they differ from run to run. The complete
    // list is compared, so the order of the lines and the blank ones count too.
    EXPECT_EQ(Lines(MaskTimes(Log())), expected);
    EXPECT_EQ(engine.Titles, (std::vector<std::string>{"QUELM6 - 1 of 2", "QUELM6 - 2 of 2", "QUELM 6 beta"}));
    // One dialog for the whole run, however many iterations follow.
    ASSERT_EQ(engine.Dialogs.size(), 1u);
    EXPECT_EQ(engine.Dialogs[0].Filter, "XLS File (*.xls)|*.xls");
    EXPECT_EQ(engine.Dialogs[0].Proposed, dir.File("study.xls"));
}

TEST_F(SensitivityRun, WithoutParametersOnlyTheBaseCase)
{
    // An empty list is allowed. The heading above the tests is still written, with nothing below
    // it.
    Run();
    ASSERT_FALSE(sim->UserStop);
    EXPECT_EQ(engine.Runs.size(), 1u);
    ASSERT_EQ(books.Files.size(), 1u);
    EXPECT_EQ(books.Cell(Book(), 3, 1), "T:Test Parameter");
    EXPECT_EQ(books.Cell(Book(), 4, 1), "");
}

TEST_F(SensitivityRun, AStopDuringTheThirdTestKeepsTwoRows)
{
    AddParam(7);
    AddParam(3);
    // Calls are counted from 1 with the base case first, so call 4 is the third test. Its row
    // stays empty because a row is written after its run has finished.
    engine.StopAtCall = 4;  // the base case, then tests 1, 2, 3
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_EQ(engine.Runs.size(), 4u);
    EXPECT_EQ(books.Cell(Book(), 4, 1), "T:Salt Elev. (mult.) +");
    EXPECT_EQ(books.Cell(Book(), 5, 1), "T:Salt Elev. (mult.) -");
    EXPECT_EQ(books.Cell(Book(), 6, 1), "");
    const std::vector<std::string> log = Lines(MaskTimes(Log()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run Terminated at <time>"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run Successfully Completed At <time>"), 0);
}

// The workbook is created after the base case has run, so a stop during that run leaves no file
// behind.
TEST_F(SensitivityRun, AStopDuringTheBaseCaseStartsNoWorkbook)
{
    AddParam(3);
    engine.StopAtCall = 1;
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_TRUE(books.Files.empty());
    EXPECT_EQ(books.Saves, 0);
    EXPECT_EQ(engine.Runs.size(), 1u);
}

TEST_F(SensitivityRun, AnEngineErrorEndsTheRunWithTheValuesBack)
{
    AddParam(3);
    AddParam(7);
    // The second test, which lowers parameter 3. The parameter is changed at that moment, so the
    // checks inside Run show that an exception also restores it.
    engine.ThrowAtCall = 3;
    Run();
    EXPECT_TRUE(sim->UserStop);
    ASSERT_GE(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Model Execution Error.");
    EXPECT_EQ(engine.Runs.size(), 3u);
    EXPECT_EQ(books.Cell(Book(), 4, 1), "T:Historic trend (mult.) +");
    EXPECT_EQ(books.Cell(Book(), 5, 1), "");
    EXPECT_NE(MaskTimes(Log()).find("Execute Model Error at <time>"), std::string::npos);
}

TEST_F(SensitivityRun, AFailedSaveIsLoggedAsAFailure)
{
    AddParam(3);
    // The run succeeds but its result cannot be stored, so iteration 2 must not be logged as
    // completed. The log closes with the termination line and then the reason.
    books.FailAtSave = 3;  // the base case's save, then test 1's, then test 2's
    Run();
    EXPECT_TRUE(sim->UserStop);
    const std::vector<std::string> log = Lines(MaskTimes(Log()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Iteration 1 Completed.  Excel File Updated."), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Iteration 2 Completed.  Excel File Updated."), 0);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Run Terminated at <time>");
    EXPECT_EQ(log.back(), "    Due to The workbook " + Book() + " could not be written.");
    ASSERT_GE(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[0].Text, "Run-Time Error During Sensitivity Iteration");
    EXPECT_EQ(messages.Shown[1].Text, "The workbook " + Book() + " could not be written.");
    EXPECT_EQ(ProgForm().ModalResult, 1);
    // The progress form is shared by the whole program, so its result is cleared here to keep it
    // from reaching later tests.
    ProgForm().ModalResult = 0;
}

TEST_F(SensitivityRun, NoWorkbookIsAModelExecutionError)
{
    AddParam(3);
    engine.MakeWorkbook = [] { return nullptr; };
    Run();
    EXPECT_TRUE(sim->UserStop);
    ASSERT_EQ(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[0].Text, "Model Execution Error.");
    EXPECT_EQ(messages.Shown[1].Text, "Error Creating Excel Files for Sensitivity Output");
    // The missing workbook is noticed after the base case, where it is first needed, so one run
    // has already been made.
    EXPECT_EQ(engine.Runs.size(), 1u);
}

// Each case spoils an otherwise valid set-up. The refusal must come before the dialog, the log and
// the first run, so that the user is not asked for a file that would never be written.
TEST_F(SensitivityRun, ASetUpThatCannotRunIsRefusedBeforeAnyRun)
{
    const std::vector<std::pair<std::function<void(SensitivityRun&)>, std::string>> cases = {
        {[](SensitivityRun& t) { t.U().PctToVary = 120; },
         "The sensitivity run cannot vary its parameters by 120 %: above 100 % the lowered values change sign."},
        {[](SensitivityRun& t) { t.AddParam(1); },
         "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" as "
         "an uncertainty distribution."},
        {[](SensitivityRun& t) { t.AddParam(23); },
         "Parameter number 23 is reserved and has no model value to vary; remove it from the list."},
    };
    for (const auto& [setUp, message] : cases) {
        SCOPED_TRACE(message);
        sim = std::make_unique<TQUELM_Simulation>(false);
        // The engine and messages outlive the replaced simulation, so their records are cleared by
        // hand for each case.
        engine.Runs.clear();
        engine.Dialogs.clear();
        SetUp();
        AddParam(3);
        setUp(*this);
        messages.Shown.clear();
        Run();
        EXPECT_TRUE(sim->UserStop);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Text, message);
        EXPECT_TRUE(engine.Runs.empty());
        EXPECT_TRUE(engine.Dialogs.empty());
        EXPECT_FALSE(fs::exists(dir.File("sens_sensitivitylog.txt")));
    }
    // 100 % lowers to nothing, which is allowed.
    sim = std::make_unique<TQUELM_Simulation>(false);
    // This run comes after the loop because it writes the log file whose absence the loop checks.
    engine.Runs.clear();
    SetUp();
    U().PctToVary = 100;
    AddParam(3);
    Run();
    EXPECT_FALSE(sim->UserStop);
    // Run 2 is the lowered test: 1 - 100 / 100 = 0, so the value becomes 0 without changing sign.
    EXPECT_EQ(engine.Runs[2].Field(0, "Historic_trend"), 0);
}

TEST_F(SensitivityRun, ACancelledDialogIsAStop)
{
    AddParam(3);
    // An empty answer stands for the cancelled dialog. It is asked before the base case, so no run
    // is made.
    engine.Answers = {std::nullopt};
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_TRUE(engine.Runs.empty());
    EXPECT_TRUE(books.Files.empty());
}

}  // namespace
}  // namespace quelm

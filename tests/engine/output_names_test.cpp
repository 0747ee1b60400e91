/*
 * Checks the names under which a simulation's tables and rasters are written. Each test fills the
 * fields of a TQUELM_Simulation and compares the exact string from MakeFileName, spaces and commas
 * included; GISFileName then adds a raster suffix to that string. The name depends on the
 * scenario, year, protection and dike settings, but also on ScenIter and on labels remembered from
 * earlier runs, so the order of calls on one simulation matters. The uncertainty and sensitivity
 * names hang on process-wide flags, which have to be cleared again before another test builds a
 * name.
 */
#include <gtest/gtest.h>

#include "core/shared_routines.h"
#include "engine/gis_output.h"
#include "engine/output_names.h"
#include "engine/simulation.h"
#include "support/record_streams.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Sets a process-wide analysis flag for the life of the object.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Clears the flag rather than restoring its earlier value, so two nested scopes on one flag
    // would switch it off when the inner one ends.
    ~FlagScope() { flag_ = false; }

private:
    bool& flag_;
};

enum class Family { IPCC, Fixed, Custom, Series };

struct Scenario {
    Family family;
    int32_t a = 0, b = 0;  // IPCC scenario and estimate, or fixed scenario, or series index
    double custom = 0;
};

// Writes every scenario field on each call, so a simulation can move from one family to another
// without a leftover flag. IPCC has no flag of its own: it is the case where all three Running_
// flags are false.
void SetScenario(TQUELM_Simulation& s, const Scenario& sc)
{
    s.Running_Fixed = sc.family == Family::Fixed;
    s.Running_Custom = sc.family == Family::Custom;
    s.Running_TSSLR = sc.family == Family::Series;
    s.IPCCSLRate = static_cast<IPCCScenarios>(sc.a);
    s.IPCCSLEst = static_cast<IPCCEstimates>(sc.b);
    s.FixedScen = sc.family == Family::Fixed ? sc.a : sc.family == Family::Custom ? 9999 : 0;
    // The index counts from 1: a scenario {Series, 2} takes its name from TimeSerSLRs[1].
    s.TSSLRIndex = sc.family == Family::Series ? sc.a : 0;
    s.Current_Custom_SLR = sc.custom;
}

// A year of 0 or below yields "Initial Condition" and drops scenario, protection and dikes.
// Otherwise the scenario text ends in a space even when nothing follows, which gives "Coast, high
// No Dikes" its two spaces. Custom rises print to four significant digits, so 0.123456 becomes
// 0.1235.
TEST(OutputNames, PerScenarioProtectionAndYear)
{
    const struct {
        Scenario sc;
        int year;
        int prot;  // 0 none, 1 developed, 2 all
        bool dikes;
        const char* name;
    } cases[] = {
        {{Family::IPCC, Scen_A1B, Est_Mean}, 2050, 1, true,
         "/out/site_run, 2050, Scenario A1B Mean Protect Developed Dry Land"},
        {{Family::IPCC, Scen_B2, Est_Max}, 2100, 0, true, "/out/site_run, 2100, Scenario B2 Maximum "},
        {{Family::Fixed, 8}, 2075, 0, true, "/out/site_run, 2075, ESVA Historic "},
        {{Family::Fixed, 1}, 2025, 2, false, "/out/site_run, 2025, 1 meter Protect All Dry Land No Dikes"},
        {{Family::Custom, 0, 0, 1.5}, 2100, 2, false, "/out/site_run, 2100, 1.5 meters Protect All Dry Land No Dikes"},
        {{Family::Custom, 0, 0, 0.123456}, 2040, 0, true, "/out/site_run, 2040, 0.1235 meters "},
        {{Family::Series, 2}, 2030, 0, false, "/out/site_run, 2030, Coast, high  No Dikes"},
        {{Family::IPCC, Scen_A1B, Est_Mean}, 0, 1, true, "/out/site_run, Initial Condition "},
        {{Family::Series, 2}, -5, 2, false, "/out/site_run, Initial Condition "},
    };
    for (const auto& c : cases) {
        // A fresh simulation per case keeps the labels of one case from affecting the next.
        TQUELM_Simulation s(false);
        s.TimeSerSLRs.resize(2);
        s.TimeSerSLRs[1].Name = "Coast, high";
        s.OutputFileN = "/out/site.run";
        SetScenario(s, c.sc);
        s.Year = c.year;
        // Level 2 sets both protection flags, and the expected names then show only "Protect All
        // Dry Land".
        s.ProtectDeveloped = c.prot >= 1;
        s.ProtectAll = c.prot == 2;
        s.IncludeDikes = c.dikes;
        s.ScenIter = 1;
        EXPECT_EQ(s.MakeFileName(), c.name);
    }
}

// The third argument picks MTL or NAVD88, which shows only in elevation names; the fourth picks
// the extension, QUB when true and ASC when false.
TEST(OutputNames, GisRasterNamesOfEveryKind)
{
    TQUELM_Simulation s(false);
    s.OutputFileN = "/out/site.run";
    s.Year = 2050;
    s.IPCCSLRate = Scen_A1B;
    s.IPCCSLEst = Est_Mean;
    s.ProtectDeveloped = true;
    s.ScenIter = 1;
    const std::string base = s.MakeFileName();
    EXPECT_EQ(GISFileName(base, GISKind::Elevations, true, false),
              "/out/site_run, 2050, Scenario A1B Mean Protect Developed Dry Land_ELEVS_MTL_GIS.ASC");
    EXPECT_EQ(GISFileName(base, GISKind::Elevations, false, true),
              "/out/site_run, 2050, Scenario A1B Mean Protect Developed Dry Land_ELEVS_NAVD88_GIS.QUB");
    EXPECT_EQ(GISFileName(base, GISKind::Categories, true, false), base + "_GIS.ASC");
    EXPECT_EQ(GISFileName(base, GISKind::Salinity, false, false), base + "_SALINITY_30D_HIGH_GIS.ASC");
    EXPECT_EQ(GISFileName(base, GISKind::InundFreq, false, true), base + "_Inund_Freq_GIS.QUB");

    // With only ElevFileN set, the name is built from that: dem.asc loses its extension and gains
    // _OUT, whereas the dot in an OutputFileN turns into an underscore.
    TQUELM_Simulation t(false);
    t.ElevFileN = "/in/dem.asc";
    t.Year = 0;
    EXPECT_EQ(GISFileName(t.MakeFileName(), GISKind::Categories, false, false), "/in/dem_OUT, Initial Condition _GIS.ASC");
}

TEST(OutputNames, DotsOnlyInTheFileNamePart)
{
    EXPECT_EQ(ReplaceDotsInFileName("/data/v1.2/site.run.v2"), "/data/v1.2/site_run_v2");
    EXPECT_EQ(ReplaceDotsInFileName("C:\\out.d\\site.run"), "C:\\out.d\\site_run");
    EXPECT_EQ(ReplaceDotsInFileName("site.run"), "site_run");
    // Nothing follows the last separator, so there is no file name part to change.
    EXPECT_EQ(ReplaceDotsInFileName("../x.y/"), "../x.y/");

    TQUELM_Simulation s(false);
    s.OutputFileN = "/data/v1.2/site.run";
    s.Year = 0;
    EXPECT_EQ(s.MakeFileName(), "/data/v1.2/site_run, Initial Condition ");
    s.OutputFileN = "";
    s.ElevFileN = "/data/v1.2/dem.asc";
    EXPECT_EQ(s.MakeFileName(), "/data/v1.2/dem_OUT, Initial Condition ");
}

TEST(OutputNames, RelativeNamesResolveAgainstTheSimulationFolder)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    // Saving gives the simulation the folder that the relative name is resolved against, so it has
    // to come before MakeFileName. The backslash in the name comes out as a forward slash.
    s.Save(dir.File("bay.QUELM6"));
    s.OutputFileN = "results\\bay.v1";
    s.Year = 0;
    EXPECT_EQ(s.MakeFileName(), dir.File("results/bay_v1, Initial Condition "));
}

TEST(OutputNames, UncertaintyAndSensitivityRuns)
{
    TQUELM_Simulation s(false);
    s.OutputFileN = "/out/site.run";
    s.Year = 2050;
    s.ProtectAll = true;
    TQUELM_Uncertainty& u = *s.UncertSetup;
    u.CSV_Path = "/unc/runs.csv";
    u.XLS_Path = "/sens/test.xls";
    u.GIS_Start_Num = 5;
    u.PctToVary = 15;
    {
        FlagScope unc(UncAnalysis);
        // Iteration 0 is numbered 0 whatever GIS_Start_Num is. Later ones count from it: iteration
        // 3 with a start of 5 gives 5 + 3 - 1 = 7.
        u.UncSens_Iter = 0;
        EXPECT_EQ(s.MakeFileName(), "/unc/0_runs.csv, 2050,");
        u.UncSens_Iter = 3;
        EXPECT_EQ(s.MakeFileName(), "/unc/7_runs.csv, 2050,");
        s.Year = 0;
        EXPECT_EQ(s.MakeFileName(), "/unc/7_runs.csv, Initial Condition ");
    }
    {
        // The suffix holds the iteration, PctToVary and the direction, and unlike a scenario label
        // it also follows "Initial Condition". Iteration 0 has none. ProtectAll is set throughout,
        // yet appears in none of these names.
        FlagScope sens(SensAnalysis);
        s.Year = 2050;
        u.UncSens_Iter = 0;
        EXPECT_EQ(s.MakeFileName(), "/sens/test.xls, 2050,");
        u.UncSens_Iter = 2;
        u.SensPlusLoop = true;
        EXPECT_EQ(s.MakeFileName(), "/sens/test.xls, 2050,Sens2_15_Pos");
        u.SensPlusLoop = false;
        s.Year = 0;
        EXPECT_EQ(s.MakeFileName(), "/sens/test.xls, Initial Condition Sens2_15_Neg");
    }
}

// 1.23456 and 1.23461 both print as 1.235, so run 2 gets its own number as a label. Run 3 repeats
// the rise of run 1 but needs no label, because its protection text already sets it apart.
TEST(OutputNames, RunsThatPrintAlikeGetDistinctNames)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    s.OutputFileN = "/out/site.run";
    s.RunRecordFileName = dir.File("record.txt");
    WriteFileBytes(s.RunRecordFileName, "");
    s.Year = 2100;

    // One ExecuteRun: two custom rises equal to four digits, then the first
    // rise again with all land protected, then two series of one name.
    s.TimeSerSLRs.resize(2);
    s.TimeSerSLRs[0].Name = s.TimeSerSLRs[1].Name = "Mine";
    const struct {
        Scenario sc;
        bool all;
        const char* name;
    } runs[] = {
        {{Family::Custom, 0, 0, 1.23456}, false, "/out/site_run, 2100, 1.235 meters "},
        {{Family::Custom, 0, 0, 1.23461}, false, "/out/site_run, 2100, 1.235 meters (run 2) "},
        {{Family::Custom, 0, 0, 1.23456}, true, "/out/site_run, 2100, 1.235 meters Protect All Dry Land"},
        {{Family::Series, 1}, false, "/out/site_run, 2100, Mine "},
        {{Family::Series, 2}, false, "/out/site_run, 2100, Mine (run 5) "},
    };
    for (int i = 0; i < 5; ++i) {
        SetScenario(s, runs[i].sc);
        s.ProtectAll = s.ProtectDeveloped = runs[i].all;
        s.ScenIter = i + 1;
        for (const int year : {2050, 2100}) {  // every output of the run gets the same label
            s.Year = year;
            std::string expected = runs[i].name;
            expected.replace(expected.find("2100"), 4, std::to_string(year));
            EXPECT_EQ(s.MakeFileName(), expected) << "run " << i + 1;
        }
    }
    // Runs 2 and 5 were each named for two years, yet each leaves a single note.
    const auto lines = test::TextLines(ReadFileBytes(s.RunRecordFileName));
    ASSERT_EQ(lines.size(), 2u) << "one note per renamed run";
    EXPECT_EQ(lines[0], "Run 2 prints its scenario \"1.235 meters \" like run 1: its tables and rasters are "
                        "labelled \"1.235 meters (run 2) \" so that neither overwrites the other's.");
    EXPECT_EQ(lines[1], "Run 5 prints its scenario \"Mine\" like run 4: its tables and rasters are labelled "
                        "\"Mine (run 5)\" so that neither overwrites the other's.");

    // The simulation still holds run 5, so the scenario field carries the same label as its file
    // names.
    const auto fields = ScenarioFields(s);
    EXPECT_EQ(fields.first, "Time Ser. SLR");
    EXPECT_EQ(fields.second, "Mine (run 5)");

    // The next ExecuteRun starts numbering again and forgets the old labels.
    SetScenario(s, runs[1].sc);
    s.ProtectAll = s.ProtectDeveloped = false;
    // Going back to 1 is what marks a new series of runs: the rise that was labelled "(run 2)" now
    // gets the plain name.
    s.ScenIter = 1;
    s.Year = 2100;
    EXPECT_EQ(s.MakeFileName(), "/out/site_run, 2100, 1.235 meters ");
}

TEST(OutputNames, ScenarioOutsideItsTableIsARangeError)
{
    TQUELM_Simulation s(false);
    s.Year = 2050;
    s.ScenIter = 1;
    s.Running_Fixed = true;
    s.FixedScen = 12;
    EXPECT_THROW(s.MakeFileName(), RangeError);
    // Cleared so that the bad FixedScen cannot account for the second throw.
    s.Running_Fixed = false;
    s.Running_TSSLR = true;
    s.TSSLRIndex = 1;  // no series
    EXPECT_THROW(s.MakeFileName(), RangeError);
}

}  // namespace
}  // namespace quelm

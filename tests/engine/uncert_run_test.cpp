/*
 * The tests drive UncertRun end to end on an in-memory simulation, with a fake engine that records
 * the parameters it was called with and a recorder for the messages shown. A test fills the
 * distribution list, queues the dialog and message answers, then calls the fixture's Run, which
 * also checks that the simulation comes back unchanged. The assertions then compare the recorded
 * runs with the draws, the log and the tables in the temporary folder. Runs[0] is the
 * deterministic run with the point estimates, and Runs[k] is iteration k, which uses Draws[k - 1].
 * The order of calls to AddDist matters, because the random stream and the salt-elevation rule
 * both follow the order of the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/rand_num.h"
#include "core/calc_dist.h"
#include "core/stream.h"
#include "engine/analysis_common.h"
#include "engine/uncert_map.h"
#include "engine/uncert_run.h"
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
using test::MessageRecorder;
using test::RunPython;
using test::ReadFileBytes;
using test::SeenRun;
using test::TempDir;

// A simulation with the global site and two subsites, one fixed scenario
// without protection, a run grid of 4 x 5 cells, and the fake engine.
class LatinHypercubeRun : public ::testing::Test {
public:
    // One test also calls this by hand for each of its cases. It adds two subsites, so it needs a
    // fresh simulation: on a used one the subsites would pile up.
    void SetUp() override
    {
        TQUELM_Simulation& s = *sim;
        s.FileN = dir.File("study.txt");
        s.NWIFileN = dir.File("maps/nwi.asc");
        s.Site.AddSubSite();
        s.Site.AddSubSite();
        test::SetReadGrid(s, 4, 5, 30);
        // Exactly one scenario and one protection may be on. An uncertainty run with none or with
        // two scenarios is refused before it starts, so all are cleared before one is set.
        s.IPCC_Scenarios.fill(false);
        s.IPCC_Estimates.fill(false);
        s.Fixed_Scenarios.fill(false);
        s.Fixed_Scenarios[3] = true;
        s.Prot_To_Run = {true, false, false};
        s.RunUncertainty = true;
        // Site 0 is the global site. The values differ by site so that a multiplier applied to the
        // wrong one shows: the historic trend is 2, 3 and 4, the tide range 1.5, 1.75 and 2, the
        // salt elevation 0.75, 0.875 and 1.
        for (int site = 0; site <= 2; ++site) {
            TSubSite& p = Params(site);
            p.Historic_trend = 2 + site;
            p.GTideRange = 1.5 + site * 0.25;
            p.SaltElev = 0.75 + site * 0.125;
            p.MarshErosion = 1.75 + site;
            p.NWI_Photo_Date = 2010;
        }
        U().Iterations = 5;
        U().Seed = 20;
        U().UseSeed = true;
        U().UseSEGTSlope = false;
        // One answer serves one file dialog, so a test that runs twice must fill the list again.
        engine.Answers = {"run.csv"};
    }

    TQUELM_Uncertainty& U() { return *sim->UncertSetup; }
    // Site numbers count from 0 for the global site, while SubSite counts the subsites from 0:
    // site 2 is SubSite(1).
    TSubSite& Params(int site) { return site == 0 ? sim->Site.GlobalSite : sim->Site.SubSite(site - 1); }
    // Appends a distribution and returns a reference to it. The list holds pointers, so the
    // reference stays valid when later calls make the list grow.
    TInputDist& AddDist(int32_t id, bool allSubSites, int32_t site, TDistType type, std::array<double, 4> parms)
    {
        U().DistArray.push_back(std::make_unique<TInputDist>(id, &sim->UncertModel, allSubSites, site));
        TInputDist& d = *U().DistArray.back();
        d.DistType = type;
        d.Parm.Values = parms;
        return d;
    }
    // The stored simulation, byte for byte.
    std::string Stored()
    {
        TMemoryStream st;
        {
            // The inner block ends the scope before the bytes are copied out of the stream.
            ItemStreamScope scope(st);
            sim->Save(&st);
        }
        return {st.Bytes().begin(), st.Bytes().end()};
    }
    std::string Log() { return ReadFileBytes(dir.File("run_uncertlog.txt")); }
    // The suffix names the output area, such as _OS1; without one it is the table of the whole
    // site.
    std::string Table(const std::string& suffix = "") { return ReadFileBytes(dir.File("run" + suffix + "_alldata.csv")); }

    // Wraps the run in the checks that hold on every way out: success, stop, engine error or
    // refusal. The comparison is exact, so the run has to put back saved values. Dividing a draw
    // out again could miss by the last bit and would fail here. The analysis flag must be down and
    // both error maps released as well.
    void Run()
    {
        const std::string before = Stored();
        const auto values = test::SiteValues(sim->Site);
        UncertRun(*sim, engine);
        EXPECT_EQ(Stored(), before) << "the run left the simulation changed";
        EXPECT_EQ(test::SiteValues(sim->Site), values) << "the run left a parameter changed";
        EXPECT_FALSE(UncAnalysis);
        EXPECT_TRUE(U().ZUncertMap[1].empty() && U().ZUncertMap[2].empty());
    }

    TempDir dir;
    // Held by pointer so that a test can replace it with a fresh simulation.
    std::unique_ptr<TQUELM_Simulation> sim = std::make_unique<TQUELM_Simulation>(false);
    // Built from dir, so it must be declared after it: members are initialised in the order of
    // their declaration.
    FakeAnalysisEngine engine{dir.Path().string()};
    MessageRecorder messages;
};

TEST_F(LatinHypercubeRun, FirstDrawsAgreeWithTheReference)
{
    // The distribution belongs to the global site alone, so both subsites must keep their own
    // trends of 3 and 4 in every iteration.
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    Run();
    ASSERT_FALSE(sim->UserStop);
    // Strata and values of a hand run of the reference, seed 20, N = 5.
    const std::vector<std::pair<int, double>> expected = {
        {5, 1.489152672429}, {3, 1.079459196561}, {2, 0.8289169282463}, {4, 1.314341275700}, {1, 0.2051841912609}};
    const TInputDist& d = *U().DistArray[0];
    ASSERT_EQ(d.Draws.size(), 5u);
    // Five iterations and the deterministic run before them.
    ASSERT_EQ(engine.Runs.size(), 6u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(d.Draws[k].IntervalNum, expected[k].first);
        EXPECT_NEAR(d.Draws[k].Value, expected[k].second, 1e-12);
        // Iteration k + 1 sees the point estimate times its draw, and only there.
        const SeenRun& r = engine.Runs[k + 1];
        EXPECT_EQ(r.Iter, static_cast<int>(k) + 1);
        // Compared exactly: the product must be formed from the point estimate 2 itself. If an
        // iteration scaled the value left by the one before, the draws would compound.
        EXPECT_EQ(r.Field(0, "Historic_trend"), 2 * d.Draws[k].Value);
        EXPECT_EQ(r.Field(1, "Historic_trend"), 3);
        EXPECT_EQ(r.Field(2, "Historic_trend"), 4);
    }
    // The deterministic run sees the bare point estimate, yet the analysis flag is already up.
    EXPECT_EQ(engine.Runs[0].Iter, 0);
    EXPECT_EQ(engine.Runs[0].Field(0, "Historic_trend"), 2);
    EXPECT_TRUE(engine.Runs[0].UncAnalysis);
}

TEST_F(LatinHypercubeRun, DrawsAgreeWithTheIndependentReference)
{
    // The arguments repeat what is set below: seed 7, 10 iterations, mean 1 and deviation 0.4. A
    // change on one side needs the same change on the other.
    const std::string out = RunPython(QUELM_SOURCE_DIR "/tests/data/uncert_reference.py lhs 7 10 1 0.4");
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 is not available";
    U().Seed = 7;
    U().Iterations = 10;
    // The script is told neither the parameter nor the site, so the draws have to follow from the
    // seed, the count and the distribution alone.
    AddDist(4, false, 1, TDistType::Normal, {1, 0.4, 0, 0});
    Run();
    std::istringstream in(out);
    for (const TUncertDraw& draw : U().DistArray[0]->Draws) {
        int stratum = 0;
        double value = 0;
        ASSERT_TRUE(in >> stratum >> value);
        EXPECT_EQ(draw.IntervalNum, stratum);
        EXPECT_NEAR(draw.Value, value, 1e-12);
    }
}

TEST_F(LatinHypercubeRun, EveryDistributionFallsOncePerStratumInRandomOrder)
{
    U().Iterations = 10;
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    AddDist(8, false, 1, TDistType::LogNormal, {0, 0.3, 0, 0});
    AddDist(9, true, 0, TDistType::Triangular, {1, 0.5, 2, 0});
    AddDist(10, false, 2, TDistType::Uniform, {0.8, 1.3, 0, 0});
    Run();
    ASSERT_FALSE(sim->UserStop);
    for (const auto& d : U().DistArray) {
        SCOPED_TRACE(d->GetName(true));
        std::vector<int> strata;
        std::set<int> cells;
        for (const TUncertDraw& draw : d->Draws) {
            strata.push_back(draw.IntervalNum);
            // A normal distribution with mean 1 and deviation 0.4 has about 0.6 % of its
            // probability below zero. The draws are truncated there, which is why the check below
            // uses TruncCDF and not the plain probability.
            EXPECT_GE(draw.Value, 0);
            // The truncated probability of the value lies in its own tenth.
            const double p = d->TruncCDF(draw.Value) * 10;
            EXPECT_GE(p, draw.IntervalNum - 1 - 1e-6);
            EXPECT_LE(p, draw.IntervalNum + 1e-6);
            cells.insert(draw.IntervalNum);
        }
        EXPECT_EQ(cells.size(), 10u) << "the strata are not a permutation";
        // A shuffle can come out sorted by chance, but the seed is fixed, so the result is the
        // same on each execution.
        EXPECT_FALSE(std::is_sorted(strata.begin(), strata.end()));
    }
}

TEST_F(LatinHypercubeRun, AnAllSitesDistributionYieldsWhereOneSiteHasItsOwn)
{
    // The two ranges, 0.5 to 1.5 and 2 to 3, do not overlap, so a site scaled by the wrong
    // distribution cannot pass unnoticed.
    TInputDist& all = AddDist(3, true, 0, TDistType::Uniform, {0.5, 1.5, 0, 0});
    TInputDist& one = AddDist(3, false, 2, TDistType::Uniform, {2, 3, 0, 0});
    U().Iterations = 3;
    Run();
    ASSERT_FALSE(sim->UserStop);
    EXPECT_EQ(all.SubSiteNum, 0) << "the all-sites distribution kept the last site it scaled";
    for (size_t k = 0; k < 3; ++k) {
        const SeenRun& r = engine.Runs[k + 1];
        EXPECT_EQ(r.Field(0, "Historic_trend"), 2 * all.Draws[k].Value);
        EXPECT_EQ(r.Field(1, "Historic_trend"), 3 * all.Draws[k].Value);
        EXPECT_EQ(r.Field(2, "Historic_trend"), 4 * one.Draws[k].Value);
        // A parameter without a distribution keeps its point estimate, here 1.75 + 2.
        EXPECT_EQ(r.Field(2, "MarshErosion"), 3.75);
    }
}

TEST_F(LatinHypercubeRun, SaltElevationsFollowTheDrawnTideRanges)
{
    U().UseSEGTSlope = true;
    U().Iterations = 2;
    // The tide range has to stand above the salt elevation in the list, because the salt elevation
    // is computed from the drawn tide range; the reverse order is refused.
    TInputDist& gt = AddDist(6, true, 0, TDistType::Uniform, {0.5, 1.5, 0, 0});
    TInputDist& se = AddDist(7, false, 1, TDistType::Uniform, {0.9, 1.1, 0, 0});
    Run();
    ASSERT_FALSE(sim->UserStop);
    // The test does not set the slope, so this must equal the one a new setup starts with.
    const double slope = 0.6596;
    for (size_t k = 0; k < 2; ++k) {
        const SeenRun& r = engine.Runs[k + 1];
        const double g = gt.Draws[k].Value, e = se.Draws[k].Value;
        // The salt elevation moves by the slope times the change in tide range. For site 2 and a
        // draw of 1.25, the range goes from 2 to 2.5 and the salt elevation from 1 to 1 + 0.6596 *
        // 0.5 = 1.3298. For site 1 the point estimate 0.875 is first multiplied by its own draw,
        // then the same kind of term is added.
        for (int s = 0; s <= 2; ++s) {
            const double gt0 = 1.5 + s * 0.25, se0 = 0.75 + s * 0.125;
            EXPECT_DOUBLE_EQ(r.Field(s, "GTideRange"), gt0 * g);
            // Site 1 has its own salt-elevation draw on top of the tide-range term.
            const double expected = s == 1 ? se0 * e + slope * (gt0 * g - gt0) : se0 + slope * (gt0 * g - gt0);
            EXPECT_NEAR(r.Field(s, "SaltElev"), expected, 1e-14) << "site " << s;
        }
    }
    const std::vector<std::string> log = Lines(Log());
    // Counts the lines that begin with the prefix: rfind from position 0 can match nowhere else.
    // The drawn numbers at the end of the lines are left out of the comparison.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    // Two lines are one per iteration. Subsite 1 is logged under the name of its own distribution
    // instead, hence the zero for its plain form.
    EXPECT_EQ(count("SaltElev for subsite[Global] calculated as a function of GT as "), 2);
    EXPECT_EQ(count("SaltElev for subsite[2] calculated as a function of GT as "), 2);
    EXPECT_EQ(count("SaltElev for subsite[1]"), 0);
    EXPECT_EQ(count("Salt Elev. (mult.) (Subsite 1) calculated as a function of GT as "), 2);
}

TEST_F(LatinHypercubeRun, TheLogHoldsTheRunStepByStep)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    U().Iterations = 3;
    Run();
    ASSERT_FALSE(sim->UserStop);
    const std::string sep(57, '-');
    // The name ends in a blank and the text joined to it below starts with one, so the log lines
    // hold two blanks there.
    const std::string name = "Historic trend (mult.) (Global Subsite) ";
    // The whole log in order, with the times masked. The year of ~TIME_ZERO is the photo date from
    // SetUp, and the draws are printed with six significant digits.
    const std::vector<std::string> expected = {
        sep, "        Uncertainty Run for QUELM                        ", sep, "        Run Starts at <time>", sep,
        "        Technical Details for Uncert Viewer              ", "~FILENAME=run.csv", "~NUM_ITER=3",
        "~TIME_ZERO=2010", "~GIS_START=1", "", sep, "        ** DISTRIBUTIONS SUMMARY **", "     All Distributions are Multipliers",
        "", name, "Initial Point Estimate :2", "Normal Distribution: Mean=1; Std. Deviation=0.4. ", "", sep,
        "Iteration 1 of 3", "", name + " (Multiplied by) 1.20676", "", "Iteration 1 Completed.", sep,
        "Iteration 2 of 3", "", name + " (Multiplied by) 1.03096", "", "Iteration 2 Completed.", sep,
        "Iteration 3 of 3", "", name + " (Multiplied by) 0.259956", "", "Iteration 3 Completed.", sep,
        "Run Successfully Completed At <time>", sep};
    EXPECT_EQ(Lines(MaskTimes(Log())), expected);
    // One title per iteration, then the plain title is put back. The deterministic run sets none.
    EXPECT_EQ(engine.Titles, (std::vector<std::string>{"QUELM6 - 1 of 3", "QUELM6 - 2 of 3", "QUELM6 - 3 of 3",
                                                       "QUELM 6 beta"}));
    ASSERT_EQ(engine.Dialogs.size(), 1u);
    EXPECT_EQ(engine.Dialogs[0].Title, "Select Base Output File");
    EXPECT_EQ(engine.Dialogs[0].Filter, "CSV File (*.csv)|*.csv");
    // The dialog opens in the folder of the NWI map, but the proposed name comes from the study
    // file, with its extension changed to csv.
    EXPECT_EQ(engine.Dialogs[0].InitialDir, dir.File("maps"));
    EXPECT_EQ(engine.Dialogs[0].Proposed, dir.File("study.csv"));
    EXPECT_EQ(U().CSV_Path, dir.File("run.csv"));
}

TEST_F(LatinHypercubeRun, TablesPerOutputAreaWithTheirStatistics)
{
    sim->Site.AddOutputSite();
    sim->Site.AddOutputSite();
    // The raster output area is numbered after the output sites: with two of those, the first one
    // is area 3.
    sim->Site.MaxROS = 1;
    TInputDist& d = AddDist(3, true, 0, TDistType::Normal, {1, 0.2, 0, 0});
    // The commas in both names are there to be replaced: the table separates columns by commas, so
    // the header must show a colon instead.
    d.DName = "Trend, historic";
    TInputDist& map = AddDist(2, false, 0, TDistType::ElevMap, {0.1, 0.1, 0, 0});
    map.DName = "DEM, error";
    Run();
    ASSERT_FALSE(sim->UserStop);
    const std::vector<std::pair<std::string, int>> areas = {{"", 0}, {"_OS1", 1}, {"_OS2", 2}, {"_ROS1", 3}};
    for (const auto& [suffix, area] : areas) {
        SCOPED_TRACE("area " + std::to_string(area));
        const std::vector<std::string> t = Lines(Table(suffix));
        // A header, five iterations, a blank line, the heading of the statistics and 27 outputs:
        // 35 lines.
        ASSERT_EQ(t.size(), 1u + 5 + 2 + 27);
        EXPECT_EQ(t[0].rfind("\"Mult. Trend: historic (All Subsites*)\", \"Mult. DEM: error (Global Subsite) \", "
                             "\"Column 0\", ",
                             0),
                  0u)
            << t[0];
        EXPECT_NE(t[0].find("\"Dry: developed\", "), std::string::npos);
        // 12 significant digits, an exponent of two: -1.23456789012E+03.
        const auto number = [](const std::string& f) {
            return test::HasShape(f.front() == '-' ? f.substr(1) : f, "9.99999999999Es99");
        };
        for (int k = 1; k <= 5; ++k) {
            const std::string& row = t[static_cast<size_t>(k)];
            ASSERT_GE(row.size(), 2u);
            EXPECT_EQ(row.substr(row.size() - 2), ", ");
            std::vector<std::string> fields;
            // Each field is followed by a comma and a blank, the last one included, so cutting at
            // every separator yields all fields without a remainder.
            for (size_t at = 0, next; (next = row.find(", ", at)) != std::string::npos; at = next + 2)
                fields.push_back(row.substr(at, next - at));
            ASSERT_EQ(fields.size(), 2u + 27u) << row;
            EXPECT_TRUE(number(fields[0])) << fields[0];
            // Row k of the table belongs to draw k - 1, since the row at index 0 is the header.
            EXPECT_EQ(fields[0], FormatExponent(d.Draws[static_cast<size_t>(k - 1)].Value, 12, 2));
            // An error map has no single drawn number, so its column repeats the name of the
            // distribution.
            EXPECT_EQ(fields[1], "DEM: error (Global Subsite)  ");
            for (int j = 0; j < 27; ++j) {
                EXPECT_TRUE(number(fields[static_cast<size_t>(j) + 2])) << fields[static_cast<size_t>(j) + 2];
                const double v = std::stod(fields[static_cast<size_t>(j) + 2]);
                const double seen = test::FakeOutput(engine.Runs[static_cast<size_t>(k)], area, j);
                // Twelve significant digits round by at most 5e-12 of the value, so a relative
                // margin of 1e-11 is enough.
                EXPECT_NEAR(v, seen, std::fabs(seen) * 1e-11);
            }
        }
        EXPECT_EQ(t[6], "");
        EXPECT_EQ(t[7], "Variable Name, Min, Mean, Max, Std. Dev., Deterministic");
        // A label, then five numbers of 23 characters after single commas.
        for (int j = 0; j < 27; ++j) {
            const std::string& line = t[8 + static_cast<size_t>(j)];
            const size_t comma = line.find(',');
            ASSERT_NE(comma, std::string::npos) << line;
            const std::string numbers = line.substr(comma);
            ASSERT_EQ(numbers.size(), 5u * 24) << line;
            for (size_t k = 0; k < 5; ++k)
                EXPECT_TRUE(test::HasShape(numbers.substr(k * 24, 24), ",_9.99999999999999Es9999")) << line;
        }
        EXPECT_EQ(t[9].substr(0, 15), "Dry: developed,");
    }
    // Every iteration drew a new map, from the stream after the draws.
    for (size_t k = 1; k < engine.Runs.size(); ++k) {
        // One value for each of the 4 * 5 cells. Parameter 2 fills the first map and leaves the
        // second empty.
        EXPECT_EQ(engine.Runs[k].Map1.size(), 20u);
        EXPECT_TRUE(engine.Runs[k].Map2.empty());
        if (k > 1) {
            EXPECT_NE(engine.Runs[k].Map1, engine.Runs[k - 1].Map1);
        }
    }
    // The deterministic run must not see an error map.
    EXPECT_TRUE(engine.Runs[0].Map1.empty());
}

TEST_F(LatinHypercubeRun, ErrorMapsComeFromTheStreamAfterTheDraws)
{
    U().Iterations = 2;
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    AddDist(5, false, 0, TDistType::ElevMap, {0.2, 0.15, 0, 0});
    Run();
    ASSERT_EQ(engine.Runs.size(), 3u);
    // The keys and the stratum uniforms of the multiplier first, then the map
    // of each iteration, in turn.
    Fseed(20);
    // Two iterations of one multiplier take two keys and two stratum uniforms, four numbers in
    // all. The map distribution takes none at this stage. One number more or less would shift both
    // maps.
    for (int i = 0; i < 4; ++i) RandUniform();
    TQUELM_Uncertainty u;
    // The second map continues the stream where the first one ended, so they have to be rebuilt in
    // this order. Parameter 5 uses map 2, with the RMSE 0.2 and the correlation 0.15 given above.
    for (size_t k = 1; k <= 2; ++k) {
        ASSERT_TRUE(MakeUncertMap(u, 2, 4, 5, 0.2, 0.15));
        EXPECT_EQ(engine.Runs[k].Map2, u.ZUncertMap[2]) << "iteration " << k;
        EXPECT_TRUE(engine.Runs[k].Map1.empty());
    }
}

TEST_F(LatinHypercubeRun, StatisticsAgreeWithPythonsOverTheDataRows)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    U().Iterations = 6;
    Run();
    ASSERT_FALSE(sim->UserStop);
    const std::string script = dir.File("check.py");
    // The script reads the six data rows, skips the first column, which holds the draw, and prints
    // the minimum, mean, maximum and sample deviation of each output.
    test::WriteFileBytes(script, R"(import statistics, sys
lines = open(sys.argv[1]).read().split('\n')
rows = [[float(x) for x in l.strip().rstrip(',').split(', ')] for l in lines[1:7]]
for j in range(27):
    col = [r[1 + j] for r in rows]
    print('%.14e %.14e %.14e %.14e' % (min(col), statistics.fmean(col), max(col), statistics.stdev(col)))
)");
    const std::string out = RunPython(script + " " + dir.File("run_alldata.csv"));
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 is not available";
    const std::vector<std::string> t = Lines(Table());
    std::istringstream in(out);
    for (int j = 0; j < 27; ++j) {
        double mn, mean, mx, sd;
        ASSERT_TRUE(in >> mn >> mean >> mx >> sd);
        std::vector<double> got;
        // With six iterations the statistics start one line later than with five: 1 + 6 + 2 = 9.
        std::string line = t[9 + static_cast<size_t>(j)];
        // Reads the number after each comma; stod skips the blanks before it. This relies on
        // labels without commas.
        for (size_t at = line.find(','); at != std::string::npos; at = line.find(',', at + 1))
            got.push_back(std::stod(line.substr(at + 1)));
        ASSERT_EQ(got.size(), 5u);
        EXPECT_NEAR(got[0], mn, std::fabs(mn) * 1e-11);
        EXPECT_NEAR(got[1], mean, std::fabs(mean) * 1e-11);
        EXPECT_NEAR(got[2], mx, std::fabs(mx) * 1e-11);
        // The script works on the rounded table values. Taking differences from the mean magnifies
        // that rounding, so the deviation gets a wider margin than the others.
        EXPECT_NEAR(got[3], sd, sd * 1e-8);
        // The last column comes from the deterministic run, not from the rows.
        EXPECT_NEAR(got[4], test::FakeOutput(engine.Runs[0], 0, j), 1e-9);
    }
}

TEST(AnalysisStatistics, TheSpreadKeepsItsDigitsBesideALargeMean)
{
    std::vector<double> v;
    // The squares of these values are near 1e16, where neighbouring doubles are 2 apart. A
    // deviation taken from the sum of squares would lose the true variance of 0.0035 altogether,
    // so the spread has to be found from differences.
    for (int i = 0; i < 20; ++i) v.push_back(1e8 + 0.01 * i);
    const SampleStatistics st = Statistics(v);
    EXPECT_NEAR(st.StdDev, 0.01 * std::sqrt(35.0), 1e-7);  // the sample variance of 0..19 is 35
    EXPECT_DOUBLE_EQ(st.Min, 1e8);
    EXPECT_DOUBLE_EQ(st.Max, 1e8 + 0.19);
    // A single value has no degrees of freedom: the usual division by n - 1 would be 0 / 0, and
    // the result must be 0 instead.
    EXPECT_EQ(Statistics({4.0}).StdDev, 0);
    EXPECT_EQ(Statistics({4.0, 4.0, 4.0}).StdDev, 0);
}

TEST_F(LatinHypercubeRun, AStopAtIterationThreeKeepsTwoIterations)
{
    AddDist(3, true, 0, TDistType::Normal, {1, 0.4, 0, 0});
    AddDist(7, false, 2, TDistType::Normal, {1, 0.1, 0, 0});
    engine.StopAtCall = 4;  // the deterministic run, then iterations 1, 2, 3
    Run();
    EXPECT_TRUE(sim->UserStop);
    const std::vector<std::string> t = Lines(Table());
    // The header, the two finished iterations, two lines between and 27 statistics. The stopped
    // iteration adds no row.
    ASSERT_EQ(t.size(), 1u + 2 + 2 + 27);
    const std::vector<std::string> log = Lines(MaskTimes(Log()));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run Terminated at <time>"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Iteration 3 Completed."), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Run Successfully Completed At <time>"), 0);
    EXPECT_EQ(engine.Runs.size(), 4u) << "an iteration ran after the stop";
}

TEST_F(LatinHypercubeRun, AnEngineErrorRestoresTheValuesAndKeepsWhatWasCollected)
{
    AddDist(3, true, 0, TDistType::Normal, {1, 0.4, 0, 0});
    // Call 1 is the deterministic run and call 2 is iteration 1, so the error falls in iteration 2
    // and one row is left for the table.
    engine.ThrowAtCall = 3;
    Run();
    EXPECT_TRUE(sim->UserStop);
    // The general message comes first, then the text of the exception.
    ASSERT_GE(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[0].Text, "Model Execution Error.");
    EXPECT_EQ(messages.Shown[1].Text, "the fake engine failed");
    EXPECT_EQ(Lines(Table()).size(), 1u + 1 + 2 + 27);
    const std::string log = MaskTimes(Log());
    EXPECT_NE(log.find("Execute Model Error at <time>"), std::string::npos);
}

TEST_F(LatinHypercubeRun, AnInvalidDistributionEndsTheRunWithItsMessage)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    AddDist(4, false, 0, TDistType::Triangular, {1, 2, 0.5, 0});  // minimum above maximum
    Run();
    EXPECT_TRUE(sim->UserStop);
    ASSERT_EQ(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[0].Text, "Run-Time Error During Uncertainty Iteration");
    EXPECT_EQ(messages.Shown[1].Text, "Distribution Error!  ICDF Called with Invalid Parameters.");
    // The deterministic run has already taken place: the bad parameters come to light when the
    // values are drawn, not in the checks before the run.
    EXPECT_EQ(engine.Runs.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.File("run_alldata.csv"))) << "a table without iterations";
    const std::vector<std::string> log = Lines(MaskTimes(Log()));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Run Terminated at <time>");
    EXPECT_EQ(log.back(), "    Due to Distribution Error!  ICDF Called with Invalid Parameters.");
    // The failure leaves its result in the progress form, which outlives this test, so it is set
    // back to 0 for the tests that follow.
    EXPECT_EQ(ProgForm().ModalResult, 1);
    ProgForm().ModalResult = 0;
}

TEST_F(LatinHypercubeRun, AHaltDuringAnErrorMapEndsTheRun)
{
    class HaltOnEvents final : public ProgressView {
    public:
        void Refresh(const TProgress&) override {}
        void ProcessEvents() override
        {
            // Asks for the halt once, at the third call. That call has to come before iteration 1
            // reaches the engine, or the run count checked below would exceed 1.
            if (++events == 3) ProgForm().RequestHalt();
        }
        int events = 0;
    } view;
    test::SetReadGrid(*sim, 60, 70, 30);
    // The correlation stays just under 0.25, the value from which a map is refused; a refusal
    // would end the run before the halt could be tested.
    AddDist(2, false, 0, TDistType::ElevMap, {0.1, 0.2499, 0, 0});
    ProgForm().SetView(&view);
    Run();
    // The view is a local object, so the form must let go of it before the test returns. For the
    // same reason no ASSERT may stand between the two SetView calls: it would return early and
    // leave the pointer dangling.
    ProgForm().SetView(nullptr);
    EXPECT_TRUE(sim->UserStop);
    EXPECT_EQ(engine.Runs.size(), 1u) << "the engine ran an iteration without its map";
    EXPECT_NE(MaskTimes(Log()).find("Run Terminated at <time>"), std::string::npos);
}

TEST_F(LatinHypercubeRun, OutputsAreNumberedFromTheFirstIterationNumber)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    // Iteration k is then numbered 10 + k in the file names and in the log line that starts it, up
    // to 15 for five iterations. The deterministic run keeps the number 0, and the completion
    // lines still count from 1.
    U().GIS_Start_Num = 11;
    Run();
    ASSERT_EQ(engine.Runs.size(), 6u);
    EXPECT_EQ(engine.Runs[0].OutputName, dir.File("0_run.csv") + ", 2050,");
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(engine.Runs[static_cast<size_t>(k)].OutputName, dir.File(std::to_string(10 + k) + "_run.csv") + ", 2050,");
    const std::vector<std::string> log = Lines(Log());
    EXPECT_NE(std::find(log.begin(), log.end(), "Iteration 11 of 15"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Iteration 15 of 15"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Iteration 5 Completed."), log.end());
}

TEST_F(LatinHypercubeRun, AFixedSeedGivesTheSameTablesEveryTime)
{
    AddDist(3, true, 0, TDistType::LogNormal, {0, 0.2, 0, 0});
    AddDist(2, false, 0, TDistType::ElevMap, {0.1, 0.2, 0, 0});
    Run();
    const std::string first = Table();
    engine.Answers = {"run.csv"};
    engine.Runs.clear();
    Run();
    EXPECT_EQ(Table(), first);
    // Two empty tables would also compare equal.
    ASSERT_FALSE(first.empty());
}

TEST_F(LatinHypercubeRun, AnExistingTableIsReplacedOnlyWhenTheUserSaysSo)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    test::WriteFileBytes(dir.File("run_alldata.csv"), "kept");
    // Refusing to overwrite leads to a second dialog, which changes the name of the table alone.
    // The log has its name from the first answer.
    messages.Answers = {MsgAnswer::No};
    engine.Answers = {"run.csv", "other.csv"};
    Run();
    ASSERT_FALSE(sim->UserStop);
    ASSERT_FALSE(messages.Shown.empty());
    EXPECT_EQ(messages.Shown[0].Text, "Overwrite " + dir.File("run_alldata.csv") + "?");
    ASSERT_EQ(engine.Dialogs.size(), 2u);
    EXPECT_EQ(engine.Dialogs[1].Title, "Select AllData Output File");
    EXPECT_EQ(ReadFileBytes(dir.File("run_alldata.csv")), "kept");
    EXPECT_TRUE(fs::exists(dir.File("other_alldata.csv")));
    EXPECT_TRUE(fs::exists(dir.File("run_uncertlog.txt"))) << "the log keeps the base name";
    EXPECT_FALSE(fs::exists(dir.File("other_uncertlog.txt")));

    // Cancelled there, or at the first dialog: a stop.
    engine.Answers = {"run.csv", std::nullopt};
    messages.Answers = {MsgAnswer::No};
    engine.Runs.clear();
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_TRUE(engine.Runs.empty());
    engine.Answers = {std::nullopt};
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_TRUE(engine.Runs.empty());
}

TEST_F(LatinHypercubeRun, ALogThatCannotBeCreatedEndsTheRunBeforeAnyRun)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    // The folder does not exist, so the log cannot be created. As the log is opened before the
    // deterministic run, the engine must not have been called.
    engine.Answers = {"no such folder/run.csv"};
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_TRUE(engine.Runs.empty());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_NE(messages.Shown[0].Text.find("no such folder/run_uncertlog.txt"), std::string::npos)
        << messages.Shown[0].Text;
}

TEST_F(LatinHypercubeRun, AStopInTheDeterministicRunWritesOnlyTheLogHeader)
{
    AddDist(3, false, 0, TDistType::Normal, {1, 0.4, 0, 0});
    engine.StopAtCall = 1;
    Run();
    EXPECT_TRUE(sim->UserStop);
    EXPECT_EQ(engine.Runs.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.File("run_alldata.csv")));
    // The log ends with the blank line that closes its header. A stop this early adds neither the
    // summary of the distributions nor a line about the termination.
    EXPECT_EQ(Lines(Log()).back(), "");
}

TEST_F(LatinHypercubeRun, ASetUpThatCannotRunIsRefusedBeforeAnyRun)
{
    // Each case spoils a valid setup in one way and names the one message it must bring.
    struct Case {
        const char* what;
        std::function<void(LatinHypercubeRun&)> setUp;
        std::string message;
    };
    const std::string oneScenario = "Uncertainty runs must be set up to run one SLR scenario / Protection Scenario only.";
    const std::vector<Case> cases = {
        {"two scenarios", [](LatinHypercubeRun& t) { t.sim->Fixed_Scenarios[5] = true; }, oneScenario},
        {"two protections", [](LatinHypercubeRun& t) { t.sim->Prot_To_Run[2] = true; }, oneScenario},
        {"no scenario", [](LatinHypercubeRun& t) { t.sim->Fixed_Scenarios.fill(false); }, oneScenario},
        {"only a sea-level series",
         [](LatinHypercubeRun& t) {
             // With the fixed scenario off, the series is the single thing left to run, and it
             // still does not count as the one scenario needed.
             t.sim->Fixed_Scenarios.fill(false);
             t.sim->TimeSerSLRs.emplace_back();
             t.sim->TimeSerSLRs.back().RunNow = true;
         },
         oneScenario},
        {"a scenario and a sea-level series",
         [](LatinHypercubeRun& t) {
             t.sim->TimeSerSLRs.emplace_back();
             t.sim->TimeSerSLRs.back().RunNow = true;
         },
         oneScenario},
        {"sea-level rise without custom values",
         [](LatinHypercubeRun& t) { t.AddDist(1, true, 0, TDistType::Normal, {1, 0.2, 0, 0}); },
         "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" as "
         "an uncertainty distribution."},
        {"two distributions of one parameter and site",
         [](LatinHypercubeRun& t) { t.AddDist(4, false, 1, TDistType::Normal, {1, 0.2, 0, 0}); },
         "Distribution NAVD88 - MTL (mult.) (Subsite 1) conflicts with another distribution."},
        {"a tide range after a salt elevation",
         [](LatinHypercubeRun& t) {
             // The list order is the fault here: the salt elevation, parameter 7, comes before the
             // tide range it would be computed from.
             t.U().UseSEGTSlope = true;
             t.AddDist(7, true, 0, TDistType::Normal, {1, 0.2, 0, 0});
             t.AddDist(6, true, 0, TDistType::Normal, {1, 0.2, 0, 0});
         },
         "Uncertainty setup error: When using GT to calculate salt elevations, all GT distributions must be above SE "
         "distributions in the list so they are calculated first."},
        {"an elevation map without an RMSE",
         [](LatinHypercubeRun& t) { t.AddDist(2, false, 0, TDistType::ElevMap, {0, 0.2, 0, 0}); },
         "Distribution DEM Uncertainty (RMSE in m) (Global Subsite)  has an RMSE of 0 m; an elevation uncertainty map "
         "needs an RMSE above 0."},
        {"an elevation map with q = 0.25",
         [](LatinHypercubeRun& t) { t.AddDist(5, false, 0, TDistType::ElevMap, {0.1, 0.25, 0, 0}); },
         "Distribution NAVD88 Uncert Map (RMSE in m) (Global Subsite) : Spatial Correlation Q must be less than 0.25 "
         "and greater than or equal to 0"},
        {"a subsite beyond the subsites",
         [](LatinHypercubeRun& t) { t.AddDist(8, false, 3, TDistType::Normal, {1, 0.2, 0, 0}); },
         "Distribution Marsh Erosion (mult.)) (Subsite 3) refers to subsite 3, but the simulation has 2 subsites."},
        {"a reserved parameter",
         [](LatinHypercubeRun& t) { t.AddDist(24, false, 0, TDistType::Normal, {1, 0.2, 0, 0}); },
         "Parameter number 24 is reserved and has no model value to vary; remove it from the list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new simulation for each case, since SetUp adds to what it finds and the changes of the
        // previous case must not carry over.
        sim = std::make_unique<TQUELM_Simulation>(false);
        engine.Runs.clear();
        engine.Dialogs.clear();
        SetUp();
        // Added before the case makes its change, so that the conflict case can add a second
        // distribution of parameter 4 for subsite 1.
        AddDist(4, false, 1, TDistType::Normal, {1, 0.2, 0, 0});
        c.setUp(*this);
        messages.Shown.clear();
        Run();
        EXPECT_TRUE(sim->UserStop);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Kind, MsgKind::Error);
        EXPECT_EQ(messages.Shown[0].Text, c.message);
        EXPECT_TRUE(engine.Runs.empty());
        // The refusal comes before the first file dialog, so no output name is known and no log is
        // started.
        EXPECT_TRUE(engine.Dialogs.empty());
        EXPECT_FALSE(fs::exists(dir.File("run_uncertlog.txt")));
    }
}

TEST_F(LatinHypercubeRun, CustomSeaLevelRiseIsScaledWhenItIsRun)
{
    // The custom rise takes the place of the fixed scenario; both together would be two scenarios.
    sim->Fixed_Scenarios.fill(false);
    sim->RunCustomSLR = true;
    sim->CustomSLRArray = {0.8};
    AddDist(1, true, 0, TDistType::Normal, {1, 0.2, 0, 0});
    U().Iterations = 2;
    Run();
    ASSERT_FALSE(sim->UserStop);
    const TInputDist& d = *U().DistArray[0];
    // Both iterations scale the original 0.8: a draw of 1.25 gives 1.0, whatever the iteration
    // before it used. Afterwards the array holds 0.8 again.
    EXPECT_EQ(engine.Runs[1].CustomSLR, std::vector<double>{0.8 * d.Draws[0].Value});
    EXPECT_EQ(engine.Runs[2].CustomSLR, std::vector<double>{0.8 * d.Draws[1].Value});
    EXPECT_EQ(sim->CustomSLRArray, std::vector<double>{0.8});
}

}  // namespace
}  // namespace quelm

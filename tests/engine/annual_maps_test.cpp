// The rasters that change during a run: the yearly dike and salinity
// rasters, the question about a constant salinity raster, and the
// storm-surge rasters stepped up their series as the sea rises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::TempDir;
using test::WriteAsc;

// A site of rows x cols read cells of 10 m: marsh at 0.5 m, the ocean in the
// first column (untracked at optimisation level 2), no dikes, raster output
// sites 1 and 2.
struct YearSite {
    TempDir dir;
    TQUELM_Simulation sim{false};
    int rows, cols;

    YearSite(int rows_, int cols_, int rescale = 1, uint16_t level = 2) : rows(rows_), cols(cols_)
    {
        std::vector<double> nwi(n(), 8), elev(n(), 0.5), ros(n(), 1);
        for (int r = 0; r < rows; ++r) {
            nwi[static_cast<size_t>(r * cols)] = 19;
            elev[static_cast<size_t>(r * cols)] = -2;
            ros[static_cast<size_t>(r * cols + cols - 1)] = 2;
        }
        WriteAsc(dir.File("nwi.asc"), rows, cols, nwi);
        WriteAsc(dir.File("elev.asc"), rows, cols, elev);
        WriteAsc(dir.File("slope.asc"), rows, cols, std::vector<double>(n(), 0));
        WriteAsc(dir.File("dikes.asc"), rows, cols, std::vector<double>(n(), 0));
        WriteAsc(dir.File("ros.asc"), rows, cols, ros);
        sim.NWIFileN = dir.File("nwi.asc");
        sim.ElevFileN = dir.File("elev.asc");
        sim.SLPFileN = dir.File("slope.asc");
        sim.DikFileN = dir.File("dikes.asc");
        sim.ROSFileN = dir.File("ros.asc");
        sim.OptimizeLevel = level;
        sim.Site.GlobalSite.NAVD88MTL_correction = 0.25;
        test::SetReadGrid(sim, rows, cols, 10, rescale);
    }
    size_t n() const { return static_cast<size_t>(rows) * static_cast<size_t>(cols); }
    // A raster of the read grid that holds v everywhere but the given cells.
    void Raster(const std::string& name, double v, std::vector<std::pair<size_t, double>> cells = {})
    {
        std::vector<double> values(n(), v);
        for (const auto& [i, x] : cells) values[i] = x;
        WriteAsc(dir.File(name), rows, cols, values);
    }
    void Read()
    {
        sim.NumMMEntries = 0;
        ASSERT_TRUE(sim.MakeDataFile(false, "", ""));
    }
    bool AtYear(int32_t year)
    {
        sim.Year = year;
        return sim.CheckForAnnualMaps();
    }
    // Every run cell's dike flag, row by row.
    std::vector<std::string> Dikes()
    {
        std::vector<std::string> out;
        for (int r = 0; r < sim.Site.RunRows; ++r) {
            std::string line;
            for (int c = 0; c < sim.Site.RunCols; ++c) line += sim.RetA(r, c).ProtDikes ? 'D' : '.';
            out.push_back(line);
        }
        return out;
    }
};

using Rows = std::vector<std::string>;

TEST(YearlyDikes, ARasterChangesItsCellInItsYearAndNothingElse)
{
    YearSite s(3, 4);
    s.sim.StormFileN = s.dir.File("surge00_010.asc");
    s.Raster("surge00_010.asc", 1.5);
    s.Raster("surge00_100.asc", 2.5);
    s.Read();
    s.Raster("dikes2050.asc", 0, {{6, 1}});  // row 1, column 2
    const MapBoolean ros = s.sim.ROSArray;
    const auto storm = s.sim.SSRasters;
    const auto stormSLR = s.sim.SS_SLR;

    ASSERT_TRUE(s.AtYear(2040));
    EXPECT_EQ(s.Dikes(), (Rows{"....", "....", "...."}));
    ASSERT_TRUE(s.AtYear(2050));
    EXPECT_EQ(s.Dikes(), (Rows{"....", "..D.", "...."}));
    ASSERT_TRUE(s.AtYear(2075)) << "a year without a raster leaves the cells as they are";
    EXPECT_EQ(s.Dikes(), (Rows{"....", "..D.", "...."}));
    // The yearly pass reads only the dikes: the raster output sites and the
    // storm-surge state stay as the run holds them.
    EXPECT_EQ(s.sim.ROSArray, ros);
    EXPECT_EQ(s.sim.SSRasters, storm);
    EXPECT_EQ(s.sim.SS_SLR, stormSLR);
    EXPECT_EQ(s.sim.Site.MaxROS, 2);

    YearSite off(3, 4);
    off.sim.IncludeDikes = false;
    off.Read();
    off.Raster("dikes2050.asc", 1);
    ASSERT_TRUE(off.AtYear(2050));
    EXPECT_EQ(off.Dikes(), (Rows{"....", "....", "...."})) << "dikes not included: no yearly raster";
}

TEST(YearlyDikes, ACoarsenedGridStaysAlignedToItsLastRow)
{
    // 7 x 5 read cells by 3: run rows of 1, 3 and 3 read rows, run columns
    // of 3 and 2. Only the last read cell of the raster is diked.
    YearSite s(7, 5, 3);
    s.Read();
    s.Raster("dikes2050.asc", 0, {{34, 1}});
    ASSERT_TRUE(s.AtYear(2050));
    EXPECT_EQ(s.Dikes(), (Rows{"..", "..", ".D"}));
}

TEST(YearlySalinity, ReplacesTheFirstSalinityAndResetsTheFlowsRetention)
{
    YearSite s(2, 3, 1, 0);
    s.Raster("sal.asc", 10);
    s.sim.SalFileN = s.dir.File("sal.asc");
    s.Read();
    s.Raster("sal2030.asc", 12, {{4, 17}});
    s.sim.FWFlows.push_back(std::make_unique<TFWFlow>());
    s.sim.FWFlows[0]->RetentionInitialized = true;

    MessageRecorder messages;
    ASSERT_TRUE(s.AtYear(2030));
    EXPECT_FLOAT_EQ(s.sim.RetA(0, 1).Sal[0], 12);
    EXPECT_FLOAT_EQ(s.sim.RetA(1, 1).Sal[0], 17);
    EXPECT_FALSE(s.sim.FWFlows[0]->RetentionInitialized);
    EXPECT_TRUE(messages.Shown.empty());

    // 2040 has no raster: the question, each step. Going on keeps the
    // salinities; No stops the run at its next progress check.
    s.sim.FWFlows[0]->RetentionInitialized = true;
    ASSERT_TRUE(s.AtYear(2040));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Kind, MsgKind::Warning);
    EXPECT_EQ(messages.Shown[0].Text,
              "Warning! Are you sure you want to run this QUELM simulation with a constant salinity raster?");
    EXPECT_FLOAT_EQ(s.sim.RetA(1, 1).Sal[0], 17);
    EXPECT_TRUE(s.sim.FWFlows[0]->RetentionInitialized);
    messages.Answers.push_back(MsgAnswer::No);
    ASSERT_TRUE(s.AtYear(2050));
    EXPECT_FALSE(ProgForm().Update2Gages(50, 0));
    EXPECT_EQ(messages.Shown.size(), 2u);

    // A salinity workbook has no yearly rasters and asks nothing.
    s.sim.SalFileN = s.dir.File("stations.xlsx");
    ASSERT_TRUE(s.AtYear(2060));
    EXPECT_EQ(messages.Shown.size(), 2u);
}

TEST(YearlySalinity, ARunWithoutAPersonGoesOn)
{
    YearSite s(2, 3, 1, 0);
    s.Raster("sal.asc", 10);
    s.sim.SalFileN = s.dir.File("sal.asc");
    s.Read();
    ASSERT_TRUE(s.AtYear(2040));  // the headless messenger answers Yes
    EXPECT_TRUE(ProgForm().Update2Gages(50, 0));
}

// Storm rasters of constant levels per file: the base rasters at 1.0 m, each
// raster of the 10-year series at 1 m plus its rise.
struct StormSeries : YearSite {
    explicit StormSeries(std::vector<int> inches, int rescale = 1) : YearSite(2, 3, rescale)
    {
        Raster("surge00_010.asc", 1.0);
        Raster("surge00_100.asc", 2.0);
        for (int in : inches) Raster(Name(in), 1.0 + in * 0.0254);
        sim.StormFileN = dir.File("surge00_010.asc");
        Read();
    }
    static std::string Name(int inches)
    {
        return "surge" + std::string(inches < 10 ? "0" : "") + std::to_string(inches) + "_010.asc";
    }
    // Steps to a rise of Rise m above time zero.
    void Step(double Rise)
    {
        sim.Site.GlobalSite.T0SLR = 0.3;
        sim.Site.GlobalSite.NewSL = 0.3 + Rise;
        ASSERT_TRUE(AtYear(2050));
    }
    // The level of the raster in slot k (0, 1) at run cell i, m above the datum.
    double Level(size_t k, size_t i) { return WordToFloat(sim.SSRasters[0][k].at(i)) + 0.25; }
};

TEST(StormStepping, SlotsFollowTheRise)
{
    struct Case {
        const char* what;
        std::vector<int> inches;  // rasters of the series besides the base one
        std::vector<double> rises;
        std::array<double, 2> slr;
        int lastInches;
        bool stepping;
    };
    const Case cases[] = {
        {"0.2 m in one step fills both slots", {6, 12}, {0.2}, {0.3048, 0.1524}, 12, true},
        {"0.05 m, then 0.10 m", {6, 12, 18}, {0.05, 0.10}, {0, 0.3048}, 12, true},
        {"a missing raster is stepped over", {12, 24}, {0.05}, {0, 0.3048}, 12, true},
        {"without a 12-inch raster nothing steps", {6}, {0.2}, {0, -1}, 0, false},
        {"a sea that does not rise steps nothing", {6, 12}, {0, -0.1}, {0, -1}, 0, true},
        {"beyond the last raster the slots stay", {6, 12}, {0.2, 0.4, 0.9}, {0.3048, 0.1524}, 12, true},
    };
    for (const Case& c : cases) {
        StormSeries s(c.inches);
        for (double rise : c.rises) s.Step(rise);
        for (size_t k = 0; k < 2; ++k) EXPECT_NEAR(s.sim.SS_SLR[0][k], c.slr[k], 1e-12) << c.what << ", slot " << k + 1;
        EXPECT_EQ(s.sim.SS_Raster_SLR[0], c.stepping) << c.what;
        EXPECT_EQ(s.sim.SSFilen[0], s.dir.File(c.lastInches ? StormSeries::Name(c.lastInches) : "surge00_010.asc"))
            << c.what;
        for (size_t k = 0; k < 2; ++k) {
            if (c.slr[k] >= 0) {
                EXPECT_NEAR(s.Level(k, 1), 1.0 + c.slr[k], 1e-3) << c.what << ", slot " << k + 1;
            }
        }
        // The 100-year series has no raster above its base.
        EXPECT_EQ(s.sim.SS_SLR[1], (std::array<double, 2>{0, -1})) << c.what;
    }
}

TEST(StormStepping, RisesOfAHundredInchesAndMore)
{
    // A run that has stepped up to 96 inches.
    StormSeries s({96, 102, 108});
    s.sim.SS_Raster_SLR[0] = true;
    s.sim.SSFilen[0] = s.dir.File(StormSeries::Name(96));
    s.sim.SS_SLR[0] = {90 * 0.0254, 96 * 0.0254};
    s.Step(2.5);
    EXPECT_EQ(s.sim.SSFilen[0], s.dir.File("surge102_010.asc"));
    EXPECT_DOUBLE_EQ(s.sim.SS_SLR[0][0], 102 * 0.0254);
    s.Step(2.6);
    EXPECT_EQ(s.sim.SSFilen[0], s.dir.File("surge108_010.asc"));
    EXPECT_DOUBLE_EQ(s.sim.SS_SLR[0][1], 108 * 0.0254) << "the rise of the name, all three digits";
    EXPECT_NEAR(s.Level(1, 2), 1.0 + 108 * 0.0254, 1e-3);
}

TEST(StormStepping, EveryCellGetsTheDatumCorrectionItsBaseLevelGot)
{
    // Column 0 is ocean, an untracked template cell at optimisation level 2:
    // its stepped level is corrected like its base level.
    StormSeries s({6, 12});
    s.Step(0.05);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(WordToFloat(s.sim.SSRasters[0][0][i]), 1.0 - 0.25, 1e-3) << i;
        EXPECT_NEAR(WordToFloat(s.sim.SSRasters[0][1][i]), 1.1524 - 0.25, 1e-3) << i;
    }

    // With a datum raster each read cell takes its own correction.
    StormSeries v({6, 12});
    v.Raster("vd.asc", 0.4, {{0, 0.1}, {5, -0.3}});
    v.sim.VDFileN = v.dir.File("vd.asc");
    v.Read();
    v.Step(0.05);
    const double vd[6] = {0.1, 0.4, 0.4, 0.4, 0.4, -0.3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(WordToFloat(v.sim.SSRasters[0][0][i]), 1.0 - vd[i], 1e-3) << i;
        EXPECT_NEAR(WordToFloat(v.sim.SSRasters[0][1][i]), 1.1524 - vd[i], 1e-3) << i;
    }
}

TEST(StormStepping, ACoarsenedGridStaysAlignedToItsLastRow)
{
    // 7 x 5 read cells by 3 (run cells of 1, 3, 3 rows and 3, 2 columns): the
    // 6-inch raster has a level only in the last read cell, which falls in
    // run cell (2, 1).
    YearSite s(7, 5, 3);
    s.Raster("surge00_010.asc", 1.0);
    s.Raster("surge00_100.asc", 2.0);
    s.Raster("surge06_010.asc", -9999, {{34, 1.5}});
    s.Raster("surge12_010.asc", 1.3);
    s.sim.StormFileN = s.dir.File("surge00_010.asc");
    s.Read();
    s.sim.Site.GlobalSite.NewSL = 0.05;
    ASSERT_TRUE(s.AtYear(2050));
    const MapWord& slot2 = s.sim.SSRasters[0][1];
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(slot2[i], i == 5 ? FloatToWord(1.25) : 0) << i;
}

TEST(StormStepping, AReadingWithoutStormRastersKeepsNoneOfAnEarlierOne)
{
    StormSeries s({6, 12});
    ASSERT_EQ(s.sim.UseSSRaster, (std::array<bool, 2>{true, true}));
    s.sim.StormFileN.clear();
    s.Read();
    EXPECT_EQ(s.sim.UseSSRaster, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(s.sim.SS_Raster_SLR, (std::array<bool, 2>{false, false}));
}

TEST(StormNames, ARunRefusesANameOutOfPatternBeforeReadingAnything)
{
    struct Case {
        const char* name;
        const char* problem;  // empty when the name is good
    };
    const Case cases[] = {
        {"surge00_010.asc", ""},
        {"surge00_100.QUB", ""},
        {"s_010.asc", "Expect 00 prior to storm return characters to reflect zero SLR in base file"},
        {"010", "Expect 00 prior to storm return characters to reflect zero SLR in base file"},
        {"runs.v2/surge", "Expect 100 or 010 as last three characters of file name to denote storm return"},
        {"surgeAB_010.asc", "Expect 00 prior to storm return characters to reflect zero SLR in base file"},
        {"surge00_020.asc", "Expect 100 or 010 as last three characters of file name to denote storm return"},
    };
    for (const Case& c : cases) {
        YearSite s(2, 3);
        s.sim.StormFileN = c.name;
        const std::vector<std::string> problems = s.sim.ModelProblems();
        if (*c.problem == 0) {
            EXPECT_TRUE(problems.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_EQ(problems[0], "Storm surge raster (StormFileN) \"" + std::string(c.name) + "\": " + c.problem +
                                   " (for example surge00_010.asc and surge00_100.asc).");
        MessageRecorder messages;
        EXPECT_FALSE(s.sim.CheckValidQUELM()) << c.name;
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Text, problems[0]);
        // The reading pass, reached another way, refuses it too.
        EXPECT_THROW(s.Read(), QuelmError) << c.name;
    }
}

}  // namespace
}  // namespace quelm

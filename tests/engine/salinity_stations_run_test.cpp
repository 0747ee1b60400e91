// Salinities from a station spreadsheet: the low-tide salinity of the first
// flow's cells below the salt boundary, interpolated between the stations
// for the year's flow and sea-level rise, at time zero and in every step.
//
// The site: one row of ten 30 m cells of regularly flooded marsh at 0.2 m,
// the flow over the first nine. Two stations on the row, at grid column 2
// and column 6 (half a cell down); records for a flow of 10 m3/s at a rise of
// 0 m (30 and 10 ppt) and 2 m (34 and 18 ppt), so at a rise of r m the
// stations hold 30 + 2 r and 10 + 4 r. Between the stations a cell takes
// them weighted by its distance to the other station's perpendicular; outside
// them the nearer station's:
//   column  0..2  3             4          5             6..
//           s1    .75 s1+.25 s2 (s1+s2)/2  .25 s1+.75 s2 s2
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"
#include "platform/spreadsheet/workbook.h"
#include "support/map_cells.h"
#include "support/site_rasters.h"
#include "support/step_recorder.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MapCells;
using test::StepRecorder;

constexpr int32_t Marsh = 7;

void WriteStations(const std::string& FileN, double Flow = 10, double Offset = 0)
{
    Workbook book;
    Worksheet& s = book.AddSheet("Stations");
    s.SetCell(2, 1, 2.0);
    for (int i = 0; i < 2; ++i) {
        s.SetCell(i + 4, 2, (2 + 4 * i) * 30.0);  // easting of grid column 2 and 6
        s.SetCell(i + 4, 3, 15.0);                // northing of grid row 0.5 of 1
    }
    Worksheet& r = book.AddSheet("Salinities");
    const double records[2][4] = {{0, Flow, 30 + Offset, 10 + Offset}, {2, Flow, 34 + Offset, 18 + Offset}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c) r.SetCell(i + 2, c + 1, records[i][c]);
    book.Save(SpreadsheetTargetFor(FileN));
}

std::array<double, 10> ByHand(double r)
{
    const double s1 = 30 + 2 * r, s2 = 10 + 4 * r;
    return {s1, s1, s1, 0.75 * s1 + 0.25 * s2, 0.5 * (s1 + s2), 0.25 * s1 + 0.75 * s2, s2, s2, s2, s2};
}

// The first flow: columns 0..8 (read-grid points, X = column; the cells on
// its right edge, column 9, lie outside).
std::unique_ptr<TFWFlow> NineColumnFlow()
{
    auto f = std::make_unique<TFWFlow>();
    f->Name = "Creek";
    f->ExtentOnly = true;
    f->MeanFlow = {{2000, 10}};
    f->SavePoly->SetPoints({{-1, -1}, {9, -1}, {9, 1}, {-1, 1}});
    f->ScalePoly = f->SavePoly;
    return f;
}

struct StationRow {
    MapCells m{1, 10, 30};
    TQUELM_Simulation& sim = m.sim;
    std::string file = m.dir.File("stations.XLSX");

    StationRow()
    {
        WriteStations(file);
        sim.SalFileN = file;
        sim.FWFlows.push_back(NineColumnFlow());
        TSubSite& g = sim.Site.GlobalSite;
        g.NWI_Photo_Date = 2000;
        g.SaltElev = 0.9;
        sim.Year = 2000;
        for (int c = 0; c < 10; ++c) {
            CompressedCell cell = m.Cell(Marsh, 0.2f);
            cell.Sal = {-999, 1, 2, 3};
            cell.SalHeightMLLW = 0.125f;
            m.Set(0, c, cell);
        }
    }
    float Low(int c) { return sim.RetA(0, c).Sal[0]; }
};

TEST(SalinityStations, LowTideSalinityOfTheFirstFlowsCellsBelowTheSaltBoundary)
{
    StationRow s;
    // Column 7 lies at 0.8 m, under the 0.9 m salt boundary; column 8 too,
    // but its slope puts the middle of the cell at 0.8 + 30 x 0.5 x 0.01 = 0.95 m.
    CompressedCell c7 = s.m.Cell(Marsh, 0.8f);
    s.m.Set(0, 7, c7);
    c7.TanSlope = 0.01f;
    s.m.Set(0, 8, c7);
    ASSERT_TRUE(s.sim.CalcSalinity(true, true));
    const auto expected = ByHand(0);
    for (int c = 0; c < 8; ++c) EXPECT_NEAR(s.Low(c), expected[static_cast<size_t>(c)], 1e-5) << "column " << c;
    EXPECT_EQ(s.Low(8), -999);
    EXPECT_EQ(s.Low(9), -999);  // outside the flow
    for (int c : {0, 4, 9}) {
        const CompressedCell cell = s.sim.RetA(0, c);
        EXPECT_EQ(cell.Sal[1], 1);
        EXPECT_EQ(cell.Sal[3], 3);
        EXPECT_EQ(cell.SalHeightMLLW, 0.125f);
    }
    // Statistics of time zero: every cell with a salinity counts at low tide.
    const TSalStats& st = s.sim.Categories.Cats[Marsh].SalinityStats;
    EXPECT_TRUE(s.sim.Init_SalStats);
    EXPECT_EQ(st.N[0], 8);
    EXPECT_DOUBLE_EQ(st.Mean[0], (30 * 3 + 25 + 20 + 15 + 10 + 10) / 8.0);
    EXPECT_EQ(st.N[1], 0);
}

TEST(SalinityStations, TheRiseIsTheSeaStationsSubsiteRiseLessItsUplift)
{
    StationRow s;
    // The last station lies in column 6: its uplift of -0.4 cm/yr adds 0.2 m
    // to the subsite's 0.5 m over 50 years.
    CompressedCell sea = s.sim.RetA(0, 6);
    sea.Uplift = -0.4f;
    s.m.Set(0, 6, sea);
    s.sim.Site.GlobalSite.Norm = 50;
    s.sim.Year = 2050;
    ASSERT_TRUE(s.sim.CalcSalinity(false, false));
    EXPECT_NEAR(s.Low(4), ByHand(0.7)[4], 1e-5);
    EXPECT_FALSE(s.sim.Init_SalStats);  // only time zero derives statistics
}

TEST(SalinityStations, TheTableIsReadAtTimeZeroAndKeptForTheRun)
{
    StationRow s;
    ASSERT_TRUE(s.sim.CalcSalinity(true, true));
    WriteStations(s.file, 10, 1);  // every salinity 1 ppt higher
    ASSERT_TRUE(s.sim.CalcSalinity(false, false));
    EXPECT_NEAR(s.Low(4), 20, 1e-5);
    ASSERT_TRUE(s.sim.CalcSalinity(true, true));
    EXPECT_NEAR(s.Low(4), 21, 1e-5);
}

TEST(SalinityStations, AFlowWithoutStationRecordsIsRefused)
{
    StationRow s;
    s.sim.FWFlows[0]->MeanFlow = {{2000, 12}};
    try {
        s.sim.CalcSalinity(true, true);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Salinity Excel flows and QUELM freshwater mean flow do not match.");
    }
    s.sim.FWFlows[0]->MeanFlow.clear();
    EXPECT_THROW(s.sim.CalcSalinity(true, true), QuelmError);
}

// The same row as a run: the sea rises 1 m from 2000 to 2100 in 25-year
// steps, and every step's salinities follow the rise.
TEST(SalinityStations, EveryStepOfARunInterpolatesForItsRise)
{
    test::TempDir dir;
    TQUELM_Simulation sim(false);
    std::vector<double> codes(10, 8), elev(10, 0.2), slope(10, 0);
    test::WriteAsc(dir.File("nwi.asc"), 1, 10, codes, 30);
    test::WriteAsc(dir.File("dem.asc"), 1, 10, elev, 30);
    test::WriteAsc(dir.File("slope.asc"), 1, 10, slope, 30);
    WriteStations(dir.File("stations.xls"));
    sim.NWIFileN = dir.File("nwi.asc");
    sim.ElevFileN = dir.File("dem.asc");
    sim.SLPFileN = dir.File("slope.asc");
    sim.SalFileN = dir.File("stations.xls");
    sim.OutputFileN = dir.File("out.csv");
    test::SetReadGrid(sim, 1, 10, 30);
    TSubSite& g = sim.Site.GlobalSite;
    g.NWI_Photo_Date = g.DEM_date = 2000;
    g.GTideRange = 1;
    g.SaltElev = 0.9;
    sim.FWFlows.push_back(NineColumnFlow());
    sim.Complete_RunRec = false;
    sim.IPCC_Scenarios.fill(false);
    sim.IPCC_Estimates.fill(false);
    sim.Prot_To_Run = {true, false, false};
    TTimeSerSLR& series = sim.TimeSerSLRs.emplace_back();
    series.BaseYear = 2000;
    series.SLRArr = {{2100, 1.0}};

    StepRecorder rec(sim);
    std::vector<double> rises;
    rec.OnPause = [&](TQUELM_Simulation& s, const std::string& title) {
        const double r = title.rfind("Map at Year ", 0) == 0 ? s.Site.GlobalSite.Norm * 0.01 : 0;
        rises.push_back(r);
        const auto expected = ByHand(r);
        for (int c = 0; c < 9; ++c)
            EXPECT_NEAR(s.RetA(0, c).Sal[0], expected[static_cast<size_t>(c)], 1e-4) << title << " column " << c;
        EXPECT_EQ(s.RetA(0, 9).Sal[0], -999) << title;
    };
    sim.ExecuteRun();
    EXPECT_FALSE(sim.UserStop);
    ASSERT_EQ(rises.size(), 6u);  // the initial elevations, time zero and four steps
    EXPECT_NEAR(rises.back(), 1.0, 1e-9);
    EXPECT_EQ(sim.Categories.Cats[Marsh].SalinityStats.N[0], 9);
}

}  // namespace
}  // namespace quelm

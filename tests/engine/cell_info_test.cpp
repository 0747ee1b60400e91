// The texts of the map window's hover, compared whole on fixture cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/infrastructure.h"
#include "engine/cell_info.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using Lines = std::vector<std::string>;
using test::MapCells;

// Builds a small map and compares the hover texts made from its cells, sites, freshwater flows and
// infrastructure records. Most tests start from one fixture with a fully filled cell, then switch
// inputs on or off to see lines appear, change or drop out. Where a test adds a polygon, it runs
// ScaleCalcs before asking for the text. The infrastructure test needs no map and fills its
// records directly.
constexpr int32_t InlandFresh = 4, Swamp = 2;

// A map of 3 x 4 cells of 30 m with one cell that has a value for every line.
struct InfoMap {
    // Members are initialised in the order of declaration, so map has to stand before sim, which
    // is a reference into it.
    MapCells map{3, 4, 30};
    TQUELM_Simulation& sim = map.sim;
    InfoMap()
    {
        CompressedCell c;
        c.Cats = {InlandFresh, Swamp, NoCategory};
        c.Widths = {20, 10, 0};
        c.MinElevs = {0.625f, 1.5f, 999};
        c.Pw = 12.5f;
        c.WPErosion = 0.002f;
        c.ProtDikes = c.ElevDikes = true;
        c.TanSlope = 0.1f;
        c.MaxFetch = 3.75f;
        // The second value, -999, means no value: the expected text has lines for 5, 12.5 and 30
        // and none for this one.
        c.Sal = {5, -999, 12.5f, 30};
        c.Uplift = 0.3f;
        c.ErosionLoss = 1.5f;
        // More digits than the text shows: the expected line rounds it to -0.1235.
        c.MTLminusNAVD = -0.1234567f;
        c.D2MLLW = 150;
        c.ProbSAV = 0.25f;
        map.Set(1, 2, c);
        sim.Site.GlobalSite.InlandFreshAccr = 2.5;
        sim.Site.GlobalSite.SwampAccr = 1.25;
        sim.UpliftFileN = "uplift.asc";
        sim.FWFlows.push_back(std::make_unique<TFWFlow>());
        const size_t cells = 12;
        // Both storms are switched on, and each raster gets one word per cell, 3 * 4 = 12. The
        // first index picks the storm, so the all-zero raster belongs to Storm 1 and the 1.234 one
        // to Storm 2.
        sim.UseSSRaster = {true, true};
        sim.SSRasters[0][0].assign(cells, 0);  // stored as 0: -10 m, no data
        sim.SSRasters[1][0].assign(cells, FloatToWord(1.234));
    }
};

TEST(CellInfo, CellAttributesListEveryValueTheCellHas)
{
    InfoMap m;
    // The arguments are row, then column. Comparing whole vectors fixes the order and number of
    // lines too, so the third slot, with NoCategory and width 0, must add nothing.
    EXPECT_EQ(CellAttributeLines(m.sim, 1, 2),
              (Lines{"Width Inland-Fresh Marsh 20m", "Width Swamp 10m", "MinElev Inland-Fresh Marsh 0.625m",
                     "MinElev Swamp 1.5m", "-------------------", "Wave Power 12.5 W/m",
                     "Wave Erosion Rate 0.002 m/yr", "-------------------", "Storm 1: NO DATA", "Storm 2: 1.234",
                     "Sal. MLLW (ppt)  5", "Sal. MHHW (ppt)  12.5", "Sal. 30D (ppt)  30", "DIKE ELEVATION 2.125",
                     "Max Fetch 3.75 km", "Fresh Accr 2.5 mm/yr", "Swamp Accr 1.25 mm/yr", "Uplift 0.3 cm/yr",
                     "Marsh or Swamp Erosion Loss 1.5 m", "MTL-NAVD88 -0.1235 m", "D2MLLW 150 m",
                     "ProbSAV 0.25 frac"}));
    // A cell as read: its one slot, the separator and the datum correction.
    m.sim.UseSSRaster = {false, false};
    m.sim.UpliftFileN.clear();
    m.sim.FWFlows.clear();
    // The last argument is the decimal mark. It does not show here, as 30, 1 and 0 have no
    // fraction.
    EXPECT_EQ(CellAttributeLines(m.sim, 0, 0, ","),
              (Lines{"Width Undeveloped Dry Land 30m", "MinElev Undeveloped Dry Land 1m", "-------------------",
                     "MTL-NAVD88 0 m"}));
}

TEST(CellInfo, PointerLabels)
{
    InfoMap m;
    // X is the column and Y the row, the reverse of the argument order. Elevation and category are
    // both those of the cell's first slot.
    const PointerLabels l = CellPointerLabels(m.sim, 1, 2, ",");
    EXPECT_EQ(l.X, "X 2");
    EXPECT_EQ(l.Y, "Y 1");
    EXPECT_EQ(l.Elev, "Elev: 0,625");
    EXPECT_EQ(l.Category, "Inland-Fresh Marsh");
    // A blank cell still has an elevation label, here rounded to eight decimals and with the
    // default decimal point.
    m.map.Set(0, 0, m.map.Cell(NoCategory, 0.123456789f));
    EXPECT_EQ(CellPointerLabels(m.sim, 0, 0).Elev, "Elev: 0.12345679");
    EXPECT_EQ(CellPointerLabels(m.sim, 0, 0).Category, "Blank");
}

TEST(CellInfo, SubSiteAttributes)
{
    InfoMap m;
    TSubSite& g = m.sim.Site.GlobalSite;
    g.Description = "Bay";
    g.NWI_Photo_Date = 2010;
    g.DEM_date = 2011;
    g.Direction_OffShore = WaveDirection::Westerly;
    g.NAVD88MTL_correction = 0.125;
    g.GTideRange = 1.5;
    g.SaltElev = 1.75;
    // The first flag replaces the regularly flooded rate with the model text, while the three
    // rates whose flags are false are printed as numbers.
    g.UseAccrModel = {true, false, false, false};
    g.FixedIrregFloodAccr = 3.5;
    g.Fixed_TF_Beach_Sed = 0.123456789;
    g.FixedTideFreshAccr = 4;
    g.MangroveAccr = 7;
    g.TSwampAccr = 1.1;
    g.MarshErosion = 1.23456789;
    g.Use_Preprocessor = true;
    // No subsite exists yet, so the cell falls back to the global site. The 2.5 and 1.25 rates
    // come from the fixture, and the erosion rates left unset print as 0.
    EXPECT_EQ(SubSiteAttributeLines(m.sim, 1, 2),
              (Lines{"** GLOBAL SITE ** ", "Desc: Bay", "NWI Date: 2010", "DEM Date: 2011", "DirOffShore: Westerly",
                     "MTL-NAVD88 (m): 0.125", "GT Tide Range: 1.5", "Salt Elev. (m): 1.75",
                     "Reg Flood -- DYNAMIC ACCR. MODEL", "IrregFloodAccrete (mm/yr): 3.5",
                     "Beach_Sed (mm/yr): 0.12345679", "Tidal Fresh Accrete (mm/yr): 4",
                     "Inland Fresh Accrete (mm/yr): 2.5", "Mangrove Accrete (mm/yr): 7", "Swamp Accrete (mm/yr): 1.25",
                     "TSwamp Accrete (mm/yr): 1.1", "MarshErosion (m/yr): 1.2345679", "SwampErosion (m/yr): 0",
                     "TFlatErosion (m/yr): 0", "** ELEV. PREPROCESSOR USED **"}));

    // A cell inside a subsite polygon, without an uplift file.
    TSubSite& s = m.sim.Site.AddSubSite();
    s.Description = "North";
    // Reaches from -1 to 5 both ways, so it surrounds the whole grid of 3 x 4 cells.
    s.SavePoly->SetPoints({{-1, -1}, {5, -1}, {5, 5}, {-1, 5}});
    s.UseAccrModel = {false, true, true, true};
    m.sim.ScaleCalcs();
    m.sim.UpliftFileN.clear();
    const Lines lines = SubSiteAttributeLines(m.sim, 1, 2);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[0], "-- subsite --");
    EXPECT_EQ(lines[1], "Desc: North");
    // Without an uplift file a historic trend line comes in at index 8 and moves the accretion
    // lines down by one: the regularly flooded line, at 8 in the global text, is now at 9.
    EXPECT_EQ(lines[8], "Hist.trend (mm/yr): 0");
    EXPECT_EQ(lines[9], "RegFloodAccrete (mm/yr): 0");
    EXPECT_EQ(lines[10], "Irreg Flood -- DYNAMIC ACCR. MODEL");
    EXPECT_EQ(lines[12], "T.Flat -- DYNAMIC ACCR. MODEL");
    EXPECT_EQ(lines[13], "Tidal Fresh -- DYNAMIC ACCR. MODEL");
}

TEST(CellInfo, SalinityInfoByFlow)
{
    InfoMap m;
    TFWFlow& flow = *m.sim.FWFlows[0];
    flow.Name = "Creek";
    flow.SavePoly->SetPoints({{-1, -1}, {2, -1}, {2, 5}, {-1, 5}});  // columns 0 and 1
    m.sim.ScaleCalcs();
    // Replaces the river distance calculation with a fixed answer, whatever cell and flow are
    // asked for. The inner function holds its own copy of km, so it outlives the call that made
    // it.
    const auto at = [](double km) { return [km](int32_t, int32_t, int32_t) { return km; }; };

    EXPECT_EQ(SalinityInfoLines(m.sim, 1, 3, at(1.27)), (Lines{"", "No Freshwater Influence"}));
    EXPECT_EQ(SalinityInfoLines(m.sim, 1, 0, at(1.27)), (Lines{"", "FWFlow Name Creek", "  Salinity Not Initialized"}));
    // The tables are still empty at this point, so the expected text shows that the extent-only
    // note wins over the one for uninitialised salinity.
    flow.ExtentOnly = true;
    EXPECT_EQ(SalinityInfoLines(m.sim, 1, 0, at(1.27)),
              (Lines{"", "FWFlow Name Creek", "  Freshwater Extent Defined Only"}));
    flow.ExtentOnly = false;

    // Tables of 10 segments: segment 12 lies beyond them and is not read.
    const size_t mllw = SalIndex(TideMLLW);
    // Gives every per-segment table the same length, with 7 cells in each segment and zeros
    // elsewhere, so one segment number is valid in all of them or in none.
    const auto size = [&](size_t n) {
        flow.NumCells.assign(n, 7);
        flow.FTables.assign(n, TFTable{});
        for (auto* t : {&flow.RetTime, &flow.WaterZ, &flow.XS_Salinity})
            for (auto& v : *t) v.assign(n, 0);
    };
    size(10);
    EXPECT_EQ(SalinityInfoLines(m.sim, 1, 0, at(1.27)),
              (Lines{"", "FWFlow Name Creek", "RiverKM 1.27", "RSeg 12", SegmentBeyondTables, ""}));
    size(20);
    flow.RetTime[mllw][12] = 0.5f;
    flow.WaterZ[mllw][12] = -0.25f;
    flow.XS_Salinity[mllw][12] = 17.5f;
    flow.FTables[12].fill(250);
    // The salt wedge height belongs to the cell, not to the flow's tables, so the cell is copied,
    // changed and set back on the map.
    CompressedCell c = m.sim.RetA(1, 0);
    c.SalHeightMLLW = -1.5f;
    m.map.Set(1, 0, c);
    EXPECT_EQ(SalinityInfoLines(m.sim, 1, 0, at(1.27)),
              (Lines{"", "FWFlow Name Creek", "RiverKM 1.27", "RSeg 12", "RetTime MLLW 0.5", "WaterZ MLLW -0.25",
                     "SaltWedge Z MLLW -1.5", "-- Vol Below MLLW 250", "-- SegSalin MLLW 17.5", "Seg N Cells 7",
                     ""}));
    // A segment is a tenth of a kilometre, counted from 0 and rounded down: 1.27 km gives 12.7,
    // hence 12, and 0.05 km gives 0.
    EXPECT_EQ(RiverSegment(1.27), 12);
    EXPECT_EQ(RiverSegment(0.05), 0);
}

TEST(CellInfo, InfrastructureBoxes)
{
    TQUELM_Simulation sim(false);
    TRoadInfrastructure roads(&sim);
    roads.InputFName = "C:\\data\\roads.shp";
    LineRec road;
    road.Row = 4;
    road.Col = 9;
    road.ShpIndex = 31;
    // A class of -99 leaves out the RoadClass line, and without specific elevations there is no
    // Elev line. Both appear once set below.
    road.RoadClass = -99;
    road.InundFreq = {120};
    EXPECT_EQ(RoadInfoLines(roads, road, 9, 4),
              (Lines{"Road Location", "MapX: 9  MapY 4", "Col: 9    Row 4", "Input Name: roads.shp",
                     "DBF Index: 31", "InundFreq: storm"}));
    roads.HasSpecificElevs = true;
    road.Elev = 1.5;
    road.RoadClass = 3;
    EXPECT_EQ(RoadInfoLines(roads, road, 9, 4),
              (Lines{"Road Location", "Elev: 1.5", "MapX: 9  MapY 4", "Col: 9    Row 4", "Input Name: roads.shp",
                     "DBF Index: 31", "RoadClass: 3", "InundFreq: storm"}));

    TPointInfrastructure points(&sim);
    // Forward slashes here and backslashes for the roads: either way just the file name is shown.
    points.InputFName = "/data/pumps.shp";
    PointRec p;
    p.Row = 2;
    p.Col = 5;
    p.ShpIndex = 0;
    // An empty frequency list reads "not initialized", whereas the 120 of the road above reads
    // "storm". Index 0 is printed like any other.
    p.InundFreq.clear();
    EXPECT_EQ(PointInfoLines(points, p),
              (Lines{"Infrastructure Location", "Col: 5    Row 2", "Input Name: pumps.shp", "DBF Index: 0",
                     "InundFreq: not initialized"}));
}

}  // namespace
}  // namespace quelm

// The reading of the input rasters into cells. Expected values are worked out
// by hand from the fixture rasters: elevation relative to MTL = raster value
// - datum correction - lagoon correction - sinking since the elevation survey
// - half a read cell's rise of the slope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::SetReadGrid;
using test::SmallSite;
using test::TempDir;
using test::WriteAsc;
using test::GridNum;
using test::WriteAscText;

// An absolute tolerance for lengths in metres and rates in cm per year. The expected sums are made
// in single precision with several terms, and near 9 a single steps by about 1e-6, so 1e-5 absorbs
// a few roundings while still catching a correction of a millimetre that is missing or applied
// twice.
constexpr float kTol = 1e-5f;

// Classic set: index 0 developed dry land (code 1), 1 undeveloped dry land
// (code 2), 7 regularly flooded marsh (code 8), 16 estuarine water (17), 18
// open ocean (19), 19 irregularly flooded marsh (20), 10 tidal flat (11).
constexpr int32_t kDev = 0, kUnd = 1, kMarsh = 7, kEstuarine = 16, kOcean = 18;

// Row and Col count from 0, and the other fields describe slot 1. The table is compared only with
// cells the level tracks; where the index map holds a negative code, the test takes the shared
// template instead. The elevations are already corrected: (1, 0) is 8.5 - 0.27 - 5 = 3.23 m, with
// 5 m from the slope of tangent 1 over half a 10 m cell.
struct ExpectedCell {
    int32_t Row, Col;
    int32_t Cat;   // slot 1
    float Elev;    // slot 1
    float TanSlope;
};

// Every cell of the small site as tracked at level 0 (the cell's own values).
const std::vector<ExpectedCell> kSmallSiteCells = {
    {0, 0, kMarsh, 1.0f - 0.27f, 0},     {0, 1, kOcean, -1.0f - 0.27f, 0},
    {0, 2, NoCategory, 0.5f - 0.27f, 0}, {0, 3, kDev, 9.0f - 0.27f, 0},
    {1, 0, kUnd, 8.5f - 0.27f - 5.0f, 1}, {1, 1, kEstuarine, -2.0f - 0.27f, 0},
    {1, 2, NoCategory, 3.0f - 0.27f, 0}, {1, 3, kUnd, 5.0f - 0.27f, 0},
};

// MapMatrix is the expected index map in row-major order: an entry of 0 or more is the cell's
// place in the store, a negative one names a template. NumMMEntries equals the number of
// non-negative entries, so the level 2 case with places 0 to 3 expects 4.
struct LevelCase {
    uint16_t Level;
    std::vector<int32_t> MapMatrix;
    int32_t NumMMEntries;
};

class ReadLevels : public ::testing::TestWithParam<LevelCase> {};

// Reads the same small site at the level under test and checks two things together: which cells
// got a place in the store, and what RetA gives back through the index map. A tracked cell must
// carry its own raster values, an untracked one must read exactly as the template its code stands
// for.
TEST_P(ReadLevels, IndexMapCountAndCells)
{
    const LevelCase& c = GetParam();
    SmallSite site;
    site.Read(c.Level);
    TQUELM_Simulation& s = site.sim;

    // The comparison takes just the first 8 entries because the index map is not shrunk when it is
    // already longer than the grid; entries past rows x columns mean nothing.
    EXPECT_EQ(std::vector<int32_t>(s.MapMatrix.begin(), s.MapMatrix.begin() + 8), c.MapMatrix);
    EXPECT_EQ(s.NumMMEntries, c.NumMMEntries);
    // Map counts blocks of cells and not cells, so 8 entries still give a size of 1.
    EXPECT_EQ(s.Map.size(), 1u);

    for (const ExpectedCell& e : kSmallSiteCells) {
        SCOPED_TRACE("cell " + std::to_string(e.Row) + "," + std::to_string(e.Col));
        const CompressedCell cell = s.RetA(e.Row, e.Col);
        // Place of a cell in a grid of 4 columns: (1, 2) is 1 x 4 + 2 = 6. At level 2 that entry
        // is 2, the third tracked cell, since untracked cells use up no numbers.
        const int32_t code = c.MapMatrix[static_cast<size_t>(e.Row * 4 + e.Col)];
        // Untracked cells lose their own elevation in RetA. Cell (0, 3) is 8.73 m after the
        // corrections, but at level 2 it reads as the developed dry template at 8 m. The last
        // branch takes what is left, which would be -2 for undeveloped dry land.
        if (code < 0) {
            // Untracked: exactly the template of its code.
            const CompressedCell& t = code == -99   ? s.BlankCell
                                      : code == -19 ? s.OceanCell
                                      : code == -17 ? s.EOWCell
                                      : code == -1  ? s.DevDryCell
                                                    : s.UndDryCell;
            EXPECT_EQ(cell.Cats, t.Cats);
            EXPECT_EQ(cell.MinElevs, t.MinElevs);
            EXPECT_EQ(cell.Widths, t.Widths);
            continue;
        }
        // At full resolution a cell has one category, which fills the whole 10 m in the first slot
        // and leaves the second with no width. Coarsened runs are where several slots are in use.
        EXPECT_EQ(cell.Cats[0], e.Cat);
        EXPECT_FLOAT_EQ(cell.Widths[0], 10);
        EXPECT_EQ(cell.Widths[1], 0);
        EXPECT_NEAR(cell.MinElevs[0], e.Elev, kTol);
        EXPECT_NEAR(cell.TanSlope, e.TanSlope, kTol);
        EXPECT_NEAR(cell.Uplift, -0.2f, kTol);  // -(3 - 1) mm/yr x 0.1
        EXPECT_FLOAT_EQ(cell.MTLminusNAVD, 0.25f);
        EXPECT_EQ(cell.SubsiteIndex, 0);
        EXPECT_FALSE(cell.ProtDikes);
        // These are the values a cell keeps when no optional raster is named: -999 for salinity,
        // but -9999 for the distance and 0 for the protection number. Tests with such rasters rely
        // on telling these markers apart.
        EXPECT_EQ(cell.Sal[0], -999);
        EXPECT_EQ(cell.D2Mouth, -9999);
        EXPECT_EQ(cell.PROT_Num, 0);
    }
    // The reading also gathers the lowest and highest datum correction it met. The whole small
    // site has one correction, so both ends are 0.25 m.
    EXPECT_FLOAT_EQ(s.MaxMTL, 0.25f);
    EXPECT_FLOAT_EQ(s.MinMTL, 0.25f);
}

// The three levels run on identical rasters, so the expected maps show what each one leaves out.
// Numbers close up behind an untracked cell: (1, 0) has place 4 at level 0, 3 at level 1 and 1 at
// level 2, where only (0, 0) comes before it in the store.
INSTANTIATE_TEST_SUITE_P(
    Levels, ReadLevels,
    ::testing::Values(
        // Level 0 tracks every cell in row-major order.
        LevelCase{0, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
        // Level 1 leaves the no-data category cell blank; code 0 (read as 24,
        // no category) is still tracked.
        LevelCase{1, {0, 1, -99, 2, 3, 4, 5, 6}, 7},
        // Level 2 also leaves ocean (-19), estuarine water (-17) and dry land
        // above 8 m (-1) untracked; the undeveloped cell at 8.5 m in the
        // raster is 3.23 m after the slope adjustment and stays tracked.
        LevelCase{2, {0, -19, -99, -1, 1, -17, 2, 3}, 4}));

// The five templates stand in for untracked cells at any place on the map, so they hold nothing
// that belongs to one place: the datum correction and the subsite index are -9999. Elevations are
// fixed too: 999 where there is none, -1.5 m for water and 8 m for dry land, the height above
// which dry land goes untracked.
TEST(ReadInputs, TemplateCells)
{
    SmallSite site;
    site.Read(2);
    const TQUELM_Simulation& s = site.sim;
    struct Case {
        const CompressedCell* cell;
        int32_t cat;
        float elev;
    };
    for (const Case& c : {Case{&s.BlankCell, NoCategory, 999}, Case{&s.OceanCell, kOcean, -1.5f},
                          Case{&s.EOWCell, kEstuarine, -1.5f}, Case{&s.DevDryCell, kDev, 8},
                          Case{&s.UndDryCell, kUnd, 8}}) {
        // The category fills the run cell's width of 10 m in the first slot; -99 with a width of 0
        // marks the two unused slots.
        EXPECT_EQ(c.cell->Cats, (std::array<int32_t, 3>{c.cat, -99, -99}));
        EXPECT_EQ(c.cell->Widths, (std::array<float, 3>{10, 0, 0}));
        EXPECT_FLOAT_EQ(c.cell->MinElevs[0], c.elev);
        EXPECT_EQ(c.cell->MTLminusNAVD, -9999);
        EXPECT_EQ(c.cell->SubsiteIndex, -9999);
    }
}

// Level 2 keeps an elevation word for each cell, tracked or not, so the height that the templates
// drop is still at hand. The offset of 10 m keeps low ground positive: 0.73 m becomes 10730, and
// the ocean cell at -1.27 m becomes 8730. Cell (0, 3) keeps 18730, its own 8.73 m, although RetA
// gives 8 for it.
TEST(ReadInputs, LevelTwoKeepsElevationWordsAndClearsFetch)
{
    SmallSite site;
    site.sim.MaxFetchArr.assign(3, 77);  // shorter than the grid: enlarged, then cleared
    site.Read(2);
    const TQUELM_Simulation& s = site.sim;
    // (elevation + 10) x 1000, rounded.
    EXPECT_EQ(s.DataElev, (MapWord{10730, 8730, 10230, 18730, 13230, 7730, 12730, 14730}));
    // None of the 77s set above may survive: an array that was too short has to be enlarged and
    // its old entries cleared as well.
    EXPECT_EQ(s.MaxFetchArr, MapWord(8, 0));
    EXPECT_EQ(s.BMatrix.size(), 8u);
}

// An ordinary read at level 1 leaves both arrays empty. The large-raster edit runs at the same
// level and does fill DataElev, so the level alone does not tell whether the elevation words are
// there.
TEST(ReadInputs, LevelOneKeepsNoElevationWords)
{
    SmallSite site;
    site.Read(1);
    EXPECT_TRUE(site.sim.DataElev.empty());
    EXPECT_TRUE(site.sim.MaxFetchArr.empty());
}

// An index map of 20 entries keeps its length on a grid of 8 cells. The read rewrites the leading
// part, as the -99 at place 2 shows, and code that walks the map has to stop at the grid's cell
// count and not at the array's size.
TEST(ReadInputs, SideArraysAreOnlyEnlarged)
{
    SmallSite site;
    site.sim.MapMatrix.assign(20, 5);
    site.Read(1);
    ASSERT_EQ(site.sim.MapMatrix.size(), 20u);
    EXPECT_EQ(site.sim.MapMatrix[2], -99);
}

// In the classic set an ocean cell and developed land at 9 m would both become templates at level
// 2. Here code 127 is index 26 and code 101 is index 0, and both keep a place in the store,
// because the shortcuts for water and high land apply to the classic set alone.
TEST(ReadInputs, OtherCategorySetIsNeverUntrackedAsWaterOrHighLand)
{
    TempDir dir;
    TQUELM_Simulation s(true);  // California codes 101 to 128
    WriteAsc(dir.File("nwi.asc"), 1, 2, {127, 101});
    WriteAsc(dir.File("elev.asc"), 1, 2, {-1, 9});
    WriteAsc(dir.File("slope.asc"), 1, 2, {0, 0});
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, 1, 2, 10);
    s.OptimizeLevel = 2;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.MapMatrix, (MapDisk{0, 1}));
    EXPECT_EQ(s.RetA(0, 0).Cats[0], 26);  // open ocean of the California set
}

// The limit is strict: 8.0 m keeps its place 0, while 8.01 m turns into -1. The third cell shows
// the other dry category, which has its own code -2 and so its own template.
TEST(ReadInputs, DryLandAtEightMetresIsTrackedAboveItIsNot)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    WriteAsc(dir.File("nwi.asc"), 1, 3, {1, 1, 2});
    WriteAsc(dir.File("elev.asc"), 1, 3, {8.0, 8.01, 12});
    WriteAsc(dir.File("slope.asc"), 1, 3, {0, 0, 0});
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, 1, 3, 10);
    s.OptimizeLevel = 2;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.MapMatrix, (MapDisk{0, -1, -2}));
}

// Without an elevation, land depends on LoadBlankIfNoElev: set, codes 8 and 2 become cells of no
// category; clear, they keep their category. Water (17 and 19) keeps its category either way. In
// each case the elevation reads 999, so a kept category does not mean that a height is known.
TEST(ReadInputs, MissingElevation)
{
    // Codes 8, 17, 19, 2 without elevations.
    struct Case {
        bool LoadBlank;
        std::array<int32_t, 4> Cats;
    };
    for (const Case& c : {Case{true, {NoCategory, kEstuarine, kOcean, NoCategory}},
                          Case{false, {kMarsh, kEstuarine, kOcean, kUnd}}}) {
        TempDir dir;
        TQUELM_Simulation s(false);
        WriteAsc(dir.File("nwi.asc"), 1, 4, {8, 17, 19, 2});
        WriteAsc(dir.File("elev.asc"), 1, 4, {-9999, -9999, -9999, -9999});
        WriteAsc(dir.File("slope.asc"), 1, 4, {0, 0, 0, 0});
        s.NWIFileN = dir.File("nwi.asc");
        s.ElevFileN = dir.File("elev.asc");
        s.SLPFileN = dir.File("slope.asc");
        SetReadGrid(s, 1, 4, 10);
        s.LoadBlankIfNoElev = c.LoadBlank;
        // Level 0 gives each cell a place in the store, so RetA returns what was read for it and
        // not a water or blank template.
        s.OptimizeLevel = 0;
        ASSERT_TRUE(s.MakeDataFile(false, "", ""));
        for (int col = 0; col < 4; ++col) {
            const CompressedCell cell = s.RetA(0, col);
            EXPECT_EQ(cell.Cats[0], c.Cats[static_cast<size_t>(col)]) << col;
            EXPECT_EQ(cell.MinElevs[0], 999) << col;
        }
    }
}

// One row of four cells exercises each optional raster, with no data in one cell of most of them.
// The fallback differs by raster: the datum takes the site's 0.25 m, the uplift the rate from the
// site's trends, distance and protection number keep -9999, and an output site becomes 0, meaning
// none.
TEST(ReadInputs, OptionalRastersAndCorrections)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    WriteAsc(dir.File("nwi.asc"), 1, 4, {8, 8, 8, 8});
    WriteAsc(dir.File("elev.asc"), 1, 4, {2, 2, 2, 2});
    WriteAsc(dir.File("slope.asc"), 1, 4, {0, 0, 0, 0});
    WriteAsc(dir.File("vd.asc"), 1, 4, {0.5, -9999, 0.1, 0.1});
    WriteAsc(dir.File("uplift.asc"), 1, 4, {1.5, -9999, 0, 0});
    WriteAsc(dir.File("d2m.asc"), 1, 4, {120, -9999, 5, 5});
    WriteAsc(dir.File("imp.asc"), 1, 4, {2.7, -9999, -1.5, 0});
    WriteAsc(dir.File("sal.asc"), 1, 4, {12.5, 0, 3, 4});
    WriteAsc(dir.File("ros.asc"), 1, 4, {1, 3, -9999, 0});
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    s.VDFileN = dir.File("vd.asc");
    s.UpliftFileN = dir.File("uplift.asc");
    s.D2MFileN = dir.File("d2m.asc");
    s.IMPFileN = dir.File("imp.asc");
    s.SalFileN = dir.File("sal.asc");
    s.ROSFileN = dir.File("ros.asc");
    TSubSite& g = s.Site.GlobalSite;
    // The site-wide values feed the expected elevations. The survey of 2000 and the photo of 2010
    // give 10 years of movement; 3.0 - 1.0 mm a year of sinking gives -0.2 cm a year; the open
    // tidal lagoon takes off 0.5 x 0.2 = 0.1 m.
    g.NAVD88MTL_correction = 0.25;
    g.Historic_trend = 3.0;  // uplift -0.2 cm/yr where the raster has none
    g.Historic_Eustatic_trend = 1.0;
    g.NWI_Photo_Date = 2010;
    g.DEM_date = 2000;
    g.LagoonType = TLagoonType::LtOpenTidal;
    g.LBeta = 0.5;
    g.ZBeachCrest = 0.2;  // lagoon correction 0.1 m
    SetReadGrid(s, 1, 4, 10);
    s.OptimizeLevel = 1;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));

    struct Expected {
        float MTL, Uplift, D2Mouth, Sal;
        int32_t Prot;
        float Elev;
    };
    // Elevation: 2 - MTL - 0.1 - 10 yr x (-uplift x 10) mm/yr / 1000.
    const Expected expected[] = {
        {0.5f, 1.5f, 120, 12.5f, 2, 2 - 0.5f - 0.1f + 0.15f},
        {0.25f, -0.2f, -9999, 0, -9999, 2 - 0.25f - 0.1f - 0.02f},
        {0.1f, 0, 5, 3, -1, 2 - 0.1f - 0.1f},
        {0.1f, 0, 5, 4, 0, 2 - 0.1f - 0.1f},
    };
    // Column 0 traced: an uplift of 1.5 cm a year is 15 mm, over 10 years 0.15 m upwards, so 2 -
    // 0.5 - 0.1 + 0.15 = 1.55 m. Column 1 has no data in both rasters: 2 - 0.25 - 0.1 - 0.02 =
    // 1.63 m.
    for (int col = 0; col < 4; ++col) {
        SCOPED_TRACE(col);
        const Expected& e = expected[col];
        const CompressedCell cell = s.RetA(0, col);
        EXPECT_FLOAT_EQ(cell.MTLminusNAVD, e.MTL);
        EXPECT_NEAR(cell.Uplift, e.Uplift, kTol);
        EXPECT_FLOAT_EQ(cell.D2Mouth, e.D2Mouth);
        EXPECT_FLOAT_EQ(cell.Sal[0], e.Sal);
        // The salinity raster fills the first entry of Sal; the next stays at -999.
        EXPECT_EQ(cell.Sal[1], -999);
        // The protection number is cut toward zero and not rounded: 2.7 gives 2 and -1.5 gives -1.
        EXPECT_EQ(cell.PROT_Num, e.Prot);
        EXPECT_NEAR(cell.MinElevs[0], e.Elev, kTol);
    }
    // The range runs over the corrections the cells ended up with, raster values and fallback
    // together: 0.5, 0.25, 0.1 and 0.1.
    EXPECT_FLOAT_EQ(s.MaxMTL, 0.5f);
    EXPECT_FLOAT_EQ(s.MinMTL, 0.1f);
    EXPECT_EQ(s.ROSArray, (MapBoolean{1, 3, 0, 0}));
    EXPECT_EQ(s.Site.MaxROS, 3);
    // Bounds are stored at site number minus 1, up to the highest number met, so site 2, which no
    // cell has, still gets an entry. It keeps the inverted start values, which the first cell of a
    // site would replace on each side. A rectangle gives column before row: site 3 at row 0,
    // column 1 is {1, 0, 1, 0}.
    ASSERT_EQ(s.Site.ROSBounds.size(), 3u);
    EXPECT_EQ(s.Site.ROSBounds[0], (TRectangle{0, 0, 0, 0}));
    EXPECT_EQ(s.Site.ROSBounds[1], (TRectangle{99999, 99999, -99999, -99999}));
    EXPECT_EQ(s.Site.ROSBounds[2], (TRectangle{1, 0, 1, 0}));
}

// A salinity name ending in .xls or .xlsx, in capitals or not, is left alone by the raster
// reading: the absent file raises no error and the cells keep -999. Any other missing optional
// raster stops the read.
TEST(ReadInputs, SalinitySpreadsheetIsNotARaster)
{
    for (const char* name : {"stations.xls", "Stations.XLSX"}) {
        SmallSite site;
        site.sim.SalFileN = site.dir.File(name);  // does not even exist
        site.Read(1);
        EXPECT_EQ(site.sim.RetA(0, 0).Sal[0], -999) << name;
    }
}

// Five dike values meet both dike modes. A value other than 0 and no data protects in either mode,
// so -5 protects too. With elevation dikes a positive value is also the crest height: 2.5 - 0.25 =
// 2.25 m. The -5 cell is protected but keeps its ground at 1 - 0.25 - 0.02 = 0.73 m.
TEST(ReadInputs, Dikes)
{
    // Codes 17, 8, 8, 19, 8 with dike values 2.5, -5, 0, no data, 1.
    struct Case {
        bool Classic;
        std::array<bool, 5> Prot, ElevDike;
        std::array<int32_t, 5> Cat;
        std::array<float, 5> Elev;
    };
    const Case cases[] = {
        {true,
         {true, true, false, false, true},
         {false, false, false, false, false},
         {kEstuarine, kMarsh, kMarsh, kOcean, kMarsh},
         {-0.27f, 0.73f, 0.73f, -1.27f, 0.73f}},
        // An elevation dike holds the crest: value - datum correction, no
        // other correction; on water codes 15 to 19 the cell becomes
        // developed dry land.
        {false,
         {true, true, false, false, true},
         {true, false, false, false, true},
         {kDev, kMarsh, kMarsh, kOcean, kMarsh},
         {2.25f, 0.73f, 0.73f, -1.27f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Classic ? "classic" : "elevation dikes");
        TempDir dir;
        TQUELM_Simulation s(false);
        WriteAsc(dir.File("nwi.asc"), 1, 5, {17, 8, 8, 19, 8});
        WriteAsc(dir.File("elev.asc"), 1, 5, {0, 1, 1, -1, 1});
        WriteAsc(dir.File("slope.asc"), 1, 5, {0, 0, 0, 0, 0});
        WriteAsc(dir.File("dikes.asc"), 1, 5, {2.5, -5, 0, -9999, 1});
        s.NWIFileN = dir.File("nwi.asc");
        s.ElevFileN = dir.File("elev.asc");
        s.SLPFileN = dir.File("slope.asc");
        s.DikFileN = dir.File("dikes.asc");
        TSubSite& g = s.Site.GlobalSite;
        g.NAVD88MTL_correction = 0.25;
        g.Historic_trend = 3.0;
        g.Historic_Eustatic_trend = 1.0;
        g.NWI_Photo_Date = 2010;
        g.DEM_date = 2000;
        SetReadGrid(s, 1, 5, 10);
        // ClassicDike has to be set before the read, as the read decides there and then whether a
        // dike value replaces the cell's elevation and, on water, its category.
        s.ClassicDike = c.Classic;
        s.OptimizeLevel = 0;
        ASSERT_TRUE(s.MakeDataFile(false, "", ""));
        for (int col = 0; col < 5; ++col) {
            const CompressedCell cell = s.RetA(0, col);
            EXPECT_EQ(cell.ProtDikes, c.Prot[static_cast<size_t>(col)]) << col;
            EXPECT_EQ(cell.ElevDikes, c.ElevDike[static_cast<size_t>(col)]) << col;
            EXPECT_EQ(cell.Cats[0], c.Cat[static_cast<size_t>(col)]) << col;
            EXPECT_NEAR(cell.MinElevs[0], c.Elev[static_cast<size_t>(col)], kTol) << col;
        }
    }
}

// Code 0 in the raster is looked up as 24. No category has that code by default, which is why (1,
// 2) has none in the other tests; once index 5 claims 24, the same cell gets category 5.
TEST(ReadInputs, CategoryCodeZeroIsTwentyFour)
{
    SmallSite site;
    site.sim.Categories.Cats[5].GISNumber = 24;  // tidal-fresh marsh takes code 24
    site.Read(0);
    EXPECT_EQ(site.sim.RetA(1, 2).Cats[0], 5);
}

// Two categories hold code 8 here, index 7 and index 9, and the cell gets 9. The order of the
// category list thus decides between duplicates, and they raise no error.
TEST(ReadInputs, LaterCategoryWithTheSameCodeWins)
{
    SmallSite site;
    site.sim.Categories.Cats[9].GISNumber = 8;  // estuarine beach also claims code 8
    site.Read(0);
    EXPECT_EQ(site.sim.RetA(0, 0).Cats[0], 9);
}

// Index 0 is the global site and the first added subsite is 1. The polygon is given in columns and
// rows, column first, and reaches past the map's edge, so columns 2 and 3 take its datum
// correction of 1.0 m while the rest keep 0.25 m; the datum range then spans both.
TEST(ReadInputs, SubsiteOfEachCell)
{
    SmallSite site;
    TSubSite& sub = site.sim.Site.AddSubSite();
    sub.SavePoly->SetPoints({{2, -1}, {5, -1}, {5, 3}, {2, 3}});  // columns 2 and 3
    sub.NAVD88MTL_correction = 1.0;
    site.sim.ScaleCalcs();
    site.Read(0);
    EXPECT_EQ(site.sim.RetA(0, 0).SubsiteIndex, 0);
    EXPECT_EQ(site.sim.RetA(0, 3).SubsiteIndex, 1);
    EXPECT_FLOAT_EQ(site.sim.RetA(0, 3).MTLminusNAVD, 1.0f);
    EXPECT_FLOAT_EQ(site.sim.MaxMTL, 1.0f);
    EXPECT_FLOAT_EQ(site.sim.MinMTL, 0.25f);
}

// Saving gives the simulation a folder, and the relative names, with or without a leading ./, are
// looked up there. The working folder is moved elsewhere during the read, so that a lookup against
// it would fail.
TEST(ReadInputs, RelativeNamesResolveAgainstTheSimulationFolder)
{
    SmallSite site;
    site.sim.Save(site.dir.File("study.sim"));
    site.sim.NWIFileN = "nwi.asc";
    site.sim.ElevFileN = "elev.asc";
    site.sim.SLPFileN = "./slope.asc";
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    // EXPECT and not ASSERT: an ASSERT that failed would leave the test before the working folder
    // is set back, and the tests after it in this process would run in the wrong place.
    EXPECT_NO_THROW(site.Read(1));
    std::filesystem::current_path(cwd);
    EXPECT_EQ(site.sim.NumMMEntries, 7);
}

// ---------------------------------------------------------------------------
// Counting

TEST(CountCells, CountsWithoutStoring)
{
    // Counting decides cell by cell as the reading does, so its 7 matches the level 1 case above,
    // yet neither the store nor the index map is allocated.
    SmallSite site;
    site.sim.OptimizeLevel = 1;
    ASSERT_TRUE(site.sim.Count_MMEntries());
    EXPECT_EQ(site.sim.NumMMEntries, 7);
    EXPECT_TRUE(site.sim.Map.empty());
    EXPECT_TRUE(site.sim.MapMatrix.empty());
    // The progress window is hidden again at the end, but its label keeps the last caption, which
    // is how the tests tell a counting pass from a reading pass.
    EXPECT_FALSE(ProgForm().Shown);
    EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Counting Cells to Track");
    // It also sets the templates and the datum range.
    EXPECT_EQ(site.sim.OceanCell.Cats[0], kOcean);
    EXPECT_FLOAT_EQ(site.sim.MaxMTL, 0.25f);
}

// At level 0, and in a coarsened run at whatever level, each run cell is tracked, so the count is
// plain arithmetic. Partial blocks round up: 10 rows and 7 columns by 3 give 4 x 3 = 12 cells. No
// raster is named, so an attempt to read one would end in an error.
TEST(CountCells, LevelZeroOrCoarsenedReadsNoRaster)
{
    for (int rescale : {1, 3}) {
        TQUELM_Simulation s(false);  // no raster named at all
        SetReadGrid(s, 10, 7, 10, rescale);
        s.OptimizeLevel = rescale == 1 ? 0 : 2;
        ASSERT_TRUE(s.Count_MMEntries());
        EXPECT_EQ(s.NumMMEntries, rescale == 1 ? 70 : 4 * 3) << rescale;
    }
}

// A count of 0 means that none is stored. The storing pass then counts as it goes and ends with 4;
// the last caption is that of the reading, with no word of a separate counting pass.
TEST(CountCells, StoringPassWithoutAStoredCountReadsOnceAndGrows)
{
    SmallSite site;
    site.sim.OptimizeLevel = 2;
    site.sim.NumMMEntries = 0;
    ASSERT_TRUE(site.sim.MakeDataFile(false, "", ""));
    EXPECT_EQ(site.sim.NumMMEntries, 4);
    EXPECT_EQ(site.sim.Map.size(), 1u);
    EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Reading Site Characteristics");
}

// The stored count is a first guess for the size of the store and no limit. With a count of 1 the
// read of 10100 cells has to add a second block without losing the first, then correct the count.
TEST(CountCells, StoreGrowsWhenTheMapHoldsMoreCellsThanCounted)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    const int rows = 101, cols = 100;  // 10100 cells: two blocks
    std::vector<double> codes(rows * cols, 8), elev(rows * cols), slope(rows * cols, 0);
    for (int i = 0; i < rows * cols; ++i) elev[static_cast<size_t>(i)] = (i % 50) * 0.01;
    WriteAsc(dir.File("nwi.asc"), rows, cols, codes);
    WriteAsc(dir.File("elev.asc"), rows, cols, elev);
    WriteAsc(dir.File("slope.asc"), rows, cols, slope);
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, rows, cols, 10);
    s.OptimizeLevel = 0;
    s.NumMMEntries = 1;  // a stale count from a smaller map
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.Map.size(), 2u);
    EXPECT_EQ(s.NumMMEntries, rows * cols);
    EXPECT_EQ(s.MapMatrix.back(), rows * cols - 1);
    // This cell lies last, in the second block: its running number is 10099, and 10099 % 50 = 49
    // gives 0.49 m. The check on (0, 1) below shows that the first block came through the growth
    // intact.
    EXPECT_NEAR(s.RetA(100, 99).MinElevs[0], ((100 * 100 + 99) % 50) * 0.01, kTol);
    EXPECT_NEAR(s.RetA(0, 1).MinElevs[0], 0.01, kTol);
}

// An uncertainty run at level 2 sets aside a tenth more places than the map tracks. Elevation
// errors can bring high dry land down to 8 m or below, so a later iteration can track more cells
// than the first one. The same simulation is read four times to show what carries over between
// iterations.
TEST(CountCells, UncertaintyReserveAtLevelTwo)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    WriteAsc(dir.File("nwi.asc"), 1, 10, std::vector<double>(10, 8));
    WriteAsc(dir.File("elev.asc"), 1, 10, std::vector<double>(10, 1.0));
    WriteAsc(dir.File("slope.asc"), 1, 10, std::vector<double>(10, 0));
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, 1, 10, 10);
    s.OptimizeLevel = 2;
    s.RunUncertainty = true;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.NumMMEntries, 11);  // Trunc(10 x 1.1)

    // A later iteration adds both error maps and keeps the count.
    s.UncertSetup->UncSens_Iter = 1;
    // Two error maps with an entry for each cell are both added to the raster's elevation: 1.0 +
    // 0.25 + 0.5 = 1.75 m. The maps stay in place for the next read, where iteration 0 leaves them
    // out and gives 1.0 m again.
    s.UncertSetup->ZUncertMap[1].assign(10, 0.25f);
    s.UncertSetup->ZUncertMap[2].assign(10, 0.5f);
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.NumMMEntries, 11);
    EXPECT_NEAR(s.RetA(0, 4).MinElevs[0], 1.75, kTol);

    // Not in the deterministic run.
    s.UncertSetup->UncSens_Iter = 0;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_NEAR(s.RetA(0, 4).MinElevs[0], 1.0, kTol);

    // A map smaller than the grid is refused, not read beyond its end.
    s.UncertSetup->UncSens_Iter = 2;
    s.UncertSetup->ZUncertMap[1].assign(9, 0.25f);
    EXPECT_THROW(s.MakeDataFile(false, "", ""), RangeError);
}

// The cells are read on the worker threads, a share of rows each, and the
// tracked cells numbered in row order: everything the reading leaves is the
// same on any number of threads, down to the length of the list of output-site
// bounds, which grows with the order in which larger sites are met (site 4 in
// the first rows, 5 in the rows of another thread, then 3; codes of no
// category, fractional codes and datum corrections spread over the rows).
TEST(ReadInputs, SameOnEveryThreadCount)
{
    // Reads one site with different thread counts and compares everything the pass leaves behind
    // with the result of one thread. The rasters are made by formula from the cell's running
    // number, so the special values land in the rows of several threads.
    TempDir dir;
    const int rows = 40, cols = 7;
    std::vector<double> nwi, elev, slope, ros, vd;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            // The tests run in order, so 99, a code of no category, wins over the fractional 8.5,
            // and that over ocean, dry land and marsh. Cell 0 is 99; cell 13 is 8.5; cell 5 is
            // ocean.
            nwi.push_back(i % 11 == 0 ? 99 : i % 13 == 0 ? 8.5 : i % 5 == 0 ? 19 : i % 3 == 0 ? 2 : 8);
            elev.push_back(i % 17 == 0 ? -9999 : (i % 23) * 0.4 - 1);
            slope.push_back((i % 4) * 3.0);
            // The highest site numbers come first in row order: 4 in row 1, 5 in row 12, and 3
            // from row 21 on. A thread that starts further down meets its sites in another order,
            // which must not show in the merged bounds.
            ros.push_back(r == 1 && c == 2 ? 4 : r == 12 && c > 4 ? 5 : r > 20 && c == 1 ? 3 : 0);
            vd.push_back(i % 7 == 0 ? -9999 : (i % 9) * 0.05);
        }
    WriteAsc(dir.File("nwi.asc"), rows, cols, nwi);
    WriteAsc(dir.File("elev.asc"), rows, cols, elev);
    WriteAsc(dir.File("slope.asc"), rows, cols, slope);
    WriteAsc(dir.File("ros.asc"), rows, cols, ros);
    WriteAsc(dir.File("vd.asc"), rows, cols, vd);
    struct Outcome {
        std::vector<int32_t> MapMatrix;
        std::vector<std::string> Cells;
        std::vector<TRectangle> ROSBounds;
        int32_t MaxROS, NumMMEntries;
        std::map<int32_t, int64_t> Unknown;
        int64_t Fractional;
        float MaxMTL, MinMTL;
        MapWord DataElev;
        MapBoolean ROSArray;
    };
    // Builds a fresh simulation for each call so that no array or count of an earlier read can
    // help. It returns a value, so the check inside is an EXPECT: gtest's ASSERT macros can be
    // used only in functions that return nothing.
    const auto read = [&](int32_t cpus, uint16_t level) {
        TQUELM_Simulation s(false);
        s.NWIFileN = dir.File("nwi.asc");
        s.ElevFileN = dir.File("elev.asc");
        s.SLPFileN = dir.File("slope.asc");
        s.ROSFileN = dir.File("ros.asc");
        s.VDFileN = dir.File("vd.asc");
        SetReadGrid(s, rows, cols, 10);
        s.OptimizeLevel = level;
        s.CPUs = cpus;
        EXPECT_TRUE(s.MakeDataFile(false, "", ""));
        Outcome o{std::vector<int32_t>(s.MapMatrix.begin(), s.MapMatrix.begin() + rows * cols), {}, s.Site.ROSBounds,
                  s.Site.MaxROS, s.NumMMEntries, s.UnknownCategoryCodes, s.FractionalCategoryCells, s.MaxMTL,
                  s.MinMTL, s.DataElev, s.ROSArray};
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const CompressedCell cell = s.RetA(r, c);
                // The cells are kept as raw bytes, which makes the comparison exact to the bit: it
                // tells 0 from -0 and allows no tolerance, as a sum taken in another order on
                // another thread would need.
                o.Cells.emplace_back(reinterpret_cast<const char*>(&cell), sizeof cell);
            }
        return o;
    };
    // The result of one thread is the reference at each level. The thread counts then include
    // uneven shares (40 rows on 3 threads) and, with 40, as many threads as rows.
    for (const uint16_t level : {0, 1, 2}) {
        const Outcome one = read(1, level);
        EXPECT_EQ(one.MaxROS, 5);
        EXPECT_EQ(one.ROSBounds.size(), 6u);  // room for 6 when site 4 comes first; site 5 fits
        // Column before row again: site 5 lies in row 12, columns 5 and 6.
        EXPECT_EQ(one.ROSBounds[4], (TRectangle{5, 12, 6, 12}));
        EXPECT_FALSE(one.Unknown.empty());
        EXPECT_GT(one.Fractional, 0);
        for (const int32_t cpus : {2, 3, 8, 40}) {
            const Outcome o = read(cpus, level);
            SCOPED_TRACE(std::to_string(cpus) + " threads, level " + std::to_string(level));
            EXPECT_EQ(o.MapMatrix, one.MapMatrix);
            EXPECT_EQ(o.Cells, one.Cells);
            EXPECT_EQ(o.ROSBounds, one.ROSBounds);
            EXPECT_EQ(o.MaxROS, one.MaxROS);
            EXPECT_EQ(o.NumMMEntries, one.NumMMEntries);
            EXPECT_EQ(o.Unknown, one.Unknown);
            EXPECT_EQ(o.Fractional, one.Fractional);
            EXPECT_EQ(o.MaxMTL, one.MaxMTL);
            EXPECT_EQ(o.MinMTL, one.MinMTL);
            EXPECT_EQ(o.DataElev, one.DataElev);
            EXPECT_EQ(o.ROSArray, one.ROSArray);
        }
    }
}

// The rasters of a block of rows are parsed on the threads side by side, the
// longest first, over several blocks: the cells are the same on any number of
// threads, and where several rasters hold values that cannot be read (in
// other blocks, rows or columns, in the same cell, a text that ends early, a
// binary raster's NaN) the message is that of the first the cells reach, in
// the order a cell reads its rasters, as on one thread.
TEST(ReadInputs, RastersParsedSideBySideGiveTheFirstErrorOfTheCells)
{
    // 2000 columns: blocks of 131 rows, so 300 rows make three blocks.
    const int rows = 300, cols = 2000;
    // The product is taken in 64 bits, as are the running cell numbers, because the hash below
    // multiplies them by a large factor.
    const int64_t n = int64_t{rows} * cols;
    struct Grid {
        const char* Name;
        std::vector<std::string> Text;
    };
    const auto make = [&](const char* name, const std::function<std::string(int64_t)>& value) {
        Grid g{name, {}};
        g.Text.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) g.Text.push_back(value(i));
        return g;
    };
    // Scatters the running number over 0 to m - 1 in a fixed way, so the rasters look irregular
    // yet are the same in each run. The arithmetic is unsigned, where an overflow would wrap
    // instead of being undefined.
    const auto mix = [](int64_t i, int64_t m) {
        return static_cast<int64_t>((static_cast<uint64_t>(i) * 2654435761u) % static_cast<uint64_t>(m));
    };
    // The rasters are kept as text and not as numbers, so that a case can put an unreadable word
    // in one cell and leave the others as they are.
    const std::vector<Grid> clean = {
        make("nwi",
             [&](int64_t i) {
                 const int64_t h = mix(i, 13);
                 return std::string(h == 0 ? "-9999" : h == 1 ? "8.5" : h < 5 ? "19" : h < 8 ? "2" : "8");
             }),
        make("elev",
             [&](int64_t i) {
                 return mix(i, 97) == 0 ? std::string("-9999")
                                        : GridNum(static_cast<double>(mix(i, 4001)) / 1000.0 - 1.5);
             }),
        make("vd", [&](int64_t i) { return GridNum(static_cast<double>(mix(i, 9)) * 0.05); }),
        make("d2m", [&](int64_t i) { return std::to_string(mix(i, 100000)); }),
        make("uplift",
             [&](int64_t i) { return mix(i, 7) == 0 ? std::string("-9999") : "-0." + std::to_string(mix(i, 9)); }),
    };
    const auto at = [cols](int r, int c) { return static_cast<size_t>(int64_t{r} * cols + c); };
    // Rows and columns count from 0 here and from 1 in the message. Bad lists the spoiled cells;
    // TruncatedD2MAt is how many values stay in the d2m raster, so the first missing one has that
    // running number.
    struct Case {
        const char* Name;
        std::vector<std::tuple<const char*, int, int, const char*>> Bad;  // raster, row, column, text
        int TruncatedD2MAt = -1;                                          // values the d2m raster keeps, or -1
        int SlopeNaNRow = -1, SlopeNaNCol = -1;
        std::string Raster;  // the raster named, "" for none
        int Row = 0, Col = 0;
        std::string Reason;
    };
    // The blocks are rows 0 to 130, 131 to 261 and 262 to 299, and the cases set errors on both
    // sides of these borders. In the truncated case 120 x 2000 + 5 values are left, so the file
    // ends at row 120, column 5, which the cells reach before the bad uplift in row 130.
    const std::vector<Case> cases = {
        {"Clean", {}, -1, -1, -1, "", 0, 0, ""},
        {"EarlierRowInALaterRaster", {{"elev", 200, 5, "e1"}, {"vd", 150, 1999, "v1"}}, -1, -1, -1, "vd", 150, 1999,
         "The value \"v1\" is not a number."},
        {"SameCellTheCategoryRasterFirst", {{"vd", 250, 7, "v2"}, {"nwi", 250, 7, "n2"}, {"elev", 250, 8, "e2"}}, -1,
         -1, -1, "nwi", 250, 7, "The value \"n2\" is not a number."},
        {"FileEndsBeforeALaterBadValue", {{"uplift", 130, 0, "u3"}}, 120 * cols + 5, -1, -1, "d2m", 120, 5,
         "The file ends before the grid's last value (600000 values)."},
        {"FirstBlockBeforeTheLastBlock", {{"uplift", 299, 1999, "u4"}, {"d2m", 0, 0, "1e"}}, -1, -1, -1, "d2m", 0, 0,
         "The value \"1e\" is not a number."},
        {"BinaryNaNAfterAnAsciiValue", {{"elev", 5, 99, "e5"}}, -1, 5, 100, "elev", 5, 99,
         "The value \"e5\" is not a number."},
        {"BinaryNaNFirst", {{"elev", 5, 101, "e6"}}, -1, 5, 100, "slope", 5, 100,
         "The value nan is not a finite number."},
        // The next block is parsed while the cells of this one are built.
        {"LastRowOfABlockBeforeTheNextBlocksFirstRaster", {{"elev", 130, 1999, "e7"}, {"nwi", 131, 0, "n7"}}, -1,
         -1, -1, "elev", 130, 1999, "The value \"e7\" is not a number."},
        {"LastRowOfABlockBeforeTheNextBlocksFileEnd", {{"uplift", 130, 1998, "u8"}}, 131 * cols, -1, -1, "uplift",
         130, 1998, "The value \"u8\" is not a number."},
        {"NextBlocksFileEndAfterItsFirstRows", {{"uplift", 262, 3, "u9"}}, 131 * cols + 1, -1, -1, "d2m", 131, 1,
         "The file ends before the grid's last value (600000 values)."},
        {"FirstRowsOfTheLastBlockInCellOrder", {{"vd", 262, 0, "v10"}, {"nwi", 263, 0, "n10"}, {"elev", 262, 0, "e10"}},
         -1, -1, -1, "elev", 262, 0, "The value \"e10\" is not a number."},
        {"BinaryNaNInTheNextBlockAfterALastRow", {{"d2m", 261, 1999, "d11"}}, -1, 262, 0, "d2m", 261, 1999,
         "The value \"d11\" is not a number."},
    };

    std::vector<std::string> cleanCells;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TempDir dir;
        for (const Grid& g : clean) {
            // A copy is spoiled and written, so the clean grids serve the next case unchanged.
            std::vector<std::string> text = g.Text;
            for (const auto& [name, r, c, bad] : k.Bad)
                if (std::string(name) == g.Name) text[at(r, c)] = bad;
            const std::string file = dir.File(std::string(g.Name) + ".asc");
            WriteAscText(file, rows, cols, text);
            if (std::string(g.Name) == "d2m" && k.TruncatedD2MAt >= 0) {
                std::string all = test::ReadFileBytes(file);
                size_t cut = 0;
                // Steps past the six header lines; adding 1 puts the position on the first
                // character after each line break.
                for (int line = 0; line < 6; ++line) cut = all.find('\n', cut) + 1;
                // Each turn skips the separators and stops right behind the next value, so the
                // file is cut after a whole number and not within one. With 0 turns the data part
                // would be left empty.
                for (int v = 0; v < k.TruncatedD2MAt; ++v)
                    cut = all.find_first_of(" \n", all.find_first_not_of(" \n", cut));
                all.resize(cut);
                test::WriteFileBytes(file, all);
            }
        }
        // The binary writer takes columns before rows, unlike WriteAscText. Slope is the one
        // binary raster here, so text and binary reading have to agree on which error comes first.
        TQUELMOutputFile slope(cols, rows, 0, 0, 10, dir.File("slope.qub"));
        ASSERT_TRUE(slope.WriteHeader(false));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                slope.WriteNextNumber(
                    r == k.SlopeNaNRow && c == k.SlopeNaNCol ? std::nanf("") : static_cast<float>((r + c) % 5),
                    r == rows - 1 && c == cols - 1);
        slope.Close();
        // The row and column go up by 1 because the message counts from 1. An empty string stands
        // for a read without error, so one comparison serves both outcomes.
        const std::string expected =
            k.Raster.empty() ? ""
                             : "Error Reading " + dir.File(k.Raster + (k.Raster == "slope" ? ".qub" : ".asc")) +
                                   " File.  Row:" + std::to_string(k.Row + 1) + "; Col:" + std::to_string(k.Col + 1) +
                                   ".  " + k.Reason;
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(cpus) + " threads");
            TQUELM_Simulation s(false);
            s.NWIFileN = dir.File("nwi.asc");
            s.ElevFileN = dir.File("elev.asc");
            s.SLPFileN = dir.File("slope.qub");
            s.VDFileN = dir.File("vd.asc");
            s.D2MFileN = dir.File("d2m.asc");
            s.UpliftFileN = dir.File("uplift.asc");
            SetReadGrid(s, rows, cols, 10);
            s.OptimizeLevel = 1;
            s.CPUs = cpus;
            s.NumMMEntries = 0;
            std::string message;
            try {
                EXPECT_TRUE(s.MakeDataFile(false, "", ""));
            } catch (const QuelmError& e) {
                message = e.what();
            }
            EXPECT_EQ(message, expected);
            // A read that ended in the expected error left no full set of cells to compare, so the
            // check of the cells is for the clean case.
            if (!expected.empty()) continue;
            std::vector<std::string> cells;
            // Every seventh row is enough to reach all three blocks (0 to 126, 133 to 259 and 266
            // to 294) while keeping the copies small. The count of tracked cells is appended as
            // one more entry, so the comparison covers it too.
            for (int r = 0; r < rows; r += 7)
                for (int c = 0; c < cols; ++c) {
                    const CompressedCell cell = s.RetA(r, c);
                    cells.emplace_back(reinterpret_cast<const char*>(&cell), sizeof cell);
                }
            cells.emplace_back(std::to_string(s.NumMMEntries));
            if (cleanCells.empty()) cleanCells = cells;
            else EXPECT_TRUE(cells == cleanCells);
        }
    }
}

// A halt asked for before the read makes it return false and throw nothing. The request is cleared
// in doing so: the second call on the same simulation runs to its end.
TEST(ReadInputs, HaltStopsThePass)
{
    SmallSite site;
    site.sim.OptimizeLevel = 1;
    site.sim.NumMMEntries = 7;
    ProgForm().RequestHalt();
    EXPECT_FALSE(site.sim.MakeDataFile(false, "", ""));
    EXPECT_TRUE(site.sim.MakeDataFile(false, "", ""));  // the request was used up
}

// ---------------------------------------------------------------------------
// Coarsening: a 4 x 4 read grid of 10 m cells, k = 3, gives 2 x 2 run cells of
// 30 m. Run row 0 is read row 0 (a partial block), run row 1 read rows 1 to 3;
// run column 0 is read columns 0 to 2, run column 1 read column 3 (partial).
// Each read cell is a ninth of a run cell: W = 30 / 9 m.
//
//   codes   2   2   19  nd        elevations  3    4    -1   nd
//           8   8   20  8                     1    2    0.5  1
//           8   20  11  8                     3    1.5  -0.5 2
//           8   8   20  8                     0    1    0.25 3
//   slope 45 degrees at (1, 3) and (2, 3) (5 m of slope adjustment each).

struct CoarseSite {
    // The folder is declared before the simulation, so it is destroyed after it and the raster
    // files outlive the object that names them.
    TempDir dir;
    TQUELM_Simulation sim{false};
    CoarseSite()
    {
        // The values are listed row by row from the top, four to a row, as in the grid drawn
        // above. The optional rasters leave most of their cells at 0 or no data and put their
        // marks in the last column, which forms the partial run column.
        WriteAsc(dir.File("nwi.asc"), 4, 4, {2, 2, 19, -9999, 8, 8, 20, 8, 8, 20, 11, 8, 8, 8, 20, 8});
        WriteAsc(dir.File("elev.asc"), 4, 4, {3, 4, -1, -9999, 1, 2, 0.5, 1, 3, 1.5, -0.5, 2, 0, 1, 0.25, 3});
        WriteAsc(dir.File("slope.asc"), 4, 4, {0, 0, 0, 0, 0, 0, 0, 45, 0, 0, 0, 45, 0, 0, 0, 0});
        WriteAsc(dir.File("d2m.asc"), 4, 4, {-9999, -9999, -9999, -9999, 0, 0, 0, 100, 0, 0, 0, -9999, 0, 0, 0, 200});
        WriteAsc(dir.File("sal.asc"), 4, 4, {0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, -9999});
        WriteAsc(dir.File("dikes.asc"), 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
        WriteAsc(dir.File("ros.asc"), 4, 4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
        sim.NWIFileN = dir.File("nwi.asc");
        sim.ElevFileN = dir.File("elev.asc");
        sim.SLPFileN = dir.File("slope.asc");
        sim.D2MFileN = dir.File("d2m.asc");
        sim.SalFileN = dir.File("sal.asc");
        sim.DikFileN = dir.File("dikes.asc");
        sim.ROSFileN = dir.File("ros.asc");
        sim.OptimizeLevel = 2;  // every run cell is tracked all the same
        // The grid is set last, with a coarsening factor of 3; this also derives the run grid,
        // which the read demands to be ready.
        SetReadGrid(sim, 4, 4, 10, 3);
    }
};

// Rows are grouped from the bottom and columns from the left, so partial blocks lie along the top
// and the right. Four read rows by 3 round up to 2 run rows. Output site 2, marked at read cell
// (3, 3), therefore ends up in run cell (1, 1).
TEST(Coarsening, RunGridAndIndexMap)
{
    CoarseSite site;
    TQUELM_Simulation& s = site.sim;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_EQ(s.Site.RunRows, 2);
    EXPECT_EQ(s.Site.RunCols, 2);
    EXPECT_DOUBLE_EQ(s.Site.RunScale, 30);
    EXPECT_EQ(std::vector<int32_t>(s.MapMatrix.begin(), s.MapMatrix.begin() + 4), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(s.NumMMEntries, 4);
    // Raster output sites by run cell.
    EXPECT_EQ(s.ROSArray, (MapBoolean{1, 0, 0, 2}));
    EXPECT_EQ(s.Site.ROSBounds[0], (TRectangle{0, 0, 0, 0}));
    EXPECT_EQ(s.Site.ROSBounds[1], (TRectangle{1, 1, 1, 1}));
    // The template cells span the run cell.
    EXPECT_FLOAT_EQ(s.BlankCell.Widths[0], 30);
}

// Checks how the read cells of a block merge into one run cell: those of one category share a
// slot, their widths add up and their elevations are averaged. Ninths of the block that lie beyond
// the map count as cells of no category.
TEST(Coarsening, AveragedCells)
{
    CoarseSite site;
    TQUELM_Simulation& s = site.sim;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    // Width of one read cell's share: nine of them fill the 30 m. A full block of five marsh,
    // three irregular marsh and one flat cell gives 5 W, 3 W and W; run cell (0, 0) has three
    // cells on the map and thus 6 W = 20 m blank.
    const float W = 30.0f / 9;

    struct Slot {
        int32_t Cat;
        float Width, Elev;
    };
    struct Case {
        int32_t Row, Col;
        std::array<Slot, 3> Slots;
    };
    // The slope adjustment is made for each read cell, with its own 10 m and before averaging. In
    // run cell (1, 1) the elevations 1 and 2 m lose 5 m each and 3 m loses nothing: (-4 - 3 + 3) /
    // 3 = -4/3.
    const Case cases[] = {
        // Undeveloped 3 and 4 m (mean 3.5), ocean -1 m, six missing ninths blank.
        {0, 0, {{{kUnd, 2 * W, 3.5f}, {kOcean, W, -1}, {NoCategory, 20, 999}}}},
        // One blank read cell and eight missing ninths: all 30 m blank.
        {0, 1, {{{NoCategory, 30, 999}, {-99, 0, 999}, {-99, 0, 999}}}},
        // Marsh 1, 2, 3, 0, 1 m -> 1.5, 2.0, 1.5, 1.4 as each joins; irregular
        // marsh 0.5, 1.5, 0.25 -> 1.0, 0.75; tidal flat -0.5.
        {1, 0, {{{kMarsh, 5 * W, 1.4f}, {19, 3 * W, 0.75f}, {10, W, -0.5f}}}},
        // Marsh -4, -3 (slope adjusted), 3 m -> -3.5, then (3 - 7) / 3.
        {1, 1, {{{kMarsh, 3 * W, -4.0f / 3}, {NoCategory, 20, 999}, {-99, 0, 999}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("run cell " + std::to_string(c.Row) + "," + std::to_string(c.Col));
        const CompressedCell cell = s.RetA(c.Row, c.Col);
        float total = 0;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(cell.Cats[k], c.Slots[k].Cat) << k;
            EXPECT_NEAR(cell.Widths[k], c.Slots[k].Width, 1e-4) << k;
            EXPECT_NEAR(cell.MinElevs[k], c.Slots[k].Elev, kTol) << k;
            total += cell.Widths[k];
        }
        // Whatever the mix, the widths have to fill the run cell, or area would be lost or gained
        // by coarsening.
        EXPECT_NEAR(total, 30, 1e-4);
    }

    // Means over the block: slope tangents 1, 1, 0; distances 100 and 200
    // (the no-data cell left out); salinities 10 and 20; the dike of one read
    // cell protects the run cell; the subsite is not yet known.
    const CompressedCell c11 = s.RetA(1, 1);
    // The divisor is the number of read cells on the map, 3, and not the nine of a full block: (1
    // + 1 + 0) / 3. For distance and salinity it is the number of cells with data, 2.
    EXPECT_NEAR(c11.TanSlope, 2.0f / 3, kTol);
    EXPECT_FLOAT_EQ(c11.D2Mouth, 150);
    EXPECT_FLOAT_EQ(c11.Sal[0], 15);
    EXPECT_TRUE(c11.ProtDikes);
    // At full resolution the read itself sets the subsite; for a merged cell it is still the
    // marker -9999 at this point.
    EXPECT_EQ(c11.SubsiteIndex, -9999);
    const CompressedCell c00 = s.RetA(0, 0);
    EXPECT_EQ(c00.D2Mouth, -9999);
    EXPECT_FALSE(c00.ProtDikes);
}

// The first read must come before the yearly one, which replaces values in cells that already
// exist. Run cell (1, 1) was protected by the base raster's dike at read cell (2, 3); the new
// raster has 0 there, so the protection goes and does not add up over the years.
TEST(Coarsening, YearlyRastersReachTheRunCells)
{
    CoarseSite site;
    TQUELM_Simulation& s = site.sim;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    WriteAsc(site.dir.File("dikes2050.asc"), 4, 4, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    WriteAsc(site.dir.File("sal2050.asc"), 4, 4, {0, 0, 0, 0, 1, 2, 3, 5, 4, 5, 6, 5, 7, 8, 9, -9999});
    s.Year = 2050;
    ASSERT_TRUE(s.MakeDataFile(false, site.dir.File("dikes2050.asc"), site.dir.File("sal2050.asc")));
    EXPECT_FALSE(s.RetA(1, 1).ProtDikes);  // its dike raster cell is 0 this year
    EXPECT_TRUE(s.RetA(0, 1).ProtDikes);
    EXPECT_FLOAT_EQ(s.RetA(1, 0).Sal[0], 5);  // mean of 1 to 9
    EXPECT_FLOAT_EQ(s.RetA(1, 1).Sal[0], 5);
    EXPECT_FLOAT_EQ(s.RetA(0, 0).Sal[0], 0);
}

// The run rows of a coarsened map go out to the threads a block of read rows
// at a time, and a block's end can cut a run row (blocks of 262 read rows at
// 1000 columns; at 4000 columns, 65, so that a run row of 150 read rows spans
// three blocks or four). Run cells depend
// only on their own read cells, so those of the map's left columns are the
// ones a map of only those columns gives, whose rows all lie in one block:
// on 1, 2, 3 and 8 threads, and the first value that cannot be read is the
// first in reading order.
TEST(Coarsening, RunRowsCutByBlocksAsInOneBlock)
{
    const int rows = 451;
    // A value depends on the raster, the row and the column, and not on the map's width. That is
    // what makes the left columns of the wide map equal to the narrow map. The first letter of the
    // raster's name picks the kind of value, so salinity and dikes are called asal and kdikes: s
    // and d belong to slope and d2m.
    const auto value = [](const char* raster, int r, int c) {
        const auto h = static_cast<int64_t>((static_cast<uint64_t>(r) * 7919u + static_cast<uint64_t>(c) * 104729u +
                                             static_cast<uint64_t>(raster[0])) %
                                            1009u);
        switch (raster[0]) {
        case 'n': return std::string(h % 11 == 0 ? "-9999" : h % 5 == 0 ? "19" : h % 3 == 0 ? "2" : "8");
        case 'e': return GridNum(static_cast<double>(h) / 200.0 - 1.5);
        case 's': return GridNum(static_cast<double>(h % 46));
        case 'd': return h % 17 == 0 ? std::string("-9999") : GridNum(static_cast<double>(h * 10));
        case 'a': return h % 13 == 0 ? std::string("-9999") : GridNum(static_cast<double>(h % 35) / 2.0);
        case 'k': return std::string(h % 23 == 0 ? "1" : "0");
        default: return std::string(h % 97 == 0 ? "3" : h % 89 == 0 ? "1" : "0");
        }
    };
    // Pairs each raster's name with the simulation's member that holds its file name, so the same
    // loop that writes the files can also assign them.
    const std::vector<std::pair<const char*, std::string TQUELM_Simulation::*>> rasters = {
        {"nwi", &TQUELM_Simulation::NWIFileN}, {"elev", &TQUELM_Simulation::ElevFileN},
        {"slope", &TQUELM_Simulation::SLPFileN}, {"d2m", &TQUELM_Simulation::D2MFileN},
        {"asal", &TQUELM_Simulation::SalFileN},  {"kdikes", &TQUELM_Simulation::DikFileN},
        {"ros", &TQUELM_Simulation::ROSFileN}};
    // Writes the seven rasters with the given number of columns and spoils one elevation cell. A
    // row of -1 matches no cell and leaves the map readable.
    const auto writeSite = [&](TempDir& dir, int cols, int badRow, int badCol) {
        for (const auto& [name, file] : rasters) {
            std::vector<std::string> text;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    text.push_back(std::string(name) == "elev" && r == badRow && c == badCol ? "x"
                                                                                            : value(name, r, c));
            WriteAscText(dir.File(std::string(name) + ".asc"), rows, cols, text);
        }
    };
    const auto read = [&](TempDir& dir, int cols, int k, int32_t cpus, TQUELM_Simulation& s) {
        for (const auto& [name, file] : rasters) s.*file = dir.File(std::string(name) + ".asc");
        s.OptimizeLevel = 2;
        SetReadGrid(s, rows, cols, 10, k);
        s.CPUs = cpus;
        s.NumMMEntries = 0;
        return s.MakeDataFile(false, "", "");
    };
    // k, the wide map's columns and the narrow one's (whole run columns, all
    // rows in one block).
    for (const auto& [k, wide, narrow] : {std::tuple{5, 1000, 100}, std::tuple{150, 4000, 300}}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        TempDir narrowDir, wideDir;
        // The narrow widths are multiples of k (100 by 5, 300 by 150), so the last run column of
        // the narrow map is a full one, as the same column of the wide map is. Otherwise its
        // missing read columns would count as blank.
        writeSite(narrowDir, narrow, -1, -1);
        writeSite(wideDir, wide, -1, -1);
        TQUELM_Simulation one(false);
        ASSERT_TRUE(read(narrowDir, narrow, k, 1, one));
        // With 451 rows the run grid has 91 rows for k = 5 and 4 for k = 150. In both, run row 0
        // is a single read row and the later ones are full, so full run rows are compared too.
        ASSERT_GT(one.Site.RunRows, 2);
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(cpus) + " threads");
            TQUELM_Simulation s(false);
            ASSERT_TRUE(read(wideDir, wide, k, cpus, s));
            for (int r = 0; r < one.Site.RunRows; ++r)
                for (int c = 0; c < one.Site.RunCols; ++c) {
                    const CompressedCell a = one.RetA(r, c), b = s.RetA(r, c);
                    // Compares all bytes, without a tolerance: a run cell put together from the
                    // parts of two blocks must have summed its read cells in the same order as one
                    // read in a single block.
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "run row " << r << ", column " << c;
                }
            EXPECT_EQ(s.NumMMEntries, s.Site.RunRows * s.Site.RunCols);
        }
        if (k != 5) continue;
        // Values that cannot be read in the last read row of the first
        // block and in an earlier row of a later column: the earlier row's.
        TempDir badDir;
        // With k = 5 the first block ends at read row 261, which is also the first row of the run
        // row 261 to 265, so this bad value lies in a run row that spans two blocks.
        writeSite(badDir, wide, 261, 3);
        const std::string elev = badDir.File("elev.asc");
        std::string text = test::ReadFileBytes(elev);
        // A second bad value, in a run row the first block's end cuts.
        size_t at = 0;
        // Skips the 6 header lines and 200 rows, which puts the position on the first value of
        // read row 200. That value becomes y, at column 0, and precedes the x in row 261, so the
        // message names row 201 and column 1.
        for (int line = 0; line < 6 + 200; ++line) at = text.find('\n', at) + 1;
        text.replace(at, text.find(' ', at) - at, "y");
        test::WriteFileBytes(elev, text);
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(cpus) + " threads");
            TQUELM_Simulation s(false);
            std::string message;
            try {
                read(badDir, wide, k, cpus, s);
            } catch (const QuelmError& e) {
                message = e.what();
            }
            EXPECT_EQ(message, "Error Reading " + elev + " File.  Row:201; Col:1.  The value \"y\" is not a number.");
        }
    }
}

// ---------------------------------------------------------------------------
// Yearly replacement at full resolution

TEST(YearlyRasters, DikesOfTrackedCells)
{
    // At level 2 the small site tracks (0, 0), (1, 0), (1, 2) and (1, 3). The yearly call goes
    // through MakeDataFile again, with a dike raster named, and changes the dikes of these four;
    // the value 2 on the ocean cell and -5 on the high dry cell have no stored cell to go to.
    SmallSite site;
    site.Read(2);
    TQUELM_Simulation& s = site.sim;
    WriteAsc(site.dir.File("dikes2050.asc"), 2, 4, {1, 2, 3, -5, 0, -9999, 7, -2});
    s.Year = 2050;
    ASSERT_TRUE(s.MakeDataFile(false, site.dir.File("dikes2050.asc"), ""));
    // Any value but 0 that is not no data protects, negative ones too.
    EXPECT_TRUE(s.RetA(0, 0).ProtDikes);
    // The raster's 0 means no dike this year.
    EXPECT_FALSE(s.RetA(1, 0).ProtDikes);
    EXPECT_TRUE(s.RetA(1, 2).ProtDikes);
    EXPECT_TRUE(s.RetA(1, 3).ProtDikes);
    EXPECT_FALSE(s.RetA(1, 3).ElevDikes);  // classic dikes
    // Untracked cells keep reading as their templates.
    EXPECT_FALSE(s.RetA(0, 1).ProtDikes);
    // Setting the flag here would change the template, and with it each cell on the map that reads
    // as developed dry land.
    EXPECT_FALSE(s.RetA(0, 3).ProtDikes);
    // Nothing else changes.
    EXPECT_EQ(s.NumMMEntries, 4);
    EXPECT_EQ(s.RetA(0, 0).Cats[0], kMarsh);
    EXPECT_NEAR(s.RetA(0, 0).MinElevs[0], 0.73f, kTol);
    // The year label is filled and visible, and the caption gives the raster's name without its
    // folder.
    EXPECT_EQ(ProgForm().YearLabel, (LabelState{"2050", true}));
    EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Reading Dike File dikes2050.asc");
}

// Positive values are elevation dikes, while a negative one protects and no more: -3 on (0, 1)
// sets ProtDikes and leaves ElevDikes clear. Level 0 is used so that this ocean cell is stored and
// can take the flag.
TEST(YearlyRasters, ElevationDikeFlagsUnlessClassic)
{
    SmallSite site;
    site.sim.ClassicDike = false;
    site.Read(0);
    WriteAsc(site.dir.File("d2050.asc"), 2, 4, {1, -3, 0, 0, 0, 0, 0, 0});
    site.sim.Year = 2050;
    ASSERT_TRUE(site.sim.MakeDataFile(false, site.dir.File("d2050.asc"), ""));
    EXPECT_TRUE(site.sim.RetA(0, 0).ElevDikes);
    EXPECT_TRUE(site.sim.RetA(0, 1).ProtDikes);
    EXPECT_FALSE(site.sim.RetA(0, 1).ElevDikes);
}

// The raster has a value for each of the 8 cells, but the ocean at (0, 1) still reads -999 and not
// 12, since its salinity is that of the shared template.
TEST(YearlyRasters, SalinityOfTrackedCells)
{
    SmallSite site;
    site.Read(2);
    TQUELM_Simulation& s = site.sim;
    WriteAsc(site.dir.File("sal2030.asc"), 2, 4, {11, 12, 13, 14, 15, 16, 17, 18});
    s.Year = 2030;
    ASSERT_TRUE(s.MakeDataFile(false, "", site.dir.File("sal2030.asc")));
    EXPECT_FLOAT_EQ(s.RetA(0, 0).Sal[0], 11);
    EXPECT_FLOAT_EQ(s.RetA(1, 3).Sal[0], 18);
    EXPECT_EQ(s.RetA(0, 1).Sal[0], -999);  // the ocean template
    EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Reading Salinity File sal2030.asc");
}

// The yearly rasters of a map of two blocks of rows, parsed ahead and applied
// by rows on the threads: every cell is what replacing its dike flags and
// first salinity cell after cell gives, on 1, 2, 3 and 8 threads, tracked
// cells and templates alike, and a value that cannot be read is reported at
// the first cell that reads it, the dike raster's before the salinity's.
TEST(YearlyRasters, SameOnEveryThreadCountAsCellByCell)
{
    // 1000 columns: blocks of 262 rows, so 280 rows make two.
    const int rows = 280, cols = 1000;
    // Keeps the cell numbers in 64 bits for the hash and for the bounds on the tracked count at
    // the end.
    const int64_t n = int64_t{rows} * cols;
    const auto mix = [](int64_t i, int64_t m) {
        return static_cast<int64_t>((static_cast<uint64_t>(i) * 2654435761u + 12345u) % static_cast<uint64_t>(m));
    };
    const auto grid = [&](const std::function<std::string(int64_t)>& value) {
        std::vector<std::string> text;
        for (int64_t i = 0; i < n; ++i) text.push_back(value(i));
        return text;
    };
    TempDir dir;
    // Marsh, ocean and high dry land (templates at level 2) and no data.
    WriteAscText(dir.File("nwi.asc"), rows, cols, grid([&](int64_t i) {
                     const int64_t h = mix(i, 11);
                     return std::string(h == 0 ? "-9999" : h < 3 ? "19" : h < 5 ? "2" : "8");
                 }));
    WriteAscText(dir.File("elev.asc"), rows, cols,
                 grid([&](int64_t i) { return GridNum(static_cast<double>(mix(i, 2001)) / 100.0 - 2); }));
    WriteAscText(dir.File("slope.asc"), rows, cols, grid([&](int64_t i) { return GridNum(0.1 * mix(i, 5)); }));
    // The five values meet each branch of the dike rule: no data, whole and fractional negatives,
    // a positive crest and none. The -0.5 would be lost if the value were cut to a whole number
    // before the test against 0.
    const std::vector<std::string> dikes = grid([&](int64_t i) {
        const int64_t h = mix(i, 7);
        return std::string(h == 0 ? "-9999" : h == 1 ? "-5" : h == 2 ? "2.5" : h == 3 ? "-0.5" : "0");
    });
    const std::vector<std::string> sals = grid([&](int64_t i) {
        return mix(i, 13) == 0 ? std::string("-9999") : GridNum(static_cast<double>(mix(i, 3501)) / 100.0);
    });
    // The text goes through single precision first because the cells hold what a 32-bit raster
    // value gives; parsing straight to double could differ in the last bits.
    const auto number = [](const std::string& t) { return static_cast<double>(std::stof(t)); };
    // Returns nothing, which gtest's ASSERT needs. A failure in here ends this function and not
    // the test that called it.
    const auto read = [&](int32_t cpus, TQUELM_Simulation& s) {
        s.NWIFileN = dir.File("nwi.asc");
        s.ElevFileN = dir.File("elev.asc");
        s.SLPFileN = dir.File("slope.asc");
        SetReadGrid(s, rows, cols, 10);
        s.OptimizeLevel = 2;
        s.ClassicDike = false;
        s.CPUs = cpus;
        s.NumMMEntries = 0;
        ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    };
    struct Case {
        const char* Name;
        std::vector<std::tuple<bool, int, int, const char*>> Bad;  // dike raster?, row, column, text
        std::string Raster;                                        // "d", "s" or "" for none
        int Row = 0, Col = 0;
        std::string Text;
    };
    // Both rasters are read cell by cell, dikes before salinity, and the first unreadable value is
    // reported. Row 262 opens the second block, so the second case has both errors there and the
    // third both in the first block, at other rows.
    const std::vector<Case> cases = {
        {"Clean", {}, "", 0, 0, ""},
        {"SameCellTheDikeRasterFirst", {{false, 270, 5, "s1"}, {true, 270, 5, "d1"}}, "d", 270, 5, "d1"},
        {"LowerRowOfTheLaterBlockFirst", {{false, 279, 0, "s2"}, {true, 262, 999, "d2"}}, "d", 262, 999, "d2"},
        {"EarlierRowOfTheFirstBlock", {{true, 200, 3, "d3"}, {false, 100, 999, "s3"}}, "s", 100, 999, "s3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        std::vector<std::string> d = dikes, sa = sals;
        for (const auto& [isDike, r, c, bad] : k.Bad) (isDike ? d : sa)[static_cast<size_t>(int64_t{r} * cols + c)] = bad;
        WriteAscText(dir.File("d2050.asc"), rows, cols, d);
        WriteAscText(dir.File("s2050.asc"), rows, cols, sa);
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(cpus) + " threads");
            TQUELM_Simulation s(false);
            read(cpus, s);
            // A copy of each cell before the yearly call, from which the expected cells are made
            // by changing three fields. Any other field that the call touched would show up in the
            // comparison.
            std::vector<CompressedCell> before;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) before.push_back(s.RetA(r, c));
            s.Year = 2050;
            std::string message;
            try {
                EXPECT_TRUE(s.MakeDataFile(false, dir.File("d2050.asc"), dir.File("s2050.asc")));
            } catch (const QuelmError& e) {
                message = e.what();
            }
            if (!k.Raster.empty()) {
                EXPECT_EQ(message, "Error Reading " + dir.File(k.Raster + "2050.asc") + " File.  Row:" +
                                       std::to_string(k.Row + 1) + "; Col:" + std::to_string(k.Col + 1) +
                                       ".  The value \"" + k.Text + "\" is not a number.");
                continue;
            }
            ASSERT_EQ(message, "");
            int64_t tracked = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c) {
                    const size_t i = static_cast<size_t>(int64_t{r} * cols + c);
                    CompressedCell expected = before[i];
                    // Cells with a negative entry are expected back unchanged, as their templates,
                    // even where the yearly rasters hold a value for them.
                    if (s.MapMatrix[i] >= 0) {
                        ++tracked;
                        const double dv = number(d[i]);
                        // Values above -10000 up to -9999 count as no data, so a -9999 that lost
                        // precision is still recognised. Category and elevation stay as they were:
                        // a yearly crest sets the flag here and does not raise the ground.
                        expected.ProtDikes = !(dv > -10000 && dv <= -9999) && dv != 0;
                        expected.ElevDikes = !(dv > -10000 && dv <= -9999) && dv > 0;
                        // Salinity has no such test: a no-data cell stores -9999 itself and does
                        // not keep the earlier value.
                        expected.Sal[0] = static_cast<float>(number(sa[i]));
                    }
                    const CompressedCell got = s.RetA(r, c);
                    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "row " << r << ", column " << c;
                }
            // Makes sure that the comparison saw both kinds of cell; with all or none tracked,
            // half of the rule would go untested.
            EXPECT_GT(tracked, n / 2);
            EXPECT_LT(tracked, n);
        }
    }
}

// ---------------------------------------------------------------------------
// Storm surge

TEST(StormSurge, BaseRastersOfBothIntervals)
{
    // The setup names one surge raster, and the other interval's file is found by its name:
    // surge00_100 leads to surge00_010. Index 0 is the 010 file and index 1 the 100 file,
    // whichever of them was named.
    SmallSite site;
    TQUELM_Simulation& s = site.sim;
    // Levels above the datum; the cells' correction is 0.25 m.
    WriteAsc(site.dir.File("surge00_010.asc"), 2, 4, {1.25, -9.99, 2.0, 0, 0, 0, 0, 0});
    WriteAsc(site.dir.File("surge00_100.asc"), 2, 4, {3.0, -20, -9999, 0, 0, 0, 0, 0});
    WriteAsc(site.dir.File("surge12_010.asc"), 2, 4, {});
    s.StormFileN = site.dir.File("surge00_100.asc");
    site.Read(1);
    EXPECT_EQ(s.SSFilen[0], site.dir.File("surge00_010.asc"));
    EXPECT_EQ(s.SSFilen[1], site.dir.File("surge00_100.asc"));
    EXPECT_EQ(s.UseSSRaster, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(s.SS_Raster_SLR, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(s.SS_SLR[0], (std::array<double, 2>{0, -1}));
    EXPECT_EQ(s.SS_SLR[1], (std::array<double, 2>{0, -1}));
    // (level - 0.25 + 10) x 1000; -9.99 and below leave 0.
    EXPECT_EQ(MapWord(s.SSRasters[0][0].begin(), s.SSRasters[0][0].begin() + 4), (MapWord{11000, 0, 11750, 9750}));
    // The words use the same offset and scale as the elevations: 3.0 - 0.25 + 10 gives 12750, and
    // a level of 0 gives 9750. A word of 0 is left for no data and for -20, so 0 has to be read as
    // no surge level and not as -10 m.
    EXPECT_EQ(MapWord(s.SSRasters[1][0].begin(), s.SSRasters[1][0].begin() + 4), (MapWord{12750, 0, 0, 9750}));
    EXPECT_TRUE(s.SSRasters[0][1].empty());
}

// Either both intervals have their raster or the read stops: naming the 010 file alone fails on
// the 100 file, which the user did not type, so the message gives the full name that was looked
// for.
TEST(StormSurge, MissingCompanionRaster)
{
    SmallSite site;
    WriteAsc(site.dir.File("surge00_010.asc"), 2, 4, {});
    site.sim.StormFileN = site.dir.File("surge00_010.asc");
    try {
        site.Read(1);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File Setup Error, Cannot find file \"" + site.dir.File("surge00_100.asc") + "\"");
    }
}

// ---------------------------------------------------------------------------
// Messages

struct ErrorCase {
    // Name becomes part of the test's name and thus has to be unique and made of letters and
    // digits.
    const char* Name;
    // Changes the small site; returns the expected error text.
    std::function<std::string(SmallSite&)> Setup;
};

class ReadErrors : public ::testing::TestWithParam<ErrorCase> {};

// The rasters are parsed on threads of their own, ahead of the cells: the
// message is the same on any number of threads.
TEST_P(ReadErrors, Message)
{
    // Each thread count gets a new site, because the setup spoils the one it is given. The
    // expected text is made after the site exists, since it contains the path of that site's own
    // folder.
    for (const int32_t cpus : {1, 3, 8}) {
        MessageRecorder rec;
        SmallSite site;
        site.sim.CPUs = cpus;
        const std::string expected = GetParam().Setup(site);
        try {
            site.Read(1);
            ADD_FAILURE() << "no error with " << cpus << " threads";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << cpus << " threads";
        }
    }
}

const ErrorCase kErrorCases[] = {
    {"MissingFile",
     [](SmallSite& s) {
         s.sim.ElevFileN = s.dir.File("none.asc");
         return "File Setup Error, Cannot find file \"" + s.dir.File("none.asc") + "\"";
     }},
    {"MissingOptionalFile",
     [](SmallSite& s) {
         s.sim.UpliftFileN = s.dir.File("uplift.asc");
         return "File Setup Error, Cannot find file \"" + s.dir.File("uplift.asc") + "\"";
     }},
    {"UnreadableHeader",
     [](SmallSite& s) {
         test::WriteFileBytes(s.dir.File("bad.asc"), "not a raster\n");
         s.sim.SLPFileN = s.dir.File("bad.asc");
         return "Error Reading Headers for \"" + s.dir.File("bad.asc") + "\"";
     }},
    {"MismatchedRows",
     [](SmallSite& s) {
         // Overwrites the fixture's elevation raster with one of 3 rows. The grid is compared from
         // the headers, so the message can name both grids before any value is read.
         WriteAsc(s.dir.File("elev.asc"), 3, 4, {});
         return "The raster \"" + s.dir.File("elev.asc") +
                "\" does not match the site's grid: it has 3 rows and 4 columns of 10 m from (0, 0), the site 2 "
                "rows and 4 columns of 10 m from (0, 0). Check the rasters in the File Setup.";
     }},
    {"MismatchedCellSize",
     [](SmallSite& s) {
         WriteAsc(s.dir.File("nwi.asc"), 2, 4, {}, 30);
         return "The raster \"" + s.dir.File("nwi.asc") +
                "\" does not match the site's grid: it has 2 rows and 4 columns of 30 m from (0, 0), the site 2 "
                "rows and 4 columns of 10 m from (0, 0). Check the rasters in the File Setup.";
     }},
    {"MismatchedCorner",
     [](SmallSite& s) {
         // The last two arguments are the corner: the raster has the right size but lies 20 m
         // further east.
         WriteAsc(s.dir.File("slope.asc"), 2, 4, {}, 10, 20, 0);
         return "The raster \"" + s.dir.File("slope.asc") +
                "\" does not match the site's grid: it has 2 rows and 4 columns of 10 m from (20, 0), the site 2 "
                "rows and 4 columns of 10 m from (0, 0). Check the rasters in the File Setup.";
     }},
    {"UnreadableValue",
     [](SmallSite& s) {
         WriteAscText(s.dir.File("nwi.asc"), 2, 4, {"8", "19", "1", "1", "2", "17", "x", "2"});
         return "Error Reading " + s.dir.File("nwi.asc") + " File.  Row:2; Col:3.  The value \"x\" is not a number.";
     }},
    {"NotANumberValue",
     [](SmallSite& s) {
         // Words that number parsers often accept, such as nan here and -inf below, are refused in
         // text rasters with the same message as a letter.
         WriteAscText(s.dir.File("elev.asc"), 2, 4, {"1", "nan", "1", "1", "2", "1", "1", "2"});
         return "Error Reading " + s.dir.File("elev.asc") + " File.  Row:1; Col:2.  The value \"nan\" is not a number.";
     }},
    {"InfiniteValue",
     [](SmallSite& s) {
         WriteAscText(s.dir.File("elev.asc"), 2, 4, {"1", "1", "1", "1", "-inf", "1", "1", "2"});
         return "Error Reading " + s.dir.File("elev.asc") + " File.  Row:2; Col:1.  The value \"-inf\" is not a number.";
     }},
    // Two bad rasters: the first bad cell in reading order is reported,
    // whichever raster's parse reached its fault first.
    {"FirstBadCellOfTwoRasters",
     [](SmallSite& s) {
         // In a single cell elevation is read before slope, but the cell comes first: the slope
         // error is in row 1 and the elevation error in row 2, so the slope is reported.
         WriteAscText(s.dir.File("elev.asc"), 2, 4, {"1", "1", "1", "1", "1", "x", "1", "2"});
         WriteAscText(s.dir.File("slope.asc"), 2, 4, {"1", "1", "1", "y", "1", "1", "1", "2"});
         return "Error Reading " + s.dir.File("slope.asc") + " File.  Row:1; Col:4.  The value \"y\" is not a number.";
     }},
    {"BadValueBeforeAnUnreadableOneOfALaterRaster",
     [](SmallSite& s) {
         // Site number 256 is a readable number that fails a later check of its range. It still
         // takes part in the order: it stands at column 3, one cell before the unreadable
         // elevation.
         WriteAsc(s.dir.File("ros.asc"), 2, 4, {0, 0, 256});
         s.sim.ROSFileN = s.dir.File("ros.asc");
         WriteAscText(s.dir.File("elev.asc"), 2, 4, {"1", "1", "1", "x", "1", "1", "1", "2"});
         return "Range check error: raster output site 256 at row 1, column 3 of \"" + s.dir.File("ros.asc") +
                "\" is outside 0 to 255.";
     }},
    {"SameCellOfTwoRastersInReadingOrder",
     [](SmallSite& s) {
         // Both rasters fail in one cell, and the message names the elevation raster, which a cell
         // reads before its category.
         WriteAscText(s.dir.File("elev.asc"), 2, 4, {"1", "1", "1", "1", "1", "1", "z", "2"});
         WriteAscText(s.dir.File("nwi.asc"), 2, 4, {"8", "19", "1", "1", "2", "17", "x", "2"});
         return "Error Reading " + s.dir.File("elev.asc") + " File.  Row:2; Col:3.  The value \"z\" is not a number.";
     }},
    {"ValueBeyondASingle",
     [](SmallSite& s) {
         // The text is a proper number but exceeds the largest single, about 3.4e38, so it gets a
         // message of its own and does not turn into infinity.
         WriteAscText(s.dir.File("slope.asc"), 2, 4, {"1", "1", "1", "1", "1e39", "1", "1", "2"});
         return "Error Reading " + s.dir.File("slope.asc") +
                " File.  Row:2; Col:1.  The value 1E39 is beyond what a 32-bit value holds.";
     }},
    {"NotANumberInABinaryRaster",
     [](SmallSite& s) {
         // A binary raster can hold a real NaN, which has no text to quote, so the message differs
         // from the one for text rasters. Value 6 of a grid of 4 columns is row 2, column 3,
         // counted from 1.
         TQUELMOutputFile out(4, 2, 0, 0, 10, s.dir.File("elev.qub"));
         EXPECT_TRUE(out.WriteHeader(false));
         for (int i = 0; i < 8; ++i) out.WriteNextNumber(i == 6 ? std::nanf("") : 1.0f, i == 7);
         out.Close();
         s.sim.ElevFileN = s.dir.File("elev.qub");
         return "Error Reading " + s.dir.File("elev.qub") + " File.  Row:2; Col:3.  The value nan is not a finite number.";
     }},
    {"FolderAsRaster",
     [](SmallSite& s) {
         std::filesystem::create_directory(s.dir.File("folder.asc"));
         s.sim.ElevFileN = s.dir.File("folder.asc");
         return "File Setup Error, \"" + s.dir.File("folder.asc") + "\" is a folder, not a raster file";
     }},
    {"PipeAsRaster",
     [](SmallSite& s) {
         // Opening a pipe for reading waits until someone writes to it, so the kind of file has to
         // be checked first; otherwise this test would hang instead of failing.
         EXPECT_EQ(::mkfifo(s.dir.File("pipe.asc").c_str(), 0600), 0);
         s.sim.SLPFileN = s.dir.File("pipe.asc");
         return "File Setup Error, \"" + s.dir.File("pipe.asc") +
                "\" is not a regular file (a pipe, device or socket): a raster must be a file on disk";
     }},
    {"DeviceAsRaster",
     [](SmallSite& s) {
         s.sim.UpliftFileN = "/dev/zero";
         return std::string("File Setup Error, \"/dev/zero\" is not a regular file (a pipe, device or socket): a "
                            "raster must be a file on disk");
     }},
    {"TruncatedRaster",
     [](SmallSite& s) {
         // Six of the eight values are there, so the first cell without one is the seventh: row 2,
         // column 3.
         test::WriteFileBytes(s.dir.File("elev.asc"),
                              "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nnodata_value -9999\n"
                              "1 2 3 4\n5 6\n");
         return "Error Reading " + s.dir.File("elev.asc") +
                " File.  Row:2; Col:3.  The file ends before the grid's last value (8 values).";
     }},
    {"NoCategoryRaster",
     [](SmallSite& s) {
         s.sim.NWIFileN.clear();
         return std::string("Must include QUELM Code (NWI) Data File");
     }},
    {"NoElevationRaster",
     [](SmallSite& s) {
         s.sim.ElevFileN.clear();
         return std::string("Must include Elevation Data File");
     }},
    {"NoSlopeRaster",
     [](SmallSite& s) {
         s.sim.SLPFileN.clear();
         return std::string("Must include Slope Data File");
     }},
    {"BadCategoryCode",
     [](SmallSite& s) {
         // Codes have to fit a byte. The message counts categories from 1, so index 0 is named as
         // land category 1, together with its name.
         s.sim.Categories.Cats[0].GISNumber = 300;
         return std::string("Range check error: land category 1 \"Developed Dry Land\" has the raster code 300, "
                            "outside 0 to 255.");
     }},
    {"NegativeCategoryCode",
     [](SmallSite& s) {
         s.sim.Categories.Cats[2].GISNumber = -1;
         return std::string("Range check error: land category 3 \"Swamp\" has the raster code -1, outside 0 to 255.");
     }},
    {"OutputSiteAbove255",
     [](SmallSite& s) {
         WriteAsc(s.dir.File("ros.asc"), 2, 4, {0, 256});
         s.sim.ROSFileN = s.dir.File("ros.asc");
         return "Range check error: raster output site 256 at row 1, column 2 of \"" + s.dir.File("ros.asc") +
                "\" is outside 0 to 255.";
     }},
    {"HugeCategoryCode",
     [](SmallSite& s) {
         // 3e9 fits a 32-bit float but is above 2147483647, the largest 32-bit whole number, so it
         // is refused before it is converted.
         WriteAsc(s.dir.File("nwi.asc"), 2, 4, {8, 3e9});
         return "Range check error: the value 3000000000 at row 1, column 2 of \"" + s.dir.File("nwi.asc") +
                "\" is too large for a whole number.";
     }},
    {"NoGrid",
     [](SmallSite& s) {
         SetReadGrid(s.sim, 0, 4, 10);
         return std::string("The site's grid has no rows: set up the input rasters first.");
     }},
    {"CellSizeBelowOne",
     [](SmallSite& s) {
         SetReadGrid(s.sim, 2, 4, 0.5);
         return std::string("The site's cell size is below 1 m: set up the input rasters first.");
     }},
    {"RescaleBelowOne",
     [](SmallSite& s) {
         s.sim.RescaleMap = 0;
         return std::string("The rescale factor of the map is below 1.");
     }},
    {"RunGridNotDerived",
     [](SmallSite& s) {
         // The factor is changed by hand, so the run grid still has the size for a factor of 1.
         // The read compares the two and stops, where arrays of the wrong size would follow
         // otherwise.
         s.sim.RescaleMap = 2;  // without ScaleCalcs
         return std::string(
             "Internal error: the run grid was not derived from the read grid before reading the rasters.");
     }},
};

// The lambda puts each case's name in the test's name, so a failing message can be found without
// counting through the table.
INSTANTIATE_TEST_SUITE_P(Cases, ReadErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A bad header is reported in two steps: the header reader shows a message that names the file,
// then the read throws its own error. The recorder takes the first, so that one message and no
// more is expected there.
TEST(ReadErrorsShown, HeaderFailureShowsTheReadersReasonFirst)
{
    MessageRecorder rec;
    SmallSite site;
    test::WriteFileBytes(site.dir.File("bad.asc"), "not a raster\n");
    site.sim.SLPFileN = site.dir.File("bad.asc");
    EXPECT_THROW(site.Read(1), QuelmError);
    ASSERT_EQ(rec.Shown.size(), 1u);
    EXPECT_NE(rec.Shown[0].Text.find(site.dir.File("bad.asc")), std::string::npos) << rec.Shown[0].Text;
}

// The window is shown beforehand, as in a run that is under way, and the read has to hide it
// before the error leaves, or it would stay on the screen.
TEST(ReadErrorsShown, MissingFileHidesTheProgress)
{
    SmallSite site;
    site.sim.ElevFileN = site.dir.File("none.asc");
    ProgForm().Show();
    EXPECT_THROW(site.Read(1), QuelmError);
    EXPECT_FALSE(ProgForm().Shown);
}

// ---------------------------------------------------------------------------
// Large-raster editing keeps category codes in the index map and no cells.

class LargeRasterEditScope {
public:
    // The mode is a global switch, so it is cleared in the destructor, which runs even when an
    // ASSERT leaves the test or an exception passes. It is set to false and not back to an earlier
    // value, so these scopes do not nest.
    LargeRasterEditScope() { Large_Raster_Edit = true; }
    ~LargeRasterEditScope() { Large_Raster_Edit = false; }
};

// In this mode the index map holds raster codes where it otherwise holds places in the store.
// Cells without data get -98, and the raster's 0 is kept as 24. RetA makes up a cell from the
// code, and SetA writes a category back as its code.
TEST(LargeRasterEdit, CodesInTheIndexMapOnly)
{
    SmallSite site;
    TQUELM_Simulation& s = site.sim;
    s.OptimizeLevel = 1;
    s.NumMMEntries = 7;
    LargeRasterEditScope edit;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    EXPECT_TRUE(s.Map.empty());
    EXPECT_EQ(s.MapMatrix, (MapDisk{8, 19, -98, 1, 2, 17, 24, 2}));
    EXPECT_EQ(s.DataElev.size(), 8u);
    EXPECT_EQ(s.DataElev[0], 10730);

    // Code 8 turns back into index 7. The width comes from the run cell's size, as no cell is
    // stored for it.
    EXPECT_EQ(s.RetA(0, 0).Cats[0], kMarsh);
    EXPECT_EQ(s.RetA(0, 2).Cats[0], NoCategory);
    EXPECT_FLOAT_EQ(s.RetA(0, 0).Widths[0], 10);
    // Only the category survives the way back: index 3 is stored as its code 4, and the next RetA
    // makes the cell anew from that code. Other fields changed in the copy would have no place to
    // go.
    CompressedCell c = s.RetA(0, 0);
    c.Cats[0] = 3;
    s.SetA(0, 0, c);
    EXPECT_EQ(s.MapMatrix[0], 4);
    EXPECT_EQ(s.RetA(0, 0).Cats[0], 3);
    // Reading left the shared template as it was.
    EXPECT_EQ(s.BlankCell.Cats[0], NoCategory);
}

// A run cell of a coarsened map can hold several categories, which one code in the index map
// cannot express, so the read is refused.
TEST(LargeRasterEdit, NeedsFullResolution)
{
    CoarseSite site;
    LargeRasterEditScope edit;
    EXPECT_THROW(site.sim.MakeDataFile(false, "", ""), QuelmError);
}

}  // namespace
}  // namespace quelm

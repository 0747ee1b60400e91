// Category bounds in metres for each unit kind, and the wetland elevation
// pre-processor: its per-cell steps, its run scanner and whole walks over
// small grids. Expected elevations are worked out by hand from the ramp rules
// (start at the lower bound, one cell of slope per step, single precision,
// averaging with the previous line); single-precision roundings were taken
// with a few lines of Python and pasted.
#include "engine/elevation_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

TCategory& AddCategory(TCategories& cats, const std::string& name, ClassElev range)
{
    TCategory& c = cats.Cats.emplace_back();
    c.TextName = name;
    c.ElevDat = range;
    return c;
}

// ---------------------------------------------------------------------------
// Bounds

struct BoundCase {
    const char* what;
    ClassElev range;
    double MHHW, SaltElev;
    double lower, upper;
};

TEST(ElevationBoundsTest, ConvertsEachUnitKindToMetres)
{
    using U = ElevUnit;
    const BoundCase cases[] = {
        {"half tide both", {U::HalfTide, -1, U::HalfTide, 1.2}, 0.75, 1.4, -0.75, 0.9},
        {"salt boundary both", {U::SaltBound, 1, U::SaltBound, 2.5}, 0.75, 1.3, 1.3, 3.25},
        {"metres both", {U::Meters, -0.2, U::Meters, 3.048}, 0.75, 1.3, -0.2, 3.048},
        {"half tide to salt boundary", {U::HalfTide, 0.5, U::SaltBound, 1}, 0.6, 1.1, 0.3, 1.1},
        {"salt boundary to metres", {U::SaltBound, 1, U::Meters, 3.048}, 0.6, 1.1, 1.1, 3.048},
        {"metres to half tide", {U::Meters, 0, U::HalfTide, 1.2}, 0.5, 1.1, 0, 0.6},
        {"zero tide range", {U::HalfTide, -1, U::HalfTide, 1.5}, 0, 1.1, 0, 0},
        {"zero salt boundary", {U::SaltBound, 1, U::SaltBound, 2}, 0.5, 0, 0, 0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        TCategories cats;
        AddCategory(cats, "Test", c.range);
        TSubSite ss;
        ss.MHHW = c.MHHW;
        ss.SaltElev = c.SaltElev;
        EXPECT_DOUBLE_EQ(LowerBound(cats, 0, ss), c.lower);
        EXPECT_DOUBLE_EQ(UpperBound(cats, 0, ss), c.upper);
    }
}

TEST(ElevationBoundsTest, BuiltInRangesForOneSubsite)
{
    // MHHW 0.8 m, salt boundary 1.1 m.
    struct Row {
        bool california;
        int32_t cat;
        double lower, upper;
    };
    const Row rows[] = {
        {false, 0, 1.1, 3.048},   // 1 SB to 3.048 m
        {false, 6, 0.8, 1.1},     // 1 HT to 1 SB
        {false, 7, 0, 0.96},      // 0 m to 1.2 HT
        {false, 10, -0.8, 0},     // -1 HT to 0 m
        {false, 19, 0.4, 1.1},    // 0.5 HT to 1 SB
        {false, 16, 0, 0},        // 0 m to 0 m
        {true, 12, 0, 1.1},       // 0 HT to 1 SB
        {true, 14, 0.4, 1.1},     // 0.5 HT to 1 SB
        {true, 21, -0.8, 0},      // -1 HT to 0 m
        {true, 27, 1.1, 3.048},   // 1 SB to 3.048 m
    };
    TSubSite ss;
    ss.MHHW = 0.8;
    ss.SaltElev = 1.1;
    for (const Row& r : rows) {
        SCOPED_TRACE((r.california ? "California " : "classic ") + std::to_string(r.cat));
        TQUELM_Simulation sim(r.california);
        EXPECT_DOUBLE_EQ(sim.LowerBound(r.cat, ss), r.lower);
        EXPECT_DOUBLE_EQ(sim.UpperBound(r.cat, ss), r.upper);
    }
}

TEST(ElevationBoundsTest, BlankCategoryAndIndicesOutsideTheList)
{
    TCategories cats;
    cats.SetupQUELMDefault();
    TSubSite ss;
    ss.MHHW = 0.5;
    ss.SaltElev = 1;
    EXPECT_EQ(LowerBound(cats, -99, ss), 0);
    EXPECT_EQ(UpperBound(cats, -1, ss), 0);
    EXPECT_THROW(LowerBound(cats, 24, ss), RangeError);
    EXPECT_THROW(UpperBound(cats, 100, ss), RangeError);
}

TEST(ElevationBoundsTest, UnitOutsideTheThreeIsARangeError)
{
    TSubSite ss;
    EXPECT_THROW(ElevInMetres(static_cast<ElevUnit>(3), 1, ss), RangeError);
    TCategories cats;
    AddCategory(cats, "Odd", {ElevUnit::Meters, 0, static_cast<ElevUnit>(9), 1});
    EXPECT_EQ(LowerBound(cats, 0, ss), 0);
    EXPECT_THROW(UpperBound(cats, 0, ss), RangeError);
}

// ---------------------------------------------------------------------------
// Pre-processor: per-cell steps

TEST(WetlandRampTest, SlopeToTheTopOrTheMiddleOfTheRange)
{
    struct Case {
        double min, max;
        int32_t n;
        bool inWater;
        double scale, slope;
    };
    const Case cases[] = {
        {0.2, 1.0, 4, false, 10, 0.02},    // 0.8 / 40
        {0.2, 1.0, 4, true, 10, 0.01},     // (0.6 - 0.2) / 40
        {0.2, 1.0, 1, false, 10, 0.08},    // a single cell: the whole rise over one cell
        {0.2, 1.0, 1, true, 5, 0.08},      // 0.4 / 5
        {-0.5, 0.5, 2, true, 30, 0.5 / 60},
        {1.1, 0.8, 3, false, 10, 0.01},    // a reversed range still climbs by |rise|
        {0, 0, 7, false, 10, 0},           // half-tide bounds with MHHW 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.inWater ? " cells into water" : " cells"));
        const TWetlandRamp r = WetlandRamp(c.min, c.max, c.n, c.inWater, c.scale);
        EXPECT_EQ(r.MinElev, c.min);
        EXPECT_NEAR(r.Slope, c.slope, 1e-15);
    }
    EXPECT_THROW(WetlandRamp(0, 1, 0, false, 10), RangeError);
    EXPECT_THROW(WetlandRamp(0, 1, 3, false, 0), RangeError);
}

CompressedCell OneCategoryCell(int32_t cat, float elev, float width = 10)
{
    CompressedCell c;
    c.Cats[0] = cat;
    c.MinElevs[0] = elev;
    c.Widths[0] = width;
    return c;
}

TEST(WetlandRampTest, RampsACellAndAveragesWithTheNeighbour)
{
    const TWetlandRamp ramp{0.2, 0.02};
    // The category sits in slot 2, behind a narrower other category.
    CompressedCell cell;
    cell.Cats = {3, 7, -99};
    cell.MinElevs = {1.5f, 0.9f, 999};
    cell.Widths = {2, 8, 0};

    CompressedCell alone = cell;
    const double next = RampWetlandCell(alone, 7, 0.2, ramp, 10, -9999);
    EXPECT_DOUBLE_EQ(next, 0.3999999985098839);  // float(0.2) + float(0.02) * 10
    EXPECT_EQ(alone.MinElevs[1], 0.2f);
    EXPECT_EQ(alone.TanSlope, 0.02f);
    EXPECT_EQ(alone.MinElevs[0], 1.5f);

    CompressedCell steep = cell;
    EXPECT_THROW(RampWetlandCell(steep, 7, 1e39, ramp, 10, -9999), RangeError);
    EXPECT_THROW(RampWetlandCell(steep, 7, 0.2, TWetlandRamp{0, 1e300}, 10, -9999), RangeError);

    CompressedCell averaged = cell;
    EXPECT_DOUBLE_EQ(RampWetlandCell(averaged, 7, 0.2, ramp, 10, 0.5), 0.3999999985098839);  // not fed by the average
    EXPECT_DOUBLE_EQ(averaged.MinElevs[1], 0.3499999940395355);  // (float(0.2) + 0.5) / 2
}

TEST(WetlandRampTest, NeighbourOffersItsElevationOnlyWhenItHoldsTheCategory)
{
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 0.3f), 7), 0.3f);
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 0.3f), 6), -9999);          // not held
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 0.3f, 0), 7), -9999);       // held without width
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 999), 7), -9999);           // absent elevation
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 998.5f), 7), -9999);
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, 997.5f), 7), 997.5f);
    EXPECT_EQ(AdjacentMinElev(OneCategoryCell(7, std::nanf("")), 7), -9999);  // no NaN passed on
}

TEST(WetlandScannerTest, RunsClosedByWaterBreaksAndTheEndOfTheLine)
{
    // 'c' a cell of the category, 'w' water, 'x' a breaking cell; the line
    // runs along one row, columns 0, 1, ...
    struct Case {
        const char* line;
        std::vector<TWetlandStrip> strips;  // row 4 throughout
    };
    const Case cases[] = {
        {"ccw", {{4, 0, 4, 2, 2, true}}},
        {"xccx", {{4, 1, 4, 3, 2, false}}},
        {"cc", {{4, 0, 4, 1, 2, false}}},                       // the end cell counts
        {"c", {{4, 0, 4, 0, 1, false}}},
        {"cxc", {{4, 0, 4, 1, 1, false}, {4, 2, 4, 2, 1, false}}},
        {"wcw", {{4, 1, 4, 2, 1, true}}},
        {"ccx", {{4, 0, 4, 2, 2, false}}},
        {"wcccwxcc", {{4, 1, 4, 4, 3, true}, {4, 6, 4, 7, 2, false}}},
        {"wwxw", {}},
        {"cwwc", {{4, 0, 4, 1, 1, true}, {4, 3, 4, 3, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TWetlandRunScanner scanner;
        scanner.Reset();
        std::vector<TWetlandStrip> found;
        const std::string line = c.line;
        for (size_t i = 0; i < line.size(); ++i) {
            const WetlandCellKind kind = line[i] == 'c'   ? WetlandCellKind::Wetland
                                         : line[i] == 'w' ? WetlandCellKind::Water
                                                          : WetlandCellKind::Breaking;
            if (auto s = scanner.Next(4, static_cast<int32_t>(i), kind, i + 1 == line.size())) found.push_back(*s);
        }
        EXPECT_EQ(found, c.strips);
    }
}

TEST(WetlandScannerTest, ResetForgetsAnOpenRun)
{
    TWetlandRunScanner scanner;
    scanner.Reset();
    EXPECT_FALSE(scanner.Next(0, 0, WetlandCellKind::Wetland, false));
    scanner.Reset();
    const auto s = scanner.Next(1, 0, WetlandCellKind::Water, true);
    EXPECT_FALSE(s);
}

TEST(WetlandClassifyTest, CellsOfTheCategoryWaterAndBreaks)
{
    TCategories cats;
    cats.SetupQUELMDefault();  // 1 undeveloped dry land, 2 swamp (non-tidal), 7 regularly flooded marsh, 16 water
    TSubSite ss;
    ss.SaltElev = 0.5;  // a value that single precision holds exactly

    struct Case {
        const char* what;
        int32_t loopCat, cellCat;
        float elev;
        bool classicDike, protDikes, elevDikes, outOfRange, fw;
        WetlandCellKind kind;
        bool asksFW;
    };
    using K = WetlandCellKind;
    const Case cases[] = {
        {"tidal marsh", 7, 7, 0.3f, true, false, false, false, false, K::Wetland, false},
        {"tidal marsh above the salt boundary", 7, 7, 0.9f, true, false, false, false, false, K::Wetland, false},
        {"tidal marsh in a flow", 7, 7, 0.3f, true, false, false, false, true, K::Wetland, false},
        {"classic dike", 7, 7, 0.3f, true, true, false, false, false, K::Breaking, false},
        {"elevation dike", 7, 7, 0.3f, false, true, true, false, false, K::Wetland, false},
        {"dike without crest", 7, 7, 0.3f, false, true, false, false, false, K::Breaking, false},
        {"water", 7, 16, -1, true, false, false, false, false, K::Water, false},
        {"water of another subsite", 7, 16, -1, true, false, false, true, false, K::Breaking, false},
        {"marsh of another subsite", 7, 7, 0.3f, true, false, false, true, false, K::Breaking, false},
        {"another category", 7, 6, 0.3f, true, false, false, false, false, K::Breaking, false},
        {"swamp at the salt boundary", 2, 2, 0.5f, true, false, false, false, false, K::Wetland, true},
        {"swamp above the salt boundary", 2, 2, 0.51f, true, false, false, false, false, K::Breaking, false},
        {"swamp in a flow", 2, 2, 0.3f, true, false, false, false, true, K::Breaking, true},
        {"dry land in a flow", 1, 1, 0.3f, true, false, false, false, true, K::Wetland, false},
        {"dry land above the salt boundary", 1, 1, 0.6f, true, false, false, false, true, K::Breaking, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompressedCell cell = OneCategoryCell(c.cellCat, c.elev);
        cell.ProtDikes = c.protDikes;
        cell.ElevDikes = c.elevDikes;
        const TWetlandCellTest test{&cats, &ss, c.loopCat, c.classicDike};
        int asked = 0;
        const WetlandCellKind kind = ClassifyWetlandCell(cell, 2, 3, c.outOfRange, test, [&](int32_t r, int32_t col) {
            ++asked;
            EXPECT_EQ(r, 2);
            EXPECT_EQ(col, 3);
            return c.fw;
        });
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(asked > 0, c.asksFW);
    }
}

TEST(WetlandClassifyTest, CellWithoutWidthBreaksAndUnknownCategoryNamesTheCell)
{
    TCategories cats;
    cats.SetupQUELMDefault();
    TSubSite ss;
    const TWetlandCellTest test{&cats, &ss, 7, true};
    const auto noFlow = [](int32_t, int32_t) { return false; };
    EXPECT_EQ(ClassifyWetlandCell(CompressedCell{}, 0, 0, false, test, noFlow), WetlandCellKind::Breaking);
    try {
        ClassifyWetlandCell(OneCategoryCell(24, 0.2f), 5, 6, false, test, noFlow);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("row 5, column 6"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("category 24"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------
// Pre-processor: whole walks

// A run grid in memory. Any access outside it fails the test.
class FakeGrid final : public TWetlandGrid {
public:
    FakeGrid(int32_t rows, int32_t cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

    CompressedCell& At(int32_t r, int32_t c)
    {
        if (r < 0 || r >= rows_ || c < 0 || c >= cols_) {
            ADD_FAILURE() << "cell (" << r << ", " << c << ") is outside the grid";
            return outside_;
        }
        return cells_[static_cast<size_t>(r * cols_ + c)];
    }
    CompressedCell RetA(int32_t r, int32_t c) override { return At(r, c); }
    void SetA(int32_t r, int32_t c, const CompressedCell& cell) override
    {
        At(r, c) = cell;
        ++writes;
    }
    bool FWInfluenced(int32_t r, int32_t c) override { return fw.count({r, c}) > 0; }

    // 'c' regularly flooded marsh (classic 7) at 0.33 m, 'w' estuarine water at
    // -1 m, 'x' undeveloped dry land at 2 m (above the salt boundary, so never
    // ramped); all 10 m wide.
    void SetRow(int32_t r, const std::string& s)
    {
        for (int32_t c = 0; c < static_cast<int32_t>(s.size()); ++c) At(r, c) = Cell(s[static_cast<size_t>(c)]);
    }
    void SetCol(int32_t c, const std::string& s)
    {
        for (int32_t r = 0; r < static_cast<int32_t>(s.size()); ++r) At(r, c) = Cell(s[static_cast<size_t>(r)]);
    }
    static CompressedCell Cell(char k)
    {
        return k == 'c' ? OneCategoryCell(7, 0.33f) : k == 'w' ? OneCategoryCell(16, -1) : OneCategoryCell(1, 2);
    }

    std::set<std::pair<int32_t, int32_t>> fw;
    int writes = 0;

private:
    int32_t rows_, cols_;
    std::vector<CompressedCell> cells_;
    CompressedCell outside_;
};

struct WalkSetup {
    TCategories cats;
    TSite site;
    TProgress prog;

    WalkSetup(int32_t rows, int32_t cols, WaveDirection dir)
    {
        cats.SetupQUELMDefault();
        site.RunRows = rows;
        site.RunCols = cols;
        site.RunScale = 10;
        site.GlobalSite.MHHW = 0.5;  // classic 7 spans 0 m to 0.6 m
        site.GlobalSite.SaltElev = 1;
        site.GlobalSite.Use_Preprocessor = true;
        site.GlobalSite.Direction_OffShore = dir;
    }
    bool Run(FakeGrid& g, bool classicDike = true) { return PreprocessWetlands(site, cats, classicDike, g, prog); }
};

void ExpectCell(FakeGrid& g, int32_t r, int32_t c, double elev, double slope)
{
    SCOPED_TRACE("cell (" + std::to_string(r) + ", " + std::to_string(c) + ")");
    EXPECT_DOUBLE_EQ(g.At(r, c).MinElevs[0], elev);
    EXPECT_DOUBLE_EQ(g.At(r, c).TanSlope, slope);
}

void ExpectUntouched(FakeGrid& g, int32_t r, int32_t c, char k)
{
    SCOPED_TRACE("cell (" + std::to_string(r) + ", " + std::to_string(c) + ")");
    const CompressedCell want = FakeGrid::Cell(k);
    EXPECT_EQ(g.At(r, c).MinElevs[0], want.MinElevs[0]);
    EXPECT_EQ(g.At(r, c).TanSlope, want.TanSlope);
}

constexpr double kSlope015 = 0.014999999664723873;  // float(0.3 / 20): two cells into water
constexpr double kSlope012 = 0.012000000104308128;  // float(0.6 / 50)
constexpr double kSlope06 = 0.05999999865889549;    // float(0.6 / 10)
constexpr double kSlope03 = 0.029999999329447746;   // float(0.6 / 20)
constexpr double kSecond015 = 0.14999999105930328;  // float(0 + kSlope015 * 10)
constexpr double kSecond03 = 0.29999998211860657;   // float(0 + kSlope03 * 10)

TEST(PreprocessWetlandsTest, WesterlyRowsRampAndAverageWithThePreviousRow)
{
    WalkSetup w(4, 6, WaveDirection::Westerly);
    FakeGrid g(4, 6);
    g.SetRow(0, "ccwxxx");
    g.SetRow(1, "wccccc");
    g.SetRow(2, "wccwxx");
    g.SetRow(3, "wcxccw");
    ASSERT_TRUE(w.Run(g));

    // Row 0: two cells into water, up to the middle of the range; never averaged.
    ExpectCell(g, 0, 0, 0, kSlope015);
    ExpectCell(g, 0, 1, kSecond015, kSlope015);
    // Row 1: five cells to the end of the line, up to the top; its neighbours
    // lie in row 0, so it is not averaged either.
    ExpectCell(g, 1, 1, 0, kSlope012);
    ExpectCell(g, 1, 2, 0.12000000476837158, kSlope012);
    ExpectCell(g, 1, 3, 0.24000000953674316, kSlope012);
    ExpectCell(g, 1, 4, 0.36000001430511475, kSlope012);
    ExpectCell(g, 1, 5, 0.48000001907348633, kSlope012);
    // Row 2: two cells into water, each averaged with row 1.
    ExpectCell(g, 2, 1, 0, kSlope015);                     // (0 + 0) / 2
    ExpectCell(g, 2, 2, 0.13499999046325684, kSlope015);   // (kSecond015 + 0.12) / 2
    // Row 3: one cell broken by dry land (to the top), then two into water; the
    // neighbours above the latter are water and dry land: no averaging.
    ExpectCell(g, 3, 1, 0, kSlope06);
    ExpectCell(g, 3, 3, 0, kSlope015);
    ExpectCell(g, 3, 4, kSecond015, kSlope015);

    const std::tuple<int32_t, int32_t, char> untouched[] = {{0, 2, 'w'}, {0, 3, 'x'}, {1, 0, 'w'}, {2, 3, 'w'},
                                                            {2, 4, 'x'}, {3, 2, 'x'}, {3, 5, 'w'}};
    for (const auto& [r, c, k] : untouched)
        ExpectUntouched(g, r, c, k);
    EXPECT_EQ(w.prog.ProgressLabel.Caption, "Pre-Processing Wetlands Elevations");
    EXPECT_EQ(w.prog.YearLabel.Caption, "Flooded Forest");  // the last category processed
}

TEST(PreprocessWetlandsTest, NortherlyColumnsAverageWithTheColumnToTheLeft)
{
    WalkSetup w(4, 3, WaveDirection::Northerly);
    FakeGrid g(4, 3);
    g.SetCol(0, "ccwx");
    g.SetCol(1, "cccc");
    g.SetCol(2, "wccx");
    ASSERT_TRUE(w.Run(g));

    ExpectCell(g, 0, 0, 0, kSlope015);
    ExpectCell(g, 1, 0, kSecond015, kSlope015);
    // Column 1 climbs 0.6 m over four cells; its neighbours lie in column 0.
    ExpectCell(g, 0, 1, 0, kSlope015);
    ExpectCell(g, 1, 1, kSecond015, kSlope015);
    ExpectCell(g, 2, 1, 0.29999998211860657, kSlope015);
    ExpectCell(g, 3, 1, 0.44999998807907104, kSlope015);
    // Column 2: two cells broken by dry land, averaged with column 1.
    ExpectCell(g, 1, 2, 0.07499999552965164, kSlope03);  // (0 + kSecond015) / 2
    ExpectCell(g, 2, 2, 0.29999998211860657, kSlope03);  // (kSecond03 + 0.29999998) / 2
}

TEST(PreprocessWetlandsTest, SoutherlyAndEasterlyLinesStartAtTheFarEdge)
{
    {
        WalkSetup w(3, 1, WaveDirection::Southerly);
        FakeGrid g(3, 1);
        g.SetCol(0, "xcc");
        ASSERT_TRUE(w.Run(g));
        ExpectCell(g, 2, 0, 0, kSlope03);
        ExpectCell(g, 1, 0, kSecond03, kSlope03);
    }
    {
        WalkSetup w(1, 3, WaveDirection::Easterly);
        FakeGrid g(1, 3);
        g.SetRow(0, "xcc");
        ASSERT_TRUE(w.Run(g));
        ExpectCell(g, 0, 2, 0, kSlope03);
        ExpectCell(g, 0, 1, kSecond03, kSlope03);
    }
}

TEST(PreprocessWetlandsTest, LinesOfOneCellAreNotScanned)
{
    for (WaveDirection d : {WaveDirection::Easterly, WaveDirection::Westerly}) {
        WalkSetup w(3, 1, d);
        FakeGrid g(3, 1);
        g.SetCol(0, "ccc");
        ASSERT_TRUE(w.Run(g));
        EXPECT_EQ(g.writes, 0);
    }
    for (WaveDirection d : {WaveDirection::Southerly, WaveDirection::Northerly}) {
        WalkSetup w(1, 3, d);
        FakeGrid g(1, 3);
        g.SetRow(0, "ccc");
        ASSERT_TRUE(w.Run(g));
        EXPECT_EQ(g.writes, 0);
    }
}

TEST(PreprocessWetlandsTest, DikesFlowsAndTheSaltBoundaryBreakRuns)
{
    WalkSetup w(2, 5, WaveDirection::Westerly);
    FakeGrid g(2, 5);
    g.SetRow(0, "ccccc");
    g.At(0, 2).ProtDikes = true;  // classic dike mode: breaks the run
    // Row 1: swamp (non-tidal) cells below the salt boundary, one of them in
    // a flow, which breaks the run.
    for (int32_t c = 0; c < 5; ++c) g.At(1, c) = OneCategoryCell(2, 0.5f);
    g.fw.insert({1, 3});
    ASSERT_TRUE(w.Run(g));

    ExpectCell(g, 0, 0, 0, kSlope03);
    ExpectCell(g, 0, 1, kSecond03, kSlope03);
    EXPECT_EQ(g.At(0, 2).MinElevs[0], 0.33f);  // the diked cell
    ExpectCell(g, 0, 3, 0, kSlope03);
    ExpectCell(g, 0, 4, kSecond03, kSlope03);

    // Swamp spans 1 m (the salt boundary) to 3.048 m: 2.048 m over the three
    // cells before the flow, then over the one after it.
    const double slope3 = 0.06826666742563248, slope1 = 0.20479999482631683;  // float(2.048 / 30), float(2.048 / 10)
    ExpectCell(g, 1, 0, 1, slope3);
    ExpectCell(g, 1, 1, 1.6826666593551636, slope3);
    ExpectCell(g, 1, 2, 2.365333318710327, slope3);
    EXPECT_EQ(g.At(1, 3).MinElevs[0], 0.5f);
    ExpectCell(g, 1, 4, 1, slope1);
}

TEST(PreprocessWetlandsTest, OtherSubsitesEndRunsAndAreLeftAlone)
{
    WalkSetup w(2, 6, WaveDirection::Westerly);
    TSubSite& sub = w.site.AddSubSite();
    sub.Use_Preprocessor = false;
    sub.ScalePoly = std::make_shared<TPolygon>();
    sub.ScalePoly->SetPoints({{2, 0}, {4, 0}, {4, 2}, {2, 2}});
    ASSERT_TRUE(sub.ScalePoly->InPoly(1, 3));  // the polygon holds column 3 of rows 0 and 1 only
    ASSERT_FALSE(sub.ScalePoly->InPoly(1, 2));
    ASSERT_FALSE(sub.ScalePoly->InPoly(1, 4));

    FakeGrid g(2, 6);
    g.SetRow(1, "wccccc");
    ASSERT_TRUE(w.Run(g));
    ExpectCell(g, 1, 1, 0, kSlope03);
    ExpectCell(g, 1, 2, kSecond03, kSlope03);
    ExpectUntouched(g, 1, 3, 'c');
    ExpectCell(g, 1, 4, 0, kSlope03);
    ExpectCell(g, 1, 5, kSecond03, kSlope03);
}

TEST(PreprocessWetlandsTest, OnlyTheCellsOfAProcessedSubsite)
{
    WalkSetup w(3, 6, WaveDirection::Westerly);
    w.site.GlobalSite.Use_Preprocessor = false;
    TSubSite& sub = w.site.AddSubSite();
    sub.Use_Preprocessor = true;
    sub.Direction_OffShore = WaveDirection::Westerly;
    sub.MHHW = 0.5;
    sub.SaltElev = 1;
    sub.ScalePoly = std::make_shared<TPolygon>();
    sub.ScalePoly->SetPoints({{2, 0}, {4, 0}, {4, 2}, {2, 2}});
    // A second subsite that lies wholly outside the grid is skipped.
    TSubSite& away = w.site.AddSubSite();
    away.Use_Preprocessor = true;
    away.ScalePoly = std::make_shared<TPolygon>();
    away.ScalePoly->SetPoints({{10, 10}, {12, 10}, {12, 12}, {10, 12}});

    FakeGrid g(3, 6);
    for (int32_t r = 0; r < 3; ++r) g.SetRow(r, "cccccc");
    ASSERT_TRUE(w.Run(g));
    // In the subsite's box only column 3 of rows 0 and 1 is its own: runs of
    // one cell broken by column 4.
    ExpectCell(g, 0, 3, 0, kSlope06);
    ExpectCell(g, 1, 3, 0, kSlope06);
    EXPECT_EQ(g.writes, 2);
}

TEST(PreprocessWetlandsTest, NothingWhenNoSubsiteAsks)
{
    WalkSetup w(3, 3, WaveDirection::Westerly);
    w.site.GlobalSite.Use_Preprocessor = false;
    FakeGrid g(3, 3);
    for (int32_t r = 0; r < 3; ++r) g.SetRow(r, "ccc");
    ASSERT_TRUE(w.Run(g));
    EXPECT_EQ(g.writes, 0);
}

TEST(PreprocessWetlandsTest, ZeroTideRangeGivesFlatRuns)
{
    WalkSetup w(1, 4, WaveDirection::Westerly);
    w.site.GlobalSite.MHHW = 0;  // classic 7 spans 0 m to 1.2 HT = 0 m
    FakeGrid g(1, 4);
    g.SetRow(0, "cccw");
    ASSERT_TRUE(w.Run(g));
    for (int32_t c = 0; c < 3; ++c) ExpectCell(g, 0, c, 0, 0);
}

TEST(PreprocessWetlandsTest, AStopEndsItAfterTheCategoryUnderWay)
{
    WalkSetup w(1, 3, WaveDirection::Westerly);
    FakeGrid g(1, 3);
    g.SetRow(0, "ccx");
    // Developed dry land (category 0, processed first) at 0.5 m, below the
    // salt boundary.
    g.At(0, 2) = OneCategoryCell(0, 0.5f);
    w.prog.RequestHalt();
    EXPECT_FALSE(w.Run(g));
    EXPECT_EQ(g.At(0, 2).MinElevs[0], 1.0f);    // ramped from its lower bound, 1 SB
    EXPECT_EQ(g.At(0, 0).MinElevs[0], 0.33f);   // category 7 was never reached
}

TEST(PreprocessWetlandsTest, AFailingRampLeavesTheRunsBeforeItRamped)
{
    // Cells so small that the slope of a run of one cell into water (0.3 m
    // over 5e-40 m) does not fit a float, while runs of three or more do.
    // Row 0 (dry land) is never ramped; averaging starts with row 2.
    WalkSetup w(3, 6, WaveDirection::Westerly);
    w.site.RunScale = 5e-40;
    FakeGrid g(3, 6);
    g.SetRow(0, "xxxxxx");
    g.SetRow(1, "cccccw");
    g.SetRow(2, "cccwcw");
    try {
        w.Run(g);
        FAIL() << "no error";
    } catch (const RangeError& e) {
        EXPECT_NE(std::string(e.what()).find("The wetland slope"), std::string::npos) << e.what();
    }
    for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(g.At(1, c).TanSlope, static_cast<float>(0.3 / (5 * 5e-40))) << c;
    // Row 2's first run, averaged with row 1 (0.06 m a cell) from its second
    // column on, is kept; its second run is not.
    const double averaged[] = {0, (0.1 + 0.06) / 2, (0.2 + 0.12) / 2};
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(g.At(2, c).TanSlope, static_cast<float>(0.3 / (3 * 5e-40))) << c;
        EXPECT_NEAR(g.At(2, c).MinElevs[0], averaged[c], 1e-6) << c;
    }
    ExpectUntouched(g, 2, 4, 'c');
    EXPECT_EQ(g.writes, 8);
}

TEST(PreprocessWetlandsTest, BadParametersAreReportedBeforeAnyCellChanges)
{
    {
        WalkSetup w(1, 3, WaveDirection::Westerly);
        w.site.RunScale = 0;
        FakeGrid g(1, 3);
        g.SetRow(0, "ccc");
        EXPECT_THROW(w.Run(g), QuelmError);
        EXPECT_EQ(g.writes, 0);
    }
    {
        WalkSetup w(1, 3, WaveDirection::Westerly);
        w.site.GlobalSite.MHHW = std::numeric_limits<double>::quiet_NaN();
        FakeGrid g(1, 3);
        g.SetRow(0, "ccc");
        try {
            w.Run(g);
            FAIL() << "no error";
        } catch (const QuelmError& e) {
            // Category 6, the first non-water category with a half-tide bound.
            EXPECT_NE(std::string(e.what()).find("Trans. Salt Marsh"), std::string::npos) << e.what();
        }
        EXPECT_EQ(g.writes, 0);
    }
}

}  // namespace
}  // namespace quelm

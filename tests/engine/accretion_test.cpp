// Accretion curves and rates, turbidity and the per-cell elevation update.
//
// The curves are chosen so that their extremes are easy by hand:
//  A: P(x) = -x^2 + 2x + 1 on 0..1.5 HTU: P(0) = 1, P(1.5) = 1.75 and the
//     turning point P(1) = 2, so MinAcc 1, MaxAcc 2; rescaled to 2..10 mm/yr
//     the scale is 8 and the curve -8x^2 + 16x + 2.
//  B: P(x) = x^3 - 3x on -1.5..2 HTU: P(-1.5) = 1.125, P(2) = 2 and the
//     turning points P(-1) = 2, P(1) = -2, so MinAcc -2, MaxAcc 2; rescaled to
//     4..12 mm/yr the scale is 2 and the curve 2x^3 - 6x + 8.
// Single-precision roundings of the elevation update were taken with a few
// lines of Python and pasted.
#include "engine/accretion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AccretionPolyTest, ThirdOrderPolynomial)
{
    EXPECT_EQ(ThirdOrdPoly(1, 2, 3, 4, 2), 26);   // 8 + 8 + 6 + 4
    EXPECT_EQ(ThirdOrdPoly(2, 0, -6, 8, -1), 12);
    EXPECT_EQ(ThirdOrdPoly(0, 0, 0, 5, 100), 5);
}

TEST(AccretionPolyTest, SecondOrderRoots)
{
    struct Case {
        double a, b, c, first, second;  // NaN where there is no root
    };
    const Case cases[] = {
        {1, -3, 2, 1, 2},        // (x - 1)(x - 2), the smaller root first for a > 0
        {-1, 0, 4, 2, -2},       // a < 0: (-b - sqrt) / 2a is the larger one
        {2, 4, 2, -1, -1},       // a double root
        {1, 0, 1, kNaN, kNaN},   // no real root
        {0, 2, -4, 2, kNaN},     // linear
        {0, 0, 5, kNaN, kNaN},   // constant
        {3, 0, -3, -1, 1},       // the turning points of curve B
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b) + ", " + std::to_string(c.c));
        const TPolyRoots r = SecondOrdPolyRoots(c.a, c.b, c.c);
        if (std::isnan(c.first)) EXPECT_TRUE(std::isnan(r.First)); else EXPECT_DOUBLE_EQ(r.First, c.first);
        if (std::isnan(c.second)) EXPECT_TRUE(std::isnan(r.Second)); else EXPECT_DOUBLE_EQ(r.Second, c.second);
    }
}

// A list of test categories: 0 curve A's range, 1 curve B's range (mixed
// units), 2 a range of zero width, 3 a category of every model in turn.
struct CurveSetup {
    TCategories cats;
    TSubSite ss;

    CurveSetup()
    {
        Add("Range A", {ElevUnit::HalfTide, 0, ElevUnit::HalfTide, 1.5}, AccrModels::RegFM);
        Add("Range B", {ElevUnit::HalfTide, -1.5, ElevUnit::SaltBound, 1}, AccrModels::IrregFM);
        Add("Flat", {ElevUnit::Meters, 0, ElevUnit::Meters, 0}, AccrModels::TidalFM);
        ss.Description = "Test site";
        ss.MHHW = 0.5;
        ss.SaltElev = 1.0;  // range B: -0.75 m to 1 m, that is -1.5 to 2 HTU
    }
    void Add(const std::string& name, ClassElev range, AccrModels model)
    {
        TCategory& c = cats.Cats.emplace_back();
        c.TextName = name;
        c.ElevDat = range;
        c.AccrModel = model;
    }
    void Curve(int32_t m, double a, double b, double c, double d, double maxAccr, double minAccr)
    {
        const size_t i = static_cast<size_t>(m);
        ss.UseAccrModel[i] = true;
        ss.AccrA[i] = a;
        ss.AccrB[i] = b;
        ss.AccrC[i] = c;
        ss.AccrD[i] = d;
        ss.MaxAccr[i] = maxAccr;
        ss.MinAccr[i] = minAccr;
    }
};

CompressedCell CellAt(int32_t cat, float elev)
{
    CompressedCell c;
    c.Cats[0] = cat;
    c.MinElevs[0] = elev;
    c.Widths[0] = 30;
    return c;
}

TEST(AccretionCurveTest, RescaledCoefficients)
{
    CurveSetup s;
    s.Curve(0, 0, -1, 2, 1, 10, 2);
    s.Curve(1, 1, 0, -3, 0, 12, 4);
    s.Curve(3, 1, 2, 3, 4, 7, 1);
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 0, 0), (TAccrCurve{0, -8, 16, 2}));
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 1, 1), (TAccrCurve{2, 0, -6, 8}));
    // A range of zero width: the curve is constant over it (P(0) = 4), so the
    // cubic stays unscaled and the constant becomes MaxAccr.
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 2, 3), (TAccrCurve{1, 2, 3, 7}));
}

TEST(AccretionCurveTest, RawCurveWhenALimitIsZeroOrThereIsNoTideRange)
{
    CurveSetup s;
    s.Curve(1, 1, 0, -3, 1, 12, 0);
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 1, 1), (TAccrCurve{1, 0, -3, 1}));
    s.ss.MinAccr[1] = 4;
    s.ss.MaxAccr[1] = 0;
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 1, 1), (TAccrCurve{1, 0, -3, 1}));
    s.ss.MaxAccr[1] = 12;
    s.ss.MHHW = 0;  // nothing to measure half-tide units in: no division by zero
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 1, 1), (TAccrCurve{1, 0, -3, 1}));
}

TEST(AccretionCurveTest, ConstantCurves)
{
    CurveSetup s;
    s.Curve(0, 0, 0, 0, 3, 9, 1);
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 0, 0), (TAccrCurve{0, 0, 0, 9}));
    EXPECT_EQ(DynamicAccretion(CellAt(0, 0.3f), 0, s.ss, s.cats, 0), 9);
    s.ss.AccrD[0] = 0;
    EXPECT_EQ(RescaledAccrCurve(s.ss, s.cats, 0, 0), (TAccrCurve{0, 0, 0, 0}));
    EXPECT_EQ(DynamicAccretion(CellAt(0, 0.3f), 0, s.ss, s.cats, 0), 0);
}

TEST(AccretionCurveTest, RescaleAccretionStoresTheCurveInTheSubsite)
{
    CurveSetup s;
    s.Curve(1, 1, 0, -3, 0, 12, 4);
    RescaleAccretion(s.ss, s.cats, 1, 1);
    EXPECT_TRUE(s.ss.AccRescaled[1]);
    EXPECT_FALSE(s.ss.AccRescaled[0]);
    EXPECT_EQ(s.ss.RAccrA[1], 2);
    EXPECT_EQ(s.ss.RAccrB[1], 0);
    EXPECT_EQ(s.ss.RAccrC[1], -6);
    EXPECT_EQ(s.ss.RAccrD[1], 8);
}

TEST(DynamicAccretionTest, RatesAtChosenElevations)
{
    CurveSetup s;
    s.Curve(0, 0, -1, 2, 1, 10, 2);
    s.Curve(1, 1, 0, -3, 0, 12, 4);
    struct Case {
        int32_t cat, model;
        float elev;
        double rate;
    };
    const Case cases[] = {
        {0, 0, 0.25f, 8},     // X 0.5: -2 + 8 + 2
        {0, 0, 0.5f, 10},     // X 1, the turning point: MaxAccr
        {0, 0, 0.0f, 2},      // the lower bound: MinAccr
        {0, 0, -0.1f, 2},     // below the range: the rate of the lower bound
        {0, 0, 2.0f, 8},      // above it: the rate of the upper bound, X 1.5
        {0, 0, 999, 8},       // absent category: held to the upper bound
        {1, 1, 0.25f, 5.25},  // X 0.5: 0.25 - 3 + 8
        {1, 1, 0.0f, 8},
        {1, 1, 0.5f, 4},      // X 1: MinAccr
        {1, 1, -0.5f, 12},    // X -1: MaxAccr
        {1, 1, -1.0f, 10.25}, // below -0.75 m: X -1.5, -6.75 + 9 + 8
        {1, 1, 1.0f, 12},     // the upper bound, X 2: 16 - 12 + 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("category " + std::to_string(c.cat) + " at " + std::to_string(c.elev));
        EXPECT_DOUBLE_EQ(DynamicAccretion(CellAt(c.cat, c.elev), c.cat, s.ss, s.cats, c.model), c.rate);
    }
}

TEST(DynamicAccretionTest, NegativeCurveGivesNoAccretion)
{
    CurveSetup s;
    s.Curve(1, 1, 0, -3, 1, 12, 0);  // raw: x^3 - 3x + 1
    EXPECT_EQ(DynamicAccretion(CellAt(1, 0.25f), 1, s.ss, s.cats, 1), 0);  // X 0.5: -0.375
    EXPECT_DOUBLE_EQ(DynamicAccretion(CellAt(1, 1.0f), 1, s.ss, s.cats, 1), 3);  // X 2: 8 - 6 + 1
}

TEST(DynamicAccretionTest, FixedRatesAndNoTideRange)
{
    CurveSetup s;
    s.ss.FixedRegFloodAccr = 3.1;
    s.ss.FixedIrregFloodAccr = 3.2;
    s.ss.Fixed_TF_Beach_Sed = 3.3;
    s.ss.FixedTideFreshAccr = 3.4;
    const double fixed[] = {3.1, 3.2, 3.3, 3.4};
    for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(DynamicAccretion(CellAt(0, 0.2f), 0, s.ss, s.cats, m), fixed[m]);

    s.Curve(0, 0, -1, 2, 1, 10, 2);
    s.ss.MHHW = 0;
    EXPECT_EQ(DynamicAccretion(CellAt(0, 0.2f), 0, s.ss, s.cats, 0), 2);  // MinAccr
    s.ss.MHHW = 5e-11;
    EXPECT_EQ(DynamicAccretion(CellAt(0, 0.2f), 0, s.ss, s.cats, 0), 2);
}

TEST(DynamicAccretionTest, EachCategoryGetsItsOwnCurveWhateverTheOrder)
{
    // Classic 6 (1 HT to 1 SB) and 19 (0.5 HT to 1 SB) share the irregularly
    // flooded marsh model. With MHHW 0.5 and SaltElev 1 their ranges are 1..2
    // and 0.5..2 HTU. The curve x (a straight line) rescaled to 2..6 mm/yr is
    // 4x - 2 for category 6 and (8/3)x + 2/3 for category 19.
    TQUELM_Simulation sim(false);
    TSubSite ss;
    ss.MHHW = 0.5;
    ss.SaltElev = 1;
    ss.UseAccrModel[1] = true;
    ss.AccrC[1] = 1;
    ss.MaxAccr[1] = 6;
    ss.MinAccr[1] = 2;
    const CompressedCell c6 = CellAt(6, 0.75f), c19 = CellAt(19, 0.75f);  // X 1.5
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_DOUBLE_EQ(sim.DynamicAccretion(c6, 6, ss, 1), 4);
        EXPECT_DOUBLE_EQ(sim.DynamicAccretion(c19, 19, ss, 1), 14.0 / 3);
        EXPECT_DOUBLE_EQ(sim.DynamicAccretion(c19, 19, ss, 1), 14.0 / 3);
        EXPECT_DOUBLE_EQ(sim.DynamicAccretion(c6, 6, ss, 1), 4);
    }
    // Each spans the limits over its own range.
    EXPECT_DOUBLE_EQ(sim.DynamicAccretion(CellAt(6, 0.5f), 6, ss, 1), 2);
    EXPECT_DOUBLE_EQ(sim.DynamicAccretion(CellAt(19, 0.25f), 19, ss, 1), 2);
    EXPECT_DOUBLE_EQ(sim.DynamicAccretion(CellAt(19, 1.0f), 19, ss, 1), 6);
    // The stored coefficients of the subsite play no part.
    ss.AccRescaled[1] = true;
    ss.RAccrD[1] = 1000;
    EXPECT_DOUBLE_EQ(sim.DynamicAccretion(c6, 6, ss, 1), 4);
}

TEST(DynamicAccretionTest, BadModelsAndNumbers)
{
    CurveSetup s;
    s.Curve(0, 0, -1, 2, 1, 10, 2);
    const CompressedCell cell = CellAt(0, 0.25f);
    EXPECT_THROW(DynamicAccretion(cell, 0, s.ss, s.cats, 4), RangeError);
    EXPECT_THROW(DynamicAccretion(cell, 0, s.ss, s.cats, -1), RangeError);
    EXPECT_THROW(DynamicAccretion(cell, 3, s.ss, s.cats, 0), RangeError);  // no category 3

    CurveSetup nanCoeff = CurveSetup();
    nanCoeff.Curve(0, 0, kNaN, 2, 1, 10, 2);
    try {
        DynamicAccretion(cell, 0, nanCoeff.ss, nanCoeff.cats, 0);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Range A\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("\"Test site\""), std::string::npos) << e.what();
    }
    CurveSetup nanTide;
    nanTide.Curve(0, 0, -1, 2, 1, 10, 2);
    nanTide.ss.MHHW = kNaN;
    EXPECT_THROW(DynamicAccretion(cell, 0, nanTide.ss, nanTide.cats, 0), QuelmError);
    CurveSetup nanFixed;
    nanFixed.ss.FixedRegFloodAccr = kNaN;
    EXPECT_THROW(DynamicAccretion(cell, 0, nanFixed.ss, nanFixed.cats, 0), QuelmError);
    // A NaN elevation of the category in the cell.
    EXPECT_THROW(DynamicAccretion(CellAt(0, std::nanf("")), 0, s.ss, s.cats, 0), QuelmError);
}

TEST(AccretionRateTest, ByTheCategorysModel)
{
    TCategories cats;
    cats.SetupQUELMDefault();
    TSubSite ss;
    ss.MHHW = 0.5;
    ss.SaltElev = 1;
    ss.InlandFreshAccr = 4.1;
    ss.MangroveAccr = 4.2;
    ss.TSwampAccr = 4.3;
    ss.SwampAccr = 4.4;
    ss.FixedRegFloodAccr = 3.1;
    struct Case {
        int32_t cat;
        double rate;
    };
    const Case cases[] = {
        {4, 4.1},  // Inland-Fresh Marsh: InlandM
        {8, 4.2},  // Mangrove
        {21, 4.3}, // Tidal Swamp: TSwamp
        {2, 4.4},  // Swamp
        {0, 0},    // Developed Dry Land: AccrNone
        {16, 0},   // Estuarine Open Water: AccrNone
        {7, 3.1},  // Regularly-Flooded Marsh with its curve off
        {-1, 0},   // the blank category
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cat);
        EXPECT_EQ(AccretionRate(CellAt(c.cat, 0.3f), c.cat, ss, cats), c.rate);
        EXPECT_EQ(FixedAccretionRate(ss, c.cat < 0 ? AccrModels::AccrNone : cats.GetCat(c.cat).AccrModel), c.rate);
    }
    cats.GetCat(4).AccrModel = static_cast<AccrModels>(9);
    EXPECT_THROW(AccretionRate(CellAt(4, 0.3f), 4, ss, cats), QuelmError);
    EXPECT_THROW(FixedAccretionRate(ss, static_cast<AccrModels>(9)), RangeError);
}

// ---------------------------------------------------------------------------
// Turbidity and the elevation update

std::unique_ptr<TFWFlow> Flow(const std::string& name, bool use, double turbidity)
{
    auto f = std::make_unique<TFWFlow>();
    f->Name = name;
    f->UseTurbidities = use;
    f->Turbidities = {{2000, turbidity}};
    return f;
}

TEST(TurbidityTest, MeanOfTheTurbidFlowsThatHoldTheCell)
{
    struct Case {
        const char* what;
        std::vector<double> turbidities;  // flow f holds the cell; negative: it does not
        double factor;
    };
    const Case cases[] = {
        {"no flow", {}, 1},
        {"1.2 and 0.8", {1.2, 0.8}, 1.0},
        {"1.2, 0.8 and 1.3", {1.2, 0.8, 1.3}, 1.1},       // (1.3 + 1.0 * 2) / 3
        {"a flow elsewhere", {1.5, -7, 0.9}, 1.2},          // (0.9 + 1.5) / 2
        {"only flows elsewhere", {-2, -3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<TFWFlow>> flows;
        for (double t : c.turbidities) flows.push_back(Flow("F", true, std::fabs(t)));
        const auto holds = [&](int32_t r, int32_t col, int32_t f) {
            EXPECT_EQ(r, 3);
            EXPECT_EQ(col, 4);
            return c.turbidities[static_cast<size_t>(f)] >= 0;
        };
        EXPECT_DOUBLE_EQ(TurbidityFactor(flows, holds, 3, 4, 2030), c.factor);
    }
}

TEST(TurbidityTest, FlowsWithoutTurbiditiesAreLeftOut)
{
    std::vector<std::unique_ptr<TFWFlow>> flows;
    flows.push_back(Flow("A", true, 1.5));
    flows.push_back(Flow("B", false, 3.0));
    flows.push_back(Flow("C", true, 0.9));
    const auto all = [](int32_t, int32_t, int32_t) { return true; };
    EXPECT_DOUBLE_EQ(TurbidityFactor(flows, all, 0, 0, 2030), 1.2);

    flows.push_back(Flow("Muddy", true, kNaN));
    try {
        TurbidityFactor(flows, all, 0, 0, 2030);
        FAIL() << "no error";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Muddy\""), std::string::npos) << e.what();
    }
    flows.back()->Turbidities.clear();
    EXPECT_THROW(TurbidityFactor(flows, all, 0, 0, 2030), QuelmError);
}

// The global parameter set: MHHW 0.5, sea-level rise 0.1 m over 10 years,
// curve A on for the regularly flooded marsh (classic 7, 0 m to 1.2 HT: on
// 0..1.2 HTU it has the same extremes as on 0..1.5), inland fresh marsh 5 mm/yr.
struct UpdateSetup {
    TCategories cats;
    TSite site;
    std::vector<std::unique_ptr<TFWFlow>> flows;
    bool includeDikes = true;

    UpdateSetup()
    {
        cats.SetupQUELMDefault();
        TSubSite& g = site.GlobalSite;
        g.Description = "Global";
        g.MHHW = 0.5;
        g.SaltElev = 1;
        g.SLRise = 0.1;
        g.DeltaT = 10;
        g.UseAccrModel[0] = true;
        g.AccrB[0] = -1;
        g.AccrC[0] = 2;
        g.AccrD[0] = 1;
        g.MaxAccr[0] = 10;
        g.MinAccr[0] = 2;
        g.InlandFreshAccr = 5;
    }
    TElevUpdatePlan Plan() const
    {
        return TElevUpdatePlan(site, cats, includeDikes, 2030, flows, [](int32_t, int32_t, int32_t) { return true; });
    }
};

// Regularly flooded marsh at 0.25 m (8 mm/yr), inland fresh marsh at 1 m
// (5 mm/yr), an empty slot; uplift -0.5 cm/yr.
CompressedCell MarshCell()
{
    CompressedCell c;
    c.Cats = {7, 4, -99};
    c.MinElevs = {0.25f, 1.0f, 999};
    c.Widths = {20, 10, 0};
    c.Uplift = -0.5f;
    c.SubsiteIndex = 0;
    return c;
}

TEST(ElevationUpdateTest, SinksRisesAndAccretes)
{
    UpdateSetup s;
    CompressedCell cell = MarshCell();
    EXPECT_TRUE(UpdateCellElevations(cell, 2, 3, s.Plan()));
    // 0.25 - 0.1 - 0.05 + 0.08 and 1 - 0.1 - 0.05 + 0.05, in single precision.
    EXPECT_DOUBLE_EQ(cell.MinElevs[0], 0.18000000715255737);
    EXPECT_DOUBLE_EQ(cell.MinElevs[1], 0.8999999761581421);
    EXPECT_EQ(cell.MinElevs[2], 999);
    EXPECT_EQ(cell.Cats[2], -99);
}

TEST(ElevationUpdateTest, TurbidityScalesTheAccretion)
{
    UpdateSetup s;
    s.flows.push_back(Flow("A", true, 1.5));
    s.flows.push_back(Flow("B", true, 0.9));
    CompressedCell cell = MarshCell();
    EXPECT_TRUE(UpdateCellElevations(cell, 2, 3, s.Plan()));
    // Accretion times 1.2: 0.096 m and 0.06 m.
    EXPECT_DOUBLE_EQ(cell.MinElevs[0], 0.19599999487400055);
    EXPECT_DOUBLE_EQ(cell.MinElevs[1], 0.9100000262260437);
}

TEST(ElevationUpdateTest, DikedCellsSinkAndRiseWithoutAccretion)
{
    UpdateSetup s;
    CompressedCell cell = MarshCell();
    cell.ProtDikes = true;
    EXPECT_TRUE(UpdateCellElevations(cell, 0, 0, s.Plan()));
    EXPECT_DOUBLE_EQ(cell.MinElevs[0], 0.10000000149011612);
    EXPECT_DOUBLE_EQ(cell.MinElevs[1], 0.8500000238418579);

    s.includeDikes = false;  // dikes ignored: the diked cell accretes
    CompressedCell open = MarshCell();
    open.ProtDikes = true;
    EXPECT_TRUE(UpdateCellElevations(open, 0, 0, s.Plan()));
    EXPECT_DOUBLE_EQ(open.MinElevs[0], 0.18000000715255737);
}

TEST(ElevationUpdateTest, ParametersOfTheCellsSubsite)
{
    UpdateSetup s;
    TSubSite& sub = s.site.AddSubSite();
    sub.SLRise = 0.3;
    sub.DeltaT = 5;
    CompressedCell cell;
    cell.Cats[0] = 4;
    cell.MinElevs[0] = 1.0f;
    cell.Widths[0] = 30;
    cell.Uplift = -0.5f;
    cell.SubsiteIndex = 1;  // cached: no polygon needed
    EXPECT_TRUE(UpdateCellElevations(cell, 0, 0, s.Plan()));
    EXPECT_DOUBLE_EQ(cell.MinElevs[0], 0.699999988079071);  // 1 - 0.3 - 0.025 + 0.025
}

TEST(ElevationUpdateTest, SlotsWithoutACategoryAreLeftAndNotWritten)
{
    UpdateSetup s;
    CompressedCell cell;
    cell.Cats = {7, -99, 4};
    cell.MinElevs = {999, 0.5f, 998};
    cell.Widths = {10, 10, 10};
    cell.SubsiteIndex = 0;
    const CompressedCell before = cell;
    EXPECT_FALSE(UpdateCellElevations(cell, 0, 0, s.Plan()));
    EXPECT_EQ(cell.MinElevs, before.MinElevs);

    // The blank category of another negative index only sinks and rises.
    CompressedCell blank;
    blank.Cats[0] = -1;
    blank.MinElevs[0] = 0.5f;
    blank.Uplift = -0.5f;
    blank.SubsiteIndex = 0;
    EXPECT_TRUE(UpdateCellElevations(blank, 0, 0, s.Plan()));
    EXPECT_DOUBLE_EQ(blank.MinElevs[0], 0.3499999940395355);
}

TEST(ElevationUpdateTest, NoChangeAtTimeZeroOfTheSameYear)
{
    UpdateSetup s;
    s.site.GlobalSite.SLRise = 0;
    s.site.GlobalSite.DeltaT = 0;
    CompressedCell cell = MarshCell();
    EXPECT_TRUE(UpdateCellElevations(cell, 0, 0, s.Plan()));
    EXPECT_EQ(cell.MinElevs, MarshCell().MinElevs);
}

TEST(ElevationUpdateTest, BadCellsAndParametersNameTheirPlace)
{
    const auto message = [](auto&& f) {
        try {
            f();
        } catch (const QuelmError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    UpdateSetup s;
    const TElevUpdatePlan plan = s.Plan();

    CompressedCell unknown = MarshCell();
    unknown.Cats[1] = 24;
    EXPECT_NE(message([&] { UpdateCellElevations(unknown, 6, 7, plan); }).find("row 6, column 7"), std::string::npos);

    CompressedCell nanElev = MarshCell();
    nanElev.MinElevs[1] = std::nanf("");
    const std::string m1 = message([&] { UpdateCellElevations(nanElev, 6, 7, plan); });
    EXPECT_NE(m1.find("Inland-Fresh Marsh"), std::string::npos) << m1;
    EXPECT_NE(m1.find("row 6, column 7"), std::string::npos) << m1;

    CompressedCell nanUplift = MarshCell();
    nanUplift.Uplift = std::nanf("");
    const std::string m2 = message([&] { UpdateCellElevations(nanUplift, 1, 2, plan); });
    EXPECT_NE(m2.find("row 1, column 2"), std::string::npos) << m2;
    EXPECT_NE(m2.find("uplift NAN"), std::string::npos) << m2;

    // An elevation beyond what single precision holds.
    UpdateSetup longStep;
    longStep.site.GlobalSite.DeltaT = 1000;
    const TElevUpdatePlan longPlan = longStep.Plan();
    CompressedCell huge = MarshCell();
    huge.Uplift = 3e38f;  // 3e38 * 1000 * 0.01 m
    EXPECT_NE(message([&] { UpdateCellElevations(huge, 1, 2, longPlan); }).find("row 1, column 2"),
              std::string::npos);

    UpdateSetup badRise;
    badRise.site.GlobalSite.SLRise = kNaN;
    EXPECT_NE(message([&] { badRise.Plan(); }).find("\"Global\""), std::string::npos);

    UpdateSetup badRate;
    badRate.site.GlobalSite.InlandFreshAccr = kNaN;
    EXPECT_NE(message([&] { badRate.Plan(); }).find("Inland-Fresh Marsh"), std::string::npos);
}

// The update written out slot by slot, as the rule reads: the plan's tables
// (the step's gain of a fixed rate, the uplift term found once a cell) must
// give these very floats.
bool UpdateWrittenOut(CompressedCell& Cl, const TElevUpdatePlan& Plan, const TSite& Site, bool IncludeDikes)
{
    const int32_t n = Cl.SubsiteIndex;
    const TSubSite& ss = n == 0 ? Site.GlobalSite : Site.SubSite(n - 1);
    bool changed = false;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t cat = Cl.Cats[s];
        if (cat == NoCategory) continue;
        const float minElev = Cl.MinElevs[s];
        if (!(minElev < 998)) continue;
        const double E = static_cast<double>(minElev) - ss.SLRise + static_cast<double>(Cl.Uplift) * ss.DeltaT * 0.01;
        double rate = 0, A = 0;
        if (!(IncludeDikes && Cl.ProtDikes) && cat >= 0) {
            float first = minElev;
            for (int32_t k = s - 1; k >= 0; --k)
                if (Cl.Cats[k] == cat) first = Cl.MinElevs[k];
            rate = Plan.Accretion(n, cat).Rate(first);
            A = rate * ss.DeltaT * 0.001;
        }
        Cl.MinElevs[s] = static_cast<float>(E + A * 1.0);
        changed = true;
    }
    return changed;
}

TEST(ElevationUpdateTest, TheTablesGiveTheFloatsOfTheRuleWrittenOut)
{
    std::mt19937 rng(20261227);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    int64_t slots = 0;
    for (int trial = 0; trial < 40; ++trial) {
        UpdateSetup s;
        s.includeDikes = chance(0.5);
        s.site.AddSubSite();
        s.site.AddSubSite();
        for (int32_t n = 0; n <= 2; ++n) {
            TSubSite& ss = n == 0 ? s.site.GlobalSite : s.site.SubSite(n - 1);
            ss.Description = "Set " + std::to_string(n);
            ss.MHHW = chance(0.2) ? 0 : uniform(0.1, 2);
            ss.SLRise = chance(0.2) ? 0 : uniform(-0.05, 0.8);
            ss.DeltaT = std::uniform_int_distribution<int32_t>(0, 30)(rng) * (chance(0.1) ? -1 : 1);
            for (int32_t m = 0; m < 4; ++m) {
                ss.UseAccrModel[m] = chance(0.6);
                ss.AccrA[m] = uniform(-3, 3);
                ss.AccrB[m] = uniform(-3, 3);
                ss.AccrC[m] = uniform(-3, 3);
                ss.AccrD[m] = uniform(-1, 5);
                ss.MinAccr[m] = chance(0.2) ? 0 : uniform(0, 4);
                ss.MaxAccr[m] = ss.MinAccr[m] + (chance(0.2) ? 0 : uniform(0, 10));
            }
            ss.FixedRegFloodAccr = uniform(0, 9);
            ss.FixedIrregFloodAccr = uniform(0, 9);
            ss.FixedTideFreshAccr = chance(0.3) ? 0 : uniform(0, 9);
            ss.InlandFreshAccr = uniform(0, 9);
            ss.MangroveAccr = uniform(0, 9);
            ss.TSwampAccr = uniform(0, 9);
            ss.SwampAccr = chance(0.3) ? 0 : uniform(0, 9);
        }
        const TElevUpdatePlan plan = s.Plan();
        const int32_t nCats = s.cats.NCats();
        for (int cell = 0; cell < 500; ++cell) {
            CompressedCell c;
            for (int32_t k = 0; k < NumCellSlots; ++k) {
                const double pick = uniform(0, 1);
                // Empty slots, the blank category, a category met twice.
                c.Cats[k] = pick < 0.3 ? NoCategory
                            : pick < 0.35 ? -1
                            : pick < 0.45 && k > 0 ? c.Cats[k - 1]
                                                    : std::uniform_int_distribution<int32_t>(0, nCats - 1)(rng);
                const double e = uniform(0, 1);
                c.MinElevs[k] = e < 0.1 ? 999.0f : e < 0.13 ? -0.0f : e < 0.16 ? 0.0f : static_cast<float>(uniform(-3, 4));
            }
            const double u = uniform(0, 1);
            c.Uplift = u < 0.3 ? 0.0f : u < 0.4 ? -0.0f : static_cast<float>(uniform(-2, 2));
            c.ProtDikes = chance(0.2);
            c.SubsiteIndex = static_cast<int16_t>(std::uniform_int_distribution<int32_t>(0, 2)(rng));
            CompressedCell expected = c;
            const bool expectedChange = UpdateWrittenOut(expected, plan, s.site, s.includeDikes);
            CompressedCell got = c;
            ASSERT_EQ(UpdateCellElevations(got, 3, 4, plan), expectedChange) << trial << ", " << cell;
            for (int32_t k = 0; k < NumCellSlots; ++k) {
                ASSERT_EQ(std::bit_cast<uint32_t>(got.MinElevs[k]), std::bit_cast<uint32_t>(expected.MinElevs[k]))
                    << "trial " << trial << ", cell " << cell << ", slot " << k << ": " << got.MinElevs[k]
                    << " against " << expected.MinElevs[k];
                slots += c.Cats[k] != NoCategory && c.MinElevs[k] < 998;
            }
        }
    }
    EXPECT_GT(slots, 20000);
}

TEST(ElevationUpdateTest, PlanLooksUpOnlyWhatItPrepared)
{
    UpdateSetup s;
    s.site.AddSubSite();
    const TElevUpdatePlan plan = s.Plan();
    EXPECT_FALSE(plan.Accretion(1, 23).UsesCurve());
    EXPECT_TRUE(plan.Accretion(0, 7).UsesCurve());
    EXPECT_THROW(plan.Accretion(2, 0), RangeError);
    EXPECT_THROW(plan.Accretion(0, 24), RangeError);
    EXPECT_THROW(plan.Accretion(0, -1), RangeError);
}

}  // namespace
}  // namespace quelm

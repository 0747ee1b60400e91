/*
 * Checks the sea-level code from the bottom up: the constant tables, the curves read from them,
 * user time series, the choice of step years, and then EustaticSLChange, which combines them for a
 * whole site. Expected numbers are typed in or worked out by hand, so a slip in the engine cannot
 * hide in its own result. Curve values are in centimetres, while custom rises, time series records
 * and the subsites' NewSL and SLRise are in metres. Later tests build on earlier ones: the site
 * tests take the curve values and step years as already proven. Calls on a site follow a fixed
 * order: one EustaticSLChange with true at time zero, then one with false per step.
 */
#include "engine/sea_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// The message of the QuelmError that f throws; "" when it throws none.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        // Only a QuelmError is turned into text. Another exception type leaves this function and
        // fails the test, so it cannot pass for "no error".
        f();
    } catch (const QuelmError& e) {
        return e.what();
    }
    return "";
}

// Tells a RangeError apart from other failures: a different exception gives false, just as no
// exception does, so a test expecting true fails in both cases.
bool ThrowsRangeError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RangeError&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// Allowance for rounding in interpolated values. Table entries and results that must be exactly
// zero are compared with EXPECT_EQ instead.
constexpr double kTol = 1e-9;
const std::string kBeyond2100 = "QUELM Predictions do not extend beyond 2100.";

// ---------------------------------------------------------------------------
// Tables, typed in again from the published tables (mm).

// [estimate][year 2025, 2050, 2075, 2100][A1B, A1T, A1F1, A2, B1, B2]
const double kIPCC[3][4][6] = {
    {{28.0, 27.5, 30.0, 26.0, 27.0, 28.5},
     {63.0, 66.0, 64.0, 58.0, 52.0, 56.0},
     {100.0, 125.0, 94.0, 103.0, 76.0, 85.0},
     {129.0, 182.0, 111.0, 155.0, 92.0, 114.0}},
    {{76.0, 81.5, 75.5, 74.5, 75.5, 79.0},
     {167.0, 175.0, 172.0, 157.0, 150.0, 160.0},
     {278.5, 278.0, 323.0, 277.0, 232.5, 255.0},
     {387.0, 367.0, 491.0, 424.0, 310.0, 358.0}},
    {{128.0, 128.5, 137.0, 126.5, 128.0, 134.0},
     {284.0, 291.0, 299.0, 269.0, 259.0, 277.0},
     {484.5, 553.0, 491.0, 478.0, 412.5, 451.0},
     {694.0, 859.0, 671.0, 743.0, 567.0, 646.0}},
};
// [year index 1..4][fixed scenario 1..7]
const double kFixed[4][7] = {
    {184.4, 276.7, 368.9, 127.0, 129.4, 127.0, 254.0},
    {409.2, 613.8, 818.4, 304.8, 431.0, 482.6, 736.6},
    {698.1, 1047.2, 1396.3, 584.2, 806.6, 1041.4, 1397.0},
    {1000.0, 1500.0, 2000.0, 717.6, 1000.0, 1327.2, 1720.9},
};
// Quadratic coefficients of fixed scenarios 8 to 11, in that order. Scenario 8 has 0.0 and is a
// straight line: 38 years after 1992 it gives 0.17 x 38 = 6.46 cm.
const double kESVA[4] = {0.0, 0.00271, 0.00871, 0.0156};

TEST(SeaLevelTables, IPCCResultsAreThePublishedTable)
{
    // Exact comparison is right here: both tables hold the same decimal literals, and no
    // arithmetic lies between them. The indices in the message point to the wrong entry.
    for (int e = 0; e < 3; ++e)
        for (int y = 0; y < 4; ++y)
            for (int s = 0; s < 6; ++s)
                EXPECT_EQ(IPCCResults[e][y][s], kIPCC[e][y][s]) << e << " " << y << " " << s;
}

TEST(SeaLevelTables, FixedResultsAndESVACoefficientsAreThePublishedTables)
{
    // The fixed scenarios are numbered from 1 but stored from column 0, so a failure reported for
    // s = 3 concerns scenario 4.
    for (int y = 0; y < 4; ++y)
        for (int s = 0; s < 7; ++s) EXPECT_EQ(FixedResults[y][s], kFixed[y][s]) << y << " " << s;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ESVA_SLR_A_Coeff[i], kESVA[i]);
}

TEST(SeaLevelTables, EveryIPCCTableYearReadsItsEntryInCentimetres)
{
    const int years[4] = {2025, 2050, 2075, 2100};
    for (int e = 0; e < 3; ++e)
        for (int y = 0; y < 4; ++y)
            for (int s = 0; s < 6; ++s) {
                // The loop counters are cast straight to the enums, so this also pins the
                // enumerators' order to the table's columns and estimate blocks. Reordering either
                // enum would make a scenario read another one's numbers.
                const TTabulatedScenario sc{false, 0, static_cast<IPCCScenarios>(s), static_cast<IPCCEstimates>(e)};
                // The tables hold millimetres and the functions return centimetres, hence the
                // division by 10: 694 mm reads as 69.4.
                EXPECT_NEAR(TabulatedDataYear(sc, years[y]), kIPCC[e][y][s] / 10, kTol);
                // Table years are read directly by the curve as well.
                EXPECT_NEAR(TabulatedNorm(sc, years[y]), kIPCC[e][y][s] / 10, kTol);
            }
}

TEST(SeaLevelTables, EveryFixedTableYearReadsItsEntryInCentimetres)
{
    const int plainYears[4] = {2025, 2050, 2075, 2100};
    // Scenarios 4 to 7 have their middle rows at 2055 and 2085, not 2050 and 2075. Row 1 of the
    // same table therefore means 2050 for scenario 3 and 2055 for scenario 4.
    const int nysYears[4] = {2025, 2055, 2085, 2100};
    for (int s = 1; s <= 7; ++s)
        for (int y = 0; y < 4; ++y) {
            // The scenario and estimate enums are filler when the first member is true; FixedScen
            // alone picks the column, as s - 1.
            const TTabulatedScenario sc{true, s, Scen_A1B, Est_Min};
            const int year = s <= 3 ? plainYears[y] : nysYears[y];
            EXPECT_NEAR(TabulatedDataYear(sc, year), kFixed[y][s - 1] / 10, kTol) << s << " " << year;
            EXPECT_NEAR(TabulatedNorm(sc, year), kFixed[y][s - 1] / 10, kTol) << s << " " << year;
        }
}

TEST(SeaLevelTables, YearsBeyond2100AreRefused)
{
    // One scenario of each kind: IPCC, fixed with 25-year rows, fixed with the 2055 and 2085 rows,
    // and a quadratic one. The formula could be evaluated after 2100, but the limit holds for it
    // too.
    for (const TTabulatedScenario& sc : {TTabulatedScenario{false, 0, Scen_B2, Est_Mean},
                                         TTabulatedScenario{true, 2, Scen_A1B, Est_Min},
                                         TTabulatedScenario{true, 6, Scen_A1B, Est_Min},
                                         TTabulatedScenario{true, 10, Scen_A1B, Est_Min}}) {
        EXPECT_EQ(ErrorOf([&] { TabulatedDataYear(sc, 2101); }), kBeyond2100);
        EXPECT_EQ(ErrorOf([&] { TabulatedNorm(sc, 2110); }), kBeyond2100);
    }
}

TEST(SeaLevelTables, ScenariosOutsideTheTablesRaiseRangeErrors)
{
    // Valid numbers run from 1 to 11, so 0 and 12 are the nearest misses on either side. 9999 is
    // also what the custom run test below leaves in FixedScen.
    for (int fixed : {0, -1, 12, 9999})
        EXPECT_TRUE(ThrowsRangeError([&] { TabulatedNorm({true, fixed, Scen_A1B, Est_Min}, 2050); })) << fixed;
    // Six scenarios and three estimates are numbered from 0, so 6 and 3 are the first indices past
    // the end. Without the check they would read outside the table.
    EXPECT_TRUE(ThrowsRangeError([] { TabulatedNorm({false, 0, static_cast<IPCCScenarios>(6), Est_Min}, 2050); }));
    EXPECT_TRUE(ThrowsRangeError([] { TabulatedNorm({false, 0, Scen_A1B, static_cast<IPCCEstimates>(3)}, 2050); }));
    // A negative enum value must be caught as well, here in the function that reads table years
    // directly and does not go through the curve.
    EXPECT_TRUE(
        ThrowsRangeError([] { TabulatedDataYear({false, 0, static_cast<IPCCScenarios>(-1), Est_Min}, 2050); }));
}

// ---------------------------------------------------------------------------
// Curves at chosen years, hand-computed (cm).

struct CurveCase {
    TTabulatedScenario sc;
    int year;
    // In centimetres above the scenario's zero year.
    double expected;
};

TEST(SeaLevelCurves, TabulatedScenariosAtChosenYears)
{
    // Values between table years are linear. A1B maximum in 2030 lies 5 of 25 years from 12.8
    // towards 28.4: 12.8 + 0.2 x 15.6 = 15.92. Before 2025 the line starts at zero in the zero
    // year: 2010 gives 12.8 x 20 / 35 = 7.314..., and scenario 4, counted from 2002, gives 12.7 x
    // 8 / 23 = 4.417...
    const CurveCase cases[] = {
        {{false, 0, Scen_A1B, Est_Max}, 2100, 69.4},
        {{false, 0, Scen_A1B, Est_Max}, 2030, 15.92},               // 2025..2050
        {{false, 0, Scen_A1B, Est_Max}, 2010, 7.314285714285714},   // from (1990, 0) to 2025
        {{false, 0, Scen_A1B, Est_Max}, 2006, 5.851428571428571},
        {{false, 0, Scen_B2, Est_Min}, 2060, 6.76},
        {{false, 0, Scen_A2, Est_Mean}, 2090, 36.52},
        {{false, 0, Scen_A1T, Est_Mean}, 1995, 1.1642857142857144},
        {{false, 0, Scen_A1F1, Est_Max}, 2000, 3.914285714285714},  // 2000 is not a table year
        {{false, 0, Scen_B1, Est_Mean}, 2075, 23.25},
        {{false, 0, Scen_A1T, Est_Min}, 2099, 17.972},
        {{true, 1, Scen_A1B, Est_Min}, 2040, 31.928},
        {{true, 3, Scen_A1B, Est_Min}, 2100, 200.0},
        {{true, 2, Scen_A1B, Est_Min}, 2075, 104.72},
        {{true, 2, Scen_A1B, Est_Min}, 2010, 15.811428571428571},   // from (1990, 0)
        {{true, 5, Scen_A1B, Est_Min}, 2070, 61.88},                // 2055 (43.1) .. 2085 (80.66)
        {{true, 4, Scen_A1B, Est_Min}, 2010, 4.417391304347826},    // from (2002, 0)
        {{true, 4, Scen_A1B, Est_Min}, 2030, 15.663333333333334},   // 2025 .. 2055
        {{true, 6, Scen_A1B, Est_Min}, 2050, 42.333333333333336},   // 2050 is no NYS table year
        {{true, 4, Scen_A1B, Est_Min}, 2075, 49.10666666666667},    // 2055 .. 2085
        {{true, 7, Scen_A1B, Est_Min}, 2090, 150.49666666666667},   // 2085 .. 2100
        {{true, 7, Scen_A1B, Est_Min}, 2055, 73.66},
        {{true, 6, Scen_A1B, Est_Min}, 2085, 104.14},
        {{true, 5, Scen_A1B, Est_Min}, 2100, 100.0},
        {{true, 8, Scen_A1B, Est_Min}, 2030, 6.46},
        {{true, 9, Scen_A1B, Est_Min}, 2050, 18.97644},             // (0.00271 x 58 + 0.17) x 58
        {{true, 10, Scen_A1B, Est_Min}, 2013, 7.41111},
        {{true, 11, Scen_A1B, Est_Min}, 2100, 200.3184},
        {{true, 11, Scen_A1B, Est_Min}, 1993, 0.1856},
    };
    for (const CurveCase& c : cases)
        EXPECT_NEAR(TabulatedNorm(c.sc, c.year), c.expected, kTol)
            << (c.sc.Fixed ? "fixed " + std::to_string(c.sc.FixedScen) : "IPCC") << " " << c.year;
}

TEST(SeaLevelCurves, ZeroYearsOfTheTabulatedScenarios)
{
    EXPECT_EQ(TabulatedZeroYear({false, 0, Scen_B1, Est_Min}), 1990);
    // Entry 0 is a placeholder so that the index equals the scenario number. The three groups are
    // 1 to 3, 4 to 7 and 8 to 11.
    const int expected[12] = {0, 1990, 1990, 1990, 2002, 2002, 2002, 2002, 1992, 1992, 1992, 1992};
    for (int s = 1; s <= 11; ++s) EXPECT_EQ(TabulatedZeroYear({true, s, Scen_A1B, Est_Min}), expected[s]) << s;
}

TEST(SeaLevelCurves, YearsAtOrBeforeTheZeroYearCannotBeInterpolated)
{
    // 1980 lies before 1990 and 2001 before 2002, so no pair of points encloses the year. The
    // curve reports that instead of running on to negative values.
    EXPECT_EQ(ErrorOf([] { TabulatedNorm({false, 0, Scen_A1B, Est_Max}, 1980); }), "Interpolation Timestamp Error");
    EXPECT_EQ(ErrorOf([] { TabulatedNorm({true, 4, Scen_A1B, Est_Max}, 2001); }), "Interpolation Timestamp Error");
    // The zero year itself is still accepted and reads 0, which makes it the first valid year of
    // this curve.
    EXPECT_NEAR(TabulatedNorm({false, 0, Scen_A1B, Est_Max}, 1990), 0.0, kTol);
}

TEST(SeaLevelCurves, CustomRiseRescalesTheA1BMaximumCurve)
{
    // The custom value is the rise by 2100 in metres. The whole A1B maximum curve is scaled by
    // custom x 100 / 69.4, so it ends exactly at the custom value and keeps its shape in between.
    // A negative rise counts as none and gives 0 in each year.
    const struct {
        double custom;
        int year;
        double expected;
    } cases[] = {
        {1.0, 2100, 100.0},
        {1.0, 2050, 40.92219020172911},   // 28.4 x 100 / 69.4
        {0.5, 2030, 11.469740634005763},  // 15.92 x 0.5 x 100 / 69.4
        {2.0, 2010, 21.07863318237958},
        {-0.3, 2050, 0.0},
        {0.0, 2100, 0.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(CustomNorm(c.custom, c.year), c.expected, kTol) << c.custom << " " << c.year;
    // rfind with position 0 matches at the start of the text only, so this checks the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(ErrorOf([] { CustomNorm(std::numeric_limits<double>::quiet_NaN(), 2050); }).rfind("Invalid custom", 0), 0u);
    EXPECT_NE(ErrorOf([] { CustomNorm(std::numeric_limits<double>::infinity(), 2050); }), "");
}

// ---------------------------------------------------------------------------
// Time series.

TTimeSerSLR Series(const std::string& name, int baseYear, std::vector<TSRecord> recs)
{
    // Builds a series from records of year and rise in metres. RunNow keeps its default, under
    // which SeaLevelProblems does check the series.
    TTimeSerSLR s;
    s.Name = name;
    s.BaseYear = baseYear;
    s.SLRArr = std::move(recs);
    return s;
}

TEST(SeaLevelTimeSeries, LookupsBeforeBetweenAndAtRecords)
{
    // The base year acts as a first point with no rise. 2010 is halfway from (2000, 0) to (2020,
    // 0.1 m), so 5 cm; 2051 is one year of fifty into the last stretch, 40 + 60 / 50 = 41.2.
    const TTimeSerSLR s = Series("Bay", 2000, {{2020, 0.1}, {2050, 0.4}, {2100, 1.0}});
    const struct {
        int year;
        double expected;
    } cases[] = {
        {2010, 5.0},  // before the first record: from (BaseYear, 0)
        {2001, 0.5},
        {2020, 10.0},  // at a record
        {2035, 25.0},
        {2050, 40.0},
        {2051, 41.2},
        {2100, 100.0},  // the last record
    };
    for (const auto& c : cases) EXPECT_NEAR(TimeSeriesNorm(s, c.year), c.expected, kTol) << c.year;
}

TEST(SeaLevelTimeSeries, YearsAfterTheLastRecordOrWithoutRecordsFail)
{
    // A series is not extended past its last record, not even by one year. The message carries the
    // year asked for and the series name, which is how a user finds the series to correct.
    const TTimeSerSLR s = Series("Bay", 2000, {{2020, 0.1}, {2050, 0.4}});
    EXPECT_EQ(ErrorOf([&] { TimeSeriesNorm(s, 2051); }), "Running Year 2051 that is beyond the time series in \"Bay\"");
    // With no records there is no last year to compare with. The lookup has to report this case
    // too, not touch a first record that does not exist.
    const TTimeSerSLR empty = Series("Empty one", 1990, {});
    EXPECT_EQ(ErrorOf([&] { TimeSeriesNorm(empty, 2025); }),
              "Running Year 2025 that is beyond the time series in \"Empty one\"");
}

TEST(SeaLevelTimeSeries, RepeatedOrBackwardYearsAreRefusedWhereverTheLookupFalls)
{
    const TTimeSerSLR dup = Series("Dup", 2000, {{2020, 0.1}, {2050, 0.4}, {2050, 0.5}, {2100, 1.0}});
    // The three years fall before the first record, after the repeated pair and on the last
    // record. The same error each time shows that the whole series is checked first, not just the
    // part a lookup passes through.
    for (int year : {2010, 2060, 2100})
        EXPECT_EQ(ErrorOf([&] { TimeSeriesNorm(dup, year); }), "Duplicate Year 2050 in the time series in \"Dup\"");
    // Scanning an unsorted series would interpolate 2030 between 2020 and 2100,
    // skipping 2050, without a word.
    const TTimeSerSLR unsorted = Series("Mixed", 2000, {{2050, 0.4}, {2020, 0.1}, {2100, 1.0}});
    EXPECT_EQ(ErrorOf([&] { TimeSeriesNorm(unsorted, 2030); }),
              "Year 2020 follows year 2050 in the time series in \"Mixed\"; the years must increase.");
    // The first record in the base year itself.
    const TTimeSerSLR atBase = Series("Base", 2020, {{2020, 0.1}, {2050, 0.4}});
    // A first record in the base year gives a stretch of zero length between (2020, 0) and (2020,
    // 0.1), with two values for one year. A lookup there is refused, while 2035 uses the two real
    // records: 10 + 30 x 15 / 30 = 25.
    EXPECT_EQ(ErrorOf([&] { TimeSeriesNorm(atBase, 2020); }), "Duplicate Year 2020 in the time series in \"Base\"");
    EXPECT_NEAR(TimeSeriesNorm(atBase, 2035), 25.0, kTol);
}

// ---------------------------------------------------------------------------
// Step years.

// Steps like the run driver: until Year reaches MaxYear. Gives the years and
// step lengths; a run that would not end fails the test instead of hanging.
struct Steps {
    // The year reached by each step and that step's length, kept at the same index.
    std::vector<int> years, dts;
    // Read after the last step, since CalcDT can change MaxYear when specific years are run.
    int maxYear = 0;
};

Steps RunSteps(TQUELM_Simulation& sim, int t0)
{
    Steps out;
    int year = t0;
    // MaxYear is read again on each pass for the same reason: with a list of years, CalcDT
    // replaces it by the last year of the list, and a copy taken before the loop would let the
    // steps run past it.
    for (int guard = 0; year < sim.MaxYear; ++guard) {
        if (guard > 300) {
            ADD_FAILURE() << "the steps do not end";
            break;
        }
        // CalcDT moves year forward through its reference and returns the length, so it has to
        // come before the year is recorded.
        out.dts.push_back(sim.CalcDT(year));
        out.years.push_back(year);
    }
    out.maxYear = sim.MaxYear;
    return out;
}

std::vector<int> Range(int from, int to, int by)
{
    std::vector<int> v;
    // Includes the end year when the steps land on it: 2010 to 2100 by 10 gives ten years.
    for (int y = from; y <= to; y += by) v.push_back(y);
    return v;
}

TEST(SeaLevelSteps, FixedTimeSteps)
{
    // The first step need not have the length of TimeStep. From 2006 by 25 it takes 19 years to
    // 2025, and from 1990 by 14 it takes 20 years to 2010; the steps after it are regular. The
    // last one is cut to end at the last year, as with 15 years: 2095, then 5 to 2100. A start at
    // the last year takes no step.
    const struct {
        int t0, timeStep, maxYear;
        std::vector<int> years, dts;
    } cases[] = {
        {2006, 25, 2100, {2025, 2050, 2075, 2100}, {19, 25, 25, 25}},
        {2006, 10, 2100, Range(2010, 2100, 10), {4, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
        {2006, 20, 2100, {2020, 2040, 2060, 2080, 2100}, {14, 20, 20, 20, 20}},
        {2025, 30, 2100, {2055, 2085, 2100}, {30, 30, 15}},
        {1990, 14, 2100, {2010, 2024, 2038, 2052, 2066, 2080, 2094, 2100}, {20, 14, 14, 14, 14, 14, 14, 6}},
        {2006, 100, 2100, {2025, 2100}, {19, 75}},
        {2006, 15, 2100, {2020, 2035, 2050, 2065, 2080, 2095, 2100}, {14, 15, 15, 15, 15, 15, 5}},
        {2022, 25, 2100, {2025, 2050, 2075, 2100}, {3, 25, 25, 25}},
        {2021, 20, 2100, {2041, 2061, 2081, 2100}, {20, 20, 20, 19}},
        {2006, 25, 2050, {2025, 2050}, {19, 25}},
        {2012, 1, 2015, {2013, 2014, 2015}, {1, 1, 1}},
        {2100, 25, 2100, {}, {}},
    };
    for (const auto& c : cases) {
        // A new simulation for each case, so that no year or setting carries over from the case
        // before.
        TQUELM_Simulation sim(false);
        sim.TimeStep = c.timeStep;
        sim.MaxYear = c.maxYear;
        const Steps s = RunSteps(sim, c.t0);
        EXPECT_EQ(s.years, c.years) << c.t0 << " by " << c.timeStep;
        EXPECT_EQ(s.dts, c.dts) << c.t0 << " by " << c.timeStep;
        EXPECT_EQ(s.maxYear, c.maxYear);
    }
    {
        // Steps of 5 from 2012: 2017 to 2097, then a last step of 3 to 2100.
        TQUELM_Simulation sim(false);
        // MaxYear stays at its default of 2100 here.
        sim.TimeStep = 5;
        const Steps s = RunSteps(sim, 2012);
        std::vector<int> expected = Range(2017, 2097, 5);
        expected.push_back(2100);
        EXPECT_EQ(s.years, expected);
        EXPECT_EQ(s.dts.back(), 3);
    }
}

TEST(SeaLevelSteps, TimeStepsThatWouldNeverEndAreRefused)
{
    // A step of 0 would leave the year in place and a negative one would move it back, so a loop
    // waiting for the last year would not end.
    for (int timeStep : {0, -5}) {
        int year = 2006;
        EXPECT_EQ(ErrorOf([&] { FixedStep(year, timeStep); }),
                  "Invalid Time Step (TimeStep) of " + std::to_string(timeStep) +
                      " years: the time step must be at least 1 year.");
        // The check comes before the year is changed, so the caller still holds the old one.
        EXPECT_EQ(year, 2006);
    }
    // A last year beyond 2100: once at 2100 a step could not advance.
    TQUELM_Simulation sim(false);
    // Steps are capped at 2100 whatever MaxYear says. From 2075 a step still reaches 2100, but the
    // next would have length 0 with 2150 still ahead, and the loop would spin; the error stops it.
    sim.MaxYear = 2150;
    int year = 2075;
    EXPECT_EQ(sim.CalcDT(year), 25);
    EXPECT_EQ(year, 2100);
    EXPECT_EQ(ErrorOf([&] { sim.CalcDT(year); }), kBeyond2100);
}

TEST(SeaLevelSteps, SpecificYears)
{
    const struct {
        std::string list;
        int t0, maxYear;
        std::vector<int> years, dts;
        // The list decides the end of the run. After a step MaxYear is the last listed year, at
        // most 2100, whether that is earlier or later than the value set before.
        int finalMaxYear;
    } cases[] = {
        {"2030, 2050, 2100", 2006, 2100, {2030, 2050, 2100}, {24, 20, 50}, 2100},
        {"2100,2030,2050,2030", 2006, 2100, {2030, 2050, 2100}, {24, 20, 50}, 2100},  // order, repeats
        {"2004, 2006", 2010, 2100, {2010}, {0}, 2006},  // no year after the current one
        {"2030,2150", 2006, 2100, {2030, 2100}, {24, 70}, 2100},  // past 2100 is reached as 2100
        {"2150", 2006, 2100, {2100}, {94}, 2100},
        {"2030,", 2006, 2100, {2030}, {24}, 2030},
        {" 2040 , 2070 ", 2006, 2050, {2040, 2070}, {34, 30}, 2070},  // MaxYear follows the list
        {"2030,1990,2060", 2006, 2100, {2030, 2060}, {24, 30}, 2060},
        {"+2030, 2045", 2006, 2100, {2030, 2045}, {24, 15}, 2045},
    };
    for (const auto& c : cases) {
        TQUELM_Simulation sim(false);
        sim.RunSpecificYears = true;
        sim.YearsString = c.list;
        sim.MaxYear = c.maxYear;
        // FixedStep refuses 0, so a run that succeeds proves that TimeStep was not consulted.
        sim.TimeStep = 0;  // not used with specific years
        const Steps s = RunSteps(sim, c.t0);
        EXPECT_EQ(s.years, c.years) << c.list;
        EXPECT_EQ(s.dts, c.dts) << c.list;
        EXPECT_EQ(s.maxYear, c.finalMaxYear) << c.list;
    }
}

TEST(SeaLevelSteps, SpecificYearListsThatAreNotIntegersAreRefused)
{
    // Covers empty and blank lists, missing entries, a wrong separator, a stray letter, a missing
    // comma, a number too large for 32 bits, a decimal and a double sign. A comma at the very end
    // is accepted, as the next test shows.
    for (const std::string list : {"", "   ", "2030,,2050", ",2030", "2030;2050", "20x0", "2030 2050",
                                   "2030, 99999999999", "2030.5", "2030, +-5"}) {
        const std::string expected =
            "Invalid Numeric Input in Specific Years String \"" + list + "\"   Must be comma separated integers.";
        EXPECT_EQ(ErrorOf([&] { ParseSpecificYears(list); }), expected) << list;
        TQUELM_Simulation sim(false);
        sim.RunSpecificYears = true;
        sim.YearsString = list;
        // CalcDT parses the list before it touches anything, so the year and MaxYear keep their
        // values when the list is bad.
        int year = 2006;
        EXPECT_EQ(ErrorOf([&] { sim.CalcDT(year); }), expected) << list;
        EXPECT_EQ(year, 2006);
        EXPECT_EQ(sim.MaxYear, 2100);
    }
}

TEST(SeaLevelSteps, SpecificYearListsParse)
{
    // The parser gives the numbers as typed, with order, repeats and negative values kept. Sorting
    // and skipping happen later, in CalcDT.
    EXPECT_EQ(ParseSpecificYears("2030, 2050"), (std::vector<int32_t>{2030, 2050}));
    EXPECT_EQ(ParseSpecificYears("2030,  "), (std::vector<int32_t>{2030}));
    EXPECT_EQ(ParseSpecificYears(" -5 "), (std::vector<int32_t>{-5}));
    EXPECT_EQ(ParseSpecificYears("2100,2030,2030"), (std::vector<int32_t>{2100, 2030, 2030}));
}

// ---------------------------------------------------------------------------
// The simulation's scenario of the run under way.

TEST(SeaLevelRun, ReturnNormFollowsTheRunningFamily)
{
    // One simulation passes through the scenario families in turn. With no running flag set, the
    // IPCC members decide.
    TQUELM_Simulation sim(false);
    sim.IPCCSLRate = Scen_A2;
    sim.IPCCSLEst = Est_Mean;
    EXPECT_NEAR(sim.ReturnNorm(2090), 36.52, kTol);
    EXPECT_NEAR(sim.Norm_Data_Year(2100), 42.4, kTol);
    EXPECT_EQ(sim.ScenarioZeroYear(), 1990);

    // The IPCC members keep their values, so these results also show that the flag takes
    // precedence over them.
    sim.Running_Fixed = true;
    sim.FixedScen = 5;
    EXPECT_NEAR(sim.ReturnNorm(2070), 61.88, kTol);
    EXPECT_NEAR(sim.Norm_Data_Year(2055), 43.1, kTol);
    EXPECT_EQ(sim.ScenarioZeroYear(), 2002);
    sim.FixedScen = 9;
    EXPECT_NEAR(sim.ReturnNorm(2050), 18.97644, kTol);
    EXPECT_EQ(sim.ScenarioZeroYear(), 1992);
    // Both functions must reject the number. If ScenarioZeroYear let it pass, the historic trend
    // would be counted up to a meaningless year.
    sim.FixedScen = 12;
    EXPECT_TRUE(ThrowsRangeError([&] { sim.ReturnNorm(2050); }));
    EXPECT_TRUE(ThrowsRangeError([&] { sim.ScenarioZeroYear(); }));

    // Cleared before the time series flag is set, so that one family is running at a time.
    sim.Running_Fixed = false;
    sim.Running_TSSLR = true;
    sim.TimeSerSLRs.push_back(Series("First", 1990, {{2100, 1.0}}));
    sim.TimeSerSLRs.push_back(Series("Second", 2010, {{2020, 0.1}, {2050, 0.4}}));
    // The index counts from 1: 2 selects "Second", whose base year is 2010. In 2035 it is halfway
    // between 10 and 40 cm. Index 1 selects "First", where 2045 is 55 of 110 years on the way to
    // 100 cm.
    sim.TSSLRIndex = 2;
    EXPECT_NEAR(sim.ReturnNorm(2035), 25.0, kTol);
    EXPECT_EQ(sim.ScenarioZeroYear(), 2010);
    sim.TSSLRIndex = 1;
    EXPECT_NEAR(sim.ReturnNorm(2045), 50.0, kTol);
    // One below the first index, one above the last, and a negative value. Used unchecked, each
    // would read outside the vector.
    for (int bad : {0, 3, -1}) {
        sim.TSSLRIndex = bad;
        EXPECT_TRUE(ThrowsRangeError([&] { sim.ReturnNorm(2035); })) << bad;
        EXPECT_TRUE(ThrowsRangeError([&] { sim.ScenarioZeroYear(); })) << bad;
    }
}

TEST(SeaLevelRun, CustomRunsReadTheA1BMaximumCurveFromThenOn)
{
    TQUELM_Simulation sim(false);
    sim.Running_Custom = true;
    // An invalid fixed scenario and the lowest IPCC choice are planted here. If a custom run used
    // either, it would throw or give another curve.
    sim.FixedScen = 9999;
    sim.IPCCSLRate = Scen_B1;
    sim.IPCCSLEst = Est_Min;
    sim.Current_Custom_SLR = 1.0;
    EXPECT_EQ(sim.ScenarioZeroYear(), 1990);
    EXPECT_NEAR(sim.ReturnNorm(2100), 100.0, kTol);
    // Reading the curve has a side effect: the simulation's own scenario and estimate are switched
    // to A1B maximum and stay so. Code that needs the earlier choice has to save it before the
    // first ReturnNorm.
    EXPECT_EQ(sim.IPCCSLRate, Scen_A1B);
    EXPECT_EQ(sim.IPCCSLEst, Est_Max);
    EXPECT_FALSE(sim.Running_Fixed);
    EXPECT_NEAR(sim.ReturnNorm(2050), 40.92219020172911, kTol);

    sim.Current_Custom_SLR = -0.3;
    EXPECT_NEAR(sim.ReturnNorm(2050), 0.0, kTol);
    // The negative rise is also replaced by 0 in the simulation itself, not just in the value
    // returned.
    EXPECT_EQ(sim.Current_Custom_SLR, 0.0);
}

// A site with a global subsite and two subsites, photographed in the given years.
void SetUpSite(TSite& site, int photo0, double trend0, int photo1, double trend1, int photo2, double trend2)
{
    // Trends are in mm per year, which is why the hand calculations multiply by 0.1 to reach
    // centimetres. Each subsite is filled in before the next one is added, so no reference is used
    // across an AddSubSite call.
    site.GlobalSite.NWI_Photo_Date = photo0;
    site.GlobalSite.Historic_Eustatic_trend = trend0;
    TSubSite& a = site.AddSubSite();
    a.NWI_Photo_Date = photo1;
    a.Historic_Eustatic_trend = trend1;
    TSubSite& b = site.AddSubSite();
    b.NWI_Photo_Date = photo2;
    b.Historic_Eustatic_trend = trend2;
}

// Follows three subsites with different photo dates through time zero and two steps. Norm is the
// rise since a subsite's own photo date, while SLRise is the change over the latest step. The
// subsites therefore differ in Norm but share the SLRise of a step once they have all reached time
// zero.
TEST(SeaLevelRun, SubsitesOfAnIPCCRunFromTimeZero)
{
    TQUELM_Simulation sim(false);  // A1B maximum, 25-year steps
    sim.IPCCSLRate = Scen_A1B;
    sim.IPCCSLEst = Est_Max;
    TSite& site = sim.Site;
    SetUpSite(site, 2006, 3.0, 1996, 2.0, 1985, 1.5);
    ASSERT_EQ(site.T0(), 2006);
    sim.Year = site.T0();
    TSubSite& g = site.GlobalSite;
    TSubSite& s1 = site.SubSite(0);
    TSubSite& s2 = site.SubSite(1);

    // With true the call brings each subsite from its photo date up to time zero and leaves the
    // year alone. DeltaT is then the years since the photo: 2006 - 1985 = 21.
    sim.EustaticSLChange(site, sim.Year, true);
    EXPECT_EQ(sim.Year, 2006);
    // Photographed in the time-zero year: no change.
    EXPECT_EQ(g.Norm, 0.0);
    EXPECT_EQ(g.SLRise, 0.0);
    EXPECT_EQ(g.DeltaT, 0);
    // Photographed after 1990: the rise since the photo date.
    EXPECT_NEAR(s1.Norm, 3.657142857142857, kTol);  // ReturnNorm(2006) - ReturnNorm(1996)
    EXPECT_EQ(s1.DeltaT, 10);
    EXPECT_NEAR(s1.NewSL, 0.03657142857142857, kTol);
    EXPECT_NEAR(s1.SLRise, 0.03657142857142857, kTol);
    EXPECT_NEAR(s1.T0SLR, 0.03657142857142857, kTol);
    // Photographed before 1990: the historic trend up to 1990 is added.
    EXPECT_NEAR(s2.Norm, 6.601428571428571, kTol);  // ReturnNorm(2006) + 5 x 1.5 x 0.1
    EXPECT_EQ(s2.DeltaT, 21);
    EXPECT_NEAR(s2.T0SLR, 0.06601428571428571, kTol);

    // With false the call first moves sim.Year on and then updates the subsites. For the global
    // one, 12.8 in 2025 less 5.851... in 2006 gives 6.948...
    sim.EustaticSLChange(site, sim.Year, false);
    EXPECT_EQ(sim.Year, 2025);
    EXPECT_NEAR(g.Norm, 6.948571428571428, kTol);
    EXPECT_NEAR(s1.Norm, 10.605714285714285, kTol);
    EXPECT_NEAR(s2.Norm, 13.55, kTol);
    for (TSubSite* s : {&g, &s1, &s2}) {
        EXPECT_EQ(s->DeltaT, 19);
        EXPECT_NEAR(s->SLRise, 0.06948571428571429, kTol);
        EXPECT_NEAR(s->NewSL, s->Norm / 100, kTol);
    }
    // The former NewSL moves into OldSL before the new value is stored; SLRise is the difference
    // between the two.
    EXPECT_NEAR(s1.OldSL, 0.03657142857142857, kTol);
    EXPECT_NEAR(s1.T0SLR, 0.03657142857142857, kTol);  // kept from time zero
    EXPECT_EQ(g.T0SLR, 0.0);

    sim.EustaticSLChange(site, sim.Year, false);
    EXPECT_EQ(sim.Year, 2050);
    EXPECT_NEAR(g.Norm, 22.548571428571428, kTol);
    // 28.4 - 12.8 = 15.6 cm between 2025 and 2050, which is 0.156 m.
    EXPECT_NEAR(g.SLRise, 0.156, kTol);
    EXPECT_EQ(g.DeltaT, 25);
}

// Time zero, 2000, lies before the scenario's zero year, 2002. At time zero the rise comes from
// the historic trend alone, and the first step crosses the zero year, where the trend must stop
// and the curve take over.
TEST(SeaLevelRun, HistoricTrendsApplyBeforeTheScenarioZeroYear)
{
    TQUELM_Simulation sim(false);
    sim.Running_Fixed = true;
    sim.FixedScen = 4;  // counted from 2002
    sim.TimeStep = 10;
    TSite& site = sim.Site;
    SetUpSite(site, 2000, 3.0, 1995, 2.0, 1990, 4.0);
    sim.Year = site.T0();
    TSubSite& g = site.GlobalSite;
    TSubSite& s1 = site.SubSite(0);
    TSubSite& s2 = site.SubSite(1);

    sim.EustaticSLChange(site, sim.Year, true);
    EXPECT_EQ(sim.Year, 2000);
    EXPECT_EQ(g.Norm, 0.0);
    EXPECT_NEAR(s1.Norm, 1.0, kTol);  // (2000 - 1995) x 2 x 0.1
    EXPECT_NEAR(s2.Norm, 4.0, kTol);  // (2000 - 1990) x 4 x 0.1
    EXPECT_EQ(s2.DeltaT, 10);

    sim.EustaticSLChange(site, sim.Year, false);
    EXPECT_EQ(sim.Year, 2010);
    // ReturnNorm(2010) = 4.4173913..., plus the trend from the photo date to 2002.
    EXPECT_NEAR(g.Norm, 5.017391304347826, kTol);
    EXPECT_NEAR(s1.Norm, 5.817391304347826, kTol);
    EXPECT_NEAR(s2.Norm, 9.217391304347826, kTol);
    // SLRise still differs between subsites here, because the step includes two years of each
    // one's own trend: (5.817... - 1.0) / 100 against (9.217... - 4.0) / 100.
    EXPECT_NEAR(s1.SLRise, 0.04817391304347826, kTol);
    EXPECT_NEAR(s2.SLRise, 0.05217391304347826, kTol);
    EXPECT_EQ(s1.DeltaT, 10);
}

// The base year of the series plays the part that 1990 has for the IPCC scenarios: a photo taken
// later subtracts the curve at the photo date, and one taken earlier adds the trend up to the base
// year.
TEST(SeaLevelRun, TimeSeriesRunsCountFromTheBaseYear)
{
    TQUELM_Simulation sim(false);
    sim.Running_TSSLR = true;
    sim.TSSLRIndex = 1;
    sim.TimeSerSLRs.push_back(Series("Bay", 2000, {{2020, 0.1}, {2050, 0.4}, {2100, 1.0}}));
    TSite& site = sim.Site;
    SetUpSite(site, 2010, 3.0, 2005, 2.0, 1995, 2.0);
    sim.Year = site.T0();
    TSubSite& g = site.GlobalSite;
    TSubSite& s1 = site.SubSite(0);
    TSubSite& s2 = site.SubSite(1);

    sim.EustaticSLChange(site, sim.Year, true);
    EXPECT_EQ(g.Norm, 0.0);
    EXPECT_NEAR(s1.Norm, 2.5, kTol);  // 5.0 at 2010 - 2.5 at 2005
    EXPECT_NEAR(s2.Norm, 6.0, kTol);  // 5.0 + (2000 - 1995) x 2 x 0.1

    sim.EustaticSLChange(site, sim.Year, false);
    EXPECT_EQ(sim.Year, 2025);
    EXPECT_NEAR(g.Norm, 10.0, kTol);  // 15 - 5
    EXPECT_NEAR(s1.Norm, 12.5, kTol);
    EXPECT_NEAR(s2.Norm, 16.0, kTol);
    EXPECT_NEAR(s2.SLRise, 0.1, kTol);
}

// Here the base year, 2010, comes after time zero, so a lookup in 2006 would fail. Time zero must
// rely on the trend, and the step to 2025 adds 4 and 10 years of it to the 30 cm of the series.
TEST(SeaLevelRun, TimeSeriesBaseYearAfterTimeZeroUsesTheHistoricTrend)
{
    TQUELM_Simulation sim(false);
    sim.Running_TSSLR = true;
    sim.TSSLRIndex = 1;
    sim.TimeSerSLRs.push_back(Series("Late", 2010, {{2025, 0.3}, {2100, 1.0}}));
    TSite& site = sim.Site;
    SetUpSite(site, 2006, 3.0, 2000, 2.0, 2006, 1.0);
    sim.Year = site.T0();
    sim.EustaticSLChange(site, sim.Year, true);
    EXPECT_NEAR(site.SubSite(0).Norm, 1.2, kTol);  // (2006 - 2000) x 2 x 0.1

    sim.EustaticSLChange(site, sim.Year, false);
    EXPECT_EQ(sim.Year, 2025);
    EXPECT_NEAR(site.GlobalSite.Norm, 30.0 + 4 * 3.0 * 0.1, kTol);
    EXPECT_NEAR(site.SubSite(0).Norm, 30.0 + 10 * 2.0 * 0.1, kTol);
}

TEST(SeaLevelRun, SpecificYearsSetTheStepLengths)
{
    TQUELM_Simulation sim(false);
    sim.RunSpecificYears = true;
    sim.YearsString = "2030, 2050, 2100";
    sim.IPCCSLRate = Scen_A1B;
    sim.IPCCSLEst = Est_Max;
    TSite& site = sim.Site;
    site.GlobalSite.NWI_Photo_Date = 2006;
    sim.Year = 2006;
    sim.EustaticSLChange(site, sim.Year, true);
    const int expectedYears[] = {2030, 2050, 2100};
    const int expectedDT[] = {24, 20, 50};
    for (int i = 0; i < 3; ++i) {
        // The year is passed by reference and moved by the call, so the loop just repeats the same
        // line.
        sim.EustaticSLChange(site, sim.Year, false);
        EXPECT_EQ(sim.Year, expectedYears[i]);
        EXPECT_EQ(site.GlobalSite.DeltaT, expectedDT[i]);
    }
    EXPECT_EQ(sim.MaxYear, 2100);
    // Norm is measured from the photo date, so its final value does not depend on how many steps
    // led to 2100.
    EXPECT_NEAR(site.GlobalSite.Norm, 69.4 - 5.851428571428571, kTol);
}

// The second step goes to 2050, past the last record in 2040. The lookup throws after the year has
// moved but before a subsite is written, so sim.Year reads 2050 while the subsites still describe
// 2025.
TEST(SeaLevelRun, AFailedStepLeavesTheSubsitesAsTheyWere)
{
    TQUELM_Simulation sim(false);
    sim.Running_TSSLR = true;
    sim.TSSLRIndex = 1;
    sim.TimeSerSLRs.push_back(Series("Short", 2000, {{2020, 0.1}, {2040, 0.3}}));
    TSite& site = sim.Site;
    SetUpSite(site, 2006, 0.0, 2006, 0.0, 2006, 0.0);
    sim.Year = 2006;
    sim.EustaticSLChange(site, sim.Year, true);
    sim.EustaticSLChange(site, sim.Year, false);
    ASSERT_EQ(sim.Year, 2025);
    const double norm2025 = site.GlobalSite.Norm;  // 15 - 3 at 2006
    EXPECT_NEAR(norm2025, 12.0, kTol);

    EXPECT_EQ(ErrorOf([&] { sim.EustaticSLChange(site, sim.Year, false); }),
              "Running Year 2050 that is beyond the time series in \"Short\"");
    EXPECT_EQ(sim.Year, 2050);
    for (TSubSite* s : {&site.GlobalSite, &site.SubSite(0), &site.SubSite(1)}) {
        EXPECT_EQ(s->Norm, norm2025);
        EXPECT_EQ(s->DeltaT, 19);
    }
}

// Breaks one setting at a time and puts it right before the next, so exactly one problem is
// expected each time. The size is asserted before element 0 is read, because a failed assertion
// has to stop the test there.
TEST(SeaLevelRun, SeaLevelProblemsBeforeARun)
{
    TQUELM_Simulation sim(false);
    EXPECT_TRUE(sim.SeaLevelProblems().empty());

    sim.TimeStep = 0;
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    sim.RunSpecificYears = true;  // the time step is then not used
    sim.YearsString = "2030, 2050";
    EXPECT_TRUE(sim.SeaLevelProblems().empty());
    sim.YearsString = "2030;2050";
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0],
              "Invalid Numeric Input in Specific Years String \"2030;2050\"   Must be comma separated integers.");
    // One year, a long run of blanks and 1000 repeats of 2050. The limit counts entries as typed,
    // repeats included, so this makes 1001 although it names two different years.
    sim.YearsString = "2030" + std::string(1000 * 6, ' ');
    for (int i = 0; i < 1000; ++i) sim.YearsString += ",2050";
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0],
              "The list of specific years (YearsString) holds 1001 years: a run takes at most 1000.");
    sim.RunSpecificYears = false;
    sim.TimeStep = 25;

    // Years that no step arithmetic could hold.
    sim.MaxYear = 1999;
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0], "Invalid last year (MaxYear) 1999: the last year must be 2000 or later (a "
                                         "later year than 2100 ends the run in 2100).");
    sim.MaxYear = 2100;
    // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an
    // int. Subtracting such a year from another would overflow.
    sim.Site.GlobalSite.DEM_date = -2147483647 - 1;
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0],
              "Invalid year (DEM_date) -2147483648 of the global subsite: a year from 0 to 9999 is expected.");
    sim.Site.GlobalSite.DEM_date = 2004;
    sim.Site.AddSubSite();
    sim.Site.SubSite(0).Description = "North";
    // The first year above the accepted range. The message numbers subsites from 1, so SubSite(0)
    // appears as subsite 1.
    sim.Site.SubSite(0).NWI_Photo_Date = 10000;
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0],
              "Invalid year (NWI_Photo_Date) 10000 of subsite 1 \"North\": a year from 0 to 9999 is expected.");
    sim.Site.SubSite(0).NWI_Photo_Date = 2010;

    sim.RunCustomSLR = true;
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0], "Custom sea-level rise is selected but no custom values are given.");
    // One valid value does not excuse the other: the NaN beside 0.5 must still be reported.
    sim.CustomSLRArray = {0.5, std::numeric_limits<double>::quiet_NaN()};
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    sim.CustomSLRArray = {0.5};
    EXPECT_TRUE(sim.SeaLevelProblems().empty());

    sim.TimeSerSLRs.push_back(Series("Dup", 2000, {{2050, 0.4}, {2050, 0.5}}));
    ASSERT_EQ(sim.SeaLevelProblems().size(), 1u);
    EXPECT_EQ(sim.SeaLevelProblems()[0], "Duplicate Year 2050 in the time series in \"Dup\"");
    sim.TimeSerSLRs[0].RunNow = false;  // not run, not checked
    EXPECT_TRUE(sim.SeaLevelProblems().empty());
}

}  // namespace
}  // namespace quelm

#pragma once
// Sea-level scenarios and the years a run steps through.
//
// The eustatic rise comes from one of four families: an IPCC scenario at one
// estimate, a fixed scenario (three fixed rises, four NYS and four ESVA
// scenarios), a custom rise by 2100 that rescales the A1B maximum curve, or a
// user time series. The tables and curves below are pure functions of their
// arguments; the simulation's methods (EustaticSLChange, CalcDT, ReturnNorm,
// Norm_Data_Year, declared in engine/simulation.h) apply them to the scenario
// of the run under way and to every subsite.
//
// Units: table entries in mm since the scenario's zero year, curves in cm,
// time-series values in m.
//
// Every failure throws a QuelmError whose message is meant for the user (a
// RangeError for an index outside a table); nothing here catches.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_routines.h"
#include "core/slr_time_series.h"

namespace quelm {

// No scenario reaches past this year, and no step goes beyond it.
inline constexpr int32_t LastScenarioYear = 2100;
// The earliest last year of a run with time steps (the rows of its results
// table count from 2000), the most years a list of specific years may hold,
// and the latest photo or elevation date of a subsite.
inline constexpr int32_t FirstLastYear = 2000;
inline constexpr int32_t MaxSpecificYears = 1000;
inline constexpr int32_t MaxSiteYear = 9999;

// Eustatic rise since 1990 in mm, [estimate][year index - 1][scenario]:
// year index 1..4 = 2025, 2050, 2075, 2100; scenarios in IPCCScenarios order
// A1B, A1T, A1F1, A2, B1, B2.
inline constexpr std::array<std::array<std::array<double, 6>, 4>, 3> IPCCResults = {{
    // Est_Min
    {{{28.0, 27.5, 30.0, 26.0, 27.0, 28.5},
      {63.0, 66.0, 64.0, 58.0, 52.0, 56.0},
      {100.0, 125.0, 94.0, 103.0, 76.0, 85.0},
      {129.0, 182.0, 111.0, 155.0, 92.0, 114.0}}},
    // Est_Mean
    {{{76.0, 81.5, 75.5, 74.5, 75.5, 79.0},
      {167.0, 175.0, 172.0, 157.0, 150.0, 160.0},
      {278.5, 278.0, 323.0, 277.0, 232.5, 255.0},
      {387.0, 367.0, 491.0, 424.0, 310.0, 358.0}}},
    // Est_Max
    {{{128.0, 128.5, 137.0, 126.5, 128.0, 134.0},
      {284.0, 291.0, 299.0, 269.0, 259.0, 277.0},
      {484.5, 553.0, 491.0, 478.0, 412.5, 451.0},
      {694.0, 859.0, 671.0, 743.0, 567.0, 646.0}}},
}};

// Rise of the fixed scenarios 1..7 in mm, [year index - 1][scenario - 1].
// Scenarios 1-3 (counted from 1990) have the year index 1..4 = 2025, 2050,
// 2075, 2100; the NYS scenarios 4-7 (counted from 2002) 1..4 = 2025, 2055,
// 2085, 2100.
inline constexpr std::array<std::array<double, 7>, 4> FixedResults = {{
    {184.4, 276.7, 368.9, 127.0, 129.4, 127.0, 254.0},
    {409.2, 613.8, 818.4, 304.8, 431.0, 482.6, 736.6},
    {698.1, 1047.2, 1396.3, 584.2, 806.6, 1041.4, 1397.0},
    {1000.0, 1500.0, 2000.0, 717.6, 1000.0, 1327.2, 1720.9},
}};

// The quadratic coefficient a of the ESVA scenarios 8..11 (cm per year
// squared); their rise since 1992 is (a t + 0.17) t cm after t years.
inline constexpr std::array<double, 4> ESVA_SLR_A_Coeff = {0.0, 0.00271, 0.00871, 0.0156};

// A scenario read from the tables: an IPCC scenario at one estimate, or a
// fixed scenario 1..11.
struct TTabulatedScenario {
    bool Fixed = false;
    int32_t FixedScen = 0;             // 1..11 when Fixed
    IPCCScenarios IPCCSLRate = Scen_A1B;  // when not Fixed
    IPCCEstimates IPCCSLEst = Est_Max;    // when not Fixed
};

// The A1B maximum curve, which a custom rise rescales.
inline constexpr TTabulatedScenario CustomBaseScenario{false, 0, Scen_A1B, Est_Max};

// The year from which the scenario's rise counts: 1990, 2002 for the NYS
// scenarios 4..7, 1992 for the ESVA scenarios 8..11. A scenario outside the
// tables raises a RangeError.
int32_t TabulatedZeroYear(const TTabulatedScenario& s);

// The tabulated value for a table year in cm (the formula value for every
// year of the ESVA scenarios). A year that is not a table year of the
// scenario reads the first table row. A year beyond 2100 fails with "QUELM
// Predictions do not extend beyond 2100."; a scenario outside the tables
// raises a RangeError.
double TabulatedDataYear(const TTabulatedScenario& s, int32_t Year);

// The scenario's rise at Year in cm since its zero year: the table value at a
// table year, else the straight line between the table years around Year
// (from 0 at the zero year before the first table year). Years at or before
// the zero year fail with "Interpolation Timestamp Error".
double TabulatedNorm(const TTabulatedScenario& s, int32_t Year);

// A custom rise of CustomSLR m by 2100: the A1B maximum curve scaled to reach
// it in 2100, in cm. A negative rise counts as 0; a value that is not a finite
// number fails with a message.
double CustomNorm(double CustomSLR, int32_t Year);

// Refuses a series whose years repeat ("Duplicate Year <y> in the time series
// in "<Name>"") or go backwards: interpolating in it would silently pick
// whichever record the scan meets last.
void CheckTimeSeriesYears(const TTimeSerSLR& S);

// The series' rise at Year in cm since its BaseYear: the straight line through
// the records around Year, from (BaseYear, 0) before the first record. A Year
// past the last record fails with "Running Year <Year> that is beyond the time
// series in "<Name>""; so does every year in a series without records.
double TimeSeriesNorm(const TTimeSerSLR& S, int32_t Year);

// The next year of a run stepping by TimeStep years: the first step reaches
// 2025 (2020 for steps under 25 years, 2010 for steps under 15), later steps
// add TimeStep, and no year passes 2100. Advances Year and returns the step's
// length. A TimeStep below 1 fails (the run would never end), and so does a
// step asked for from 2100 or later, which could not advance.
int32_t FixedStep(int32_t& Year, int32_t TimeStep);

// The years of a list of specific years, in the order given: items separated
// by commas, blanks around an item ignored, nothing after the last comma
// allowed. An empty or non-integer item fails with "Invalid Numeric Input in
// Specific Years String "<YearsString>"   Must be comma separated integers.".
std::vector<int32_t> ParseSpecificYears(std::string_view YearsString);

// The next year of a run stepping through a list of specific years: the
// smallest listed year after Year (Year itself when there is none), at most
// 2100. Advances Year, sets MaxYear to the largest listed year (at most 2100,
// so that a run driven until MaxYear ends) and returns the step's length.
// Order and repeats in the list do not matter.
int32_t SpecificYearStep(std::string_view YearsString, int32_t& Year, int32_t& MaxYear);

}  // namespace quelm

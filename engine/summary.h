#pragma once
// The summary row of a step: after the cell passes of every step (and once
// for the initial condition) Summarize turns the category areas accumulated in
// CatSums into one row of the summary table per output area: the eustatic sea
// level, the hectares of every category, the SAV area, seven aggregated
// classes, the cumulative greenhouse-gas balance and the road lengths.
//
// The columns of a row with N land categories:
//   0            "SLR (eustatic)", the global subsite's NewSL (m)
//   1 .. N       hectares of category column - 1
//   N + 1        "SAV (sq.km)": SAV_KM in area 0, -9999 elsewhere
//   N + 2 .. +8  the aggregated classes, in AggCategories order
//   N + 9        "GHG (10^3 Kg)", cumulative since time zero
//   N + 10 .. 20 the road sums 0..10 of area 0 when there are road layers
//
// Summarize reads CatSums, RoadSums, SAV_KM, the sea level, the categories and
// the grid; it writes row TStepIter of every area, RowLabel[TStepIter],
// Hectares and (outside the California set) Tropical. Main thread only, after
// the parallel passes of the step.
#include <cstdint>

#include "core/infrastructure.h"  // RoadSumCount

namespace quelm {

inline constexpr int32_t SummaryColumns = 61;

inline constexpr int32_t SAVColumn(int32_t NCats) { return NCats + 1; }
inline constexpr int32_t AggColumn(int32_t NCats, int32_t AggClass) { return NCats + 2 + AggClass; }
inline constexpr int32_t GHGColumn(int32_t NCats) { return NCats + 9; }
inline constexpr int32_t RoadColumn(int32_t NCats, int32_t RoadSum) { return NCats + 10 + RoadSum; }

// The area of the whole run grid, counted or not, in hectares.
double GridHectares(int32_t RunRows, int32_t RunCols, double RunScale);

// Greenhouse-gas coefficients of a category from its carbon parameters:
// k1 = mab x 0.47 x 44/12 (carbon taken up with the biomass, as CO2),
// k2 = Rsc x 44/12 - ECH4 x 21 (yearly sequestration less methane as CO2).
struct GHGCoefficients {
    double k1 = 0;
    double k2 = 0;
    bool Zero() const { return k1 == 0 && k2 == 0; }
};
GHGCoefficients CarbonCoefficients(double mab, double Rsc, double ECH4);

// One category's addition to the balance over one step of Years years, from
// HaBefore hectares a step before to HaNow now:
// k1 x (HaNow - HaBefore) + k2 x Years x HaBefore.
double GHGStepTerm(const GHGCoefficients& k, double HaNow, double HaBefore, double Years);

// The classic set's mangrove (category 8) in area 0 covers more than half a
// per cent of the whole grid.
bool SiteIsTropical(double MangroveSquareMetres, double Hectares);

}  // namespace quelm

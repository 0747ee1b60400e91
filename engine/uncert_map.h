#pragma once
// The spatially correlated elevation-error map of an uncertainty iteration:
// white noise e of the requested RMSE plus its smoothed copy Z, the fixed
// point of the Jacobi relaxation Z = q * (sum of the four neighbours of Z) +
// 0.2 e (zero outside the grid), scaled so that the map's root mean square
// about zero (with cells - 1 in the denominator) is the RMSE.
//
// Reads: the process-wide random stream (on the main thread, before any worker
// exists: the cell order fixes which numbers go where). Writes: the map slot
// ZUncertMap[MapNum] of the set-up, and NMapIter, MapDeriving, MapRows,
// MapCols, Q_Value. The relaxation runs on one worker per logical processor
// over row bands. Every sweep reads one buffer and writes the other, so a band
// never reads a neighbour's half-updated rows: the map is the same, bit for
// bit, for any number of workers.
#include <cstdint>
#include <span>

#include "core/uncertainty_setup.h"

namespace quelm {

// Sweeps after which a build that has not converged is given up.
inline constexpr int32_t MaxUncertMapSweeps = 1'000'000;

// Builds map MapNum (1 the elevations, 2 the vertical datum) of NR x NC cells
// with root-mean-square error RMSE (m) and spatial autocorrelation q_val. The
// progress window shows the build; a halt requested there ends it within a
// sweep, with the slot emptied and the result false. Otherwise true, with
// NMapIter the number of sweeps made.
//
// Refused before anything changes, with a QuelmError: q_val outside
// 0 <= q < 0.25 ("Spatial Correlation Q must be less than 0.25 and greater
// than or equal to 0"), an RMSE that is not above 0, a grid of fewer than two
// cells. A QuelmError also when the memory for the maps cannot be had, when a
// sweep gives a change that is not a finite number, or after
// SweepLimit sweeps; the slot is then empty.
bool MakeUncertMap(TQUELM_Uncertainty& U, int32_t MapNum, int32_t NR, int32_t NC, double RMSE, double q_val,
                   int32_t SweepLimit = MaxUncertMapSweeps);

// One sweep of rows StartRow..EndRow (all MapCols columns) of the map being
// built: Next := Q_Value x (the four neighbours of Prev, 0 outside the grid)
// + 0.2 x the white noise in ZUncertMap[MapDeriving], the sum and products in
// double precision, stored as single. Returns the largest |Next - Prev| of
// the band (-9999 for an empty band), NaN when a change is not finite. Reads
// Prev one row beyond the band; writes only the band's rows of Next.
float ThreadUncertMap(const TQUELM_Uncertainty& U, std::span<const float> Prev, std::span<float> Next,
                      int32_t StartRow, int32_t EndRow);

}  // namespace quelm

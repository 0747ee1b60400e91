#pragma once
// A simulation's whole uncertainty and sensitivity set-up: the uncertain
// parameters (in list order, which the uncertainty run relies on), the
// sensitivity parameters, the run settings, the two elevation-error maps, and
// the counters that tell the engine which analysis iteration is running. The
// simulation owns exactly one for its whole life; its block is stored inside
// the simulation file and, behind a version item, in the set-up file.
//
// The engine reads during an analysis: UncSens_Iter and SensPlusLoop (to name
// its outputs, with CSV_Path, XLS_Path, GIS_Start_Num and PctToVary), adds
// ZUncertMap[1] and [2] to the elevations it reads while UncSens_Iter > 0,
// and sets UncSens_Row after each of its runs. None of this run state, nor
// the paths, is stored.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "core/uncert_defn.h"

namespace quelm {

class TQUELM_Uncertainty {
public:
    // Create: the defaults below, no parameters, no maps.
    TQUELM_Uncertainty() = default;
    // Loading constructor: the set-up block of a file of version
    // ReadVersionNum (older layouts load with defaults for later items); every
    // parameter is bound to PSS.
    TQUELM_Uncertainty(double ReadVersionNum, TStream* TS, TUncertModel* PSS);
    virtual ~TQUELM_Uncertainty() = default;
    TQUELM_Uncertainty(const TQUELM_Uncertainty&) = delete;
    TQUELM_Uncertainty& operator=(const TQUELM_Uncertainty&) = delete;

    // Writes the block in the form (text or binary) the caller has selected.
    void Store(TStream* TS) const;

    int32_t NumDists() const { return static_cast<int32_t>(DistArray.size()); }
    int32_t NumSens() const { return static_cast<int32_t>(SensArray.size()); }

    // Binds every parameter to PSS (a simulation that replaces its model).
    void Bind(TUncertModel* PSS);

    // The set-up checks that keep scaling from reaching a value that does not
    // exist: the message for the first uncertain parameter (elevation maps
    // aside) whose value is missing at its sites, or for the first
    // sensitivity parameter missing at any site; empty when all are there.
    std::string UncertScalingProblem() const;
    std::string SensScalingProblem() const;

    std::vector<std::unique_ptr<TInputDist>> DistArray;
    std::vector<std::unique_ptr<TSensParam>> SensArray;
    int32_t PctToVary = 15;     // percentage by which the sensitivity run varies each parameter
    int32_t Seed = 20;          // fixed seed of the uncertainty run
    int32_t Iterations = 20;    // uncertainty iterations, and strata per distribution
    int32_t GIS_Start_Num = 1;  // number of the first iteration in output names and captions
    bool UseSeed = true;        // false: clock seeding
    bool UseSEGTSlope = true;   // salt elevations follow drawn tide ranges
    double SEGTSlope = 0.6596;  // m of salt-elevation change per m of tide-range change

    // Working maps of the error-map relaxation, single precision, row-major.
    std::vector<float> ZMap;
    std::vector<float> PrevZMap;
    // The elevation-error maps in metres, cell (row, col) of the run grid at
    // row * RunCols + col: [1] the DEM, [2] the vertical datum. [0] is unused
    // so that the maps keep their numbers.
    std::array<std::vector<float>, 3> ZUncertMap;
    int32_t MapDeriving = 0;  // 1 or 2: the map being built
    int32_t NMapIter = 0;     // sweeps done for the map being built
    double Q_Value = 0;       // spatial autocorrelation of the map being built
    int32_t MapRows = 0, MapCols = 0;

    std::string XLS_Path;      // base spreadsheet name of the last sensitivity run
    std::string CSV_Path;      // base output name of the last uncertainty run
    int32_t UncSens_Iter = 0;  // 0 the deterministic run, n iteration or test n
    int32_t UncSens_Row = 0;   // summary rows of the engine's last run
    bool SensPlusLoop = false; // the raised test of a sensitivity parameter
};

}  // namespace quelm

#pragma once
// The water flags of a cell and the state that the water-flag and fetch pass
// keeps between its two phases.
//
// The pass (TQUELM_Simulation::ChngWater) runs on the workers in two phases,
// each over strips of rows that the workers take one after another. Phase 1
// (FlagRows) writes, for the rows of its strip only, the flags in BMatrix, a
// cleared ErodeMatrix word, the accretion of DataElev at optimisation level
// 2, and the side facts below. Once every strip has finished phase 1, the
// open-water runs of the walks are swept from the flags of every row
// (SweepFetchRuns). Phase 2 (the fetch) then reads the runs, the flags and
// side facts of any row, never another strip's cells, while a worker writes
// only the cells and MaxFetchArr words of the strip it holds. The erosion
// that a cell passes on to its neighbours goes into the list of its strip,
// and the main thread adds the lists to the cells after phase 2, strip by
// strip: in the order of the source cells, whatever the number of workers.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "engine/accretion.h"
#include "engine/pass_memory.h"

namespace quelm {

// Widths as a share of the cell size above which a cell carries each flag.
inline constexpr double SaltWaterShare = 0.1;
inline constexpr double ExposedWaterShare = 0.5;
inline constexpr double MostlyWaterShare = 0.9;
inline constexpr double EFSWShare = 0.01;
// The category index that HasEFSW marks, whichever category set is loaded.
inline constexpr int32_t EFSWCategory = 14;
// A walk that reaches open ocean beyond the map counts this long, km.
inline constexpr double OpenOceanFetch = 20.1;

// The flag byte of a cell of RunScale metres: SaltWater, ExposedWater,
// MostlyWater and HasEFSW, each set when its width is strictly above its share
// of the cell. A slot category beyond the list raises a RangeError.
uint8_t WaterFlags(const TCategories& Cats, const CompressedCell& Cl, double RunScale);

// WaterFlags for every cell of a pass: what it asks of each category, looked
// up in a table made once. Holds a reference to Cats, which must not change
// while it is in use.
class TWaterFlagTable {
public:
    TWaterFlagTable(const TCategories& Cats, double RunScale);
    uint8_t operator()(const CompressedCell& Cl) const;

private:
    const TCategories& cats_;
    double scale_;
    uint8_t blank_ = 0;          // the facts of a negative index
    std::vector<uint8_t> facts_;  // by category index
    // With exact_, the least width above each flag's share, in the order
    // ExposedWater, MostlyWater, HasEFSW, SaltWater: the same test as the
    // division, without it.
    bool exact_ = false;
    std::array<double, 4> least_{};
};

// Erosion (m/yr) that a cell passes to a neighbour: added to the target's
// WPErosion when the target is wave-erodible.
struct TErosionSpread {
    int64_t Target;  // cell index, row x RunCols + column
    double Amount;
};

// Facts of a cell written in phase 1: what the fetch walk reads across bands,
// and what spares phase 2 from reading a cell that its pass leaves as it is
// (an untracked cell, whose writes off a walk SetA drops, counts as one with
// no wave and no fetch).
inline constexpr uint8_t FactHasBlank = 1;  // the cell has unmapped (blank) width
inline constexpr uint8_t FactNoWave = 2;    // Pw and WPErosion are 0
inline constexpr uint8_t FactNoFetch = 4;   // MaxFetch is 0 too

// The open-water runs of the fetch walks, swept once per pass after the
// flags: for every cell a walk starts from (in row order), the whole steps
// that the walk of each of the 16 directions takes before a step that leaves
// the grid or tests a cell that is not open water. A run of MaxFetchRun steps
// may go on: the walk goes on from there cell by cell.
inline constexpr uint16_t MaxFetchRun = 65535;
struct TFetchRuns {
    bool Ready = false;
    std::vector<int64_t> RowStart;  // per run row, and one more: the row's first walk cell
    std::vector<int32_t> Cols;      // per walk cell, its column
    std::vector<uint16_t> Steps;    // direction d (1..16) of walk cell k at (d - 1) x walk cells + k
    int64_t Walks() const { return static_cast<int64_t>(Cols.size()); }
};

// The runs of the run grid whose flags (BMatrix) are Flags, on up to Threads
// threads; the same on any number.
// Runs longer than MaxRun (at least 1) are noted as MaxRun.
void SweepFetchRuns(const std::vector<uint8_t>& Flags, int32_t Rows, int32_t Cols, int32_t Threads, TFetchRuns& Runs,
                    uint16_t MaxRun = MaxFetchRun);

struct TWaterPassState {
    // The step's accretion per parameter set and category (optimisation
    // level 2), built on the main thread before the workers start.
    std::unique_ptr<TElevUpdatePlan> Accretion;
    bool CalcFetch = false;
    bool Bathymetry = false;  // some parameter set uses wave erosion with bathymetry
    // The room of these two is kept from pass to pass and taken where the
    // flag phase's workers first write it, not filled on the main thread.
    TPassMemory<uint8_t> Facts;   // per run cell, the Fact bits above
    // Per run cell, lowest slot elevation, with Bathymetry: set for the open
    // water (MostlyWater) of this pass, the only cells whose depths the walks
    // read; another cell's value is left from an earlier pass, or unset.
    TPassMemory<float> MinElev;
    TFetchRuns Runs;              // the fetch walks' runs, once the flags are all in
    // Per strip of rows in row order (one list when the main thread runs it).
    std::vector<std::vector<TErosionSpread>> Spreads;
};

}  // namespace quelm

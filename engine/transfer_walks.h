#pragma once
// What the transfer's walks along the offshore line find, swept once per line
// and pass instead of walked once per cell.
//
// The walks of a cell look up to Round(6000 / RunScale) cells along its
// subsite's offshore direction (and as far landward) for water, salt water,
// exposed water and a long run of one non-tidal wetland. Everything they read
// (the water flags and the cells as the pass's views froze them) is fixed for
// the whole pass, so what the walk from each cell would find is the same
// whichever thread asks and when: two sweeps along each line of the grid give
// it for every cell of the line, in time proportional to the line rather than
// to the line times the walk.
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/categories.h"
#include "core/site.h"
#include "engine/cell_store.h"
#include "engine/pass_memory.h"

namespace quelm {

struct TCellView;
class TChangedBlocks;

// What the walks from one cell find, as steps from the cell along its
// offshore line (0 is the cell itself); NotFound when nothing lies within
// the nearness steps.
struct TWalkFinds {
    static constexpr uint16_t NotFound = 0xFFFF;
    // Adjacent bits: a flag within the adjacency steps offshore, and mostly
    // water within the nearness steps landward.
    static constexpr uint8_t AdjOcean = 1, AdjEFSW = 2, AdjWater = 4, LeeWater = 8;

    // Trivial, so that the finds of a grid are allocated without being
    // written twice: the sweeps write every one.
    uint16_t Water;    // first MostlyWater cell offshore
    uint16_t Salt;     // first SaltWater cell offshore
    uint16_t Wetland;  // the cell where the run of non-tidal wetland is long enough
    uint8_t Adjacent;
};
static_assert(std::is_trivially_default_constructible_v<TWalkFinds>);

// The finds of every run cell, for each offshore direction some subsite uses.
class TOffshoreSweeps {
public:
    // The longest nearness walk the finds can count.
    static constexpr int32_t MaxSteps = TWalkFinds::NotFound - 1;

    struct Inputs {
        const TCellView* Views = nullptr;  // Rows x Cols, row by row
        const uint8_t* Flags = nullptr;    // water flags, Rows x Cols
        int32_t Rows = 0, Cols = 0;
        double RunScale = 0;
        int32_t AdjSteps = 0, NearSteps = 0;  // at most MaxSteps
        // Per category index: the category is a non-tidal wetland.
        std::array<bool, MaxCategories> NonTidalWetland{};
    };

    // Sweeps every line of the grid in each direction of Directions, the lines
    // shared among up to Threads threads (the finds do not depend on how).
    // With Changed: the views changed since the last Build only in the
    // blocks it marks, and nothing else the sweeps read did (the transfer's
    // erosion pass after its inundation pass); a line through none of them
    // keeps the finds it has, where the last Build swept the same grid and
    // direction with the same inputs.
    void Build(const Inputs& In, const std::vector<WaveDirection>& Directions, int32_t Threads,
               const TChangedBlocks* Changed = nullptr);
    // Build in three calls, so that the lines along rows can be swept by the
    // threads that make their views, while those are in cache: Begin once
    // the views have their room (In.Views fixed), SweepRow(r) once every
    // view of row r is set (from any thread, each row at most once), End
    // once every view is set. With RowsSwept, SweepRow was called for every
    // row; otherwise End sweeps the rows too. Changed must not change
    // until End.
    void Begin(const Inputs& In, const std::vector<WaveDirection>& Directions,
               const TChangedBlocks* Changed = nullptr);
    void SweepRow(int32_t Row);
    void End(int32_t Threads, bool RowsSwept);
    // The finds of every cell (index Row x Cols + Col) for direction d; null
    // when d was not swept.
    const TWalkFinds* Finds(WaveDirection d) const { return finds_[static_cast<size_t>(d)].Data(); }

    // Frees the memory.
    void Release()
    {
        for (auto& f : finds_) f.Release();
        swept_.fill(false);
    }

    // What the walks from each cell of Row find along d (Easterly or
    // Westerly), as Build finds it, from the row's views into its finds
    // (both by column; In.Views is not read), with RunCells =
    // WetlandRunCells(In.RunScale, In.NearSteps): for a pass whose walks all
    // run along rows, the views of a row made and swept while in cache.
    static void SweepRowInto(const Inputs& In, int32_t RunCells, WaveDirection d, int32_t Row,
                             const TCellView* RowViews, TWalkFinds* RowFinds);

    // The number of cells in a run of one non-tidal wetland whose measured
    // width, RunScale added once per cell after the first, exceeds 500 m; 0
    // when no walk of NearSteps beyond the cell can hold such a run.
    static int32_t WetlandRunCells(double RunScale, int32_t NearSteps);

private:
    // Line k of direction d is swept in this Build (all of them unless only
    // the lines through changed views are).
    bool LineToSweep(size_t d, int32_t k) const;

    std::array<TPassMemory<TWalkFinds>, 4> finds_;
    // Per direction: its finds are those of every line for the inputs last swept.
    std::array<bool, 4> swept_{};
    Inputs last_;
    // The Build under way.
    int32_t runCells_ = 0;
    std::array<bool, 4> wanted_{};
    std::array<bool, 4> onlyChanged_{};
    const TChangedBlocks* changed_ = nullptr;
    std::vector<bool> columnBlockChanged_;
};

}  // namespace quelm

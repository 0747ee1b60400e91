#pragma once
// The yearly per-cell transfer: inundation, erosion, salinity conversion and
// the area sums.
//
// Every time step transfers every cell twice: first the inundation pass, then
// the erosion pass. For each cell the transfer looks along its subsite's
// offshore direction (and landward) for water, ocean, salt water, fetch and
// nearby non-tidal wetland, then converts the part of each category slot that
// lies below the category's lower bound as the inundation rules say, lets a
// rising water table turn low dry land into wetland, erodes slots exposed to
// water, applies the categories' salinity rules and adds the cell's areas to
// the sums of its output areas.
//
// Results never depend on the number of worker threads or on the order in
// which cells are visited, by design rather than by locks:
// - A cell writes only itself (through its caller), its own DataElev word and
//   its own erosion word.
// - Everything the walks read of other cells (and of the transferred cell as
//   it was stored) comes from TCellViews, a read-only copy of the grid taken
//   (on the worker bands, a row each) before the pass begins. The inundation pass sees the
//   cells as the elevation update and the water flags left them, the erosion
//   pass sees them as the whole inundation pass left them: a full barrier
//   separates the two passes. Cells transferred earlier in the same pass are
//   never seen half-way, whichever thread or strip they belong to.
// - The water flags, fetch words and connectivity codes are not written during
//   the passes and are read in place.
// - Area sums go to one accumulator per transfer strip (strips depend on the
//   row count only); each strip is summed by one thread, cell by cell in row
//   order, and the strips are added to CatSums in strip order at the end.
//
// So the erosion of a slot is measured against the offshore run of its
// category as it stood after inundation: cells eroded earlier in the same step
// do not shorten that run.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/inund_rules.h"
#include "core/site.h"
#include "engine/cell_store.h"
#include "engine/pass_memory.h"
#include "engine/transfer_walks.h"

namespace quelm {

// ---------------------------------------------------------------------------
// What the walks see of the cells.

// One run cell as the transfer reads it when it is not the cell transferred,
// as it stood when the pass began: only what the walks, the erosion and the
// inundation rules read of other cells, 24 bytes against the record's 112.
// The slots' widths (the erosion measures the offshore width of the category
// it erodes; the rules ask for the estuarine water's), the dominant category
// and its minimum elevation (the wetland search), and the maximum fetch.
// Trivial, so that the views of a grid are allocated without being written
// twice: every view is Set before a pass reads it.
struct TCellView {
    std::array<int8_t, 3> Cats;    // -99 or 0..30
    int8_t DomCat;                 // GetCellCat: -1 when no slot has a width
    std::array<float, 3> Widths;
    float DomElev;                 // minimum elevation of DomCat's slot; 999 when DomCat is -1
    float MaxFetch;                // km
};
static_assert(sizeof(TCellView) == 24, "the view of a cell is 24 bytes");
static_assert(std::is_trivially_default_constructible_v<TCellView>);

// The view of a cell with no category.
inline constexpr TCellView EmptyCellView{{-99, -99, -99}, -1, {0, 0, 0}, 999, -1};

// Width of Cat in the view (first slot holding it); 0 when none does.
float ViewWidth(const TCellView& v, int32_t Cat);
// View := the view of Cell, the cell at (Row, Col). A slot category other
// than -99 and 0..NCats-1 raises a QuelmError naming the cell.
void MakeCellView(TCellView& View, const CompressedCell& Cell, int32_t Row, int32_t Col, int32_t NCats);
// The slots and the fetch of a view as a cell record (see TCellViews::AsCell).
CompressedCell ViewAsCell(const TCellView& View);
// The site's offshore direction and every subsite's run along rows (easterly
// or westerly): every walk of the transfer stays in the row of its cell.
bool WalksAlongRows(const TSite& Site);

// The views of every run cell. Filled while no pass runs (each view by one
// thread); read by any thread during the pass. They hold memory only while
// a step's transfer runs: the other stages' passes take it in between (see
// TPassMemoryKeep).
class TCellViews {
public:
    // Room for Rows x Cols cells, every view empty.
    void Reset(int32_t Rows, int32_t Cols);
    // Room for Rows x Cols cells, keeping the memory of the last pass: the
    // views hold whatever they held (memory new to them, anything) until
    // every one is Set again.
    void Fit(int32_t Rows, int32_t Cols);
    // The view of the cell at (Row, Col). A slot category other than -99 and
    // 0..NCats-1 raises a QuelmError naming the cell.
    void Set(int32_t Row, int32_t Col, const CompressedCell& Cell, int32_t NCats);
    // (Row, Col) inside the grid; a RangeError otherwise.
    const TCellView& At(int32_t Row, int32_t Col) const;
    // The view of cell Index (Row x Cols + Col), unchecked: for loops whose
    // bounds were checked once.
    const TCellView& AtIndex(size_t Index) const { return views_[Index]; }
    const TCellView* Data() const { return views_.Data(); }
    // The slots and the fetch of the view as a cell record (the dominant
    // category's slot at its elevation, the other slots at 999, every other
    // field its no-data default).
    CompressedCell AsCell(int32_t Row, int32_t Col) const;
    int32_t Rows() const { return rows_; }
    int32_t Cols() const { return cols_; }
    bool Empty() const { return rows_ == 0 || cols_ == 0; }
    // The bytes the views hold.
    size_t MemoryBytes() const { return views_.Capacity() * sizeof(TCellView); }
    // Frees the memory.
    void Release();

private:
    int32_t rows_ = 0, cols_ = 0;
    TPassMemory<TCellView> views_;
};

// The blocks of cells (BlockCells of one row) whose records a pass changed,
// marked by the threads of the pass, each row by the one thread that
// transfers it: the views of the next pass are made again only there.
class TChangedBlocks {
public:
    static constexpr int32_t BlockCells = 64;
    // Rows x Cols cells, none changed and no row passed.
    void Reset(int32_t Rows, int32_t Cols);
    // The cell at (Row, Col), inside the grid, changed.
    void Mark(int32_t Row, int32_t Col)
    {
        blocks_[static_cast<size_t>(Row) * static_cast<size_t>(perRow_) + static_cast<size_t>(Col / BlockCells)] = 1;
    }
    // Some cell of block Block (columns Block x BlockCells onward) of Row changed.
    bool Changed(int32_t Row, int32_t Block) const
    {
        return blocks_[static_cast<size_t>(Row) * static_cast<size_t>(perRow_) + static_cast<size_t>(Block)] != 0;
    }
    int32_t BlocksPerRow() const { return perRow_; }
    int64_t Rows() const { return rows_; }
    // Count more rows went through the pass to their end (any thread).
    void Passed(int32_t Count) { passed_.fetch_add(Count, std::memory_order_relaxed); }
    // As many rows went through the pass as the grid has.
    bool AllPassed() const { return passed_.load(std::memory_order_relaxed) == rows_; }

private:
    int64_t rows_ = 0;
    int32_t perRow_ = 0;
    std::vector<uint8_t> blocks_;
    std::atomic<int64_t> passed_{0};
};

// ---------------------------------------------------------------------------
// What a pass reads besides the cells.

struct TTransferSettings {
    bool ProtectAll = false;
    bool ProtectDeveloped = false;
    bool UseFloodDevDryLand = false;
    bool UseFloodForest = false;
    bool Tropical = false;
    bool CheckConnectivity = false;
    bool UseSoilSaturation = false;
    bool UseBruun = false;
    bool SalinityFileNamed = false;  // a salinity input file is named
    int32_t OptimizeLevel = 1;
    int32_t Year = 0;
    bool TimeZero = false;
    // Threads that may sweep the offshore lines when the pass begins.
    int32_t Threads = 1;
    // False: every cell walks its offshore line itself (the sweeps give the
    // same finds; tests compare the two).
    bool SweepWalks = true;
    // The whole map's area counts only the cells of raster output sites
    // (when the run has them).
    bool CountRasterSitesOnly = false;
};

// The per-cell arrays of the run grid the transfer uses, index Row x RunCols +
// Col. Each pointer may be null where the pass does not need the array (the
// plan checks that every array it needs covers the grid).
struct TTransferArrays {
    const MapBoolean* BMatrix = nullptr;      // water flags; always needed
    const MapWord* MaxFetchArr = nullptr;     // fetch in m; optimisation level 2
    const MapBoolean* Connect_Arr = nullptr;  // connectivity codes; CheckConnectivity
    const MapBoolean* ROSArray = nullptr;     // raster output sites; may be empty
    MapWord* DataElev = nullptr;              // stored elevations; optimisation level 2
    MapWord* ErodeMatrix = nullptr;           // erosion words of the step; always needed
};

using TCellTest = std::function<bool(int32_t Row, int32_t Col)>;

// Sums of category areas (m2) per output area, one accumulator per transfer
// strip. A strip is added to by one thread at a time; MergeInto adds the
// strips in order.
class TStripAreaSums {
public:
    // RunRows rows, Areas output areas, NCats categories (at most 31); every
    // sum 0.
    void Reset(int32_t RunRows, int32_t Areas, int32_t NCats);
    // The 31 sums (by category index) of output area AreaIndex in the strip
    // of run row Row, for the thread that holds that strip to add to. A
    // RangeError for a row or area outside.
    // Inline: the erosion pass asks it for every cell and area it adds to.
    double* Area(int32_t Row, int32_t AreaIndex)
    {
        if (Row < 0 || Row >= runRows_ || AreaIndex < 0 || AreaIndex >= areas_) ThrowNoArea(Row, AreaIndex);
        const auto strip = static_cast<size_t>(stripOfRow_[static_cast<size_t>(Row)]);
        return sums_[strip * StripStride() + static_cast<size_t>(AreaIndex)].data();
    }
    // CatSums[a][c] += the sums of strip 0, then strip 1, ... A CatSums with
    // fewer areas than the accumulators raises a RangeError.
    void MergeInto(std::vector<std::array<double, MaxCategories>>& CatSums) const;
    // The strip's sums of area a (tests).
    double Sum(int32_t Strip, int32_t Area, int32_t Cat) const;
    int32_t Areas() const { return areas_; }
    int32_t Rows() const { return runRows_; }
    // The sums of every output area of Row's strip, by area (Areas() of
    // them); a RangeError for a row outside.
    std::array<double, MaxCategories>* StripAreas(int32_t Row)
    {
        if (Row < 0 || Row >= runRows_) ThrowNoArea(Row, 0);
        return &sums_[static_cast<size_t>(stripOfRow_[static_cast<size_t>(Row)]) * StripStride()];
    }

private:
    size_t StripStride() const { return static_cast<size_t>(areas_) + 1; }
    [[noreturn]] static void ThrowNoArea(int32_t Row, int32_t AreaIndex);

    int32_t runRows_ = 0, areas_ = 0;
    std::vector<int32_t> stripOfRow_;
    std::vector<std::array<double, MaxCategories>> sums_;  // [strip * StripStride() + area]
};

// Everything one pass reads, checked and fixed on the main thread before the
// pass; read-only during it. It is also what the inundation rules read of the
// simulation: it answers their questions about cells from the views.
class TTransferPlan final : public InundSurroundings {
public:
    // Checks that the category list fits the per-category arrays (at most 31),
    // that the run cell size is a positive number, that every array the
    // settings need covers the grid and that the views are of this grid;
    // raises a QuelmError with the user's message otherwise.
    // FWInfluenced: the cell lies in some fresh-water flow.
    TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                  const TTransferArrays& Arrays, const TCellViews& Views, TCellTest FWInfluenced);
    // A plan without views of the grid, for a transfer row by row: each row's
    // views are made (TRowViews) by the thread that transfers the row, just
    // before it does. The same checks; a QuelmError also when some walk
    // would leave its row (WalksAlongRows).
    TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                  const TTransferArrays& Arrays, TCellTest FWInfluenced);

    const TSite& Site() const { return site_; }
    const TCategories& Cats() const { return cats_; }
    const TTransferSettings& Settings() const { return settings_; }
    const TTransferArrays& Arrays() const { return arrays_; }
    // The views of the grid; a QuelmError for a plan by rows.
    const TCellViews& Views() const
    {
        if (!views_) ThrowNoViews();
        return *views_;
    }
    bool ByRows() const { return views_ == nullptr; }
    bool CellFwInfluenced(int32_t Row, int32_t Col) const { return fwInfluenced_(Row, Col); }
    // The cell inside the grid counts for output area 0 (the whole map).
    bool InCountedArea(int32_t Row, int32_t Col) const
    {
        return !CountsRasterSitesOnly() || (*arrays_.ROSArray)[Index(Row, Col)] != 0;
    }
    // Only the cells of raster output sites count for the whole map: so the
    // settings ask, and the run has raster output sites.
    bool CountsRasterSitesOnly() const
    {
        return settings_.CountRasterSitesOnly && arrays_.ROSArray && !arrays_.ROSArray->empty();
    }
    // Output areas: the whole map, the output sites, the raster output sites.
    int32_t NumAreas() const { return site_.NOutputSites() + site_.MaxROS + 1; }

    // Cells beyond the cell itself: the adjacency walk, Round(500 / RunScale),
    // and the nearness and landward walks, Round(6000 / RunScale).
    int32_t AdjacentSteps() const { return adjSteps_; }
    int32_t NearSteps() const { return nearSteps_; }
    // The distance given when no cell is found within the nearness walk: one
    // cell beyond it, (NearSteps + 1) x RunScale.
    double NotFoundDistance() const { return (nearSteps_ + 1) * site_.RunScale; }

    // Water flags of a cell inside the grid.
    uint8_t Flags(int32_t Row, int32_t Col) const { return (*arrays_.BMatrix)[Index(Row, Col)]; }
    uint8_t FlagsAt(size_t Index) const { return (*arrays_.BMatrix)[Index]; }
    // Maximum fetch of a cell in km: the view's, or at optimisation level 2
    // the fetch word.
    double MaxFetch(int32_t Row, int32_t Col) const;
    double MaxFetchAt(size_t Index) const
    {
        if (settings_.OptimizeLevel > 1) return (*arrays_.MaxFetchArr)[Index] * 0.001;
        return Views().AtIndex(Index).MaxFetch;
    }

    // Sweeps the offshore lines of every direction a subsite uses, from the
    // views and the water flags, into Sweeps (kept by the caller, so that its
    // memory serves pass after pass; it must outlive the plan). Call once the
    // views are filled and before the pass. Until then (and where the walks
    // are longer than the sweeps count, or the settings ask for walks) each
    // cell walks its line.
    // Changed, when given: see TOffshoreSweeps::Build.
    void SweepOffshoreLines(TOffshoreSweeps& Sweeps, const TChangedBlocks* Changed = nullptr);
    // The same in three calls, the rows swept as their views are made (see
    // TOffshoreSweeps::Begin): BeginSweeps once the views have their room,
    // SweepRow(r) once row r's views are set, EndSweeps once all are, with
    // RowsSwept when SweepRow was called for every row.
    void BeginSweeps(TOffshoreSweeps& Sweeps, const TChangedBlocks* Changed = nullptr);
    void SweepRow(int32_t Row);
    void EndSweeps(bool RowsSwept);
    // What the walks from each cell find along offshore direction d (index
    // Row x RunCols + Col), or null when the cells walk.
    const TWalkFinds* Finds(WaveDirection d) const { return sweeps_ ? sweeps_->Finds(d) : nullptr; }
    // A plan by rows: the finds of Row's cells along each direction a
    // subsite uses, from the row's views (by column) into RowFinds (each by
    // column, Cols of them, for every direction used); false, with nothing
    // written, where the cells walk (the settings ask for walks, or the
    // walks are longer than the sweeps count).
    bool SweepRowInto(int32_t Row, const TCellView* RowViews, std::array<TWalkFinds*, 4>& RowFinds) const;
    // The directions some subsite uses (or the site), by WaveDirection.
    const std::array<bool, 4>& DirectionsUsed() const { return directionsUsed_; }
    size_t Index(int32_t Row, int32_t Col) const
    {
        return static_cast<size_t>(Row) * static_cast<size_t>(site_.RunCols) + static_cast<size_t>(Col);
    }

    // InundSurroundings.
    bool ProtectAll() const override { return settings_.ProtectAll; }
    bool ProtectDeveloped() const override { return settings_.ProtectDeveloped; }
    bool UseFloodDevDryLand() const override { return settings_.UseFloodDevDryLand; }
    bool UseFloodForest() const override { return settings_.UseFloodForest; }
    bool Tropical() const override { return settings_.Tropical; }
    int32_t RunRows() const override { return site_.RunRows; }
    int32_t RunCols() const override { return site_.RunCols; }
    double RunScale() const override { return site_.RunScale; }
    double LowerBound(int32_t Cat, const TSubSite& SS) const override;
    // The cell's slots as the pass sees its neighbours (from the views; a
    // plan by rows answers through TRowViews::Surroundings).
    CompressedCell RetA(int32_t Row, int32_t Col) const override { return Views().AsCell(Row, Col); }

private:
    TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                  const TTransferArrays& Arrays, const TCellViews* Views, TCellTest FWInfluenced);
    // The sweeps' inputs but the views.
    TOffshoreSweeps::Inputs SweepInputs() const;
    [[noreturn]] static void ThrowNoViews();

    const TSite& site_;
    const TCategories& cats_;
    TTransferSettings settings_;
    TTransferArrays arrays_;
    const TCellViews* views_;  // null for a plan by rows
    TCellTest fwInfluenced_;
    int32_t adjSteps_ = 0;
    int32_t nearSteps_ = 0;
    std::array<bool, 4> directionsUsed_{};
    // A plan by rows: what its rows' sweeps read besides the views, and the
    // wetland run they look for; rowSweeps_ false where the cells walk.
    TOffshoreSweeps::Inputs rowSweepInputs_;
    int32_t rowRunCells_ = 0;
    bool rowSweeps_ = false;
    const TOffshoreSweeps* sweeps_ = nullptr;
    TOffshoreSweeps* sweeping_ = nullptr;  // between BeginSweeps and EndSweeps
};

// One row's views and what its cells' walks find, for a plan by rows: made by
// the thread that transfers the row, just before it transfers it (and made
// again where its inundation changed cells, before its erosion), so that
// they are read while in cache and the grid needs no views. They hold the
// row's cells as each pass's views of the grid would (the walks of a plan by
// rows read no other row).
class TRowViews {
public:
    explicit TRowViews(const TTransferPlan& Plan);
    TRowViews(const TRowViews&) = delete;
    TRowViews& operator=(const TRowViews&) = delete;
    // The views of Row follow (its cells Set, then Sweep).
    void Begin(int32_t Row);
    // The view of the cell at column Col of the row, as TCellViews::Set.
    void Set(int32_t Col, const CompressedCell& Cell);
    // Once every view of the row is set: the finds of its cells.
    void Sweep();
    int32_t Row() const { return row_; }
    // The view of column Col, unchecked.
    const TCellView* Views() const { return views_.data(); }
    // The finds of the row along d, by column; null where the cells walk.
    const TWalkFinds* Finds(WaveDirection d) const { return swept_ ? finds_[static_cast<size_t>(d)] : nullptr; }
    // What the inundation rules read of the simulation: the plan's answers,
    // RetA from the row's views.
    const InundSurroundings& Surroundings() const { return surroundings_; }

private:
    class RowSurroundings final : public InundSurroundings {
    public:
        explicit RowSurroundings(const TRowViews& Row) : row_(Row) {}
        bool ProtectAll() const override { return row_.plan_.ProtectAll(); }
        bool ProtectDeveloped() const override { return row_.plan_.ProtectDeveloped(); }
        bool UseFloodDevDryLand() const override { return row_.plan_.UseFloodDevDryLand(); }
        bool UseFloodForest() const override { return row_.plan_.UseFloodForest(); }
        bool Tropical() const override { return row_.plan_.Tropical(); }
        int32_t RunRows() const override { return row_.plan_.RunRows(); }
        int32_t RunCols() const override { return row_.plan_.RunCols(); }
        double RunScale() const override { return row_.plan_.RunScale(); }
        double LowerBound(int32_t Cat, const TSubSite& SS) const override { return row_.plan_.LowerBound(Cat, SS); }
        CompressedCell RetA(int32_t Row, int32_t Col) const override;

    private:
        const TRowViews& row_;
    };

    const TTransferPlan& plan_;
    int32_t row_ = -1;
    int32_t nCats_ = 0;
    std::vector<TCellView> views_;
    std::array<std::vector<TWalkFinds>, 4> findsRoom_;
    std::array<TWalkFinds*, 4> finds_{};
    bool swept_ = false;
    RowSurroundings surroundings_{*this};
};

// The output areas of one row's cells in the erosion pass, found once for the
// row: its strip's sums, whether the whole map counts every cell or only
// those of raster output sites, and which output sites reach the row, over
// which of its columns. Each cell then makes the same additions to the same
// sums as the cell-by-cell sums (TCellTransfer::Run), in the order the row's
// cells come.
class TRowAreaSums {
public:
    // Row's output areas; Sums is the pass's, held for Row's strip by the
    // thread calling. The plan and the sums must outlive the row's cells.
    void Begin(const TTransferPlan& Plan, TStripAreaSums& Sums, int32_t Row);
    // Adds the areas of Cell, at column Col of the row, as transferred.
    // Inline: the erosion pass adds every cell.
    void Add(const CompressedCell& Cell, int32_t Col);

private:
    void AddCellByCell(const CompressedCell& Cell, int32_t Col);

    // An output site whose bounds reach the row, at columns First..Last.
    struct SiteSpan {
        int32_t First, Last;
        const TPolygon* Poly;  // null for a rectangle, which holds every column of the span
        double* Sums;
    };

    const TTransferPlan* plan_ = nullptr;
    TStripAreaSums* sums_ = nullptr;
    int32_t row_ = 0;
    // The sums do not hold every output area of the plan (or not this row):
    // each cell goes through the cell-by-cell sums and their range check.
    bool cellByCell_ = false;
    std::array<double, MaxCategories>* areas_ = nullptr;  // the strip's sums, by area
    bool wholeMapAll_ = false;      // every cell counts for the whole map
    const uint8_t* rosRow_ = nullptr;  // the row's raster output site numbers; null without
    int32_t firstROSArea_ = 0;     // the area of raster output site 0 (the output sites' count)
    int32_t maxROS_ = 0;
    uint32_t nCats_ = 0;
    double scale_ = 0;
    std::vector<SiteSpan> sites_;
};

inline void TRowAreaSums::Add(const CompressedCell& Cell, int32_t Col)
{
    if (cellByCell_) {
        AddCellByCell(Cell, Col);
        return;
    }
    // Each category's sum takes the width of the first slot holding it.
    static_assert(NumCellSlots == 3);
    const int32_t c0 = Cell.Cats[0], c1 = Cell.Cats[1], c2 = Cell.Cats[2];
    const bool k0 = static_cast<uint32_t>(c0) < nCats_;
    const bool k1 = static_cast<uint32_t>(c1) < nCats_ && c1 != c0;
    const bool k2 = static_cast<uint32_t>(c2) < nCats_ && c2 != c0 && c2 != c1;
    if (!(k0 || k1 || k2)) return;
    const double w0 = Cell.Widths[0] * scale_, w1 = Cell.Widths[1] * scale_, w2 = Cell.Widths[2] * scale_;
    const auto add = [&](double* sums) {
        if (k0) sums[c0] += w0;
        if (k1) sums[c1] += w1;
        if (k2) sums[c2] += w2;
    };
    if (wholeMapAll_ || rosRow_[Col] != 0) add(areas_[0].data());
    for (const SiteSpan& s : sites_)
        if (Col >= s.First && Col <= s.Last && (!s.Poly || s.Poly->InPoly(row_, Col))) add(s.Sums);
    if (rosRow_) {
        const int32_t r = rosRow_[Col];
        if (r >= 1 && r <= maxROS_) add(areas_[firstROSArea_ + r].data());
    }
}

// ---------------------------------------------------------------------------
// The transfer of one cell in one pass.
//
// The working values and nested steps are public so that each step can be
// checked on its own; Run does the whole transfer in order.
class TCellTransfer {
public:
    // Cell is the caller's copy of the cell at (Row, Col), changed in place.
    // A slot category other than -99 and 0..NCats-1 raises a QuelmError naming
    // the cell.
    // For a plan by rows, RowViews are the views of the cell's row.
    TCellTransfer(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row, int32_t Col, bool ErodeStep,
                  const TRowViews* RowViews = nullptr);

    // The whole transfer of the cell; in the erosion pass the cell's areas go
    // to Sums (when given).
    void Run(TStripAreaSums* Sums);
    // The same as making a TCellTransfer and calling Run. A cell that Run
    // would neither test nor change (one with width of no category, or at
    // least a cell wide in water, most of a bay's) is only checked, given
    // its subsite and summed, without the working values.
    static void Transfer(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row, int32_t Col, bool ErodeStep,
                         TStripAreaSums* Sums, const TRowViews* RowViews = nullptr);

    // The tests.
    void TestAdjacent();
    void FetchThreshold() { InundContext.Erosion2 = AdjMaxFetch; }
    void TestNear();
    void TestLee();
    // The inundation pass.
    void Inundate();
    void CalcFracLostBySlope(int32_t C, double LB);
    // Moves FracLost[FromCat] of FromCat's width to ToCat and returns the
    // width moved (m). LowBound -99 leaves the source elevation unchanged.
    double Convert(int32_t FromCat, int32_t ToCat, float LowBound);
    void SoilSaturation(int32_t Slot);
    void Saturate(int32_t Slot, int32_t ToCat);
    // The erosion pass.
    void Erode();
    double Frac_To_Erode(double ErodePerYear, int32_t Clss);
    void ConvertCellbySalinity();
    // The stored-elevation word at optimisation level 2.
    void LowerDataElev();
    // Adds the cell's category areas to its output areas.
    void SumAreas(TStripAreaSums& Sums) const;

    // Working values.
    // -9999: not computed. Filled once by the constructor (not zeroed first:
    // the transfer makes one per cell and pass).
    std::array<double, MaxCategories> FracLost;
    bool ERODING = false;
    TInundContext InundContext;
    const TSubSite* SubSite = nullptr;
    double AdjMaxFetch = 0;        // km
    bool NearSalt = false;
    double DistancetoWater = 0;    // m, to the first SaltWater cell offshore
    int32_t WetlandType = -99;     // -99 none found, -5 not dry land, else the wetland's category
    double WaterTable = 0;         // m
    bool Connected_to_Water = false;

private:
    // Whether Run tests (and may change) the cell: it has no width of no
    // category and is less than a cell wide in water.
    static bool Tested(const TTransferPlan& Plan, const CompressedCell& Cell);
    // Run's tests, inundation or erosion and salinity, for a cell Tested.
    void Test();
    // Erode could change the cell: it is not protected and some slot with
    // width holds a category that erodes in some way.
    bool MayErode() const;
    // The checks of the constructor, and the cell's subsite (cached in it).
    static const TSubSite& CheckedSubSite(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row, int32_t Col);
    friend class TRowAreaSums;
    static void AddAreas(const TTransferPlan& Plan, const CompressedCell& Cell, int32_t Row, int32_t Col,
                         TStripAreaSums& Sums);
    // Erodes FracLost[C] of C to its erosion target; the target's elevation
    // becomes 0 when width moved.
    void ErodeToTarget(int32_t C);
    void ErodeBruun(int32_t C);
    double& Frac(int32_t C);
    // Sets InundContext.CellFwInfluenced when first asked: the flows'
    // polygons are tested only for cells whose rules or salinity need them.
    bool FwInfluenced();

    const TTransferPlan& plan_;
    const TCategories& cats_;
    CompressedCell& cell_;
    int32_t row_, col_;
    int32_t dRow_ = 0, dCol_ = 0;  // one step offshore
    size_t index_ = 0;             // Row x RunCols + Col
    int64_t stride_ = 0;           // one step offshore, in cell indices
    int32_t offshoreRoom_ = 0;     // steps offshore before the edge of the grid
    int32_t landwardRoom_ = 0;
    const TWalkFinds* finds_ = nullptr;  // the sweeps' finds for this cell, when swept
    size_t At(int32_t Step) const { return static_cast<size_t>(static_cast<int64_t>(index_) + Step * stride_); }
    // The view of the cell Step steps offshore (of the grid's views or the row's).
    const TCellView* view_ = nullptr;  // the cell's own
    int64_t viewStride_ = 0;
    const TCellView& ViewAt(int32_t Step) const { return view_[Step * viewStride_]; }
    // The maximum fetch (km) of the cell Step steps offshore.
    double FetchAt(int32_t Step) const;
    const InundSurroundings* surroundings_ = nullptr;
    bool waterTableRaised_ = false;
    bool fwKnown_ = false;
};

}  // namespace quelm

// The simulation's side of the wetland pre-processor, the elevation update and
// the per-cell transfer: the passes over the cell store, on the main thread or
// on the worker threads.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/accretion.h"
#include "engine/elevation_bounds.h"
#include "engine/simulation.h"
#include "engine/transfer.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {


// The cell store as the pre-processor sees it: reading cells and the flows'
// polygons from several threads at once is safe while none writes.
class TStoreWetlandGrid final : public TWetlandGrid {
public:
    explicit TStoreWetlandGrid(TQUELM_Simulation& sim) : sim_(sim) {}
    CompressedCell RetA(int32_t Row, int32_t Col) override { return sim_.RetA(Row, Col); }
    void SetA(int32_t Row, int32_t Col, const CompressedCell& Cl) override { sim_.SetA(Row, Col, Cl); }
    bool FWInfluenced(int32_t Row, int32_t Col) override { return sim_.FWInfluenced(Row, Col); }
    // A tracked cell's slot; RetA and SetA keep their errors for an entry
    // beyond the store.
    CompressedCell* KeptCell(int32_t Row, int32_t Col) override
    {
        const int32_t* codes = sim_.StoreRowCodes(Row);
        if (!codes) return nullptr;
        const int32_t slot = TQUELM_Simulation::LoadStoreCode(codes[Col]);
        return slot >= 0 && slot < sim_.StoreCapacity() ? &sim_.StoredCell(slot) : nullptr;
    }

private:
    TQUELM_Simulation& sim_;
};

}  // namespace

bool TQUELM_Simulation::FWInfluenced(int32_t Row, int32_t Col, int32_t FWNum) const
{
    if (FWNum < 0 || FWNum >= NumFwFlows())
        throw RangeError("Range check error: fresh-water flow " + std::to_string(FWNum) + " of " +
                         std::to_string(NumFwFlows()));
    const TFWFlow& flow = *FWFlows[static_cast<size_t>(FWNum)];
    return flow.ScalePoly && flow.ScalePoly->InPoly(Row, Col);
}

bool TQUELM_Simulation::FWInfluenced(int32_t Row, int32_t Col) const
{
    for (int32_t f = 0; f < NumFwFlows(); ++f)
        if (FWInfluenced(Row, Col, f)) return true;
    return false;
}

bool TQUELM_Simulation::PreprocessWetlands(int64_t BlockCells)
{
    TStoreWetlandGrid grid(*this);
    return quelm::PreprocessWetlands(Site, Categories, ClassicDike, grid, ProgForm(), CPUs, BlockCells);
}

// ---------------------------------------------------------------------------
// Elevation update

bool TQUELM_Simulation::UpdateElevations()
{
    // Every accretion curve is rescaled here, once, before any worker starts.
    TElevUpdatePlan plan(Site, Categories, IncludeDikes, Year, FWFlows,
                         [this](int32_t Row, int32_t Col, int32_t FWNum) { return FWInfluenced(Row, Col, FWNum); });
    // The shared templates take no update, so the update of an untracked
    // cell only matters where it could fail: each template is tried once.
    const int32_t estuarine = Categories.EstuarineWater, ocean = Categories.OpenOcean;
    for (const int32_t code : {BlankTemplateCode, -(ocean + 1), -(estuarine + 1), -(Categories.DevDryLand + 1),
                               -(Categories.UndDryLand + 1)}) {
        if (code >= 0) continue;
        const CompressedCell& t = TemplateCell(code);
        plan.AddTemplate(code, t, code == -(estuarine + 1) && CellWidth(t, ocean) > CellWidth(t, estuarine));
    }
    if (CPUs < 2)
        return UpdateElevRows(0, Site.RunRows - 1, plan, [this](int32_t row) {
            ProgForm().ProgressLabel.Caption = "Updating Elevations";
            const auto level = static_cast<int>(Trunc(static_cast<double>(row) / Site.RunRows * 100));
            return ProgForm().Update2Gages(level, 0);
        });
    // The tracked cells, the only ones with work, gather on the land side of
    // the map: the workers take strips of rows as they get free, instead of
    // the bands over open water ending first. Each reports the share of the
    // strips taken, at most every 20 ms (a report waits for the main thread).
    // A bad cell's message is that of the lowest failing strip, as on one
    // thread.
    const std::string caption = "Updating Elevations (" + std::to_string(CPUs) + " CPUs) ";
    TStripQueue strips(Site.RunRows, CappedWorkerCount(CPUs));
    TStripFailure failure;
    const bool done = RunSharedBandPass(
        Site.RunRows, CPUs, caption,
        [&](int32_t, int32_t, TWorkerLink& worker) {
            TPacedProgress progress(worker, caption);
            return failure.TakeEach(strips, [&](int32_t k) {
                const RowBand& strip = strips.Strips()[static_cast<size_t>(k)];
                return UpdateElevRows(strip.StR, strip.EnR, plan, [&](int32_t) { return progress.At(strips.Level()); });
            });
        },
        true);
    failure.Rethrow();
    return done;
}

template <typename AtRowFn>
bool TQUELM_Simulation::UpdateElevRows(int32_t StartRow, int32_t EndRow, const TElevUpdatePlan& Plan,
                                       const AtRowFn& AtRow)
{
    for (int32_t row = StartRow; row <= EndRow; ++row) {
        if (!AtRow(row)) return false;
        UpdateElevRow(row, Plan);
    }
    return true;
}

// A function of its own, so that the loop over the row's tracked cells keeps
// its values in registers.
[[gnu::noinline]] void TQUELM_Simulation::UpdateElevRow(int32_t Row, const TElevUpdatePlan& Plan)
{
    const int32_t cols = Site.RunCols;
    const int32_t nSets = Site.NSubSites();
    const int64_t capacity = StoreCapacity();
    const bool turbidities = Plan.UsesTurbidities();
    const TElevSlotRule rule = Plan.Rule();
    // Without the index map's entries (large raster editing, another grid)
    // RetA and SetA are asked for every cell.
    const int32_t* codes = StoreRowCodes(Row);
    // The block of the tracked cell met last: a row's tracked cells mostly
    // follow each other in one block.
    int64_t blockFirst = 0;
    CompressedCell* block = capacity > 0 ? &StoredCell(0) : nullptr;
    for (int32_t col = 0; col < cols; ++col) {
        const int32_t code = codes ? LoadStoreCode(codes[col]) : 0;
        // A tracked cell is updated in the store as through RetA and SetA:
        // the update changes the slot elevations and the cached subsite
        // alone, so only those are read into a copy and written back, once
        // the cell is complete.
        if (codes && code >= 0 && code < capacity) {
            if (static_cast<uint64_t>(code - blockFirst) >= static_cast<uint64_t>(CellsPerBlock)) {
                blockFirst = code - code % CellsPerBlock;
                block = &StoredCell(static_cast<int32_t>(blockFirst));
            }
            CompressedCell& stored = block[code - blockFirst];
            int32_t n = stored.SubsiteIndex;
            const bool found = n < 0 || n > nSets;
            if (found) n = Site.GetSubSiteNum(col, Row);
            std::array<float, NumCellSlots> elevs = stored.MinElevs;
            if (rule.UpdateSlots(stored.Cats, elevs, stored.Uplift, stored.ProtDikes, n, Row, col,
                                 [&] { return turbidities ? Plan.TurbidityFactor(Row, col) : 1.0; })) {
                stored.MinElevs = elevs;
                if (found) stored.SubsiteIndex = static_cast<int16_t>(n);
            }
            continue;
        }
        if (codes && code < 0 &&
            (Plan.LeftAlone(code, -1) || Plan.LeftAlone(code, Site.GetSubSiteNum(col, Row))))
            continue;
        CompressedCell cell = RetA(Row, col);
        if (UpdateCellElevations(cell, Row, col, Plan)) SetA(Row, col, cell);
    }
}

// ---------------------------------------------------------------------------
// Transfer

std::unique_ptr<TTransferPlan> TQUELM_Simulation::MakeTransferPlan(bool ByRows)
{
    TTransferSettings st;
    st.ProtectAll = ProtectAll;
    st.ProtectDeveloped = ProtectDeveloped;
    st.UseFloodDevDryLand = UseFloodDevDryLand;
    st.UseFloodForest = UseFloodForest;
    st.Tropical = Tropical;
    st.CheckConnectivity = CheckConnectivity;
    st.UseSoilSaturation = UseSoilSaturation;
    st.UseBruun = UseBruun;
    st.SalinityFileNamed = !IsBlankName(SalFileN);
    st.OptimizeLevel = OptimizeLevel;
    st.Year = Year;
    st.TimeZero = TimeZero;
    st.Threads = CPUs;
    // As In_Area_to_Save counts the cells of the whole map.
    st.CountRasterSitesOnly = SaveROSArea;
    TTransferArrays arrays;
    arrays.BMatrix = &BMatrix;
    arrays.MaxFetchArr = &MaxFetchArr;
    arrays.Connect_Arr = &Connect_Arr;
    arrays.ROSArray = &ROSArray;
    arrays.DataElev = &DataElev;
    arrays.ErodeMatrix = &ErodeMatrix;
    TCellTest fwInfluenced = [this](int32_t Row, int32_t Col) { return FWInfluenced(Row, Col); };
    if (ByRows) return std::make_unique<TTransferPlan>(Site, Categories, st, arrays, std::move(fwInfluenced));
    return std::make_unique<TTransferPlan>(Site, Categories, st, arrays, transferViews_, std::move(fwInfluenced));
}

void TQUELM_Simulation::BeginTransferByRows()
{
    transferPlan_.reset();
    transferViewsMade_ = 0;
    transferErosionViews_ = false;
    transferSums_.Reset(Site.RunRows, NumOutputAreas(), std::min(Categories.NCats(), MaxCategories));
    auto plan = MakeTransferPlan(true);
    // The rows clear their own erosion words (the plan checked that they
    // cover the grid); the words beyond the grid are cleared here.
    std::fill(ErodeMatrix.begin() + static_cast<std::ptrdiff_t>(int64_t{Site.RunRows} * Site.RunCols),
              ErodeMatrix.end(), uint16_t{0});
    transferPlan_ = std::move(plan);
}

void TQUELM_Simulation::BeginTransfer(bool ErodeLoop)
{
    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    // The erosion pass sees the cells as the inundation pass left them: its
    // views are those of the inundation pass, made again where that pass
    // changed cells, when the whole pass ran over these views.
    const bool remadeWhereChanged = ErodeLoop && transferPlan_ && !transferErosionViews_ &&
                                    transferViews_.Rows() == rows && transferViews_.Cols() == cols &&
                                    transferChanged_.AllPassed();
    transferPlan_.reset();
    transferViewsMade_ = 0;
    const int32_t nCats = Categories.NCats();
    if (!ErodeLoop) transferSums_.Reset(rows, NumOutputAreas(), std::min(nCats, MaxCategories));
    transferViews_.Fit(rows, cols);
    // Checks the arrays before the views read them.
    auto plan = MakeTransferPlan(false);

    // Every view is written again, row by row on the workers (each row taken
    // by the next thread free: untracked cells cost more, and they gather):
    // a row is one thread's, and the store is only read meanwhile. Each row
    // is swept along its offshore lines as soon as its views are made, while
    // they are in cache. Before the inundation pass the rows' erosion words
    // are cleared too: they hold the erosion of this step only (the plan
    // checked that they cover the grid).
    plan->BeginSweeps(transferSweeps_, remadeWhereChanged ? &transferChanged_ : nullptr);
    const auto erodeWordsFrom = [&](int32_t row) {
        return ErodeMatrix.begin() + static_cast<std::ptrdiff_t>(plan->Index(row, 0));
    };
    std::vector<int64_t> madeInRow(static_cast<size_t>(std::max(rows, 0)), 0);
    const auto makeViews = [&](int32_t row) {
        if (remadeWhereChanged) {
            CompressedCell cell;
            int64_t made = 0;
            for (int32_t b = 0; b < transferChanged_.BlocksPerRow(); ++b) {
                if (!transferChanged_.Changed(row, b)) continue;
                const int32_t end = std::min(cols, (b + 1) * TChangedBlocks::BlockCells);
                for (int32_t c = b * TChangedBlocks::BlockCells; c < end; ++c, ++made) {
                    RetA(row, c, cell);
                    transferViews_.Set(row, c, cell, nCats);
                }
            }
            madeInRow[static_cast<size_t>(row)] = made;
            return;
        }
        madeInRow[static_cast<size_t>(row)] = cols;
        // A tracked cell's view is made from its record in place.
        std::vector<CompressedCell*> tracked;
        TrackedCells(row, tracked);
        CompressedCell cell;
        for (int32_t c = 0; c < cols; ++c) {
            const CompressedCell* stored = tracked[static_cast<size_t>(c)];
            if (!stored) {
                RetA(row, c, cell);
                stored = &cell;
            }
            transferViews_.Set(row, c, *stored, nCats);
        }
    };
    ForEachTaken(rows, CPUs, [&](int64_t r) {
        const auto row = static_cast<int32_t>(r);
        if (!ErodeLoop) std::fill_n(erodeWordsFrom(row), cols, uint16_t{0});
        makeViews(row);
        plan->SweepRow(row);
    });
    if (!ErodeLoop) std::fill(erodeWordsFrom(rows), ErodeMatrix.end(), uint16_t{0});
    for (const int64_t made : madeInRow) transferViewsMade_ += made;
    // The inundation pass marks the cells it changes from here.
    if (!ErodeLoop) transferChanged_.Reset(rows, cols);
    plan->EndSweeps(true);
    transferPlan_ = std::move(plan);
    transferErosionViews_ = ErodeLoop;
}

bool TQUELM_Simulation::EndTransfer(bool Completed)
{
    const bool summed = Completed && transferPlan_ && (transferErosionViews_ || transferPlan_->ByRows());
    transferPlan_.reset();
    // The views and the sweeps are a step's only: the stages before the next
    // transfer (the connectivity's labels, the distances) use the memory.
    transferViews_.Release();
    transferSweeps_.Release();
    if (summed) transferSums_.MergeInto(CatSums);
    return Completed;
}

void TQUELM_Simulation::TRANSFER(CompressedCell& Cell, int32_t Row, int32_t Col, bool ErodeLoop,
                                 TRowAreaSums* RowSums)
{
    if (!transferPlan_ || transferPlan_->ByRows() || transferErosionViews_ != ErodeLoop)
        throw QuelmError(std::string("Internal error: a cell was transferred in the ") +
                         (ErodeLoop ? "erosion" : "inundation") + " pass before that pass was prepared.");
    if (!ErodeLoop || !RowSums) {
        TCellTransfer::Transfer(*transferPlan_, Cell, Row, Col, ErodeLoop, ErodeLoop ? &transferSums_ : nullptr);
        return;
    }
    TCellTransfer::Transfer(*transferPlan_, Cell, Row, Col, true, nullptr);
    RowSums->Add(Cell, Col);
}

void TQUELM_Simulation::BeginRowSums(TRowAreaSums& RowSums, int32_t Row)
{
    if (transferPlan_ && (transferErosionViews_ || transferPlan_->ByRows()))
        RowSums.Begin(*transferPlan_, transferSums_, Row);
}

}  // namespace quelm

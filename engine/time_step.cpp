// One time step of a run (or time zero): sea level, elevations, water and
// fetch, the maps the step needs, salinity, then the per-cell transfer in two
// passes, the road sums and the summary row.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// Frees the transfer's copy of the grid when a pass fails with an error.
class TransferScope {
public:
    explicit TransferScope(TQUELM_Simulation& sim) : sim_(sim) {}
    ~TransferScope()
    {
        if (!ended_) sim_.EndTransfer(false);
    }
    TransferScope(const TransferScope&) = delete;
    TransferScope& operator=(const TransferScope&) = delete;
    bool End(bool completed)
    {
        ended_ = true;
        return sim_.EndTransfer(completed);
    }

private:
    TQUELM_Simulation& sim_;
    bool ended_ = false;
};

}  // namespace

void TQUELM_Simulation::UpdateProjRunString()
{
    if (Year <= 0) {
        ShortProjRun = "T0";
        return;
    }
    ShortProjRun = "S" + std::to_string(ScenIter) + "_" + std::to_string(Year);
    if (ProtectAll) ShortProjRun += "_PA";
    else if (ProtectDeveloped) ShortProjRun += "_PD";
    if (!IncludeDikes) ShortProjRun += "_ND";
}

bool TQUELM_Simulation::PrepareStepMaps()
{
    EnterStage(Stages, RunStage::Connectivity);
    if (!CalcStepConnectivity(InundMaps || (SaveGIS && SaveInundGIS) || NRoadInf() > 0 || NPointInf() > 0,
                              CheckConnectivity || ConnectMaps))
        return false;
    EnterStage(Stages, RunStage::Distances);
    SAV_KM = -9999;
    SAVProbCheck = false;
    if (!IsBlankName(D2MFileN)) {
        SAVProbCheck = CalculateProbSAV(false);
        if (!SAVProbCheck) return false;
    }
    EnterStage(Stages, RunStage::Infrastructure);
    return CalcInfrastructureInundation();
}

bool TQUELM_Simulation::RunOneYear(bool IsT0)
{
    std::string ProgStr;
    if (IsT0) {
        ProgStr = "Running Time Zero : ";
        ProgForm().YearLabel.Visible = false;
        TimeZero = true;
    } else {
        ProgStr = "Running Yearly Scenario : ";
        ProgForm().YearLabel.Visible = true;
        TimeZero = false;
    }
    if (CPUs > 1) ProgStr += "(" + std::to_string(CPUs) + " CPUs) ";
    ProgForm().ProgressLabel.Caption = ProgStr;
    ProgForm().Show();

    EustaticSLChange(Site, Year, IsT0);
    UpdateProjRunString();
    EnterStage(Stages, RunStage::Reading);
    if (!IsT0 && !CheckForAnnualMaps()) return false;
    ProgForm().YearLabel.Caption = std::to_string(Year);

    EnterStage(Stages, RunStage::Elevations);
    if (!UpdateElevations()) return false;
    EnterStage(Stages, RunStage::WaterFlags);
    if (!ChngWater(true, !IsT0)) return false;
    if (!PrepareStepMaps()) return false;
    EnterStage(Stages, RunStage::Salinity);
    if (!IsT0 && SalinityComputed() && !CalcSalinity(false, false)) return false;

    EnterStage(Stages, RunStage::Transfer);
    Display->ShowRunPanel();
    if (!TransferCells(ProgStr)) return false;

    EnterStage(Stages, RunStage::Outputs);
    bool result = true;
    if (NumFwFlows() > 0 || CPUs < 2) result = Display->DrawEntireMap();
    EnterStage(Stages, RunStage::Summaries);
    UpdateAllRoadSums();
    Summarize(Year);
    return result;
}

bool TQUELM_Simulation::TransferCells(const std::string& ProgStr, bool ByRows)
{
    // Each pass reads the other cells as they stood when it began (the
    // inundation pass before any cell is inundated, the erosion pass after
    // every cell is), so the result is the same on any number of threads.
    // Where every walk stays in its row, a row's cells read only the row,
    // which one thread inundates and then erodes in one go.
    TransferScope transfer(*this);
    bool result = true;
    if (ByRows && WalksAlongRows(Site)) {
        BeginTransferByRows();
        try {
            result = CPUs < 2 ? TransferRows(0, Site.RunRows - 1, ProgStr, nullptr) : Parallel_Execute(ProgStr);
        } catch (...) {
            // The failure of the passes: they make the views of every cell
            // before they transfer any, so a cell that cannot be read or
            // holds an unknown category is named before any other failure.
            CheckTransferViews();
            throw;
        }
    } else {
        BeginTransfer(false);
        if (CPUs < 2) {
            result = Inundate_Erode(0, Site.RunRows - 1, ProgStr, nullptr, false);
            if (result) {
                BeginTransfer(true);
                result = Inundate_Erode(0, Site.RunRows - 1, ProgStr, nullptr, true);
            }
        } else {
            result = Parallel_Execute(ProgStr);
        }
    }
    return transfer.End(result);
}

void TQUELM_Simulation::CheckTransferViews()
{
    const int32_t cols = Site.RunCols, nCats = Categories.NCats();
    ForEachTaken(Site.RunRows, CPUs, [&](int64_t r) {
        const auto row = static_cast<int32_t>(r);
        CompressedCell cell;
        TCellView view;
        for (int32_t col = 0; col < cols; ++col) {
            RetA(row, col, cell);
            MakeCellView(view, cell, row, col, nCats);
        }
    });
}

bool TQUELM_Simulation::TransferRows(int32_t StartRow, int32_t EndRow, const std::string& ProgStr,
                                     TWorkerLink* Worker)
{
    if (!transferPlan_ || !transferPlan_->ByRows())
        throw QuelmError("Internal error: rows were transferred before the transfer by rows was prepared.");
    const TTransferPlan& plan = *transferPlan_;
    const bool onMain = Worker == nullptr;
    // Workers never touch the progress: Parallel_Execute shows the button.
    if (onMain) ProgForm().HaltButtonVisible = true;
    const bool draw = onMain && Display_Screen_Maps && Display->IsVisible();
    const int32_t cols = Site.RunCols;
    std::vector<CompressedCell*> tracked;
    std::vector<uint8_t> changed(static_cast<size_t>(std::max(cols, 0)));
    TRowViews views(plan);
    TRowAreaSums sums;
    CompressedCell copy;
    // The view of column col as the store holds it.
    const auto setView = [&](int32_t row, int32_t col) {
        const CompressedCell* stored = tracked[static_cast<size_t>(col)];
        if (!stored) {
            RetA(row, col, copy);
            stored = &copy;
        }
        views.Set(col, *stored);
    };
    for (int32_t row = StartRow; row <= EndRow; ++row) {
        if (!onMain && Worker->terminated()) return false;
        if (onMain && !ProgStr.empty()) {
            ProgForm().ProgressLabel.Caption = ProgStr;
            if (!ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * row / Site.RunRows)), 0)) return false;
        }
        // The erosion words hold the erosion of this step only.
        std::fill_n(ErodeMatrix.begin() + static_cast<std::ptrdiff_t>(plan.Index(row, 0)), cols, uint16_t{0});
        // As Inundate_Erode: a tracked cell is transferred on a copy of its
        // record, written back only when some byte changed; the others go
        // through RetA and SetA (which never makes a cell tracked, so the
        // row's records stay those of its tracked cells).
        TrackedCells(row, tracked);
        const int32_t* const codes = StoreRowCodes(row);
        views.Begin(row);
        for (int32_t col = 0; col < cols; ++col) setView(row, col);
        views.Sweep();

        // The inundation, marking where it changed a cell as the pass marks
        // the blocks whose erosion views it makes again.
        bool anyChanged = false;
        for (int32_t col = 0; col < cols; ++col) {
            CompressedCell* const stored = tracked[static_cast<size_t>(col)];
            CompressedCell cell = stored ? *stored : RetA(row, col);
            bool change = false;
            if (stored) {
                TCellTransfer::Transfer(plan, cell, row, col, false, nullptr, &views);
                change = std::memcmp(stored, &cell, sizeof cell) != 0;
                if (change) *stored = cell;
            } else {
                const CompressedCell before = cell;
                const int32_t code = codes ? LoadStoreCode(codes[col]) : 0;
                TCellTransfer::Transfer(plan, cell, row, col, false, nullptr, &views);
                SetA(row, col, cell);
                change = codes ? LoadStoreCode(codes[col]) != code
                               : std::memcmp(&before, &cell, sizeof cell) != 0 ||
                                     CellWidth(cell, Categories.OpenOcean) > CellWidth(cell, Categories.EstuarineWater);
            }
            changed[static_cast<size_t>(col)] = change;
            anyChanged = anyChanged || change;
            if (draw) Display->DrawCell(cell, row, col);
        }

        // The erosion reads the row as the inundation left it. Its finds
        // stay: the erosion reads only those that come from the water flags,
        // which no transfer changes (the wetland found serves the soil
        // saturation of the inundation alone).
        if (anyChanged)
            for (int32_t col = 0; col < cols; ++col)
                if (changed[static_cast<size_t>(col)]) setView(row, col);
        sums.Begin(plan, transferSums_, row);
        for (int32_t col = 0; col < cols; ++col) {
            CompressedCell* const stored = tracked[static_cast<size_t>(col)];
            CompressedCell cell = stored ? *stored : RetA(row, col);
            TCellTransfer::Transfer(plan, cell, row, col, true, nullptr, &views);
            sums.Add(cell, col);
            if (stored) {
                if (std::memcmp(stored, &cell, sizeof cell) != 0) *stored = cell;
            } else {
                SetA(row, col, cell);
            }
            if (draw) Display->DrawCell(cell, row, col);
        }
    }
    return true;
}

bool TQUELM_Simulation::Inundate_Erode(int32_t StartRow, int32_t EndRow, const std::string& ProgStr,
                                       trunthread* PRunThread, bool ErodeLoop)
{
    const bool onMain = PRunThread == nullptr;
    // Workers never touch the progress: Parallel_Execute shows the button.
    if (onMain) ProgForm().HaltButtonVisible = true;
    const bool draw = onMain && Display_Screen_Maps && Display->IsVisible();
    std::vector<CompressedCell*> tracked;
    // The erosion pass finds a row's output areas once for its cells.
    TRowAreaSums rowSums;
    TRowAreaSums* const sums = ErodeLoop ? &rowSums : nullptr;
    for (int32_t row = StartRow; row <= EndRow; ++row) {
        if (!onMain && PRunThread->terminated()) return false;
        if (onMain && !ProgStr.empty()) {
            ProgForm().ProgressLabel.Caption = ProgStr;
            if (!ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * row / Site.RunRows)), 0)) return false;
        }
        // A tracked cell is copied from its record and written back to it,
        // as RetA and SetA would, without their checks per cell, and only
        // when some byte changed (most cells change in few passes: the
        // records left alone stay clean in memory); the others go through
        // RetA and SetA.
        // The inundation pass marks where it changed a cell, for the
        // erosion pass's views: a tracked cell whose record it writes, an
        // untracked one that SetA recodes (an untracked cell reads back as
        // the template of its code, whatever its transfer did to the copy;
        // without the row's codes, one it changes or that SetA may recode,
        // with more open ocean than estuarine water).
        TrackedCells(row, tracked);
        const int32_t* const codes = StoreRowCodes(row);
        if (sums) BeginRowSums(*sums, row);
        for (int32_t col = 0; col < Site.RunCols; ++col) {
            CompressedCell* const stored = tracked[static_cast<size_t>(col)];
            CompressedCell cell = stored ? *stored : RetA(row, col);
            if (stored) {
                TRANSFER(cell, row, col, ErodeLoop, sums);
                if (std::memcmp(stored, &cell, sizeof cell) != 0) {
                    *stored = cell;
                    if (!ErodeLoop) transferChanged_.Mark(row, col);
                }
            } else {
                const CompressedCell before = cell;
                const int32_t code = codes ? LoadStoreCode(codes[col]) : 0;
                TRANSFER(cell, row, col, ErodeLoop, sums);
                SetA(row, col, cell);
                if (!ErodeLoop &&
                    (codes ? LoadStoreCode(codes[col]) != code
                           : std::memcmp(&before, &cell, sizeof cell) != 0 ||
                                 CellWidth(cell, Categories.OpenOcean) > CellWidth(cell, Categories.EstuarineWater)))
                    transferChanged_.Mark(row, col);
            }
            if (draw) Display->DrawCell(cell, row, col);
        }
    }
    if (!ErodeLoop) transferChanged_.Passed(EndRow - StartRow + 1);
    return true;
}

bool TQUELM_Simulation::Parallel_Execute(const std::string& ProgStr)
{
    ProgForm().ProgressLabel.Caption = ProgStr + "Inund. Erode";
    ProgForm().HaltButtonVisible = true;
    bool result = true;
    if (transferPlan_ && transferPlan_->ByRows()) {
        // Each strip is inundated and eroded in one go, by the next kept
        // thread that gets free: no strip waits for a hand-out. A strip is
        // one thread's, so its sums are added row by row in order, as in
        // the passes. A halt ends every thread at its next row. The strips
        // are taken in order, so the lowest failing strip's error is the
        // first bad row's, the one a run on one thread reports.
        const std::string caption = ProgStr + "Inund. Erode";
        const std::vector<RowBand> strips = TransferStripRows(Site.RunRows);
        std::atomic<int32_t> next{0};
        TStripFailure failure;
        result = RunSharedBandPass(
            Site.RunRows, CPUs, ProgStr,
            [&](int32_t, int32_t, TWorkerLink& worker) {
                TPacedProgress progress(worker, caption);
                for (int32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < TransferStrips;) {
                    if (failure.Below(k)) return true;
                    if (!progress.At(k * 100 / TransferStrips)) return false;
                    const RowBand& strip = strips[static_cast<size_t>(k)];
                    try {
                        if (!TransferRows(strip.StR, strip.EnR, ProgStr, &worker)) return false;
                    } catch (...) {
                        failure.Note(k, std::current_exception());
                        return true;
                    }
                }
                return true;
            },
            true);
        failure.Rethrow();
    } else {
        result = RunTransferPass(
            Site.RunRows, CPUs, ProgStr,
            [this, &ProgStr](int32_t StR, int32_t EnR, bool ErodeTask, trunthread* worker) {
                return Inundate_Erode(StR, EnR, ProgStr, worker, ErodeTask);
            },
            {}, [this] { BeginTransfer(true); });
    }
    if (ProgForm().View()) ProgForm().View()->ProcessEvents();
    if (result && Display_Screen_Maps && Display->IsVisible()) result = Display->DrawEntireMap();
    ProgForm().SLRLabel.Visible = true;
    return result;
}

}  // namespace quelm

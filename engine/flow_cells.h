#pragma once
// Which run cells each fresh-water flow holds, and in which river segment of
// its channel: what the flow geometry and the salinity model ask of every
// cell of a flow's extent at every step. Neither changes while the flows'
// extents and channels and the run grid stay as they are, so it is found once
// (on the worker bands: a point-in-polygon test and a river kilometre per
// cell of each extent's box) and kept until one of them changes.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/fw_flow.h"
#include "core/grid_point.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/worker_threads.h"

namespace quelm {

class TQUELM_Simulation;

// The cells of one flow.
struct TFlowCellSet {
    // A box cell outside the flow's extent.
    static constexpr int32_t Outside = std::numeric_limits<int32_t>::min();
    // A cell inside whose river kilometre the flow geometry refuses (negative,
    // not a number, or beyond 10^6 km): whoever needs it recomputes it.
    static constexpr int32_t BadKm = Outside + 1;

    // The extent's bounding box clipped to the run grid; no cell when
    // Row1 < Row0 or Col1 < Col0.
    int32_t Row0 = 0, Row1 = -1, Col0 = 0, Col1 = -1;
    // Per box cell, row by row: Outside, BadKm, or the river segment
    // Trunc(river km / RiverSegmentKM) (0 for an extent-only flow).
    std::vector<int32_t> Seg;

    // The first cell, in row order, whose river kilometre is refused.
    bool HasBadKm = false;
    int32_t BadRow = 0, BadCol = 0;
    double BadKmValue = 0;
    // Every refused cell's box index and river kilometre, in row order: a
    // cell's kilometre cannot change while these cells hold.
    std::vector<std::pair<int64_t, double>> Refused;

    // Of the cells with a segment, in row order: the first, the ones whose
    // segment exceeds every earlier one's (their box indices), and per segment
    // Rn the box indices of its cells, SegCells[SegStart[Rn] .. SegStart[Rn + 1]).
    int64_t First = -1;
    std::vector<int64_t> Records;
    std::vector<uint32_t> SegStart;
    std::vector<uint32_t> SegCells;

    int32_t BoxCols() const { return Col1 - Col0 + 1; }
    bool InBox(int32_t Row, int32_t Col) const { return Row >= Row0 && Row <= Row1 && Col >= Col0 && Col <= Col1; }
    // The entry of run cell (Row, Col); Outside beyond the box.
    int32_t At(int32_t Row, int32_t Col) const
    {
        if (!InBox(Row, Col)) return Outside;
        return Seg[static_cast<size_t>(int64_t{Row - Row0} * BoxCols() + (Col - Col0))];
    }
    // The river kilometre of refused cell (Row, Col) (an entry BadKm).
    double RefusedKm(int32_t Row, int32_t Col) const
    {
        const int64_t i = int64_t{Row - Row0} * BoxCols() + (Col - Col0);
        const auto it = std::lower_bound(Refused.begin(), Refused.end(), i,
                                         [](const std::pair<int64_t, double>& e, int64_t k) { return e.first < k; });
        if (it == Refused.end() || it->first != i)
            throw RangeError("Cell (" + std::to_string(Row) + ", " + std::to_string(Col) +
                             ") has no refused river kilometre");
        return it->second;
    }
    int32_t RowOf(int64_t BoxIndex) const { return Row0 + static_cast<int32_t>(BoxIndex / BoxCols()); }
    int32_t ColOf(int64_t BoxIndex) const { return Col0 + static_cast<int32_t>(BoxIndex % BoxCols()); }
};

// What the cells were found for: equal keys give the same cells.
struct TFlowCellKey {
    bool ExtentOnly = false;
    bool HasExtent = false;
    std::vector<TPoint> Extent, Origins, Mouths, Midpts;
    std::vector<TLine> OriginLine, PlumeLine;
    std::vector<float> D2Origin;
    double EstuaryLength = 0;
    friend bool operator==(const TFlowCellKey&, const TFlowCellKey&) = default;
};

// The cells of every flow of a simulation, in the order of its list.
class TFlowCells {
public:
    // Finds the cells of the simulation's flows as they stand, on Sim.CPUs
    // threads. A RangeError when a flow's box holds 2^32 cells or more.
    static std::unique_ptr<TFlowCells> Find(const TQUELM_Simulation& Sim);
    // These are the cells of the simulation's flows as they stand: no flow's
    // extent or channel, nor the list of flows or the run grid, changed.
    bool Matches(const TQUELM_Simulation& Sim) const;

    const std::vector<TFlowCellSet>& Flows() const { return flows_; }
    // The run rows that any flow's box holds; none when LastRow < FirstRow.
    int32_t FirstRow() const { return firstRow_; }
    int32_t LastRow() const { return lastRow_; }
    // The run columns that any flow's box holds; none when LastCol < FirstCol.
    int32_t FirstCol() const { return firstCol_; }
    int32_t LastCol() const { return lastCol_; }
    // Some flow's extent holds the cell.
    bool InAnyFlow(int32_t Row, int32_t Col) const
    {
        for (const TFlowCellSet& f : flows_)
            if (f.At(Row, Col) != TFlowCellSet::Outside) return true;
        return false;
    }

private:
    std::vector<TFlowCellSet> flows_;
    int32_t firstRow_ = 0, lastRow_ = -1, firstCol_ = 0, lastCol_ = -1;
    // What they were found for.
    std::vector<const TFWFlow*> flowsOf_;
    std::vector<TFlowCellKey> keys_;
    int32_t rows_ = 0, cols_ = 0;
    double scale_ = 0;

};

// The strips of rows FirstRow..LastRow that a FlowRowsPass on CPUs threads
// hands out: the cells of a flow gather in a few rows of its box (a creek
// crosses it), so the workers take strips as they get free instead of each
// holding one fixed band. One strip on one thread.
inline TStripQueue FlowRowStrips(int32_t CPUs, int32_t FirstRow, int32_t LastRow)
{
    const int64_t rows = std::max<int64_t>(int64_t{LastRow} - FirstRow + 1, 0);
    return CPUs < 2 ? TStripQueue(rows, 1, 1) : TStripQueue(rows, CappedWorkerCount(CPUs), 4);
}
// How many strips a FlowRowsPass of these rows has: what results kept per
// strip are sized by.
inline int32_t FlowRowsStrips(int32_t CPUs, int32_t FirstRow, int32_t LastRow)
{
    return std::max(1, static_cast<int32_t>(FlowRowStrips(CPUs, FirstRow, LastRow).Strips().size()));
}

// A pass of the salinity model over run rows FirstRow..LastRow of a grid of
// RunRows rows. With CPUs < 2 on the calling (main) thread, whose gauge shows
// the row's share of RunRows through ProgForm().Update2Gages at the start of
// every row when AtRowStart and whenever the row calls CellDone(), as the
// one-thread passes always reported. Otherwise on the worker threads, which
// take the strips of FlowRowStrips as they get free, each reporting the share
// of the strips taken at the start of every row (CellDone then only answers
// true), paced as TPacedProgress paces it. Row(ER, Strip, CellDone) does row
// ER of strip Strip (0-based, in row order; 0 on one thread) and returns
// false for a stop, as CellDone does; the pass returns false when any row did.
template <class RowFn>
bool FlowRowsPass(int32_t CPUs, int32_t RunRows, int32_t FirstRow, int32_t LastRow, const std::string& Caption,
                  bool AtRowStart, RowFn&& Row)
{
    const int64_t rows = int64_t{LastRow} - FirstRow + 1;
    if (rows <= 0) return true;
    if (CPUs < 2) {
        TProgress& prog = ProgForm();
        for (int32_t ER = FirstRow; ER <= LastRow; ++ER) {
            const int level = static_cast<int>(Trunc(static_cast<double>(ER) / RunRows * 100));
            if (AtRowStart && !prog.Update2Gages(level, 0)) return false;
            if (!Row(ER, 0, [&] { return prog.Update2Gages(level, 0); })) return false;
        }
        return true;
    }
    // A failing row's message is that of the lowest failing strip: the first
    // in row order, as on one thread.
    TStripQueue strips = FlowRowStrips(CPUs, FirstRow, LastRow);
    TStripFailure failure;
    const bool done = RunSharedBandPass(
        static_cast<int32_t>(rows), CPUs, Caption,
        [&](int32_t, int32_t, TWorkerLink& worker) {
            TPacedProgress progress(worker, Caption);
            return failure.TakeEach(strips, [&](int32_t k) {
                const RowBand& strip = strips.Strips()[static_cast<size_t>(k)];
                for (int32_t r = strip.StR; r <= strip.EnR; ++r) {
                    if (!progress.At(strips.Level())) return false;
                    if (!Row(FirstRow + r, k, [] { return true; })) return false;
                }
                return true;
            });
        },
        true);
    failure.Rethrow();
    return done;
}

}  // namespace quelm

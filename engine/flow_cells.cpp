/*
 * Classifies the run cells in each flow's clipped extent box by river segment and caches the
 * result on the simulation. FlowCells compares the cached keys with the flows as they stand and
 * calls Find again only on a difference. Find sizes the boxes on the calling thread, lets workers
 * fill the entries row by row, joins the refused cells in row order, and then builds the
 * per-segment lists. That order matters: the joining and indexing steps read entries and lists
 * that the row pass must have finished.
 */
#include "engine/flow_cells.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/polygon.h"
#include "core/rounding.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {

namespace {

// The key holds copies, so later edits of the flow show up as a difference. It includes the
// derived channel geometry: clearing or rebuilding Midpts and the lines to other values also makes
// the cached cells stale.
TFlowCellKey KeyOf(const TFWFlow& F)
{
    TFlowCellKey k;
    k.ExtentOnly = F.ExtentOnly;
    k.HasExtent = F.ScalePoly != nullptr;
    if (F.ScalePoly) k.Extent = F.ScalePoly->TPoints();
    k.Origins = F.OriginArr();
    k.Mouths = F.MouthArr();
    k.Midpts = F.Midpts;
    k.OriginLine = F.OriginLine;
    k.PlumeLine = F.PlumeLine;
    k.D2Origin = F.D2Origin;
    k.EstuaryLength = F.EstuaryLength;
    return k;
}

// The box of the flow's extent on a grid of Rows x Cols cells.
void SetBox(TFlowCellSet& set, const TFWFlow& F, int32_t Rows, int32_t Cols)
{
    // Without a polygon the set keeps its default Row1 = -1 below Row0 = 0, which marks an empty
    // box.
    if (!F.ScalePoly) return;
    const TPolygon& extent = *F.ScalePoly;
    set.Row0 = std::max(0, extent.MinRow());
    set.Row1 = std::min(Rows - 1, extent.MaxRow());
    set.Col0 = std::max(0, extent.MinCol());
    set.Col1 = std::min(Cols - 1, extent.MaxCol());
    // An extent beside the grid gives reversed bounds: rows 120 to 130 on a 100-row grid clip to
    // Row0 = 120, Row1 = 99. Both axes are reset even if only the columns miss, because Find and
    // FillRow test the rows alone.
    if (set.Row1 < set.Row0 || set.Col1 < set.Col0) {
        set.Row0 = set.Col0 = 0;
        set.Row1 = set.Col1 = -1;
        return;
    }
    // The product is formed in 64 bits, and the limit keeps each box index within the uint32_t
    // elements of SegCells.
    const int64_t cells = (int64_t{set.Row1} - set.Row0 + 1) * (int64_t{set.Col1} - set.Col0 + 1);
    if (cells >= (int64_t{1} << 32))
        throw RangeError("The extent of the fresh-water flow \"" + F.Name + "\" spans " + std::to_string(cells) +
                         " cells of the run grid; at most 4294967295 are supported");
    set.Seg.assign(static_cast<size_t>(cells), TFlowCellSet::Outside);
}

// The refused cells of one flow in one row: the box index and the river
// kilometre of each, in column order.
using RefusedCells = std::vector<std::pair<int64_t, double>>;

// The entries of row r of the flow's box.
void FillRow(TFlowCellSet& set, const TFWFlow& F, const TRiverChannel* Channel, int32_t r, RefusedCells& refused)
{
    // Find walks the union of all boxes, so a row may lie outside this flow's own box.
    if (r < set.Row0 || r > set.Row1) return;
    const TPolygon& extent = *F.ScalePoly;
    // Only the few edges the row's cells may cross are tried.
    std::vector<TPolygon::TEdge> edges;
    extent.RowEdges(r, edges);
    // With Row0 = 10 and 5 box columns, row 12 starts at index 10. Each row has its own stretch of
    // Seg, so threads working on different rows write without a lock.
    const int64_t first = int64_t{r - set.Row0} * set.BoxCols();
    int32_t* row = set.Seg.data() + first;
    for (int32_t c = set.Col0; c <= set.Col1; ++c) {
        int32_t& entry = row[c - set.Col0];
        if (!extent.InPoly(r, c, edges)) {
            entry = TFlowCellSet::Outside;
            continue;
        }
        if (F.ExtentOnly) {
            entry = 0;
            continue;
        }
        double D2C = 0;
        // The point is given as X = column, Y = row. The distance returned in D2C is not used
        // here.
        const double km = Channel->RiverKM({c, r}, D2C);
        // Written as !(km >= 0) so that NaN is refused along with negatives. The upper bound keeps
        // the cast to int32_t below in range.
        if (!(km >= 0) || km / RiverSegmentKM > 1e7) {
            entry = TFlowCellSet::BadKm;
            refused.emplace_back(first + (c - set.Col0), km);
            continue;
        }
        entry = static_cast<int32_t>(Trunc(km / RiverSegmentKM));
    }
}

// First, Records and the cells of each segment, from the entries.
void IndexSegments(TFlowCellSet& set)
{
    // A counting sort by segment. Entries {Outside, 2, 0, 2} give First = 1, Records = {1},
    // SegStart = {0, 1, 1, 3} and SegCells = {2, 1, 3}; segment 1 is empty because its start
    // equals its end.
    int32_t top = -1;
    const auto n = static_cast<int64_t>(set.Seg.size());
    for (int64_t i = 0; i < n; ++i) {
        const int32_t s = set.Seg[static_cast<size_t>(i)];
        if (s < 0) continue;
        if (set.First < 0) set.First = i;
        if (s > top) {
            top = s;
            set.Records.push_back(i);
        }
    }
    // With no segment at all, top stays -1 and SegStart is the single entry 0, so SegCells and
    // next come out empty.
    set.SegStart.assign(static_cast<size_t>(top) + 2, 0);
    for (const int32_t s : set.Seg)
        if (s >= 0) ++set.SegStart[static_cast<size_t>(s) + 1];
    for (size_t r = 1; r < set.SegStart.size(); ++r) set.SegStart[r] += set.SegStart[r - 1];
    set.SegCells.resize(set.SegStart.back());
    // Write positions per segment, starting at each segment's first slot. Going through i in
    // ascending order keeps each segment's cells in row order, which lets CalculateFlowGeometry
    // take the last one for the subsite.
    std::vector<uint32_t> next(set.SegStart.begin(), set.SegStart.end() - 1);
    for (int64_t i = 0; i < n; ++i) {
        const int32_t s = set.Seg[static_cast<size_t>(i)];
        if (s >= 0) set.SegCells[next[static_cast<size_t>(s)]++] = static_cast<uint32_t>(i);
    }
}

}  // namespace

bool TFlowCells::Matches(const TQUELM_Simulation& Sim) const
{
    if (rows_ != Sim.Site.RunRows || cols_ != Sim.Site.RunCols || !(scale_ == Sim.Site.RunScale)) return false;
    // Checked before the loop, which indexes both lists by f.
    if (flowsOf_.size() != Sim.FWFlows.size()) return false;
    // The stored pointer is only compared, never followed. The key is compared too, since a flow
    // can change in place.
    for (size_t f = 0; f < flowsOf_.size(); ++f)
        if (flowsOf_[f] != Sim.FWFlows[f].get() || !(keys_[f] == KeyOf(*Sim.FWFlows[f]))) return false;
    return true;
}

std::unique_ptr<TFlowCells> TFlowCells::Find(const TQUELM_Simulation& Sim)
{
    auto cells = std::make_unique<TFlowCells>();
    TFlowCells& c = *cells;
    c.rows_ = Sim.Site.RunRows;
    c.cols_ = Sim.Site.RunCols;
    c.scale_ = Sim.Site.RunScale;
    const size_t nf = Sim.FWFlows.size();
    c.flows_.resize(nf);
    for (size_t f = 0; f < nf; ++f) {
        const TFWFlow& F = *Sim.FWFlows[f];
        c.flowsOf_.push_back(&F);
        c.keys_.push_back(KeyOf(F));
        TFlowCellSet& set = c.flows_[f];
        SetBox(set, F, c.rows_, c.cols_);
        if (set.Row1 < set.Row0) continue;
        // The first box that holds cells sets the bounds outright; taking the minimum with the
        // initial 0 would pin the first row and column to 0.
        if (c.lastRow_ < c.firstRow_) {
            c.firstRow_ = set.Row0;
            c.lastRow_ = set.Row1;
            c.firstCol_ = set.Col0;
            c.lastCol_ = set.Col1;
        } else {
            c.firstRow_ = std::min(c.firstRow_, set.Row0);
            c.lastRow_ = std::max(c.lastRow_, set.Row1);
            c.firstCol_ = std::min(c.firstCol_, set.Col0);
            c.lastCol_ = std::max(c.lastCol_, set.Col1);
        }
    }
    if (c.lastRow_ < c.firstRow_) return cells;

    // The rows any box holds, each taken by the next thread free: a flow's
    // cells gather in the few rows its channel crosses.
    std::vector<std::optional<TRiverChannel>> channels(nf);
    // Each channel is built once here and then only read by the workers. An extent-only flow gets
    // none, and FillRow leaves its null pointer untouched.
    for (size_t f = 0; f < nf; ++f)
        if (!Sim.FWFlows[f]->ExtentOnly && c.flows_[f].Row0 <= c.flows_[f].Row1)
            channels[f].emplace(*Sim.FWFlows[f], c.scale_);
    const int32_t rows = c.lastRow_ - c.firstRow_ + 1;
    // One list per row and flow, so no two tasks append to the same one whatever order the rows
    // are taken in.
    std::vector<std::vector<RefusedCells>> refused(static_cast<size_t>(rows), std::vector<RefusedCells>(nf));
    ForEachTaken(rows, Sim.CPUs, [&](int64_t i) {
        for (size_t f = 0; f < nf; ++f) {
            TFlowCellSet& set = c.flows_[f];
            if (set.Row1 < set.Row0) continue;
            FillRow(set, *Sim.FWFlows[f], channels[f] ? &*channels[f] : nullptr, c.firstRow_ + static_cast<int32_t>(i),
                    refused[static_cast<size_t>(i)][f]);
        }
    });
    for (size_t f = 0; f < nf; ++f) {
        TFlowCellSet& set = c.flows_[f];
        // Joining by ascending row leaves the box indices sorted, which the binary search in
        // RefusedKm depends on.
        for (const auto& row : refused)
            set.Refused.insert(set.Refused.end(), row[f].begin(), row[f].end());
        if (set.Refused.empty()) continue;
        // The first in row order.
        set.HasBadKm = true;
        set.BadRow = set.RowOf(set.Refused.front().first);
        set.BadCol = set.ColOf(set.Refused.front().first);
        set.BadKmValue = set.Refused.front().second;
    }
    ForEachShared(static_cast<int64_t>(nf), Sim.CPUs, [&](int64_t f) {
        TFlowCellSet& set = c.flows_[static_cast<size_t>(f)];
        // Extent-only flows are skipped: their First stays -1 and their segment lists stay empty.
        if (!Sim.FWFlows[static_cast<size_t>(f)]->ExtentOnly) IndexSegments(set);
    });
    return cells;
}

const TFlowCells& TQUELM_Simulation::FlowCells() const
{
    // Each call pays for the comparison, and a reference returned earlier dangles once a change is
    // found. If Find throws, the cache stays empty and the next call tries again.
    if (!flowCells_ || !flowCells_->Matches(*this)) {
        flowCells_.reset();  // its memory first
        flowCells_ = TFlowCells::Find(*this);
    }
    return *flowCells_;
}

}  // namespace quelm

// The sweeps along the offshore lines that stand in for the transfer's walks.
//
// A line is a row (easterly and westerly directions) or a column (southerly
// and northerly), taken in the order the walks step offshore. One sweep runs
// forward along it (what lies landward of each cell, and the runs of
// non-tidal wetland as walks coming from landward meet them), one runs back
// (the nearest cell of each kind at or offshore of each cell).
//
// The wetland search needs care: the walk from cell p measures a run from the
// first cell of it that it visits, so the run it sees at cell j is the shorter
// of the run ending at j and the wetland cells between p and j. The run
// reaches the needed length M at j exactly when the run ending at j holds M
// cells and j is at or beyond the M-th wetland cell from p; so the walk finds
// the first cell (below 10 m) with a run of M at or beyond that M-th cell.
#include "engine/transfer_walks.h"

#include <algorithm>
#include <limits>
#include <string>

#include "core/errors.h"
#include "engine/transfer.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

constexpr int32_t None = std::numeric_limits<int32_t>::max();

struct Line {
    int64_t Start = 0, Stride = 0;
    int32_t Length = 0;
};

// Per-thread room for one line, kept by each thread from line to line.
struct Scratch {
    std::vector<uint8_t> marks;      // per position: the flags, and Good / Lee below
    std::vector<int32_t> rank;       // wetland cells before the position
    std::vector<int32_t> wetlands;   // positions of the wetland cells, in order
    std::vector<int32_t> nextGood;   // first good position at or beyond the position
    std::vector<uint8_t> flags;
};

Scratch& ThreadScratch(int32_t Length)
{
    thread_local Scratch s;
    const auto length = static_cast<size_t>(Length);
    if (s.marks.size() < length) {
        s.marks.resize(length);
        s.rank.resize(length);
        s.nextGood.resize(length);
        s.flags.resize(length);
        s.wetlands.reserve(length);
    }
    return s;
}

constexpr uint8_t Good = 1, Lee = 2;

bool Within(int32_t Next, int32_t I, int32_t Steps) { return Next != None && Next - I <= Steps; }

// Position i of the line is element i x Stride of Views, Flags and Out.
void SweepLine(const TOffshoreSweeps::Inputs& in, int32_t runCells, const TCellView* Views, const uint8_t* Flags,
               TWalkFinds* Out, int64_t Stride, int32_t Length, Scratch& s)
{
    const int32_t L = Length, A = in.AdjSteps, N = in.NearSteps;
    s.wetlands.clear();
    int32_t lastWater = -1, prevK = -99, run = 0;
    for (int32_t i = 0; i < L; ++i) {
        const int64_t idx = i * Stride;
        const uint8_t f = Flags[idx];
        s.flags[static_cast<size_t>(i)] = f;
        if (f & MostlyWater) lastWater = i;
        uint8_t mark = lastWater >= 0 && i - lastWater <= N ? Lee : 0;
        s.rank[static_cast<size_t>(i)] = static_cast<int32_t>(s.wetlands.size());
        if (runCells > 0) {
            const TCellView& v = Views[idx];
            const int32_t K = v.DomCat;
            if (K >= 0 && K < MaxCategories && in.NonTidalWetland[static_cast<size_t>(K)]) {
                run = K == prevK ? run + 1 : 1;
                prevK = K;
                s.wetlands.push_back(i);
                if (run >= runCells && v.DomElev < 10) mark |= Good;
            }
        }
        s.marks[static_cast<size_t>(i)] = mark;
    }

    int32_t nextWater = None, nextSalt = None, nextExposed = None, nextEFSW = None, nextGood = None;
    for (int32_t i = L - 1; i >= 0; --i) {
        const uint8_t f = s.flags[static_cast<size_t>(i)], mark = s.marks[static_cast<size_t>(i)];
        if (f & MostlyWater) nextWater = i;
        if (f & SaltWater) nextSalt = i;
        if (f & ExposedWater) nextExposed = i;
        if (f & HasEFSW) nextEFSW = i;
        if (mark & Good) nextGood = i;
        s.nextGood[static_cast<size_t>(i)] = nextGood;

        TWalkFinds o{TWalkFinds::NotFound, TWalkFinds::NotFound, TWalkFinds::NotFound, 0};
        if (Within(nextWater, i, N)) o.Water = static_cast<uint16_t>(nextWater - i);
        if (Within(nextSalt, i, N)) o.Salt = static_cast<uint16_t>(nextSalt - i);
        if (Within(nextExposed, i, A)) o.Adjacent |= TWalkFinds::AdjOcean;
        if (Within(nextEFSW, i, A)) o.Adjacent |= TWalkFinds::AdjEFSW;
        if (Within(nextWater, i, A)) o.Adjacent |= TWalkFinds::AdjWater;
        if (mark & Lee) o.Adjacent |= TWalkFinds::LeeWater;
        if (runCells > 0) {
            // The runCells-th wetland cell at or beyond i; every position from
            // there on has been swept already.
            const size_t k = static_cast<size_t>(s.rank[static_cast<size_t>(i)]) + static_cast<size_t>(runCells) - 1;
            if (k < s.wetlands.size()) {
                const int32_t j = s.nextGood[static_cast<size_t>(s.wetlands[k])];
                if (Within(j, i, N)) o.Wetland = static_cast<uint16_t>(j - i);
            }
        }
        Out[i * Stride] = o;
    }
}

void SweepGridLine(const TOffshoreSweeps::Inputs& in, int32_t runCells, const Line& line, TWalkFinds* out)
{
    SweepLine(in, runCells, in.Views + line.Start, in.Flags + line.Start, out + line.Start, line.Stride, line.Length,
              ThreadScratch(line.Length));
}

Line LineOf(WaveDirection d, int32_t k, int32_t Rows, int32_t Cols)
{
    const int64_t cols = Cols;
    switch (d) {
        case WaveDirection::Easterly: return {k * cols, 1, Cols};
        case WaveDirection::Westerly: return {k * cols + cols - 1, -1, Cols};
        case WaveDirection::Southerly: return {k, cols, Rows};
        case WaveDirection::Northerly: return {(Rows - 1) * cols + k, -cols, Rows};
    }
    return {};
}

}  // namespace

int32_t TOffshoreSweeps::WetlandRunCells(double RunScale, int32_t NearSteps)
{
    // The walk adds RunScale once per cell after the first; count the same
    // way so the threshold rounds as the walk's sum does.
    double width = 0;
    int32_t cells = 1;
    while (!(width > 500)) {
        if (cells > NearSteps) return 0;  // a walk visits at most NearSteps + 1 cells
        width += RunScale;
        ++cells;
    }
    return cells;
}

void TOffshoreSweeps::SweepRowInto(const Inputs& In, int32_t RunCells, WaveDirection d, int32_t Row,
                                   const TCellView* RowViews, TWalkFinds* RowFinds)
{
    if (d != WaveDirection::Easterly && d != WaveDirection::Westerly)
        throw QuelmError("Internal error: a row was swept along a column.");
    if (Row < 0 || Row >= In.Rows) throw RangeError("Range check error: row " + std::to_string(Row) + " of " +
                                                    std::to_string(In.Rows) + " swept.");
    const int32_t cols = In.Cols;
    if (cols <= 0) return;
    const uint8_t* const flags = In.Flags + static_cast<size_t>(Row) * static_cast<size_t>(cols);
    const int32_t first = d == WaveDirection::Easterly ? 0 : cols - 1;
    const int64_t stride = d == WaveDirection::Easterly ? 1 : -1;
    SweepLine(In, RunCells, RowViews + first, flags + first, RowFinds + first, stride, cols, ThreadScratch(cols));
}

void TOffshoreSweeps::Build(const Inputs& In, const std::vector<WaveDirection>& Directions, int32_t Threads,
                            const TChangedBlocks* Changed)
{
    Begin(In, Directions, Changed);
    End(Threads, false);
}

void TOffshoreSweeps::Begin(const Inputs& In, const std::vector<WaveDirection>& Directions,
                            const TChangedBlocks* Changed)
{
    const size_t cells = static_cast<size_t>(In.Rows) * static_cast<size_t>(In.Cols);
    runCells_ = WetlandRunCells(In.RunScale, In.NearSteps);
    wanted_.fill(false);
    for (const WaveDirection d : Directions) wanted_[static_cast<size_t>(d)] = cells > 0;
    const bool sameInputs = Changed && Changed->Rows() == In.Rows &&
                            Changed->BlocksPerRow() == (In.Cols + TChangedBlocks::BlockCells - 1) / TChangedBlocks::BlockCells &&
                            In.Flags == last_.Flags && In.Rows == last_.Rows && In.Cols == last_.Cols &&
                            In.RunScale == last_.RunScale && In.AdjSteps == last_.AdjSteps &&
                            In.NearSteps == last_.NearSteps && In.NonTidalWetland == last_.NonTidalWetland;
    changed_ = sameInputs ? Changed : nullptr;
    // Whether a column has a changed view: its block changed in some row.
    columnBlockChanged_.clear();
    if (changed_) {
        columnBlockChanged_.assign(static_cast<size_t>(Changed->BlocksPerRow()), false);
        for (int32_t r = 0; r < In.Rows; ++r)
            for (int32_t b = 0; b < Changed->BlocksPerRow(); ++b)
                if (Changed->Changed(r, b)) columnBlockChanged_[static_cast<size_t>(b)] = true;
    }
    last_ = In;
    // The memory of a direction still wanted is kept: every find is written
    // anew, so new memory is left for the sweeps to touch first.
    for (size_t d = 0; d < finds_.size(); ++d) {
        if (!wanted_[d] || finds_[d].Capacity() != cells) {
            finds_[d].Release();
            swept_[d] = false;
        }
        onlyChanged_[d] = changed_ && swept_[d];
        swept_[d] = false;  // until every line is swept
        if (wanted_[d]) finds_[d].Fit(cells);
    }
}

bool TOffshoreSweeps::LineToSweep(size_t d, int32_t k) const
{
    if (!onlyChanged_[d]) return true;
    const auto dir = static_cast<WaveDirection>(d);
    if (dir != WaveDirection::Easterly && dir != WaveDirection::Westerly)
        return columnBlockChanged_[static_cast<size_t>(k / TChangedBlocks::BlockCells)];
    for (int32_t b = 0; b < changed_->BlocksPerRow(); ++b)
        if (changed_->Changed(k, b)) return true;
    return false;
}

void TOffshoreSweeps::SweepRow(int32_t Row)
{
    for (const WaveDirection d : {WaveDirection::Easterly, WaveDirection::Westerly}) {
        const auto di = static_cast<size_t>(d);
        if (wanted_[di] && LineToSweep(di, Row))
            SweepGridLine(last_, runCells_, LineOf(d, Row, last_.Rows, last_.Cols), finds_[di].Data());
    }
}

void TOffshoreSweeps::End(int32_t Threads, bool RowsSwept)
{
    // The lines still to sweep go out in one hand-out, a few lines at a
    // time, each to the next thread that is free: the lines swept again
    // gather where the views changed, and a line writes only its own finds,
    // so how they are shared does not matter.
    constexpr int32_t LinesPerTake = 16;
    struct Take {
        WaveDirection Direction;
        int32_t First, Last;  // lines First..Last-1
    };
    std::vector<Take> takes;
    for (size_t di = 0; di < finds_.size(); ++di) {
        if (!wanted_[di]) continue;
        const auto d = static_cast<WaveDirection>(di);
        const bool byRow = d == WaveDirection::Easterly || d == WaveDirection::Westerly;
        if (byRow && RowsSwept) continue;
        const int32_t lines = byRow ? last_.Rows : last_.Cols;
        for (int32_t first = 0; first < lines; first += LinesPerTake)
            takes.push_back({d, first, std::min(lines, first + LinesPerTake)});
    }
    ForEachTaken(static_cast<int64_t>(takes.size()), Threads, [&](int64_t i) {
        const Take& take = takes[static_cast<size_t>(i)];
        const auto di = static_cast<size_t>(take.Direction);
        TWalkFinds* const finds = finds_[di].Data();
        for (int32_t k = take.First; k < take.Last; ++k) {
            if (!LineToSweep(di, k)) continue;
            SweepGridLine(last_, runCells_, LineOf(take.Direction, k, last_.Rows, last_.Cols), finds);
        }
    });
    for (size_t di = 0; di < finds_.size(); ++di)
        if (wanted_[di]) swept_[di] = true;
    changed_ = nullptr;
}

}  // namespace quelm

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
#include <atomic>
#include <limits>

#include "engine/transfer.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

constexpr int32_t None = std::numeric_limits<int32_t>::max();

struct Line {
    int64_t Start = 0, Stride = 0;
    int32_t Length = 0;
};

// Per-thread room for one line.
struct Scratch {
    std::vector<uint8_t> marks;      // per position: the flags, and Good / Lee below
    std::vector<int32_t> rank;       // wetland cells before the position
    std::vector<int32_t> wetlands;   // positions of the wetland cells, in order
    std::vector<int32_t> nextGood;   // first good position at or beyond the position
    std::vector<uint8_t> flags;
    explicit Scratch(int32_t length)
        : marks(static_cast<size_t>(length)), rank(static_cast<size_t>(length)),
          nextGood(static_cast<size_t>(length)), flags(static_cast<size_t>(length))
    {
        wetlands.reserve(static_cast<size_t>(length));
    }
};

constexpr uint8_t Good = 1, Lee = 2;

bool Within(int32_t Next, int32_t I, int32_t Steps) { return Next != None && Next - I <= Steps; }

void SweepLine(const TOffshoreSweeps::Inputs& in, int32_t runCells, const Line& line, TWalkFinds* out, Scratch& s)
{
    const int32_t L = line.Length, A = in.AdjSteps, N = in.NearSteps;
    s.wetlands.clear();
    int32_t lastWater = -1, prevK = -99, run = 0;
    for (int32_t i = 0; i < L; ++i) {
        const size_t idx = static_cast<size_t>(line.Start + i * line.Stride);
        const uint8_t f = in.Flags[idx];
        s.flags[static_cast<size_t>(i)] = f;
        if (f & MostlyWater) lastWater = i;
        uint8_t mark = lastWater >= 0 && i - lastWater <= N ? Lee : 0;
        s.rank[static_cast<size_t>(i)] = static_cast<int32_t>(s.wetlands.size());
        if (runCells > 0) {
            const TCellView& v = in.Views[idx];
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
        out[static_cast<size_t>(line.Start + i * line.Stride)] = o;
    }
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

void TOffshoreSweeps::Build(const Inputs& In, const std::vector<WaveDirection>& Directions, int32_t Threads,
                            const TChangedBlocks* Changed)
{
    const size_t cells = static_cast<size_t>(In.Rows) * static_cast<size_t>(In.Cols);
    const int32_t runCells = WetlandRunCells(In.RunScale, In.NearSteps);
    std::array<bool, 4> wanted{};
    for (const WaveDirection d : Directions) wanted[static_cast<size_t>(d)] = cells > 0;
    const bool sameInputs = Changed && Changed->Rows() == In.Rows &&
                            Changed->BlocksPerRow() == (In.Cols + TChangedBlocks::BlockCells - 1) / TChangedBlocks::BlockCells &&
                            In.Flags == last_.Flags && In.Rows == last_.Rows && In.Cols == last_.Cols &&
                            In.RunScale == last_.RunScale && In.AdjSteps == last_.AdjSteps &&
                            In.NearSteps == last_.NearSteps && In.NonTidalWetland == last_.NonTidalWetland;
    // Whether a line through the blocks of Changed has a changed view: a row
    // through its own blocks, a column through its block in any row.
    std::vector<bool> columnBlockChanged;
    if (sameInputs) {
        columnBlockChanged.assign(static_cast<size_t>(Changed->BlocksPerRow()), false);
        for (int32_t r = 0; r < In.Rows; ++r)
            for (int32_t b = 0; b < Changed->BlocksPerRow(); ++b)
                if (Changed->Changed(r, b)) columnBlockChanged[static_cast<size_t>(b)] = true;
    }
    const auto lineChanged = [&](bool byRow, int32_t k) {
        if (!byRow) return bool(columnBlockChanged[static_cast<size_t>(k / TChangedBlocks::BlockCells)]);
        for (int32_t b = 0; b < Changed->BlocksPerRow(); ++b)
            if (Changed->Changed(k, b)) return true;
        return false;
    };
    last_ = In;
    // The memory of a direction still wanted is kept: every find is written
    // anew, so new memory is left for the sweeps to touch first.
    for (size_t d = 0; d < finds_.size(); ++d)
        if (!wanted[d] || finds_[d].Capacity() != cells) {
            finds_[d].Release();
            swept_[d] = false;
        }
    // Every wanted direction's lines go out in one hand-out, a few lines at a
    // time, each to the next thread that is free: the lines a Build sweeps
    // again gather where the views changed, and a line writes only its own
    // finds, so how they are shared does not matter.
    constexpr int32_t LinesPerTake = 16;
    struct Take {
        WaveDirection Direction;
        bool OnlyChanged;
        int32_t First, Last;  // lines First..Last-1
    };
    std::vector<Take> takes;
    int32_t longest = 0;
    for (size_t di = 0; di < finds_.size(); ++di) {
        if (!wanted[di]) continue;
        const auto d = static_cast<WaveDirection>(di);
        const bool onlyChanged = sameInputs && swept_[di];
        swept_[di] = false;  // until every line is swept
        finds_[di].Fit(cells);
        const bool byRow = d == WaveDirection::Easterly || d == WaveDirection::Westerly;
        const int32_t lines = byRow ? In.Rows : In.Cols;
        longest = std::max(longest, byRow ? In.Cols : In.Rows);
        for (int32_t first = 0; first < lines; first += LinesPerTake)
            takes.push_back({d, onlyChanged, first, std::min(lines, first + LinesPerTake)});
    }
    if (takes.empty()) return;
    const int32_t workers =
        static_cast<int32_t>(std::min<int64_t>(CappedWorkerCount(Threads), static_cast<int64_t>(takes.size())));
    // Room for every worker before any starts, so a failure to get it
    // is an ordinary exception on this thread.
    std::vector<Scratch> scratch;
    scratch.reserve(static_cast<size_t>(workers));
    for (int32_t w = 0; w < workers; ++w) scratch.emplace_back(longest);
    std::atomic<size_t> next{0};
    ForEachShared(workers, workers, [&](int64_t w) {
        Scratch& room = scratch[static_cast<size_t>(w)];
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < takes.size();) {
            const Take& take = takes[i];
            const bool byRow = take.Direction == WaveDirection::Easterly || take.Direction == WaveDirection::Westerly;
            TWalkFinds* const finds = finds_[static_cast<size_t>(take.Direction)].Data();
            for (int32_t k = take.First; k < take.Last; ++k)
                if (!take.OnlyChanged || lineChanged(byRow, k))
                    SweepLine(In, runCells, LineOf(take.Direction, k, In.Rows, In.Cols), finds, room);
        }
    });
    for (size_t di = 0; di < finds_.size(); ++di)
        if (wanted[di]) swept_[di] = true;
}

}  // namespace quelm

// The fetch phase of the water-flag pass: the maximum fetch of every cell not
// surrounded by open water, looked for in 16 directions, and where the cell's
// subsite uses wave erosion, the wave power the wind rose drives over those
// fetches and the wave erosion it causes.
//
// Runs after every band has its water flags, over rows that one worker (or
// the main thread) holds. Reads: the flags and the side facts of any row
// (written by the flag phase, read only here), the open-water runs swept
// from the flags after it (a walk takes its run's steps at once, then tests
// cells one by one as before), the cells of its own rows.
// Writes: the MaxFetch, Pw and WPErosion of its own rows' cells, their
// MaxFetchArr words (optimisation level 2), and its list of the erosion passed
// to neighbours, which ChngWater adds once every worker is done. Allocates
// nothing per cell: the list of a walk's cells lives for the call and the
// spread list keeps its capacity from step to step.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/cell_classes.h"
#include "engine/simulation.h"
#include "engine/wave_power.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// Cells of the first 7 km of a walk whose depths give its bathymetric depth.
inline constexpr double BathymetryReach = 7000;  // m
// A MaxFetchArr word holds at most this many metres.
inline constexpr uint16_t MaxFetchWord = 65500;

// The flags of the run grid as the walks read them.
struct TFetchGrid {
    const uint8_t* Flags;
    int32_t Rows, Cols;

    bool Valid(int32_t C, int32_t R) const { return C >= 0 && R >= 0 && C < Cols && R < Rows; }
    uint8_t At(int32_t C, int32_t R) const { return Flags[static_cast<size_t>(int64_t{R} * Cols + C)]; }
    bool Water(int32_t C, int32_t R) const { return (At(C, R) & MostlyWater) != 0; }

    // Open water whose four side neighbours, all inside the grid, are open
    // water too: no walk starts there.
    bool MiddleOfWater(int32_t C, int32_t R) const
    {
        if (!Water(C, R) || R == 0 || C == 0 || R == Rows - 1 || C == Cols - 1) return false;
        return Water(C, R + 1) && Water(C, R - 1) && Water(C + 1, R) && Water(C - 1, R);
    }

    // No walk from (C, R) gets past its first cell, and none has an effect
    // on the way: no neighbour is open water or ocean, and the cell itself
    // does not look out over open ocean beyond the map. Its fetch is 0.
    bool Landlocked(int32_t C, int32_t R) const
    {
        if (At(C, R) & ExposedWater) return false;
        for (int32_t dr = -1; dr <= 1; ++dr)
            for (int32_t dc = -1; dc <= 1; ++dc) {
                if ((dr == 0 && dc == 0) || !Valid(C + dc, R + dr)) continue;
                if (At(C + dc, R + dr) & (MostlyWater | ExposedWater)) return false;
            }
        return true;
    }

    // Whether the 16 walks start from (C, R).
    bool Walks(int32_t C, int32_t R) const { return !MiddleOfWater(C, R) && !Landlocked(C, R); }

    // Walks(C, R) of every column C of row R into Out (Cols entries): inside
    // the grid's border from the eight neighbours at once.
    void WalksOfRow(int32_t R, uint8_t* Out) const
    {
        if (R == 0 || R == Rows - 1 || Cols < 3) {
            for (int32_t C = 0; C < Cols; ++C) Out[C] = Walks(C, R) ? 1 : 0;
            return;
        }
        const uint8_t* const up = Flags + int64_t{R - 1} * Cols;
        const uint8_t* const mid = up + Cols;
        const uint8_t* const down = mid + Cols;
        Out[0] = Walks(0, R) ? 1 : 0;
        Out[Cols - 1] = Walks(Cols - 1, R) ? 1 : 0;
        InnerWalks(up, mid, down, Out, Cols);
    }

private:
    // WalksOfRow inside the border, in byte arithmetic the compiler turns
    // into vector operations: the rows never overlap Out.
    static void InnerWalks(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                           uint8_t* __restrict Out, int32_t Cols)
    {
        for (int32_t C = 1; C < Cols - 1; ++C) {
            const uint8_t near = up[C - 1] | up[C] | up[C + 1] | mid[C - 1] | mid[C + 1] | down[C - 1] | down[C] | down[C + 1];
            const uint8_t middle = mid[C] & up[C] & down[C] & mid[C - 1] & mid[C + 1] & MostlyWater;
            const uint8_t open = (mid[C] & ExposedWater) | (near & (MostlyWater | ExposedWater));
            Out[C] = static_cast<uint8_t>((middle == 0) & (open != 0));
        }
    }
};

// The cells one step of a direction tests, as offsets from where it starts,
// in the order it tests them; the last is where it ends.
struct TStepCells {
    std::array<int64_t, 3> Offset{};
    std::array<int32_t, 3> DC{}, DR{};
    int32_t N = 0;

    TStepCells(const TFetchDirection& dir, int64_t Cols)
    {
        const int32_t DX = dir.DX, DY = dir.DY;
        const auto add = [&](int32_t dc, int32_t dr) {
            DC[static_cast<size_t>(N)] = dc;
            DR[static_cast<size_t>(N)] = dr;
            Offset[static_cast<size_t>(N++)] = int64_t{dr} * Cols + dc;
        };
        // A knight move passes the cell beside it first.
        if (std::abs(DX) > 1) {
            add(DX / 2, 0);
            add(DX, 0);
        } else if (std::abs(DY) > 1) {
            add(0, DY / 2);
            add(0, DY);
        }
        add(DX, DY);
    }
    TStepCells() = default;
    int64_t Step() const { return Offset[static_cast<size_t>(N - 1)]; }
};

// The walks and the wave power of one cell after another, over some rows.
class TFetchWalk {
public:
    TFetchWalk(const TQUELM_Simulation& sim, const TWaterPassState& pass, std::vector<TErosionSpread>& spreads)
        : sim_(sim),
          flags_(sim.BMatrix.data()),
          grid_{sim.BMatrix.data(), sim.Site.RunRows, sim.Site.RunCols},
          facts_(pass.Facts.Data()),
          minElev_(pass.Bathymetry ? pass.MinElev.Data() : nullptr),
          rows_(sim.Site.RunRows),
          cols_(sim.Site.RunCols),
          scale_(sim.Site.RunScale),
          depthSlots_(pass.Bathymetry ? Round(BathymetryReach / sim.Site.RunScale) : 0),
          spreads_(spreads)
    {
        for (size_t d = 0; d < FetchDirections.size(); ++d) {
            stepCells_[d] = TStepCells(FetchDirections[d], cols_);
            // Directions of one step length share the fetches of their runs.
            fetchTable_[d] = d;
            for (size_t e = 0; e < d; ++e)
                if (FetchDirections[e].StepLength == FetchDirections[d].StepLength) {
                    fetchTable_[d] = e;
                    break;
                }
        }
        if (pass.Bathymetry) FetchCells.assign(static_cast<size_t>(std::max<int64_t>(depthSlots_, 0)), 0);
    }

    bool MiddleOfWater(int32_t C, int32_t R) const { return grid_.MiddleOfWater(C, R); }
    bool Landlocked(int32_t C, int32_t R) const { return grid_.Landlocked(C, R); }

    // The 16 walks from (EC, ER) and their wave power into Cell (MaxFetch and
    // Pw, from 0). MarshWidth() is then the cell's wave-erodible width.
    // Runs, when given, holds the walk cell's runs (Walk its number).
    void Compute(int32_t EC, int32_t ER, CompressedCell& Cell, const TSubSite& SubS, const TFetchRuns* Runs = nullptr,
                 int64_t Walk = 0)
    {
        runs_ = Runs;
        walk_ = Walk;
        EC_ = EC;
        ER_ = ER;
        cell_ = &Cell;
        SubS_ = &SubS;
        Cell.MaxFetch = 0;
        Cell.Pw = 0;
        wave_ = SubS.USE_Wave_Erosion;
        depths_ = wave_ && SubS.WE_Has_Bathymetry && minElev_ != nullptr;
        MarshElev = 999;
        MarshWidth = 0;
        erodible_ = wave_ && WaveErosionCat(sim_.Categories, Cell, MarshElev, MarshWidth);
        PowerArray.fill(0);
        for (int32_t d = 1; d <= 16; ++d) CheckFetch(d);
    }

    double ErodibleWidth() const { return MarshWidth; }

    // Passes ToDistrib metres of erosion to the downwind neighbours, by the
    // share of each direction in the cell's wave power.
    void DistributeWPErosion(int32_t EX, int32_t EY, float CellPw, double ToDistrib)
    {
        for (int32_t CP = 1; CP <= 16; ++CP) {
            const double power = PowerArray[static_cast<size_t>(CP - 1)];
            if (!(power > 0)) continue;
            const double FracThisWD = power / CellPw;
            const TFetchDirection& dir = FetchDirections[static_cast<size_t>(CP - 1)];
            for (int32_t k = 0; k < dir.NSpread; ++k) {
                const TNeighbourShare& to = dir.Spread[static_cast<size_t>(k)];
                const int32_t C = EX + to.DC, R = EY + to.DR;
                if (!ValidCell(C, R)) continue;
                spreads_.push_back({int64_t{R} * cols_ + C, ToDistrib * FracThisWD * to.Share});
            }
        }
    }

private:
    bool ValidCell(int32_t C, int32_t R) const { return C >= 0 && R >= 0 && C < cols_ && R < rows_; }
    uint8_t Flags(int32_t C, int32_t R) const { return flags_[static_cast<size_t>(int64_t{R} * cols_ + C)]; }

    // A walk over open ocean that leaves the map, or reaches its unmapped
    // edge, counts as a long fetch. It never lowers a longer fetch that an
    // earlier direction found.
    void OpenOceanBeyond()
    {
        ThisFetch = OpenOceanFetch;
        cell_->MaxFetch = std::max(cell_->MaxFetch, static_cast<float>(OpenOceanFetch));
    }

    // Whether the walk goes on over (C, R).
    bool CheckCell(int32_t C, int32_t R)
    {
        if (!ValidCell(C, R)) {
            if (Flags(CurrX, CurrY) & ExposedWater) OpenOceanBeyond();
            return false;
        }
        return CheckInside(static_cast<size_t>(int64_t{R} * cols_ + C));
    }

    // CheckCell of a cell known to lie inside the grid, by its index.
    bool CheckInside(size_t i)
    {
        const uint8_t f = flags_[i];
        if (f & ExposedWater) OverOcean = true;
        const bool result = (f & MostlyWater) != 0;
        if (!result && (facts_[i] & FactHasBlank) && OverOceanSoFar()) OpenOceanBeyond();
        if (result && depths_) {
            // Only the cell is noted: its depth is read once the walk turns
            // out to need it (a wave-erodible cell, a fetch over 100 m), and
            // then only within the first third of the walk.
            ++FetchIndex;
            if (FetchIndex < static_cast<int64_t>(FetchCells.size())) FetchCells[static_cast<size_t>(FetchIndex)] = i;
        }
        return result;
    }

    // Whether a cell the walk tested so far is open ocean; for the steps of a
    // run, looked up only when asked (a walk that ends on a blank cell).
    bool OverOceanSoFar()
    {
        if (!overKnown_)
            for (int64_t k = 0; k < runCells_ && !OverOcean; ++k)
                OverOcean = (flags_[RunCell(k)] & ExposedWater) != 0;
        overKnown_ = true;
        return OverOcean;
    }

    // Cell k of the run's steps, in the order the walk tests them.
    size_t RunCell(int64_t k) const
    {
        const TStepCells& cells = *runStep_;
        return static_cast<size_t>(runStart_ + (k / cells.N) * cells.Step() +
                                   cells.Offset[static_cast<size_t>(k % cells.N)]);
    }

    // The fetch of n whole steps of direction d, km: the sum the walk adds
    // up one step after another.
    double RunFetch(size_t d, int64_t n, double step)
    {
        std::vector<double>& table = fetchTables_[fetchTable_[d]];
        if (table.empty()) table.push_back(0);
        while (static_cast<int64_t>(table.size()) <= n) table.push_back(table.back() + step);
        return table[static_cast<size_t>(n)];
    }

    // The steps a walk from (CurrX, CurrY) takes before one of them could
    // leave the grid: every cell a step tests lies between where it starts
    // and where it ends.
    int64_t StepsInside(int32_t DX, int32_t DY) const
    {
        int64_t steps = INT64_MAX;
        if (DX > 0) steps = (cols_ - 1 - CurrX) / DX;
        if (DX < 0) steps = CurrX / -DX;
        if (DY > 0) steps = std::min<int64_t>(steps, (rows_ - 1 - CurrY) / DY);
        if (DY < 0) steps = std::min<int64_t>(steps, CurrY / -DY);
        return steps;
    }

    void CheckFetch(int32_t d)
    {
        const TFetchDirection& dir = FetchDirections[static_cast<size_t>(d - 1)];
        const int32_t DX = dir.DX, DY = dir.DY;
        const double step = dir.StepLength * scale_ * 0.001;
        ThisFetch = 0;
        CurrX = EC_;
        CurrY = ER_;
        OverOcean = false;
        // Each direction's bathymetric depth comes from its own walk.
        FetchIndex = -1;
        bool ClearPath = true;
        const TStepCells& cells = stepCells_[static_cast<size_t>(d - 1)];
        runStep_ = &cells;
        runStart_ = static_cast<int64_t>(ER_) * cols_ + EC_;
        runCells_ = 0;
        overKnown_ = true;
        if (runs_) {
            // The run's steps are all clear: the walk takes them at once,
            // noting what the cells it passes would have noted only when
            // asked (their depths, whether one is open ocean).
            const int64_t n = runs_->Steps[static_cast<size_t>(int64_t{d - 1} * runs_->Walks() + walk_)];
            if (n > 0) {
                ThisFetch = RunFetch(static_cast<size_t>(d - 1), n, step);
                CurrX += static_cast<int32_t>(n * DX);
                CurrY += static_cast<int32_t>(n * DY);
                runCells_ = n * cells.N;
                overKnown_ = false;
                if (depths_) FetchIndex = runCells_ - 1;
            }
        }
        // The steps well inside the grid test their cells, in the order of
        // the loop below, by index alone.
        auto at = static_cast<int64_t>(CurrY) * cols_ + CurrX;
        for (int64_t inside = StepsInside(DX, DY); ClearPath && inside > 0; --inside) {
            for (int32_t k = 0; k < cells.N && ClearPath; ++k)
                ClearPath = CheckInside(static_cast<size_t>(at + cells.Offset[static_cast<size_t>(k)]));
            if (ClearPath) {
                ThisFetch += step;
                CurrX += DX;
                CurrY += DY;
                at += cells.Offset[static_cast<size_t>(cells.N - 1)];
            }
        }
        // The steps near the edges, checked, as long as the path is clear.
        while (ClearPath) {
            // A knight move passes the cell beside it first.
            if (std::abs(DX) > 1) ClearPath = CheckCell(CurrX + DX / 2, CurrY) && CheckCell(CurrX + DX, CurrY);
            if (std::abs(DY) > 1) ClearPath = CheckCell(CurrX, CurrY + DY / 2) && CheckCell(CurrX, CurrY + DY);
            if (ClearPath) ClearPath = CheckCell(CurrX + DX, CurrY + DY);
            if (ClearPath) {
                ThisFetch += step;
                CurrX += DX;
                CurrY += DY;
            }
        }
        if (ThisFetch > 0.1 && erodible_) CalculateWavePower(d);
        if (ThisFetch > cell_->MaxFetch) cell_->MaxFetch = static_cast<float>(ThisFetch);
    }

    // How open the cells ahead are: 1 along the axes, else the shares of the
    // two cells ahead that are open water (tested as the walk tests cells).
    double CalcTotIP(const TFetchDirection& dir)
    {
        if (dir.NAhead == 0) return 1;
        double TotIP = 0;
        for (int32_t k = 0; k < dir.NAhead; ++k) {
            const TNeighbourShare& a = dir.Ahead[static_cast<size_t>(k)];
            if (CheckCell(EC_ + a.DC, ER_ + a.DR)) TotIP += a.Share;
        }
        return TotIP;
    }

    // The mean water depth (m below mean tide level) along the walk.
    double AverageDepth() const
    {
        const TSubSite& SubS = *SubS_;
        if (!depths_) return SubS.WE_Avg_Shallow_Depth;
        if (FetchIndex <= 2) return 0;
        // The first third of the walk, within its first 7 km; the mean of
        // those values (one more than their last index).
        const int64_t MaxSearch = std::min<int64_t>(FetchIndex / 3, depthSlots_ - 1);
        if (MaxSearch < 0) return SubS.WE_Avg_Shallow_Depth;  // cells larger than 7 km
        double sum = 0;
        // MaxSearch is at most a third of the walk's last index: every cell
        // read here was noted by this walk, none by CalcTotIP after it. The
        // cells of the run's steps come first, one step's cells after
        // another (RunCell, without its divisions), then the noted ones.
        const int64_t n = MaxSearch + 1, inRun = std::min(n, runCells_);
        if (inRun > 0) {
            const TStepCells& cells = *runStep_;
            int64_t stepStart = runStart_;
            size_t c = 0;
            for (int64_t k = 0; k < inRun; ++k) {
                sum += static_cast<double>(minElev_[static_cast<size_t>(stepStart + cells.Offset[c])]);
                if (++c == static_cast<size_t>(cells.N)) {
                    c = 0;
                    stepStart += cells.Step();
                }
            }
        }
        for (int64_t k = inRun; k < n; ++k) sum += static_cast<double>(minElev_[FetchCells[static_cast<size_t>(k)]]);
        return -sum / static_cast<double>(n);
    }

    void CalculateWavePower(int32_t WD)
    {
        const TFetchDirection& dir = FetchDirections[static_cast<size_t>(WD - 1)];
        const TSubSite& SubS = *SubS_;
        const double TotIP = CalcTotIP(dir);
        const double AvgDepthMTL = AverageDepth();
        const double QTU = SubS.GTideRange / 4;
        double TotalPower = 0;
        const double Fetch = ThisFetch * 1000;  // m
        const auto& rose = sim_.WindRose[static_cast<size_t>(WD - 1)];
        for (size_t WS = 0; WS < rose.size(); ++WS) {
            const double share = rose[WS];
            if (!(share > 0)) continue;
            const double U = WindClassSpeeds[WS];
            // The fetch's terms of the growth, once for the five tide levels.
            std::optional<TFetchGrowth> growth;
            for (int32_t Tides = 1; Tides <= 5; ++Tides) {
                const double WaterLevel = (Tides - 3) * QTU;
                const double AvgDepth = AvgDepthMTL + WaterLevel;
                if (!(AvgDepth > 0)) continue;
                // Water standing above the marsh does not attack its edge.
                if (!(MarshElev >= WaterLevel)) continue;
                if (!growth) growth = FetchGrowth(U, Fetch);
                const double Pw = WavePower(U, AvgDepth, *growth);
                // The share is in percent, spread over the five tide levels.
                const double Pi_W = Pw * TotIP * share / 500;
                TotalPower += Pi_W;
                PowerArray[static_cast<size_t>(WD - 1)] += Pi_W;
            }
        }
        cell_->Pw = static_cast<float>(cell_->Pw + TotalPower);
    }

    const TQUELM_Simulation& sim_;
    std::array<TStepCells, 16> stepCells_{};
    // Per direction, the direction whose table of run fetches it reads.
    std::array<size_t, 16> fetchTable_{};
    std::array<std::vector<double>, 16> fetchTables_;
    const uint8_t* flags_;
    const TFetchGrid grid_;
    const uint8_t* facts_;
    const float* minElev_;
    const int32_t rows_, cols_;
    const double scale_;
    const int64_t depthSlots_;
    std::vector<TErosionSpread>& spreads_;

    // The cell under way.
    int32_t EC_ = 0, ER_ = 0;
    CompressedCell* cell_ = nullptr;
    const TSubSite* SubS_ = nullptr;
    bool wave_ = false, depths_ = false, erodible_ = false;
    double MarshElev = 999, MarshWidth = 0;
    std::array<double, 16> PowerArray{};
    const TFetchRuns* runs_ = nullptr;
    int64_t walk_ = 0;
    // The walk under way: the cells of the steps of its run (none without
    // runs), from runStart_ by runStep_, and whether OverOcean covers them.
    const TStepCells* runStep_ = nullptr;
    int64_t runStart_ = 0, runCells_ = 0;
    bool overKnown_ = true;
    double ThisFetch = 0;
    int32_t CurrX = 0, CurrY = 0;
    bool OverOcean = false;
    // The first depthSlots_ water cells of the walk, as indices into minElev_.
    std::vector<size_t> FetchCells;
    int64_t FetchIndex = -1;
};

}  // namespace

bool TQUELM_Simulation::CalculateMaxFetch(int32_t StartRow, int32_t EndRow, trunthread* PRunThread, double& LMaxEw)
{
    TWaterPassState& pass = PreparedWaterPass(true, "fetch");
    std::optional<TBandProgress> progress;
    if (PRunThread)
        progress.emplace(*PRunThread, "Calculating Max Fetch (" + std::to_string(CPUs) + " CPUs) ", StartRow, EndRow);
    return FetchRows(StartRow, EndRow, LMaxEw, pass.Spreads.front(), [&](int32_t ER) {
        if (progress) return progress->AtRow(ER);
        const bool go =
            ProgForm().Update2Gages(static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100)), 0);
        ProgForm().ProgressLabel.Caption = "Calculating Max Fetch";
        return go;
    });
}

bool TQUELM_Simulation::FetchRows(int32_t StartRow, int32_t EndRow, double& LMaxEw,
                                  std::vector<TErosionSpread>& Spreads, const std::function<bool(int32_t Row)>& AtRow)
{
    const TWaterPassState& pass = PreparedWaterPass(true, "fetch");
    TFetchWalk walk(*this, pass, Spreads);
    const int64_t cols = Site.RunCols;
    const bool level2 = OptimizeLevel > 1;
    const TFetchRuns* runs = pass.Runs.Ready ? &pass.Runs : nullptr;
    CompressedCell copy;
    const int64_t capacity = StoreCapacity();
    // Without the fetch words, a cell no walk starts from changes only when
    // its facts say so.
    const bool skipEights = runs && !level2;
    const uint8_t* const flags = BMatrix.data();
    const uint8_t* const facts = pass.Facts.Data();
    const auto LeftAlone = [&](size_t i) {
        constexpr uint64_t bytes = 0x0101010101010101ULL;
        const auto eight = [](const uint8_t* at) {
            uint64_t word = 0;
            std::memcpy(&word, at, sizeof word);
            return word;
        };
        const uint64_t f = eight(facts + i);
        const uint64_t water = eight(flags + i) & eight(flags + i - 1) & eight(flags + i + 1) &
                               eight(flags + i - cols) & eight(flags + i + cols);
        static_assert(FactNoFetch == MostlyWater && FactNoWave << 1 == MostlyWater);
        return ((f | ((f << 1) & water)) & (bytes * FactNoFetch)) == bytes * FactNoFetch;
    };
    for (int32_t ER = StartRow; ER <= EndRow; ++ER) {
        if (!AtRow(ER)) return false;
        // The walk cells of the row are numbered in the order of the sweep.
        int64_t walkCell = runs ? runs->RowStart[static_cast<size_t>(ER)] : 0;
        const int64_t rowEnd = runs ? runs->RowStart[static_cast<size_t>(ER) + 1] : 0;
        // A tracked cell is changed in its record, which only this row's
        // worker touches now; the others go through RetA and SetA. Most
        // cells are left as they are: a cell's entry is read only when the
        // pass changes it.
        const int32_t* const codes = StoreRowCodes(ER);
        const bool inner = ER >= 1 && ER < Site.RunRows - 1;
        for (int32_t EC = 0; EC < cols; ++EC) {
            const size_t i = static_cast<size_t>(ER * cols + EC);
            // Eight cells at once, inside the border and before the next walk
            // cell, when the pass leaves all of them as they are: each has no
            // fetch and no wave power, or no wave power and open water on
            // its four sides.
            if (skipEights && inner && EC >= 1) {
                const int64_t nextWalk = walkCell < rowEnd ? runs->Cols[static_cast<size_t>(walkCell)] : cols;
                if (EC + 8 <= std::min<int64_t>(nextWalk, cols - 1) && LeftAlone(i)) {
                    EC += 7;
                    continue;
                }
            }
            CompressedCell* stored = nullptr;
            const auto fetchCell = [&]() -> CompressedCell& {
                const int32_t code = codes ? LoadStoreCode(codes[EC]) : -1;
                if (code >= 0 && code < capacity) stored = &StoredCell(code);
                if (stored) return *stored;
                RetA(ER, EC, copy);
                return copy;
            };
            const auto storeCell = [&] {
                if (!stored) SetA(ER, EC, copy);
            };
            // The swept runs list the cells the walks start from; any other
            // is in the middle of water or landlocked.
            bool middle = false, landlocked = false;
            if (runs) {
                const bool walks = walkCell < rowEnd && runs->Cols[static_cast<size_t>(walkCell)] == EC;
                middle = !walks && walk.MiddleOfWater(EC, ER);
                landlocked = !walks && !middle;
            } else {
                middle = walk.MiddleOfWater(EC, ER);
                landlocked = !middle && walk.Landlocked(EC, ER);
            }
            // Cells far from any shore are the most; their values are known
            // from the flag phase, which saw each cell as it stands now.
            if (middle) {
                // No wave power of its own; whatever an earlier step spread
                // into it is gone too, so it never builds up.
                if (pass.Facts[i] & FactNoWave) continue;
                CompressedCell& cell = fetchCell();
                cell.Pw = 0;
                cell.WPErosion = 0;
                storeCell();
                continue;
            }
            if (landlocked) {
                // What the walks would give, without walking: nothing.
                if (level2) MaxFetchArr[i] = 0;
                LMaxEw = std::max(LMaxEw, 0.0);
                if (pass.Facts[i] & FactNoFetch) continue;
                CompressedCell& cell = fetchCell();
                cell.MaxFetch = 0;
                cell.Pw = 0;
                cell.WPErosion = 0;
                storeCell();
                continue;
            }
            CompressedCell& cell = fetchCell();
            const TSubSite& SubS = Site.GetSubSite(EC, ER, cell);
            walk.Compute(EC, ER, cell, SubS, runs, walkCell++);
            if (level2)
                MaxFetchArr[i] = cell.MaxFetch > 65.5 ? MaxFetchWord : static_cast<uint16_t>(Round(cell.MaxFetch * 1000.0));
            cell.WPErosion = static_cast<float>(cell.Pw * SubS.WE_Alpha);
            storeCell();
            LMaxEw = std::max(LMaxEw, static_cast<double>(cell.WPErosion));
            const double ToDistrib = static_cast<double>(cell.WPErosion) * SubS.DeltaT - walk.ErodibleWidth();
            if (ToDistrib > 0) walk.DistributeWPErosion(EC, ER, cell.Pw, ToDistrib);
        }
        if (runs && walkCell != rowEnd)
            throw QuelmError("Internal error: the fetch walks of row " + std::to_string(ER + 1) +
                             " differ from its swept runs.");
    }
    return true;
}

namespace {

// The run of a walk cell along its row (direction d, DY == 0): the open-water
// cells from the one its first step ends on to the first that is not, or to
// the map's edge, at most MaxRun. The walk cells of the row are taken from
// the one nearest where the steps go, so that a cell's run ends where it
// meets the run of the walk cell before it: no cell of the row is read twice.
void RowRuns(const TFetchGrid& grid, int32_t DX, int32_t R, uint16_t MaxRun, const TFetchRuns& Runs, uint16_t* steps)
{
    const uint8_t* const flags = grid.Flags + int64_t{R} * grid.Cols;
    const int64_t cols = grid.Cols;
    const auto first = static_cast<size_t>(Runs.RowStart[static_cast<size_t>(R)]);
    const auto last = static_cast<size_t>(Runs.RowStart[static_cast<size_t>(R) + 1]);
    if (first == last) return;
    // Eight cells at a time while they are all open water.
    constexpr uint64_t allWater = 0x0101010101010101ULL * MostlyWater;
    const auto eightWater = [&](int64_t from) {
        uint64_t word = 0;
        std::memcpy(&word, flags + from, sizeof word);
        return (word & allWater) == allWater;
    };
    const auto save = [&](size_t w, int64_t cells) {
        steps[w] = static_cast<uint16_t>(std::min<int64_t>(cells, MaxRun));
    };
    if (DX > 0) {
        // East: the cells from x + 1 on; the cell met first is the next walk
        // cell's first step, whose end is known.
        int64_t knownFrom = cols, knownEnd = cols;
        for (size_t w = last; w-- > first;) {
            const int64_t from = Runs.Cols[w] + 1;
            int64_t p = from;
            while (p + 8 <= knownFrom && eightWater(p)) p += 8;
            while (p < knownFrom && (flags[p] & MostlyWater)) ++p;
            const int64_t end = p == knownFrom ? knownEnd : p;
            save(w, end - from);
            knownFrom = from;
            knownEnd = end;
        }
    } else {
        // West: the cells from x - 1 down.
        int64_t knownFrom = -1, knownEnd = -1;
        for (size_t w = first; w < last; ++w) {
            const int64_t from = int64_t{Runs.Cols[w]} - 1;
            int64_t p = from;
            while (p - 8 >= knownFrom && eightWater(p - 7)) p -= 8;
            while (p > knownFrom && (flags[p] & MostlyWater)) --p;
            const int64_t end = p == knownFrom ? knownEnd : p;
            save(w, from - end);
            knownFrom = from;
            knownEnd = end;
        }
    }
}

// The runs of direction d (0..15, DY != 0), row after row away from where its
// steps go, each row from the one its steps reach: a cell's run is one more
// than that of the cell its step ends on, when the step is clear. Each row's
// values then go to its walk cells.
class TRowSweep {
public:
    TRowSweep(const TFetchGrid& grid, size_t d, uint16_t MaxRun, TFetchRuns& Runs)
        : grid_(grid),
          DX_(FetchDirections[d].DX),
          DY_(FetchDirections[d].DY),
          maxRun_(MaxRun),
          cells_(FetchDirections[d], grid.Cols),
          runs_(Runs),
          steps_(Runs.Steps.data() + static_cast<int64_t>(d) * Runs.Walks()),
          // Columns whose step ends inside the grid; every cell it tests
          // lies between its start and its end.
          xLo_(std::min<int64_t>(grid.Cols, std::max(0, -DX_))),
          xHi_(std::max(xLo_, std::min<int64_t>(grid.Cols, grid.Cols - DX_)))
    {
        for (auto& row : ring_) row.assign(static_cast<size_t>(grid.Cols), 0);
    }

    // Whether the rows go from the last up.
    bool Upwards() const { return DY_ > 0; }

    // Row R, once the rows its steps reach are done.
    void Row(int32_t R)
    {
        const int64_t cols = grid_.Cols;
        uint16_t* const run = ring_[static_cast<size_t>(R % 3)].data();
        const int32_t to = R + DY_;
        // Steps that end outside the grid are not clear.
        std::fill(run, run + xLo_, uint16_t{0});
        std::fill(run + xHi_, run + cols, uint16_t{0});
        if (to < 0 || to >= grid_.Rows) std::fill(run, run + cols, uint16_t{0});
        else {
            const uint8_t* const flags = grid_.Flags;
            const int64_t at = int64_t{R} * cols;
            const int64_t a = at + cells_.Offset[0];
            const int64_t b = at + cells_.Offset[static_cast<size_t>(cells_.N > 1 ? 1 : 0)];
            const int64_t c = at + cells_.Offset[static_cast<size_t>(cells_.N - 1)];
            const uint16_t* const ahead = ring_[static_cast<size_t>(to % 3)].data();
            const uint16_t maxRun = maxRun_;
            const int32_t DX = DX_;
            for (int64_t x = xLo_; x < xHi_; ++x) {
                const uint16_t next = ahead[x + DX];
                run[x] = (flags[a + x] & flags[b + x] & flags[c + x] & MostlyWater)
                             ? static_cast<uint16_t>(next + (next != maxRun))
                             : uint16_t{0};
            }
        }
        const auto first = static_cast<size_t>(runs_.RowStart[static_cast<size_t>(R)]);
        const auto last = static_cast<size_t>(runs_.RowStart[static_cast<size_t>(R) + 1]);
        for (size_t w = first; w < last; ++w) steps_[w] = run[runs_.Cols[w]];
    }

private:
    const TFetchGrid& grid_;
    const int32_t DX_, DY_;
    const uint16_t maxRun_;
    const TStepCells cells_;
    TFetchRuns& runs_;
    uint16_t* const steps_;
    const int64_t xLo_, xHi_;
    // Three rows of runs, by row modulo 3: the row under way and the rows
    // one and two rows on, which its steps reach.
    std::array<std::vector<uint16_t>, 3> ring_;
};

// The runs of the directions Ds, whose steps all go up or all go down the
// rows, in one pass over the rows: each row's flags are read once for all.
// Along the rows (DY == 0), only the walk cells' runs are found (RowRuns).
void SweepDirections(const TFetchGrid& grid, const std::vector<size_t>& Ds, uint16_t MaxRun, TFetchRuns& Runs)
{
    std::vector<TRowSweep> sweeps;
    sweeps.reserve(Ds.size());
    for (const size_t d : Ds) {
        const TFetchDirection& dir = FetchDirections[d];
        if (dir.DY != 0) {
            sweeps.emplace_back(grid, d, MaxRun, Runs);
            continue;
        }
        uint16_t* const steps = Runs.Steps.data() + static_cast<int64_t>(d) * Runs.Walks();
        for (int32_t R = 0; R < grid.Rows; ++R) RowRuns(grid, dir.DX, R, MaxRun, Runs, steps);
    }
    if (sweeps.empty()) return;
    const bool up = sweeps.front().Upwards();
    for (const TRowSweep& s : sweeps)
        if (s.Upwards() != up) throw QuelmError("Internal error: fetch directions swept together go opposite ways.");
    for (int32_t k = 0; k < grid.Rows; ++k)
        for (TRowSweep& s : sweeps) s.Row(up ? grid.Rows - 1 - k : k);
}

}  // namespace

void SweepFetchRuns(const std::vector<uint8_t>& Flags, int32_t Rows, int32_t Cols, int32_t Threads, TFetchRuns& Runs,
                    uint16_t MaxRun)
{
    Runs.Ready = false;
    const int64_t cells = int64_t{Rows} * Cols;
    if (cells <= 0 || static_cast<int64_t>(Flags.size()) < cells || MaxRun < 1)
        throw QuelmError("Internal error: the fetch runs were swept without the water flags, or with no room for a run.");
    const TFetchGrid grid{Flags.data(), Rows, Cols};
    // The walk cells, found by blocks of rows, then listed in row order.
    constexpr int32_t BlockRows = 64;
    const int64_t blocks = (Rows + BlockRows - 1) / BlockRows;
    Runs.RowStart.assign(static_cast<size_t>(Rows) + 1, 0);
    std::vector<std::vector<int32_t>> blockCols(static_cast<size_t>(blocks));
    ForEachShared(blocks, Threads, [&](int64_t b) {
        std::vector<uint8_t> walks(static_cast<size_t>(Cols));
        std::vector<int32_t>& found = blockCols[static_cast<size_t>(b)];
        const auto R0 = static_cast<int32_t>(b * BlockRows);
        for (int32_t R = R0; R < std::min(Rows, R0 + BlockRows); ++R) {
            grid.WalksOfRow(R, walks.data());
            const size_t before = found.size();
            // Most cells are not walk cells: eight at a time.
            int32_t C = 0;
            for (; C + 8 <= Cols; C += 8) {
                uint64_t eight = 0;
                std::memcpy(&eight, walks.data() + C, sizeof eight);
                if (eight == 0) continue;
                for (int32_t k = C; k < C + 8; ++k)
                    if (walks[static_cast<size_t>(k)]) found.push_back(k);
            }
            for (; C < Cols; ++C)
                if (walks[static_cast<size_t>(C)]) found.push_back(C);
            Runs.RowStart[static_cast<size_t>(R) + 1] = static_cast<int64_t>(found.size() - before);
        }
    });
    for (size_t R = 0; R < static_cast<size_t>(Rows); ++R) Runs.RowStart[R + 1] += Runs.RowStart[R];
    Runs.Cols.resize(static_cast<size_t>(Runs.RowStart.back()));
    for (int64_t b = 0; b < blocks; ++b) {
        const std::vector<int32_t>& found = blockCols[static_cast<size_t>(b)];
        std::copy(found.begin(), found.end(),
                  Runs.Cols.begin() + Runs.RowStart[static_cast<size_t>(b * BlockRows)]);
    }
    Runs.Steps.resize(Runs.Cols.size() * FetchDirections.size());
    // The directions are independent. Two whose steps go the same way down
    // or up the rows share a pass over the flags: eight such tasks, then the
    // two along the rows, which cost little.
    std::vector<std::vector<size_t>> tasks;
    for (const bool up : {false, true}) {
        std::vector<size_t> ways;
        for (size_t d = 0; d < FetchDirections.size(); ++d)
            if (FetchDirections[d].DY != 0 && (FetchDirections[d].DY > 0) == up) ways.push_back(d);
        for (size_t k = 0; k < ways.size(); k += 2)
            tasks.push_back(k + 1 < ways.size() ? std::vector<size_t>{ways[k], ways[k + 1]} : std::vector<size_t>{ways[k]});
    }
    for (size_t d = 0; d < FetchDirections.size(); ++d)
        if (FetchDirections[d].DY == 0) tasks.push_back({d});
    if (!Runs.Cols.empty())
        ForEachTaken(static_cast<int64_t>(tasks.size()), Threads,
                     [&](int64_t t) { SweepDirections(grid, tasks[static_cast<size_t>(t)], MaxRun, Runs); });
    Runs.Ready = true;
}

}  // namespace quelm

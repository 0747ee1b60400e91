// Connectivity and inundation frequency: which low cells the sea can reach.
//
// A scan over the run grid classes each cell against a water elevation (the
// subsite's salt elevation, or one of its five inundation elevations), and
// every low cell it meets starts a flood fill over the low cells around it;
// the whole fill is connected (3) when it touches saline open water, else not
// (4). The inundation-frequency classes nest five such passes, from the
// highest level down, each examining only the cells connected at the level
// above; storm-surge rasters may stand in for the two highest.
//
// Reads: every cell (elevation, slope, dike flags, categories), the subsites'
// levels, the storm-surge arrays. Writes: the code map it is given
// (Connect_Arr, Inund_Arr). Each call reads the cells once into small arrays
// (9 bytes a cell, 11 with subsites), on the worker threads when there are
// several, each writing the entries of its own rows; the scans and fills
// then run on the main thread over those arrays. The fill keeps its points
// on explicit stacks and marks a cell when it pushes it, so each cell is
// pushed at most once: memory is bounded by the grid, whatever the shape of
// the flooded area.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/point_stack.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "engine/cell_classes.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// The classes of the connectivity codes; see Connect_Arr.
enum ConnectCode : uint8_t {
    Unexamined = 1,
    AboveWater = 2,
    Connected = 3,
    NotConnected = 4,
    Filling = 6,
    Diked = 7,
    SalineWater = 8,
    Blank = 9,
};

bool ProgressAtRow(int32_t Row, int32_t Rows)
{
    return ProgForm().Update2Gages(static_cast<int>(Trunc(static_cast<double>(Row) / Rows * 100)), 0);
}

// What the passes need of each run cell, read once per call from the cell
// store (on the workers when there are several), so that the fills and the
// nested levels of the inundation frequency walk small arrays.
enum CellKind : uint8_t {
    KindDikeBarrier = 1,  // a dike stops the water: ProtDikes (and, for elevation dikes, no crest)
    KindBlank = 2,        // the widest slot holds no category
    KindSaline = 4,       // saline open water
    KindElevDike = 8,     // ProtDikes and ElevDikes: marked 7 where the water stays below it
    KindOpenWater = 16,   // open water, which takes no storm class
};
struct TConnectFacts {
    std::vector<double> Elev;         // the minimum elevation, or that at the cell's centre
    std::vector<uint8_t> Kind;        // CellKind flags
    std::vector<int16_t> SubSiteNum;  // the cell's parameter set; empty without subsites
};

bool ReadFacts(TQUELM_Simulation& sim, TConnectFacts& f)
{
    const TSite& site = sim.Site;
    const int32_t rows = site.RunRows, cols = site.RunCols;
    const auto cells = static_cast<size_t>(std::max<int64_t>(int64_t{rows} * cols, 0));
    f.Elev.resize(cells);
    f.Kind.resize(cells);
    f.SubSiteNum.assign(site.NSubSites() > 0 ? cells : 0, 0);
    const double halfSlope = sim.ConnectMinElev == 0 ? site.RunScale * 0.5 : 0;
    const bool classic = sim.ClassicDike;
    const std::string caption = "Checking Connectivity :";
    const auto task = [&](int32_t StR, int32_t EnR, trunthread* worker) {
        std::optional<TBandProgress> progress;
        if (worker) progress.emplace(*worker, caption, StR, EnR);
        CompressedCell cell;
        for (int32_t er = StR; er <= EnR; ++er) {
            if (progress ? !progress->AtRow(er) : !ProgressAtRow(er, rows)) return false;
            for (int32_t ec = 0; ec < cols; ++ec) {
                const auto i = static_cast<size_t>(int64_t{er} * cols + ec);
                sim.RetA(er, ec, cell);
                f.Elev[i] = GetMinElev(cell) + halfSlope * cell.TanSlope;
                uint8_t kind = 0;
                if (classic ? cell.ProtDikes : cell.ProtDikes && !cell.ElevDikes) kind |= KindDikeBarrier;
                if (GetCellCat(cell) == NoCategory) kind |= KindBlank;
                if (ISOpenWater(sim.Categories, cell)) {
                    kind |= KindOpenWater;
                    if (IsSalineWater(sim.Categories, cell)) kind |= KindSaline;
                }
                if (cell.ProtDikes && cell.ElevDikes) kind |= KindElevDike;
                f.Kind[i] = kind;
                if (!f.SubSiteNum.empty()) f.SubSiteNum[i] = static_cast<int16_t>(site.GetSubSiteNum(ec, er, cell));
            }
        }
        return true;
    };
    ProgForm().ProgressLabel.Caption = caption;
    ProgForm().HaltButtonVisible = true;
    if (sim.CPUs < 2) return task(0, rows - 1, nullptr);
    return RunBandPass(rows, sim.CPUs, caption, task);
}

// One pass of the classification against water elevation ElevType (-1 the
// salt elevation, 0..4 H1..H5) over the cells still at 1.
bool ConnectivityPass(const TQUELM_Simulation& sim, const TConnectFacts& f, MapBoolean& PArr, bool ClearArr,
                      int32_t ElevType)
{
    if (ElevType < -1 || ElevType > 4)
        throw RangeError("Range check error: water elevation " + std::to_string(ElevType) +
                         " is none of -1 (salt elevation) and 0 to 4 (H1 to H5).");
    const TSite& site = sim.Site;
    const auto levelOf = [ElevType](const TSubSite& ss) {
        return ElevType < 0 ? ss.SaltElev : ss.InundElev[static_cast<size_t>(ElevType)];
    };
    std::vector<double> levels{levelOf(site.GlobalSite)};
    for (int32_t n = 0; n < site.NSubSites(); ++n) levels.push_back(levelOf(site.SubSite(n)));
    // Strictly below the water elevation of the cell's subsite.
    const auto below = [&](size_t i) {
        const size_t n = f.SubSiteNum.empty() ? 0 : static_cast<size_t>(f.SubSiteNum[i]);
        if (n >= levels.size()) throw RangeError("Range check error: subsite " + std::to_string(n) + " of a cell");
        return f.Elev[i] < levels[n];
    };
    const auto aboveCode = [&](size_t i) { return f.Kind[i] & KindElevDike ? Diked : AboveWater; };

    const int32_t rows = site.RunRows, cols = site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    if (static_cast<int64_t>(f.Kind.size()) != cells)
        throw RangeError("Range check error: the connectivity facts were read for another grid.");
    // A map of another grid (or none yet) starts afresh.
    if (static_cast<int64_t>(PArr.size()) != cells) PArr.assign(static_cast<size_t>(cells), Unexamined);
    else if (ClearArr) std::fill(PArr.begin(), PArr.end(), Unexamined);
    uint8_t* const code = PArr.data();
    const auto at = [cols](int64_t x, int64_t y) { return static_cast<size_t>(y * cols + x); };

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Checking Connectivity :";
    prog.HaltButtonVisible = true;

    TPointStack Stack, Stack2;  // the cells still to spread from; the cells the fill has taken
    const bool eight = sim.ConnectNearEight == 1;
    static constexpr int32_t dx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int32_t dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};

    // One fill from a low cell the scan found: every neighbour is classed when
    // first met, and only low cells join (code 6) and are pushed.
    const auto CONNECT_CHECK = [&](int32_t fx, int32_t fy) {
        uint8_t fillResult = NotConnected;
        code[at(fx, fy)] = Filling;
        Stack.Push({fx, fy});
        Stack2.Push({fx, fy});
        for (TPoint p = Stack.Pop(); p.X != -99; p = Stack.Pop()) {
            for (int32_t d = 0; d < (eight ? 8 : 4); ++d) {
                const int32_t X = p.X + dx[d], Y = p.Y + dy[d];
                if (X < 0 || X >= cols || Y < 0 || Y >= rows) continue;
                const size_t i = at(X, Y);
                uint8_t& c = code[i];
                if (c == SalineWater) fillResult = Connected;
                if (c != Unexamined) continue;
                const uint8_t kind = f.Kind[i];
                // A dike stops the water and stays unexamined until the scan reaches it.
                if (kind & KindDikeBarrier) continue;
                if (kind & KindSaline) {
                    fillResult = Connected;
                    c = SalineWater;
                } else if (!below(i)) {
                    c = aboveCode(i);
                } else if (kind & KindBlank) {
                    c = Blank;
                } else {
                    c = Filling;
                    Stack.Push({X, Y});
                    Stack2.Push({X, Y});
                }
            }
        }
        for (TPoint p = Stack2.Pop(); p.X != -99; p = Stack2.Pop()) code[at(p.X, p.Y)] = fillResult;
    };

    for (int32_t er = 0; er < rows; ++er) {
        if (!ProgressAtRow(er, rows)) return false;
        for (int32_t ec = 0; ec < cols; ++ec) {
            const size_t i = at(ec, er);
            uint8_t& c = code[i];
            if (c != Unexamined) continue;
            const uint8_t kind = f.Kind[i];
            if (kind & KindDikeBarrier) c = Diked;
            else if (kind & KindBlank) c = Blank;
            else if (kind & KindSaline) c = SalineWater;
            else if (below(i)) CONNECT_CHECK(ec, er);
            else c = aboveCode(i);
        }
    }
    return true;
}

// Marks in PTA the cells below the level of storm Ri at the current sea level.
bool StormPass(TQUELM_Simulation& sim, const TConnectFacts& f, int32_t Ri, MapBoolean& PTA)
{
    if (Ri < 1 || Ri > 2) throw RangeError("Range check error: storm return interval " + std::to_string(Ri));
    const auto ri = static_cast<size_t>(Ri - 1);
    const uint8_t mark = Ri == 2 ? 150 : 120;
    const TSubSite& global = sim.Site.GlobalSite;
    const double SLR = global.NewSL - global.T0SLR;
    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Calculating Storm Surge";
    prog.HaltButtonVisible = true;
    prog.Show();

    const int32_t rows = sim.Site.RunRows, cols = sim.Site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    if (cells > 0) {
        CheckCellArray(PTA, cells - 1, "the inundation classes");
        CheckCellArray(sim.SSRasters[ri][0], cells - 1, "the storm-surge levels");
        CheckCellArray(f.Kind, cells - 1, "the connectivity facts");
    }
    // The second slot counts once a raster of the series was read into it.
    const MapWord& slot1 = sim.SSRasters[ri][0];
    const MapWord& slot2 = sim.SSRasters[ri][1];
    const auto& ssSLR = sim.SS_SLR[ri];
    const bool stepped = !(SLR < 1e-6) && sim.SS_Raster_SLR[ri];
    const bool haveSlot2 = ssSLR[1] >= 0 && static_cast<int64_t>(slot2.size()) >= cells;
    for (int32_t ER = 0; ER < rows; ++ER) {
        if (!ProgressAtRow(ER, rows)) return false;
        for (int32_t EC = 0; EC < cols; ++EC) {
            const auto p = static_cast<size_t>(static_cast<int64_t>(ER) * cols + EC);
            const double CellElev = f.Elev[p];
            if (!(CellElev < 20) || (f.Kind[p] & KindOpenWater)) continue;
            double StormElev = -10;
            if (!stepped) {
                StormElev = WordToFloat(slot1[p]);
            } else {
                const double Val1 = WordToFloat(slot1[p]);
                const double Val2 = haveSlot2 ? WordToFloat(slot2[p]) : -10;
                const bool has1 = Val1 > -9.99, has2 = Val2 > -9.99;
                if (has1 && has2)
                    StormElev = LinearInterpolate(Val1, Val2, ssSLR[0], ssSLR[1], SLR, true) - SLR;
                else if (has1)
                    StormElev = Val1 - ssSLR[0];
                else if (has2)
                    StormElev = Val2 - ssSLR[1];
            }
            if (StormElev > CellElev) PTA[p] = mark;
        }
    }
    return true;
}

}  // namespace

bool TQUELM_Simulation::Calc_Inund_Connectivity() { return Calc_Inund_Connectivity(Connect_Arr, true, -1); }

bool TQUELM_Simulation::Calc_Inund_Connectivity(MapBoolean& PArr, bool ClearArr, int32_t ElevType)
{
    TConnectFacts facts;
    return ReadFacts(*this, facts) && ConnectivityPass(*this, facts, PArr, ClearArr, ElevType);
}

bool TQUELM_Simulation::CalcSSRaster(int32_t Ri, MapBoolean& PTA)
{
    TConnectFacts facts;
    return ReadFacts(*this, facts) && StormPass(*this, facts, Ri, PTA);
}

bool TQUELM_Simulation::Calc_Inund_Freq()
{
    Inund_Arr.clear();
    // The cells do not change between the levels: read once for all of them.
    TConnectFacts facts;
    if (!ReadFacts(*this, facts)) return false;
    const auto level = [&](bool ClearArr, int32_t ElevType) {
        return ConnectivityPass(*this, facts, Inund_Arr, ClearArr, ElevType);
    };
    const int64_t cells = static_cast<int64_t>(Site.RunRows) * Site.RunCols;
    MapBoolean Tmp(static_cast<size_t>(std::max<int64_t>(cells, 0)), 0);
    const size_t n = Tmp.size();
    bool Result = true;

    // 150: the 100-year storm, or H5.
    if (UseSSRaster[1]) {
        Result = StormPass(*this, facts, 2, Tmp);
    } else {
        Result = level(true, 4);
        for (size_t i = 0; i < n && i < Inund_Arr.size(); ++i) {
            Tmp[i] = Inund_Arr[i];
            if (Inund_Arr[i] == Connected) {
                Tmp[i] = 150;
                Inund_Arr[i] = Unexamined;
            }
        }
    }
    // 120 and 90: the cells connected at the level above are examined again;
    // the others keep the class or code they have.
    const auto nextLevel = [&](uint8_t cls, int32_t ElevType) {
        Result = level(Inund_Arr.empty(), ElevType);
        if (!Result) return;
        for (size_t i = 0; i < n; ++i) {
            uint8_t& c = Inund_Arr[i];
            if (c == Connected) Tmp[i] = cls;
            if (Tmp[i] < cls) Tmp[i] = c;
            if (c == Connected) c = Unexamined;
        }
    };
    if (Result) {
        if (UseSSRaster[0]) Result = StormPass(*this, facts, 1, Tmp);
        else nextLevel(120, 3);
    }
    if (Result) nextLevel(90, 2);
    // 60 and 30.
    if (Result) {
        Result = level(false, 1);
        if (Result)
            for (size_t i = 0; i < n; ++i)
                if (Inund_Arr[i] == Connected) {
                    Tmp[i] = 60;
                    Inund_Arr[i] = Unexamined;
                }
    }
    if (Result) {
        Result = level(false, 0);
        if (Result)
            for (size_t i = 0; i < n; ++i) {
                if (Inund_Arr[i] == Connected) Tmp[i] = 30;
                Inund_Arr[i] = Tmp[i];
            }
    }
    return Result;
}

}  // namespace quelm

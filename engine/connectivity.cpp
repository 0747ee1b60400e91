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
// (Connect_Arr, Inund_Arr). Main thread only. The fill keeps its points on
// explicit stacks and marks a cell when it pushes it, so each cell is pushed
// at most once: memory is bounded by the grid, whatever the shape of the
// flooded area.
#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/point_stack.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "engine/cell_classes.h"
#include "engine/simulation.h"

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

// The classification of one pass: the water elevation of every parameter set
// (0 the global subsite, n subsite n) and the cell tests.
class ConnectivityPass {
public:
    ConnectivityPass(TQUELM_Simulation& Sim, int32_t ElevType) : sim_(Sim), site_(Sim.Site)
    {
        if (ElevType < -1 || ElevType > 4)
            throw RangeError("Range check error: water elevation " + std::to_string(ElevType) +
                             " is none of -1 (salt elevation) and 0 to 4 (H1 to H5).");
        const auto levelOf = [ElevType](const TSubSite& ss) {
            return ElevType < 0 ? ss.SaltElev : ss.InundElev[static_cast<size_t>(ElevType)];
        };
        levels_.push_back(levelOf(site_.GlobalSite));
        for (int32_t n = 0; n < site_.NSubSites(); ++n) levels_.push_back(levelOf(site_.SubSite(n)));
        halfSlope_ = Sim.ConnectMinElev == 0 ? site_.RunScale * 0.5 : 0;
    }

    bool DikeBarrier(const CompressedCell& Cl) const
    {
        return sim_.ClassicDike ? Cl.ProtDikes : Cl.ProtDikes && !Cl.ElevDikes;
    }
    bool Saline(const CompressedCell& Cl) const { return IsSalineWater(sim_.Categories, Cl); }
    // The cell (its minimum elevation, or that at its centre) lies below the
    // water elevation of its subsite, strictly.
    bool BelowInundElev(CompressedCell& Cl, int32_t EC, int32_t ER) const
    {
        const int32_t n = site_.NSubSites() == 0 ? 0 : site_.GetSubSiteNum(EC, ER, Cl);
        const double Elev = GetMinElev(Cl) + halfSlope_ * Cl.TanSlope;
        return Elev < levels_[static_cast<size_t>(n)];
    }
    // The code of a cell the water does not reach: 2, or 7 for an elevation dike.
    static uint8_t AboveCode(const CompressedCell& Cl)
    {
        return Cl.ProtDikes && Cl.ElevDikes ? Diked : AboveWater;
    }

private:
    TQUELM_Simulation& sim_;
    const TSite& site_;
    std::vector<double> levels_;
    double halfSlope_ = 0;
};

}  // namespace

bool TQUELM_Simulation::Calc_Inund_Connectivity() { return Calc_Inund_Connectivity(Connect_Arr, true, -1); }

bool TQUELM_Simulation::Calc_Inund_Connectivity(MapBoolean& PArr, bool ClearArr, int32_t ElevType)
{
    const ConnectivityPass pass(*this, ElevType);
    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    // A map of another grid (or none yet) starts afresh.
    if (static_cast<int64_t>(PArr.size()) != cells) PArr.assign(static_cast<size_t>(cells), Unexamined);
    else if (ClearArr) std::fill(PArr.begin(), PArr.end(), Unexamined);
    uint8_t* const code = PArr.data();
    const auto at = [cols](int64_t x, int64_t y) { return y * cols + x; };

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Checking Connectivity :";
    prog.HaltButtonVisible = true;

    TPointStack Stack, Stack2;  // the cells still to spread from; the cells the fill has taken
    const bool eight = ConnectNearEight == 1;
    static constexpr int32_t dx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int32_t dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
    CompressedCell cell;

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
                uint8_t& c = code[at(X, Y)];
                if (c == SalineWater) fillResult = Connected;
                if (c != Unexamined) continue;
                RetA(Y, X, cell);
                // A dike stops the water and stays unexamined until the scan reaches it.
                if (pass.DikeBarrier(cell)) continue;
                if (pass.Saline(cell)) {
                    fillResult = Connected;
                    c = SalineWater;
                } else if (!pass.BelowInundElev(cell, X, Y)) {
                    c = ConnectivityPass::AboveCode(cell);
                } else if (GetCellCat(cell) == NoCategory) {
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
            uint8_t& c = code[at(ec, er)];
            if (c != Unexamined) continue;
            RetA(er, ec, cell);
            if (pass.DikeBarrier(cell)) c = Diked;
            else if (GetCellCat(cell) == NoCategory) c = Blank;
            else if (pass.Saline(cell)) c = SalineWater;
            else if (pass.BelowInundElev(cell, ec, er)) CONNECT_CHECK(ec, er);
            else c = ConnectivityPass::AboveCode(cell);
        }
    }
    return true;
}

bool TQUELM_Simulation::CalcSSRaster(int32_t Ri, MapBoolean& PTA)
{
    if (Ri < 1 || Ri > 2) throw RangeError("Range check error: storm return interval " + std::to_string(Ri));
    const auto ri = static_cast<size_t>(Ri - 1);
    const uint8_t mark = Ri == 2 ? 150 : 120;
    const double SLR = Site.GlobalSite.NewSL - Site.GlobalSite.T0SLR;
    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Calculating Storm Surge";
    prog.HaltButtonVisible = true;
    prog.Show();

    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    if (cells > 0) {
        CheckCellArray(PTA, cells - 1, "the inundation classes");
        CheckCellArray(SSRasters[ri][0], cells - 1, "the storm-surge levels");
    }
    // The second slot counts once a raster of the series was read into it.
    const MapWord& slot1 = SSRasters[ri][0];
    const MapWord& slot2 = SSRasters[ri][1];
    const bool stepped = !(SLR < 1e-6) && SS_Raster_SLR[ri];
    const bool haveSlot2 = SS_SLR[ri][1] >= 0 && static_cast<int64_t>(slot2.size()) >= cells;
    const double halfSlope = ConnectMinElev == 0 ? Site.RunScale * 0.5 : 0;
    CompressedCell cell;
    for (int32_t ER = 0; ER < rows; ++ER) {
        if (!ProgressAtRow(ER, rows)) return false;
        for (int32_t EC = 0; EC < cols; ++EC) {
            RetA(ER, EC, cell);
            const double CellElev = GetMinElev(cell) + halfSlope * cell.TanSlope;
            if (!(CellElev < 20) || ISOpenWater(cell)) continue;
            const auto p = static_cast<size_t>(static_cast<int64_t>(ER) * cols + EC);
            double StormElev = -10;
            if (!stepped) {
                StormElev = WordToFloat(slot1[p]);
            } else {
                const double Val1 = WordToFloat(slot1[p]);
                const double Val2 = haveSlot2 ? WordToFloat(slot2[p]) : -10;
                const bool has1 = Val1 > -9.99, has2 = Val2 > -9.99;
                if (has1 && has2)
                    StormElev = LinearInterpolate(Val1, Val2, SS_SLR[ri][0], SS_SLR[ri][1], SLR, true) - SLR;
                else if (has1)
                    StormElev = Val1 - SS_SLR[ri][0];
                else if (has2)
                    StormElev = Val2 - SS_SLR[ri][1];
            }
            if (StormElev > CellElev) PTA[p] = mark;
        }
    }
    return true;
}

bool TQUELM_Simulation::Calc_Inund_Freq()
{
    Inund_Arr.clear();
    const int64_t cells = static_cast<int64_t>(Site.RunRows) * Site.RunCols;
    MapBoolean Tmp(static_cast<size_t>(std::max<int64_t>(cells, 0)), 0);
    const size_t n = Tmp.size();
    bool Result = true;

    // 150: the 100-year storm, or H5.
    if (UseSSRaster[1]) {
        Result = CalcSSRaster(2, Tmp);
    } else {
        Result = Calc_Inund_Connectivity(Inund_Arr, true, 4);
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
        Result = Calc_Inund_Connectivity(Inund_Arr, Inund_Arr.empty(), ElevType);
        if (!Result) return;
        for (size_t i = 0; i < n; ++i) {
            uint8_t& c = Inund_Arr[i];
            if (c == Connected) Tmp[i] = cls;
            if (Tmp[i] < cls) Tmp[i] = c;
            if (c == Connected) c = Unexamined;
        }
    };
    if (Result) {
        if (UseSSRaster[0]) Result = CalcSSRaster(1, Tmp);
        else nextLevel(120, 3);
    }
    if (Result) nextLevel(90, 2);
    // 60 and 30.
    if (Result) {
        Result = Calc_Inund_Connectivity(Inund_Arr, false, 1);
        if (Result)
            for (size_t i = 0; i < n; ++i)
                if (Inund_Arr[i] == Connected) {
                    Tmp[i] = 60;
                    Inund_Arr[i] = Unexamined;
                }
    }
    if (Result) {
        Result = Calc_Inund_Connectivity(Inund_Arr, false, 0);
        if (Result)
            for (size_t i = 0; i < n; ++i) {
                if (Inund_Arr[i] == Connected) Tmp[i] = 30;
                Inund_Arr[i] = Tmp[i];
            }
    }
    return Result;
}

}  // namespace quelm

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
// several, each writing the entries of its own rows; each level then labels
// the regions of low cells band by band on the workers, joins them across
// the seams on the main thread, and classes the cells band by band again
// (see ConnectivityPass). Nothing recurses and nothing grows with the shape
// of the flooded area: memory is 4 bytes a cell more, plus a few per seam
// cell.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "engine/cell_classes.h"
#include "engine/pass_memory.h"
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

// The bands of rows the passes below share among the threads, none empty:
// one on one thread; with several, a few per thread, which the threads take
// as they get free (the low cells, and so the labelling's work, gather where
// the land is low, in some bands more than others).
std::vector<RowBand> WorkBands(const TQUELM_Simulation& sim)
{
    const int32_t workers = CappedWorkerCount(sim.CPUs);
    return TStripQueue(sim.Site.RunRows, workers, workers > 1 ? 4 : 1).Strips();
}

// Body(band) for every band, each band's rows one thread's.
template <typename Body>
void EachBand(const TQUELM_Simulation& sim, const std::vector<RowBand>& bands, const Body& body)
{
    ForEachTaken(static_cast<int64_t>(bands.size()), sim.CPUs,
                 [&](int64_t b) { body(bands[static_cast<size_t>(b)]); });
}

// What the passes need of each run cell, read once per step from the cell
// store (on the workers when there are several), so that the fills and the
// nested levels of the inundation frequency walk small arrays.
enum CellKind : uint8_t {
    KindDikeBarrier = 1,  // a dike stops the water: ProtDikes (and, for elevation dikes, no crest)
    KindBlank = 2,        // the widest slot holds no category
    KindSaline = 4,       // saline open water
    KindElevDike = 8,     // ProtDikes and ElevDikes: marked 7 where the water stays below it
    KindOpenWater = 16,   // open water, which takes no storm class
};
// The arrays are written whole, on the workers, before they are read, in
// memory taken for the step (see TPassMemory).
struct TConnectFacts {
    size_t Cells = 0;                  // the run cells they were read for
    bool SubSites = false;             // SubSiteNum was read
    TPassMemory<double> Elev;          // the minimum elevation, or that at the cell's centre
    TPassMemory<uint8_t> Kind;         // CellKind flags
    TPassMemory<int16_t> SubSiteNum;   // the cell's parameter set, with subsites
};
// The labels of the regions of low cells, one per cell, shared by the levels.
using TRegionLabels = TPassMemory<uint32_t>;

// Body(i) for every cell index of the run grid below Limit, band by band on
// the workers; each band's cells are one thread's.
template <typename Body>
void EachCell(const TQUELM_Simulation& sim, const std::vector<RowBand>& bands, size_t Limit, const Body& body)
{
    const auto cols = static_cast<size_t>(std::max(sim.Site.RunCols, 0));
    EachBand(sim, bands, [&](const RowBand& band) {
        const size_t first = std::min(static_cast<size_t>(band.StR) * cols, Limit);
        const size_t last = std::min((static_cast<size_t>(band.EnR) + 1) * cols, Limit);
        for (size_t i = first; i < last; ++i) body(i);
    });
}

bool ReadFacts(TQUELM_Simulation& sim, TConnectFacts& f)
{
    const TSite& site = sim.Site;
    const int32_t rows = site.RunRows, cols = site.RunCols;
    const auto cells = static_cast<size_t>(std::max<int64_t>(int64_t{rows} * cols, 0));
    // Every entry is written below.
    f.Cells = 0;
    f.Elev.Fit(cells);
    f.Kind.Fit(cells);
    f.SubSites = site.NSubSites() > 0;
    if (f.SubSites) f.SubSiteNum.Fit(cells);
    f.Cells = cells;
    const double halfSlope = sim.ConnectMinElev == 0 ? site.RunScale * 0.5 : 0;
    const bool classic = sim.ClassicDike;
    const std::string caption = "Checking Connectivity :";
    const auto task = [&](int32_t StR, int32_t EnR, trunthread* worker) {
        std::optional<TBandProgress> progress;
        if (worker) progress.emplace(*worker, caption, StR, EnR);
        CompressedCell copy;
        std::vector<const CompressedCell*> stored;
        for (int32_t er = StR; er <= EnR; ++er) {
            if (progress ? !progress->AtRow(er) : !ProgressAtRow(er, rows)) return false;
            // The records are read where they lie; only a cell the store
            // cannot show so is copied (or refused) by RetA.
            sim.StoredCells(er, stored);
            for (int32_t ec = 0; ec < cols; ++ec) {
                const auto i = static_cast<size_t>(int64_t{er} * cols + ec);
                const CompressedCell* at = stored[static_cast<size_t>(ec)];
                if (!at) {
                    sim.RetA(er, ec, copy);
                    at = &copy;
                }
                const CompressedCell& cell = *at;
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
                if (f.SubSites) f.SubSiteNum[i] = static_cast<int16_t>(site.CachedSubSiteNum(ec, er, cell));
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
//
// The codes are those of a scan in row order that starts a flood fill at
// each low cell it meets, the fill classing every neighbour of its cells
// when it first meets them. A cell's own facts decide its code, with two
// exceptions that depend on that order: a whole fill is connected (3) when
// one of its neighbours is, or becomes, saline water (8), else not (4); and
// a blank cell is classed by the fill (8, 2 or 7 as its facts say, or 9)
// when a fill reaches it before the scan does, which is when some fill next
// to it starts at a cell that comes earlier in row order, else 9 by the
// scan. Both are facts of the regions of low cells, not of the walk, so the
// pass finds the regions instead of walking them: each band of rows labels
// its own low cells on the workers (a union-find whose roots are the first
// cell of each region in row order), the main thread joins the labels
// across the band seams, and the bands then class their cells from the
// labels of their own cells and those of the rows next to them. Every cell
// gets the same code on any number of bands, and memory is 4 bytes a cell.
bool ConnectivityPass(const TQUELM_Simulation& sim, const TConnectFacts& f, MapBoolean& PArr, bool ClearArr,
                      int32_t ElevType, TRegionLabels& Parent)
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
        const size_t n = f.SubSites ? static_cast<size_t>(f.SubSiteNum[i]) : 0;
        if (n >= levels.size()) throw RangeError("Range check error: subsite " + std::to_string(n) + " of a cell");
        return f.Elev[i] < levels[n];
    };
    const auto aboveCode = [&](size_t i) { return f.Kind[i] & KindElevDike ? Diked : AboveWater; };

    const int32_t rows = site.RunRows, cols = site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    if (static_cast<int64_t>(f.Cells) != cells)
        throw RangeError("Range check error: the connectivity facts were read for another grid.");
    // The labels are cell numbers, with one value kept for "no low cell".
    constexpr uint32_t NotLow = UINT32_MAX;
    if (cells >= int64_t{NotLow})
        throw RangeError("Range check error: " + std::to_string(cells) + " cells are too many to label.");
    const std::vector<RowBand> bands = WorkBands(sim);
    // A map of another grid (or none yet) starts afresh.
    if (static_cast<int64_t>(PArr.size()) != cells) PArr.assign(static_cast<size_t>(cells), Unexamined);
    else if (ClearArr) EachCell(sim, bands, PArr.size(), [&PArr](size_t i) { PArr[i] = Unexamined; });
    uint8_t* const code = PArr.data();
    // Every label is written by the first stage before any is read.
    Parent.Fit(static_cast<size_t>(cells));
    uint32_t* const parent = Parent.Data();

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Checking Connectivity :";
    prog.HaltButtonVisible = true;
    // The progress moves by a quarter after each stage.
    const auto reached = [rows](int32_t quarters) {
        return rows == 0 || ProgressAtRow(static_cast<int32_t>(int64_t{rows} * quarters / 4), rows);
    };
    if (!reached(0)) return false;

    const bool eight = sim.ConnectNearEight == 1;
    const int32_t nears = eight ? 8 : 4;
    static constexpr int32_t dx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int32_t dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
    // The neighbours met before a cell in row order (west, north, and with
    // eight neighbours north-west and north-east).
    static constexpr int32_t px[4] = {-1, 0, -1, 1};
    static constexpr int32_t py[4] = {0, -1, -1, -1};
    const int32_t priors = eight ? 4 : 2;

    // Every parent precedes its child in row order, so the root of a region
    // is its first cell whatever order the unions come in.
    const auto find = [parent](uint32_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    const auto join = [&](uint32_t a, uint32_t b, std::vector<uint32_t>* linked) {
        const uint32_t ra = find(a), rb = find(b);
        if (ra == rb) return;
        parent[std::max(ra, rb)] = std::min(ra, rb);
        if (linked) linked->push_back(std::max(ra, rb));
    };

    const auto eachBand = [&](const auto& body) { EachBand(sim, bands, body); };

    // The low cells still to class, labelled by region within each band;
    // every label then names the band's root of its region.
    eachBand([&](const RowBand& band) {
        for (int32_t y = band.StR; y <= band.EnR; ++y)
            for (int32_t x = 0; x < cols; ++x) {
                const auto i = static_cast<uint32_t>(int64_t{y} * cols + x);
                const uint8_t kind = f.Kind[i];
                if (code[i] != Unexamined || (kind & (KindDikeBarrier | KindBlank | KindSaline)) || !below(i)) {
                    parent[i] = NotLow;
                    continue;
                }
                // The cell's root is kept at hand while it joins the regions
                // before it; the cell then points straight at it.
                uint32_t root = i;
                for (int32_t d = 0; d < priors; ++d) {
                    const int32_t X = x + px[d], Y = y + py[d];
                    if (X < 0 || X >= cols || Y < band.StR) continue;
                    const auto j = static_cast<uint32_t>(int64_t{Y} * cols + X);
                    if (parent[j] == NotLow) continue;
                    const uint32_t other = find(j);
                    if (other == root) continue;
                    if (root != i) parent[std::max(root, other)] = std::min(root, other);
                    root = std::min(root, other);
                }
                parent[i] = root;
            }
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        for (size_t i = first; i < last; ++i)
            if (parent[i] != NotLow) parent[i] = parent[parent[i]];
    });
    if (!reached(1)) return false;

    // The seams: regions that cross them are joined under their first cell,
    // and every band root so moved then points straight at it.
    std::vector<uint32_t> linked;
    for (size_t b = 1; b < bands.size(); ++b) {
        const int32_t y = bands[b].StR;
        for (int32_t x = 0; x < cols; ++x) {
            const auto i = static_cast<uint32_t>(int64_t{y} * cols + x);
            if (parent[i] == NotLow) continue;
            for (int32_t d = 1; d < priors; ++d) {
                const int32_t X = x + px[d];
                if (X < 0 || X >= cols) continue;
                const auto j = static_cast<uint32_t>(int64_t{y - 1} * cols + X);
                if (parent[j] != NotLow) join(i, j, &linked);
            }
        }
    }
    for (const uint32_t r : linked) parent[r] = find(r);
    // The region's root, from any of its cells, reading only.
    const auto rootOf = [parent](size_t i) { return parent[parent[i]]; };
    if (!reached(2)) return false;

    // The other cells take their codes; saline water marks the regions it
    // touches connected, at their roots.
    eachBand([&](const RowBand& band) {
        const auto neighbour = [&](int32_t x, int32_t y, int32_t d) -> int64_t {
            const int32_t X = x + dx[d], Y = y + dy[d];
            if (X < 0 || X >= cols || Y < 0 || Y >= rows) return -1;
            return int64_t{Y} * cols + X;
        };
        for (int32_t y = band.StR; y <= band.EnR; ++y)
            for (int32_t x = 0; x < cols; ++x) {
                const auto i = static_cast<size_t>(int64_t{y} * cols + x);
                if (parent[i] != NotLow) continue;
                uint8_t& c = code[i];
                if (c == Unexamined) {
                    const uint8_t kind = f.Kind[i];
                    if (kind & KindDikeBarrier) c = Diked;
                    else if (!(kind & KindBlank)) c = kind & KindSaline ? SalineWater : aboveCode(i);
                    else {
                        bool firstByFill = false;
                        for (int32_t d = 0; d < nears && !firstByFill; ++d) {
                            const int64_t j = neighbour(x, y, d);
                            firstByFill = j >= 0 && parent[j] != NotLow && rootOf(static_cast<size_t>(j)) < i;
                        }
                        if (!firstByFill) c = Blank;
                        else if (kind & KindSaline) c = SalineWater;
                        else c = below(i) ? Blank : aboveCode(i);
                    }
                }
                if (c != SalineWater) continue;
                for (int32_t d = 0; d < nears; ++d) {
                    const int64_t j = neighbour(x, y, d);
                    if (j < 0 || parent[j] == NotLow) continue;
                    // Other bands mark the same roots: the marks are atomic.
                    std::atomic_ref<uint8_t> mark(code[rootOf(static_cast<size_t>(j))]);
                    if (mark.load(std::memory_order_relaxed) != Connected)
                        mark.store(Connected, std::memory_order_relaxed);
                }
            }
    });
    if (!reached(3)) return false;

    // Every low cell takes its region's result, in one pass: a root still
    // unmarked (1) turns not connected (4) while cells of other bands may be
    // reading it, which both values answer alike (not connected); the roots
    // are read and written atomically.
    eachBand([&](const RowBand& band) {
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        for (size_t i = first; i < last; ++i) {
            if (parent[i] == NotLow) continue;
            const size_t r = rootOf(i);
            std::atomic_ref<uint8_t> root(code[r]);
            const bool connected = root.load(std::memory_order_relaxed) == Connected;
            if (r != i) code[i] = connected ? Connected : NotConnected;
            else if (!connected) root.store(NotConnected, std::memory_order_relaxed);
        }
    });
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
        if (static_cast<int64_t>(f.Cells) < cells)
            throw RangeError("Range check error: the connectivity facts were read for another grid.");
    }
    // The second slot counts once a raster of the series was read into it.
    const MapWord& slot1 = sim.SSRasters[ri][0];
    const MapWord& slot2 = sim.SSRasters[ri][1];
    const auto& ssSLR = sim.SS_SLR[ri];
    const bool stepped = !(SLR < 1e-6) && sim.SS_Raster_SLR[ri];
    const bool haveSlot2 = ssSLR[1] >= 0 && static_cast<int64_t>(slot2.size()) >= cells;
    if (rows > 0 && !ProgressAtRow(0, rows)) return false;
    // Each band writes the marks of its own rows.
    const std::vector<RowBand> bands = WorkBands(sim);
    EachBand(sim, bands, [&](const RowBand& band) {
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        for (size_t p = first; p < last; ++p) {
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
    });
    return true;
}

// Inund_Arr from the facts of the cells; see Calc_Inund_Freq.
bool InundFreqPass(TQUELM_Simulation& sim, const TConnectFacts& facts, TRegionLabels& labels)
{
    MapBoolean& Inund_Arr = sim.Inund_Arr;
    const auto level = [&](bool ClearArr, int32_t ElevType) {
        return ConnectivityPass(sim, facts, Inund_Arr, ClearArr, ElevType, labels);
    };
    const int64_t cells = static_cast<int64_t>(sim.Site.RunRows) * sim.Site.RunCols;
    MapBoolean Tmp(static_cast<size_t>(std::max<int64_t>(cells, 0)), 0);
    const size_t n = Tmp.size();
    const std::vector<RowBand> bands = WorkBands(sim);
    // The classes of each cell are its own: the merges after each level run
    // on the bands.
    const auto eachCell = [&](size_t limit, const auto& body) { EachCell(sim, bands, limit, body); };
    bool Result = true;

    // 150: the 100-year storm, or H5.
    if (sim.UseSSRaster[1]) {
        Result = StormPass(sim, facts, 2, Tmp);
    } else {
        Result = level(true, 4);
        eachCell(std::min(n, Inund_Arr.size()), [&](size_t i) {
            Tmp[i] = Inund_Arr[i];
            if (Inund_Arr[i] == Connected) {
                Tmp[i] = 150;
                Inund_Arr[i] = Unexamined;
            }
        });
    }
    // 120 and 90: the cells connected at the level above are examined again;
    // the others keep the class or code they have.
    const auto nextLevel = [&](uint8_t cls, int32_t ElevType) {
        Result = level(Inund_Arr.empty(), ElevType);
        if (!Result) return;
        eachCell(n, [&](size_t i) {
            uint8_t& c = Inund_Arr[i];
            if (c == Connected) Tmp[i] = cls;
            if (Tmp[i] < cls) Tmp[i] = c;
            if (c == Connected) c = Unexamined;
        });
    };
    if (Result) {
        if (sim.UseSSRaster[0]) Result = StormPass(sim, facts, 1, Tmp);
        else nextLevel(120, 3);
    }
    if (Result) nextLevel(90, 2);
    // 60 and 30.
    if (Result) {
        Result = level(false, 1);
        if (Result)
            eachCell(n, [&](size_t i) {
                if (Inund_Arr[i] == Connected) {
                    Tmp[i] = 60;
                    Inund_Arr[i] = Unexamined;
                }
            });
    }
    if (Result) {
        Result = level(false, 0);
        if (Result)
            eachCell(n, [&](size_t i) {
                if (Inund_Arr[i] == Connected) Tmp[i] = 30;
                Inund_Arr[i] = Tmp[i];
            });
    }
    return Result;
}

}  // namespace

bool TQUELM_Simulation::Calc_Inund_Connectivity() { return Calc_Inund_Connectivity(Connect_Arr, true, -1); }

bool TQUELM_Simulation::Calc_Inund_Connectivity(MapBoolean& PArr, bool ClearArr, int32_t ElevType)
{
    TConnectFacts facts;
    TRegionLabels labels;
    return ReadFacts(*this, facts) && ConnectivityPass(*this, facts, PArr, ClearArr, ElevType, labels);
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
    TRegionLabels labels;
    return ReadFacts(*this, facts) && InundFreqPass(*this, facts, labels);
}

bool TQUELM_Simulation::CalcStepConnectivity(bool InundFreq, bool Connectivity)
{
    // Neither pass changes the cells: one reading serves both, and so do the
    // labels' memory.
    InundFreqCheck = false;
    Inund_Arr.clear();
    TConnectFacts facts;
    TRegionLabels labels;
    if ((InundFreq || Connectivity) && !ReadFacts(*this, facts)) return false;
    if (InundFreq) {
        InundFreqCheck = InundFreqPass(*this, facts, labels);
        if (!InundFreqCheck) return false;
    }
    ConnectCheck = false;
    if (Connectivity) {
        ConnectCheck = ConnectivityPass(*this, facts, Connect_Arr, true, -1, labels);
        if (!ConnectCheck) return false;
    } else {
        Connect_Arr.clear();
    }
    return true;
}

}  // namespace quelm

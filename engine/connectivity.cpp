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
// (2 bytes a cell: the cell's kind and the six water levels it lies below;
// 8 more for its elevation when storm rasters are used), on the worker
// threads when there are several, each writing the entries of its own rows;
// each level then labels the regions of low cells band by band on the
// workers, joins them across the seams on the main thread, and classes the
// cells band by band again (see ConnectivityPass). Where the inundation
// levels nest, as they do at every site that sets them in order, a step's
// levels are all labelled in one sweep instead (see FusedLevelsPass).
// Nothing recurses and nothing grows with the shape of the flooded area:
// memory is 5 bytes a cell more level by level, 26 in the one sweep over the
// six levels (a label a level), plus a few per seam cell and region.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "engine/cell_classes.h"
#include "engine/connectivity.h"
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
// nested levels of the inundation frequency walk two bytes a cell instead of
// the records: the cell's kind and the water levels it lies below.
enum CellKind : uint8_t {
    KindDikeBarrier = 1,  // a dike stops the water: ProtDikes (and, for elevation dikes, no crest)
    KindBlank = 2,        // the widest slot holds no category
    KindSaline = 4,       // saline open water
    KindElevDike = 8,     // ProtDikes and ElevDikes: marked 7 where the water stays below it
    KindOpenWater = 16,   // open water, which takes no storm class
    KindBadSubSite = 32,  // the cell's parameter set is none of the site's: asking if it is low throws
};
// The water levels a cell is compared with: bit 0 of TCellFacts::Below is
// the salt elevation of its parameter set (ElevType -1), bit 1 + k its
// inundation elevation H(k+1) (ElevType k).
constexpr size_t WaterLevels = 6;
uint8_t LevelBit(int32_t ElevType) { return static_cast<uint8_t>(1u << (ElevType + 1)); }
struct TCellFacts {
    uint8_t Kind;   // CellKind flags
    uint8_t Below;  // the water levels the cell lies strictly below
};
// The arrays are written whole, on the workers, before they are read, in
// memory taken for the step (see TPassMemory).
struct TConnectFacts {
    size_t Cells = 0;             // the run cells they were read for
    bool Elevations = false;      // Elev was read (the storm passes compare with it)
    uint8_t Levels = 0;           // the bits of Below that were formed
    bool LevelsNest = false;      // every parameter set has H1 <= H2 <= ... <= H5
    bool BadSubSites = false;     // some cell has KindBadSubSite
    TPassMemory<TCellFacts> Fact;
    TPassMemory<double> Elev;     // the minimum elevation, or that at the cell's centre
};
// Where a level keeps its work, shared by the levels: the labels of the low
// cells (only theirs are written) and every cell's state.
enum LowState : uint8_t {
    NotLow = 0,
    Low = 1,
    LowConnected = 2,  // at a region's root: saline water touches the region
};
// One level at a time uses Parent and State; the levels labelled in one
// sweep (see FusedLevelsPass) use a run of labels in Parent for each level
// (one piece, which the passes after them can take whole), State for the
// levels each cell is low at and Mark for those saline water reaches.
struct TConnectWork {
    TPassMemory<uint32_t> Parent;
    TPassMemory<uint8_t> State;
    TPassMemory<uint8_t> Mark;
};
// The fourth stage of a level gives each cell to Merge(i, codes) once its
// code is final: what a caller does with the codes of one cell, done while
// the cell is at hand.
constexpr auto NoMerge = [](size_t, uint8_t*) {};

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

// The parameter set of a cell as the facts read it (a 16-bit number).
size_t FactSubSite(const TSite& site, int32_t Col, int32_t Row, const CompressedCell& cell)
{
    return static_cast<size_t>(static_cast<int16_t>(site.CachedSubSiteNum(Col, Row, cell)));
}

// Elevations: also the cells' elevations, which the storm passes need.
// Levels: the bits of TCellFacts::Below to form (those of the levels the
// passes will walk; the others stay 0).
bool ReadFacts(TQUELM_Simulation& sim, TConnectFacts& f, bool Elevations, uint8_t Levels)
{
    const TSite& site = sim.Site;
    const int32_t rows = site.RunRows, cols = site.RunCols;
    const auto cells = static_cast<size_t>(std::max<int64_t>(int64_t{rows} * cols, 0));
    // Every entry is written below.
    f.Cells = 0;
    f.Fact.Fit(cells);
    f.Elevations = Elevations;
    if (Elevations) f.Elev.Fit(cells);
    f.Cells = cells;
    f.Levels = static_cast<uint8_t>(Levels & ((1u << WaterLevels) - 1));
    const bool subSites = site.NSubSites() > 0;
    // The water levels of every parameter set, the global one first.
    const auto levelsOf = [](const TSubSite& ss) {
        std::array<double, WaterLevels> l{ss.SaltElev};
        for (size_t k = 0; k + 1 < WaterLevels; ++k) l[k + 1] = ss.InundElev[k];
        return l;
    };
    std::vector<std::array<double, WaterLevels>> levels{levelsOf(site.GlobalSite)};
    for (int32_t n = 0; n < site.NSubSites(); ++n) levels.push_back(levelsOf(site.SubSite(n)));
    f.LevelsNest = std::all_of(levels.begin(), levels.end(), [](const std::array<double, WaterLevels>& l) {
        for (size_t k = 1; k + 1 < WaterLevels; ++k)
            if (!(l[k] <= l[k + 1])) return false;
        return true;
    });
    // The levels formed, in order; a level worked out alone forms one.
    std::array<size_t, WaterLevels> formed{};
    size_t nFormed = 0;
    for (size_t k = 0; k < WaterLevels; ++k)
        if (f.Levels >> k & 1u) formed[nFormed++] = k;
    std::atomic<bool> badSeen{false};
    // Of each category, whether it is open water and whether it is tidal.
    constexpr uint8_t OpenWaterSlot = 1, TidalSlot = 2;
    const auto waterFlags = [](const TCategory& c) {
        return static_cast<uint8_t>((c.IsOpenWater ? OpenWaterSlot : 0) | (c.IsTidal ? TidalSlot : 0));
    };
    std::vector<uint8_t> catWater(static_cast<size_t>(std::max(sim.Categories.NCats(), 0)));
    for (int32_t c = 0; c < sim.Categories.NCats(); ++c)
        catWater[static_cast<size_t>(c)] = waterFlags(sim.Categories.GetCat(c));
    const uint8_t blankCatWater = waterFlags(sim.Categories.GetCat(-1));
    const double halfSlope = sim.ConnectMinElev == 0 ? site.RunScale * 0.5 : 0;
    const bool classic = sim.ClassicDike;
    const std::string caption = "Checking Connectivity :";
    // The rows StR..EnR; AtRow(row) at the start of each, false for a stop.
    const auto readRows = [&](int32_t StR, int32_t EnR, const auto& AtRow) {
        CompressedCell copy;
        std::vector<const CompressedCell*> stored;
        // What every cell needs, held here: the byte stores below could
        // alias anything reached through a reference, which would make every
        // cell load it again.
        TCellFacts* const fact = f.Fact.Data();
        double* const elevs = Elevations ? f.Elev.Data() : nullptr;
        const bool bySubSite = subSites, classicDikes = classic;
        const double slopeShare = halfSlope;
        const std::array<double, WaterLevels>* const levelsOf = levels.data();
        const size_t nLevels = levels.size();
        const bool allLevels = nFormed == WaterLevels;
        const std::array<size_t, WaterLevels> formedLevels = formed;
        const size_t nFormedLevels = nFormed;
        bool bad = false;
        const TCategories& cats = sim.Categories;
        const uint8_t* const waterOf = catWater.data();
        const uint8_t blankWater = blankCatWater;
        const int32_t nCats = cats.NCats();
        for (int32_t er = StR; er <= EnR; ++er) {
            if (!AtRow(er)) {
                if (bad) badSeen.store(true, std::memory_order_relaxed);
                return false;
            }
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
                // One look at the slots: the widest one's category (as
                // GetCellCat), the lowest elevation of a slot with a width
                // (GetMinElev), and whether a counting slot is open water and
                // one tidal (ISOpenWater, IsSalineWater), a category beyond
                // the list refused as they refuse it.
                double minElev = 999;
                float bestWidth = 0;
                int32_t widest = -1;
                uint8_t water = 0;
                for (int k = 0; k < NumCellSlots; ++k) {
                    const float w = cell.Widths[k];
                    const int32_t c = cell.Cats[k];
                    if (w > bestWidth) {
                        bestWidth = w;
                        widest = c;
                    }
                    if (cell.MinElevs[k] < minElev && w > 0) minElev = cell.MinElevs[k];
                    if (w > CountingSlotWidth) {
                        if (c >= nCats) cats.GetCat(c);
                        water |= c < 0 ? blankWater : waterOf[static_cast<size_t>(c)];
                    }
                }
                const double elev = minElev + slopeShare * cell.TanSlope;
                if (elevs) elevs[i] = elev;
                uint8_t kind = 0;
                if (classicDikes ? cell.ProtDikes : cell.ProtDikes && !cell.ElevDikes) kind |= KindDikeBarrier;
                if (widest == NoCategory) kind |= KindBlank;
                if (water & OpenWaterSlot) {
                    kind |= KindOpenWater;
                    if (water & TidalSlot) kind |= KindSaline;
                }
                if (cell.ProtDikes && cell.ElevDikes) kind |= KindElevDike;
                uint8_t below = 0;
                const size_t n = bySubSite ? FactSubSite(site, ec, er, cell) : 0;
                if (n < nLevels) {
                    const double* const l = levelsOf[n].data();
                    if (allLevels) {
                        for (size_t k = 0; k < WaterLevels; ++k)
                            if (elev < l[k]) below |= static_cast<uint8_t>(1u << k);
                    } else {
                        for (size_t j = 0; j < nFormedLevels; ++j)
                            if (elev < l[formedLevels[j]]) below |= static_cast<uint8_t>(1u << formedLevels[j]);
                    }
                } else {
                    kind |= KindBadSubSite;
                    bad = true;
                }
                fact[i] = {kind, below};
            }
        }
        if (bad) badSeen.store(true, std::memory_order_relaxed);
        return true;
    };
    ProgForm().ProgressLabel.Caption = caption;
    ProgForm().HaltButtonVisible = true;
    bool read = true;
    if (sim.CPUs < 2) {
        read = readRows(0, rows - 1, [rows](int32_t er) { return ProgressAtRow(er, rows); });
    } else {
        // The workers take strips of rows as they get free: the cells read
        // through their templates, and the parameter sets looked up, gather
        // in some rows more than others.
        read = RunSharedStripPass(rows, sim.CPUs, caption, [&](int32_t StR, int32_t EnR, int32_t, const auto& atRow) {
            return readRows(StR, EnR, atRow);
        });
    }
    f.BadSubSites = badSeen.load();
    return read;
}

[[noreturn]] void ThrowBadSubSite(const TQUELM_Simulation& sim, size_t i)
{
    const int32_t cols = sim.Site.RunCols;
    const auto row = static_cast<int32_t>(i / static_cast<size_t>(cols));
    const auto col = static_cast<int32_t>(i % static_cast<size_t>(cols));
    const size_t n = FactSubSite(sim.Site, col, row, sim.RetA(row, col));
    throw RangeError("Range check error: subsite " + std::to_string(n) + " of a cell");
}

// The facts are those of the grid of Cells cells, which labels can number.
void CheckLabelledGrid(const TConnectFacts& f, int64_t Cells)
{
    if (static_cast<int64_t>(f.Cells) != Cells)
        throw RangeError("Range check error: the connectivity facts were read for another grid.");
    // The labels are cell numbers below the largest 32-bit value.
    if (Cells >= int64_t{UINT32_MAX})
        throw RangeError("Range check error: " + std::to_string(Cells) + " cells are too many to label.");
}

// The cell index of neighbour d of (x, y): east, west, south, north, then
// the diagonals; -1 off the grid.
int64_t Neighbour(int32_t x, int32_t y, int32_t d, int32_t cols, int32_t rows)
{
    static constexpr int32_t dx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
    static constexpr int32_t dy[8] = {0, 0, 1, -1, 1, 1, -1, -1};
    const int32_t X = x + dx[d], Y = y + dy[d];
    if (X < 0 || X >= cols || Y < 0 || Y >= rows) return -1;
    return int64_t{Y} * cols + X;
}

// The labels of the regions of low cells: every parent precedes its child
// in row order, so the root of a region is its first cell whatever order the
// unions come in.
uint32_t FindRoot(uint32_t* parent, uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Joins the regions of a and b; a root that moves goes to Linked.
void JoinRegions(uint32_t* parent, uint32_t a, uint32_t b, std::vector<uint32_t>& Linked)
{
    const uint32_t ra = FindRoot(parent, a), rb = FindRoot(parent, b);
    if (ra == rb) return;
    parent[std::max(ra, rb)] = std::min(ra, rb);
    Linked.push_back(std::max(ra, rb));
}

// Labels the low cells of the row that starts at cell Row (those with Bit
// set in St) by region, joining them with the low cells of the row above
// (Above, null at a band's first row). Visits the low cells only. Each cell
// that starts a region (no low neighbour before it) goes to Starts when one
// is given: every label names such a cell.
void LabelRow(uint32_t* parent, const uint8_t* St, const uint8_t* Above, uint8_t Bit, size_t Row, int32_t cols,
              bool eight, std::vector<uint32_t>* Starts = nullptr)
{
    // The root of the cell before, while it is low: the region a low west
    // neighbour belongs to, with no find.
    uint32_t westRoot = 0;
    for (int32_t x = 0; x < cols; ++x) {
        if (!(St[x] & Bit)) continue;
        const auto i = static_cast<uint32_t>(Row + static_cast<size_t>(x));
        // The cell's root is kept at hand while it joins the regions before
        // it; the cell then points straight at it.
        uint32_t root = i;
        const auto joinPrior = [&](uint32_t j) {
            const uint32_t other = FindRoot(parent, j);
            if (other == root) return;
            if (root != i) parent[std::max(root, other)] = std::min(root, other);
            root = std::min(root, other);
        };
        const bool west = x > 0 && (St[x - 1] & Bit);
        const bool north = Above && (Above[x] & Bit);
        const auto up = i - static_cast<uint32_t>(cols);
        if (west) root = westRoot;
        if (!eight) {
            if (north) joinPrior(up);
        } else {
            // Neighbours of each other are in one region already: the west
            // one and those north-west and north of it, and the north one and
            // those either side of it.
            if (!west) {
                if (north) joinPrior(up);
                else if (x > 0 && Above && (Above[x - 1] & Bit)) joinPrior(up - 1);
            }
            if (!north && x + 1 < cols && Above && (Above[x + 1] & Bit)) joinPrior(up + 1);
        }
        westRoot = root;
        parent[i] = root;
        if (Starts && root == i) Starts->push_back(i);
    }
}

// The seams: regions of low cells (Bit set in State) that cross them are
// joined under their first cell, and every band root so moved then points
// straight at it; parent[parent[i]] is then the root of any low cell i.
void JoinSeams(uint32_t* parent, const uint8_t* State, uint8_t Bit, const std::vector<RowBand>& bands, int32_t cols,
               bool eight)
{
    // The columns of the neighbours met before a cell in row order (west,
    // north, and with eight neighbours north-west and north-east), all but
    // the west one in the row above.
    static constexpr int32_t px[4] = {-1, 0, -1, 1};
    const int32_t priors = eight ? 4 : 2;
    std::vector<uint32_t> linked;
    for (size_t b = 1; b < bands.size(); ++b) {
        const int32_t y = bands[b].StR;
        for (int32_t x = 0; x < cols; ++x) {
            const auto i = static_cast<uint32_t>(int64_t{y} * cols + x);
            if (!(State[i] & Bit)) continue;
            for (int32_t d = 1; d < priors; ++d) {
                const int32_t X = x + px[d];
                if (X < 0 || X >= cols) continue;
                const auto j = static_cast<uint32_t>(int64_t{y - 1} * cols + X);
                if (State[j] & Bit) JoinRegions(parent, i, j, linked);
            }
        }
    }
    for (const uint32_t r : linked) parent[r] = FindRoot(parent, r);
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
// labels of their own cells and those of the rows next to them, marking
// the roots of the regions that saline water touches; last, each low cell
// takes its root's mark, and Merge gets every cell. Every cell gets the
// same code on any number of bands. A stage reads a byte of state, a byte
// of code and two of facts a cell, and the labels of the low cells only.
template <typename Merge>
bool ConnectivityPass(const TQUELM_Simulation& sim, const TConnectFacts& f, MapBoolean& PArr, bool ClearArr,
                      int32_t ElevType, TConnectWork& work, const Merge& merge)
{
    if (ElevType < -1 || ElevType > 4)
        throw RangeError("Range check error: water elevation " + std::to_string(ElevType) +
                         " is none of -1 (salt elevation) and 0 to 4 (H1 to H5).");
    const TSite& site = sim.Site;
    const int32_t rows = site.RunRows, cols = site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    CheckLabelledGrid(f, cells);
    const TCellFacts* const fact = f.Fact.Data();
    const uint8_t level = LevelBit(ElevType);
    // Strictly below the water elevation of the cell's parameter set.
    const auto below = [&sim, fact, level](size_t i) {
        if (fact[i].Kind & KindBadSubSite) ThrowBadSubSite(sim, i);
        return (fact[i].Below & level) != 0;
    };
    const auto aboveCode = [fact](size_t i) { return fact[i].Kind & KindElevDike ? Diked : AboveWater; };
    const std::vector<RowBand> bands = WorkBands(sim);
    const auto eachBand = [&](const auto& body) { EachBand(sim, bands, body); };
    // A map of another grid (or none yet) starts afresh; a map to clear is
    // cleared by the first stage, each band its own rows.
    bool clear = ClearArr;
    if (static_cast<int64_t>(PArr.size()) != cells) {
        PArr.assign(static_cast<size_t>(cells), Unexamined);
        clear = false;
    }
    uint8_t* const code = PArr.data();
    // Every state is written by the first stage before any is read, and so
    // is every label of a low cell; no other label is read.
    work.Parent.Fit(static_cast<size_t>(cells));
    work.State.Fit(static_cast<size_t>(cells));
    uint32_t* const parent = work.Parent.Data();
    uint8_t* const state = work.State.Data();

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Checking Connectivity :";
    prog.HaltButtonVisible = true;
    // The progress moves by a quarter after each stage.
    const auto reached = [rows](int32_t quarters) {
        return rows == 0 || ProgressAtRow(static_cast<int32_t>(int64_t{rows} * quarters / 4), rows);
    };
    if (!reached(0)) {
        if (clear) EachCell(sim, bands, PArr.size(), [code](size_t i) { code[i] = Unexamined; });
        return false;
    }

    const bool eight = sim.ConnectNearEight == 1;
    const int32_t nears = eight ? 8 : 4;
    // The low cells still to class, labelled by region within each band;
    // every label then names the band's root of its region. Which cells of
    // a row are low is found first, without a branch a cell; the labelling
    // then visits the low cells only.
    constexpr uint8_t notOpen = KindDikeBarrier | KindBlank | KindSaline;
    eachBand([&](const RowBand& band) {
        for (int32_t y = band.StR; y <= band.EnR; ++y) {
            const auto row = static_cast<size_t>(int64_t{y} * cols);
            uint8_t* const c = code + row;
            const TCellFacts* const fc = fact + row;
            uint8_t* const st = state + row;
            const uint8_t* const above = y > band.StR ? st - cols : nullptr;
            if (clear) std::fill(c, c + cols, static_cast<uint8_t>(Unexamined));
            uint8_t bad = 0;
            for (int32_t x = 0; x < cols; ++x) {
                const uint8_t kind = fc[x].Kind;
                const uint8_t open = static_cast<uint8_t>((c[x] == Unexamined) & ((kind & notOpen) == 0));
                bad |= open & static_cast<uint8_t>((kind & KindBadSubSite) != 0);
                st[x] = open & static_cast<uint8_t>((fc[x].Below & level) != 0);
            }
            // The first cell asked about that has no parameter set throws.
            if (bad)
                for (int32_t x = 0; x < cols; ++x)
                    if (c[x] == Unexamined && !(fc[x].Kind & notOpen)) below(row + static_cast<size_t>(x));
            LabelRow(parent, st, above, Low, row, cols, eight);
        }
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        for (size_t i = first; i < last; ++i)
            if (state[i] != NotLow) parent[i] = parent[parent[i]];
    });
    if (!reached(1)) return false;

    JoinSeams(parent, state, Low, bands, cols, eight);
    // The region's root, from any of its low cells, reading only.
    const auto rootOf = [parent](size_t i) { return parent[parent[i]]; };
    if (!reached(2)) return false;

    // The other cells take their codes; saline water marks the regions it
    // touches connected, at their roots. Other bands mark the same roots, so
    // the states are read and written atomically in this stage.
    const auto stateOf = [state](size_t i) {
        return std::atomic_ref<uint8_t>(state[i]).load(std::memory_order_relaxed);
    };
    eachBand([&](const RowBand& band) {
        const auto neighbour = [&](int32_t x, int32_t y, int32_t d) { return Neighbour(x, y, d, cols, rows); };
        for (int32_t y = band.StR; y <= band.EnR; ++y)
            for (int32_t x = 0; x < cols; ++x) {
                const auto i = static_cast<size_t>(int64_t{y} * cols + x);
                if (stateOf(i) != NotLow) continue;
                uint8_t& c = code[i];
                if (c == Unexamined) {
                    const uint8_t kind = fact[i].Kind;
                    if (kind & KindDikeBarrier) c = Diked;
                    else if (!(kind & KindBlank)) c = kind & KindSaline ? SalineWater : aboveCode(i);
                    else {
                        bool firstByFill = false;
                        for (int32_t d = 0; d < nears && !firstByFill; ++d) {
                            const int64_t j = neighbour(x, y, d);
                            firstByFill = j >= 0 && stateOf(static_cast<size_t>(j)) != NotLow &&
                                          rootOf(static_cast<size_t>(j)) < i;
                        }
                        if (!firstByFill) c = Blank;
                        else if (kind & KindSaline) c = SalineWater;
                        else c = below(i) ? Blank : aboveCode(i);
                    }
                }
                if (c != SalineWater) continue;
                for (int32_t d = 0; d < nears; ++d) {
                    const int64_t j = neighbour(x, y, d);
                    if (j < 0 || stateOf(static_cast<size_t>(j)) == NotLow) continue;
                    std::atomic_ref<uint8_t> mark(state[rootOf(static_cast<size_t>(j))]);
                    if (mark.load(std::memory_order_relaxed) != LowConnected)
                        mark.store(LowConnected, std::memory_order_relaxed);
                }
            }
    });
    if (!reached(3)) return false;

    // Every low cell takes its region's result, and every cell goes to Merge
    // with its final code; the states are only read now.
    eachBand([&](const RowBand& band) {
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        for (size_t i = first; i < last; ++i) {
            if (state[i] != NotLow) code[i] = state[rootOf(i)] == LowConnected ? Connected : NotConnected;
            merge(i, code);
        }
    });
    return true;
}

void CheckStormInterval(int32_t Ri)
{
    if (Ri < 1 || Ri > 2) throw RangeError("Range check error: storm return interval " + std::to_string(Ri));
}

// Marks in PTA (an entry for every run cell) the cells below the level of
// storm Ri at the current sea level; with Fresh, the other cells get 0, else
// they keep their entries.
bool StormPass(TQUELM_Simulation& sim, const TConnectFacts& f, int32_t Ri, uint8_t* PTA, bool Fresh)
{
    CheckStormInterval(Ri);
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
        CheckCellArray(sim.SSRasters[ri][0], cells - 1, "the storm-surge levels");
        if (static_cast<int64_t>(f.Cells) < cells || !f.Elevations)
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
            double StormElev = -10;
            if (!(CellElev < 20) || (f.Fact[p].Kind & KindOpenWater)) {
                if (Fresh) PTA[p] = 0;
                continue;
            }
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
            else if (Fresh) PTA[p] = 0;
        }
    });
    return true;
}

// Inund_Arr from the facts of the cells; see Calc_Inund_Freq.
bool InundFreqPass(TQUELM_Simulation& sim, const TConnectFacts& facts, TConnectWork& work)
{
    MapBoolean& Inund_Arr = sim.Inund_Arr;
    const auto level = [&](bool ClearArr, int32_t ElevType, const auto& merge) {
        return ConnectivityPass(sim, facts, Inund_Arr, ClearArr, ElevType, work, merge);
    };
    const int64_t cells = static_cast<int64_t>(sim.Site.RunRows) * sim.Site.RunCols;
    const auto n = static_cast<size_t>(std::max<int64_t>(cells, 0));
    // The classes so far, every entry written by the highest level (or its
    // storm pass) before it is read.
    TPassMemory<uint8_t> classes;
    classes.Fit(n);
    uint8_t* const Tmp = classes.Data();
    // The classes of each cell are its own: each level merges them into Tmp
    // as its last stage gives the cells their codes.
    bool Result = true;

    // 150: the 100-year storm, or H5.
    if (sim.UseSSRaster[1]) {
        Result = StormPass(sim, facts, 2, Tmp, true);
    } else {
        const auto highest = [Tmp](size_t i, uint8_t* code) {
            Tmp[i] = code[i];
            if (code[i] == Connected) {
                Tmp[i] = 150;
                code[i] = Unexamined;
            }
        };
        Result = level(true, 4, highest);
        // A stopped level still leaves its classes.
        if (!Result)
            EachCell(sim, WorkBands(sim), std::min(n, Inund_Arr.size()),
                     [&](size_t i) { highest(i, Inund_Arr.data()); });
    }
    // 120 and 90: the cells connected at the level above are examined again;
    // the others keep the class or code they have.
    const auto nextLevel = [&](uint8_t cls, int32_t ElevType) {
        Result = level(Inund_Arr.empty(), ElevType, [Tmp, cls](size_t i, uint8_t* code) {
            uint8_t& c = code[i];
            if (c == Connected) Tmp[i] = cls;
            if (Tmp[i] < cls) Tmp[i] = c;
            if (c == Connected) c = Unexamined;
        });
    };
    if (Result) {
        if (sim.UseSSRaster[0]) Result = StormPass(sim, facts, 1, Tmp, false);
        else nextLevel(120, 3);
    }
    if (Result) nextLevel(90, 2);
    // 60 and 30.
    if (Result)
        Result = level(false, 1, [Tmp](size_t i, uint8_t* code) {
            if (code[i] == Connected) {
                Tmp[i] = 60;
                code[i] = Unexamined;
            }
        });
    if (Result)
        Result = level(false, 0, [Tmp](size_t i, uint8_t* code) {
            if (code[i] == Connected) Tmp[i] = 30;
            code[i] = Tmp[i];
        });
    return Result;
}

// The levels of TCellFacts::Below: the salt elevation's bit, and the five
// inundation levels' with H5 the highest.
constexpr uint8_t SaltLevel = 1;
constexpr uint8_t InundLevels = 0x3E;
constexpr int32_t HighestLevel = 5;

std::atomic<bool> levelsInOneSweep{true};

// The inundation frequency (Inund, into Inund_Arr) and the connectivity
// (Connect, into Connect_Arr) with every level labelled in one sweep over
// the facts, for cells whose levels nest (see f.LevelsNest) and have a
// parameter set, without storm rasters.
//
// Each level's codes are those of ConnectivityPass and of the nested levels
// of InundFreqPass. Where H1 <= ... <= H5, the cells below a level lie below
// every level above it, so a region of low cells at one level lies inside a
// region of the level above: the cells a level examines (those connected at
// the level above) are whole regions of all its low cells, the cells below
// it that are neither dikes, blanks nor saline water. So every level labels
// all its low cells at once, and a cell's class is the lowest level of the
// unbroken chain of connected regions from H5 down. Saline water reaches the
// low cells next to it at a level where its code is 8: that of the salt
// level for the connectivity, that of H5 (which the lower levels keep) for
// the inundation classes. The cells that are not low take the code of the
// highest level (and of the salt level), as its pass gives it.
//
// The stages of ConnectivityPass, each over all the levels: the bands label
// each level's low cells (one reading of a row's facts serves every level);
// the main thread joins the seams, and the bands point the cells that start
// a region at its root; the bands class the cells that are not low and mark
// the regions saline water reaches (a bit a level, at the root); the bands
// give the low cells their classes. A stage reads one byte of low levels and
// two of facts a cell, and the labels of the low cells only.
bool FusedLevelsPass(TQUELM_Simulation& sim, const TConnectFacts& f, bool Inund, bool Connect, TConnectWork& work)
{
    const TSite& site = sim.Site;
    const int32_t rows = site.RunRows, cols = site.RunCols;
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    CheckLabelledGrid(f, cells);
    const uint8_t levels = static_cast<uint8_t>((Inund ? InundLevels : 0) | (Connect ? SaltLevel : 0));
    if ((f.Levels & levels) != levels || f.BadSubSites || (Inund && !f.LevelsNest))
        throw RangeError("Range check error: the connectivity facts do not serve the levels labelled at once.");
    const auto n = static_cast<size_t>(cells);
    // Every entry of both maps is written below.
    if (Inund && sim.Inund_Arr.size() != n) sim.Inund_Arr.assign(n, Unexamined);
    if (Connect && sim.Connect_Arr.size() != n) sim.Connect_Arr.assign(n, Unexamined);
    uint8_t* const inundCode = Inund ? sim.Inund_Arr.data() : nullptr;
    uint8_t* const connCode = Connect ? sim.Connect_Arr.data() : nullptr;
    // Every low state is written by the first stage before any is read, and
    // so are the labels and marks of the low cells; no others are read.
    std::array<uint32_t*, WaterLevels> parent{};
    const auto labelled = static_cast<size_t>(std::popcount(levels));
    if (n > SIZE_MAX / labelled) throw std::bad_alloc();
    work.Parent.Fit(n * labelled);
    for (size_t t = 0, at = 0; t < WaterLevels; ++t)
        if (levels >> t & 1u) parent[t] = work.Parent.Data() + n * at++;
    work.State.Fit(n);
    work.Mark.Fit(n);
    uint8_t* const low = work.State.Data();
    uint8_t* const mark = work.Mark.Data();
    const TCellFacts* const fact = f.Fact.Data();
    const std::vector<RowBand> bands = WorkBands(sim);
    const auto eachBand = [&](const auto& body) { EachBand(sim, bands, body); };

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Checking Connectivity :";
    prog.HaltButtonVisible = true;
    const auto reached = [rows](int32_t quarters) {
        return rows == 0 || ProgressAtRow(static_cast<int32_t>(int64_t{rows} * quarters / 4), rows);
    };
    if (!reached(0)) return false;
    const bool eight = sim.ConnectNearEight == 1;
    const int32_t nears = eight ? 8 : 4;
    // The levels of a low-level byte, one after another.
    const auto eachLevel = [](uint8_t bits, const auto& body) {
        while (bits) {
            body(std::countr_zero(bits));
            bits = static_cast<uint8_t>(bits & (bits - 1));
        }
    };

    // Which levels each cell is low at, found for a row without a branch a
    // cell; then each level present in the row labels its low cells, and
    // every label then names the band's root of its region.
    constexpr uint8_t notOpen = KindDikeBarrier | KindBlank | KindSaline;
    // The cells that start a region, of each band and level, in row order.
    std::vector<std::array<std::vector<uint32_t>, WaterLevels>> starts(bands.size());
    eachBand([&](const RowBand& band) {
        auto& bandStarts = starts[static_cast<size_t>(&band - bands.data())];
        for (int32_t y = band.StR; y <= band.EnR; ++y) {
            const auto row = static_cast<size_t>(int64_t{y} * cols);
            const TCellFacts* const fc = fact + row;
            uint8_t* const lo = low + row;
            const uint8_t* const above = y > band.StR ? lo - cols : nullptr;
            uint8_t any = 0;
            for (int32_t x = 0; x < cols; ++x) {
                const auto open = static_cast<uint8_t>(0u - static_cast<unsigned>((fc[x].Kind & notOpen) == 0));
                const auto m = static_cast<uint8_t>(fc[x].Below & levels & open);
                lo[x] = m;
                any |= m;
            }
            if (!any) continue;
            eachLevel(any, [&](int t) {
                const auto level = static_cast<size_t>(t);
                LabelRow(parent[level], lo, above, static_cast<uint8_t>(1u << t), row, cols, eight,
                         &bandStarts[level]);
            });
            // A region's root is one of its low cells.
            for (int32_t x = 0; x < cols; ++x)
                if (lo[x]) mark[row + static_cast<size_t>(x)] = 0;
        }
    });
    if (!reached(1)) return false;
    eachLevel(levels, [&](int t) {
        JoinSeams(parent[static_cast<size_t>(t)], low, static_cast<uint8_t>(1u << t), bands, cols, eight);
    });
    // Every label names a cell that started a region, and every such cell
    // names another (or itself, a root) that comes before it in row order,
    // in its band or, once the seams are joined, a root. Taken in row order,
    // each start then points straight at its root, so parent[parent[i]] is
    // the root of any low cell i, without a pass over all the cells. A start
    // is written only when it moves: the roots other bands read stay as they
    // are.
    eachBand([&](const RowBand& band) {
        const auto& bandStarts = starts[static_cast<size_t>(&band - bands.data())];
        eachLevel(levels, [&](int t) {
            uint32_t* const p = parent[static_cast<size_t>(t)];
            for (const uint32_t r : bandStarts[static_cast<size_t>(t)]) {
                const uint32_t root = p[p[r]];
                if (root != p[r]) p[r] = root;
            }
        });
    });
    const auto rootOf = [&parent](int t, size_t i) {
        const uint32_t* const p = parent[static_cast<size_t>(t)];
        return p[p[i]];
    };
    if (!reached(2)) return false;

    // The cells that are not low take their codes; saline water marks the
    // regions it touches connected, at their roots. Other bands mark the same
    // roots, so the marks are read and written atomically in this stage.
    eachBand([&](const RowBand& band) {
        const auto neighbour = [&](int32_t x, int32_t y, int32_t d) { return Neighbour(x, y, d, cols, rows); };
        for (int32_t y = band.StR; y <= band.EnR; ++y)
            for (int32_t x = 0; x < cols; ++x) {
                const auto i = static_cast<size_t>(int64_t{y} * cols + x);
                const uint8_t lo = low[i];
                const uint8_t kind = fact[i].Kind;
                // The code of level t, where the cell is not low: its facts
                // decide, but a blank cell's depends on the regions around it.
                const auto codeAt = [&](int t) -> uint8_t {
                    const auto aboveCode = [kind] { return kind & KindElevDike ? Diked : AboveWater; };
                    if (kind & KindDikeBarrier) return Diked;
                    if (!(kind & KindBlank)) return kind & KindSaline ? SalineWater : aboveCode();
                    const auto bit = static_cast<uint8_t>(1u << t);
                    bool firstByFill = false;
                    for (int32_t d = 0; d < nears && !firstByFill; ++d) {
                        const int64_t j = neighbour(x, y, d);
                        firstByFill = j >= 0 && (low[j] & bit) && rootOf(t, static_cast<size_t>(j)) < i;
                    }
                    if (!firstByFill) return Blank;
                    if (kind & KindSaline) return SalineWater;
                    return fact[i].Below & bit ? Blank : aboveCode();
                };
                // The levels at which the cell is saline water.
                uint8_t reach = 0;
                if (Inund && !(lo >> HighestLevel & 1u)) {
                    const uint8_t c = codeAt(HighestLevel);
                    inundCode[i] = c;
                    if (c == SalineWater) reach |= InundLevels;
                }
                if (Connect && !(lo & SaltLevel)) {
                    const uint8_t c = codeAt(0);
                    connCode[i] = c;
                    if (c == SalineWater) reach |= SaltLevel;
                }
                if (!reach) continue;
                for (int32_t d = 0; d < nears; ++d) {
                    const int64_t j = neighbour(x, y, d);
                    if (j < 0) continue;
                    eachLevel(static_cast<uint8_t>(low[j] & reach), [&](int t) {
                        std::atomic_ref<uint8_t> m(mark[rootOf(t, static_cast<size_t>(j))]);
                        const auto bit = static_cast<uint8_t>(1u << t);
                        if (!(m.load(std::memory_order_relaxed) & bit)) m.fetch_or(bit, std::memory_order_relaxed);
                    });
                }
            }
    });
    if (!reached(3)) return false;

    // The low cells take their classes: connected (3) or not (4) at the salt
    // level; 150 down to 30 for the lowest level of the unbroken chain of
    // connected regions from H5, or 4 when the region at H5 is not connected.
    eachBand([&](const RowBand& band) {
        const auto first = static_cast<size_t>(int64_t{band.StR} * cols);
        const auto last = static_cast<size_t>((int64_t{band.EnR} + 1) * cols);
        const auto connected = [&](int t, size_t i) { return (mark[rootOf(t, i)] >> t & 1u) != 0; };
        for (size_t i = first; i < last; ++i) {
            const uint8_t lo = low[i];
            if (!lo) continue;
            if (Inund && (lo >> HighestLevel & 1u)) {
                uint8_t cls = NotConnected;
                if (connected(HighestLevel, i)) {
                    cls = 30 * HighestLevel;
                    for (int t = HighestLevel - 1; t >= 1 && (lo >> t & 1u) && connected(t, i); --t)
                        cls = static_cast<uint8_t>(30 * t);
                }
                inundCode[i] = cls;
            }
            if (Connect && (lo & SaltLevel)) connCode[i] = connected(0, i) ? Connected : NotConnected;
        }
    });
    return true;
}

// Whether the facts let the levels asked for be labelled in one sweep.
bool OneSweepServes(const TQUELM_Simulation& sim, const TConnectFacts& f, bool Inund)
{
    return levelsInOneSweep.load(std::memory_order_relaxed) && !f.BadSubSites &&
           (!Inund || (f.LevelsNest && !sim.UseSSRaster[0] && !sim.UseSSRaster[1]));
}

}  // namespace

void SetConnectLevelsInOneSweep(bool OneSweep) { levelsInOneSweep.store(OneSweep); }

bool TQUELM_Simulation::Calc_Inund_Connectivity() { return Calc_Inund_Connectivity(Connect_Arr, true, -1); }

bool TQUELM_Simulation::Calc_Inund_Connectivity(MapBoolean& PArr, bool ClearArr, int32_t ElevType)
{
    TConnectFacts facts;
    TConnectWork work;
    // Only the level walked is formed; a level that is none is refused by the pass.
    const uint8_t level = ElevType >= -1 && ElevType <= 4 ? LevelBit(ElevType) : 0;
    return ReadFacts(*this, facts, false, level) &&
           ConnectivityPass(*this, facts, PArr, ClearArr, ElevType, work, NoMerge);
}

bool TQUELM_Simulation::CalcSSRaster(int32_t Ri, MapBoolean& PTA)
{
    TConnectFacts facts;
    if (!ReadFacts(*this, facts, true, 0)) return false;
    CheckStormInterval(Ri);
    const int64_t cells = static_cast<int64_t>(Site.RunRows) * Site.RunCols;
    if (cells > 0) CheckCellArray(PTA, cells - 1, "the inundation classes");
    return StormPass(*this, facts, Ri, PTA.data(), false);
}

bool TQUELM_Simulation::Calc_Inund_Freq()
{
    // The cells do not change between the levels: read once for all of them.
    TConnectFacts facts;
    TConnectWork work;
    if (!ReadFacts(*this, facts, UseSSRaster[0] || UseSSRaster[1], InundLevels)) {
        Inund_Arr.clear();
        return false;
    }
    // The sweep over all levels writes every class; the levels one by one
    // start from an empty map.
    if (OneSweepServes(*this, facts, true)) return FusedLevelsPass(*this, facts, true, false, work);
    Inund_Arr.clear();
    return InundFreqPass(*this, facts, work);
}

bool TQUELM_Simulation::CalcStepConnectivity(bool InundFreq, bool Connectivity)
{
    // Neither pass changes the cells: one reading serves both, and so does
    // the levels' work memory.
    InundFreqCheck = false;
    if (!InundFreq) Inund_Arr.clear();
    TConnectFacts facts;
    TConnectWork work;
    const bool storms = InundFreq && (UseSSRaster[0] || UseSSRaster[1]);
    const auto levels = static_cast<uint8_t>((InundFreq ? InundLevels : 0) | (Connectivity ? SaltLevel : 0));
    if ((InundFreq || Connectivity) && !ReadFacts(*this, facts, storms, levels)) {
        Inund_Arr.clear();
        return false;
    }
    // The sweep over all levels writes every class; the levels one by one
    // start from an empty map.
    if ((InundFreq || Connectivity) && OneSweepServes(*this, facts, InundFreq)) {
        // A stop leaves the checks as the passes one after the other would.
        const bool done = FusedLevelsPass(*this, facts, InundFreq, Connectivity, work);
        InundFreqCheck = InundFreq && done;
        if (!done) {
            if (!InundFreq) ConnectCheck = false;
            return false;
        }
        ConnectCheck = Connectivity;
        if (!Connectivity) Connect_Arr.clear();
        return true;
    }
    Inund_Arr.clear();
    if (InundFreq) {
        InundFreqCheck = InundFreqPass(*this, facts, work);
        if (!InundFreqCheck) return false;
    }
    ConnectCheck = false;
    if (Connectivity) {
        ConnectCheck = ConnectivityPass(*this, facts, Connect_Arr, true, -1, work, NoMerge);
        if (!ConnectCheck) return false;
    } else {
        Connect_Arr.clear();
    }
    return true;
}

}  // namespace quelm

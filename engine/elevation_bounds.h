#pragma once
// Elevation bounds of land categories in metres, and the wetland elevation
// pre-processor.
//
// Bounds: a category's range (ElevDat) is stored in half-tide units (times the
// subsite's MHHW), salt-boundary units (times its SaltElev) or metres; every
// comparison of a cell elevation with a category's range converts it here, for
// the subsite of the cell. The conversion only multiplies, so a zero tide
// range gives bounds of 0, never a division by zero.
//
// Pre-processor: runs once per run, after the input rasters are in the cell
// store and before time zero. For every subsite that asks for it, each
// non-water category is processed in turn: along each scan line from the
// offshore edge of the subsite's box inland, every contiguous run of cells
// whose dominant category is that category gets a linear elevation ramp from
// the category's lower bound upward (to the middle of its range when the run
// meets water, else to its upper bound), and the ramp's slope as its slope;
// each ramped cell is then averaged with its neighbour on the previous scan
// line. It reads and writes cells only through TWetlandGrid, touches no cell
// of another subsite, and reports to the progress after every scan line and
// once per category, where a stop ends it.
//
// What each cell of a subsite's box is to the runs (water, breaking, or a cell
// that its own category's pass may ramp) is found once per subsite, before
// its first pass, on the worker threads: the passes only ramp, and a ramp
// never changes what that finding reads for any later pass (see Classify).
// The finding takes a byte per cell of the box. The scan lines then go in
// blocks on the threads: a ramp reads only its run, so a block's lines are
// ramped side by side; since a ramped cell reads its neighbour as the
// previous line left it, the averaging then goes down the block's lines, the
// threads sharing the steps along them. The reports of the block's lines
// follow in order, and a halt puts back the cells of the lines after the one
// it was felt in; a block takes 8 bytes a cell.
#include <cstdint>
#include <optional>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/progress.h"
#include "core/site.h"

namespace quelm {

// A value given in unit u, in metres for subsite SS. A unit outside the three
// raises a RangeError.
double ElevInMetres(ElevUnit u, double value, const TSubSite& SS);

// Lower and upper bound of category Cat in metres above MTL for subsite SS.
// A negative Cat is the blank category (0 m); an index at or above the list's
// size raises a RangeError.
double LowerBound(const TCategories& Cats, int32_t Cat, const TSubSite& SS);
double UpperBound(const TCategories& Cats, int32_t Cat, const TSubSite& SS);

// ---------------------------------------------------------------------------
// Pre-processor: the per-cell steps.

// What a cell of a scan line is to the run of category CategoryLoop.
enum class WetlandCellKind {
    Water,     // an open-water cell of the subsite: ends a run as "in water"
    Wetland,   // a cell of the run's category that may be ramped
    Breaking,  // anything else (another category, a diked cell, another subsite)
};

// What the classification of a cell reads besides the cell.
struct TWetlandCellTest {
    const TCategories* Cats = nullptr;
    const TSubSite* SubSite = nullptr;  // the subsite being processed
    int32_t CategoryLoop = 0;           // the category being processed
    bool ClassicDike = true;
};

// Classifies a cell of the subsite's box. OutOfRange: the cell belongs to
// another subsite, which makes it Breaking whatever it holds. FWInfluenced is asked only when it decides the answer (a
// non-tidal cell of the category at or below the salt boundary, other than
// undeveloped dry land). A dominant category outside the list raises a
// QuelmError naming the cell.
template <class FWTest>
WetlandCellKind ClassifyWetlandCell(const CompressedCell& Cl, int32_t Row, int32_t Col, bool OutOfRange,
                                    const TWetlandCellTest& t, FWTest&& FWInfluenced);

// The elevation a ramped cell's neighbour on the previous scan line offers
// for averaging: its minimum elevation of category Cat, or -9999 when it holds
// no width of Cat or the elevation is above 998 (absent) or not a number.
double AdjacentMinElev(const CompressedCell& Neighbour, int32_t Cat);

// The ramp of one run of N >= 1 cells: it starts at the lower bound and rises
// by Slope (m/m) over N cells towards the upper bound, or towards the middle of
// the range when the run ends in water.
struct TWetlandRamp {
    double MinElev = 0;  // the category's lower bound, m
    double Slope = 0;    // |top - MinElev| / (N * RunScale)
};
TWetlandRamp WetlandRamp(double CatMinElev, double CatMaxElev, int32_t N, bool EndInWater, double RunScale);

// Ramps one cell of a run: its slope becomes the ramp's, the elevation of Cat
// becomes Elev (the ramp's value at this cell); then, when AdjacentElev is
// not -9999, the stored elevation is averaged with it. Returns the ramp's value
// at the next cell: the stored (single precision) elevation before the
// averaging, plus one cell of slope. A slope or elevation beyond single
// precision raises a RangeError.
double RampWetlandCell(CompressedCell& Cl, int32_t Cat, double Elev, const TWetlandRamp& Ramp, double RunScale,
                       double AdjacentElev);

// One run of cells found on a scan line: N cells from (FromRow, FromCol)
// stepping towards (ToRow, ToCol), the cell where the run was closed.
struct TWetlandStrip {
    int32_t FromRow = -1, FromCol = -1;
    int32_t ToRow = -1, ToCol = -1;
    int32_t N = 0;
    bool EndInWater = false;
    friend bool operator==(const TWetlandStrip&, const TWetlandStrip&) = default;
};

// Follows one scan line cell by cell and hands out each run when it is
// closed: by water (EndInWater), or by a breaking cell, a cell of another
// subsite or the end of the line (the end cell counted when it belongs to the
// run).
class TWetlandRunScanner {
public:
    // Starts a new line.
    void Reset();
    // The next cell of the line (a cell of another subsite is Breaking, as
    // ClassifyWetlandCell gives it); LastCell for the end cell.
    std::optional<TWetlandStrip> Next(int32_t Row, int32_t Col, WetlandCellKind Kind, bool LastCell);

private:
    std::optional<TWetlandStrip> Close(int32_t Row, int32_t Col, bool EndInWater);

    int32_t sumAdjacentWetlandCells_ = 0;
    int32_t firstWetlandRow_ = -1, firstWetlandCol_ = -1;
    bool previousWasCategory_ = false;
};

// ---------------------------------------------------------------------------
// Pre-processor: the walk.

// The run grid as the pre-processor sees it. Rows and columns passed are
// always inside Site.RunRows x Site.RunCols. When the pre-processor is given
// more than one thread, RetA, KeptCell and FWInfluenced must bear calls from
// several threads at once, and so must SetA, each thread writing its own
// cells and reading no cell that another thread writes.
class TWetlandGrid {
public:
    virtual ~TWetlandGrid() = default;
    virtual CompressedCell RetA(int32_t Row, int32_t Col) = 0;
    virtual void SetA(int32_t Row, int32_t Col, const CompressedCell& Cl) = 0;
    // The record the grid keeps for the cell alone, to be read and changed
    // in place as RetA and SetA would copy and store it; nullptr where RetA
    // and SetA must be asked (a record shared by many cells, whose writes
    // SetA drops, or none at all).
    virtual CompressedCell* KeptCell(int32_t Row, int32_t Col)
    {
        (void)Row, (void)Col;
        return nullptr;
    }
    // The cell lies in some fresh-water flow.
    virtual bool FWInfluenced(int32_t Row, int32_t Col) = 0;
};

// Rewrites the wetland elevations of every subsite whose Use_Preprocessor is
// set. True when done; false when the user stopped it (cells already
// rewritten stay so). Before it touches a cell it checks that the run cell size
// and the bounds of every category it will ramp are numbers (the cell size
// above 0), and raises a QuelmError naming the subsite and category otherwise;
// a cell of a category outside the list raises the QuelmError naming the
// first such cell on the subsite's scan lines before any cell of that subsite
// changes. With Threads above 1, the grid is called from that many threads at
// once (see TWetlandGrid). The cells, the errors, the events served and the
// reports are those of one scan line after the other, on any number of
// threads. BlockCells: about the cells of the scan lines that several
// threads ramp between two reports (at least one line; one thread ramps a
// line at a time).
inline constexpr int64_t WetlandBlockCells = int64_t{1} << 20;
bool PreprocessWetlands(const TSite& Site, const TCategories& Cats, bool ClassicDike, TWetlandGrid& Grid,
                        TProgress& Prog, int32_t Threads = 1, int64_t BlockCells = WetlandBlockCells);

// ---------------------------------------------------------------------------

template <class FWTest>
WetlandCellKind ClassifyWetlandCell(const CompressedCell& Cl, int32_t Row, int32_t Col, bool OutOfRange,
                                    const TWetlandCellTest& t, FWTest&& FWInfluenced)
{
    const int32_t ProcCat = GetCellCat(Cl);
    if (ProcCat >= t.Cats->NCats())
        throw QuelmError("The cell at row " + std::to_string(Row) + ", column " + std::to_string(Col) +
                         " holds category " + std::to_string(ProcCat) + ", which the list of " +
                         std::to_string(t.Cats->NCats()) + " land categories does not have.");
    const TCategory& cat = t.Cats->GetCat(ProcCat);
    if (cat.IsOpenWater) return OutOfRange ? WetlandCellKind::Breaking : WetlandCellKind::Water;
    if (OutOfRange || ProcCat != t.CategoryLoop) return WetlandCellKind::Breaking;

    if (t.ClassicDike ? Cl.ProtDikes : (Cl.ProtDikes && !Cl.ElevDikes)) return WetlandCellKind::Breaking;
    if (!cat.IsTidal) {
        if (CatElev(Cl, ProcCat) > t.SubSite->SaltElev) return WetlandCellKind::Breaking;
        if (ProcCat != t.Cats->UndDryLand && FWInfluenced(Row, Col)) return WetlandCellKind::Breaking;
    }
    return WetlandCellKind::Wetland;
}

}  // namespace quelm

#include "engine/elevation_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/rounding.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {

double ElevInMetres(ElevUnit u, double value, const TSubSite& SS)
{
    switch (u) {
    case ElevUnit::HalfTide: return value * SS.MHHW;
    case ElevUnit::SaltBound: return value * SS.SaltElev;
    case ElevUnit::Meters: return value;
    }
    throw RangeError("Elevation unit " + std::to_string(static_cast<int>(u)) +
                     " is not half tide, salt boundary or metres");
}

double LowerBound(const TCategories& Cats, int32_t Cat, const TSubSite& SS)
{
    const ClassElev& e = Cats.GetCat(Cat).ElevDat;
    return ElevInMetres(e.MinUnit, e.MinElev, SS);
}

double UpperBound(const TCategories& Cats, int32_t Cat, const TSubSite& SS)
{
    const ClassElev& e = Cats.GetCat(Cat).ElevDat;
    return ElevInMetres(e.MaxUnit, e.MaxElev, SS);
}

double TQUELM_Simulation::LowerBound(int32_t Cat, const TSubSite& SS) const
{
    return quelm::LowerBound(Categories, Cat, SS);
}

double TQUELM_Simulation::UpperBound(int32_t Cat, const TSubSite& SS) const
{
    return quelm::UpperBound(Categories, Cat, SS);
}

// ---------------------------------------------------------------------------
// Pre-processor: per cell

namespace {

// Cells keep single precision: a value beyond it is refused rather than
// converted (which would be undefined).
float ToSingle(double v, const char* what)
{
    if (std::fabs(v) > FLT_MAX)
        throw RangeError(std::string("The wetland ") + what + " " + std::to_string(v) +
                         " does not fit a cell record");
    return static_cast<float>(v);
}

}  // namespace

double AdjacentMinElev(const CompressedCell& Neighbour, int32_t Cat)
{
    double elev = CellWidth(Neighbour, Cat) > 0 ? CatElev(Neighbour, Cat) : -9999.0;
    // A neighbour without a usable elevation is no neighbour: averaging with
    // it would carry its NaN into this cell.
    if (elev > 998 || std::isnan(elev)) elev = -9999;
    return elev;
}

TWetlandRamp WetlandRamp(double CatMinElev, double CatMaxElev, int32_t N, bool EndInWater, double RunScale)
{
    if (N < 1) throw RangeError("A wetland run of " + std::to_string(N) + " cells cannot be ramped");
    if (!(RunScale > 0))
        throw RangeError("A wetland run cannot be ramped on cells of size " + std::to_string(RunScale));
    const double maxElev = EndInWater ? (CatMaxElev + CatMinElev) / 2 : CatMaxElev;
    return {CatMinElev, std::fabs(maxElev - CatMinElev) / (N * RunScale)};
}

double RampWetlandCell(CompressedCell& Cl, int32_t Cat, double Elev, const TWetlandRamp& Ramp, double RunScale,
                       double AdjacentElev)
{
    Cl.TanSlope = ToSingle(Ramp.Slope, "slope");
    SETCatElev(Cl, Cat, ToSingle(Elev, "elevation"));
    // The ramp goes on from the value as stored, in single precision.
    const double next = static_cast<double>(CatElev(Cl, Cat)) + static_cast<double>(Cl.TanSlope) * RunScale;
    // The averaging smooths across scan lines; it does not feed the ramp.
    if (AdjacentElev != -9999)
        SETCatElev(Cl, Cat, ToSingle((static_cast<double>(CatElev(Cl, Cat)) + AdjacentElev) * 0.5, "elevation"));
    return next;
}

void TWetlandRunScanner::Reset()
{
    sumAdjacentWetlandCells_ = 0;
    firstWetlandRow_ = -1;
    firstWetlandCol_ = -1;
    previousWasCategory_ = false;
}

std::optional<TWetlandStrip> TWetlandRunScanner::Close(int32_t Row, int32_t Col, bool EndInWater)
{
    std::optional<TWetlandStrip> strip;
    if (previousWasCategory_ && firstWetlandRow_ > -1) {
        strip = TWetlandStrip{firstWetlandRow_, firstWetlandCol_, Row, Col, sumAdjacentWetlandCells_, EndInWater};
        firstWetlandRow_ = -1;
        firstWetlandCol_ = -1;
    }
    previousWasCategory_ = false;
    sumAdjacentWetlandCells_ = 0;
    return strip;
}

std::optional<TWetlandStrip> TWetlandRunScanner::Next(int32_t Row, int32_t Col, WetlandCellKind Kind, bool LastCell)
{
    // A cell closes at most one run: after water has closed one, nothing is
    // left for the end of the line to close.
    std::optional<TWetlandStrip> strip;
    if (Kind == WetlandCellKind::Water) strip = Close(Row, Col, true);
    if (Kind == WetlandCellKind::Wetland) {
        ++sumAdjacentWetlandCells_;
        if (!previousWasCategory_) {
            firstWetlandRow_ = Row;
            firstWetlandCol_ = Col;
        }
        previousWasCategory_ = true;
    }
    if (LastCell || Kind == WetlandCellKind::Breaking) {
        std::optional<TWetlandStrip> closed = Close(Row, Col, false);
        if (closed) strip = closed;
    }
    return strip;
}

// ---------------------------------------------------------------------------
// Pre-processor: the walk

namespace {

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

struct TScanBox {
    int32_t RowMin = 0, RowMax = -1, ColMin = 0, ColMax = -1;
    bool Empty() const { return RowMin > RowMax || ColMin > ColMax; }
};

// The part of the run grid that subsite n is scanned over: the whole grid for
// the global subsite, else its polygon's bounding box clipped to the grid. A
// polygon that misses the grid gives an empty box (clipping alone would turn
// it inside out and walk off the grid).
TScanBox SubSiteBox(const TSite& Site, int32_t n)
{
    if (n == 0) return {0, Site.RunRows - 1, 0, Site.RunCols - 1};
    const TPolygon* poly = Site.SubSite(n - 1).ScalePoly.get();
    if (!poly) return {};
    return {std::max(poly->MinRow(), 0), std::min(poly->MaxRow(), Site.RunRows - 1), std::max(poly->MinCol(), 0),
            std::min(poly->MaxCol(), Site.RunCols - 1)};
}

const TSubSite& SubSiteOf(const TSite& Site, int32_t n) { return n == 0 ? Site.GlobalSite : Site.SubSite(n - 1); }

std::string SubSiteName(const TSite& Site, int32_t n)
{
    return n == 0 ? "the global site" : "subsite " + std::to_string(n) + " \"" + Site.SubSite(n - 1).Description + "\"";
}

// Where the cells of a box's scan lines lie: step I of line J is (Row0 + J *
// LineRow + I * StepRow, Col0 + J * LineCol + I * StepCol). Lines go in the
// order they are processed, each from the offshore edge of the box inland.
struct TScanLines {
    int32_t Lines = 0, Len = 0;
    int32_t Row0 = 0, Col0 = 0;
    int32_t LineRow = 0, LineCol = 0, StepRow = 0, StepCol = 0;
    bool AlongRows = true;

    TScanLines(const TScanBox& b, WaveDirection dir)
    {
        AlongRows = dir == WaveDirection::Easterly || dir == WaveDirection::Westerly;
        Lines = AlongRows ? b.RowMax - b.RowMin + 1 : b.ColMax - b.ColMin + 1;
        Len = AlongRows ? b.ColMax - b.ColMin + 1 : b.RowMax - b.RowMin + 1;
        switch (dir) {
        case WaveDirection::Easterly: Row0 = b.RowMin, Col0 = b.ColMax, LineRow = 1, StepCol = -1; break;
        case WaveDirection::Westerly: Row0 = b.RowMin, Col0 = b.ColMin, LineRow = 1, StepCol = 1; break;
        case WaveDirection::Southerly: Row0 = b.RowMax, Col0 = b.ColMin, LineCol = 1, StepRow = -1; break;
        case WaveDirection::Northerly: Row0 = b.RowMin, Col0 = b.ColMin, LineCol = 1, StepRow = 1; break;
        }
    }
    int32_t Row(int32_t J, int32_t I) const { return Row0 + J * LineRow + I * StepRow; }
    int32_t Col(int32_t J, int32_t I) const { return Col0 + J * LineCol + I * StepCol; }
};

// What a cell of the box is to the category passes, a byte per cell: water,
// breaking in every pass, or else the code of the one pass that may ramp it.
constexpr uint8_t KindWater = 255;
constexpr uint8_t KindBreaking = 254;
// Lines classified together by one thread: columns are read across rows, a
// row of the group at a time.
constexpr int32_t LinesPerGroup = 64;

class TWetlandPass {
public:
    TWetlandPass(const TSite& site, const TCategories& cats, bool classicDike, TWetlandGrid& grid, TProgress& prog,
                 int32_t threads)
        : site_(site), cats_(cats), grid_(grid), prog_(prog), threads_(threads)
    {
        test_.Cats = &cats;
        test_.ClassicDike = classicDike;
    }

    // Checks every subsite and category that will be ramped before any cell
    // changes, so that a bad parameter never leaves half-processed cells.
    void Check() const
    {
        for (int32_t n = 0; n <= site_.NSubSites(); ++n) {
            const TSubSite& ss = SubSiteOf(site_, n);
            if (!ss.Use_Preprocessor) continue;
            if (!(site_.RunScale > 0) || !std::isfinite(site_.RunScale))
                throw QuelmError("The wetland elevations cannot be pre-processed: the run cell size is " +
                                 std::to_string(site_.RunScale) + " m.");
            for (int32_t c = 0; c < cats_.NCats(); ++c) {
                if (cats_.GetCat(c).IsOpenWater) continue;
                if (!std::isfinite(LowerBound(cats_, c, ss)) || !std::isfinite(UpperBound(cats_, c, ss)))
                    throw QuelmError("The wetland elevations cannot be pre-processed: the elevation range of land "
                                     "category \"" + cats_.GetCat(c).TextName + "\" in " + SubSiteName(site_, n) +
                                     " is not a number (check its tide range and salt boundary).");
            }
        }
    }

    bool Run()
    {
        prog_.ProgressLabel.Caption = "Pre-Processing Wetlands Elevations";
        prog_.Gauge = 0;
        prog_.YearLabel.Visible = true;
        prog_.Show();
        prog_.Update();

        bool anyPass = false;
        for (int32_t c = 0; c < cats_.NCats(); ++c) anyPass = anyPass || !cats_.GetCat(c).IsOpenWater;

        for (subSiteN_ = 0; subSiteN_ <= site_.NSubSites(); ++subSiteN_) {
            const TSubSite& ss = SubSiteOf(site_, subSiteN_);
            if (!ss.Use_Preprocessor) continue;
            const TScanBox box = SubSiteBox(site_, subSiteN_);
            if (box.Empty()) continue;
            test_.SubSite = &ss;
            dirOffshore_ = ss.Direction_OffShore;
            const TScanLines lines(box, dirOffshore_);
            // Lines of one cell are never scanned, so never classified.
            if (anyPass && lines.Len > 1) Classify(lines);

            for (int32_t c = 0; c < cats_.NCats(); ++c) {
                const TCategory& cat = cats_.GetCat(c);
                if (cat.IsOpenWater) continue;
                test_.CategoryLoop = c;
                catMinElev_ = LowerBound(cats_, c, ss);
                catMaxElev_ = UpperBound(cats_, c, ss);
                if (!ScanLines(lines)) return false;
                prog_.YearLabel.Caption = cat.TextName;
                level_ = static_cast<int>(Trunc(static_cast<double>(c) / cats_.NCats() * 100));
                if (!prog_.Update2Gages(level_, 0)) return false;
            }
        }
        return true;
    }

private:
    // A category's code is its number: every list the program loads fits a
    // byte's codes below KindBreaking and a line's mask of passes.
    static_assert(MaxCategories < KindBreaking && MaxCategories <= 64);
    static uint8_t WetlandCode(int32_t Cat) { return static_cast<uint8_t>(Cat); }
    static uint64_t CodeBit(uint8_t Code) { return uint64_t{1} << Code; }

    // The kind of every cell of the box's lines, from the cells as they are
    // now, on the worker threads, for the pass of each cell's own category
    // (any other pass finds it breaking). This holds for
    // every later pass of the subsite: a pass ramps only cells of its own
    // category, changing their slope and that category's elevation, while a
    // cell's kind depends on its dominant category (its widths), its dikes
    // and, for its own pass alone, its elevation of that category, and the
    // ramp of a pass comes after its classification. A kind reads its cell
    // alone, never a neighbour. A bad cell raises the error of the first one
    // on the lines in scan order.
    void Classify(const TScanLines& L)
    {
        const size_t cells = static_cast<size_t>(L.Lines) * static_cast<size_t>(L.Len);
        kinds_.resize(cells);
        lineCodes_.assign(static_cast<size_t>(L.Lines), 0);
        const auto inFlow = [this](int32_t Row, int32_t Col) { return grid_.FWInfluenced(Row, Col); };
        const auto kindOf = [&](int32_t J, int32_t I) {
            const int32_t r = L.Row(J, I), c = L.Col(J, I);
            const CompressedCell cell = grid_.RetA(r, c);
            const bool outOfRange = site_.GetSubSiteNum(c, r) != subSiteN_;
            TWetlandCellTest t = test_;
            const int32_t own = GetCellCat(cell);
            const int32_t cat = own >= 0 ? own : 0;
            t.CategoryLoop = cat;
            switch (ClassifyWetlandCell(cell, r, c, outOfRange, t, inFlow)) {
            case WetlandCellKind::Water: return KindWater;
            case WetlandCellKind::Breaking: return KindBreaking;
            case WetlandCellKind::Wetland: break;
            }
            const uint8_t code = WetlandCode(cat);
            lineCodes_[static_cast<size_t>(J)] |= CodeBit(code);
            return code;
        };
        const int64_t groups = (int64_t{L.Lines} + LinesPerGroup - 1) / LinesPerGroup;
        ForEachShared(groups, threads_, [&](int64_t g) {
            const auto j0 = static_cast<int32_t>(g * LinesPerGroup);
            const int32_t j1 = std::min(L.Lines, j0 + LinesPerGroup);
            if (L.AlongRows) {
                // A line is a row: the first error met is the group's first.
                for (int32_t j = j0; j < j1; ++j) {
                    uint8_t* k = &kinds_[static_cast<size_t>(j) * static_cast<size_t>(L.Len)];
                    for (int32_t i = 0; i < L.Len; ++i) k[i] = kindOf(j, i);
                }
                return;
            }
            // Lines are columns, read a row at a time: the group's error is
            // the first of its lowest failing line.
            int32_t failedLine = j1;
            std::exception_ptr failure;
            for (int32_t i = 0; i < L.Len; ++i)
                for (int32_t j = j0; j < std::min(j1, failedLine); ++j) {
                    try {
                        kinds_[static_cast<size_t>(j) * static_cast<size_t>(L.Len) + static_cast<size_t>(i)] =
                            kindOf(j, i);
                    } catch (...) {
                        failedLine = j;
                        failure = std::current_exception();
                    }
                }
            if (failure) std::rethrow_exception(failure);
        });
    }

    // Every scan line runs from the offshore edge of the box inland. A stop
    // request is felt after the line under way, so that a halt on a large
    // grid does not wait for the whole category; false then.
    bool ScanLines(const TScanLines& L)
    {
        for (int32_t j = 0; j < L.Lines; ++j)
            if (!ProcessLine(L, j)) return false;
        return true;
    }

    // One scan line over the kinds found for it; false when a stop was
    // requested meanwhile.
    bool ProcessLine(const TScanLines& L, int32_t J)
    {
        if (prog_.View()) prog_.View()->ProcessEvents();
        if (L.Len == 1) return true;
        const uint8_t code = WetlandCode(test_.CategoryLoop);
        // A line without a cell of this pass closes no run.
        if (lineCodes_[static_cast<size_t>(J)] & CodeBit(code)) {
            scanner_.Reset();
            const uint8_t* k = &kinds_[static_cast<size_t>(J) * static_cast<size_t>(L.Len)];
            // Between runs the scanner is as reset, and water or a breaking
            // cell leaves it so: only the cells from each run's first to the
            // one that closes it are handed to it.
            for (int32_t i = 0; i < L.Len;) {
                const void* found = std::memchr(k + i, code, static_cast<size_t>(L.Len - i));
                if (!found) break;
                i = static_cast<int32_t>(static_cast<const uint8_t*>(found) - k);
                for (bool open = true; open && i < L.Len; ++i) {
                    const WetlandCellKind kind = k[i] == KindWater ? WetlandCellKind::Water
                                                 : k[i] == code    ? WetlandCellKind::Wetland
                                                                   : WetlandCellKind::Breaking;
                    open = kind == WetlandCellKind::Wetland;
                    if (const std::optional<TWetlandStrip> strip =
                            scanner_.Next(L.Row(J, i), L.Col(J, i), kind, i == L.Len - 1))
                        ProcessStrip(*strip);
                }
            }
        }
        // The gauge stays where the last category put it.
        return prog_.Update2Gages(level_, 0);
    }

    void ProcessStrip(const TWetlandStrip& s)
    {
        const int32_t cat = test_.CategoryLoop;
        const TWetlandRamp ramp = WetlandRamp(catMinElev_, catMaxElev_, s.N, s.EndInWater, site_.RunScale);
        const int32_t dRow = Sign(s.ToRow - s.FromRow), dCol = Sign(s.ToCol - s.FromCol);
        // The neighbour lies on the previous scan line of this category pass.
        const bool alongRows = dirOffshore_ == WaveDirection::Easterly || dirOffshore_ == WaveDirection::Westerly;
        double elev = catMinElev_;
        int32_t r = s.FromRow, c = s.FromCol;
        for (int32_t i = 0; i < s.N; ++i, r += dRow, c += dCol) {
            const int32_t nr = alongRows ? r - 1 : r;
            const int32_t nc = alongRows ? c : c - 1;
            const double adjacent = (nr > 0 && nc > 0) ? AdjacentMinElev(grid_.RetA(nr, nc), cat) : -9999.0;
            CompressedCell cell = grid_.RetA(r, c);
            elev = RampWetlandCell(cell, cat, elev, ramp, site_.RunScale, adjacent);
            grid_.SetA(r, c, cell);
        }
    }

    const TSite& site_;
    const TCategories& cats_;
    TWetlandGrid& grid_;
    TProgress& prog_;
    int32_t threads_ = 1;
    TWetlandCellTest test_;
    TWetlandRunScanner scanner_;
    int32_t subSiteN_ = 0;
    WaveDirection dirOffshore_ = WaveDirection::Easterly;
    double catMinElev_ = 0, catMaxElev_ = 0;
    int level_ = 0;  // progress of the categories done
    // The kinds of the box's cells, line after line in scan order, and for
    // each line the passes (a bit for each code) that have a cell on it.
    std::vector<uint8_t> kinds_;
    std::vector<uint64_t> lineCodes_;
};

}  // namespace

bool PreprocessWetlands(const TSite& Site, const TCategories& Cats, bool ClassicDike, TWetlandGrid& Grid,
                        TProgress& Prog, int32_t Threads)
{
    TWetlandPass pass(Site, Cats, ClassicDike, Grid, Prog, Threads);
    pass.Check();
    return pass.Run();
}

}  // namespace quelm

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
    // Where step I of line J lies in an array of the box's cells, line after
    // line.
    size_t Index(int32_t J, int32_t I) const
    {
        return static_cast<size_t>(J) * static_cast<size_t>(Len) + static_cast<size_t>(I);
    }
    // The step I of a cell of the box along its line.
    int32_t Step(int32_t Row, int32_t Col) const
    {
        return AlongRows ? (Col - Col0) * StepCol : (Row - Row0) * StepRow;
    }
};

// What a cell of the box is to the category passes, a byte per cell: water,
// breaking in every pass, or else the code of the one pass that may ramp it.
constexpr uint8_t KindWater = 255;
constexpr uint8_t KindBreaking = 254;
// Lines classified together by one thread: columns are read across rows, a
// row of the group at a time.
constexpr int32_t LinesPerGroup = 64;
// The steps along the lines that a thread averages down a block's lines at a
// time: few, since a category's cells lie in bands of the site, and the
// threads take them in turn.
constexpr int32_t StepsPerChunk = 32;

// A ramped cell's slope and elevation of the pass's category: the ramp's
// until the cell takes them, then the cell's own from before, for a halt to
// put back.
struct TRampValues {
    float Slope = 0;
    float Elev = 0;
};

// Where the ramps of a block of lines end: at its end, or in line Line before
// step Step, where a ramp failed with Failure.
struct TBlockEnd {
    int32_t Line = 0, Step = 0;
    std::exception_ptr Failure;
    bool Ramped = false;  // some line of the block has a cell of the pass
};

class TWetlandPass {
public:
    TWetlandPass(const TSite& site, const TCategories& cats, bool classicDike, TWetlandGrid& grid, TProgress& prog,
                 int32_t threads, int64_t blockCells)
        : site_(site), cats_(cats), grid_(grid), prog_(prog), threads_(threads),
          blockCells_(std::max<int64_t>(blockCells, 1))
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
        kinds_.resize(L.Index(L.Lines, 0));
        lineCodes_.assign(static_cast<size_t>(L.Lines), 0);
        const auto inFlow = [this](int32_t Row, int32_t Col) { return grid_.FWInfluenced(Row, Col); };
        const auto kindOf = [&](int32_t J, int32_t I) {
            const int32_t r = L.Row(J, I), c = L.Col(J, I);
            CompressedCell copy;
            const CompressedCell& cell = Read(r, c, copy);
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
                    uint8_t* k = &kinds_[L.Index(j, 0)];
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
                        kinds_[L.Index(j, i)] = kindOf(j, i);
                    } catch (...) {
                        failedLine = j;
                        failure = std::current_exception();
                    }
                }
            if (failure) std::rethrow_exception(failure);
        });
    }

    // Every scan line runs from the offshore edge of the box inland, and a
    // stop request is felt after the line under way, so that a halt on a
    // large grid does not wait for the whole category; false then.
    //
    // The lines go in blocks. A ramped cell is averaged with its neighbour on
    // the previous line as that line left it, so a block first ramps its
    // lines on the threads, each line alone (a ramp reads only its run), then
    // averages its cells down the lines, each thread taking steps along them
    // (a cell's neighbour has the same step). The events and reports of the
    // block's lines follow, in order; a halt in one of them puts back the
    // cells of the lines after it. The cells, the errors, the events and the
    // reports are those of one line at a time.
    bool ScanLines(const TScanLines& L)
    {
        if (L.Len == 1) {
            // Lines of one cell hold no run.
            for (int32_t j = 0; j < L.Lines; ++j)
                if (prog_.View()) prog_.View()->ProcessEvents();
            return true;
        }
        // One thread ramps a line at a time, its cells still in the cache
        // when they are averaged.
        const auto blockLines =
            threads_ > 1 ? static_cast<int32_t>(std::clamp<int64_t>(blockCells_ / L.Len, 1, L.Lines)) : 1;
        for (int32_t j0 = 0; j0 < L.Lines; j0 += blockLines) {
            const int32_t j1 = std::min(L.Lines, j0 + blockLines);
            const TBlockEnd end = RampBlock(L, j0, j1);
            for (int32_t j = j0; j < j1; ++j) {
                if (prog_.View()) prog_.View()->ProcessEvents();
                if (j == end.Line && end.Failure) std::rethrow_exception(end.Failure);
                // The gauge stays where the last category put it.
                if (!prog_.Update2Gages(level_, 0)) {
                    PutBack(L, j0, j + 1, end);
                    return false;
                }
            }
        }
        return true;
    }

    // Ramps and averages the cells of lines J0 to J1 - 1, up to the first
    // failing ramp.
    TBlockEnd RampBlock(const TScanLines& L, int32_t J0, int32_t J1)
    {
        const uint64_t bit = CodeBit(WetlandCode(test_.CategoryLoop));
        TBlockEnd end{J1, 0, nullptr, false};
        // A line without a cell of this pass holds no run.
        for (int32_t j = J0; j < J1 && !end.Ramped; ++j)
            end.Ramped = (lineCodes_[static_cast<size_t>(j)] & bit) != 0;
        if (!end.Ramped) return end;
        const auto lines = static_cast<size_t>(J1 - J0);
        ramps_.resize(L.Index(J1 - J0, 0));
        failedStep_.assign(lines, L.Len);
        failures_.assign(lines, nullptr);
        EachTaken(J1 - J0, [&](int64_t b) {
            if (lineCodes_[static_cast<size_t>(J0 + b)] & bit) RampLine(L, J0, J0 + static_cast<int32_t>(b));
        });
        for (size_t b = 0; b < lines; ++b)
            if (failures_[b]) {
                end.Line = J0 + static_cast<int32_t>(b);
                end.Step = failedStep_[b];
                end.Failure = failures_[b];
                break;
            }
        const int32_t width = threads_ > 1 ? StepsPerChunk : L.Len;
        const int64_t chunks = (int64_t{L.Len} + width - 1) / width;
        EachTaken(chunks, [&](int64_t k) {
            const auto i0 = static_cast<int32_t>(k * width);
            ForRamped(L, J0, end, i0, std::min(L.Len, i0 + width),
                      [this, &L](int32_t j, int32_t i, TRampValues& v) { Average(L, j, i, v); });
        });
        return end;
    }

    // Body(i) for i from 0 to Items - 1, taken in turn by the threads; one
    // thread calls it directly, sparing a hand-out for every scan line.
    template <class Body>
    void EachTaken(int64_t Items, Body&& body) const
    {
        if (threads_ < 2) {
            for (int64_t i = 0; i < Items; ++i) body(i);
            return;
        }
        ForEachTaken(Items, threads_, body);
    }

    // The ramps of the runs of line J, of the block from line J0, into
    // ramps_; no cell changes. A failing ramp is noted with the step of its
    // cell, where one line at a time would have raised it.
    void RampLine(const TScanLines& L, int32_t J0, int32_t J)
    {
        const int32_t cat = test_.CategoryLoop;
        const uint8_t code = WetlandCode(cat);
        const auto line = static_cast<size_t>(J - J0);
        TRampValues* out = &ramps_[L.Index(J - J0, 0)];
        const uint8_t* k = &kinds_[L.Index(J, 0)];
        TWetlandRunScanner scanner;
        // The ramp's values come from the one function that ramps a cell, on
        // a cell of this category alone.
        CompressedCell scratch;
        scratch.Cats[0] = cat;
        int32_t step = 0;
        try {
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
                    const std::optional<TWetlandStrip> s =
                        scanner.Next(L.Row(J, i), L.Col(J, i), kind, i == L.Len - 1);
                    if (!s) continue;
                    step = L.Step(s->FromRow, s->FromCol);
                    const TWetlandRamp ramp =
                        WetlandRamp(catMinElev_, catMaxElev_, s->N, s->EndInWater, site_.RunScale);
                    double elev = catMinElev_;
                    for (const int32_t last = step + s->N - 1; step <= last; ++step) {
                        elev = RampWetlandCell(scratch, cat, elev, ramp, site_.RunScale, -9999);
                        out[step] = {scratch.TanSlope, scratch.MinElevs[0]};
                    }
                }
            }
        } catch (...) {
            failedStep_[line] = step;
            failures_[line] = std::current_exception();
        }
    }

    // Body(j, i, values) for every cell ramped in the block from line J0 up
    // to End, for steps I0 to I1 - 1: down the lines for each step, which
    // keeps a cell after its neighbour on the previous line.
    template <class Body>
    void ForRamped(const TScanLines& L, int32_t J0, const TBlockEnd& End, int32_t I0, int32_t I1, Body&& body)
    {
        const uint8_t code = WetlandCode(test_.CategoryLoop);
        const uint64_t bit = CodeBit(code);
        const int32_t jEnd = End.Failure ? End.Line + 1 : End.Line;
        const auto stepsOf = [&](int32_t j) { return j == End.Line ? std::min(I1, End.Step) : I1; };
        const auto rampAt = [&](int32_t j, int32_t i) -> TRampValues& { return ramps_[L.Index(j - J0, i)]; };
        if (L.AlongRows) {
            // A line is a row: the chunk's cells of a line lie side by side.
            for (int32_t j = J0; j < jEnd; ++j) {
                if (!(lineCodes_[static_cast<size_t>(j)] & bit)) continue;
                const uint8_t* k = &kinds_[L.Index(j, 0)];
                const int32_t i1 = stepsOf(j);
                for (int32_t i = I0; i < i1;) {
                    const void* found = std::memchr(k + i, code, static_cast<size_t>(i1 - i));
                    if (!found) break;
                    for (i = static_cast<int32_t>(static_cast<const uint8_t*>(found) - k); i < i1 && k[i] == code; ++i)
                        body(j, i, rampAt(j, i));
                }
            }
            return;
        }
        // Lines are columns: a step's cells of the block lie side by side.
        for (int32_t i = I0; i < I1; ++i)
            for (int32_t j = J0; j < jEnd && i < stepsOf(j); ++j)
                if ((lineCodes_[static_cast<size_t>(j)] & bit) && kinds_[L.Index(j, i)] == code)
                    body(j, i, rampAt(j, i));
    }

    // A cell takes its ramp, averaged with its neighbour on the previous
    // line; its values from before are kept in their place.
    void Average(const TScanLines& L, int32_t J, int32_t I, TRampValues& V)
    {
        const int32_t cat = test_.CategoryLoop;
        const int32_t r = L.Row(J, I), c = L.Col(J, I);
        const int32_t nr = L.AlongRows ? r - 1 : r;
        const int32_t nc = L.AlongRows ? c : c - 1;
        CompressedCell copy;
        const double adjacent = (nr > 0 && nc > 0) ? AdjacentMinElev(Read(nr, nc, copy), cat) : -9999.0;
        CompressedCell* kept = grid_.KeptCell(r, c);
        if (!kept) copy = grid_.RetA(r, c);
        CompressedCell& cell = kept ? *kept : copy;
        const TRampValues before{cell.TanSlope, CatElev(cell, cat)};
        RampWetlandCell(cell, cat, V.Elev, TWetlandRamp{0, V.Slope}, site_.RunScale, adjacent);
        if (!kept) grid_.SetA(r, c, cell);
        V = before;
    }

    // The cell as RetA gives it: the grid's own record where it keeps one,
    // else a copy into Copy.
    const CompressedCell& Read(int32_t Row, int32_t Col, CompressedCell& Copy) const
    {
        if (const CompressedCell* kept = grid_.KeptCell(Row, Col)) return *kept;
        Copy = grid_.RetA(Row, Col);
        return Copy;
    }

    // The cells ramped in the block's lines from line From on take back their
    // values from before.
    void PutBack(const TScanLines& L, int32_t J0, int32_t From, const TBlockEnd& End)
    {
        if (!End.Ramped) return;
        const int32_t cat = test_.CategoryLoop;
        ForRamped(L, J0, End, 0, L.Len, [&](int32_t j, int32_t i, const TRampValues& v) {
            if (j < From) return;
            const int32_t r = L.Row(j, i), c = L.Col(j, i);
            CompressedCell cell = grid_.RetA(r, c);
            cell.TanSlope = v.Slope;
            SETCatElev(cell, cat, v.Elev);
            grid_.SetA(r, c, cell);
        });
    }

    const TSite& site_;
    const TCategories& cats_;
    TWetlandGrid& grid_;
    TProgress& prog_;
    int32_t threads_ = 1;
    int64_t blockCells_ = 1;
    TWetlandCellTest test_;
    int32_t subSiteN_ = 0;
    WaveDirection dirOffshore_ = WaveDirection::Easterly;
    double catMinElev_ = 0, catMaxElev_ = 0;
    int level_ = 0;  // progress of the categories done
    // The kinds of the box's cells, line after line in scan order, and for
    // each line the passes (a bit for each code) that have a cell on it.
    std::vector<uint8_t> kinds_;
    std::vector<uint64_t> lineCodes_;
    // The ramps of the block under way, line after line, and for each line
    // the step of a failing ramp (the line's length when none) and its error.
    std::vector<TRampValues> ramps_;
    std::vector<int32_t> failedStep_;
    std::vector<std::exception_ptr> failures_;
};

}  // namespace

bool PreprocessWetlands(const TSite& Site, const TCategories& Cats, bool ClassicDike, TWetlandGrid& Grid,
                        TProgress& Prog, int32_t Threads, int64_t BlockCells)
{
    TWetlandPass pass(Site, Cats, ClassicDike, Grid, Prog, Threads, BlockCells);
    pass.Check();
    return pass.Run();
}

}  // namespace quelm

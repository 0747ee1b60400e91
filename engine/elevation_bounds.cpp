#include "engine/elevation_bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/rounding.h"
#include "engine/simulation.h"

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

class TWetlandPass {
public:
    TWetlandPass(const TSite& site, const TCategories& cats, bool classicDike, TWetlandGrid& grid, TProgress& prog)
        : site_(site), cats_(cats), grid_(grid), prog_(prog)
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

        for (subSiteN_ = 0; subSiteN_ <= site_.NSubSites(); ++subSiteN_) {
            const TSubSite& ss = SubSiteOf(site_, subSiteN_);
            if (!ss.Use_Preprocessor) continue;
            const TScanBox box = SubSiteBox(site_, subSiteN_);
            if (box.Empty()) continue;
            test_.SubSite = &ss;
            dirOffshore_ = ss.Direction_OffShore;

            for (int32_t c = 0; c < cats_.NCats(); ++c) {
                const TCategory& cat = cats_.GetCat(c);
                if (cat.IsOpenWater) continue;
                test_.CategoryLoop = c;
                catMinElev_ = LowerBound(cats_, c, ss);
                catMaxElev_ = UpperBound(cats_, c, ss);
                if (!ScanLines(box)) return false;
                prog_.YearLabel.Caption = cat.TextName;
                level_ = static_cast<int>(Trunc(static_cast<double>(c) / cats_.NCats() * 100));
                if (!prog_.Update2Gages(level_, 0)) return false;
            }
        }
        return true;
    }

private:
    // Every scan line runs from the offshore edge of the box inland. A stop
    // request is felt after the line under way, so that a halt on a large
    // grid does not wait for the whole category; false then.
    bool ScanLines(const TScanBox& b)
    {
        switch (dirOffshore_) {
        case WaveDirection::Easterly:
            for (int32_t r = b.RowMin; r <= b.RowMax; ++r)
                if (!ProcessMap(r, b.ColMax, r, b.ColMin)) return false;
            break;
        case WaveDirection::Westerly:
            for (int32_t r = b.RowMin; r <= b.RowMax; ++r)
                if (!ProcessMap(r, b.ColMin, r, b.ColMax)) return false;
            break;
        case WaveDirection::Southerly:
            for (int32_t c = b.ColMin; c <= b.ColMax; ++c)
                if (!ProcessMap(b.RowMax, c, b.RowMin, c)) return false;
            break;
        case WaveDirection::Northerly:
            for (int32_t c = b.ColMin; c <= b.ColMax; ++c)
                if (!ProcessMap(b.RowMin, c, b.RowMax, c)) return false;
            break;
        }
        return true;
    }

    // One scan line; false when a stop was requested meanwhile.
    bool ProcessMap(int32_t FromRow, int32_t FromCol, int32_t ToRow, int32_t ToCol)
    {
        if (prog_.View()) prog_.View()->ProcessEvents();
        if (FromRow == ToRow && FromCol == ToCol) return true;
        scanner_.Reset();
        const int32_t dRow = Sign(ToRow - FromRow), dCol = Sign(ToCol - FromCol);
        for (int32_t r = FromRow, c = FromCol;; r += dRow, c += dCol) {
            const bool last = r == ToRow && c == ToCol;
            const CompressedCell cell = grid_.RetA(r, c);
            const bool outOfRange = site_.GetSubSiteNum(c, r) != subSiteN_;
            const auto inFlow = [this](int32_t Row, int32_t Col) { return grid_.FWInfluenced(Row, Col); };
            const WetlandCellKind kind = ClassifyWetlandCell(cell, r, c, outOfRange, test_, inFlow);
            if (const std::optional<TWetlandStrip> strip = scanner_.Next(r, c, kind, last)) ProcessStrip(*strip);
            if (last) break;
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
    TWetlandCellTest test_;
    TWetlandRunScanner scanner_;
    int32_t subSiteN_ = 0;
    WaveDirection dirOffshore_ = WaveDirection::Easterly;
    double catMinElev_ = 0, catMaxElev_ = 0;
    int level_ = 0;  // progress of the categories done
};

}  // namespace

bool PreprocessWetlands(const TSite& Site, const TCategories& Cats, bool ClassicDike, TWetlandGrid& Grid,
                        TProgress& Prog)
{
    TWetlandPass pass(Site, Cats, ClassicDike, Grid, Prog);
    pass.Check();
    return pass.Run();
}

}  // namespace quelm

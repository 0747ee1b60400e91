// The per-cell transfer: the views of the grid, the plan of a pass, the tests
// along the offshore line, the inundation pass with its conversion and soil
// saturation, and the area sums. The erosion pass is in engine/erosion.cpp.
#include "engine/transfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/rounding.h"
#include "engine/cell_classes.h"
#include "engine/elevation_bounds.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

std::string CellName(int32_t Row, int32_t Col)
{
    return "the cell at row " + std::to_string(Row) + ", column " + std::to_string(Col);
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnknownCategory(int32_t Row, int32_t Col, int32_t Cat, int32_t NCats)
{
    throw QuelmError(CellName(Row, Col) + " holds category " + std::to_string(Cat) + ", which the list of " +
                     std::to_string(NCats) + " land categories does not have.");
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowOutsideTheGrid(int32_t Row, int32_t Col)
{
    throw RangeError("Range check error: " + CellName(Row, Col) + " is outside the run grid.");
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoRowViews(int32_t Row, int32_t Col)
{
    throw QuelmError("Internal error: " + CellName(Row, Col) + " was transferred without the views of its row.");
}

// Inline, and its messages made out of line: every cell of every pass is
// checked, twice (its view and its transfer).
inline void CheckSlots(const CompressedCell& Cell, int32_t Row, int32_t Col, int32_t NCats)
{
    // A slot holding NoCategory passes. Once this returns, each slot is either NoCategory or a
    // valid index from 0 to NCats - 1, which the narrowing in FillView and the category lookups of
    // the transfer rely on.
    for (int32_t cat : Cell.Cats)
        if (cat != NoCategory && (cat < 0 || cat >= NCats)) ThrowUnknownCategory(Row, Col, cat, NCats);
}

template <typename T>
void CheckCovers(const std::vector<T>* arr, int64_t cells, const std::string& what)
{
    // An array larger than the grid passes. A null or empty one is reported as not computed, a
    // filled one that is too short as not covering the grid.
    if (!arr || static_cast<int64_t>(arr->size()) < cells)
        throw QuelmError("The cells cannot be transferred: " + what + " " +
                         (arr && !arr->empty() ? "does not cover the run grid." : "has not been computed."));
}

// One step along the offshore direction.
void OffshoreStep(WaveDirection d, int32_t& dRow, int32_t& dCol)
{
    // Rows count southward and columns eastward. Each of the four directions sets just one of the
    // two steps, so a walk changes either the row or the column and the constructor of
    // TCellTransfer can measure its room along one axis.
    dRow = dCol = 0;
    switch (d) {
        case WaveDirection::Easterly: dCol = 1; break;
        case WaveDirection::Westerly: dCol = -1; break;
        case WaveDirection::Southerly: dRow = 1; break;
        case WaveDirection::Northerly: dRow = -1; break;
    }
}

bool Inside(int32_t Row, int32_t Col, const TSite& Site)
{
    return Row >= 0 && Col >= 0 && Row < Site.RunRows && Col < Site.RunCols;
}

}  // namespace

// ---------------------------------------------------------------------------
// Views

float ViewWidth(const TCellView& v, int32_t Cat)
{
    // If two slots hold the category, the first one answers. A category the cell lacks has width
    // 0, the same as an empty slot.
    for (int32_t s = 0; s < NumCellSlots; ++s)
        if (v.Cats[s] == Cat) return v.Widths[s];
    return 0;
}

void TCellViews::Reset(int32_t Rows, int32_t Cols)
{
    Fit(Rows, Cols);
    // Unlike Fit alone, this writes every view on the calling thread, so a cell that is never Set
    // reads as an empty cell.
    std::fill_n(views_.Data(), static_cast<size_t>(Rows) * static_cast<size_t>(Cols), EmptyCellView);
}

void TCellViews::Fit(int32_t Rows, int32_t Cols)
{
    if (Rows < 0 || Cols < 0) throw RangeError("Range check error: a grid of " + std::to_string(Rows) + " x " +
                                               std::to_string(Cols) + " cells");
    // Not written here: the pages are first touched by the threads that Set
    // the views, row by row.
    rows_ = cols_ = 0;
    // The dimensions stay 0 until the storage has been sized, so a failed allocation leaves a grid
    // of no cells rather than dimensions without views behind them.
    views_.Fit(static_cast<size_t>(Rows) * static_cast<size_t>(Cols));
    rows_ = Rows;
    cols_ = Cols;
}

namespace {

// The view of a cell whose slots were checked.
inline void FillView(TCellView& v, const CompressedCell& Cell)
{
    // The index is narrowed to eight bits, which keeps its value only because the slots were
    // checked against the category list before.
    for (int32_t s = 0; s < NumCellSlots; ++s) v.Cats[s] = static_cast<int8_t>(Cell.Cats[s]);
    const int32_t dom = GetCellCat(Cell);
    v.DomCat = static_cast<int8_t>(dom);
    v.Widths = Cell.Widths;
    // 999 stands for no elevation, here for a cell without a dominant category. Convert reads an
    // elevation of 999 or more the same way.
    v.DomElev = dom < 0 ? 999.0f : CatElev(Cell, dom);
    v.MaxFetch = Cell.MaxFetch;
}

}  // namespace

void MakeCellView(TCellView& v, const CompressedCell& Cell, int32_t Row, int32_t Col, int32_t NCats)
{
    CheckSlots(Cell, Row, Col, NCats);
    FillView(v, Cell);
}

void TCellViews::Set(int32_t Row, int32_t Col, const CompressedCell& Cell, int32_t NCats)
{
    // The check comes before the write, so a cell with an unknown category throws and leaves the
    // stored view as it was.
    CheckSlots(Cell, Row, Col, NCats);
    const int64_t i = GridCellIndex(Row, Col, rows_, cols_);
    FillView(views_[static_cast<size_t>(i)], Cell);
}

const TCellView& TCellViews::At(int32_t Row, int32_t Col) const
{
    return views_[static_cast<size_t>(GridCellIndex(Row, Col, rows_, cols_))];
}

CompressedCell TCellViews::AsCell(int32_t Row, int32_t Col) const { return ViewAsCell(At(Row, Col)); }

// Rebuilds a cell from what a view keeps. A view has the elevation of the dominant category alone,
// so the other slots get 999: slots 3 and 5 with dominant category 5 at 0.4 give elevations 999
// and 0.4. Fields that a view does not carry keep the values of a new cell, so the result suits
// questions about categories, widths and fetch, not a write back to the grid.
CompressedCell ViewAsCell(const TCellView& v)
{
    CompressedCell c;
    bool domSeen = false;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        c.Cats[s] = v.Cats[s];
        c.Widths[s] = v.Widths[s];
        c.MinElevs[s] = 999;
        // If the dominant category sits in two slots, the first one gets the elevation and the
        // second stays at 999.
        if (!domSeen && v.DomCat >= 0 && v.Cats[s] == v.DomCat) {
            c.MinElevs[s] = v.DomElev;
            domSeen = true;
        }
    }
    c.MaxFetch = v.MaxFetch;
    return c;
}

// True if the global site and all subsites have an offshore direction to the east or west. The
// plan by rows depends on it: its transfers see the views of one row and could not follow a walk
// into another.
bool WalksAlongRows(const TSite& Site)
{
    const auto alongRows = [](WaveDirection d) {
        return d == WaveDirection::Easterly || d == WaveDirection::Westerly;
    };
    if (!alongRows(Site.GlobalSite.Direction_OffShore)) return false;
    for (int32_t n = 0; n < Site.NSubSites(); ++n)
        if (!alongRows(Site.SubSite(n).Direction_OffShore)) return false;
    return true;
}

void TCellViews::Release()
{
    rows_ = cols_ = 0;
    views_.Release();
}

void TChangedBlocks::Reset(int32_t Rows, int32_t Cols)
{
    if (Rows < 0 || Cols < 0) throw RangeError("Range check error: a grid of " + std::to_string(Rows) + " x " +
                                               std::to_string(Cols) + " cells");
    rows_ = Rows;
    // Rounds up, so a last block that is partly filled still counts. If BlockCells were 8, 17
    // columns would give (17 + 7) / 8 = 3 blocks.
    perRow_ = (Cols + BlockCells - 1) / BlockCells;
    blocks_.assign(static_cast<size_t>(Rows) * static_cast<size_t>(perRow_), 0);
    // A relaxed store orders no other memory. The threads that mark or read blocks have to be
    // started, or otherwise synchronised, after this call.
    passed_.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Area sums

void TStripAreaSums::Reset(int32_t RunRows, int32_t Areas, int32_t NCats)
{
    if (Areas < 1) throw RangeError("Range check error: " + std::to_string(Areas) + " output areas");
    if (NCats < 0 || NCats > MaxCategories)
        throw QuelmError("The area sums hold at most " + std::to_string(MaxCategories) + " land categories, not " +
                         std::to_string(NCats) + ".");
    runRows_ = RunRows;
    areas_ = Areas;
    // A negative row count becomes an empty table instead of a huge unsigned size.
    stripOfRow_.assign(static_cast<size_t>(std::max(RunRows, 0)), 0);
    const std::vector<RowBand> strips = TransferStripRows(RunRows);
    // The bands include both their first and their last row, hence the <=. The table built here
    // then gives the strip of a row by a single lookup.
    for (int32_t k = 0; k < TransferStrips; ++k)
        for (int32_t r = strips[static_cast<size_t>(k)].StR; r <= strips[static_cast<size_t>(k)].EnR; ++r)
            stripOfRow_[static_cast<size_t>(r)] = k;
    // One unused accumulator after each strip's: the threads add to strips
    // side by side, and no cache line holds the sums of two strips.
    sums_.assign(static_cast<size_t>(TransferStrips) * StripStride(), {});
}

void TStripAreaSums::ThrowNoArea(int32_t Row, int32_t AreaIndex)
{
    throw RangeError("Range check error: no area sums for row " + std::to_string(Row) + ", output area " +
                     std::to_string(AreaIndex));
}

// Adds to what CatSums already holds, so the caller clears it when fresh totals are wanted. The
// strips are added in ascending order whichever thread filled them, which keeps the rounding of
// the totals independent of the thread count. Call it after the threads have finished adding.
// Entries of CatSums beyond the transfer's areas stay untouched.
void TStripAreaSums::MergeInto(std::vector<std::array<double, MaxCategories>>& CatSums) const
{
    if (static_cast<int64_t>(CatSums.size()) < areas_)
        throw RangeError("Range check error: the area sums have " + std::to_string(CatSums.size()) +
                         " output areas, the transfer " + std::to_string(areas_));
    for (int32_t k = 0; k < TransferStrips; ++k)
        for (int32_t a = 0; a < areas_; ++a) {
            const auto& s = sums_[static_cast<size_t>(k) * StripStride() + static_cast<size_t>(a)];
            auto& target = CatSums[static_cast<size_t>(a)];
            for (int32_t c = 0; c < MaxCategories; ++c) target[static_cast<size_t>(c)] += s[static_cast<size_t>(c)];
        }
}

double TStripAreaSums::Sum(int32_t Strip, int32_t AreaIndex, int32_t Cat) const
{
    if (Strip < 0 || Strip >= TransferStrips || AreaIndex < 0 || AreaIndex >= areas_ || Cat < 0 ||
        Cat >= MaxCategories)
        throw RangeError("Range check error: no area sum for strip " + std::to_string(Strip));
    return sums_[static_cast<size_t>(Strip) * StripStride() + static_cast<size_t>(AreaIndex)]
                [static_cast<size_t>(Cat)];
}

// ---------------------------------------------------------------------------
// Plan

TTransferPlan::TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                             const TTransferArrays& Arrays, const TCellViews& Views, TCellTest FWInfluenced)
    : TTransferPlan(Site, Cats, Settings, Arrays, &Views, std::move(FWInfluenced))
{
}

TTransferPlan::TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                             const TTransferArrays& Arrays, TCellTest FWInfluenced)
    : TTransferPlan(Site, Cats, Settings, Arrays, nullptr, std::move(FWInfluenced))
{
    // The transfer of a row holds no views of other rows, so a single direction along the columns,
    // even in one subsite, rules this plan out.
    if (!WalksAlongRows(Site))
        throw QuelmError("Internal error: the cells were to be transferred row by row, but some offshore direction "
                         "runs along the columns.");
    // Without row sweeps the plan is still usable: SweepRowInto then returns false, and each cell
    // walks its own offshore line.
    rowSweeps_ = settings_.SweepWalks && nearSteps_ <= TOffshoreSweeps::MaxSteps;
    if (!rowSweeps_) return;
    rowSweepInputs_ = SweepInputs();
    rowRunCells_ = TOffshoreSweeps::WetlandRunCells(Site.RunScale, nearSteps_);
}

TTransferPlan::TTransferPlan(const TSite& Site, const TCategories& Cats, const TTransferSettings& Settings,
                             const TTransferArrays& Arrays, const TCellViews* Views, TCellTest FWInfluenced)
    : site_(Site), cats_(Cats), settings_(Settings), arrays_(Arrays), views_(Views),
      fwInfluenced_(std::move(FWInfluenced))
{
    // The fractions of a cell and the area sums are arrays of MaxCategories entries indexed by
    // category, so a longer list has to be refused before any cell is transferred.
    if (Cats.NCats() > MaxCategories)
        throw QuelmError("The land category list holds " + std::to_string(Cats.NCats()) +
                         " categories; a run can use at most " + std::to_string(MaxCategories) + ".");
    // Written as a negated comparison so that NaN is refused too. The step counts below divide by
    // this size.
    if (!(Site.RunScale > 0) || !std::isfinite(Site.RunScale))
        throw QuelmError("The cells cannot be transferred: the run cell size is " + std::to_string(Site.RunScale) +
                         " m.");
    if (Views && (Views->Rows() != Site.RunRows || Views->Cols() != Site.RunCols))
        throw RangeError("Range check error: the cell views were taken for a grid of " +
                         std::to_string(Views->Rows()) + " x " + std::to_string(Views->Cols()) + " cells.");
    if (!fwInfluenced_) throw QuelmError("Internal error: the transfer lacks its cell tests.");
    const int64_t cells = int64_t{Site.RunRows} * Site.RunCols;
    CheckCovers(Arrays.BMatrix, cells, "the water flags");
    CheckCovers(Arrays.ErodeMatrix, cells, "the erosion of the step");
    // Above level 1 the fetch is read from MaxFetchArr instead of the views, and the erosion pass
    // lowers the stored elevations, so both arrays must cover the grid. At lower levels they may
    // be missing.
    if (Settings.OptimizeLevel > 1) {
        CheckCovers(Arrays.MaxFetchArr, cells, "the maximum fetch");
        CheckCovers(Arrays.DataElev, cells, "the stored elevations");
    }
    if (Settings.CheckConnectivity) CheckCovers(Arrays.Connect_Arr, cells, "the connectivity of the cells");
    if (Arrays.ROSArray && !Arrays.ROSArray->empty()) CheckCovers(Arrays.ROSArray, cells, "the raster output sites");
    // The number of cells in 500 m, rounded: 30 m cells give 500 / 30 = 16.7, so 17 steps. The
    // limit is applied in 64 bits, before the cast, because a tiny cell size would overflow the
    // narrower type.
    adjSteps_ = static_cast<int32_t>(std::min<int64_t>(Round(500 / Site.RunScale), std::numeric_limits<int32_t>::max()));
    // The same for 6000 m, which is 200 steps with 30 m cells. The limit is one below the maximum,
    // so nearSteps_ + 1 still fits an int32_t.
    nearSteps_ =
        static_cast<int32_t>(std::min<int64_t>(Round(6000 / Site.RunScale), std::numeric_limits<int32_t>::max() - 1));
    // Marks the directions that some cell can walk, so that row sweeps and their buffers are spent
    // on these alone.
    directionsUsed_[static_cast<size_t>(site_.GlobalSite.Direction_OffShore)] = true;
    for (int32_t n = 0; n < site_.NSubSites(); ++n)
        directionsUsed_[static_cast<size_t>(site_.SubSite(n).Direction_OffShore)] = true;
}

void TTransferPlan::ThrowNoViews()
{
    throw QuelmError("Internal error: the views of the grid were asked of a transfer by rows.");
}

// Collects what both kinds of sweep share. The views are left unset here: BeginSweeps adds those
// of the grid, while a sweep by rows hands over the views of its row with each call.
TOffshoreSweeps::Inputs TTransferPlan::SweepInputs() const
{
    TOffshoreSweeps::Inputs in;
    in.Flags = arrays_.BMatrix->data();
    in.Rows = site_.RunRows;
    in.Cols = site_.RunCols;
    in.RunScale = site_.RunScale;
    in.AdjSteps = adjSteps_;
    in.NearSteps = nearSteps_;
    for (int32_t k = 0; k < std::min(cats_.NCats(), MaxCategories); ++k)
        in.NonTidalWetland[static_cast<size_t>(k)] = cats_.GetCat(k).IsNonTidalWetland;
    return in;
}

// Sweeps one row for each direction in use and writes into the caller's buffers, not into the
// plan. A return of false means nothing was written and the cells have to walk for themselves.
bool TTransferPlan::SweepRowInto(int32_t Row, const TCellView* RowViews, std::array<TWalkFinds*, 4>& RowFinds) const
{
    if (!rowSweeps_) return false;
    for (size_t d = 0; d < directionsUsed_.size(); ++d)
        if (directionsUsed_[d])
            TOffshoreSweeps::SweepRowInto(rowSweepInputs_, rowRunCells_, static_cast<WaveDirection>(d), Row, RowViews,
                                          RowFinds[d]);
    return true;
}

double TTransferPlan::MaxFetch(int32_t Row, int32_t Col) const
{
    // The array stores the fetch in thousandths, so a stored 2500 reads as 2.5.
    if (settings_.OptimizeLevel > 1) return (*arrays_.MaxFetchArr)[Index(Row, Col)] * 0.001;
    return Views().At(Row, Col).MaxFetch;
}

void TTransferPlan::SweepOffshoreLines(TOffshoreSweeps& Sweeps, const TChangedBlocks* Changed)
{
    BeginSweeps(Sweeps, Changed);
    EndSweeps(false);
}

// Starts a sweep of the whole grid. The order is BeginSweeps, then SweepRow for the rows if the
// caller sweeps them itself, then EndSweeps, which is told whether that was done. If sweeping is
// switched off or the near distance exceeds MaxSteps, the other two calls do nothing.
void TTransferPlan::BeginSweeps(TOffshoreSweeps& Sweeps, const TChangedBlocks* Changed)
{
    // Drops the finds of an earlier pass first, so cells transferred after an early return below
    // walk the current grid instead of using outdated results.
    sweeps_ = nullptr;
    sweeping_ = nullptr;
    if (!settings_.SweepWalks || nearSteps_ > TOffshoreSweeps::MaxSteps) return;
    std::vector<WaveDirection> directions{site_.GlobalSite.Direction_OffShore};
    for (int32_t n = 0; n < site_.NSubSites(); ++n) directions.push_back(site_.SubSite(n).Direction_OffShore);
    TOffshoreSweeps::Inputs in = SweepInputs();
    in.Views = Views().Data();
    Sweeps.Begin(in, directions, Changed);
    sweeping_ = &Sweeps;
}

void TTransferPlan::SweepRow(int32_t Row)
{
    if (sweeping_) sweeping_->SweepRow(Row);
}

void TTransferPlan::EndSweeps(bool RowsSwept)
{
    if (!sweeping_) return;
    sweeping_->End(settings_.Threads, RowsSwept);
    // The finds are published only after End has returned. If it throws, sweeps_ stays null.
    sweeps_ = sweeping_;
    sweeping_ = nullptr;
}

// The qualified name reaches the free function. Without it the name would resolve to this member.
double TTransferPlan::LowerBound(int32_t Cat, const TSubSite& SS) const { return quelm::LowerBound(cats_, Cat, SS); }

// ---------------------------------------------------------------------------
// A row's views

TRowViews::TRowViews(const TTransferPlan& Plan) : plan_(Plan), nCats_(Plan.Cats().NCats())
{
    // A plan made with views of the grid may have directions along the columns, which the buffers
    // of a single row cannot serve.
    if (!Plan.ByRows()) throw QuelmError("Internal error: the views of a row were made for a transfer of the grid.");
    const auto cols = static_cast<size_t>(std::max(Plan.Site().RunCols, 0));
    views_.resize(cols);
    for (size_t d = 0; d < findsRoom_.size(); ++d)
        if (Plan.DirectionsUsed()[d]) {
            // The room is sized once here, and finds_ keeps raw pointers into it. Resizing it
            // later would leave those pointers dangling.
            findsRoom_[d].resize(cols);
            finds_[d] = findsRoom_[d].data();
        }
}

// Starts a new row: call Begin, then Set for every column, then Sweep, and only then transfer the
// cells. The views of the previous row stay in the buffer until Set replaces them, so a skipped
// column would show old data.
void TRowViews::Begin(int32_t Row)
{
    if (Row < 0 || Row >= plan_.Site().RunRows) ThrowOutsideTheGrid(Row, 0);
    row_ = Row;
    // Otherwise the finds of the previous row would still pass for those of this one.
    swept_ = false;
}

void TRowViews::Set(int32_t Col, const CompressedCell& Cell)
{
    CheckSlots(Cell, row_, Col, nCats_);
    if (Col < 0 || static_cast<size_t>(Col) >= views_.size()) ThrowOutsideTheGrid(row_, Col);
    FillView(views_[static_cast<size_t>(Col)], Cell);
}

// Reads the whole row, so every column must have been Set. If the plan does not sweep, swept_
// becomes false.
void TRowViews::Sweep() { swept_ = plan_.SweepRowInto(row_, views_.data(), finds_); }

// Answers the category rules when they ask for a neighbouring cell during a transfer by rows. Only
// the row in hand can be served; another row raises an error instead of giving a cell from the
// wrong place.
CompressedCell TRowViews::RowSurroundings::RetA(int32_t Row, int32_t Col) const
{
    if (Row < 0 || Col < 0 || Row >= RunRows() || Col >= RunCols()) ThrowOutsideTheGrid(Row, Col);
    if (Row != row_.row_)
        throw QuelmError("Internal error: " + CellName(Row, Col) + " was read by the transfer of row " +
                         std::to_string(row_.row_) + ".");
    return ViewAsCell(row_.views_[static_cast<size_t>(Col)]);
}

// ---------------------------------------------------------------------------
// The cell

TCellTransfer::TCellTransfer(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row, int32_t Col,
                             bool ErodeStep, const TRowViews* RowViews)
    : plan_(Plan), cats_(Plan.Cats()), cell_(Cell), row_(Row), col_(Col)
{
    // Comes first because it checks the categories and the position, on which the indexing below
    // relies.
    SubSite = &CheckedSubSite(Plan, Cell, Row, Col);
    // -9999 marks a fraction that was not computed. It fails the test for a positive fraction in
    // Inundate, and Convert refuses it with an error.
    FracLost.fill(-9999);
    ERODING = ErodeStep;
    OffshoreStep(SubSite->Direction_OffShore, dRow_, dCol_);
    const TSite& site = Plan.Site();
    index_ = Plan.Index(Row, Col);
    // One offshore step in the flat, row by row index: plus or minus RunCols along the columns,
    // plus or minus 1 along a row.
    stride_ = int64_t{dRow_} * site.RunCols + dCol_;
    // The walks run along one axis: these many steps stay inside the grid.
    const auto room = [](int32_t at, int32_t step, int32_t size) { return step > 0 ? size - 1 - at : at; };
    // With 10 columns and an Easterly direction, a cell in column 3 has 10 - 1 - 3 = 6 steps
    // offshore and 3 landward. The walks limit themselves to these counts and so need no bounds
    // test at each step.
    offshoreRoom_ = dRow_ != 0 ? room(Row, dRow_, site.RunRows) : room(Col, dCol_, site.RunCols);
    landwardRoom_ = dRow_ != 0 ? room(Row, -dRow_, site.RunRows) : room(Col, -dCol_, site.RunCols);
    if (Plan.ByRows()) {
        // The plan made sure that every walk runs along the row.
        if (!RowViews || RowViews->Row() != Row) ThrowNoRowViews(Row, Col);
        view_ = RowViews->Views() + Col;
        viewStride_ = dCol_;
        if (const TWalkFinds* finds = RowViews->Finds(SubSite->Direction_OffShore)) finds_ = finds + Col;
        surroundings_ = &RowViews->Surroundings();
    } else {
        view_ = Plan.Views().Data() + index_;
        viewStride_ = stride_;
        // finds_ stays null when this direction was not swept, and the tests then walk cell by
        // cell.
        if (const TWalkFinds* finds = Plan.Finds(SubSite->Direction_OffShore)) finds_ = finds + index_;
        surroundings_ = &Plan;
    }
    InundContext.SubS = SubSite;
    InundContext.EWCat = cats_.EstuarineWater;
    InundContext.CellRow = Row;
    InundContext.CellCol = Col;
    // Defined for every cell, also when the walks find nothing.
    InundContext.DistanceToOpenSaltWater = Plan.NotFoundDistance();
    DistancetoWater = Plan.NotFoundDistance();
}

const TSubSite& TCellTransfer::CheckedSubSite(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row,
                                              int32_t Col)
{
    CheckSlots(Cell, Row, Col, Plan.Cats().NCats());
    if (!Inside(Row, Col, Plan.Site())) ThrowOutsideTheGrid(Row, Col);
    // The subsite the cell caches, as GetSubSite would take it (and leave
    // the cache as it is); found and cached by GetSubSite otherwise.
    const TSite& site = Plan.Site();
    // 0 means the global site and n means subsite n - 1, so a cached 2 gives SubSite(1). A
    // negative or too large value falls through to GetSubSite, which takes the column before the
    // row.
    const int32_t cached = Cell.SubsiteIndex;
    if (cached == 0) return site.GlobalSite;
    if (cached > 0 && cached <= site.NSubSites()) return site.SubSite(cached - 1);
    return site.GetSubSite(Col, Row, Cell);
}

// Tells whether a cell takes part in the tests at all. A cell with blank width does not, nor does
// one filled by open ocean and estuarine water: with 30 m cells, widths of 20 and 10 leave it out,
// while 20 and 5 let it in.
bool TCellTransfer::Tested(const TTransferPlan& Plan, const CompressedCell& Cell)
{
    if (CellWidth(Cell, NoCategory) != 0) return false;
    const TCategories& cats = Plan.Cats();
    // A negative index means that the list has no such category, which then counts as width 0.
    const auto widthOf = [&Cell](int32_t cat) { return cat < 0 ? 0.0 : static_cast<double>(CellWidth(Cell, cat)); };
    const double water = widthOf(cats.OpenOcean) + widthOf(cats.EstuarineWater);
    // water / scale < 1, divided only where comparing cannot tell (the
    // scale is positive, so water >= scale gives a quotient of at least one).
    const double scale = Plan.Site().RunScale;
    return water < scale && (water == 0 || water / scale < 1);
}

void TCellTransfer::Transfer(const TTransferPlan& Plan, CompressedCell& Cell, int32_t Row, int32_t Col,
                             bool ErodeStep, TStripAreaSums* Sums, const TRowViews* RowViews)
{
    if (Tested(Plan, Cell)) {
        TCellTransfer transfer(Plan, Cell, Row, Col, ErodeStep, RowViews);
        transfer.Test();
    } else {
        // Called for its checks: a cell that skips the tests must still be refused if its
        // categories or position are invalid.
        CheckedSubSite(Plan, Cell, Row, Col);
    }
    // Comes after the tests, so the sums take the widths the cell has once its conversions are
    // done, and only in the erosion pass, so that a step with two passes is not counted twice.
    if (ErodeStep && Sums) AddAreas(Plan, Cell, Row, Col, *Sums);
}

// Asks the plan at most once per cell and keeps the answer in InundContext, where the category
// rules read it. Inundate therefore calls this for its effect, before InundCat.
bool TCellTransfer::FwInfluenced()
{
    if (!fwKnown_) {
        InundContext.CellFwInfluenced = plan_.CellFwInfluenced(row_, col_);
        fwKnown_ = true;
    }
    return InundContext.CellFwInfluenced;
}

double& TCellTransfer::Frac(int32_t C)
{
    if (C < 0 || C >= MaxCategories)
        throw RangeError("Range check error: category " + std::to_string(C) + " has no fraction to convert.");
    return FracLost[static_cast<size_t>(C)];
}

void TCellTransfer::Run(TStripAreaSums* Sums)
{
    if (Tested(plan_, cell_)) Test();
    if (ERODING && Sums) SumAreas(*Sums);
}

// Looks for a slot that erosion could act on. It has to accept every category that Erode handles,
// because Test skips the offshore tests and Erode for a cell refused here. A positive protection
// number rules the cell out at once.
bool TCellTransfer::MayErode() const
{
    if (cell_.PROT_Num > 0) return false;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t C = cell_.Cats[s];
        // The negated comparison also skips a slot whose width is NaN.
        if (!(cell_.Widths[s] > CountingSlotWidth) || C == NoCategory) continue;
        const TCategory& cat = cats_.GetCat(C);
        if (cat.UseWaveErosion && SubSite->USE_Wave_Erosion) return true;
        switch (cat.ErodeModel) {
            case ErosionInputs::EMarsh:
            case ErosionInputs::ESwamp:
            case ErosionInputs::ETFlat:
            case ErosionInputs::EOcBeach: return true;
            default: break;
        }
    }
    return false;
}

void TCellTransfer::Test()
{
    // In the erosion pass the tests along the offshore line serve only the
    // erosion, which leaves a cell of no eroding category alone (most dry
    // land): such a cell goes straight to its salinity rules.
    const bool tests = !ERODING || MayErode();
    if (tests) {
        TestAdjacent();
        FetchThreshold();
    }
    Connected_to_Water = true;
    // With the check on, a cell whose code is neither 3 nor 8 is neither inundated nor eroded. The
    // salinity rules and the lowering of the stored elevation below still apply to it.
    if (plan_.Settings().CheckConnectivity) {
        const uint8_t code = (*plan_.Arrays().Connect_Arr)[plan_.Index(row_, col_)];
        Connected_to_Water = code == 3 || code == 8;
    }
    if (tests) {
        TestNear();
        // The lee side matters only when the offshore walk found no water. It cannot add a
        // distance, only the fact that water is near.
        if (!InundContext.NearWater) TestLee();
    }
    if (Connected_to_Water && tests) {
        if (ERODING) Erode();
        else Inundate();
    }
    if (ERODING) {
        // The order of the conditions matters for cost: the freshwater test is asked only for
        // cells whose salinity value is above -1.
        if ((cell_.Sal[SalIndex(4)] > -1 && FwInfluenced()) ||
            (plan_.Settings().SalinityFileNamed && cell_.Sal[SalIndex(1)] > -1))
            ConvertCellbySalinity();
        // Done in the erosion pass alone, so the inundation pass does not subtract the same rise a
        // second time.
        if (plan_.Settings().OptimizeLevel > 1) LowerDataElev();
    }
}

double TCellTransfer::FetchAt(int32_t Step) const
{
    if (plan_.Settings().OptimizeLevel > 1) return (*plan_.Arrays().MaxFetchArr)[At(Step)] * 0.001;
    return ViewAt(Step).MaxFetch;
}

void TCellTransfer::TestAdjacent()
{
    AdjMaxFetch = FetchAt(0);
    InundContext.AdjOcean = InundContext.AdjWater = InundContext.AdjEFSW = false;
    // A sweep has already gathered the flags along the line. Its bits must mean the same as those
    // set by the walk in the other branch, since either path can serve a cell.
    if (finds_) {
        const uint8_t a = finds_->Adjacent;
        InundContext.AdjOcean = (a & TWalkFinds::AdjOcean) != 0;
        InundContext.AdjEFSW = (a & TWalkFinds::AdjEFSW) != 0;
        InundContext.AdjWater = (a & TWalkFinds::AdjWater) != 0;
    } else {
        // The walk starts at step 0, so the cell's own flags count as adjacent.
        const int32_t steps = std::min(plan_.AdjacentSteps(), offshoreRoom_);
        for (int32_t step = 0; step <= steps; ++step) {
            const uint8_t f = plan_.FlagsAt(At(step));
            if (f & ExposedWater) InundContext.AdjOcean = true;
            if (f & HasEFSW) InundContext.AdjEFSW = true;
            if (f & MostlyWater) InundContext.AdjWater = true;
        }
    }
    // The fetch of the first two cells offshore counts whatever the
    // adjacency distance.
    const int32_t fetchSteps = std::min(2, offshoreRoom_);
    for (int32_t step = 1; step <= fetchSteps; ++step) AdjMaxFetch = std::max(AdjMaxFetch, FetchAt(step));
}

// Searches up to 6000 m offshore, the cell itself included, for the nearest water, the nearest
// salt water and, for dry land, a wide non-tidal wetland whose elevation serves as the water
// table. The finds of a sweep replace the walk when there are any; a change to one path has to be
// made in the other.
void TCellTransfer::TestNear()
{
    WaterTable = 0;
    // -99 means dry land still looking for a wetland, -5 a cell that needs none. Both are
    // negative, so SoilSaturation cannot take either for a category.
    WetlandType = ISDryLand(cats_, cell_) ? -99 : -5;
    InundContext.NearWater = false;
    NearSalt = false;
    const double scale = plan_.Site().RunScale;

    if (finds_) {
        const TWalkFinds& f = *finds_;
        if (WetlandType == -99 && f.Wetland != TWalkFinds::NotFound) {
            const TCellView& v = ViewAt(f.Wetland);
            WetlandType = v.DomCat;
            WaterTable = v.DomElev;
        }
        if (f.Water != TWalkFinds::NotFound) {
            InundContext.NearWater = true;
            // The distance is counted in whole cells: water found at step 4 with 30 m cells is 120
            // m away, and water in the cell itself is at 0.
            InundContext.DistanceToOpenSaltWater = f.Water * scale;
        }
        if (f.Salt != TWalkFinds::NotFound) {
            NearSalt = true;
            DistancetoWater = f.Salt * scale;
        }
        return;
    }

    int32_t prevWetland = -99;
    double wetlandWidth = 0;
    const int32_t steps = std::min(plan_.NearSteps(), offshoreRoom_);
    for (int32_t step = 0; step <= steps; ++step) {
        const size_t i = At(step);
        if (WetlandType == -99) {
            const TCellView& v = ViewAt(step);
            const int32_t K = v.DomCat;
            if (K >= 0 && cats_.GetCat(K).IsNonTidalWetland) {
                // The first cell of a wetland category counts as 0 and each further one adds a
                // cell size. With 30 m cells the 18th cell brings 17 * 30 = 510 m and is the first
                // to pass 500. A different non-tidal wetland starts again at 0, while cells with
                // another dominant category neither add nor reset.
                wetlandWidth = K == prevWetland ? wetlandWidth + scale : 0;
                prevWetland = K;
                const double elev = v.DomElev;
                if (wetlandWidth > 500 && elev < 10) {
                    WetlandType = K;
                    WaterTable = elev;
                }
            }
        }
        const uint8_t f = plan_.FlagsAt(i);
        // The walk goes outward, so the first hit is the nearest. Later ones must not overwrite
        // the distance.
        if (!InundContext.NearWater && (f & MostlyWater)) {
            InundContext.NearWater = true;
            InundContext.DistanceToOpenSaltWater = step * scale;
        }
        if (!NearSalt && (f & SaltWater)) {
            NearSalt = true;
            DistancetoWater = step * scale;
        }
    }
}

// Walks landward from the cell and stops at the first mostly water cell. DistanceToOpenSaltWater
// keeps its not-found value, because only the offshore walk measures it.
void TCellTransfer::TestLee()
{
    if (finds_) {
        if (finds_->Adjacent & TWalkFinds::LeeWater) InundContext.NearWater = true;
        return;
    }
    const int32_t steps = std::min(plan_.NearSteps(), landwardRoom_);
    for (int32_t step = 0; step <= steps; ++step)
        if (plan_.FlagsAt(At(-step)) & MostlyWater) {
            InundContext.NearWater = true;
            return;
        }
}

// Converts slot by slot the part of each category that lies below its lower bound, then tests
// undeveloped dry land for soil saturation. Convert changes widths and elevations while the loop
// runs, so later slots are read as the earlier conversions left them.
void TCellTransfer::Inundate()
{
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t C = cell_.Cats[s];
        if (!(cell_.Widths[s] > CountingSlotWidth) || C == NoCategory) continue;
        const TCategory& cat = cats_.GetCat(C);
        const double LB = plan_.LowerBound(C, *SubSite);
        // Kept in a local because Convert may raise the slot's elevation to LB, while the category
        // rule needs the elevation from before.
        const double E = cell_.MinElevs[s];
        if (LB > E) CalcFracLostBySlope(C, LB);
        if (Frac(C) > 0) {
            InundContext.CatElev = E;
            FwInfluenced();
            const int32_t T = cat.InundCat(InundContext, *surroundings_);
            // NoCategory here means that the rule has no target for this cell, and the category
            // stays as it is.
            if (T != NoCategory) Convert(C, T, static_cast<float>(LB));
        }
        if (cat.IsDryland && !cat.IsDeveloped) SoilSaturation(s);
    }
}

// The share of a category's width below LB, taken as a plane rising from its lowest elevation.
// With LB 0.5, elevation 0.3, slope 0.02 and width 40, the flooded part is 0.2 / 0.02 = 10 wide, a
// share of 0.25.
void TCellTransfer::CalcFracLostBySlope(int32_t C, double LB)
{
    double& f = Frac(C);
    // Set before the early returns, so the fraction is a defined 0 instead of the -9999 marker
    // when nothing is lost.
    f = 0;
    if (ERODING) return;
    const double elev = CatElev(cell_, C);
    const float width = CellWidth(cell_, C);
    if (elev >= LB || width < CountingSlotWidth) return;
    const double s = cell_.TanSlope;
    // Flat land below the bound floods all at once, which also avoids a division by zero. A
    // negative slope loses nothing.
    if (s == 0) f = 1;
    else if (s < 0) f = 0;
    else f = std::max((LB - elev) / s / width, 0.0);  // above 1 is capped by Convert
}

// Moves the share held in FracLost from one category to another and returns the width moved, 0 if
// none. The total width is kept up to rounding. The two elevations are then adjusted, which needs
// the widths to be updated first.
double TCellTransfer::Convert(int32_t FromCat, int32_t ToCat, float LowBound)
{
    double& f = Frac(FromCat);
    if (f == -9999) throw QuelmError("FRACLOST Initialization Problem, Category " + std::to_string(FromCat));
    // Tested before the clamp, which would let NaN through, and NaN would then be taken silently
    // for no conversion by the width test below.
    if (std::isnan(f))
        throw QuelmError("The share of land category \"" + cats_.GetCat(FromCat).TextName + "\" to convert in " +
                         CellName(row_, col_) + " is not a number (check the cell's slope and elevations).");
    f = std::clamp(f, 0.0, 1.0);
    const float fromWidth = CellWidth(cell_, FromCat);
    const double W = fromWidth < 0.001 ? 0.0 : f * fromWidth;
    // Stands before the blank target test, so a missing target is an error only when there is
    // width to move.
    if (!(W > 0)) return 0;
    if (ToCat == NoCategory)
        throw QuelmError("Convert to Blank Category Error, Category Setup for number " + std::to_string(FromCat));

    // Taken before the widths change: it is the elevation the converted land starts from.
    const float F = CatElev(cell_, FromCat);
    SETCELLWIDTH(cell_, FromCat, static_cast<float>(fromWidth - W));
    SETCELLWIDTH(cell_, ToCat, static_cast<float>(CellWidth(cell_, ToCat) + W));

    const float toElev = CatElev(cell_, ToCat);
    // The target category keeps the lower of the two elevations. Land converted at 0.4 lowers a
    // target at 0.7 to 0.4 and leaves a target at 0.2 alone; a target without an elevation, at 999
    // or more, takes that of the converted land.
    if (toElev >= 999 || toElev > F) {
        double e = F;
        // The collapse belongs to a change during the run, so conversions at time zero keep the
        // elevation unchanged.
        if (!plan_.Settings().TimeZero) {
            const TCategory& from = cats_.GetCat(FromCat);
            if (from.UseRFMCollapse) e -= SubSite->RFM2TF_Collapse;
            if (from.UseIFMCollapse) e -= SubSite->IFM2RFM_Collapse;
        }
        SETCatElev(cell_, ToCat, static_cast<float>(e));
    }
    // What remains of the source category now starts at the bound, as everything lower was
    // converted. A LowBound of -99 leaves its elevation alone.
    if (LowBound != -99.0f && CellWidth(cell_, ToCat) > 0) SETCatElev(cell_, FromCat, LowBound);
    return W;
}

void TCellTransfer::SoilSaturation(int32_t Slot)
{
    const TTransferSettings& st = plan_.Settings();
    // NearSalt also ensures that DistancetoWater was measured and is not the not-found value.
    if (!(st.Year > 2000 && st.UseSoilSaturation && NearSalt)) return;
    // The water table rises once per cell, however many dry-land slots it has.
    if (!waterTableRaised_) {
        // Uplift reduces the rise, and the effect fades with distance from salt water. A rise of
        // 0.1 with uplift 0.2 over 25 years leaves 0.1 - 0.05 = 0.05; the water table then rises
        // by about 0.025 at the shore and 0.008 at 1000 m.
        const double LocalSLRise = SubSite->SLRise - static_cast<double>(cell_.Uplift) * SubSite->DeltaT * 0.01;
        WaterTable += LocalSLRise / 0.91 * std::exp(-0.776 - DistancetoWater * 0.0012);
        waterTableRaised_ = true;
    }
    const double elev = cell_.MinElevs[Slot];
    // Any category index is a wetland found; -99 and -5 are not.
    if (WaterTable > elev && WetlandType >= 0 && elev < 10) Saturate(Slot, WetlandType);
}

void TCellTransfer::Saturate(int32_t Slot, int32_t ToCat)
{
    if (ERODING) return;
    const int32_t C = cell_.Cats[Slot];
    if (C == NoCategory) return;
    // Replaces the fraction that Inundate computed for this category, now with the water table as
    // the bound, and reads the elevation and width left by that conversion.
    CalcFracLostBySlope(C, WaterTable);
    Convert(C, ToCat, static_cast<float>(WaterTable));
}

void TCellTransfer::LowerDataElev()
{
    uint16_t& word = (*plan_.Arrays().DataElev)[plan_.Index(row_, col_)];
    // The word counts thousandths, so a rise of 0.05 takes off 50: 1200 becomes 1150, and 30 stops
    // at 0.
    const int64_t amount = Round(SubSite->SLRise * 1000);
    // Widened to a signed type so that a negative amount can carry the sum past 65535 without
    // wrapping. With a fall of 0.1, 65450 gives 65550, which the clamp brings to 65500; a word
    // already above 65500 stays at its value at most.
    const int64_t w = word;
    int64_t lowered = w <= amount ? 0 : w - amount;
    // A falling sea raises the word: it stays within the elevation code.
    lowered = std::clamp<int64_t>(lowered, 0, std::max<int64_t>(w, 65500));
    word = static_cast<uint16_t>(lowered);
}

void TCellTransfer::SumAreas(TStripAreaSums& Sums) const { AddAreas(plan_, cell_, row_, col_, Sums); }

// Adds the cell to every area that holds it. Area 0 is the counted map, 1 to nSites are the output
// sites, and raster site r follows as nSites + r, so one cell can count in several areas.
void TCellTransfer::AddAreas(const TTransferPlan& Plan, const CompressedCell& Cell, int32_t Row, int32_t Col,
                             TStripAreaSums& Sums)
{
    const TSite& site = Plan.Site();
    const int32_t nCats = Plan.Cats().NCats();
    const double scale = site.RunScale;
    // Each category's sum takes the width of the first slot holding it; the
    // categories the cell lacks would add nothing.
    std::array<bool, NumCellSlots> counts{};
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t c = Cell.Cats[s];
        counts[s] = c >= 0 && c < nCats;
        // CellWidth-style lookups see one slot per category, and the sums agree with that: for
        // slots holding 4, 4 and 7, the second slot is left out.
        for (int32_t e = 0; e < s; ++e)
            if (Cell.Cats[e] == c) counts[s] = false;
    }
    const auto add = [&](int32_t area) {
        double* sums = Sums.Area(Row, area);
        for (int32_t s = 0; s < NumCellSlots; ++s)
            if (counts[s]) sums[Cell.Cats[s]] += Cell.Widths[s] * scale;
    };
    if (Plan.InCountedArea(Row, Col)) add(0);
    const int32_t nSites = site.NOutputSites();
    for (int32_t j = 1; j <= nSites; ++j)
        if (site.InOutSite(Col, Row, j)) add(j);
    const MapBoolean* ros = Plan.Arrays().ROSArray;
    if (ros && !ros->empty()) {
        // A value outside 1 to MaxROS, such as 0, belongs to no raster site and is ignored.
        const int32_t r = (*ros)[Plan.Index(Row, Col)];
        if (r >= 1 && r <= site.MaxROS) add(nSites + r);
    }
}

// ---------------------------------------------------------------------------
// A row's area sums

void TRowAreaSums::AddCellByCell(const CompressedCell& Cell, int32_t Col)
{
    // The general path, used for rows that Begin could not prepare. It must give the same sums as
    // the prepared one.
    TCellTransfer::AddAreas(*plan_, Cell, row_, Col, *sums_);
}

// Prepares what is the same for all cells of a row, so that adding a cell needs no search through
// the output sites. Call it again for each row: it keeps pointers to the plan and the sums and
// into their arrays, which must outlive the row and not be resized meanwhile.
void TRowAreaSums::Begin(const TTransferPlan& Plan, TStripAreaSums& Sums, int32_t Row)
{
    plan_ = &Plan;
    sums_ = &Sums;
    row_ = Row;
    sites_.clear();
    const TSite& site = Plan.Site();
    // A row or an area count that does not fit the sums goes cell by cell, where the usual range
    // checks apply. The fields set after the return are then left from an earlier row and must not
    // be used.
    cellByCell_ = Row < 0 || Row >= Sums.Rows() || Row >= site.RunRows || Plan.NumAreas() > Sums.Areas();
    if (cellByCell_) return;
    areas_ = Sums.StripAreas(Row);
    nCats_ = static_cast<uint32_t>(std::max(Plan.Cats().NCats(), 0));
    scale_ = site.RunScale;
    const MapBoolean* ros = Plan.Arrays().ROSArray;
    // Points at the first column of the row, so it is indexed by column alone. Null means that
    // there are no raster sites.
    rosRow_ = ros && !ros->empty() ? ros->data() + Plan.Index(Row, 0) : nullptr;
    wholeMapAll_ = !Plan.CountsRasterSitesOnly();
    const int32_t nSites = site.NOutputSites();
    firstROSArea_ = nSites;
    maxROS_ = site.MaxROS;
    // The columns each output site can hold in this row: a rectangle holds
    // its span, a polygon is asked cell by cell inside its bounds.
    for (int32_t j = 1; j <= nSites; ++j) {
        // Areas count output sites from 1, the site list from 0.
        const TOutputSite2& o = site.OutputSite(j - 1);
        double* sums = areas_[j].data();
        if (o.UsePolygon) {
            const TPolygon* poly = o.ScalePoly.get();
            // A polygon without points is skipped, as is one whose bounds miss this row. It is
            // stored with its pointer, because its column bounds alone do not settle whether a
            // cell is inside.
            if (poly && poly->NumPts() > 0 && poly->MinRow() <= Row && Row <= poly->MaxRow())
                sites_.push_back({poly->MinCol(), poly->MaxCol(), poly, sums});
            continue;
        }
        const TRectangle& r = o.ScaleRec;
        // The corners may be given in either order, hence the minimum and maximum. The null
        // polygon marks a site for which the column span is the whole test.
        if (std::min(r.Y1, r.Y2) <= Row && Row <= std::max(r.Y1, r.Y2))
            sites_.push_back({std::min(r.X1, r.X2), std::max(r.X1, r.X2), nullptr, sums});
    }
}

}  // namespace quelm

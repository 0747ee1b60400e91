// The water-flag pass of every time step and its fetch phase on the same
// workers.
//
// Reads: every cell of the run grid, the categories, the subsites' accretion
// rates (optimisation level 2). Writes, per cell of its own band: BMatrix,
// ErodeMatrix (cleared), DataElev (level 2), the fetch side facts; then, in
// the fetch phase (engine/max_fetch.cpp), the band's cells and MaxFetchArr
// words. The spread of wave erosion into neighbouring cells is added here on
// the main thread once every band is done.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/cell_classes.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {

namespace {

// What WaterFlags asks of a category.
constexpr uint8_t CatOpenWater = 1;
constexpr uint8_t CatTidal = 2;

uint8_t CategoryFacts(const TCategory& cat)
{
    return static_cast<uint8_t>((cat.IsOpenWater ? CatOpenWater : 0) | (cat.IsTidal ? CatTidal : 0));
}

// The shares of the four flags, in the order FlagsOf asks Above of them.
constexpr std::array<double, 4> FlagShares{ExposedWaterShare, MostlyWaterShare, EFSWShare, SaltWaterShare};

// The flags of Cl, with Facts(category index) giving CategoryFacts and
// Above(width, k) whether width is above share k of the cell.
template <typename FactsOf, typename AboveShare>
inline uint8_t FlagsOf(const CompressedCell& Cl, int32_t OpenOcean, const FactsOf& Facts, const AboveShare& Above)
{
    double tidal = 0, open = 0, efsw = 0;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const uint8_t cat = Facts(Cl.Cats[s]);
        const double w = Cl.Widths[s];
        if (cat & CatOpenWater) open += w;
        if (cat & CatTidal) tidal += w;
        if (Cl.Cats[s] == EFSWCategory) efsw += w;
    }
    const double ocean = CellWidth(Cl, OpenOcean);
    uint8_t flags = 0;
    if (Above(ocean, 0)) flags |= ExposedWater;
    if (Above(open, 1)) flags |= MostlyWater;
    if (Above(efsw, 2)) flags |= HasEFSW;
    if (Above(tidal, 3)) flags |= SaltWater;
    return flags;
}

// Whether width / RunScale > Share. A width of 0 is below every share
// whatever the cell size: most cells have one or more, and are spared the
// division.
bool AboveShare(double Width, double RunScale, double Share) { return Width != 0 && Width / RunScale > Share; }

// The least width whose quotient by RunScale is above Share, when RunScale is
// an ordinary cell size: a larger width never has a smaller quotient, so a
// width is above the share exactly when it is at least this one, and the
// pass compares instead of dividing. Empty for other cell sizes.
std::optional<double> LeastWidthAbove(double Share, double RunScale)
{
    if (!(RunScale >= 1e-6 && RunScale <= 1e12)) return std::nullopt;
    double w = Share * RunScale;
    // The product lies within a step or two of the bound.
    for (int step = 0; step < 64; ++step) {
        if (!AboveShare(w, RunScale, Share)) {
            const double up = std::nextafter(w, HUGE_VAL);
            if (AboveShare(up, RunScale, Share)) return up;
            w = up;
        } else {
            const double down = std::nextafter(w, -HUGE_VAL);
            if (!AboveShare(down, RunScale, Share)) return w;
            w = down;
        }
    }
    return std::nullopt;
}

}  // namespace

uint8_t WaterFlags(const TCategories& Cats, const CompressedCell& Cl, double RunScale)
{
    return FlagsOf(
        Cl, Cats.OpenOcean, [&](int32_t c) { return CategoryFacts(Cats.GetCat(c)); },
        [RunScale](double width, size_t k) { return AboveShare(width, RunScale, FlagShares[k]); });
}

TWaterFlagTable::TWaterFlagTable(const TCategories& Cats, double RunScale)
    : cats_(Cats), scale_(RunScale), blank_(CategoryFacts(Cats.BlankCat))
{
    facts_.reserve(static_cast<size_t>(Cats.NCats()));
    for (const TCategory& cat : Cats.Cats) facts_.push_back(CategoryFacts(cat));
    exact_ = true;
    for (size_t k = 0; k < FlagShares.size(); ++k) {
        const std::optional<double> least = LeastWidthAbove(FlagShares[k], RunScale);
        if (least) least_[k] = *least;
        else exact_ = false;
    }
}

uint8_t TWaterFlagTable::operator()(const CompressedCell& Cl) const
{
    return FlagsOf(
        Cl, cats_.OpenOcean,
        [this](int32_t c) {
            if (c < 0) return blank_;
            // GetCat raises the RangeError of a category beyond the list.
            return static_cast<size_t>(c) < facts_.size() ? facts_[static_cast<size_t>(c)]
                                                          : CategoryFacts(cats_.GetCat(c));
        },
        [this](double width, size_t k) {
            return exact_ ? width >= least_[k] : AboveShare(width, scale_, FlagShares[k]);
        });
}

namespace {

// How many cells ahead the flag phase asks for a record.
constexpr int32_t FlagRecordsAhead = 24;

std::string WorkerCaption(const char* what, int32_t CPUs)
{
    return std::string(what) + " (" + std::to_string(CPUs) + " CPUs) ";
}

bool AnyBathymetry(const TSite& Site)
{
    const auto uses = [](const TSubSite& ss) { return ss.USE_Wave_Erosion && ss.WE_Has_Bathymetry; };
    if (uses(Site.GlobalSite)) return true;
    for (int32_t n = 0; n < Site.NSubSites(); ++n)
        if (uses(Site.SubSite(n))) return true;
    return false;
}

}  // namespace

void TQUELM_Simulation::PrepareWaterPass(bool CalcFetch)
{
    const int64_t cells = static_cast<int64_t>(Site.RunRows) * Site.RunCols;
    // The rows of the pass index these arrays directly.
    if (cells > 0) {
        CheckCellArray(BMatrix, cells - 1, "the water flags");
        CheckCellArray(ErodeMatrix, cells - 1, "the erosion words");
        if (OptimizeLevel > 1) {
            CheckCellArray(DataElev, cells - 1, "the cell elevations");
            if (CalcFetch) CheckCellArray(MaxFetchArr, cells - 1, "the maximum fetch");
        }
    }
    if (!waterPass_) waterPass_ = std::make_unique<TWaterPassState>();
    TWaterPassState& pass = *waterPass_;
    pass.Accretion.reset();
    // Every accretion curve is rescaled here, before any worker starts.
    if (OptimizeLevel > 1)
        pass.Accretion = std::make_unique<TElevUpdatePlan>(
            Site, Categories, IncludeDikes, Year, FWFlows,
            [this](int32_t Row, int32_t Col, int32_t FWNum) { return FWInfluenced(Row, Col, FWNum); });
    pass.CalcFetch = CalcFetch;
    pass.Runs.Ready = false;
    pass.Bathymetry = CalcFetch && AnyBathymetry(Site);
    if (CalcFetch) {
        pass.Facts.Fit(static_cast<size_t>(cells));
        if (pass.Bathymetry) pass.MinElev.Fit(static_cast<size_t>(cells));
    }
    // One list on the main thread, one per strip on the workers; the lists
    // keep their room from step to step.
    if (pass.Spreads.empty()) pass.Spreads.resize(1);
    for (auto& list : pass.Spreads) list.clear();
}

TWaterPassState& TQUELM_Simulation::PreparedWaterPass(bool Fetch, const char* Phase)
{
    if (!waterPass_ || (Fetch && !waterPass_->CalcFetch))
        throw QuelmError(std::string("Internal error: the ") + Phase + " ran before the water-flag pass was prepared.");
    return *waterPass_;
}

bool TQUELM_Simulation::ChngWater(bool CalcMF, bool CalcGeometry)
{
    PrepareWaterPass(CalcMF);
    bool Result = true;
    // The fetch walks read the open-water runs of every direction, swept
    // between the two phases once every row has its flags.
    const auto sweepRuns = [this] {
        if (!FetchWalksCellByCell) SweepFetchRuns(BMatrix, Site.RunRows, Site.RunCols, CPUs, waterPass_->Runs, FetchRunLimit);
    };
    if (CPUs < 2) {
        Result = ThreadChngWater(0, Site.RunRows - 1, nullptr);
        if (Result && CalcMF) {
            sweepRuns();
            Max_WErode = 0;
            Result = CalculateMaxFetch(0, Site.RunRows - 1, nullptr, Max_WErode);
        }
    } else {
        // Both phases go by strips that each worker takes as it gets free
        // (the fetch's cost gathers along the coasts, the flags' where the
        // cells are tracked), on the threads kept from pass to pass.
        const int32_t workers = CappedWorkerCount(CPUs);
        const std::string flagCaption = WorkerCaption("Updating Water Attributes", CPUs);
        TStripQueue flagStrips(Site.RunRows, workers);
        // A bad cell's message is that of the lowest failing strip, as on one thread.
        TStripFailure flagFailure;
        Result = RunSharedBandPass(Site.RunRows, CPUs, flagCaption, [&](int32_t, int32_t, TWorkerLink& worker) {
            return TakeStrips(flagStrips, worker, flagCaption,
                              [this](int32_t StR, int32_t EnR, int32_t, const auto& atRow) {
                                  return FlagRows(StR, EnR, atRow);
                              }, &flagFailure);
        });
        flagFailure.Rethrow();
        // The fetch, once the runs are swept from every row's flags.
        if (Result && CalcMF) {
            sweepRuns();
            TStripQueue strips(Site.RunRows, workers);
            if (waterPass_->Spreads.size() < strips.Strips().size())
                waterPass_->Spreads.resize(strips.Strips().size());
            const std::string fetchCaption = WorkerCaption("Calculating Max Fetch", CPUs);
            // The largest wave erosion of each worker's strips, by its number.
            std::vector<double> maxWE(static_cast<size_t>(workers), 0.0);
            Result = RunSharedBandPass(Site.RunRows, CPUs, flagCaption, [&](int32_t, int32_t, TWorkerLink& worker) {
                // Kept on the worker's own stack while it works: the walks
                // update it cell by cell, and the workers' entries share a
                // cache line.
                double MaxWE = 0;
                const bool done = TakeStrips(strips, worker, fetchCaption,
                                             [this, &MaxWE](int32_t StR, int32_t EnR, int32_t k, const auto& atRow) {
                                                 return FetchRows(StR, EnR, MaxWE,
                                                                  waterPass_->Spreads[static_cast<size_t>(k)], atRow);
                                             });
                maxWE.at(static_cast<size_t>(worker.ThreadNum) - 1) = MaxWE;
                return done;
            });
            Max_WErode = 0;
            for (const double m : maxWE) Max_WErode = std::max(Max_WErode, m);
        }
    }
    if (Result && CalcMF) ApplyErosionSpreads();
    waterPass_->Accretion.reset();
    if (Result && CalcGeometry) Result = CalculateFlowGeometry(Year);
    return Result;
}

bool TQUELM_Simulation::ThreadChngWater(int32_t StartRow, int32_t EndRow, trunthread* PRunThread)
{
    std::optional<TBandProgress> progress;
    if (PRunThread) progress.emplace(*PRunThread, WorkerCaption("Updating Water Attributes", CPUs), StartRow, EndRow);
    return FlagRows(StartRow, EndRow, [&](int32_t ER) {
        if (progress) return progress->AtRow(ER);
        const bool go =
            ProgForm().Update2Gages(static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100)), 0);
        ProgForm().ProgressLabel.Caption = "Updating Water Attributes (Chngwater)";
        return go;
    });
}

bool TQUELM_Simulation::FlagRows(int32_t StartRow, int32_t EndRow, const std::function<bool(int32_t Row)>& AtRow)
{
    TWaterPassState& pass = PreparedWaterPass(false, "water flags");
    const int64_t cols = Site.RunCols;
    const bool level2 = OptimizeLevel > 1;
    const TWaterFlagTable waterFlags(Categories, Site.RunScale);
    // What the fetch reads of a cell, from its record.
    struct TCellFacts {
        uint8_t Flags = 0, Facts = 0;
        float MinElev = 0;
    };
    const auto factsOf = [&](const CompressedCell& cell) {
        TCellFacts f;
        f.Flags = waterFlags(cell);
        if (!pass.CalcFetch) return f;
        f.Facts = CellWidth(cell, NoCategory) > 0 ? FactHasBlank : 0;
        if (cell.Pw == 0 && cell.WPErosion == 0) f.Facts |= cell.MaxFetch == 0 ? FactNoWave | FactNoFetch : FactNoWave;
        // Only open water's depths are read, by walks that cross it.
        if (pass.Bathymetry && (f.Flags & MostlyWater)) f.MinElev = static_cast<float>(GetMinElev(cell));
        return f;
    };
    // The untracked cells read back as a few shared templates, whose facts
    // are found once. What the fetch writes into such a cell off a walk is
    // dropped (SetA), unless the write would recode estuarine water as ocean:
    // to the fetch, the others are as good as cells with no wave and no fetch.
    struct TTemplateFacts {
        int32_t Code;
        const CompressedCell* Cell;
        TCellFacts Facts;
    };
    std::array<TTemplateFacts, 5> templates{};
    size_t nTemplates = 0;
    const auto templateFacts = [&](int32_t code) -> const TTemplateFacts* {
        for (size_t k = 0; k < nTemplates; ++k)
            if (templates[k].Code == code) return &templates[k];
        const CompressedCell* cell = FindTemplateCell(code);
        if (!cell || nTemplates == templates.size()) return nullptr;
        TTemplateFacts& t = templates[nTemplates++];
        t = {code, cell, factsOf(*cell)};
        const bool recodes = code == -(Categories.EstuarineWater + 1) &&
                             CellWidth(*cell, Categories.OpenOcean) > CellWidth(*cell, Categories.EstuarineWater);
        if (!recodes) t.Facts.Facts |= FactNoWave | FactNoFetch;
        return &t;
    };
    const int64_t capacity = StoreCapacity();
    CompressedCell copy;
    for (int32_t ER = StartRow; ER <= EndRow; ++ER) {
        if (!AtRow(ER)) return false;
        // The pass only reads the cells: where they lie, without copies.
        const int32_t* const codes = StoreRowCodes(ER);
        for (int32_t EC = 0; EC < cols; ++EC) {
            const auto i = static_cast<size_t>(ER * cols + EC);
            // The record of a cell a little further on is asked of the memory
            // now, all three cache lines it can lie on: the work per cell is
            // too little for the records to arrive in time by themselves.
            if (codes && EC + FlagRecordsAhead < cols) {
                const int32_t ahead = LoadStoreCode(codes[EC + FlagRecordsAhead]);
                if (ahead >= 0 && ahead < capacity) {
                    const auto* bytes = reinterpret_cast<const char*>(&StoredCell(ahead));
                    __builtin_prefetch(bytes);
                    __builtin_prefetch(bytes + sizeof(CompressedCell) / 2);
                    __builtin_prefetch(bytes + sizeof(CompressedCell) - 1);
                }
            }
            const int32_t code = codes ? LoadStoreCode(codes[EC]) : -1;
            const CompressedCell* at = nullptr;
            TCellFacts f;
            const TTemplateFacts* shared = codes && code < 0 ? templateFacts(code) : nullptr;
            if (shared) {
                at = shared->Cell;
                f = shared->Facts;
            } else {
                if (codes && code >= 0 && code < capacity) at = &StoredCell(code);
                else {
                    RetA(ER, EC, copy);
                    at = &copy;
                }
                f = factsOf(*at);
            }
            BMatrix[i] = f.Flags;
            // Most words are 0 already: only the others are written.
            if (ErodeMatrix[i] != 0) ErodeMatrix[i] = 0;
            if (pass.CalcFetch) {
                pass.Facts[i] = f.Facts;
                if (pass.Bathymetry && (f.Flags & MostlyWater)) pass.MinElev[i] = f.MinElev;
            }
            if (!level2) continue;
            // The step's accretion of the cell's main category, in mm. The
            // cell record itself is not written back.
            const CompressedCell& cell = *at;
            const int32_t Cat = GetCellCat(cell);
            if (Cat < 0 || (IncludeDikes && cell.ProtDikes)) continue;
            const int32_t n = Site.CachedSubSiteNum(EC, ER, cell);
            const TSubSite& SubSite = n == 0 ? Site.GlobalSite : Site.SubSite(n - 1);
            const double Acc = SubSite.DeltaT * pass.Accretion->Accretion(n, Cat).Rate(CatElev(cell, Cat));
            if (Acc > 0)
                DataElev[i] = static_cast<uint16_t>(std::min<int64_t>(DataElev[i] + Round(Acc), 65535));
        }
    }
    return true;
}

void TQUELM_Simulation::ApplyErosionSpreads()
{
    TWaterPassState& pass = PreparedWaterPass(true, "erosion spread");
    const int64_t cols = Site.RunCols;
    CompressedCell cell;
    double minElev = 0, marshWidth = 0;
    // Bands in order, each in the order of its source cells: the same sums
    // on any number of workers.
    for (auto& list : pass.Spreads) {
        for (const TErosionSpread& s : list) {
            const auto row = static_cast<int32_t>(s.Target / cols);
            const auto col = static_cast<int32_t>(s.Target % cols);
            RetA(row, col, cell);
            if (!quelm::WaveErosionCat(Categories, cell, minElev, marshWidth)) continue;
            cell.WPErosion = static_cast<float>(cell.WPErosion + s.Amount);
            SetA(row, col, cell);
            Max_WErode = std::max(Max_WErode, static_cast<double>(cell.WPErosion));
        }
        list.clear();
    }
}

}  // namespace quelm

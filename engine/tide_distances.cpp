// Distances to the tide lines and the SAV probability.
//
// The distance pass gives every low-lying open-water, low-tidal or salt-marsh
// cell (elevation between -1.9 and 0.5 m) the straight-line distance to the
// nearest cell at MLLW and the nearest at MHHW (a cell whose lowest elevation
// lies within 0.03 m of its subsite's level), in metres; every other cell
// gets -9999, and so does every cell when a tide line has no cell at all.
// The distances are those of a search over every tide-line cell, computed as
// an exact Euclidean distance transform in linear time (Meijster, Roerdink and
// Hesselink, 2000): squared distances in whole cells, exact integers (in 32
// bits where every square of the grid fits, else 64), so the result is the
// same to the bit as the search would give.
//
// Two passes over row strips, on the worker threads kept between passes when
// there are several processors: the tide-line cells and the cells to measure
// of every row (into a mask, and a list of each strip's tide-line cells,
// which the main thread then files by column: they are few), and the
// distances of every row (the only pass that writes cells, each strip its
// own rows, and of a cell only the fields that change). The workers take the
// strips as they get free, since the cost gathers where the water is.
// Results do not depend on the number of workers.
//
// The SAV probability, a logistic regression on the cell's elevation above
// NAVD88, its two tide-line distances and its distance to the river mouth,
// is computed in the last pass too, cell by cell; its terms of the expected
// SAV area SAV_KM are added strip after strip in row order, the sum of a pass
// over the rows one after another.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/compressed_cell.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/user_messages.h"
#include "engine/pass_memory.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

constexpr uint8_t AtMLLW = 1, AtMHHW = 2;
constexpr double TideLineTolerance = 0.03;  // m
constexpr float NoDistance = -9999;

template <class Int>
Int FloorDivide(Int a, Int b)  // b > 0
{
    const Int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The squared distance of every column u of one row to the nearest feature,
// from g[i], the vertical distance of column i to the nearest feature of its
// column (Inf when it has none): min over i of (u - i)^2 + g[i]^2, by the
// lower envelope of those parabolas. s and t are work rows of the same width.
// Int holds every square of the grid's distances and their sums (see
// SquaresFit): exact integers, so any width that holds them gives the same
// result, and 32 bits keep the work rows in the nearest cache.
template <class Int>
void RowDistances(const uint32_t* g, Int n, std::vector<Int>& dt, std::vector<Int>& s, std::vector<Int>& t)
{
    const auto f = [g](Int x, Int i) {
        const Int gi = static_cast<Int>(g[i]);
        return (x - i) * (x - i) + gi * gi;
    };
    const auto sep = [g](Int i, Int u) {
        const Int gi = static_cast<Int>(g[i]), gu = static_cast<Int>(g[u]);
        return FloorDivide<Int>(u * u - i * i + gu * gu - gi * gi, 2 * (u - i));
    };
    Int q = 0;
    s[0] = 0;
    t[0] = 0;
    for (Int u = 1; u < n; ++u) {
        while (q >= 0 && f(t[q], s[q]) > f(t[q], u)) --q;
        if (q < 0) {
            q = 0;
            s[0] = u;
        } else {
            const Int w = 1 + sep(s[q], u);
            if (w < n) {
                ++q;
                s[q] = u;
                t[q] = w;
            }
        }
    }
    for (Int u = n - 1; u >= 0; --u) {
        dt[u] = f(u, s[q]);
        if (u == t[q]) --q;
    }
}

// Every square and sum of squares of RowDistances on a grid of Cols columns
// whose vertical distances reach Inf fits in 31 bits.
bool SquaresFit(int64_t Cols, int64_t Inf)
{
    return static_cast<double>(Cols) * Cols + static_cast<double>(Inf) * Inf < 0x1p30;
}

// The progress of a pass over positions 0..Count-1 on the main thread alone:
// the gauge, only when the percentage changes.
class PassProgress {
public:
    PassProgress(std::string Caption, int64_t Count)
        : caption_(std::move(Caption)), count_(static_cast<double>(std::max<int64_t>(Count, 1)))
    {
    }
    bool At(int64_t i)
    {
        const auto level = static_cast<int32_t>(Trunc(static_cast<double>(i) / count_ * 100));
        if (level == reported_) return true;
        reported_ = level;
        ProgForm().ProgressLabel.Caption = caption_;
        return ProgForm().Update2Gages(level, 0);
    }

private:
    std::string caption_;
    double count_;
    int32_t reported_ = -1;
};

// What the first pass notes of a cell.
constexpr uint8_t Eligible = 4;  // gets its distances
constexpr uint8_t Stale = 8;     // gets none but holds some from an earlier pass
// With the SAV probability: a tracked cell that gets no distances but whose
// record still changes (a probability to clear, a subsite to cache), and an
// untracked cell whose template could have a probability of its own.
constexpr uint8_t SAVWrite = 16;
constexpr uint8_t SAVTemplate = 32;

// The SAV probability of a cell from its elevation, its tide-line distances
// and its distance to the river mouth; true when the cell counts in the
// expected area (it has all four inputs).
bool SAVProbability(const SAVParamsRec& k, const CompressedCell& cell, float D2MLLW, float D2MHHW, float& p)
{
    const double DEM = GetMinElev(cell) + cell.MTLminusNAVD;  // m above NAVD88
    const double d2m = cell.D2Mouth;
    p = 0;
    if (D2MLLW < -9998 || D2MHHW < -9998 || DEM > 9 || d2m < 0) return false;
    const double logit = k.Intcpt + k.C_DEM * DEM + k.C_DEM2 * (DEM * DEM) + k.C_DEM3 * (DEM * DEM * DEM) +
                         k.C_D2MLLW * D2MLLW + k.C_D2MHHW * D2MHHW + k.C_D2M * d2m + k.C_D2M2 * (d2m * d2m);
    const double prob = logit < -100 ? 0 : 1 / (1 + std::exp(-logit));
    // A coefficient or input that is not a number gives no SAV.
    p = std::isfinite(logit) && std::isfinite(prob) ? static_cast<float>(prob) : 0;
    return true;
}
bool SAVProbability(const SAVParamsRec& k, const CompressedCell& cell, float& p)
{
    return SAVProbability(k, cell, cell.D2MLLW, cell.D2MHHW, p);
}

// The records of one row's tracked cells, read from the index map in place:
// null for an untracked cell or an entry that RetA must judge.
class TrackedRow {
public:
    TrackedRow(TQUELM_Simulation& Sim, int32_t Row)
        : sim_(Sim), codes_(Sim.StoreRowCodes(Row)), capacity_(Sim.StoreCapacity())
    {
    }
    CompressedCell* operator[](int32_t Col) const
    {
        if (!codes_) return nullptr;
        const int32_t slot = TQUELM_Simulation::LoadStoreCode(codes_[Col]);
        return slot >= 0 && slot < capacity_ ? &sim_.StoredCell(slot) : nullptr;
    }

private:
    TQUELM_Simulation& sim_;
    const int32_t* codes_;
    int64_t capacity_;
};

// A cell on a tide line, as the first pass finds it.
struct TideLineCell {
    int32_t Row, Col;
    uint8_t Lines;  // AtMLLW, AtMHHW
};

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

// The expected SAV area, added up as the strips of the last distance pass
// finish: each strip's cells in order, once every row above it is added, so
// the sum is that of a pass over the rows one after another whichever worker
// finished which strip first. The terms wait in one array, a slot for every
// cell that could count, row after row (sized after the first pass), which
// goes back to the system as a whole when the pass ends.
struct TSAVGather {
    // The slots of each row, counted by the first pass.
    std::vector<int64_t> RowSlots;
    // After the first pass: the first slot of every row.
    void MakeSlots()
    {
        int64_t first = 0;
        for (int64_t& n : RowSlots) first += std::exchange(n, first);
        RowSlots.push_back(first);
        slots_.Fit(static_cast<size_t>(std::max<int64_t>(first, 1)));
    }
    // The slots of row R: its cells' terms of the area, -1 for a cell that
    // does not count.
    double* Row(int32_t R) { return slots_.Data() + RowSlots[static_cast<size_t>(R)]; }
    // Rows StR..EnR have their terms.
    void Done(int32_t StR, int32_t EnR)
    {
        const std::lock_guard lock(lock_);
        waiting_.emplace(StR, EnR);
        // The sum is kept in a register across the additions: one chain of
        // additions, done by one worker while the others go on.
        double ev = EV;
        for (auto next = waiting_.find(nextRow_); next != waiting_.end(); next = waiting_.find(nextRow_)) {
            const double* term = slots_.Data();
            const int64_t end = RowSlots[static_cast<size_t>(next->second) + 1];
            for (int64_t k = RowSlots[static_cast<size_t>(nextRow_)]; k < end; ++k)
                if (term[k] >= 0) ev += term[k];
            nextRow_ = next->second + 1;
            waiting_.erase(next);
        }
        EV = ev;
    }
    double EV = 0;

private:
    TPassMemory<double> slots_;  // every slot is written before the sums read it
    std::mutex lock_;
    std::map<int32_t, int32_t> waiting_;  // strips done out of order: first row, last row
    int32_t nextRow_ = 0;
};

bool TQUELM_Simulation::CalculateEucDistances() { return DistancePasses(nullptr); }

// The distance passes; with Sav, the SAV probability of every cell too, in
// the last pass, which then writes every cell whose record changes. A cell
// reads its own fields only, so the probability after that pass is the one
// a pass of its own after the distances would give.
bool TQUELM_Simulation::DistancePasses(TSAVGather* sav)
{
    struct HideAtExit {
        ~HideAtExit() { ProgForm().Hide(); }
    } hideAtExit;
    const int64_t rows = Site.RunRows, cols = Site.RunCols;
    if (rows < 1 || cols < 1) return true;
    const size_t cells = static_cast<size_t>(rows * cols);
    const std::string workerCaption = "Calc. Euclidean Distances (" + std::to_string(CPUs) + " CPUs) ";
    const std::string mainCaption = "Calculating Euclidean Distances";
    // The passes go by strips that the workers, kept between the run's
    // passes, take as they get free: their cost gathers where the water is.
    // Body gets the strip's rows and the first of them names the strip.
    using StripBody = std::function<bool(int32_t StR, int32_t EnR, const std::function<bool(int32_t Row)>& AtRow)>;
    const auto runStrips = [this, rows](const std::string& caption, const std::string& main, const StripBody& body) {
        if (CPUs < 2) {
            // The strips of a pass on 8 workers, one after another: what a
            // strip gathers stays as small as it is on the workers (a list of
            // the whole grid's tide-line cells was big enough for the C
            // library to keep the memory it took).
            PassProgress progress(main, rows);
            const auto atRow = [&](int32_t Row) { return progress.At(Row); };
            const TStripQueue strips(rows, 8);
            for (const RowBand& strip : strips.Strips())
                if (!body(strip.StR, strip.EnR, atRow)) return false;
            return true;
        }
        return RunSharedStripPass(static_cast<int32_t>(rows), CPUs, caption,
                                  [&](int32_t StR, int32_t EnR, int32_t, const auto& atRow) { return body(StR, EnR, atRow); });
    };
    const auto at = [cols](int64_t r, int64_t c) { return static_cast<size_t>(r * cols + c); };
    const int32_t nCats = Categories.NCats();
    std::vector<uint8_t> measuredCat(static_cast<size_t>(std::max(nCats, 0)));
    for (int32_t cat = 0; cat < nCats; ++cat) {
        const AggCategories agg = Categories.GetCat(cat).AggCat;
        measuredCat[static_cast<size_t>(cat)] =
            agg == AggCategories::OpenWater || agg == AggCategories::LowTidal || agg == AggCategories::SaltMarsh;
    }
    // Every element of the work array is written before it is read, each by
    // the worker of its own strip.
    TPassMemory<uint8_t> mask;
    mask.Fit(cells);
    // The tide-line cells of each strip in row order, by the strip's first row.
    std::vector<std::vector<TideLineCell>> stripLines(static_cast<size_t>(rows));

    // The tide-line cells, and the cells that get distances. A write to an
    // untracked cell is dropped (its template holds one category, so it is
    // never recoded either): such a cell marks a tide line, but no pass
    // writes it, and its SAV probability is that of its template.
    ProgForm().ProgressLabel.Caption = "Locating MLLW, MHHW";
    ProgForm().Show();
    const std::string locating = "Locating MLLW, MHHW";
    if (sav) sav->RowSlots.assign(static_cast<size_t>(rows), 0);
    const bool located = runStrips(locating + " ", locating, [&](int32_t StR, int32_t EnR, const auto& atRow) {
        CompressedCell copy;
        std::vector<TideLineCell>& lines = stripLines[static_cast<size_t>(StR)];
        for (int32_t ER = StR; ER <= EnR; ++ER) {
            if (!atRow(ER)) return false;
            // A tracked cell is read in place; the others (and an entry
            // RetA refuses, which it reports) through their copies.
            const TrackedRow tracked(*this, ER);
            uint8_t* const maskRow = mask.Data() + at(ER, 0);
            for (int32_t EC = 0; EC < cols; ++EC) {
                const CompressedCell* stored = tracked[EC];
                bool untracked = false;
                if (!stored) {
                    untracked = RetCellMatrix(ER, EC, copy);
                    if (!untracked) RetA(ER, EC, copy);
                    stored = &copy;
                }
                const CompressedCell& cell = *stored;
                // The subsite the cell would cache, without caching it: a
                // cell whose cache is unset is written by the last pass.
                const int16_t cached = cell.SubsiteIndex;
                const bool subsiteCached = cached >= 0 && cached <= Site.NSubSites();
                const int32_t subsite = subsiteCached ? cached : Site.GetSubSiteNum(EC, ER);
                const double elev = GetMinElev(cell);
                const TSubSite& sub = subsite == 0 ? Site.GlobalSite : Site.SubSite(subsite - 1);
                uint8_t m = 0;
                if (std::abs(elev - sub.MLLW) < TideLineTolerance) m |= AtMLLW;
                if (std::abs(elev - sub.MHHW) < TideLineTolerance) m |= AtMHHW;
                if (m) lines.push_back({ER, EC, m});
                if (untracked) {
                    if (sav && !(cell.D2MLLW < -9998 || cell.D2MHHW < -9998)) m |= SAVTemplate;
                    maskRow[EC] = m;
                    continue;
                }
                const int32_t cat = GetCellCat(cell);
                if (cat >= 0 && cat < nCats && elev < 8 && elev > -1.9 && elev < 0.5 &&
                    measuredCat[static_cast<size_t>(cat)])
                    m |= Eligible;
                else if (cell.D2MLLW != NoDistance || cell.D2MHHW != NoDistance)
                    m |= Stale;
                else if (sav && (!SameBits(cell.ProbSAV, 0) || !subsiteCached))
                    m |= SAVWrite;
                maskRow[EC] = m;
            }
            if (sav)
                sav->RowSlots[static_cast<size_t>(ER)] = std::count_if(
                    maskRow, maskRow + cols, [](uint8_t v) { return (v & (Eligible | SAVTemplate)) != 0; });
        }
        return true;
    });
    if (!located) return false;
    if (sav) sav->MakeSlots();
    ProgForm().ProgressLabel.Caption = CPUs > 1 ? workerCaption : mainCaption;
    ProgForm().Show();
    // Down every column: the rows of its tide-line cells, top to bottom (the
    // strips' lists in row order). They are few; the row pass takes each
    // cell's vertical distance to the nearest of them from these lists.
    // Each thread files the columns of its own share, reading every strip's
    // list.
    std::vector<std::vector<int32_t>> linesLow(static_cast<size_t>(cols)), linesHigh(static_cast<size_t>(cols));
    const int64_t shares = std::max(CPUs, 1);
    ForEachShared(shares, CPUs, [&](int64_t t) {
        const int32_t first = static_cast<int32_t>(cols * t / shares), last = static_cast<int32_t>(cols * (t + 1) / shares);
        for (const std::vector<TideLineCell>& strip : stripLines)
            for (const TideLineCell& line : strip) {
                if (line.Col < first || line.Col >= last) continue;
                if (line.Lines & AtMLLW) linesLow[static_cast<size_t>(line.Col)].push_back(line.Row);
                if (line.Lines & AtMHHW) linesHigh[static_cast<size_t>(line.Col)].push_back(line.Row);
            }
    });
    std::vector<std::vector<TideLineCell>>().swap(stripLines);
    // The vertical distances of one row after another, going down: Inf (more
    // than any distance on the grid) in a column without tide-line cells.
    const uint32_t Inf = static_cast<uint32_t>(rows + cols);
    class ColumnDistances {
    public:
        ColumnDistances(const std::vector<std::vector<int32_t>>& Lines, int32_t FirstRow, uint32_t Inf)
            : lines_(Lines), next_(Lines.size()), above_(Lines.size()), below_(Lines.size()), g_(Lines.size()),
              inf_(Inf)
        {
            for (size_t c = 0; c < lines_.size(); ++c) {
                next_[c] = static_cast<size_t>(std::lower_bound(lines_[c].begin(), lines_[c].end(), FirstRow) -
                                               lines_[c].begin());
                Nearest(c);
            }
        }
        // Rows only go down from the first. A column's nearest tide-line
        // cells above and below change only where the row passes one, so
        // the columns' lists are walked only there.
        const uint32_t* At(int32_t Row)
        {
            for (size_t c = 0; c < lines_.size(); ++c) {
                if (below_[c] >= Row) continue;
                const std::vector<int32_t>& line = lines_[c];
                size_t k = next_[c];
                while (k < line.size() && line[k] < Row) ++k;
                next_[c] = k;
                Nearest(c);
            }
            const int64_t row = Row, inf = inf_;
            for (size_t c = 0; c < g_.size(); ++c)
                g_[c] = static_cast<uint32_t>(std::min({inf, below_[c] - row, row - above_[c]}));
            return g_.data();
        }

    private:
        // The rows of the tide-line cells on either side of next_[c]; where
        // there is none, a row farther than Inf from every row of the grid.
        void Nearest(size_t c)
        {
            const std::vector<int32_t>& line = lines_[c];
            const size_t k = next_[c];
            above_[c] = k > 0 ? line[k - 1] : -2 * int64_t{inf_};
            below_[c] = k < line.size() ? line[k] : 2 * int64_t{inf_} + int64_t{INT32_MAX};
        }
        const std::vector<std::vector<int32_t>>& lines_;
        std::vector<size_t> next_;
        std::vector<int64_t> above_, below_;
        std::vector<uint32_t> g_;
        uint32_t inf_;
    };

    // Along every row: the squared distances, and the cells written (only
    // those whose records change).
    const auto rowPass = [&]<class Int>(Int) {
        const Int none = static_cast<Int>(Inf) * static_cast<Int>(Inf);  // no tide-line cell at all
        const double scale = Site.RunScale;
        constexpr uint8_t visited = Eligible | Stale | SAVWrite | SAVTemplate;
        return runStrips(workerCaption, mainCaption, [&](int32_t StR, int32_t EnR, const auto& atRow) {
            std::vector<Int> dLow(static_cast<size_t>(cols)), dHigh(static_cast<size_t>(cols));
            std::vector<Int> s(static_cast<size_t>(cols)), t(static_cast<size_t>(cols));
            ColumnDistances gLow(linesLow, StR, Inf), gHigh(linesHigh, StR, Inf);
            const auto metres = [&](Int d2) {
                return d2 >= none ? NoDistance : static_cast<float>(std::sqrt(static_cast<double>(d2)) * scale);
            };
            CompressedCell cell;
            for (int32_t ER = StR; ER <= EnR; ++ER) {
                if (!atRow(ER)) return false;
                const uint8_t* m = mask.Data() + at(ER, 0);
                if (std::none_of(m, m + cols, [](uint8_t v) { return (v & visited) != 0; })) continue;
                const TrackedRow tracked(*this, ER);
                // A stale cell gets no distance: only rows with eligible
                // cells need the row's distances.
                if (std::any_of(m, m + cols, [](uint8_t v) { return (v & Eligible) != 0; })) {
                    RowDistances<Int>(gLow.At(ER), static_cast<Int>(cols), dLow, s, t);
                    RowDistances<Int>(gHigh.At(ER), static_cast<Int>(cols), dHigh, s, t);
                }
                // Only eligible cells and templates with distances can
                // count: the others have no distances once written.
                double* slot = sav ? sav->Row(ER) : nullptr;
                for (int32_t EC = 0; EC < cols; ++EC) {
                    const uint8_t mc = m[EC];
                    if (!(mc & visited)) continue;
                    CompressedCell* const stored = tracked[EC];
                    const bool eligible = mc & Eligible;
                    if (stored && !(mc & SAVTemplate)) {
                        // A tracked cell: its fields are read and written
                        // in place, each only when it changes.
                        CompressedCell& c = *stored;
                        float low = c.D2MLLW, high = c.D2MHHW;
                        if (mc & (Eligible | Stale)) {
                            low = eligible ? metres(dLow[static_cast<size_t>(EC)]) : NoDistance;
                            high = eligible ? metres(dHigh[static_cast<size_t>(EC)]) : NoDistance;
                        }
                        if (sav) {
                            const int32_t subsite = Site.CachedSubSiteNum(EC, ER, c);  // cached below
                            float p = 0;
                            const bool counts = SAVProbability(SAVParams, c, low, high, p);
                            if (eligible) *slot++ = counts ? scale * scale * p * 1e-6 : -1;
                            if (!SameBits(c.ProbSAV, p)) c.ProbSAV = p;
                            if (c.SubsiteIndex != subsite) c.SubsiteIndex = static_cast<int16_t>(subsite);
                        }
                        if (!SameBits(c.D2MLLW, low)) c.D2MLLW = low;
                        if (!SameBits(c.D2MHHW, high)) c.D2MHHW = high;
                        continue;
                    }
                    if (stored) cell = *stored;
                    else RetA(ER, EC, cell);
                    if (mc & SAVTemplate) {
                        // Untracked: only its template's probability counts.
                        float p = 0;
                        *slot++ = SAVProbability(SAVParams, cell, p) ? scale * scale * p * 1e-6 : -1;
                        continue;
                    }
                    const CompressedCell old = cell;
                    if (mc & (Eligible | Stale)) {
                        cell.D2MLLW = eligible ? metres(dLow[static_cast<size_t>(EC)]) : NoDistance;
                        cell.D2MHHW = eligible ? metres(dHigh[static_cast<size_t>(EC)]) : NoDistance;
                    }
                    if (sav) {
                        Site.GetSubSite(EC, ER, cell);  // caches the cell's subsite
                        const bool counts = SAVProbability(SAVParams, cell, cell.ProbSAV);
                        if (eligible) *slot++ = counts ? scale * scale * cell.ProbSAV * 1e-6 : -1;
                    }
                    if (SameBits(cell.D2MLLW, old.D2MLLW) && SameBits(cell.D2MHHW, old.D2MHHW) &&
                        SameBits(cell.ProbSAV, old.ProbSAV) && cell.SubsiteIndex == old.SubsiteIndex)
                        continue;
                    SetA(ER, EC, cell);
                }
            }
            if (sav) sav->Done(StR, EnR);
            return true;
        });
    };
    return SquaresFit(cols, Inf) ? rowPass(int32_t{}) : rowPass(int64_t{});
}

bool TQUELM_Simulation::CalculateProbSAV(bool ShowMsg)
{
    TSAVGather sav;
    if (!DistancePasses(&sav)) return false;
    ProgForm().ProgressLabel.Caption = "Calculating Probability of SAV";
    ProgForm().Show();
    if (!ProgForm().Update2Gages(100, 0)) {
        ProgForm().Hide();
        return false;
    }
    const double EV = sav.EV;
    if (ShowMsg) Messages().Show(MsgKind::Information, "Expected Value " + FormatGeneralLocale(EV, 5) + " sq km");
    SAV_KM = EV;
    ProgForm().Hide();
    return true;
}

}  // namespace quelm

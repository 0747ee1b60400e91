// Distances to the tide lines and the SAV probability.
//
// The distance pass gives every low-lying open-water, low-tidal or salt-marsh
// cell (elevation between -1.9 and 0.5 m) the straight-line distance to the
// nearest cell at MLLW and the nearest at MHHW (a cell whose lowest elevation
// lies within 0.03 m of its subsite's level), in metres; every other cell
// gets -9999, and so does every cell when a tide line has no cell at all.
// The distances are those of a search over every tide-line cell, computed as
// an exact Euclidean distance transform in linear time (Meijster, Roerdink and
// Hesselink, 2000): squared distances in whole cells, 64-bit, so the result
// is the same to the bit as the search would give.
//
// Three passes, each on the worker bands when there are several processors:
// the tide-line cells and the cells to measure of every row (row bands, into
// a mask), the vertical distance to the nearest tide-line cell of every
// column (column bands), and the distances of every row (row bands, the only
// pass that writes cells, each band its own rows, and only the cells that
// get distances or lose old ones). Results do not depend on the number of
// workers.
//
// The SAV probability then runs on the main thread: a logistic regression on
// the cell's elevation above NAVD88, its two tide-line distances and its
// distance to the river mouth, summed into the expected SAV area SAV_KM.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/compressed_cell.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

constexpr uint8_t AtMLLW = 1, AtMHHW = 2;
constexpr double TideLineTolerance = 0.03;  // m
constexpr float NoDistance = -9999;

int64_t FloorDiv(int64_t a, int64_t b)  // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The squared distance of every column u of one row to the nearest feature,
// from g[i], the vertical distance of column i to the nearest feature of its
// column (Inf when it has none): min over i of (u - i)^2 + g[i]^2, by the
// lower envelope of those parabolas. s and t are work rows of the same width.
void RowDistances(const uint32_t* g, int64_t n, std::vector<int64_t>& dt, std::vector<int64_t>& s,
                  std::vector<int64_t>& t)
{
    const auto f = [g](int64_t x, int64_t i) {
        const int64_t gi = g[i];
        return (x - i) * (x - i) + gi * gi;
    };
    const auto sep = [g](int64_t i, int64_t u) {
        const int64_t gi = g[i], gu = g[u];
        return FloorDiv(u * u - i * i + gu * gu - gi * gi, 2 * (u - i));
    };
    int64_t q = 0;
    s[0] = 0;
    t[0] = 0;
    for (int64_t u = 1; u < n; ++u) {
        while (q >= 0 && f(t[q], s[q]) > f(t[q], u)) --q;
        if (q < 0) {
            q = 0;
            s[0] = u;
        } else {
            const int64_t w = 1 + sep(s[q], u);
            if (w < n) {
                ++q;
                s[q] = u;
                t[q] = w;
            }
        }
    }
    for (int64_t u = n - 1; u >= 0; --u) {
        dt[u] = f(u, s[q]);
        if (u == t[q]) --q;
    }
}

// The progress of a band task over positions 0..Count-1: on a worker through
// the main thread (which also answers a halt), on the main thread the gauge;
// both only when the percentage changes.
class PassProgress {
public:
    PassProgress(trunthread* Worker, const std::string& WorkerCaption, std::string MainCaption, int64_t Count)
        : mainCaption_(std::move(MainCaption)), count_(static_cast<double>(std::max<int64_t>(Count, 1)))
    {
        if (Worker) worker_.emplace(*Worker, WorkerCaption, 0, static_cast<int32_t>(Count - 1));
    }
    bool At(int64_t i)
    {
        if (worker_) return worker_->AtRow(static_cast<int32_t>(i));
        const auto level = static_cast<int32_t>(Trunc(static_cast<double>(i) / count_ * 100));
        if (level == reported_) return true;
        reported_ = level;
        ProgForm().ProgressLabel.Caption = mainCaption_;
        return ProgForm().Update2Gages(level, 0);
    }

private:
    std::optional<TBandProgress> worker_;
    std::string mainCaption_;
    double count_;
    int32_t reported_ = -1;
};

// What the first pass notes of a cell.
constexpr uint8_t Eligible = 4;  // gets its distances
constexpr uint8_t Stale = 8;     // gets none but holds some from an earlier pass

}  // namespace

bool TQUELM_Simulation::CalculateEucDistances()
{
    struct HideAtExit {
        ~HideAtExit() { ProgForm().Hide(); }
    } hideAtExit;
    const int64_t rows = Site.RunRows, cols = Site.RunCols;
    if (rows < 1 || cols < 1) return true;
    const size_t cells = static_cast<size_t>(rows * cols);
    const std::string workerCaption = "Calc. Euclidean Distances (" + std::to_string(CPUs) + " CPUs) ";
    const std::string mainCaption = "Calculating Euclidean Distances";
    const auto run = [this](int64_t count, const std::string& caption, const BandTask& task) {
        if (CPUs > 1) return RunBandPass(static_cast<int32_t>(count), CPUs, caption, task, true);
        return task(0, static_cast<int32_t>(count - 1), nullptr);
    };
    const auto at = [cols](int64_t r, int64_t c) { return static_cast<size_t>(r * cols + c); };
    const int32_t nCats = Categories.NCats();
    // Every element of the work arrays is written before it is read, each by
    // the worker of its own band.
    const auto mask = std::make_unique_for_overwrite<uint8_t[]>(cells);

    // The tide-line cells, and the cells that get distances.
    ProgForm().ProgressLabel.Caption = "Locating MLLW, MHHW";
    ProgForm().Show();
    const std::string locating = "Locating MLLW, MHHW";
    const bool located = run(rows, locating + " ", [&](int32_t StR, int32_t EnR, trunthread* worker) {
        PassProgress progress(worker, locating + " ", locating, int64_t{EnR} - StR + 1);
        for (int32_t ER = StR; ER <= EnR; ++ER) {
            if (!progress.At(ER - StR)) return false;
            for (int32_t EC = 0; EC < cols; ++EC) {
                CompressedCell cell = RetA(ER, EC);
                const double elev = GetMinElev(cell);
                const TSubSite& sub = Site.GetSubSite(EC, ER, cell);
                uint8_t m = 0;
                if (std::abs(elev - sub.MLLW) < TideLineTolerance) m |= AtMLLW;
                if (std::abs(elev - sub.MHHW) < TideLineTolerance) m |= AtMHHW;
                const int32_t cat = GetCellCat(cell);
                bool eligible = false;
                if (cat >= 0 && cat < nCats && elev < 8 && elev > -1.9 && elev < 0.5) {
                    const AggCategories agg = Categories.GetCat(cat).AggCat;
                    eligible = agg == AggCategories::OpenWater || agg == AggCategories::LowTidal ||
                               agg == AggCategories::SaltMarsh;
                }
                if (eligible)
                    m |= Eligible;
                else if (cell.D2MLLW != NoDistance || cell.D2MHHW != NoDistance)
                    m |= Stale;
                mask[at(ER, EC)] = m;
            }
        }
        return true;
    });
    if (!located) return false;

    // Down every column: the distance to the nearest tide-line cell above or
    // below, Inf (more than any distance on the grid) where the column has none.
    ProgForm().ProgressLabel.Caption = CPUs > 1 ? workerCaption : mainCaption;
    ProgForm().Show();
    const uint32_t Inf = static_cast<uint32_t>(rows + cols);
    const auto gLow = std::make_unique_for_overwrite<uint32_t[]>(cells);
    const auto gHigh = std::make_unique_for_overwrite<uint32_t[]>(cells);
    const bool columnsDone = run(cols, workerCaption, [&](int32_t StC, int32_t EnC, trunthread* worker) {
        if (EnC < StC) return true;
        PassProgress progress(worker, workerCaption, mainCaption, 2 * rows);
        for (int64_t r = 0; r < rows; ++r) {
            if (!progress.At(r)) return false;
            for (int64_t c = StC; c <= EnC; ++c) {
                const uint8_t m = mask[at(r, c)];
                const uint32_t upLow = r == 0 ? Inf : std::min(gLow[at(r - 1, c)] + 1, Inf);
                const uint32_t upHigh = r == 0 ? Inf : std::min(gHigh[at(r - 1, c)] + 1, Inf);
                gLow[at(r, c)] = (m & AtMLLW) ? 0 : upLow;
                gHigh[at(r, c)] = (m & AtMHHW) ? 0 : upHigh;
            }
        }
        for (int64_t r = rows - 2; r >= 0; --r) {
            if (!progress.At(2 * rows - 1 - r)) return false;
            for (int64_t c = StC; c <= EnC; ++c) {
                gLow[at(r, c)] = std::min(gLow[at(r, c)], gLow[at(r + 1, c)] + 1);
                gHigh[at(r, c)] = std::min(gHigh[at(r, c)], gHigh[at(r + 1, c)] + 1);
            }
        }
        return true;
    });
    if (!columnsDone) return false;

    // Along every row: the squared distances, and the cells written (only
    // those whose distances are or were set).
    const int64_t none = int64_t{Inf} * Inf;  // no tide-line cell at all
    const double scale = Site.RunScale;
    return run(rows, workerCaption, [&](int32_t StR, int32_t EnR, trunthread* worker) {
        PassProgress progress(worker, workerCaption, mainCaption, int64_t{EnR} - StR + 1);
        std::vector<int64_t> dLow(static_cast<size_t>(cols)), dHigh(static_cast<size_t>(cols));
        std::vector<int64_t> s(static_cast<size_t>(cols)), t(static_cast<size_t>(cols));
        const auto metres = [&](int64_t d2) {
            return d2 >= none ? NoDistance : static_cast<float>(std::sqrt(static_cast<double>(d2)) * scale);
        };
        for (int32_t ER = StR; ER <= EnR; ++ER) {
            if (!progress.At(ER - StR)) return false;
            const uint8_t* m = mask.get() + at(ER, 0);
            if (std::none_of(m, m + cols, [](uint8_t v) { return (v & (Eligible | Stale)) != 0; })) continue;
            RowDistances(gLow.get() + at(ER, 0), cols, dLow, s, t);
            RowDistances(gHigh.get() + at(ER, 0), cols, dHigh, s, t);
            for (int32_t EC = 0; EC < cols; ++EC) {
                if (!(m[EC] & (Eligible | Stale))) continue;
                CompressedCell cell = RetA(ER, EC);
                const bool eligible = m[EC] & Eligible;
                cell.D2MLLW = eligible ? metres(dLow[static_cast<size_t>(EC)]) : NoDistance;
                cell.D2MHHW = eligible ? metres(dHigh[static_cast<size_t>(EC)]) : NoDistance;
                SetA(ER, EC, cell);
            }
        }
        return true;
    });
}

bool TQUELM_Simulation::CalculateProbSAV(bool ShowMsg)
{
    if (!CalculateEucDistances()) return false;
    ProgForm().ProgressLabel.Caption = "Calculating Probability of SAV";
    ProgForm().Show();
    const SAVParamsRec& k = SAVParams;
    double EV = 0;
    for (int32_t ER = 0; ER < Site.RunRows; ++ER) {
        if (!ProgForm().Update2Gages(static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100)), 0)) {
            ProgForm().Hide();
            return false;
        }
        for (int32_t EC = 0; EC < Site.RunCols; ++EC) {
            CompressedCell cell = RetA(ER, EC);
            Site.GetSubSite(EC, ER, cell);                            // caches the cell's subsite
            const double DEM = GetMinElev(cell) + cell.MTLminusNAVD;  // m above NAVD88
            const double d2m = cell.D2Mouth;
            float p = 0;
            if (!(cell.D2MLLW < -9998 || cell.D2MHHW < -9998 || DEM > 9 || d2m < 0)) {
                const double logit = k.Intcpt + k.C_DEM * DEM + k.C_DEM2 * (DEM * DEM) + k.C_DEM3 * (DEM * DEM * DEM) +
                                     k.C_D2MLLW * cell.D2MLLW + k.C_D2MHHW * cell.D2MHHW + k.C_D2M * d2m +
                                     k.C_D2M2 * (d2m * d2m);
                const double prob = logit < -100 ? 0 : 1 / (1 + std::exp(-logit));
                // A coefficient or input that is not a number gives no SAV.
                p = std::isfinite(logit) && std::isfinite(prob) ? static_cast<float>(prob) : 0;
                EV += Site.RunScale * Site.RunScale * p * 1e-6;
            }
            cell.ProbSAV = p;
            SetA(ER, EC, cell);
        }
    }
    if (ShowMsg) Messages().Show(MsgKind::Information, "Expected Value " + FormatGeneralLocale(EV, 5) + " sq km");
    SAV_KM = EV;
    ProgForm().Hide();
    return true;
}

}  // namespace quelm

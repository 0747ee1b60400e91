// Elevation statistics: how the elevations of each land category spread over
// every statistics area of a map read for editing, so that the categories'
// stored elevation ranges can be compared with the map.
//
// Per category and area, for each of eight unit/datum combinations: count,
// minimum, maximum, sums, mean, sample standard deviation, 5th and 95th
// percentiles and a 500-bin histogram over [minimum, maximum), plus the shares
// of cells below the category's lower bound and above its upper bound. Three
// passes over the map: the sums, then the values and histograms, then the
// sorted values' percentiles. Main thread; reads the cell store and ROSArray
// over the read grid, which must be the run grid (RescaleMap 1).
//
// Left out: diked cells, cells of subsites that use the pre-processor or have
// no tide (MHHW 0), cells without a category, and cells whose elevation above
// NAVD88 is unknown (an untracked cell when a datum raster is given: the GIS
// rasters leave those out too).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/user_messages.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr double StatsMinStart = 1000000;
// Below every elevation the map can give; the first counted value replaces it.
constexpr double StatsMaxStart = -1000000;
constexpr int64_t GiB = 1073741824;

// The eight elevations of one counted cell, in the order of TElevStats:
// above MTL, MHHW, MLLW and NAVD88 in half-tide units, then in metres.
struct CellLevels {
    std::array<double, ElevCombinations> v{};
    double MinWet = 0, MaxWet = 0;
};

void ResetRecord(TElevStats& r)
{
    r.N = 0;
    for (StatRecord& s : r.Stats) {
        s = StatRecord{};
        s.Min = StatsMinStart;
        s.Max = StatsMaxStart;
    }
    for (auto& h : r.Histogram) h.fill(0);
    r.pLowerMin = r.pHigherMax = 0;
    for (auto& v : r.Values) v = {};
}

}  // namespace

int32_t TQUELM_Simulation::NStatAreas() const { return Site.NSubSites() + Site.MaxROS + Site.NOutputSites() + 2; }

void TQUELM_Simulation::Calc_Elev_Stats(bool OneArea, int32_t AreaIndex)
{
    const int32_t nAreas = NStatAreas();
    if (OneArea && (AreaIndex < 0 || AreaIndex >= nAreas))
        throw QuelmError("There is no statistics area " + std::to_string(AreaIndex + 1) + ": the site has " +
                         std::to_string(nAreas) +
                         " (the whole area, the global subsite, the subsites, the raster "
                         "output sites and the output sites).");
    const auto cells = static_cast<size_t>(int64_t{Site.RunRows} * Site.RunCols);
    if (Site.ReadRows != Site.RunRows || Site.ReadCols != Site.RunCols || cells == 0 || MapMatrix.size() < cells)
        throw QuelmError("The elevation statistics need the map read for editing, at its own cell size.");

    const int32_t nCats = Categories.NCats();
    const int32_t nSub = Site.NSubSites(), nOut = Site.NOutputSites(), maxROS = Site.MaxROS;

    // 1. Sizing.
    for (TCategory& c : Categories.Cats)
        if (static_cast<int32_t>(c.ElevationStats.size()) != nAreas)
            c.ElevationStats.resize(static_cast<size_t>(nAreas));
    ElevStatsDerived.resize(static_cast<size_t>(nAreas));
    NElevStats = nAreas;

    // 2., 3. The areas of this computation, reset.
    const int32_t first = OneArea ? AreaIndex : 0;
    const int32_t last = OneArea ? AreaIndex : nAreas - 1;
    const auto record = [&](int32_t cat, int32_t area) -> TElevStats& {
        return Categories.Cats[static_cast<size_t>(cat)].ElevationStats[static_cast<size_t>(area)];
    };
    for (int32_t a = first; a <= last; ++a)
        for (int32_t c = 0; c < nCats; ++c) ResetRecord(record(c, a));

    struct HideAtExit {
        ~HideAtExit() { ProgForm().Hide(); }
    } hideAtExit;
    ProgForm().Show();
    ProgForm().HaltButtonVisible = false;
    ProgForm().ProgressLabel.Caption = "Calculating Elevation Stats.";

    // The walk both passes share: every counted cell with its levels, its
    // category and the areas of the range that hold it.
    std::vector<int32_t> areas(static_cast<size_t>(nOut + 3));
    const auto walk = [&](const auto& count) {
        for (int32_t ER = 0; ER < Site.ReadRows; ++ER) {
            ProgForm().Update2Gages(static_cast<int>(Trunc(static_cast<double>(ER) / Site.ReadRows * 100)), 0);
            for (int32_t EC = 0; EC < Site.ReadCols; ++EC) {
                std::fill(areas.begin(), areas.end(), -99);
                areas[0] = 0;
                CompressedCell cell = RetA(ER, EC);
                const bool diked = ClassicDike ? cell.ProtDikes : cell.ProtDikes && !cell.ElevDikes;
                if (diked) continue;
                const TSubSite& sub = Site.GetSubSite(EC, ER, cell);
                if (sub.Use_Preprocessor || sub.MHHW == 0) continue;
                areas[1] = Site.GetSubSiteNum(EC, ER) + 1;
                if (!ROSArray.empty()) {
                    const int32_t r = ROSArray[static_cast<size_t>(CellIndex(ROSArray, ER, EC, "ROSArray"))];
                    if (r > 0) areas[2] = nSub + r + 1;
                }
                for (int32_t o = 1; o <= nOut; ++o)
                    if (Site.InOutSite(EC, ER, o)) areas[static_cast<size_t>(o + 2)] = nSub + maxROS + 1 + o;
                const int32_t CC = GetCellCat(cell);
                if (CC < 0 || CC >= nCats) continue;
                const double CE = CatElev(cell, CC);
                if (CE == 999) continue;
                const float datum = NAVD88Correction(ER, EC, cell);
                if (std::isnan(datum)) continue;

                CellLevels L;
                L.v[4] = CE + Site.ReadScale * 0.5 * cell.TanSlope;
                L.v[5] = L.v[4] - sub.MHHW;
                L.v[6] = L.v[4] - sub.MLLW;
                L.v[7] = L.v[4] + datum;
                for (int i = 0; i < 4; ++i) L.v[static_cast<size_t>(i)] = L.v[static_cast<size_t>(i + 4)] / sub.MHHW;
                L.MinWet = LowerBound(CC, sub);
                L.MaxWet = UpperBound(CC, sub);
                for (const int32_t a : areas)
                    if (a >= first && a <= last && a < nAreas) count(record(CC, a), L);
            }
        }
    };

    // 5. First pass: counts, bounds, sums.
    walk([](TElevStats& r, const CellLevels& L) {
        ++r.N;
        for (size_t i = 0; i < ElevCombinations; ++i) {
            StatRecord& s = r.Stats[i];
            const double v = L.v[i];
            if (r.N == 1 || v < s.Min) s.Min = v;
            if (r.N == 1 || v > s.Max) s.Max = v;
            s.Sum += v;
            s.SumX2 += v * v;
        }
        if (L.MinWet > L.v[4]) r.pLowerMin += 1;
        if (L.v[4] > L.MaxWet) r.pHigherMax += 1;
    });

    // 6. The values of the percentiles take 4 bytes per counted value.
    int64_t values = 0;
    for (int32_t a = first; a <= last; ++a)
        for (int32_t c = 0; c < nCats; ++c) values += record(c, a).N * ElevCombinations;
    const int64_t NewMemUsed = 4 * values;
    const auto releaseValues = [&] {
        for (int32_t a = first; a <= last; ++a)
            for (int32_t c = 0; c < nCats; ++c)
                for (auto& v : record(c, a).Values) v = {};
    };
    if (NewMemUsed > GiB) {
        const std::string question =
            "This procedure will temporarily require an additional " +
            FormatGeneralLocale(static_cast<double>(NewMemUsed) / GiB, 4) + " GB of Memory on top of the " +
            FormatGeneralLocale(static_cast<double>(MemoryUsed()) / GiB, 4) + " already allocated.  " +
            "Your computer can freeze (allocating virtual memory) if insufficient memory is available.  Continue? ";
        if (Messages().Ask(MsgKind::Confirmation, question, MsgButtons::OKCancel, MsgAnswer::OK) == MsgAnswer::Cancel)
            return;
    }

    // 7. Between the passes.
    try {
        for (int32_t a = first; a <= last; ++a)
            for (int32_t c = 0; c < nCats; ++c) {
                TElevStats& r = record(c, a);
                for (auto& v : r.Values) v.resize(static_cast<size_t>(r.N));
            }
    } catch (const std::bad_alloc&) {
        releaseValues();
        Messages().Show(MsgKind::Error,
                        "There is not enough memory for the percentiles of the elevation statistics: "
                        "they were not computed.");
        return;
    }
    for (int32_t a = first; a <= last; ++a)
        for (int32_t c = 0; c < nCats; ++c) {
            TElevStats& r = record(c, a);
            for (StatRecord& s : r.Stats) s.Mean = r.N < 1 ? 0 : s.Sum / static_cast<double>(r.N);
            r.pLowerMin = r.N < 1 ? 0 : r.pLowerMin * 100 / static_cast<double>(r.N);
            r.pHigherMax = r.N < 1 ? 0 : r.pHigherMax * 100 / static_cast<double>(r.N);
            r.N = 0;
        }

    // 8. Second pass: the values, the squared deviations, the histograms.
    ProgForm().ProgressLabel.Caption = "Calculating Elev. Stats. 2nd Pass";
    ProgForm().HaltButtonVisible = false;
    walk([](TElevStats& r, const CellLevels& L) {
        ++r.N;
        for (size_t i = 0; i < ElevCombinations; ++i) {
            StatRecord& s = r.Stats[i];
            const double v = L.v[i];
            r.Values[i][static_cast<size_t>(r.N - 1)] = static_cast<float>(v);
            s.Sum_e2 += (v - s.Mean) * (v - s.Mean);
            if (s.Min <= v && v < s.Max) {
                const int64_t b =
                    std::min<int64_t>(Trunc((v - s.Min) * ElevHistogramBins / (s.Max - s.Min)), ElevHistogramBins - 1);
                ++r.Histogram[i][static_cast<size_t>(b)];
            }
        }
    });

    // 9. Percentiles, area by area.
    ProgForm().ProgressLabel.Caption = "Calculating Elev. Stats.: Percentiles";
    for (int32_t a = first; a <= last; ++a) {
        for (int32_t c = 0; c < nCats; ++c) {
            TElevStats& r = record(c, a);
            for (size_t i = 0; i < ElevCombinations; ++i) {
                ProgForm().Update2Gages(
                    static_cast<int>(Trunc(static_cast<double>((a - first) * nCats + c) /
                                           ((last - first + 1) * static_cast<double>(nCats)) * 100)),
                    0);
                StatRecord& s = r.Stats[i];
                if (r.N > 1) {
                    std::vector<float>& v = r.Values[i];
                    s.Stdev = std::sqrt(s.Sum_e2 / static_cast<double>(r.N - 1));
                    std::sort(v.begin(), v.end());
                    const int64_t n = r.N;
                    s.p05 = v[static_cast<size_t>(std::max<int64_t>(0, Round(static_cast<double>(n + 1) * 0.05) - 1))];
                    s.p95 =
                        v[static_cast<size_t>(std::min<int64_t>(n - 1, Round(static_cast<double>(n + 1) * 0.95) - 1))];
                } else {
                    s.Stdev = s.p05 = s.p95 = 0;
                }
            }
        }
        for (int32_t c = 0; c < nCats; ++c)
            for (auto& v : record(c, a).Values) v = {};
        ElevStatsDerived[static_cast<size_t>(a)] = std::chrono::system_clock::now();
    }
    Init_ElevStats = true;
}

}  // namespace quelm

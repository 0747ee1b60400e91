// Salinity statistics per land category, for calibrating the salinity model
// against what is known of the site: per category and tide level the count,
// extremes, mean, sample standard deviation, 5th and 95th percentiles and a
// histogram of 0.35 ppt bins over 0 to 35 ppt, kept in the categories (and so
// stored with the simulation).
//
// Counts the cells of the run grid (all of them when a salinity file is
// given, else those under a fresh-water flow), never diked cells nor cells
// without a category. Reads the cells' salinities; writes only the categories'
// SalinityStats and Init_SalStats. The cells are read on the worker bands;
// every sum adds its values in row order, as a one-thread pass does.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/flow_cells.h"
#include "engine/simulation.h"

namespace quelm {

namespace {

// The percentile index Round((N + 1) * Fraction) - 1 of N values, kept
// within the list: the rank whose entry of the sorted values is the
// percentile.
size_t PercentileIndex(size_t N, double Fraction)
{
    const auto n = static_cast<int64_t>(N);
    return static_cast<size_t>(std::clamp<int64_t>(Round(static_cast<double>(n + 1) * Fraction) - 1, 0, n - 1));
}

}  // namespace

bool TQUELM_Simulation::AggrSalinityStats()
{
    const int32_t NCats = Categories.NCats();
    for (TCategory& c : Categories.Cats) {
        TSalStats& s = c.SalinityStats;
        s.N.fill(0);
        s.Min.fill(1e6);
        s.Max.fill(1e-6);
        s.Sum.fill(0);
        s.Sum_e2.fill(0);
        s.Mean.fill(0);
        s.Stdev.fill(0);
        for (auto& h : s.Histogram) h.fill(0);
    }
    // A salinity file gives only the MLLW salinity.
    const bool salFile = !IsBlankName(SalFileN);
    const int32_t NSalMet = salFile ? 1 : NumTideLevels;

    TProgress& prog = ProgForm();
    const std::string caption = "Aggregating Salinity Stats.:";
    prog.ProgressLabel.Caption = caption;
    prog.Show();

    // The cells counted: every run cell with a salinity file, else those of
    // the flows' boxes that a flow holds.
    const TFlowCells* flows = salFile ? nullptr : &FlowCells();
    const int32_t fromRow = flows ? flows->FirstRow() : 0, toRow = flows ? flows->LastRow() : Site.RunRows - 1;
    const int32_t fromCol = flows ? flows->FirstCol() : 0, toCol = flows ? flows->LastCol() : Site.RunCols - 1;

    // One pass by strips of rows, each strip with its own tallies and its
    // own lists of the values it counted; what depends on the order of the
    // cells (the sums, the percentiles) is formed afterwards from the values
    // of the strips taken in row order.
    struct StripTally {
        std::vector<TSalStats> Stats;
        // Per level and category (at t * NCats + cat), the values counted
        // in the strip's rows, in row order.
        std::vector<std::vector<float>> Values;
        // The strip's first cell of a category beyond the list.
        bool Bad = false;
        int32_t BadRow = 0, BadCol = 0, BadCat = 0;
    };
    std::vector<StripTally> tallies(static_cast<size_t>(FlowRowsStrips(CPUs, fromRow, toRow)));
    for (StripTally& b : tallies) {
        b.Stats.resize(static_cast<size_t>(NCats));
        for (TSalStats& s : b.Stats) {
            s.Min.fill(1e6);
            s.Max.fill(1e-6);
        }
        b.Values.resize(static_cast<size_t>(NSalMet) * static_cast<size_t>(NCats));
    }

    // Counts every salinity of row ER: a cell's category and level t
    // (0-based) with the salinity it counts with. CellDone after each
    // counted cell.
    const int64_t capacity = StoreCapacity();
    const auto countRow = [&](int32_t ER, StripTally& tally, const auto& CellDone) {
        CompressedCell copy;
        const int32_t* codes = StoreRowCodes(ER);
        for (int32_t EC = fromCol; EC <= toCol; ++EC) {
            if (flows && !flows->InAnyFlow(ER, EC)) continue;
            // A tracked cell is read where it is stored.
            const int32_t code = codes ? LoadStoreCode(codes[EC]) : -1;
            const CompressedCell* stored = codes && code >= 0 && code < capacity ? &StoredCell(code) : nullptr;
            if (!stored) RetA(ER, EC, copy);
            const CompressedCell& cell = stored ? *stored : copy;
            if (CellDiked(cell)) continue;
            const int32_t cat = GetCellCat(cell);
            if (cat < 0) continue;
            if (cat >= NCats) {
                if (!tally.Bad) {
                    tally.Bad = true;
                    tally.BadRow = ER;
                    tally.BadCol = EC;
                    tally.BadCat = cat;
                }
                continue;
            }
            TSalStats& s = tally.Stats[static_cast<size_t>(cat)];
            for (int32_t t = 0; t < NSalMet; ++t) {
                // Not computed, a raster's no-data and not-a-number are
                // no salinity; a negative one counts as fresh water.
                const float v = cell.Sal[static_cast<size_t>(t)];
                if (!HasSalinity(v)) continue;
                const double sal = std::max(0.0, static_cast<double>(v));
                ++s.N[t];
                s.Min[t] = std::min(s.Min[t], sal);
                s.Max[t] = std::max(s.Max[t], sal);
                if (sal >= MinHist && sal < MaxHist)
                    ++s.Histogram[t][static_cast<size_t>(Trunc((sal - MinHist) * 100 / (MaxHist - MinHist)))];
                tally.Values[static_cast<size_t>(t) * NCats + cat].push_back(static_cast<float>(sal));
            }
            if (!CellDone()) return false;
        }
        return true;
    };
    const bool counted = FlowRowsPass(CPUs, Site.RunRows, fromRow, toRow, caption, false,
                                      [&](int32_t ER, int32_t Strip, const auto& CellDone) {
                                          return countRow(ER, tallies[static_cast<size_t>(Strip)], CellDone);
                                      });
    // The first strip's first cell of a category beyond the list is the
    // first in row order.
    for (const StripTally& b : tallies)
        if (b.Bad)
            throw RangeError("Range check error: category " + std::to_string(b.BadCat) + " of cell (" +
                             std::to_string(b.BadRow) + ", " + std::to_string(b.BadCol) + ") is not in the list of " +
                             std::to_string(NCats));
    if (!counted) return false;

    for (int32_t c = 0; c < NCats; ++c) {
        TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
        for (int32_t t = 0; t < NSalMet; ++t)
            for (const StripTally& b : tallies) {
                const TSalStats& bs = b.Stats[static_cast<size_t>(c)];
                s.N[t] += bs.N[t];
                s.Min[t] = std::min(s.Min[t], bs.Min[t]);
                s.Max[t] = std::max(s.Max[t], bs.Max[t]);
                for (int32_t h = 0; h < SalHistogramBins; ++h) s.Histogram[t][h] += bs.Histogram[t][h];
            }
    }

    // Per level and category: the sums over the values in row order (a
    // value is the float of the salinity counted, so it adds the same
    // double), then the spread and the percentiles.
    ForEachShared(int64_t{NSalMet} * NCats, CPUs, [&](int64_t i) {
        const auto t = static_cast<int32_t>(i / NCats), c = static_cast<int32_t>(i % NCats);
        TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
        // The values of the strips in row order, gathered once: the sums
        // then run over one array that the caches hold.
        std::vector<float> v;
        v.reserve(static_cast<size_t>(std::max<int64_t>(s.N[t], 0)));
        for (const StripTally& b : tallies) {
            const std::vector<float>& values = b.Values[static_cast<size_t>(i)];
            v.insert(v.end(), values.begin(), values.end());
        }
        for (const float x : v) s.Sum[t] += x;
        if (s.N[t] < 1) s.Mean[t] = s.Min[t] = s.Max[t] = 0;
        else s.Mean[t] = s.Sum[t] / s.N[t];
        for (const float x : v) s.Sum_e2[t] += (x - s.Mean[t]) * (x - s.Mean[t]);
        if (s.N[t] > 1) {
            s.Stdev[t] = std::sqrt(s.Sum_e2[t] / (s.N[t] - 1));
            // Only two ranks of the sorted values are asked for.
            const size_t i05 = PercentileIndex(v.size(), 0.05), i95 = PercentileIndex(v.size(), 0.95);
            const auto lo = v.begin() + static_cast<std::ptrdiff_t>(std::min(i05, i95));
            const auto hi = v.begin() + static_cast<std::ptrdiff_t>(std::max(i05, i95));
            std::nth_element(v.begin(), lo, v.end());
            if (hi != lo) std::nth_element(lo + 1, hi, v.end());
            s.p05[t] = v[i05];
            s.p95[t] = v[i95];
        } else {
            s.Stdev[t] = s.p05[t] = s.p95[t] = 0;
        }
    });

    Init_SalStats = true;
    prog.Hide();
    return true;
}

SalinityCalibration TQUELM_Simulation::CalibrateSalinity() const
{
    const std::string sal = Trim(SalFileN);
    if (NumFwFlows() <= 0 && sal.empty())
        return {"You must first define Freshwater Flows (\"Set Map Attributes\") before Calibrating Salinity.",
                false};
    if (!Init_SalStats) {
        if (sal.empty() || IsSpreadsheetName(sal))
            return {"Salinity statistics must be calculated by running the model to the start of time-zero.", true};
        return {"Initially, salinity statistics can be run only after loading the map.", false};
    }
    return {"", true};
}

}  // namespace quelm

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
#include "engine/simulation.h"

namespace quelm {

namespace {

// The entry at percentile index Round((N + 1) * Fraction) - 1 of the sorted
// values, kept within the list.
double Percentile(const std::vector<float>& Sorted, double Fraction)
{
    const auto n = static_cast<int64_t>(Sorted.size());
    const int64_t i = std::clamp<int64_t>(Round(static_cast<double>(n + 1) * Fraction) - 1, 0, n - 1);
    return Sorted[static_cast<size_t>(i)];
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

    // Both passes go by bands of rows, each band with its own tallies; what
    // depends on the order of the cells (the sums, the lists of values) is
    // formed afterwards from the values in row order.
    struct BandTally {
        std::vector<TSalStats> Stats;
        // Per category and level, where the band's next value goes in values.
        std::vector<std::array<size_t, SalTideLevels>> Next;
        // The band's first cell of a category beyond the list.
        bool Bad = false;
        int32_t BadRow = 0, BadCol = 0, BadCat = 0;
    };
    std::vector<BandTally> tallies(static_cast<size_t>(FlowRowsBands(CPUs)));
    for (BandTally& b : tallies) {
        b.Stats.resize(static_cast<size_t>(NCats));
        for (TSalStats& s : b.Stats) {
            s.Min.fill(1e6);
            s.Max.fill(1e-6);
        }
        b.Next.resize(static_cast<size_t>(NCats));
    }

    // Visits every counted salinity of row ER: a cell's category and level t
    // (0-based) with the salinity it counts with. CellDone after each
    // counted cell.
    const int64_t capacity = StoreCapacity();
    const auto eachCounted = [&](int32_t ER, BandTally& tally, const auto& CellDone, const auto& Visit) {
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
            for (int32_t t = 0; t < NSalMet; ++t) {
                // Not computed, a raster's no-data and not-a-number are
                // no salinity; a negative one counts as fresh water.
                const float v = cell.Sal[static_cast<size_t>(t)];
                if (HasSalinity(v)) Visit(tally, cat, t, std::max(0.0, static_cast<double>(v)));
            }
            if (!CellDone()) return false;
        }
        return true;
    };
    // The first band's first cell of a category beyond the list is the
    // first in row order.
    const auto checkCategories = [&] {
        for (const BandTally& b : tallies)
            if (b.Bad)
                throw RangeError("Range check error: category " + std::to_string(b.BadCat) + " of cell (" +
                                 std::to_string(b.BadRow) + ", " + std::to_string(b.BadCol) +
                                 ") is not in the list of " + std::to_string(NCats));
    };

    const bool firstPass = FlowRowsPass(
        CPUs, Site.RunRows, fromRow, toRow, caption, false, [&](int32_t ER, int32_t Band, const auto& CellDone) {
            return eachCounted(ER, tallies[static_cast<size_t>(Band)], CellDone,
                               [](BandTally& b, int32_t cat, int32_t t, double sal) {
                                   TSalStats& s = b.Stats[static_cast<size_t>(cat)];
                                   ++s.N[t];
                                   s.Min[t] = std::min(s.Min[t], sal);
                                   s.Max[t] = std::max(s.Max[t], sal);
                                   if (sal >= MinHist && sal < MaxHist)
                                       ++s.Histogram[t][static_cast<size_t>(
                                           Trunc((sal - MinHist) * 100 / (MaxHist - MinHist)))];
                               });
        });
    checkCategories();
    if (!firstPass) return false;

    // Per level and category, the values counted in row order, for the sums
    // and the percentiles; each band writes its share from its own offset.
    std::vector<std::vector<std::vector<float>>> values(static_cast<size_t>(NSalMet),
                                                        std::vector<std::vector<float>>(static_cast<size_t>(NCats)));
    for (int32_t c = 0; c < NCats; ++c) {
        TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
        for (int32_t t = 0; t < NSalMet; ++t) {
            size_t n = 0;
            for (BandTally& b : tallies) {
                const TSalStats& bs = b.Stats[static_cast<size_t>(c)];
                b.Next[static_cast<size_t>(c)][static_cast<size_t>(t)] = n;
                n += static_cast<size_t>(bs.N[t]);
                s.N[t] += bs.N[t];
                s.Min[t] = std::min(s.Min[t], bs.Min[t]);
                s.Max[t] = std::max(s.Max[t], bs.Max[t]);
                for (int32_t h = 0; h < SalHistogramBins; ++h) s.Histogram[t][h] += bs.Histogram[t][h];
            }
            values[t][c].resize(n);
        }
    }

    const bool secondPass = FlowRowsPass(
        CPUs, Site.RunRows, fromRow, toRow, caption, true, [&](int32_t ER, int32_t Band, const auto& CellDone) {
            return eachCounted(ER, tallies[static_cast<size_t>(Band)], CellDone,
                               [&values](BandTally& b, int32_t cat, int32_t t, double sal) {
                                   size_t& next = b.Next[static_cast<size_t>(cat)][static_cast<size_t>(t)];
                                   values[t][cat][next++] = static_cast<float>(sal);
                               });
        });
    if (!secondPass) return false;

    // Per level and category: the sums over the values in row order (a
    // value is the float of the salinity counted, so it adds the same
    // double), then the spread and the percentiles.
    ForEachShared(int64_t{NSalMet} * NCats, CPUs, [&](int64_t i) {
        const auto t = static_cast<int32_t>(i / NCats), c = static_cast<int32_t>(i % NCats);
        TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
        std::vector<float>& v = values[t][c];
        for (const float x : v) s.Sum[t] += x;
        if (s.N[t] < 1) s.Mean[t] = s.Min[t] = s.Max[t] = 0;
        else s.Mean[t] = s.Sum[t] / s.N[t];
        for (const float x : v) s.Sum_e2[t] += (x - s.Mean[t]) * (x - s.Mean[t]);
        if (s.N[t] > 1) {
            s.Stdev[t] = std::sqrt(s.Sum_e2[t] / (s.N[t] - 1));
            std::sort(v.begin(), v.end());
            s.p05[t] = Percentile(v, 0.05);
            s.p95[t] = Percentile(v, 0.95);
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

// Salinity statistics per land category, for calibrating the salinity model
// against what is known of the site: per category and tide level the count,
// extremes, mean, sample standard deviation, 5th and 95th percentiles and a
// histogram of 0.35 ppt bins over 0 to 35 ppt, kept in the categories (and so
// stored with the simulation).
//
// Counts the cells of the run grid (all of them when a salinity file is
// given, else those under a fresh-water flow), never diked cells nor cells
// without a category. Reads the cells' salinities; writes only the categories'
// SalinityStats and Init_SalStats. Main thread only.
#include <algorithm>
#include <cmath>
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
    prog.ProgressLabel.Caption = "Aggregating Salinity Stats.:";
    prog.Show();

    // Visits every counted salinity: a cell's category and level t (0-based)
    // with the salinity it counts with. Progress after each counted cell, and
    // with AtRowStart also at the start of each row. False when stopped.
    const auto eachCounted = [&](bool AtRowStart, const auto& Visit) {
        CompressedCell cell;
        for (int32_t ER = 0; ER < Site.RunRows; ++ER) {
            const int level = static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100));
            if (AtRowStart && !prog.Update2Gages(level, 0)) return false;
            for (int32_t EC = 0; EC < Site.RunCols; ++EC) {
                if (!salFile && !FWInfluenced(ER, EC)) continue;
                RetA(ER, EC, cell);
                if (CellDiked(cell)) continue;
                const int32_t cat = GetCellCat(cell);
                if (cat < 0) continue;
                if (cat >= NCats)
                    throw RangeError("Range check error: category " + std::to_string(cat) + " of cell (" +
                                     std::to_string(ER) + ", " + std::to_string(EC) + ") is not in the list of " +
                                     std::to_string(NCats));
                TSalStats& s = Categories.Cats[static_cast<size_t>(cat)].SalinityStats;
                for (int32_t t = 0; t < NSalMet; ++t) {
                    // Not computed, a raster's no-data and not-a-number are
                    // no salinity; a negative one counts as fresh water.
                    const float v = cell.Sal[static_cast<size_t>(t)];
                    if (HasSalinity(v)) Visit(cat, s, t, std::max(0.0, static_cast<double>(v)));
                }
                if (!prog.Update2Gages(level, 0)) return false;
            }
        }
        return true;
    };

    const bool firstPass = eachCounted(false, [](int32_t, TSalStats& s, int32_t t, double sal) {
        ++s.N[t];
        s.Min[t] = std::min(s.Min[t], sal);
        s.Max[t] = std::max(s.Max[t], sal);
        s.Sum[t] += sal;
        if (sal >= MinHist && sal < MaxHist)
            ++s.Histogram[t][static_cast<size_t>(Trunc((sal - MinHist) * 100 / (MaxHist - MinHist)))];
    });
    if (!firstPass) return false;

    // Per level and category, the values counted, for the percentiles.
    std::vector<std::vector<std::vector<float>>> values(static_cast<size_t>(NSalMet),
                                                        std::vector<std::vector<float>>(static_cast<size_t>(NCats)));
    for (int32_t t = 0; t < NSalMet; ++t)
        for (int32_t c = 0; c < NCats; ++c) {
            TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
            values[t][c].reserve(static_cast<size_t>(s.N[t]));
            if (s.N[t] < 1) s.Mean[t] = s.Min[t] = s.Max[t] = 0;
            else s.Mean[t] = s.Sum[t] / s.N[t];
            s.N[t] = 0;
        }

    const bool secondPass = eachCounted(true, [&values](int32_t cat, TSalStats& s, int32_t t, double sal) {
        ++s.N[t];
        values[t][cat].push_back(static_cast<float>(sal));
        s.Sum_e2[t] += (sal - s.Mean[t]) * (sal - s.Mean[t]);
    });
    if (!secondPass) return false;

    for (int32_t t = 0; t < NSalMet; ++t)
        for (int32_t c = 0; c < NCats; ++c) {
            TSalStats& s = Categories.Cats[static_cast<size_t>(c)].SalinityStats;
            std::vector<float>& v = values[t][c];
            if (s.N[t] > 1) {
                s.Stdev[t] = std::sqrt(s.Sum_e2[t] / (s.N[t] - 1));
                std::sort(v.begin(), v.end());
                s.p05[t] = Percentile(v, 0.05);
                s.p95[t] = Percentile(v, 0.95);
            } else {
                s.Stdev[t] = s.p05[t] = s.p95[t] = 0;
            }
        }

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

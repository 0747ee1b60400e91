// Summarize: the summary row of every output area for the step under way.
#include "engine/summary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {

namespace {

constexpr double CO2PerC = 44.0 / 12.0;
constexpr double CarbonInBiomass = 0.47;
constexpr double MethaneGWP = 21;
constexpr int32_t MangroveCategory = 8;  // of the classic set

template <typename Vec>
auto& At(Vec& v, int64_t i, const char* what)
{
    if (i < 0 || i >= static_cast<int64_t>(v.size()))
        throw RangeError(std::string("Summary: ") + what + " " + std::to_string(i) + " is outside 0.." +
                         std::to_string(static_cast<int64_t>(v.size()) - 1) + ".");
    return v[static_cast<size_t>(i)];
}

int32_t LabelYear(const std::string& label)
{
    int32_t year = 0;
    const auto [end, ec] = std::from_chars(label.data(), label.data() + label.size(), year);
    if (ec != std::errc() || end != label.data() + label.size() || label.empty())
        throw QuelmError("Summary: the row label \"" + label + "\" is not a year.");
    return year;
}

// What one slot of a cell adds to the areas of time zero of its category
// (one an earlier slot of the cell does not hold, filed by it): its width and
// the output areas the cell lies in (bit a for area a).
struct SlotTerm {
    uint64_t Areas = 0;
    float Width = 0;
};

// Output areas a bit mask can hold.
constexpr int32_t MaskedAreas = 64;

// Cells per block of rows and worker, and rows at most per worker: the terms
// of a block stay in the caches between their filing and their adding, and
// on many threads the workers wait for each other only a few
// dozen times per map.
constexpr int64_t CellsPerTermBlock = 1 << 16;
constexpr int64_t RowsPerTermBlock = 16;

// How many cells ahead of the one being filed its record is fetched.
constexpr int32_t RecordsAhead = 32;

}  // namespace

bool TQUELM_Simulation::SumInitialCondition()
{
    const int32_t nCats = Categories.NCats();
    const int32_t nOut = Site.NOutputSites();
    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    const auto progress = [&](int32_t row) {
        ProgForm().ProgressLabel.Caption = "Collecting Init. Cond Data";
        ProgForm().HaltButtonVisible = true;
        return ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * row / rows)), 0);
    };
    // The output areas of a cell, in the order the sums take them.
    const auto eachArea = [&](int32_t row, int32_t col, const auto& Add) {
        if (In_Area_to_Save(col, row, !SaveROSArea)) Add(0);
        for (int32_t n = 1; n <= nOut; ++n)
            if (Site.InOutSite(col, row, n)) Add(n);
        if (!ROSArray.empty()) {
            const int32_t k = ROSArray[CellIndex(row, col)];
            if (k > 0 && k <= Site.MaxROS) Add(nOut + k);
        }
    };
    // Only the categories of the cell's slots (the first slot of each) add
    // anything: every other one would add an exact 0, which leaves its sum
    // as it is.
    const auto slotAdds = [nCats](const CompressedCell& cell, int32_t s) {
        const int32_t c = cell.Cats[s];
        const auto before = cell.Cats.begin() + s;
        return c >= 0 && c < nCats && std::find(cell.Cats.begin(), before, c) == before;
    };

    const int32_t areas = NumOutputAreas();
    if (areas > MaskedAreas || cols <= 0) {
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t col = 0; col < cols; ++col) {
                if (col % 400 == 0 && !progress(row)) return false;
                const CompressedCell cell = RetA(row, col);
                eachArea(row, col, [&](int32_t area) {
                    for (int32_t s = 0; s < NumCellSlots; ++s)
                        if (slotAdds(cell, s))
                            CatSums[static_cast<size_t>(area)][static_cast<size_t>(cell.Cats[s])] +=
                                cell.Widths[s] * Site.RunScale;
                });
            }
        return true;
    }

    // Every sum adds the cells in row order, one term per cell at most, as
    // a pass cell by cell does. So the rows of a block are turned into terms
    // on the workers, each row's terms filed by category, and the terms are
    // then added on the workers too: each task takes the sums of one
    // category in a range of output areas through the whole block in row
    // order. The same additions in the same order, whatever the split. The
    // adding of a block runs alongside the filing of the next, so that the
    // sums of the largest category (open water, often a third of the map or
    // more, one chain of additions) keep only one worker busy while the
    // others file.
    const int64_t capacity = StoreCapacity();
    const int32_t workers = CappedWorkerCount(CPUs);
    const int32_t blockRows = static_cast<int32_t>(std::clamp<int64_t>(
        CellsPerTermBlock * workers / cols, 1, std::min<int64_t>(rows, RowsPerTermBlock * workers)));
    // The terms of row i of a block in category c, at i * nCats + c; one set
    // for the block being filed and one for the block being added.
    std::array<std::vector<std::vector<SlotTerm>>, 2> filed;
    for (auto& f : filed) f.resize(static_cast<size_t>(blockRows) * static_cast<size_t>(nCats));
    // One task of the adding: category Cat in areas FirstArea..EndArea-1.
    struct SumTask {
        int64_t Terms = 0;
        int32_t Cat = 0;
        int32_t FirstArea = 0;
        int32_t EndArea = 0;
    };
    std::vector<SumTask> tasks;
    const auto fileRow = [&](std::vector<SlotTerm>* out, int32_t row) {
        for (int32_t c = 0; c < nCats; ++c) out[c].clear();
        const int32_t* codes = StoreRowCodes(row);
        CompressedCell copy;
        for (int32_t col = 0; col < cols; ++col) {
            // The categories and widths of a cell a little further on are
            // asked of the memory now: the work per cell is too little for
            // the records to arrive in time by themselves.
            if (codes && col + RecordsAhead < cols) {
                const int32_t ahead = LoadStoreCode(codes[col + RecordsAhead]);
                if (ahead >= 0 && ahead < capacity) {
                    const auto* bytes = reinterpret_cast<const char*>(&StoredCell(ahead));
                    __builtin_prefetch(bytes);
                    __builtin_prefetch(bytes + offsetof(CompressedCell, TanSlope) - 1);
                }
            }
            const CompressedCell* cell = &copy;
            const int32_t code = codes ? LoadStoreCode(codes[col]) : -1;
            if (codes && code >= 0 && code < capacity) cell = &StoredCell(code);
            else RetA(row, col, copy);
            uint64_t mask = 0;
            eachArea(row, col, [&mask](int32_t area) { mask |= uint64_t{1} << area; });
            if (mask == 0) continue;
            for (int32_t s = 0; s < NumCellSlots; ++s)
                if (slotAdds(*cell, s)) {
                    const int32_t c = cell->Cats[s];
                    out[c].push_back({mask, cell->Widths[s]});
                }
        }
    };
    // Open water alone can hold most of a block's terms: a category with
    // more than a worker's share has its areas split over several tasks
    // (area 0, which takes every counted cell, on a task of its own), and
    // the costliest tasks go out first.
    const auto planTasks = [&](const std::vector<std::vector<SlotTerm>>& terms, int32_t n) {
        tasks.clear();
        std::vector<int64_t> counts(static_cast<size_t>(nCats), 0);
        int64_t total = 0;
        for (int32_t c = 0; c < nCats; ++c) {
            for (int32_t i = 0; i < n; ++i)
                counts[static_cast<size_t>(c)] += static_cast<int64_t>(terms[static_cast<size_t>(i) * nCats + c].size());
            total += counts[static_cast<size_t>(c)];
        }
        for (int32_t c = 0; c < nCats; ++c) {
            const int64_t count = counts[static_cast<size_t>(c)];
            if (count == 0) continue;
            const int32_t split = static_cast<int32_t>(std::min<int64_t>(areas, (count * workers + total - 1) / total));
            if (split < 2) {
                tasks.push_back({count, c, 0, areas});
                continue;
            }
            tasks.push_back({count, c, 0, 1});
            const int32_t rest = areas - 1, parts = split - 1;
            for (int32_t p = 0; p < parts; ++p)
                tasks.push_back({count, c, 1 + rest * p / parts, 1 + rest * (p + 1) / parts});
        }
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const SumTask& a, const SumTask& b) { return a.Terms > b.Terms; });
    };
    const auto addTask = [&](const std::vector<std::vector<SlotTerm>>& terms, int32_t n, const SumTask& task) {
        const int32_t width = task.EndArea - task.FirstArea;
        const uint64_t inRange = (width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1) << task.FirstArea;
        std::array<double, MaskedAreas> sums{};
        for (int32_t a = task.FirstArea; a < task.EndArea; ++a)
            sums[static_cast<size_t>(a)] = CatSums[static_cast<size_t>(a)][static_cast<size_t>(task.Cat)];
        for (int32_t i = 0; i < n; ++i)
            for (const SlotTerm& t : terms[static_cast<size_t>(i) * nCats + static_cast<size_t>(task.Cat)]) {
                const double term = t.Width * Site.RunScale;
                for (uint64_t mask = t.Areas & inRange; mask != 0; mask &= mask - 1)
                    sums[static_cast<size_t>(std::countr_zero(mask))] += term;
            }
        for (int32_t a = task.FirstArea; a < task.EndArea; ++a)
            CatSums[static_cast<size_t>(a)][static_cast<size_t>(task.Cat)] = sums[static_cast<size_t>(a)];
    };
    // Each round adds the block filed in the round before (its tasks taken
    // first) and files the next; one round more adds the last block.
    int32_t filedRows = 0;  // of the block waiting to be added
    for (int32_t first = 0, round = 0; first < rows || filedRows > 0; first += blockRows, ++round) {
        if (first < rows && !progress(first)) return false;
        const auto& adding = filed[static_cast<size_t>((round + 1) % 2)];
        auto& filing = filed[static_cast<size_t>(round % 2)];
        const int32_t n = first < rows ? std::min(blockRows, rows - first) : 0;
        const int32_t added = filedRows;
        planTasks(adding, added);
        const int64_t nTasks = static_cast<int64_t>(tasks.size());
        ForEachTaken(nTasks + n, CPUs, [&](int64_t k) {
            if (k < nTasks) addTask(adding, added, tasks[static_cast<size_t>(k)]);
            else fileRow(filing.data() + (k - nTasks) * nCats, first + static_cast<int32_t>(k - nTasks));
        });
        filedRows = n;
    }
    return true;
}

double GridHectares(int32_t RunRows, int32_t RunCols, double RunScale)
{
    return static_cast<double>(RunRows) * RunCols * RunScale * RunScale / 10000;
}

GHGCoefficients CarbonCoefficients(double mab, double Rsc, double ECH4)
{
    return {mab * CarbonInBiomass * CO2PerC, Rsc * CO2PerC - ECH4 * MethaneGWP};
}

double GHGStepTerm(const GHGCoefficients& k, double HaNow, double HaBefore, double Years)
{
    return k.k1 * HaNow + (k.k2 * Years - k.k1) * HaBefore;
}

bool SiteIsTropical(double MangroveSquareMetres, double Hectares)
{
    return Hectares > 0 && MangroveSquareMetres / 10000 / Hectares > 0.005;
}

void TQUELM_Simulation::Summarize(int32_t RowYear)
{
    const int32_t N = Categories.NCats();
    if (N > MaxCategories)
        throw RangeError("Summary: " + std::to_string(N) + " land categories are more than the " +
                         std::to_string(MaxCategories) + " that the summary table holds.");
    const int32_t t = TStepIter;
    // The tables were sized by the run driver; a row or area beyond them is
    // refused before anything is written.
    for (int32_t i = 0; i < NumOutputAreas(); ++i) {
        At(At(Summary, i, "area"), t, "row");
        At(CatSums, i, "area");
    }

    Hectares = GridHectares(Site.RunRows, Site.RunCols, Site.RunScale);
    if (!Categories.AreCalifornia()) Tropical = SiteIsTropical(At(CatSums, 0, "area")[MangroveCategory], Hectares);

    At(RowLabel, t, "row") = std::to_string(RowYear);
    const int32_t DTime = t > 1 ? RowYear - LabelYear(At(RowLabel, t - 1, "row")) : 0;

    for (int32_t i = 0; i < NumOutputAreas(); ++i) {
        auto& rows = At(Summary, i, "area");
        SummaryRow& S = At(rows, t, "row");
        const SummaryRow* P = t > 0 ? &At(rows, t - 1, "row") : nullptr;
        const auto& sums = At(CatSums, i, "area");

        S[0] = Site.GlobalSite.NewSL;
        for (int32_t a = 0; a < 7; ++a) S[AggColumn(N, a)] = 0;
        S[GHGColumn(N)] = t < 2 ? 0 : (*P)[GHGColumn(N)];

        for (int32_t c = 0; c < N; ++c) {
            const TCategory& cat = Categories.Cats[static_cast<size_t>(c)];
            const double ha = sums[static_cast<size_t>(c)] / 10000;
            S[c + 1] = ha;
            if (cat.AggCat != AggCategories::AggBlank) S[AggColumn(N, static_cast<int32_t>(cat.AggCat))] += ha;
            if (t > 1) {
                const GHGCoefficients k = CarbonCoefficients(cat.mab, cat.Rsc, cat.ECH4);
                if (!k.Zero()) S[GHGColumn(N)] += GHGStepTerm(k, S[c + 1], (*P)[c + 1], DTime);
            }
        }

        S[SAVColumn(N)] = i == 0 ? SAV_KM : -9999;
        if (NRoadInf() > 0 && i == 0) {
            const auto& roads = At(RoadSums, 0, "area");
            for (int32_t j = 0; j < RoadSumCount; ++j) S[RoadColumn(N, j)] = roads[static_cast<size_t>(j)];
        }
    }
}

}  // namespace quelm

// Summarize: the summary row of every output area for the step under way.
#include "engine/summary.h"

#include <charconv>

#include "core/errors.h"
#include "engine/simulation.h"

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

}  // namespace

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

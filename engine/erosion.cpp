// The erosion pass of the per-cell transfer: horizontal erosion of marsh,
// swamp, tidal flat and beach at subsite rates, the Bruun rule for ocean
// beaches, wave erosion at the cell's wave-power rate, and the conversion of
// categories by their salinity rules.
#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/rounding.h"
#include "engine/cell_classes.h"
#include "engine/transfer.h"

namespace quelm {

// Swamps erode only with at least this much fetch next to them, km.
inline constexpr double SwampErodeFetch = 9.0;

void TCellTransfer::Erode()
{
    if (cell_.PROT_Num > 0) return;  // protected shoreline
    const TTransferSettings& st = plan_.Settings();
    const bool nextToWater = InundContext.AdjOcean || InundContext.AdjWater;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t C = cell_.Cats[s];
        if (!(cell_.Widths[s] > CountingSlotWidth) || C == NoCategory) continue;
        const TCategory& cat = cats_.GetCat(C);

        if (cat.UseWaveErosion && SubSite->USE_Wave_Erosion) {
            const double rate = cell_.WPErosion;
            if (rate > 0) {
                Frac(C) = Frac_To_Erode(rate, C);
                ErodeToTarget(C);
            }
            continue;
        }
        if (cat.ErodeModel == ErosionInputs::EOcBeach && st.UseBruun) {
            ErodeBruun(C);
            continue;
        }
        double rate = 0;
        switch (cat.ErodeModel) {
            case ErosionInputs::ETFlat:
            case ErosionInputs::EOcBeach: rate = SubSite->TFlatErosion; break;
            case ErosionInputs::EMarsh:
                if (!(InundContext.Erosion2 >= SubSite->MarshErodeFetch && nextToWater)) continue;
                rate = SubSite->MarshErosion;
                break;
            case ErosionInputs::ESwamp:
                if (!(InundContext.Erosion2 >= SwampErodeFetch && nextToWater)) continue;
                rate = SubSite->SwampErosion;
                break;
            default: continue;
        }
        Frac(C) = Frac_To_Erode(rate, C);
        ErodeToTarget(C);
    }
}

void TCellTransfer::ErodeToTarget(int32_t C)
{
    const int32_t to = cats_.GetCat(C).ErodeTo;
    // What the eroded width becomes starts at elevation 0 only when some width
    // actually moved; a target the cell already held keeps its elevation otherwise.
    if (Convert(C, to, -99) > 0) SETCatElev(cell_, to, 0);
}

void TCellTransfer::ErodeBruun(int32_t C)
{
    const double LocalSLRise = SubSite->SLRise - static_cast<double>(cell_.Uplift) * SubSite->DeltaT * 0.01;
    const double recession = 100 * LocalSLRise;
    double E = recession - DistancetoWater;
    if (!(E > 0)) return;
    const double width = CellWidth(cell_, C);
    E = std::min(E, width);
    Frac(C) = E / width;
    ErodeToTarget(C);
    cell_.BTFErosionLoss = static_cast<float>(cell_.BTFErosionLoss + E);
}

double TCellTransfer::Frac_To_Erode(double ErodePerYear, int32_t Clss)
{
    if (!ERODING || !(ErodePerYear > 0) || !(SubSite->DeltaT > 0)) return 0;
    const double TotErosion = ErodePerYear * SubSite->DeltaT;
    const int32_t estuarine = cats_.EstuarineWater;

    // The width of the category offshore of the cell, up to its water edge,
    // as the inundation pass left it (no cell has eroded yet when the views
    // are taken, so what the cells lose this step does not count).
    // The walk ends at the edge of the grid.
    double W = 0;
    for (int32_t step = 1; step <= offshoreRoom_; ++step) {
        const size_t i = At(step);
        const TCellView& v = ViewAt(step);
        const double w = ViewWidth(v, Clss);
        bool edge = false;
        if (w > 0.01) {
            W += w;
        } else {
            edge = true;
            // Not exposed to water: nothing erodes.
            if (!(plan_.FlagsAt(i) & MostlyWater) && (estuarine < 0 || v.DomCat != estuarine)) W = 1000000;
        }
        if (W > TotErosion) return 0;
        if (edge) break;
    }

    const double CatWidth = CellWidth(cell_, Clss);
    const double result = (TotErosion - W) / CatWidth;
    const double loss = result > 1 ? CatWidth : TotErosion - W;
    const ErosionInputs model = cats_.GetCat(Clss).ErodeModel;
    if (model == ErosionInputs::ETFlat || model == ErosionInputs::EOcBeach)
        cell_.BTFErosionLoss = static_cast<float>(cell_.BTFErosionLoss + loss);
    else
        cell_.ErosionLoss = static_cast<float>(cell_.ErosionLoss + loss);

    uint16_t& word = (*plan_.Arrays().ErodeMatrix)[plan_.Index(row_, col_)];
    const double cm = loss * 100;
    if (cm > word) word = static_cast<uint16_t>(Trunc(std::min(cm, 65535.0)));
    return result;
}

void TCellTransfer::ConvertCellbySalinity()
{
    // The rule at position j of category C's own list; null when C carries no
    // rules or its list is shorter.
    const auto ruleOf = [this](int32_t C, int32_t j) -> const TSalinityRule* {
        if (C < 0) return nullptr;
        const TCategory& cat = cats_.GetCat(C);
        if (!cat.SalRules || !cat.SalinityRules || j < 0 || j >= cat.SalinityRules->NRules()) return nullptr;
        return &cat.SalinityRules->Rules[static_cast<size_t>(j)];
    };
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        int32_t C = cell_.Cats[s];
        if (!(cell_.Widths[s] > 0) || C == NoCategory) continue;
        const TCategory& first = cats_.GetCat(C);
        const int32_t N = first.SalRules && first.SalinityRules ? first.SalinityRules->NRules() : 0;
        for (int32_t j = 0; j < N; ++j) {
            const TSalinityRule* R = ruleOf(C, j);
            if (!R) continue;
            // Without the salt-boundary salinity every rule compares the first.
            const int32_t tide = cell_.Sal[SalIndex(4)] < -1 ? 1 : R->SalinityTide;
            const double S = cell_.Sal[SalIndex(tide)];
            for (int32_t pass = 0; pass < 2 && R; ++pass) {
                if (!((R->GreaterThan && S > R->SalinityLevel) || (!R->GreaterThan && S < R->SalinityLevel))) break;
                Frac(C) = 1;
                Convert(C, R->ToCat, -99);
                C = R->ToCat;
                R = ruleOf(C, 0);
            }
        }
    }
}

}  // namespace quelm

#include "core/uncertainty_setup.h"

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"

namespace quelm {
namespace {

// The smallest distribution block in binary form (a file of version 6.815 or
// older): two empty strings' counts, two integers, four doubles, a boolean.
constexpr int64_t MinDistBlockBytes = 2 * 4 + 2 * 4 + 4 * 8 + 1;

}  // namespace

TQUELM_Uncertainty::TQUELM_Uncertainty(double ReadVersionNum, TStream* TS, TUncertModel* PSS)
{
    const int32_t numDists = ReadItemCount("NumDists", MinDistBlockBytes);
    for (int32_t i = 0; i < numDists; ++i) DistArray.push_back(std::make_unique<TInputDist>(ReadVersionNum, TS, PSS));
    TSRead("Seed", Seed);
    TSRead("Iterations", Iterations);
    if (ReadVersionNum > 6.315)
        TSRead("GIS_Start_Num", GIS_Start_Num);
    else
        GIS_Start_Num = 1;
    TSRead("UseSeed", UseSeed);
    if (ReadVersionNum > 6.815) {
        TSRead("UseSEGTSlope", UseSEGTSlope);
        TSRead("SEGTSlope", SEGTSlope);
    } else {
        UseSEGTSlope = true;
        SEGTSlope = 0.6596;
    }
    if (ReadVersionNum < 6.325) {
        // Options of the GIS output of older set-ups, kept elsewhere since.
        bool dropped = false;
        std::string droppedYears;
        TSRead("SaveUncGIS", dropped);
        TSRead("SaveALLGIS", dropped);
        TSRead("GISYears", droppedYears);
    }
    if (ReadVersionNum > 6.215) {
        const int32_t numSens = ReadItemCount("NumSens", MinDistBlockBytes);
        TSRead("PctToVary", PctToVary);
        for (int32_t i = 0; i < numSens; ++i) SensArray.push_back(std::make_unique<TSensParam>(ReadVersionNum, TS, PSS));
    } else {
        PctToVary = 15;
    }
}

void TQUELM_Uncertainty::Store(TStream* TS) const
{
    TSWrite("NumDists", NumDists());
    for (const auto& d : DistArray) d->Store(TS);
    TSWrite("Seed", Seed);
    TSWrite("Iterations", Iterations);
    TSWrite("GIS_Start_Num", GIS_Start_Num);
    TSWrite("UseSeed", UseSeed);
    TSWrite("UseSEGTSlope", UseSEGTSlope);
    TSWrite("SEGTSlope", SEGTSlope);
    TSWrite("NumSens", NumSens());
    TSWrite("PctToVary", PctToVary);
    for (const auto& s : SensArray) s->Store(TS);
}

void TQUELM_Uncertainty::Bind(TUncertModel* PSS)
{
    for (auto& d : DistArray) d->TSS = PSS;
    for (auto& s : SensArray) s->TSS = PSS;
}

std::string TQUELM_Uncertainty::UncertScalingProblem() const
{
    for (const auto& d : DistArray) {
        if (d->DistType == TDistType::ElevMap) continue;
        // An all-sites parameter reaches sites 0..NSubSites, which all exist
        // when site 0 does; a single-site one reaches its own site only.
        const int32_t site = (d->AllSubSites || !d->IsSubSiteParameter) ? 0 : d->SubSiteNum;
        std::string msg = d->NoValueMessage(site);
        if (!msg.empty()) return msg;
    }
    return {};
}

std::string TQUELM_Uncertainty::SensScalingProblem() const
{
    for (const auto& p : SensArray) {
        for (int32_t s = 0; s <= p->LastSite(); ++s) {
            std::string msg = p->NoValueMessage(s);
            if (!msg.empty()) return msg;
        }
    }
    return {};
}

}  // namespace quelm

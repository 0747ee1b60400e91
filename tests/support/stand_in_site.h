#pragma once
// A stand-in for the simulation as its uncertain parameters see it: parameter
// sets with the site record's field names, a number of subsites and the
// custom sea-level values. Every field starts at its own distinct value so a
// test can tell which one a parameter changed.
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/uncert_defn.h"

namespace quelm::test {

struct StandInSubSite {
    double Historic_trend, Historic_Eustatic_trend, NAVD88MTL_correction, GTideRange, SaltElev;
    std::array<double, 5> InundElev;
    double MarshErosion, MarshErodeFetch, SwampErosion, TFlatErosion;
    double FixedRegFloodAccr, FixedIrregFloodAccr, FixedTideFreshAccr;
    double InlandFreshAccr, MangroveAccr, TSwampAccr, SwampAccr;
    double IFM2RFM_Collapse, RFM2TF_Collapse, Fixed_TF_Beach_Sed;
    double WE_Alpha, WE_Avg_Shallow_Depth, ZBeachCrest, LBeta;
    std::array<double, 4> MaxAccr, MinAccr, AccrA, AccrB, AccrC, AccrD;
    std::array<double, 4> RAccrA, RAccrB, RAccrC, RAccrD;
    double MHHW, MLLW;

    // Every double field by its name ("MaxAccr[2]" for array elements).
    std::map<std::string, double*> Fields()
    {
        std::map<std::string, double*> f = {
            {"Historic_trend", &Historic_trend},
            {"Historic_Eustatic_trend", &Historic_Eustatic_trend},
            {"NAVD88MTL_correction", &NAVD88MTL_correction},
            {"GTideRange", &GTideRange},
            {"SaltElev", &SaltElev},
            {"MarshErosion", &MarshErosion},
            {"MarshErodeFetch", &MarshErodeFetch},
            {"SwampErosion", &SwampErosion},
            {"TFlatErosion", &TFlatErosion},
            {"FixedRegFloodAccr", &FixedRegFloodAccr},
            {"FixedIrregFloodAccr", &FixedIrregFloodAccr},
            {"FixedTideFreshAccr", &FixedTideFreshAccr},
            {"InlandFreshAccr", &InlandFreshAccr},
            {"MangroveAccr", &MangroveAccr},
            {"TSwampAccr", &TSwampAccr},
            {"SwampAccr", &SwampAccr},
            {"IFM2RFM_Collapse", &IFM2RFM_Collapse},
            {"RFM2TF_Collapse", &RFM2TF_Collapse},
            {"Fixed_TF_Beach_Sed", &Fixed_TF_Beach_Sed},
            {"WE_Alpha", &WE_Alpha},
            {"WE_Avg_Shallow_Depth", &WE_Avg_Shallow_Depth},
            {"ZBeachCrest", &ZBeachCrest},
            {"LBeta", &LBeta},
            {"MHHW", &MHHW},
            {"MLLW", &MLLW},
        };
        for (int i = 0; i < 5; ++i) f["InundElev[" + std::to_string(i) + "]"] = &InundElev[i];
        const std::pair<const char*, std::array<double, 4>*> arrays[] = {
            {"MaxAccr", &MaxAccr}, {"MinAccr", &MinAccr}, {"AccrA", &AccrA}, {"AccrB", &AccrB},
            {"AccrC", &AccrC},     {"AccrD", &AccrD},     {"RAccrA", &RAccrA}, {"RAccrB", &RAccrB},
            {"RAccrC", &RAccrC},   {"RAccrD", &RAccrD}};
        for (auto& [name, arr] : arrays)
            for (int m = 0; m < 4; ++m) f[std::string(name) + "[" + std::to_string(m) + "]"] = &(*arr)[m];
        return f;
    }

    // Distinct values: site s, field k gets s * 1000 + k + 0.125 (exact in binary).
    void Fill(int s)
    {
        int k = 1;
        for (auto& [name, p] : Fields()) *p = s * 1000 + k++ + 0.125;
    }
};

class StandInModel final : public TUncertModel {
public:
    explicit StandInModel(int nSubSites, std::vector<double> customSLR = {})
        : Sites(static_cast<size_t>(nSubSites) + 1), CustomSLRArray(std::move(customSLR))
    {
        for (size_t s = 0; s < Sites.size(); ++s) Sites[s].Fill(static_cast<int>(s));
    }
    int32_t NumSubSites() override { return static_cast<int32_t>(Sites.size()) - 1; }
    double* SiteParamValue(int32_t IDNum, int32_t SiteNum) override
    {
        if (SiteNum < 0 || SiteNum > NumSubSites()) return nullptr;
        return SubSiteParamField(Sites[static_cast<size_t>(SiteNum)], IDNum);
    }
    double* FirstCustomSLR() override { return CustomSLRArray.empty() ? nullptr : &CustomSLRArray[0]; }

    // Sites[0] the global site, Sites[n] subsite n.
    std::vector<StandInSubSite> Sites;
    std::vector<double> CustomSLRArray;
};

// Bit-for-bit comparison of every value a parameter could reach.
inline bool SameBits(const StandInModel& a, const StandInModel& b)
{
    if (a.Sites.size() != b.Sites.size() || a.CustomSLRArray.size() != b.CustomSLRArray.size()) return false;
    for (size_t s = 0; s < a.Sites.size(); ++s)
        if (std::memcmp(&a.Sites[s], &b.Sites[s], sizeof(StandInSubSite)) != 0) return false;
    return a.CustomSLRArray.empty() ||
           std::memcmp(a.CustomSLRArray.data(), b.CustomSLRArray.data(), a.CustomSLRArray.size() * sizeof(double)) == 0;
}

}  // namespace quelm::test

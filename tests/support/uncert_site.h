#pragma once
// A site with subsites and custom sea-level values, as the uncertain
// parameters scale them, with every double field of every parameter set at
// its own distinct value, and a snapshot of everything scaling could reach.
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/item_stream.h"
#include "core/site.h"
#include "core/site_uncert_model.h"
#include "core/stream.h"

namespace quelm::test {

// Every double field of a parameter set by its name ("MaxAccr[2]" for array
// elements), stored and run-time fields alike.
inline std::map<std::string, double*> SubSiteDoubles(TSubSite& ss)
{
    std::map<std::string, double*> f = {
        {"Historic_trend", &ss.Historic_trend},
        {"Historic_Eustatic_trend", &ss.Historic_Eustatic_trend},
        {"NAVD88MTL_correction", &ss.NAVD88MTL_correction},
        {"GTideRange", &ss.GTideRange},
        {"SaltElev", &ss.SaltElev},
        {"MarshErosion", &ss.MarshErosion},
        {"MarshErodeFetch", &ss.MarshErodeFetch},
        {"SwampErosion", &ss.SwampErosion},
        {"TFlatErosion", &ss.TFlatErosion},
        {"FixedRegFloodAccr", &ss.FixedRegFloodAccr},
        {"FixedIrregFloodAccr", &ss.FixedIrregFloodAccr},
        {"FixedTideFreshAccr", &ss.FixedTideFreshAccr},
        {"InlandFreshAccr", &ss.InlandFreshAccr},
        {"MangroveAccr", &ss.MangroveAccr},
        {"TSwampAccr", &ss.TSwampAccr},
        {"SwampAccr", &ss.SwampAccr},
        {"IFM2RFM_Collapse", &ss.IFM2RFM_Collapse},
        {"RFM2TF_Collapse", &ss.RFM2TF_Collapse},
        {"Fixed_TF_Beach_Sed", &ss.Fixed_TF_Beach_Sed},
        {"WE_Alpha", &ss.WE_Alpha},
        {"WE_Avg_Shallow_Depth", &ss.WE_Avg_Shallow_Depth},
        {"ZBeachCrest", &ss.ZBeachCrest},
        {"LBeta", &ss.LBeta},
        {"MHHW", &ss.MHHW},
        {"MLLW", &ss.MLLW},
        {"Norm", &ss.Norm},
        {"SLRise", &ss.SLRise},
        {"OldSL", &ss.OldSL},
        {"NewSL", &ss.NewSL},
        {"T0SLR", &ss.T0SLR},
    };
    for (int i = 0; i < 5; ++i) f["InundElev[" + std::to_string(i) + "]"] = &ss.InundElev[i];
    const std::pair<const char*, std::array<double, 4>*> arrays[] = {
        {"MaxAccr", &ss.MaxAccr}, {"MinAccr", &ss.MinAccr}, {"AccrA", &ss.AccrA},   {"AccrB", &ss.AccrB},
        {"AccrC", &ss.AccrC},     {"AccrD", &ss.AccrD},     {"RAccrA", &ss.RAccrA}, {"RAccrB", &ss.RAccrB},
        {"RAccrC", &ss.RAccrC},   {"RAccrD", &ss.RAccrD}};
    for (auto& [name, arr] : arrays)
        for (int m = 0; m < 4; ++m) f[std::string(name) + "[" + std::to_string(m) + "]"] = &(*arr)[m];
    return f;
}

class UncertSite {
public:
    explicit UncertSite(int nSubSites, std::vector<double> customSLR = {}) : CustomSLRArray(std::move(customSLR))
    {
        for (int n = 0; n < nSubSites; ++n) Site.AddSubSite();
        // Site s, field k: s * 1000 + k + 0.125, exact in binary.
        for (int s = 0; s <= nSubSites; ++s) {
            int k = 1;
            for (auto& [name, p] : SubSiteDoubles(Params(s))) *p = s * 1000 + k++ + 0.125;
        }
    }
    UncertSite(const UncertSite&) = delete;
    UncertSite& operator=(const UncertSite&) = delete;

    // Site number s: 0 the global subsite, n subsite n.
    TSubSite& Params(int s) { return s == 0 ? Site.GlobalSite : Site.SubSite(s - 1); }
    double& Field(int s, const std::string& name) { return *SubSiteDoubles(Params(s)).at(name); }

    // The site as stored, in binary form.
    std::string StoredSite()
    {
        TMemoryStream st;
        {
            ItemStreamScope scope(st);
            Site.Store(&st);
        }
        return {st.Bytes().begin(), st.Bytes().end()};
    }

    // The stored site, then every double of every parameter set (run-time
    // fields included) and the custom values, bit for bit.
    std::string Snapshot()
    {
        std::string bytes = StoredSite();
        for (int s = 0; s <= Site.NSubSites(); ++s)
            for (auto& [name, p] : SubSiteDoubles(Params(s))) bytes.append(reinterpret_cast<const char*>(p), sizeof(double));
        for (double v : CustomSLRArray) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return bytes;
    }

    TSite Site;
    std::vector<double> CustomSLRArray;
    TSiteUncertModel Model{Site, CustomSLRArray};
};

}  // namespace quelm::test

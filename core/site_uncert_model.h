#pragma once
// The uncertain parameters' view of a simulation's site and custom sea-level
// values: site number 0 is the global subsite, n is subsite n; parameter 1
// scales the first custom sea-level rise. A simulation holds one for its
// uncertainty set-up and hands it to every distribution it binds.
#include <cstdint>
#include <vector>

#include "core/site.h"
#include "core/uncert_defn.h"

namespace quelm {

// The field of a parameter set (the global subsite or a subsite) that site
// parameter IDNum scales; nullptr for 1, 2, 5, the reserved 23..25 and
// numbers outside 1..51.
double* SubSiteParamField(TSubSite& SS, int32_t IDNum);

class TSiteUncertModel final : public TUncertModel {
public:
    // Both are looked at afresh on every call, so subsites added or deleted in
    // between are seen. CustomSLRArray: the custom rises by 2100; empty when
    // the simulation has none.
    TSiteUncertModel(TSite& Site, std::vector<double>& CustomSLRArray) : site_(&Site), customSLR_(&CustomSLRArray) {}

    int32_t NumSubSites() override { return site_->NSubSites(); }
    double* SiteParamValue(int32_t IDNum, int32_t SiteNum) override;
    double* FirstCustomSLR() override { return customSLR_->empty() ? nullptr : &customSLR_->front(); }

private:
    TSite* site_;
    std::vector<double>* customSLR_;
};

}  // namespace quelm

/*
 * Turns a parameter number and a site number into the address of the double they stand for, so
 * that the caller can read or change the value in place. SiteParamValue picks the parameter set
 * and SubSiteParamField the field in it; either may answer nullptr, which callers must test for.
 * The address points into the subsite itself and is valid only while that subsite exists.
 */
#include "core/site_uncert_model.h"

namespace quelm {

double* SubSiteParamField(TSubSite& SS, int32_t IDNum)
{
    if (IDNum > PRE_ACCR && IDNum <= NUM_UNCERT_PARAMS) {
        // 28..51: six coefficients for each of the four accretion models.
        const int32_t m = (IDNum - PRE_ACCR - 1) / 6;
        // Number 35 gives 35 - 27 - 1 = 7, so model index 1 and remainder 1: MinAccr[1].
        switch ((IDNum - PRE_ACCR - 1) % 6) {
            case 0: return &SS.MaxAccr[m];
            case 1: return &SS.MinAccr[m];
            case 2: return &SS.AccrA[m];
            case 3: return &SS.AccrB[m];
            case 4: return &SS.AccrC[m];
            default: return &SS.AccrD[m];
        }
    }
    switch (IDNum) {
        case 3: return &SS.Historic_trend;
        case 4: return &SS.NAVD88MTL_correction;
        case 6: return &SS.GTideRange;
        case 7: return &SS.SaltElev;
        case 8: return &SS.MarshErosion;
        case 9: return &SS.SwampErosion;
        case 10: return &SS.TFlatErosion;
        case 11: return &SS.FixedRegFloodAccr;
        case 12: return &SS.FixedIrregFloodAccr;
        case 13: return &SS.FixedTideFreshAccr;
        case 14: return &SS.InlandFreshAccr;
        case 15: return &SS.MangroveAccr;
        case 16: return &SS.TSwampAccr;
        case 17: return &SS.SwampAccr;
        case 18: return &SS.Fixed_TF_Beach_Sed;
        case 19: return &SS.WE_Alpha;
        case 20: return &SS.WE_Avg_Shallow_Depth;
        case 21: return &SS.ZBeachCrest;
        case 22: return &SS.LBeta;
        case 26: return &SS.IFM2RFM_Collapse;
        case 27: return &SS.RFM2TF_Collapse;
        default: return nullptr;
    }
}

double* TSiteUncertModel::SiteParamValue(int32_t IDNum, int32_t SiteNum)
{
    // Site numbers are 1-based after the global 0, so NSubSites() itself is valid: with three
    // subsites, 3 leads to SubSite(2).
    if (SiteNum < 0 || SiteNum > site_->NSubSites()) return nullptr;
    TSubSite& ss = SiteNum == 0 ? site_->GlobalSite : site_->SubSite(SiteNum - 1);
    return SubSiteParamField(ss, IDNum);
}

}  // namespace quelm

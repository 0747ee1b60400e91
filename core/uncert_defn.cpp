/*
 * Describes distributions over model parameters and applies multipliers to those parameters. The
 * parameter number is the key: it gives the name, tells whether the value exists per subsite, and
 * leads to the double to change. Scaling saves the old value before multiplying in place and has
 * to be paired with a restore; TScaledValues keeps its own list, so several scalings can be undone
 * together. The probability functions choose by distribution kind, and the truncated ones rescale
 * normal and lognormal kinds to the part above zero.
 */
#include "core/uncert_defn.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/calc_dist.h"
#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/shared_routines.h"

namespace quelm {
namespace {

// The place in this list is the parameter number less one, and that number is stored in files, so
// entries must not be moved. The three empty names hold 23 to 25, which Reserved singles out, and
// keep 26 and 27 in place.
const std::array<std::string, PRE_ACCR> FixedNames = {
    "SLR by 2100 (mult.)",
    "DEM Uncertainty (RMSE in m)",
    "Historic trend (mult.)",
    "NAVD88 - MTL (mult.)",
    "NAVD88 Uncert Map (RMSE in m)",
    "GT Great Diurnal Tide Range (m)",
    "Salt Elev. (mult.)",
    "Marsh Erosion (mult.))",
    "Swamp Erosion (mult.)",
    "T.Flat Erosion (mult.)",
    "Reg. Flood Marsh Accr (mult.)",
    "Irreg. Flood Marsh Accr (mult.)",
    "Tidal Fresh Marsh Accr (mult.)",
    "Inland-Fresh Marsh Accr (mult.)",
    "Mangrove Accr (mult.)",
    "Tidal Swamp Accr (mult.)",
    "Swamp Accretion (mult.)",
    "Beach Sed. Rate (mult.)",
    "Wave Erosion Alpha",
    "Wave Erosion Avg. Shallow Depth (m)",
    "Elev. Beach Crest (m)",
    "Lagoon Beta (frac)",
    "",
    "",
    "",
    "Irreg. Flood Marsh Collapse (mult.)",
    "Reg. Flood Marsh Collapse (mult.)",
};

// The order is part of the parameter numbering: UncertParamName picks a suffix by the remainder of
// a division by six.
const std::array<std::string, 6> AccrCoeffSuffixes = {
    " Max. Accr. (mult.)",     " Min. Accr. (mult.)",     " Elev a coeff. (mult.)",
    " Elev b coeff. (mult.)", " Elev c coeff. (mult.)", " Elev d coeff. (mult.)",
};

void CheckParamNumber(int32_t Indx)
{
    if (Indx < 1 || Indx > NUM_UNCERT_PARAMS)
        throw RangeError("Uncertain parameter number " + std::to_string(Indx) + " is outside 1 to " +
                         std::to_string(NUM_UNCERT_PARAMS));
}

bool Reserved(int32_t IDNum) { return IDNum >= 23 && IDNum <= 25; }

const char* DistTitle(TDistType t)
{
    switch (t) {
        case TDistType::Triangular: return "Triangular";
        case TDistType::Uniform: return "Uniform";
        case TDistType::Normal: return "Normal";
        case TDistType::LogNormal: return "LogNormal";
        case TDistType::ElevMap: return "Elev. Map";
    }
    return "";
}

}  // namespace

// Labels line up with Parm(1) to Parm(4), whose meaning depends on the kind: the first is the most
// likely value for Triangular but the minimum for Uniform. Slots labelled "<unused>" are left out
// of the summary.
std::array<std::string, 4> DistParmLabels(TDistType t)
{
    switch (t) {
        case TDistType::Triangular: return {"Most Likely", "Minimum", "Maximum", "<unused>"};
        case TDistType::Uniform: return {"Minimum", "Maximum", "<unused>", "<unused>"};
        case TDistType::Normal:
        case TDistType::LogNormal: return {"Mean", "Std. Deviation", "<unused>", "<unused>"};
        case TDistType::ElevMap: return {"R.M.S.E.", "Spatial A.C.", "<unused>", "<unused>"};
    }
    return {"<unused>", "<unused>", "<unused>", "<unused>"};
}

std::string UncertParamName(int32_t Indx)
{
    CheckParamNumber(Indx);
    if (Indx <= PRE_ACCR) return FixedNames[Indx - 1];
    // After the fixed names, numbers run in blocks of six per accretion name: n = 8 gives the
    // second name (8 / 6 = 1) with the third suffix (8 % 6 = 2).
    const int32_t n = Indx - PRE_ACCR - 1;
    return AccrNames[n / 6] + AccrCoeffSuffixes[n % 6];
}

// False for 1, 2 and 5, which have no value per subsite. Reserved numbers give true, so true does
// not promise that a model value exists.
bool IsSubSiteParam(int32_t Indx) { return !(Indx < 3 || Indx == 5); }

double* ParamValueLocation(TUncertModel* Model, int32_t IDNum, int32_t SiteNum)
{
    // Parameters 2 and 5 have no place in the model, because their value is the distribution's own
    // first parameter; GetValuePointer deals with them before it comes here.
    if (!Model || IDNum < 1 || IDNum > NUM_UNCERT_PARAMS || IDNum == 2 || IDNum == 5 || Reserved(IDNum))
        return nullptr;
    if (IDNum == 1) return Model->FirstCustomSLR();
    // Site 0 stands for the global site and subsites count from 1, so the highest valid number
    // equals NumSubSites. Sea-level rise has returned above and ignores the site.
    const int32_t site = SiteNum <= 0 ? 0 : SiteNum;
    if (site > Model->NumSubSites()) return nullptr;
    return Model->SiteParamValue(IDNum, site);
}

// ---------------------------------------------------------------------------
// TDistParms

double& TDistParms::operator[](int i)
{
    if (i < 1 || i > 4) throw RangeError("Distribution parameter " + std::to_string(i) + " is outside 1 to 4");
    return Values[i - 1];
}

// Borrows the range check of the writable operator; the cast is harmless because the value is only
// read.
double TDistParms::operator[](int i) const { return const_cast<TDistParms&>(*this)[i]; }

// ---------------------------------------------------------------------------
// TInputDist: creation, names, the stored block

TInputDist::TInputDist(int32_t IDN, TUncertModel* PQuelmSim, bool AllSubs, int32_t SSN)
{
    IDNum = IDN;
    // Also sets IsSubSiteParameter, and throws a RangeError for a number out of range, so no
    // distribution is created for one.
    DName = NameFromIndex(IDN);
    AllSubSites = AllSubs || IDN == 1;  // sea-level rise always applies to the whole simulation
    SubSiteNum = std::max(SSN, 0);
    TSS = PQuelmSim;
    if (IDN == 2 || IDN == 5) {
        DistType = TDistType::ElevMap;
        Parm.Values = {0.12, 0.245, 0, 0};
    } else {
        DistType = TDistType::Normal;
        // Normal uses only the first two values. Should the kind be switched to Triangular, the
        // same three read as most likely 1, minimum 0.4 and maximum 1.3.
        Parm.Values = {1, 0.4, 1.3, 0};
    }
}

// Reads the items in the order in which Store writes them and brings older files up to the current
// numbering and fields.
TInputDist::TInputDist(double ReadVersionNum, TStream* /*TS*/, TUncertModel* PQuelmSim)
{
    TSS = PQuelmSim;
    TSRead("DistName", DName);
    TSRead("Notes", Notes);
    int32_t read = 0;
    TSRead("IDNum", read);
    // Parameters added since: 5 (6.225), four accretion rates after 13
    // (6.245), 26 and 27 (6.915).
    IDNum = read;
    // The shifts run oldest first and each works on the result of the one before: 21 from a
    // version 6.1 file becomes 22, then 26, then 28. In another order the thresholds would be
    // compared with the wrong numbering.
    if (ReadVersionNum < 6.225 && IDNum > 4) IDNum += 1;
    if (ReadVersionNum < 6.245 && IDNum > 13) IDNum += 4;
    if (ReadVersionNum < 6.915 && IDNum > 25) IDNum += 2;
    // Tested after the shifts, since they can push a number past the end; the message gives the
    // number as read, and the shifted one if it differs.
    if (IDNum < 1 || IDNum > NUM_UNCERT_PARAMS) {
        std::string detail = "distribution \"" + DName + "\" has the parameter number " + std::to_string(read);
        if (IDNum != read) detail += " (" + std::to_string(IDNum) + " in today's numbering)";
        ThrowItemError("IDNum", detail + ", which is not one of 1 to " + std::to_string(NUM_UNCERT_PARAMS));
    }
    IsSubSiteParameter = IsSubSiteParam(IDNum);

    if (ReadVersionNum > 6.815) {
        TSRead("AllSubSites", AllSubSites);
        TSRead("SubsiteNum", SubSiteNum);
        SubSiteNum = std::max(SubSiteNum, 0);
    } else {
        // Versions up to 6.815 hold no choice of subsite, so the distribution covers all of them.
        AllSubSites = true;
        SubSiteNum = 0;
    }

    int32_t kind = 0;
    TSRead("DistType", kind);
    // Checked as an integer before the cast, so DistType holds one of the five kinds that the
    // switches handle.
    if (kind < 0 || kind > static_cast<int32_t>(TDistType::ElevMap))
        ThrowItemError("DistType", "distribution \"" + DName + "\" has the kind " + std::to_string(kind) +
                                       ", which is not one of 0 to 4");
    DistType = static_cast<TDistType>(kind);
    for (int i = 1; i <= 4; ++i) TSRead("Parm(" + std::to_string(i) + ")", Parm[i]);
    TSRead("DisplayCDF", DisplayCDF);
}

void TInputDist::Store(TStream* /*TS*/) const
{
    TSWrite("DistName", DName);
    TSWrite("Notes", Notes);
    // Written in the current numbering, so it has to be read back with a version number of at
    // least 6.915; a lower one would make the constructor shift it again.
    TSWrite("IDNum", IDNum);
    TSWrite("AllSubSites", AllSubSites);
    TSWrite("SubsiteNum", SubSiteNum);
    TSWrite("DistType", static_cast<int32_t>(DistType));
    for (int i = 1; i <= 4; ++i) TSWrite("Parm(" + std::to_string(i) + ")", Parm[i]);
    TSWrite("DisplayCDF", DisplayCDF);
}

// More than a lookup: it also sets IsSubSiteParameter, so the flag follows the number whose name
// was asked for last.
std::string TInputDist::NameFromIndex(int32_t Indx)
{
    std::string name = UncertParamName(Indx);
    IsSubSiteParameter = IsSubSiteParam(Indx);
    return name;
}

std::string TInputDist::GetName(bool IncludeSS) const
{
    if (!IncludeSS) return DName;
    // AllSubSites takes precedence, whatever SubSiteNum holds.
    if (AllSubSites) return DName + " (All Subsites*)";
    if (SubSiteNum > 0) return DName + " (Subsite " + std::to_string(SubSiteNum) + ")";
    return DName + " (Global Subsite) ";
}

// ---------------------------------------------------------------------------
// TInputDist: the value scaled

double* TInputDist::GetValuePointer(int32_t SSN) const
{
    // These two scale their own Parm(1), whatever the site. The cast lets a const method hand out
    // a writable address, so scaling through it changes the distribution itself until the value is
    // restored.
    if (IDNum == 2 || IDNum == 5) return const_cast<double*>(&Parm.Values[0]);
    return ParamValueLocation(TSS, IDNum, SSN);
}

// An empty result means that the value exists. The causes are tested in the order in which the
// lookup can fail, so the last message is reached only for a subsite number beyond the
// simulation's count.
std::string TInputDist::NoValueMessage(int32_t SSN) const
{
    if (GetValuePointer(SSN)) return {};
    if (!TSS) return "Distribution " + GetName(true) + " is not part of a simulation.";
    if (Reserved(IDNum))
        return "Parameter number " + std::to_string(IDNum) +
               " is reserved and has no model value to vary; remove it from the list.";
    if (IDNum == 1)
        return "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 "
               "(multiplier)\" as an uncertainty distribution.";
    return "Distribution " + GetName(true) + " refers to subsite " + std::to_string(SSN) +
           ", but the simulation has " + std::to_string(TSS->NumSubSites()) + " subsites.";
}

double TInputDist::GetValue() const
{
    // For all subsites the global value, site 0, stands for the whole.
    const int32_t s = AllSubSites ? 0 : SubSiteNum;
    const double* v = GetValuePointer(s);
    if (!v) throw QuelmError(NoValueMessage(s));
    return *v;
}

// The global site comes on top of the subsites: 3 subsites make 4 sites, numbered 0 to 3.
int32_t TInputDist::SiteCount() const { return TSS ? TSS->NumSubSites() + 1 : 1; }

void TInputDist::SizePointEsts() { PointEsts.resize(static_cast<size_t>(std::max(SiteCount(), 1))); }

void TInputDist::ScaleSite(int32_t s, double Multiplier)
{
    double* v = GetValuePointer(s);
    if (!v) throw QuelmError(NoValueMessage(s));
    if (static_cast<size_t>(s) >= PointEsts.size()) PointEsts.resize(static_cast<size_t>(s) + 1);
    // The original is saved before the multiplication: 2 scaled by 1.5 leaves 3 in the model and 2
    // here. A second scaling without a restore would save the 3 and lose the 2.
    PointEsts[static_cast<size_t>(s)] = *v;
    *v *= Multiplier;
}

void TInputDist::RestoreSite(int32_t s)
{
    if (s < 0 || static_cast<size_t>(s) >= PointEsts.size()) return;
    auto& saved = PointEsts[static_cast<size_t>(s)];
    // An empty entry means that the site is not scaled now. The reset below makes a repeated
    // restore do nothing, so it cannot overwrite a value changed since.
    if (!saved) return;
    if (double* v = GetValuePointer(s)) *v = *saved;
    saved.reset();
}

void TInputDist::SetValues(double Multiplier)
{
    SizePointEsts();
    // The corrected site number is kept in the object. Just this one site is scaled; AllSubSites
    // plays no part here.
    if (SubSiteNum < 0 || !IsSubSiteParameter) SubSiteNum = 0;
    ScaleSite(SubSiteNum, Multiplier);
}

void TInputDist::RestoreValues()
{
    if (!IsSubSiteParameter) SubSiteNum = 0;
    // Uses SubSiteNum as it stands now, so it must not change between SetValues and this call, or
    // the scaled site stays scaled.
    RestoreSite(SubSiteNum);
}

// ---------------------------------------------------------------------------
// TInputDist: the distribution

double TInputDist::CDF(double XVal) const
{
    // The starting value doubles as the failure mark: an elevation map has no formula and leaves
    // it as it is, so it ends in the same exception as parameters that the formulas reject.
    double r = error_value;
    switch (DistType) {
        // The arguments go in as minimum, maximum, most likely, although the most likely value is
        // stored first.
        case TDistType::Triangular: r = cdfTriangular(XVal, Parm[2], Parm[3], Parm[1]); break;
        case TDistType::Uniform: r = cdfUniform(XVal, Parm[1], Parm[2]); break;
        case TDistType::Normal: r = cdfNormal(XVal, Parm[1], Parm[2]); break;
        // Both parameters are held as logarithms and passed on through exp, so a stored 0 goes in
        // as 1.
        case TDistType::LogNormal: r = cdfLogNormal(XVal, std::exp(Parm[1]), std::exp(Parm[2])); break;
        case TDistType::ElevMap: break;
    }
    if (r == error_value) throw QuelmError("Distribution Error!  CDF Called with Invalid Parameters.");
    return r;
}

// Each kind passes its parameters just as CDF does; the two must stay in step to remain inverses
// of each other.
double TInputDist::ICDF(double prob) const
{
    double r = error_value;
    switch (DistType) {
        case TDistType::Triangular: r = icdfTriangular(prob, Parm[2], Parm[3], Parm[1]); break;
        case TDistType::Uniform: r = icdfUniform(prob, Parm[1], Parm[2]); break;
        case TDistType::Normal: r = icdfNormal(prob, Parm[1], Parm[2]); break;
        case TDistType::LogNormal: r = icdfLogNormal(prob, std::exp(Parm[1]), std::exp(Parm[2])); break;
        case TDistType::ElevMap: break;
    }
    if (r == error_value) throw QuelmError("Distribution Error!  ICDF Called with Invalid Parameters.");
    return r;
}

double TInputDist::ProbabilityBelowZero() const
{
    // Triangular and uniform distributions are not truncated, even when their minimum lies below
    // zero.
    if (DistType == TDistType::Triangular || DistType == TDistType::Uniform) return 0;
    const double c = CDF(0);  // raises for an elevation map
    // Worded as a negation so that a NaN is caught too. At c = 1 the truncated forms would divide
    // by zero or have nothing left to draw from.
    if (!(c < 1))
        throw QuelmError("Distribution Error!  " + GetName(true) +
                         " has no probability above zero, so it cannot be truncated at zero.");
    return c;
}

double TInputDist::TruncCDF(double XVal) const
{
    if (DistType == TDistType::Triangular || DistType == TDistType::Uniform) return CDF(XVal);
    if (DistType == TDistType::ElevMap) return CDF(XVal);  // raises
    const double c = ProbabilityBelowZero();
    // Spreads the share above zero over 0 to 1: with c = 0.2, a plain CDF of 0.6 becomes (0.6 -
    // 0.2) / 0.8 = 0.5, and XVal = 0 gives 0.
    return (CDF(XVal) - c) / (1 - c);
}

double TInputDist::TruncICDF(double prob) const
{
    if (DistType == TDistType::Triangular || DistType == TDistType::Uniform) return ICDF(prob);
    if (DistType == TDistType::ElevMap) return ICDF(prob);  // raises
    const double c = ProbabilityBelowZero();
    // Tested before the rescaling, which could hide a bad input: with c = 0.2, a prob of -0.1
    // would turn into a plausible 0.12.
    if (!(prob >= 0 && prob <= 1)) return ICDF(prob);  // raises
    // The reverse of TruncCDF: with c = 0.2, prob 0.5 becomes the plain probability 0.6.
    return ICDFAboveZero(c + prob * (1 - c));
}

// Takes a probability of the untruncated distribution, already moved above the share below zero;
// TruncICDF does that step first.
double TInputDist::ICDFAboveZero(double q) const
{
    if (DistType == TDistType::Triangular || DistType == TDistType::Uniform) return ICDF(q);
    if (DistType == TDistType::Normal) {
        // The normal inverse is infinite at 0 and 1: keep to the open interval.
        q = std::clamp(q, std::numeric_limits<double>::denorm_min(), std::nextafter(1.0, 0.0));
    }
    // The approximate inverse of CDF(0) lies a hair either side of zero.
    return std::max(0.0, ICDF(q));
}

std::string TInputDist::SummarizeDist() const
{
    std::string s = DistType == TDistType::ElevMap ? "Elev. Map: " : std::string(DistTitle(DistType)) + " Distribution: ";
    auto labels = DistParmLabels(DistType);
    // The summary's own word for the map's autocorrelation.
    if (DistType == TDistType::ElevMap) labels[1] = "P. Val.";
    for (int i = 1; i <= 4; ++i) {
        if (labels[i - 1] == "<unused>") continue;
        s += labels[i - 1] + "=" + FormatGeneral(Parm[i], 4) + "; ";
    }
    const size_t last = s.rfind(';');
    // The last semicolon becomes a full stop; the blank after it stays in the text.
    if (last != std::string::npos) s[last] = '.';
    return s;
}

// ---------------------------------------------------------------------------
// TSensParam

int32_t TSensParam::LastSite() const { return IsSubSiteParameter ? SiteCount() - 1 : 0; }

// Scales the global value and, for a subsite parameter, each subsite's value by the same
// multiplier.
void TSensParam::SetValues(double Multiplier)
{
    SizePointEsts();
    // All sites are looked up before any is changed, so a missing value throws while the model is
    // still as it was.
    for (int32_t s = 0; s <= LastSite(); ++s)
        if (!GetValuePointer(s)) throw QuelmError(NoValueMessage(s));
    for (int32_t s = 0; s <= LastSite(); ++s) ScaleSite(s, Multiplier);
}

void TSensParam::RestoreValues()
{
    for (int32_t s = 0; s <= LastSite(); ++s) RestoreSite(s);
}

// ---------------------------------------------------------------------------
// TScaledValues

double* TScaledValues::Location(const Kept& k) const
{
    // The address is worked out anew at each use instead of being stored. A kept distribution is
    // used through its pointer, so it must live until RestoreAll has run.
    return k.Dist ? k.Dist->GetValuePointer(k.SiteNum) : ParamValueLocation(k.Model, k.IDNum, k.SiteNum);
}

void TScaledValues::Keep(const TInputDist& Dist, int32_t SiteNum)
{
    const double* v = Dist.GetValuePointer(SiteNum);
    if (!v) throw QuelmError(Dist.NoValueMessage(SiteNum));
    // Records the value without changing it, so a caller may alter it by other means and still
    // have it put back.
    kept_.push_back({&Dist, Dist.TSS, Dist.IDNum, SiteNum, *v});
}

void TScaledValues::Keep(TUncertModel& Model, int32_t IDNum, int32_t SiteNum)
{
    const double* v = ParamValueLocation(&Model, IDNum, SiteNum);
    if (!v)
        throw QuelmError("Parameter number " + std::to_string(IDNum) + " has no model value at site " +
                         std::to_string(SiteNum) + ".");
    // The null distribution tells Location to look the value up through the model and the numbers.
    kept_.push_back({nullptr, &Model, IDNum, SiteNum, *v});
}

void TScaledValues::Scale(TInputDist& Dist, double Multiplier)
{
    // The same choice of site that SetValues makes; the two must agree, or the value recorded
    // would not be the one scaled.
    const int32_t s = (Dist.SubSiteNum < 0 || !Dist.IsSubSiteParameter) ? 0 : Dist.SubSiteNum;
    const double* v = Dist.GetValuePointer(s);
    if (!v) throw QuelmError(Dist.NoValueMessage(s));
    const double before = *v;
    Dist.SetValues(Multiplier);
    // Recorded only after the scaling has succeeded, with the value read before it, so a throw
    // adds no entry.
    kept_.push_back({&Dist, Dist.TSS, Dist.IDNum, s, before});
}

void TScaledValues::Scale(TSensParam& Param, double Multiplier)
{
    // Gathered in a list of its own first, so an exception from a lookup or from the scaling
    // leaves the kept values as they were.
    std::vector<Kept> before;
    for (int32_t s = 0; s <= Param.LastSite(); ++s) {
        const double* v = Param.GetValuePointer(s);
        if (!v) throw QuelmError(Param.NoValueMessage(s));
        before.push_back({&Param, Param.TSS, Param.IDNum, s, *v});
    }
    Param.SetValues(Multiplier);
    kept_.insert(kept_.end(), before.begin(), before.end());
}

void TScaledValues::RestoreAll() noexcept
{
    // Runs backwards so that the oldest value is written last: a 2 scaled to 3 and then to 6 was
    // kept as 2 and 3, and comes back as 3, then 2. An entry whose place no longer exists is
    // passed over.
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k)
        if (double* v = Location(*k)) *v = k->Value;
    kept_.clear();
}

// ---------------------------------------------------------------------------
// FixFloattoStr

std::string FixFloattoStr(double F, int32_t L)
{
    // Marks a whole number as a real one: "12" becomes "12.".
    const auto withPoint = [](std::string s) {
        if (s.find('.') == std::string::npos) s += '.';
        return s;
    };
    const size_t width = static_cast<size_t>(std::max(L, 0));
    // Tries up to three forms, going on while the text is not shorter than L: general, exponent
    // with a point, then exponent with less precision and no point added. The strict limit leaves
    // at least one leading blank, which keeps neighbouring columns apart.
    std::string s = withPoint(FormatGeneral(F, L - 2));
    if (s.size() >= width) s = withPoint(FormatExponent(F, L - 5, 1));
    if (s.size() >= width) s = FormatExponent(F, L - 6, 1);
    // Reached when even the shortest form does not fit, as for any L of zero or less, where the
    // width is 0.
    if (s.size() >= width) throw QuelmError("Error, FixFloat too Large");
    return std::string(width - s.size(), ' ') + s;
}

}  // namespace quelm

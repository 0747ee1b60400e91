/*
 * Formats the uncertain parameters for the set-up list and for a spreadsheet, and applies the
 * user's additions and edits to the uncertainty set-up. Both outputs take the point estimate
 * through PointEstimateOf and scale it by the 2.5% and 97.5% points of the truncated multiplier
 * distribution. A choice number s runs through the add path: UncertSiteChoices gives the order,
 * UncertAddIsDuplicate tests s and NewUncertDist turns it into a site. Edits return an empty
 * string on success or a message for the user, and the set-up stays as it was when a message comes
 * back.
 */
#include "core/uncert_setup_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/shared_routines.h"
#include "core/site.h"
#include "platform/spreadsheet/excel_output.h"

namespace quelm {
namespace {

// Text already at or beyond the width comes back uncut, so an overlong name pushes the rest of its
// row to the right.
std::string PadRight(std::string s, size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string PadLeft(const std::string& s, size_t width)
{
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// FixFloattoStr, or asterisks in the same width for a number it cannot fit:
// one such number must not lose the whole row.
std::string Fixed(double F, int32_t L)
{
    try {
        return FixFloattoStr(F, L);
    } catch (const QuelmError&) {
        return std::string(static_cast<size_t>(L), '*');
    }
}

// The tags are all six characters long, which keeps the parameter columns after them aligned.
const char* TypeTag(TDistType t)
{
    switch (t) {
        case TDistType::Triangular: return "Tria: ";
        case TDistType::Uniform: return "Unfm: ";
        case TDistType::Normal: return "Norm: ";
        case TDistType::LogNormal: return "LogN: ";
        case TDistType::ElevMap: return "MAP:  ";
    }
    return "";
}

const char* TypeName(TDistType t)
{
    switch (t) {
        case TDistType::Triangular: return "Triangular";
        case TDistType::Uniform: return "Uniform";
        case TDistType::Normal: return "Normal";
        case TDistType::LogNormal: return "Lognormal";
        case TDistType::ElevMap: return "Uncert. Map";
    }
    return "";
}

// Three characters wide for subsites up to 99: 7 gives "7" and two blanks, 12 gives "12" and one.
// A larger number widens the row.
std::string SiteTag(const TInputDist& D)
{
    if (D.AllSubSites) return "All";
    if (D.SubSiteNum > 0) {
        std::string n = std::to_string(D.SubSiteNum) + " ";
        if (D.SubSiteNum < 10) n += " ";
        return n;
    }
    return "G. ";
}

std::string ExportSiteText(const TInputDist& D, const TSite& Site)
{
    if (D.AllSubSites) return "ALL Subsites*";
    // Subsite numbers start at 1 but SubSite takes an index from 0, hence the - 1. A number beyond
    // the subsites in use falls through to the global site's text.
    if (D.SubSiteNum > 0 && D.SubSiteNum <= Site.NSubSites())
        return std::to_string(D.SubSiteNum) + ": " + Site.SubSite(D.SubSiteNum - 1).Description;
    return "G: " + Site.GlobalSite.Description;
}

}  // namespace

// An all-subsites entry is represented by the global site's value. Returns an empty optional where
// GetValue would throw, so callers can print "n/a" and carry on.
std::optional<double> PointEstimateOf(const TInputDist& D)
{
    const double* v = D.GetValuePointer(D.AllSubSites ? 0 : D.SubSiteNum);
    if (!v) return std::nullopt;
    return *v;
}

// The position in this list is the choice number s used when adding: 0 all subsites, 1 the global
// site, n + 1 subsite n. Reordering the entries would break UncertAddIsDuplicate and
// NewUncertDist.
std::vector<std::string> UncertSiteChoices(const TSite& Site)
{
    std::vector<std::string> choices{"Pertains to ALL Subsites", "G: " + Site.GlobalSite.Description};
    for (int32_t n = 1; n <= Site.NSubSites(); ++n)
        choices.push_back(std::to_string(n) + ": " + Site.SubSite(n - 1).Description);
    return choices;
}

std::pair<std::string, std::string> UncertListHeadings(bool SensMode)
{
    if (SensMode) return {"Parameter Name                      ", std::string(36, '-')};
    return {"Distribution Name                        |Site|Point Est. [ 2.5%   ..   97.5%  ] | Type |  Parameters -->",
            std::string(106, '-')};
}

std::string UncertListRow(const TInputDist& D)
{
    std::string row = PadRight(D.DName, 42) + SiteTag(D);
    const std::optional<double> v = PointEstimateOf(D);
    row += v ? Fixed(*v, 10) : PadLeft("n/a", 10);
    // An elevation map has no multiplier, and asking it for a percentile raises an error, so its
    // interval is left blank.
    if (D.DistType == TDistType::ElevMap) {
        row += "," + std::string(26, ' ');
    } else if (!v) {
        row += ",  [" + PadLeft("n/a", 8) + " .. " + PadLeft("n/a", 8) + "] ";
    } else {
        row += ",  [";
        // Both bounds are computed before either is appended, so a failing distribution leaves no
        // half-written interval. Example: point estimate 10 with a uniform multiplier 0.5 to 1.5
        // gives 10 * 0.525 = 5.25 and 10 * 1.475 = 14.75.
        try {
            const double low = std::max(0.0, *v * D.TruncICDF(0.025));
            const double high = *v * D.TruncICDF(0.975);
            row += Fixed(low, 8) + " .. " + Fixed(high, 8) + "] ";
        } catch (const QuelmError&) {
            row += "Distribution Error] ";
        }
    }
    row += TypeTag(D.DistType);
    row += Fixed(D.Parm[1], 10) + ", " + Fixed(D.Parm[2], 10);
    if (D.DistType == TDistType::Triangular) row += ", " + Fixed(D.Parm[3], 10);
    return row;
}

// Changes the distributions in place and returns whether any was moved. With 3 subsites, an entry
// for subsite 5 goes to the global site; all-subsites entries are left alone.
bool ReassignMissingSubSites(TQUELM_Uncertainty& U, int32_t NSubSites)
{
    bool any = false;
    for (auto& d : U.DistArray)
        if (!d->AllSubSites && d->SubSiteNum > NSubSites) {
            d->SubSiteNum = 0;
            any = true;
        }
    return any;
}

bool ParamAvailable(int32_t IDNum, TUncertModel* Model) { return ParamUnavailableReason(IDNum, Model).empty(); }

// An empty result means the parameter can be used; ParamAvailable relies on that.
std::string ParamUnavailableReason(int32_t IDNum, TUncertModel* Model)
{
    if (IDNum >= 23 && IDNum <= 25) return "Parameter number " + std::to_string(IDNum) + " is reserved.";
    if (IDNum == 1 && (!Model || !Model->FirstCustomSLR()))
        return "The sea-level rise by 2100 multiplies the first custom sea-level rise: enter one in the "
               "execution options (\"Custom\") first.";
    return {};
}

// Parameters 1, 2 and 5 have no site, so the number alone makes a duplicate. For the others s = 3
// matches an entry for subsite 2, and s = 0 matches only an all-subsites entry, so an all-subsites
// and a single-site entry of one parameter may coexist.
bool UncertAddIsDuplicate(const TQUELM_Uncertainty& U, int32_t k, int32_t s)
{
    const bool single = k == 1 || k == 2 || k == 5;
    return std::any_of(U.DistArray.begin(), U.DistArray.end(), [&](const auto& d) {
        if (d->IDNum != k) return false;
        return single || (!d->AllSubSites && d->SubSiteNum == s - 1) || (d->AllSubSites && s == 0);
    });
}

std::unique_ptr<TInputDist> NewUncertDist(int32_t k, int32_t s, TUncertModel* Model)
{
    if (k == 1 || k == 2 || k == 5) s = 0;
    // s = 3 gives subsite 2. s = 0 passes -1 as the site, which the constructor turns into 0.
    return std::make_unique<TInputDist>(k, Model, s == 0, s - 1);
}

SensAddResult AddSensParam(TQUELM_Uncertainty& U, int32_t k, TUncertModel* Model)
{
    // These two start out as elevation-error maps, not multipliers.
    if (k == 2 || k == 5) return SensAddResult::SpatialRefused;
    if (std::any_of(U.SensArray.begin(), U.SensArray.end(), [k](const auto& p) { return p->IDNum == k; }))
        return SensAddResult::AlreadyListed;
    // The run varies a sensitivity parameter at every site at once.
    U.SensArray.push_back(std::make_unique<TSensParam>(k, Model, true, 0));
    return SensAddResult::Added;
}

// The constructor sets a default distribution, so the kind and parameters must be assigned after
// it. The model pointer is shared, while the draws and saved point estimates of a run stay with
// the original.
std::unique_ptr<TInputDist> CopyDist(const TInputDist& D)
{
    auto copy = std::make_unique<TInputDist>(D.IDNum, D.TSS, D.AllSubSites, D.SubSiteNum);
    copy->DistType = D.DistType;
    copy->Parm = D.Parm;
    copy->DisplayCDF = D.DisplayCDF;
    copy->IsSubSiteParameter = D.IsSubSiteParameter;
    return copy;
}

std::string EditRunSetting(TQUELM_Uncertainty& U, RunSetting Which, const std::string& Text,
                           const NumberLocale& Locale)
{
    const std::optional<double> v = ParseLocaleNumber(Trim(Text), Locale);
    if (!v) return NumberFormatMessage;
    // The fraction is cut off, zero becomes 1, and the sign survives only for the seed: "-12.7"
    // gives seed -12 but 12 iterations, and "0.4" gives 1.
    double whole = std::trunc(*v);
    if (whole == 0) whole = 1;
    if (Which != RunSetting::Seed) whole = std::fabs(whole);
    // Must come before the cast, since converting an out-of-range double to int32_t is undefined.
    // The sign is already gone here, so -2147483648 passes as a seed but is refused as an
    // iteration count.
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        return Trim(Text) + " is outside the whole numbers this setting takes (-2147483648 to 2147483647).";
    const auto n = static_cast<int32_t>(whole);
    switch (Which) {
        case RunSetting::Iterations:
            if (n > MaxUncertIterations)
                return "An uncertainty run takes at most " + std::to_string(MaxUncertIterations) + " iterations.";
            U.Iterations = n;
            break;
        case RunSetting::Seed: U.Seed = n; break;
        case RunSetting::GISStartNum:
            if (n > MaxGISStartNum)
                return "The first GIS output number must be from 1 to " + std::to_string(MaxGISStartNum) + ".";
            U.GIS_Start_Num = n;
            break;
        case RunSetting::PctToVary:
            if (n > 100)
                return "The percentage to vary must be from 1 to 100: above 100 % the lowered values change sign.";
            U.PctToVary = n;
            break;
    }
    return {};
}

// Keeps sign and fraction, unlike the whole-number settings; text that does not parse leaves the
// slope unchanged.
std::string EditSEGTSlope(TQUELM_Uncertainty& U, const std::string& Text, const NumberLocale& Locale)
{
    const std::optional<double> v = ParseLocaleNumber(Trim(Text), Locale);
    if (!v) return NumberFormatMessage;
    U.SEGTSlope = *v;
    return {};
}

void FillUncertExport(Worksheet& WS, TQUELM_Uncertainty& U, const TSite& Site)
{
    // Alters the set-up itself, not just the sheet. It runs first so that the site text and the
    // point estimate of a row refer to the same existing site.
    ReassignMissingSubSites(U, Site.NSubSites());
    int32_t col = 0;
    for (const char* heading : {"Distribution Name", "Site", "Point Estimate", "2.5% Draw", "97.5% Draw",
                                "Distribution Type", "Parameter 1", "Parameter 2", "Parameter 3"})
        WS.SetCell(1, ++col, heading);
    int32_t r = 1;
    for (const auto& d : U.DistArray) {
        ++r;
        WS.SetCell(r, 1, d->DName);
        WS.SetCell(r, 2, ExportSiteText(*d, Site));
        if (const std::optional<double> v = PointEstimateOf(*d); !v) {
            for (int32_t c = 3; c <= 5; ++c) WS.SetCell(r, c, "n/a");
        } else {
            WS.SetCell(r, 3, *v);
            if (d->DistType != TDistType::ElevMap) {
                // A distribution error is not caught here, unlike in UncertListRow: it leaves the
                // function and ends the export. Maps keep columns 4 and 5 empty.
                WS.SetCell(r, 4, std::max(0.0, *v * d->TruncICDF(0.025)));
                WS.SetCell(r, 5, *v * d->TruncICDF(0.975));
            }
        }
        WS.SetCell(r, 6, TypeName(d->DistType));
        WS.SetCell(r, 7, d->Parm[1]);
        WS.SetCell(r, 8, d->Parm[2]);
        if (d->DistType == TDistType::Triangular) WS.SetCell(r, 9, d->Parm[3]);
    }
    WS.AutoFitColumns(1, 9);
}

// Failure shows in two ways: a distribution error or a file that cannot be opened throws, while
// the outcome of saving is the return value.
bool ExportUncertList(TQUELM_Uncertainty& U, const TSite& Site, const std::string& FileN)
{
    // The whole sheet first: a distribution error ends the export before any
    // file is touched.
    Worksheet sheet(UncertExportSheet);
    FillUncertExport(sheet, U, Site);
    auto ex = std::make_unique<TExcelOutput>(false);
    ex->FileN = FileN;
    if (!ex->OpenFiles()) throw QuelmError("Error Creating Excel File");
    ex->WS() = std::move(sheet);
    return ex->SaveandClose();
}

}  // namespace quelm

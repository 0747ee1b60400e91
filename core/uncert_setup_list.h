#pragma once
// What the uncertainty and sensitivity set-up window shows and does, apart
// from its widgets: the site choices, the fixed-width rows of its list, the
// rules by which chosen parameters join the set-up, copies, removals and
// moves of selected entries, the run-setting edits, and the rows of its
// spreadsheet export. The window shows the results and the messages.
//
// The list has two heading rows: entry i of the edited array is list row
// i + 2. Selections here are by entry (index i), never by list row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/number_locale.h"
#include "core/uncert_defn.h"
#include "core/uncertainty_setup.h"
#include "platform/spreadsheet/workbook.h"

namespace quelm {

class TSite;

inline constexpr int32_t UncertListHeadingRows = 2;

inline constexpr const char* NoSelectionMessage = "No Distribution is Selected.";
inline constexpr const char* NumberFormatMessage = "Incorrect Numerical Format Entered";
inline constexpr const char* SpatialParamMessage =
    "Elevation Uncertainty is a spatial parameter, and is not relevant for sensitivity analysis.";
inline constexpr const char* MissingSubSiteWarning =
    "Warning:  Some distribution subsite assignments exceed number of subsites in this study.  These will be "
    "assigned to the global subsite and may need to be reassigned or deleted.";

// The site choices of the selection window and the distribution editor:
// "Pertains to ALL Subsites", "G: " and the global site's description, then
// "n: " and the description of subsite n. Choice s stands for all subsites
// (0), the global site (1) or subsite s - 1.
std::vector<std::string> UncertSiteChoices(const TSite& Site);

// The point estimate of D (at the global site when it pertains to all
// subsites); nothing when the parameter has no model value there.
std::optional<double> PointEstimateOf(const TInputDist& D);

// The two heading rows of the list in either mode.
std::pair<std::string, std::string> UncertListHeadings(bool SensMode);

// The row of distribution D: its name padded to 42 characters, the site in
// three ("All", "n  ", "G. "), the point estimate in 10, the bracket of the
// 2.5 % and 97.5 % values (blanks for a map, "Distribution Error] " when a
// percentile cannot be had), the type tag and the parameters. A parameter
// without a model value (the reserved numbers, the sea-level rise without
// custom values) shows "n/a" for the point estimate and the bracket. A
// number too large for its width shows as asterisks.
std::string UncertListRow(const TInputDist& D);

// Sets to 0 (the global site) every single-site distribution whose subsite
// number is beyond NSubSites; true when any was, so that the window warns
// (MissingSubSiteWarning).
bool ReassignMissingSubSites(TQUELM_Uncertainty& U, int32_t NSubSites);

// Whether parameter IDNum (1..51) has a model value in Model to vary: not the
// reserved 23..25, nor 1 while the simulation has no custom sea-level value.
// The elevation maps (2 and 5) always can.
bool ParamAvailable(int32_t IDNum, TUncertModel* Model);
// Why it has not (for the selection window's tip); empty when it has.
std::string ParamUnavailableReason(int32_t IDNum, TUncertModel* Model);

// Uncertainty mode: true when parameter k chosen for site choice s adds
// nothing, because a distribution of k already exists for that one site, or
// for all subsites with s = 0, or at all for 1, 2 and 5 (one distribution
// each).
bool UncertAddIsDuplicate(const TQUELM_Uncertainty& U, int32_t k, int32_t s);
// The new distribution for parameter k and site choice s (1, 2 and 5 always
// for all subsites), bound to Model.
std::unique_ptr<TInputDist> NewUncertDist(int32_t k, int32_t s, TUncertModel* Model);

// Sensitivity mode: appends parameter k (to every site) unless it is listed
// already or is an elevation map.
enum class SensAddResult { Added, AlreadyListed, SpatialRefused };
SensAddResult AddSensParam(TQUELM_Uncertainty& U, int32_t k, TUncertModel* Model);

// A new distribution of D's parameter and site with D's kind, parameters and
// chart choice, and the parameter table's name.
std::unique_ptr<TInputDist> CopyDist(const TInputDist& D);

// Every selected entry (Selected[i] for entry i) moved one place up, in
// ascending order, so that a selected block moves as one; the first entry
// never moves up. Returns the new selection: the entries that moved.
template <class T>
std::vector<bool> MoveSelectedUp(std::vector<T>& Entries, const std::vector<bool>& Selected)
{
    std::vector<bool> moved(Entries.size(), false);
    for (size_t i = 1; i < Entries.size(); ++i)
        if (i < Selected.size() && Selected[i]) {
            std::swap(Entries[i], Entries[i - 1]);
            moved[i - 1] = true;
        }
    return moved;
}

// The same downwards, in descending order; the last entry never moves down.
template <class T>
std::vector<bool> MoveSelectedDown(std::vector<T>& Entries, const std::vector<bool>& Selected)
{
    std::vector<bool> moved(Entries.size(), false);
    for (size_t i = Entries.size() >= 2 ? Entries.size() - 1 : 0; i-- > 0;)
        if (i < Selected.size() && Selected[i]) {
            std::swap(Entries[i], Entries[i + 1]);
            moved[i + 1] = true;
        }
    return moved;
}

// Takes the selected entries out, the later ones moving up.
template <class T>
void RemoveSelected(std::vector<T>& Entries, const std::vector<bool>& Selected)
{
    for (size_t i = Entries.size(); i-- > 0;)
        if (i < Selected.size() && Selected[i]) Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(i));
}

// The run settings of the window's number edits.
enum class RunSetting { Iterations, Seed, GISStartNum, PctToVary };

// The largest number of iterations of an uncertainty run: each is a whole
// simulation, and the stratified draws take a time that grows with the
// square of the count.
inline constexpr int32_t MaxUncertIterations = 10000;
// The largest first GIS output number: iteration numbers from it on must
// stay whole 32-bit numbers.
inline constexpr int32_t MaxGISStartNum = 1'000'000'000;

// Reads Text (trimmed, in Locale) into setting Which: the integer part, 1
// when that is 0, its absolute value for every setting but the seed. Returns
// the message to show when the text is refused, with the setting unchanged:
// NumberFormatMessage for a text that is not a number; a message of its own
// for a number outside the 32-bit range, more iterations than
// MaxUncertIterations, a percentage above 100 or a first GIS number above
// MaxGISStartNum. Empty when stored.
std::string EditRunSetting(TQUELM_Uncertainty& U, RunSetting Which, const std::string& Text,
                           const NumberLocale& Locale);
// The slope of the salt elevation over the tide range: any finite number.
std::string EditSEGTSlope(TQUELM_Uncertainty& U, const std::string& Text, const NumberLocale& Locale);

// The export's sheet: the heading row, then one row per distribution (its
// name, site, point estimate, 2.5 % and 97.5 % values, type, parameters),
// the columns fitted to their contents. Subsite numbers beyond the site's
// subsites are set to 0 first, without a message. A point estimate that does
// not exist is the text "n/a"; a distribution whose percentiles cannot be
// computed ends the export with the distribution's error (a QuelmError).
inline constexpr const char* UncertExportSheet = "Uncert_Param";
void FillUncertExport(Worksheet& WS, TQUELM_Uncertainty& U, const TSite& Site);

// Writes the export to FileN through the workbook wrapper (a temporary file
// renamed over FileN once complete, so a failure keeps an existing file),
// fitting the columns, and offers to show the workbook. False when the save
// failed (already reported).
bool ExportUncertList(TQUELM_Uncertainty& U, const TSite& Site, const std::string& FileN);

}  // namespace quelm

// Sea-level scenarios: the tables and curves of every scenario family, the
// years a run steps through, and the simulation's per-step update of the local
// sea level of every subsite.
//
// EustaticSLChange runs once per step on the main thread, before the
// elevation update; it is the only writer of the subsites' Norm, OldSL, NewSL,
// SLRise, T0SLR and DeltaT during a run, and of the simulation's Year (and of
// MaxYear when stepping through specific years).
#include "engine/sea_level.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"

namespace quelm {

namespace {

// Shared by TabulatedDataYear and FixedStep, so reading a table past 2100 and stepping on from
// 2100 end with the same message.
const std::string kBeyond2100 = "QUELM Predictions do not extend beyond 2100.";

// Years are 32-bit in every record; the arithmetic on them is done in 64 bits
// and brought back here, so that absurd input ends the run with a message
// instead of wrapping.
int32_t CheckedYears(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw RangeError("Year arithmetic out of range: " + std::to_string(v) + " years");
    return static_cast<int32_t>(v);
}

// Fixed is tested first because FixedScen has a meaning only for a fixed scenario; a number left
// over in an IPCC scenario must not select these tables.
bool IsNYS(const TTabulatedScenario& s) { return s.Fixed && s.FixedScen >= 4 && s.FixedScen <= 7; }
// There is no upper bound here: the functions below call CheckTabulated first, which refuses
// numbers above 11 before FixedScen - 8 is used as an index.
bool IsESVA(const TTabulatedScenario& s) { return s.Fixed && s.FixedScen >= 8; }

// Every table index below is computed from these fields; they come from the
// run driver, and through it from the simulation file.
void CheckTabulated(const TTabulatedScenario& s)
{
    // A fixed scenario returns before the IPCC fields are looked at, since its values are not read
    // from IPCCResults.
    if (s.Fixed) {
        if (s.FixedScen < 1 || s.FixedScen > 11)
            throw RangeError("Fixed sea-level scenario " + std::to_string(s.FixedScen) +
                             " does not exist; the fixed scenarios are numbered 1 to 11.");
        return;
    }
    // The enums are compared as integers because a value taken from input may match no enumerator.
    // The limits are the sizes of the label tables, so those must stay in step with the 6
    // scenarios and 3 estimates of IPCCResults.
    const auto rate = static_cast<int32_t>(s.IPCCSLRate);
    const auto est = static_cast<int32_t>(s.IPCCSLEst);
    if (rate < 0 || rate >= static_cast<int32_t>(LabelIPCC.size()))
        throw RangeError("IPCC scenario " + std::to_string(rate) + " does not exist.");
    if (est < 0 || est >= static_cast<int32_t>(LabelIPCCEst.size()))
        throw RangeError("IPCC estimate " + std::to_string(est) + " does not exist.");
}

std::string_view TrimBlanks(std::string_view s)
{
    // Control characters such as tabs and line ends count as blanks too. The cast matters where
    // char is signed: a byte above 127 would otherwise be negative and be trimmed as a blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal integer with an optional sign that fits 32 bits.
bool ParseYear(std::string_view item, int32_t& out)
{
    // On failure out keeps its old value, as it is written after the last test.
    item = TrimBlanks(item);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus.
    if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
        negative = item.front() == '-';
        item.remove_prefix(1);
    }
    // A digit must follow directly, so "+-5" and "- 5" are refused; from_chars alone would accept
    // the second minus of "--5".
    if (item.empty() || item.front() < '0' || item.front() > '9') return false;
    int64_t magnitude = 0;
    const char* end = item.data() + item.size();
    const auto [ptr, ec] = std::from_chars(item.data(), end, magnitude);
    // Stopping short of the end means trailing characters, as in "2025x" or "20 25"; ec reports a
    // number too large even for 64 bits.
    if (ec != std::errc() || ptr != end) return false;
    const int64_t value = negative ? -magnitude : magnitude;
    // The limits are tested after the sign is applied, so -2147483648 passes although its
    // magnitude does not fit a signed 32-bit integer.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// ---------------------------------------------------------------------------
// Tables and curves.

int32_t TabulatedZeroYear(const TTabulatedScenario& s)
{
    CheckTabulated(s);
    if (IsNYS(s)) return 2002;
    if (IsESVA(s)) return 1992;
    return 1990;
}

double TabulatedDataYear(const TTabulatedScenario& s, int32_t Year)
{
    // Tested before the scenario, so a year past 2100 gives the user this message even if the
    // scenario number is wrong as well.
    if (Year > LastScenarioYear) throw QuelmError(kBeyond2100);
    CheckTabulated(s);
    // 2025 has no test of its own: it shares index 1 with the years that match no table row.
    // Callers that want a value between rows must go through TabulatedNorm.
    size_t yearIndex = Year == 2050 ? 2 : Year == 2075 ? 3 : Year == 2100 ? 4 : 1;
    if (s.Fixed) {
        if (IsESVA(s)) {
            // For scenario 11 in 2100, t is 108 and a is 0.0156, which gives (1.6848 + 0.17) *
            // 108, or about 200.3 cm.
            const double t = static_cast<double>(Year) - 1992;
            const double a = ESVA_SLR_A_Coeff.at(static_cast<size_t>(s.FixedScen - 8));
            return ((a * t) + 0.17) * t;
        }
        // The NYS rows stand for other years than those of the IPCC tables, so the index is chosen
        // again; 2050 or 2075 would be the wrong row here.
        if (IsNYS(s)) yearIndex = Year == 2055 ? 2 : Year == 2085 ? 3 : Year == 2100 ? 4 : 1;
        // The factor 0.1 turns mm into cm: scenario 1 in 2100 reads 1000.0 and returns 100 cm.
        return FixedResults.at(yearIndex - 1).at(static_cast<size_t>(s.FixedScen - 1)) * 0.1;
    }
    return IPCCResults.at(static_cast<size_t>(s.IPCCSLEst))
               .at(yearIndex - 1)
               .at(static_cast<size_t>(s.IPCCSLRate)) *
           0.1;
}

double TabulatedNorm(const TTabulatedScenario& s, int32_t Year)
{
    CheckTabulated(s);
    const bool nys = IsNYS(s);
    const bool esva = IsESVA(s);
    // Years that need no interpolation. The bound of 2000 keeps out the year 2000 itself, which
    // divides by 25 but has no row and would read the one for 2025. The ESVA formula holds for
    // whole years after 1992, so those scenarios skip the tables.
    const bool direct = (Year > 2000 && Year % 25 == 0 && (!s.Fixed || s.FixedScen < 4)) ||
                        (Year > 2000 && nys && (Year == 2025 || Year == 2055 || Year == 2085 || Year == 2100)) ||
                        (Year > 1992 && esva);
    if (direct) return TabulatedDataYear(s, Year);

    // Integer division finds the 25-year interval: 2037 gives 2025 and 2050. For A1B at the
    // maximum estimate that is 12.8 cm plus 12/25 of the way to 28.4 cm, about 20.3 cm.
    int32_t LowerYear = (Year / 25) * 25;
    int32_t UpperYear = LowerYear + 25;
    if (nys) {
        // The NYS tables are at 2025, 2055, 2085 and 2100.
        if (LowerYear == 2025) {
            // 2026 to 2049 lie in the first NYS interval, which runs on to 2055 rather than 2050.
            UpperYear = 2055;
        } else if (LowerYear == 2050) {
            // The 25-year interval from 2050 straddles the table year 2055: 2052 needs 2025 and
            // 2055, while 2060 needs 2055 and 2085.
            LowerYear = Year < 2055 ? 2025 : 2055;
            UpperYear = Year < 2055 ? 2055 : 2085;
        } else if (LowerYear == 2075) {
            // Likewise around 2085: 2080 needs 2055 and 2085, while 2090 needs 2085 and 2100.
            LowerYear = Year < 2085 ? 2055 : 2085;
            UpperYear = Year < 2085 ? 2085 : 2100;
        }
    }
    double LowerTime = 0;
    double LowerVal = 0;
    // Below the first table year the line starts at a rise of 0 in the zero year. A1B at the
    // maximum estimate in 2010 is then 12.8 * 20 / 35, about 7.3 cm.
    if (LowerYear > 2000) {
        LowerTime = LowerYear;
        LowerVal = TabulatedDataYear(s, LowerYear);
    } else {
        LowerTime = nys ? 2002 : 1990;
    }
    // Years before 2000 give an upper year with no row: 1995 gives 2000. They belong to the same
    // line as 2010, from the zero year to 2025, so the upper end is raised.
    if (UpperYear < 2025) UpperYear = 2025;
    return LinearInterpolate(LowerVal, TabulatedDataYear(s, UpperYear), LowerTime, UpperYear, Year, false);
}

// Scales the whole base curve by one factor. A rise of 1 m gives 28.4 * 100 / 69.4, about 40.9 cm,
// in 2050 and exactly the requested 100 cm in 2100; the factor 100 turns metres into cm.
double CustomNorm(double CustomSLR, int32_t Year)
{
    // This has to come before the clamp: a NaN compares false with 0, would pass the next line and
    // spread into the sea levels.
    if (!std::isfinite(CustomSLR))
        throw QuelmError("Invalid custom sea-level rise " + std::to_string(CustomSLR) + " meters by 2100.");
    if (CustomSLR < 0) CustomSLR = 0;
    // The table's 2100 value is never 0, so the scale is always defined.
    return TabulatedNorm(CustomBaseScenario, Year) * CustomSLR * 100 /
           TabulatedDataYear(CustomBaseScenario, LastScenarioYear);
}

void CheckTimeSeriesYears(const TTimeSerSLR& S)
{
    // Starting at the second record lets an empty series and one with a single record pass;
    // TimeSeriesNorm deals with the empty one itself.
    for (size_t i = 1; i < S.SLRArr.size(); ++i) {
        const int32_t prev = S.SLRArr[i - 1].Year;
        const int32_t year = S.SLRArr[i].Year;
        if (year == prev)
            throw QuelmError("Duplicate Year " + std::to_string(year) + " in the time series in " + Quoted(S.Name));
        if (year < prev)
            throw QuelmError("Year " + std::to_string(year) + " follows year " + std::to_string(prev) +
                             " in the time series in " + Quoted(S.Name) + "; the years must increase.");
    }
}

double TimeSeriesNorm(const TTimeSerSLR& S, int32_t Year)
{
    // The scan below relies on increasing years, so the order is checked on each call instead of
    // being left to the caller.
    CheckTimeSeriesYears(S);
    const TSRArray& recs = S.SLRArr;
    // The last record before Year; the years increase, so the one after it is
    // the first at or after Year.
    size_t upper = 0;
    while (upper < recs.size() && recs[upper].Year < Year) ++upper;
    // The scan reaches the end when Year is past the last record or when there are no records, and
    // recs[upper] must not be read in either case.
    if (upper == recs.size())
        throw QuelmError("Running Year " + std::to_string(Year) + " that is beyond the time series in " +
                         Quoted(S.Name));
    // With no record before Year, the line starts from a rise of 0 in BaseYear.
    const double lowerYear = upper == 0 ? S.BaseYear : recs[upper - 1].Year;
    const double lowerVal = upper == 0 ? 0.0 : recs[upper - 1].Value;
    // The records were just found to increase, so this can be true only when the first record
    // falls in BaseYear itself. The line would then have no length to interpolate over.
    if (lowerYear == recs[upper].Year)
        throw QuelmError("Duplicate Year " + std::to_string(static_cast<int64_t>(lowerYear)) +
                         " in the time series in " + Quoted(S.Name));
    // Values are in metres and the result is in cm. With BaseYear 2000 and a first record of 0.5
    // in 2050, the year 2025 gives 25 cm.
    return 100 * LinearInterpolate(lowerVal, recs[upper].Value, lowerYear, recs[upper].Year, Year, false);
}

// ---------------------------------------------------------------------------
// Step years.

int32_t FixedStep(int32_t& Year, int32_t TimeStep)
{
    if (TimeStep < 1)
        throw QuelmError("Invalid Time Step (TimeStep) of " + std::to_string(TimeStep) +
                         " years: the time step must be at least 1 year.");
    // From 2100 on, the clipping below would leave a step of 0 years or less, and a caller looping
    // on Year would make no progress.
    if (Year >= LastScenarioYear) throw QuelmError(kBeyond2100);
    const int64_t year = Year;
    // The three assignments run from coarse to fine and the last one that applies wins, so their
    // order matters. From 1990, a TimeStep of 25 goes to 2025 and 2050, 20 goes to 2020 and 2040,
    // and 10 goes to 2010 and 2020.
    int64_t DT = year < 2025 ? 2025 - year : TimeStep;
    if (TimeStep < 25) DT = year < 2020 ? 2020 - year : TimeStep;
    if (TimeStep < 15) DT = year < 2010 ? 2010 - year : TimeStep;
    int64_t next = year + DT;
    // The last step is shortened to end in 2100. With a TimeStep of 30, 2085 would lead to 2115,
    // so DT drops from 30 to 15.
    if (next > LastScenarioYear) {
        DT -= next - LastScenarioYear;
        next = LastScenarioYear;
    }
    // A Year far below zero can make DT too large for 32 bits. Converting it before Year is
    // assigned means that such a failure leaves Year unchanged.
    const int32_t dt = CheckedYears(DT);
    Year = CheckedYears(next);
    return dt;
}

std::vector<int32_t> ParseSpecificYears(std::string_view YearsString)
{
    const auto invalid = [&] {
        return QuelmError("Invalid Numeric Input in Specific Years String \"" + std::string(YearsString) +
                          "\"   Must be comma separated integers.");
    };
    std::vector<int32_t> years;
    std::string_view rest = YearsString;
    while (true) {
        const size_t comma = rest.find(',');
        int32_t year = 0;
        // Without a further comma, substr takes all that is left. An empty string fails here too,
        // so a returned list holds at least one year.
        if (!ParseYear(rest.substr(0, comma), year)) throw invalid();
        years.push_back(year);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        // A blank rest is accepted only after a comma that follows a valid item: "2025,2050,"
        // gives two years, while "2025,,2050" fails on its empty item.
        if (TrimBlanks(rest).empty()) break;
    }
    return years;
}

int32_t SpecificYearStep(std::string_view YearsString, int32_t& Year, int32_t& MaxYear)
{
    const std::vector<int32_t> years = ParseSpecificYears(YearsString);
    int32_t MaxNum = -99999;
    bool found = false;
    // Starting from Year makes the step 0 years long when no listed year is later.
    int32_t MinNum = Year;
    for (int32_t y : years) {
        MaxNum = std::max(MaxNum, y);
        // The found flag is needed because MinNum starts at Year, which no later year can
        // undercut. For "2100,2050,2025" and Year 2025, 2100 is taken first and then replaced by
        // 2050.
        if (y > Year && (!found || y < MinNum)) {
            MinNum = y;
            found = true;
        }
    }
    int64_t DT = static_cast<int64_t>(MinNum) - Year;
    int64_t next = MinNum;
    // With "2090,2150" and Year 2090, DT is first 60 and is cut by 50, so the step covers 10 years
    // and ends in 2100.
    if (next > LastScenarioYear) {
        DT -= next - LastScenarioYear;
        next = LastScenarioYear;
    }
    // A listed year past 2100 is reached as 2100; were MaxYear left beyond
    // it, a run driven until MaxYear would repeat 0-year steps at 2100 forever.
    const int32_t dt = CheckedYears(DT);
    Year = CheckedYears(next);
    MaxYear = std::min(MaxNum, LastScenarioYear);
    return dt;
}

// ---------------------------------------------------------------------------
// The simulation's scenario of the run under way.

namespace {

// Built afresh from the simulation's fields at each call, so it reflects the changes ReturnNorm
// makes to them in a custom run.
TTabulatedScenario RunningTabulated(const TQUELM_Simulation& s)
{
    return TTabulatedScenario{s.Running_Fixed, s.FixedScen, s.IPCCSLRate, s.IPCCSLEst};
}

const TTimeSerSLR& RunningSeries(const TQUELM_Simulation& s)
{
    // TSSLRIndex counts from 1, hence the subtraction below. The returned reference points into
    // TimeSerSLRs and is valid only as long as that list is not changed.
    if (s.TSSLRIndex < 1 || s.TSSLRIndex > s.NTimeSerSLR())
        throw RangeError("Sea-level time series " + std::to_string(s.TSSLRIndex) + " does not exist; there are " +
                         std::to_string(s.NTimeSerSLR()) + " time series.");
    return s.TimeSerSLRs[static_cast<size_t>(s.TSSLRIndex - 1)];
}

}  // namespace

int32_t TQUELM_Simulation::ScenarioZeroYear() const
{
    // A time series goes before a custom rise, and that before the tables. ReturnNorm must keep
    // the same order, or a rise would be counted from another scenario's zero year.
    if (Running_TSSLR) return RunningSeries(*this).BaseYear;
    if (Running_Custom) return TabulatedZeroYear(CustomBaseScenario);
    return TabulatedZeroYear(RunningTabulated(*this));
}

// Reads the tables whatever Running_TSSLR and Running_Custom say. In a custom run, once ReturnNorm
// has set the fields, this gives the A1B maximum value before any rescaling.
double TQUELM_Simulation::Norm_Data_Year(int32_t Year) const
{
    return TabulatedDataYear(RunningTabulated(*this), Year);
}

double TQUELM_Simulation::ReturnNorm(int32_t Year)
{
    if (Running_TSSLR) return TimeSeriesNorm(RunningSeries(*this), Year);
    if (Running_Custom) {
        // Later readers of the run (labels, tables) see the curve actually used.
        Running_Fixed = false;
        IPCCSLRate = Scen_A1B;
        IPCCSLEst = Est_Max;
        // The member itself is clamped, although CustomNorm clamps its argument too, so that later
        // readers see 0 and not the negative input.
        if (Current_Custom_SLR < 0) Current_Custom_SLR = 0;
        return CustomNorm(Current_Custom_SLR, Year);
    }
    return TabulatedNorm(RunningTabulated(*this), Year);
}

int32_t TQUELM_Simulation::GetNextYearFromString(int32_t& Year)
{
    // MaxYear is passed by reference and is rewritten from the list at every such step.
    return SpecificYearStep(YearsString, Year, MaxYear);
}

int32_t TQUELM_Simulation::CalcDT(int32_t& Year)
{
    if (RunSpecificYears) return GetNextYearFromString(Year);
    return FixedStep(Year, TimeStep);
}

void TQUELM_Simulation::EustaticSLChange(TSite& Site, int32_t& Year, bool IsT0)
{
    // Year has to advance first, because everything below uses the new year. At T0 it stays where
    // it is, and the step length comes from each photo date instead.
    const int32_t DT = IsT0 ? 0 : CalcDT(Year);
    const int32_t YearZero = ScenarioZeroYear();

    // Each subsite is computed in full before any of its fields change, so a
    // failure leaves the subsite it failed on as it was.
    const auto update = [&](TSubSite& ss) {
        const int32_t photo = ss.NWI_Photo_Date;
        double norm = 0;
        // In the photo year itself the rise is 0, which also avoids asking for a curve value that
        // is not needed.
        if (Year != photo) {
            // norm is the rise in cm since the photo date, put together from the historic trend up
            // to the zero year and the scenario's curve after it.
            if (Year > YearZero) {
                norm = ReturnNorm(Year);
                // With a photo from 1980, a zero year of 1990 and a trend of 2, the ten years add
                // 10 * 2 * 0.1 = 2 cm. On the A1B maximum curve in 2025 the total is 12.8 + 2 =
                // 14.8 cm.
                if (photo < YearZero)
                    norm += (static_cast<double>(YearZero) - photo) * ss.Historic_Eustatic_trend * 0.1;
                // A photo taken after the zero year already shows part of the scenario's rise, so
                // that part is taken off.
                if (photo > YearZero) norm -= ReturnNorm(photo);
            } else {
                // Up to the zero year the trend alone applies; the result is negative when the
                // photo is later than Year.
                norm = (static_cast<double>(Year) - photo) * ss.Historic_Eustatic_trend * 0.1;
            }
        }
        // At T0 the interval reaches back to the subsite's own photo date, so it can differ
        // between subsites; in later steps they share DT.
        const int32_t deltaT = IsT0 ? CheckedYears(static_cast<int64_t>(Year) - photo) : DT;
        // Must come before NewSL is overwritten, because SLRise is the difference between the two.
        ss.OldSL = ss.NewSL;
        ss.DeltaT = deltaT;
        ss.Norm = norm;
        // From cm to metres.
        ss.NewSL = norm * 0.01;
        ss.SLRise = ss.NewSL - ss.OldSL;
        if (IsT0) ss.T0SLR = ss.SLRise;
    };

    update(Site.GlobalSite);
    for (int32_t i = 0; i < Site.NSubSites(); ++i) update(Site.SubSite(i));
}

std::vector<std::string> TQUELM_Simulation::SeaLevelProblems() const
{
    // Gathers the problems instead of stopping at the first, so the user can see them together; an
    // empty list means that none were found.
    std::vector<std::string> problems;
    if (RunSpecificYears) {
        // Parsing is the test here: its exception is turned into an entry of the list. TimeStep
        // and MaxYear are not checked in this branch, since a run through listed years does not
        // use TimeStep and sets MaxYear itself.
        try {
            const size_t n = ParseSpecificYears(YearsString).size();
            // Each listed year sizes a row of every output area's table.
            if (n > static_cast<size_t>(MaxSpecificYears))
                problems.push_back("The list of specific years (YearsString) holds " + std::to_string(n) +
                                   " years: a run takes at most " + std::to_string(MaxSpecificYears) + ".");
        } catch (const QuelmError& e) {
            problems.emplace_back(e.what());
        }
    } else {
        if (TimeStep < 1)
            problems.push_back("Invalid Time Step (TimeStep) of " + std::to_string(TimeStep) +
                               " years: the time step must be at least 1 year.");
        // The rows of the results table are counted from the year 2000.
        if (MaxYear < FirstLastYear)
            problems.push_back("Invalid last year (MaxYear) " + std::to_string(MaxYear) + ": the last year must be " +
                               std::to_string(FirstLastYear) + " or later (a later year than " +
                               std::to_string(LastScenarioYear) + " ends the run in " +
                               std::to_string(LastScenarioYear) + ").");
    }
    // The dates reach the arithmetic of every step and of the elevations read.
    const auto checkYears = [&](const TSubSite& ss, const std::string& which) {
        const std::pair<const char*, int32_t> dates[] = {{"NWI_Photo_Date", ss.NWI_Photo_Date},
                                                         {"DEM_date", ss.DEM_date}};
        for (const auto& [item, year] : dates)
            if (year < 0 || year > MaxSiteYear)
                problems.push_back("Invalid year (" + std::string(item) + ") " + std::to_string(year) + " of " + which +
                                   ": a year from 0 to " + std::to_string(MaxSiteYear) + " is expected.");
    };
    checkYears(Site.GlobalSite, "the global subsite");
    for (int32_t i = 0; i < Site.NSubSites(); ++i)
        checkYears(Site.SubSite(i), "subsite " + std::to_string(i + 1) + " " + Quoted(Site.SubSite(i).Description));
    if (RunCustomSLR) {
        if (CustomSLRArray.empty())
            problems.emplace_back("Custom sea-level rise is selected but no custom values are given.");
        for (double v : CustomSLRArray)
            if (!std::isfinite(v))
                problems.push_back("Invalid custom sea-level rise " + std::to_string(v) + " meters by 2100.");
    }
    for (const TTimeSerSLR& series : TimeSerSLRs) {
        // A series that is not selected to run may be out of order without being reported.
        if (!series.RunNow) continue;
        try {
            CheckTimeSeriesYears(series);
        } catch (const QuelmError& e) {
            problems.emplace_back(e.what());
        }
    }
    return problems;
}

}  // namespace quelm

#pragma once
// What can be uncertain in a simulation and how one uncertain input is
// described: the fixed table of 51 model parameters (their names and the model
// value each one scales), TInputDist (one parameter with the distribution of a
// multiplier, or an elevation-error map), TSensParam (one parameter of the
// sensitivity analysis), TUncertDraw (one stratified draw of a run), the
// guard that puts scaled values back, and the fixed-width number text of the
// set-up window's list.
//
// Scaling works in place on the model: a parameter multiplies a field of the
// global site or of a subsite (or the first custom sea-level value), and the
// point estimate is saved first so that it can be put back exactly. Every
// value is looked up afresh through TUncertModel at each use, so nothing holds
// an address into the model between scaling and restoring.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/stream.h"

namespace quelm {

inline constexpr int32_t NUM_UNCERT_PARAMS = 51;  // parameter numbers 1..51
inline constexpr int32_t PRE_ACCR = 27;           // numbers above are accretion coefficients

// Stored as its ordinal.
enum class TDistType : uint8_t { Triangular = 0, Uniform = 1, Normal = 2, LogNormal = 3, ElevMap = 4 };

// The labels of distribution parameters 1..4 of kind t ("<unused>" where
// the kind has none), as the distribution editor shows them.
std::array<std::string, 4> DistParmLabels(TDistType t);

// The table's name of parameter Indx (empty for the reserved 23..25); a
// RangeError outside 1..51.
std::string UncertParamName(int32_t Indx);
// Parameters 1, 2 and 5 belong to the whole simulation; all others to a site.
bool IsSubSiteParam(int32_t Indx);

// The simulation as its uncertain parameters see it. The simulation (or an
// adapter over its site and custom sea-level values) implements it.
class TUncertModel {
public:
    virtual ~TUncertModel() = default;
    // The number of subsites in use; site numbers run 0..NumSubSites().
    virtual int32_t NumSubSites() = 0;
    // The field that site parameter IDNum scales in site SiteNum (0 the global
    // site, n subsite n); nullptr when the site does not exist or the
    // parameter scales no field of a parameter set.
    virtual double* SiteParamValue(int32_t IDNum, int32_t SiteNum) = 0;
    // The first custom sea-level value (what parameter 1 scales); nullptr when
    // the simulation has none.
    virtual double* FirstCustomSLR() = 0;
};

// The location of the value that parameter IDNum scales at site SiteNum in
// Model, for every parameter but 2 and 5 (which scale their distribution's
// own first parameter): 1 the first custom sea-level value, site parameters
// the site's field (SiteNum <= 0 the global site). nullptr when there is none.
double* ParamValueLocation(TUncertModel* Model, int32_t IDNum, int32_t SiteNum);

// One stratified draw of an uncertainty run.
struct TUncertDraw {
    TUncertDraw(double Val, double RD, int32_t Int) : Value(Val), RandomDraw(RD), IntervalNum(Int) {}
    double Value;        // the drawn multiplier
    double RandomDraw;   // the random sort key; 99 once the draw has its interval
    int32_t IntervalNum; // the stratum 1..N
};

// The four distribution parameters, numbered 1..4 as the set-up names them.
struct TDistParms {
    std::array<double, 4> Values{};
    double& operator[](int i);
    double operator[](int i) const;
    friend bool operator==(const TDistParms&, const TDistParms&) = default;
};

// One uncertain parameter with the distribution of its multiplier (every kind
// but ElevMap), or an elevation-error map.
//   Triangular: Parm[1] most likely, [2] minimum, [3] maximum
//   Uniform:    [1] minimum, [2] maximum
//   Normal:     [1] mean, [2] standard deviation
//   LogNormal:  [1] mean and [2] standard deviation of the natural logarithm
//   ElevMap:    [1] RMSE of the map in metres, [2] spatial autocorrelation q
// Parm[4] is stored but used by no kind.
class TInputDist {
public:
    // Create: the table's name; AllSubs forced true for parameter 1; a
    // negative SSN becomes 0; a normal multiplier (1, 0.4), or for 2 and 5 an
    // elevation map (0.12, 0.245). A RangeError for IDN outside 1..51.
    TInputDist(int32_t IDN, TUncertModel* PQuelmSim, bool AllSubs, int32_t SSN);
    // Loading constructor: the distribution block of a file of version
    // ReadVersionNum, parameter numbers of older files brought to today's
    // numbering. A parameter number outside 1..51 or a distribution kind
    // outside 0..4 ends the load with a message naming the item.
    TInputDist(double ReadVersionNum, TStream* TS, TUncertModel* PQuelmSim);
    virtual ~TInputDist() = default;
    TInputDist(const TInputDist&) = default;
    TInputDist& operator=(const TInputDist&) = default;

    void Store(TStream* TS) const;

    // The table's name for Indx; sets IsSubSiteParameter.
    std::string NameFromIndex(int32_t Indx);
    // DName, with IncludeSS the site: " (All Subsites*)", " (Subsite n)" or
    // " (Global Subsite) ".
    std::string GetName(bool IncludeSS) const;

    // Where the value lies that the parameter scales for site number SSN
    // (parameters 1, 2 and 5 ignore SSN; site parameters take the global site
    // for SSN <= 0). nullptr when there is none: the reserved 23..25, parameter
    // 1 without custom sea-level values, a subsite beyond the subsites, or no
    // simulation bound.
    double* GetValuePointer(int32_t SSN) const;
    // Why there is no value for SSN, as the set-up check reports it; empty when
    // there is one.
    std::string NoValueMessage(int32_t SSN) const;
    // The point estimate: at site 0 when AllSubSites, else at SubSiteNum. A
    // QuelmError (NoValueMessage) when there is no value.
    double GetValue() const;

    // Saves the value at SubSiteNum in PointEsts and multiplies it in place. A
    // negative SubSiteNum, and any SubSiteNum of a parameter that is not a
    // subsite parameter, becomes 0 first. A QuelmError, with nothing changed,
    // when there is no value.
    void SetValues(double Multiplier);
    // Writes PointEsts[SubSiteNum] back. A site whose value was never saved,
    // or has already been put back, is left alone.
    void RestoreValues();

    // The distribution of the multiplier and its inverse. Invalid parameters,
    // and any use of an ElevMap, raise "Distribution Error!  CDF Called with
    // Invalid Parameters." (ICDF: "... ICDF Called ...").
    double CDF(double XVal) const;
    double ICDF(double prob) const;
    // The distribution truncated at zero, so that no multiplier is negative:
    // the same as CDF and ICDF for Triangular and Uniform; for Normal and
    // LogNormal rescaled above c = CDF(0). TruncICDF never returns an infinity
    // or a negative value; a distribution with no probability above zero is
    // refused.
    double TruncCDF(double XVal) const;
    double TruncICDF(double prob) const;
    // The probability that truncation at zero removes: CDF(0) for Normal and
    // LogNormal, 0 for Triangular and Uniform. A distribution with no
    // probability above zero is refused.
    double ProbabilityBelowZero() const;
    // ICDF(q) for a probability q of the whole distribution that lies above
    // ProbabilityBelowZero: for Normal and LogNormal never an infinity or a
    // negative value (q kept inside 0..1, the result at least 0).
    double ICDFAboveZero(double q) const;

    // The error map the distribution builds: 1 (the DEM) for parameter 2,
    // otherwise 2 (the vertical datum).
    int32_t ZMapIndex() const { return IDNum == 2 ? 1 : 2; }
    // "Normal Distribution: Mean=1; Std. Deviation=0.4. "
    std::string SummarizeDist() const;

    std::string DName;
    std::string Notes;
    int32_t IDNum = 0;
    bool AllSubSites = false;
    int32_t SubSiteNum = 0;  // 0 the global site, n subsite n
    TDistType DistType = TDistType::Normal;
    TDistParms Parm;
    TUncertModel* TSS = nullptr;  // not owned
    bool DisplayCDF = false;
    std::vector<TUncertDraw> Draws;  // the draws of the current uncertainty run
    // Point estimates saved before scaling, by site number; empty entries were
    // not saved (or have been put back).
    std::vector<std::optional<double>> PointEsts;
    bool IsSubSiteParameter = false;

protected:
    // Saves and multiplies the value of site s (which must have one).
    void ScaleSite(int32_t s, double Multiplier);
    void RestoreSite(int32_t s);
    void SizePointEsts();
    int32_t SiteCount() const;
};

// One parameter of the sensitivity analysis: stored and loaded like
// TInputDist, but scaled everywhere at once (global site and every subsite;
// only the one value of a parameter that is not a subsite parameter).
// SetValues and RestoreValues hide the base versions: call them on a
// TSensParam.
class TSensParam : public TInputDist {
public:
    using TInputDist::TInputDist;

    // Saves and multiplies the value of every site; a QuelmError, with nothing
    // changed, when any of them has no value.
    void SetValues(double Multiplier);
    void RestoreValues();
    // The site numbers SetValues scales.
    int32_t LastSite() const;
};

// Puts back every value it scaled or kept, last first, when it ends (or at
// RestoreAll), so a failed or stopped run never leaves a multiplied parameter
// behind. Values are found again at restore time, through the distribution and
// its model. It must not outlive the distributions it names.
class TScaledValues {
public:
    TScaledValues() = default;
    ~TScaledValues() { RestoreAll(); }
    TScaledValues(const TScaledValues&) = delete;
    TScaledValues& operator=(const TScaledValues&) = delete;

    // Dist.SetValues(Multiplier), remembering the value before.
    void Scale(TInputDist& Dist, double Multiplier);
    // Param.SetValues(Multiplier), remembering the values of every site.
    void Scale(TSensParam& Param, double Multiplier);
    // Remembers the current value of Dist's parameter at SiteNum, for a
    // caller that changes the value itself. A QuelmError when there is none.
    void Keep(const TInputDist& Dist, int32_t SiteNum);
    // The same for parameter IDNum of Model, with no distribution at hand.
    void Keep(TUncertModel& Model, int32_t IDNum, int32_t SiteNum);

    // Writes every remembered value back, last first, and forgets them.
    void RestoreAll() noexcept;
    bool Empty() const { return kept_.empty(); }

private:
    struct Kept {
        const TInputDist* Dist;  // null: Model and IDNum name the value
        TUncertModel* Model;
        int32_t IDNum;
        int32_t SiteNum;
        double Value;
    };
    double* Location(const Kept& k) const;
    std::vector<Kept> kept_;
};

// F right-aligned in exactly L characters: the general format with L - 2
// significant digits (a point appended when there is none); when that is too
// long the exponent format with L - 5 digits (again a point when none), then
// with L - 6; a QuelmError "Error, FixFloat too Large" when even that is L
// or more characters long.
std::string FixFloattoStr(double F, int32_t L);

}  // namespace quelm

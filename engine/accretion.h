#pragma once
// Accretion of land categories and the per-cell elevation update of each time
// step.
//
// Accretion models: a category's AccrModel picks its rate. The four dynamic
// models (0 regularly flooded marsh, 1 irregularly flooded marsh, 2 beach and
// tidal flat, 3 tidal fresh marsh) use, when the subsite turns the model on, a
// cubic in the cell's elevation in half-tide units (elevation / MHHW), with the
// elevation held to the category's range and the cubic rescaled so that over
// that range it runs exactly from the model's MinAccr to its MaxAccr; with the
// model off they use the subsite's fixed rate. Inland marsh, mangrove, tidal
// swamp and swamp use fixed subsite rates; AccrNone gives 0. Rates are mm/yr
// and never below 0.
//
// The rescaled curve belongs to a category, not only to a model: categories
// that share a model but not an elevation range (classic irregularly flooded
// and transitional marsh, the beaches and flats) each get their own curve, so
// the result never depends on which cell of the map was met first or on which
// worker thread got there first. The functions here only read the subsite and
// the categories and are safe from any thread.
//
// Elevation update: every occupied slot of a cell sinks by the step's sea-level
// rise of its subsite, rises by the cell's uplift over the step and gains the
// step's accretion, scaled by the turbidity of the fresh-water flows that hold
// the cell. TElevUpdatePlan is built on the main thread right before a pass (it
// checks every parameter set and rescales every curve once);
// UpdateCellElevations is the body the pass runs for each cell, from any
// worker, writing nothing but the cell it is given.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/fw_flow.h"
#include "core/site.h"

namespace quelm {

// a*X^3 + b*X^2 + c*X + d.
inline double ThirdOrdPoly(double a, double b, double c, double d, double X)
{
    return a * X * X * X + b * X * X + c * X + d;
}

// The real roots of a*x^2 + b*x + c, NaN where there is none: both when the
// discriminant is negative, the second when the equation is linear (a = 0,
// b != 0), both when a = b = 0.
struct TPolyRoots {
    double First;
    double Second;
};
TPolyRoots SecondOrdPolyRoots(double a, double b, double c);

// Coefficients of an accretion cubic in half-tide units, mm/yr.
struct TAccrCurve {
    double A = 0, B = 0, C = 0, D = 0;
    friend bool operator==(const TAccrCurve&, const TAccrCurve&) = default;
};

// The cubic of dynamic model ModelNum (0..3) in SS rescaled to the range of
// category Cat: over [LowerBound, UpperBound] / MHHW it runs from MinAccr to
// MaxAccr. The raw cubic when MaxAccr or MinAccr is 0, or when MHHW is below
// 1e-10 (no half-tide range to rescale over). A model number outside 0..3, or
// a category index outside the list, raises a RangeError.
TAccrCurve RescaledAccrCurve(const TSubSite& SS, const TCategories& Cats, int32_t Cat, int32_t ModelNum);

// Stores the rescaled curve of model ModelNum for category Cat in SS's RAccrA..
// RAccrD and sets AccRescaled. The rates below do not depend on these fields:
// they rescale for each category themselves.
void RescaleAccretion(TSubSite& SS, const TCategories& Cats, int32_t Cat, int32_t ModelNum);

// The subsite's fixed rate (mm/yr) of an accretion model: that of a dynamic
// model when its curve is off, those of the four fixed models, 0 for AccrNone.
// A model outside 0..8 raises a RangeError.
double FixedAccretionRate(const TSubSite& SS, AccrModels Model);

// How one category accretes in one parameter set, computed once: a fixed rate,
// or a rescaled curve with the category's range. Holds no reference to the
// subsite or the list.
class TCategoryAccretion {
public:
    // No accretion (AccrNone, the blank category).
    TCategoryAccretion() = default;
    // By the category's own accretion model. A model outside 0..8 or a result
    // that is not a number raises a QuelmError naming the model and category.
    static TCategoryAccretion Of(const TSubSite& SS, const TCategories& Cats, int32_t Cat);
    // By dynamic model ModelNum (0..3), whatever the category's model.
    static TCategoryAccretion Dynamic(const TSubSite& SS, const TCategories& Cats, int32_t Cat, int32_t ModelNum);

    // The rate in mm/yr at the category's elevation Elev (m above MTL): the
    // fixed rate, or the curve at Elev held to the category's range, 0 when the
    // curve is negative. NaN only for a NaN Elev.
    double Rate(double Elev) const
    {
        if (!curve_) return rate_;
        if (Elev < lo_) Elev = lo_;
        if (Elev > hi_) Elev = hi_;
        const double R = ThirdOrdPoly(coeffs_.A, coeffs_.B, coeffs_.C, coeffs_.D, Elev / mhhw_);
        return R < 0 ? 0 : R;
    }

    bool UsesCurve() const { return curve_; }
    const TAccrCurve& Curve() const { return coeffs_; }

private:
    bool curve_ = false;
    double rate_ = 0;
    TAccrCurve coeffs_;
    double lo_ = 0, hi_ = 0, mhhw_ = 1;  // the range in metres, the half-tide unit
};

// Accretion rate (mm/yr) of category Cat in the cell under dynamic model
// ModelNum (0..3) for subsite SS. Raises a QuelmError when the parameters or
// the cell's elevation of Cat give no number, a RangeError for a model number
// outside 0..3 or a category index outside the list.
double DynamicAccretion(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS, const TCategories& Cats,
                        int32_t ModelNum);

// Accretion rate (mm/yr) of category Cat in the cell by the category's own
// model (dynamic, fixed or none); a negative Cat is the blank category (0).
double AccretionRate(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS, const TCategories& Cats);

// Mean turbidity factor of the flows that hold the run cell and use
// turbidities, for Year; 1 when there is none. FWInfluenced(Row, Col, FWNum)
// tells whether flow FWNum holds the cell. Raises a QuelmError naming the flow
// when its turbidity for the year is not a number.
using TFlowTest = std::function<bool(int32_t Row, int32_t Col, int32_t FWNum)>;
double TurbidityFactor(const std::vector<std::unique_ptr<TFWFlow>>& FWFlows, const TFlowTest& FWInfluenced,
                       int32_t Row, int32_t Col, int32_t Year);

class TElevUpdatePlan;

// The rule of one elevation update as plain values, for a pass to copy once
// per row and keep in registers: the plan's tables, read only, and the plan
// itself for the messages. A copy holds while its plan lives.
class TElevSlotRule {
public:
    // The update of one cell's slots, the rule of UpdateCellElevations, for
    // a cell of parameter set SubSiteNum (0..NSubSites, unchecked) whose
    // categories are Cats and slot elevations Elevs (updated in place).
    // Turbidity() gives the cell's turbidity factor; it is asked at most
    // once, at the first slot that gains accretion. True when a slot changed.
    template <typename TurbidityFn>
    bool UpdateSlots(const std::array<int32_t, NumCellSlots>& Cats, std::array<float, NumCellSlots>& Elevs,
                     float Uplift, bool Diked, int32_t SubSiteNum, int32_t Row, int32_t Col,
                     TurbidityFn&& Turbidity) const;

private:
    friend class TElevUpdatePlan;
    // What a parameter set gives every slot, found once per pass.
    struct TSetTerms {
        double SLRise = 0;
        int32_t DeltaT = 0;
    };
    const TElevUpdatePlan* plan_ = nullptr;
    const TSetTerms* sets_ = nullptr;                 // [SubSiteNum]
    const TCategoryAccretion* accretion_ = nullptr;  // [SubSiteNum * NCats + Cat]
    // A fixed rate's accretion over the step, rate * DeltaT * 0.001, the same
    // in every cell of the set and category; NaN for a category whose rate
    // follows a curve (a fixed rate is a number: the plan checks it).
    const double* gains_ = nullptr;  // [SubSiteNum * NCats + Cat]
    int32_t nCats_ = 0;
    bool includeDikes_ = false;
};

// What one elevation update reads besides the cells. Build it on the main
// thread right before the pass, after the subsites' SLRise and DeltaT are set
// for the step: it checks them and the accretion of every category in every
// parameter set, and raises a QuelmError naming the subsite and category when
// one gives no number. During the pass it is read only; it holds references to
// the site, the list and the flows, which must not change meanwhile.
class TElevUpdatePlan {
public:
    TElevUpdatePlan(const TSite& Site, const TCategories& Cats, bool IncludeDikes, int32_t Year,
                    const std::vector<std::unique_ptr<TFWFlow>>& FWFlows, TFlowTest FWInfluenced);

    const TSite& Site() const { return site_; }
    const TCategories& Cats() const { return cats_; }
    bool IncludeDikes() const { return includeDikes_; }
    // Category Cat (0..NCats-1) in parameter set SubSiteNum (0 global).
    const TCategoryAccretion& Accretion(int32_t SubSiteNum, int32_t Cat) const;
    double TurbidityFactor(int32_t Row, int32_t Col) const;
    // Whether some flow uses turbidities: without one the factor is 1.
    bool UsesTurbidities() const { return usesTurbidities_; }

    // The update of one cell's slots, the rule of UpdateCellElevations, for
    // a cell of parameter set SubSiteNum (0..NSubSites, unchecked) whose
    // categories are Cats and slot elevations Elevs (updated in place).
    // Turbidity() gives the cell's turbidity factor; it is asked at most
    // once, at the first slot that gains accretion. True when a slot changed.
    template <typename TurbidityFn>
    bool UpdateSlots(const std::array<int32_t, NumCellSlots>& Cats, std::array<float, NumCellSlots>& Elevs,
                     float Uplift, bool Diked, int32_t SubSiteNum, int32_t Row, int32_t Col,
                     TurbidityFn&& Turbidity) const
    {
        return Rule().UpdateSlots(Cats, Elevs, Uplift, Diked, SubSiteNum, Row, Col, Turbidity);
    }
    // The same rule as plain values.
    TElevSlotRule Rule() const;

    // Whether the update of a cell that reads back as the shared template
    // cell Template, in parameter set SubSiteNum, can be left out: it can
    // neither fail nor be kept (a template takes no write but, when
    // RecodedOnWrite, the recode of its index entry). Its outcome is then
    // the same in every such cell, so one trial on the template decides.
    bool LeavesTemplateAlone(const CompressedCell& Template, int32_t SubSiteNum, bool RecodedOnWrite) const;
    // Tries template Code (an index-map code below 0) in every parameter set,
    // for LeftAlone; call before the pass.
    void AddTemplate(int32_t Code, const CompressedCell& Template, bool RecodedOnWrite);
    // Whether the cells of template Code in parameter set SubSiteNum (-1: in
    // any) can be left out; false for a template not added.
    bool LeftAlone(int32_t Code, int32_t SubSiteNum) const;

private:
    friend class TElevSlotRule;
    using TSetTerms = TElevSlotRule::TSetTerms;
    [[noreturn]] void BadCategory(int32_t Cat, int32_t Row, int32_t Col) const;
    [[noreturn]] void BadElevation(int32_t Cat, int32_t Row, int32_t Col) const;
    // The message for slot Slot of a cell whose update gave no number; Elevs
    // are the slots as the update had left them.
    [[noreturn]] void NoNumber(const std::array<int32_t, NumCellSlots>& Cats,
                               const std::array<float, NumCellSlots>& Elevs, int32_t Slot, int32_t Row, int32_t Col,
                               float Uplift, bool Accretes, int32_t SubSiteNum, double T) const;

    const TSite& site_;
    const TCategories& cats_;
    bool includeDikes_;
    int32_t year_;
    const std::vector<std::unique_ptr<TFWFlow>>& flows_;
    TFlowTest fwInfluenced_;
    bool usesTurbidities_ = false;
    int32_t nCats_ = 0;
    std::vector<TSetTerms> sets_;                // [SubSiteNum]
    std::vector<TCategoryAccretion> accretion_;  // [SubSiteNum * NCats + Cat]
    std::vector<double> gains_;                  // [SubSiteNum * NCats + Cat], as TElevSlotRule has them
    struct TTemplateTrial {
        int32_t Code;
        bool Everywhere;              // in every parameter set
        std::vector<uint8_t> BySet;  // [SubSiteNum]
    };
    std::vector<TTemplateTrial> templates_;
};

template <typename TurbidityFn>
bool TElevSlotRule::UpdateSlots(const std::array<int32_t, NumCellSlots>& Cats,
                                std::array<float, NumCellSlots>& Elevs, float Uplift, bool Diked,
                                int32_t SubSiteNum, int32_t Row, int32_t Col, TurbidityFn&& Turbidity) const
{
    const TSetTerms& set = sets_[static_cast<size_t>(SubSiteNum)];
    const size_t first = static_cast<size_t>(SubSiteNum) * static_cast<size_t>(nCats_);
    const TCategoryAccretion* accretion = accretion_ + first;
    const double* gain = gains_ + first;
    const bool accretes = !(includeDikes_ && Diked);
    // The cell's uplift over the step, the same term in every slot.
    const double uplift = static_cast<double>(Uplift) * set.DeltaT * 0.01;
    bool changed = false;
    bool turbidityAsked = false;
    double turbidity = 1;  // the same for every slot
    // Unrolled, every index is a constant, so the slots stay in registers: the
    // caller's copy of them back to the cell then reads no store it cannot
    // forward.
#pragma GCC unroll 3
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        const int32_t cat = Cats[s];
        // One test for the usual slot, a category of the list.
        if (static_cast<uint32_t>(cat) >= static_cast<uint32_t>(nCats_)) {
            if (cat == NoCategory) continue;
            if (cat >= nCats_) plan_->BadCategory(cat, Row, Col);
        }
        const float minElev = Elevs[s];
        if (!(minElev < 998)) {
            if (std::isnan(minElev)) plan_->BadElevation(cat, Row, Col);
            continue;  // absent category
        }

        const double E = static_cast<double>(minElev) - set.SLRise + uplift;
        // The blank category (any other negative index) does not accrete.
        double A = 0;
        if (accretes && cat >= 0) {
            A = gain[cat];
            if (std::isnan(A)) {
                // The category's elevation is that of its first slot, as
                // CatElev finds it (this slot or one updated before it).
                float firstElev = minElev;
#pragma GCC unroll 2
                for (int32_t k = s - 1; k >= 0; --k)
                    if (Cats[k] == cat) firstElev = Elevs[k];
                A = accretion[cat].Rate(firstElev) * set.DeltaT * 0.001;
            }
        }
        double T = 1;
        if (A > 0) {
            if (!turbidityAsked) {
                turbidity = Turbidity();
                turbidityAsked = true;
            }
            T = turbidity;
        }
        const double updated = E + A * T;
        if (!(std::fabs(updated) <= FLT_MAX)) plan_->NoNumber(Cats, Elevs, s, Row, Col, Uplift, accretes, SubSiteNum, T);
        Elevs[s] = static_cast<float>(updated);
        changed = true;
    }
    return changed;
}

// The elevation update of the run cell at (Row, Col): every slot with a
// category (not -99) and an elevation below 998 gets
//   elevation - SLRise + Uplift * DeltaT * 0.01 + accretion * DeltaT * 0.001 * turbidity
// (no accretion for a diked cell when IncludeDikes), stored in single
// precision. Looks up (and caches in the cell) its subsite. True when some
// slot changed: only then must the cell be written back. A slot category
// outside the list, a NaN slot elevation, or a result that is not a number
// raises a QuelmError naming the cell; the cell may then be partly updated and
// must not be written back.
bool UpdateCellElevations(CompressedCell& Cl, int32_t Row, int32_t Col, const TElevUpdatePlan& Plan);

}  // namespace quelm

/*
 * Works out the accretion rate of a land category, as a fixed rate or as a cubic in elevation
 * rescaled to a set minimum and maximum, and prepares a time step's elevation update with it.
 * TCategoryAccretion checks the parameters when it is built, and TElevUpdatePlan builds one for
 * each pair of parameter set and category, so that the cells only look them up.
 * UpdateCellElevations then finds a cell's parameter set and passes its slots to the plan, with
 * the turbidity factor on demand. LeftAlone can answer true only for templates already tried by
 * AddTemplate.
 */
#include "engine/accretion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/number_format.h"
#include "engine/elevation_bounds.h"
#include "engine/simulation.h"

namespace quelm {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Below this MHHW there is no half-tide unit to measure elevations in.
constexpr double MinHalfTide = 1e-10;

void CheckDynamicModel(int32_t ModelNum)
{
    if (ModelNum < 0 || ModelNum >= NumAccrModels)
        throw RangeError("Accretion model number " + std::to_string(ModelNum) +
                         " is not one of the dynamic models 0 to 3");
}

size_t ModelIndex(int32_t ModelNum)
{
    CheckDynamicModel(ModelNum);
    return static_cast<size_t>(ModelNum);
}

std::string Number(double v) { return FormatGeneral(v, 8); }

std::string CellName(int32_t Row, int32_t Col)
{
    return "the cell at row " + std::to_string(Row) + ", column " + std::to_string(Col);
}

}  // namespace

// Solves a x^2 + b x + c = 0; a root that does not exist is NaN. For 1, -3, 2 the discriminant is
// 1 and the roots are 1 and 2. With a = 0 the single root of the linear equation goes into First.
// Second is the smaller root when a is negative, so callers must not rely on the order.
TPolyRoots SecondOrdPolyRoots(double a, double b, double c)
{
    TPolyRoots r{NaN, NaN};
    if (a != 0) {
        const double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            r.First = (-b - std::sqrt(disc)) / (2 * a);
            r.Second = (-b + std::sqrt(disc)) / (2 * a);
        }
    } else if (b != 0) {
        r.First = -c / b;
    }
    return r;
}

TAccrCurve RescaledAccrCurve(const TSubSite& SS, const TCategories& Cats, int32_t Cat, int32_t ModelNum)
{
    const size_t m = ModelIndex(ModelNum);
    // Called only for its check; the category returned is not needed here.
    Cats.GetCat(Cat);  // range check
    const double a = SS.AccrA[m], b = SS.AccrB[m], c = SS.AccrC[m], d = SS.AccrD[m];
    TAccrCurve r{a, b, c, d};
    const double maxAccr = SS.MaxAccr[m], minAccr = SS.MinAccr[m];
    // A zero in either limit switches the rescaling off: the coefficients come back as entered.
    if (maxAccr == 0 || minAccr == 0) return r;
    // Negated so that an MHHW that is not a number also returns here, before the divisions below.
    if (!(SS.MHHW >= MinHalfTide)) return r;

    // The cubic takes elevations as multiples of MHHW, so the bounds are divided by it before P
    // sees them.
    const double lo = LowerBound(Cats, Cat, SS) / SS.MHHW;
    const double hi = UpperBound(Cats, Cat, SS) / SS.MHHW;
    const auto P = [&](double x) { return ThirdOrdPoly(a, b, c, d, x); };

    // The cubic's extremes over [lo, hi]: the ends and the turning points
    // that fall inside.
    double minAcc = P(lo), maxAcc = P(hi);
    if (minAcc > maxAcc) std::swap(minAcc, maxAcc);
    // The derivative is 3a x^2 + 2b x + c; its roots are the turning points. Without them a hump
    // between lo and hi would rise above MaxAccr after the rescaling.
    const TPolyRoots turns = SecondOrdPolyRoots(3 * a, 2 * b, c);
    for (const double t : {turns.First, turns.Second}) {
        if (std::isnan(t) || t < lo || t > hi) continue;
        maxAcc = std::max(maxAcc, P(t));
        minAcc = std::min(minAcc, P(t));
    }

    // Equal extremes would mean a division by zero below. S then stays 1 and the constant term
    // becomes MaxAccr, or 0 when the curve itself is 0 there.
    const bool spans = maxAcc != minAcc;
    const double S = spans ? (maxAccr - minAccr) / (maxAcc - minAcc) : 1.0;
    r.A = S * a;
    r.B = S * b;
    r.C = S * c;
    if (spans)
        r.D = (d - minAcc) / (maxAcc - minAcc) * (maxAccr - minAccr) + minAccr;
    else
        r.D = maxAcc != 0 ? maxAccr : 0;
    return r;
}

// Stores the rescaled coefficients beside the entered ones, which stay as they are, so a repeated
// call starts from the same curve. ModelNum needs no second check, since RescaledAccrCurve throws
// for a bad one before anything is stored.
void RescaleAccretion(TSubSite& SS, const TCategories& Cats, int32_t Cat, int32_t ModelNum)
{
    const TAccrCurve r = RescaledAccrCurve(SS, Cats, Cat, ModelNum);
    const size_t m = static_cast<size_t>(ModelNum);
    SS.RAccrA[m] = r.A;
    SS.RAccrB[m] = r.B;
    SS.RAccrC[m] = r.C;
    SS.RAccrD[m] = r.D;
    SS.AccRescaled[m] = true;
}

// The switch has no default, so a number outside the enumeration, as a cast can produce, falls
// through to the error.
double FixedAccretionRate(const TSubSite& SS, AccrModels Model)
{
    switch (Model) {
    case AccrModels::RegFM: return SS.FixedRegFloodAccr;
    case AccrModels::IrregFM: return SS.FixedIrregFloodAccr;
    case AccrModels::BeachTF: return SS.Fixed_TF_Beach_Sed;
    case AccrModels::TidalFM: return SS.FixedTideFreshAccr;
    case AccrModels::InlandM: return SS.InlandFreshAccr;
    case AccrModels::Mangrove: return SS.MangroveAccr;
    case AccrModels::TSwamp: return SS.TSwampAccr;
    case AccrModels::Swamp: return SS.SwampAccr;
    case AccrModels::AccrNone: return 0;
    }
    throw RangeError("Accretion model " + std::to_string(static_cast<int32_t>(Model)) + " is not one of 0 to 8");
}

// ---------------------------------------------------------------------------
// TCategoryAccretion

namespace {

[[noreturn]] void NotANumber(const TSubSite& SS, const TCategories& Cats, int32_t Cat)
{
    throw QuelmError("The accretion of land category \"" + Cats.GetCat(Cat).TextName + "\" in the parameter set \"" +
                     SS.Description +
                     "\" is not a number: check its accretion rates and curve coefficients, its tide range and its "
                     "salt boundary.");
}

}  // namespace

// Chooses among three cases: the fixed rate when the curve is not in use, MinAccr when the tide
// range is too small to measure elevations in, and otherwise the rescaled curve with its bounds.
// Only the values of the chosen case are checked for being finite.
TCategoryAccretion TCategoryAccretion::Dynamic(const TSubSite& SS, const TCategories& Cats, int32_t Cat,
                                               int32_t ModelNum)
{
    const size_t m = ModelIndex(ModelNum);
    Cats.GetCat(Cat);  // range check
    TCategoryAccretion a;
    if (!SS.UseAccrModel[m]) {
        a.rate_ = FixedAccretionRate(SS, static_cast<AccrModels>(ModelNum));
    } else if (SS.MHHW < MinHalfTide) {
        a.rate_ = SS.MinAccr[m];
    } else {
        // An MHHW that is not a number also comes here, because its comparison with MinHalfTide is
        // false; the check below then refuses it. The bounds are kept undivided, unlike those
        // inside RescaledAccrCurve.
        a.curve_ = true;
        a.coeffs_ = RescaledAccrCurve(SS, Cats, Cat, ModelNum);
        a.lo_ = LowerBound(Cats, Cat, SS);
        a.hi_ = UpperBound(Cats, Cat, SS);
        a.mhhw_ = SS.MHHW;
    }
    const bool finite = a.curve_ ? std::isfinite(a.coeffs_.A) && std::isfinite(a.coeffs_.B) &&
                                       std::isfinite(a.coeffs_.C) && std::isfinite(a.coeffs_.D) &&
                                       std::isfinite(a.lo_) && std::isfinite(a.hi_) && std::isfinite(a.mhhw_)
                                 : std::isfinite(a.rate_);
    if (!finite) NotANumber(SS, Cats, Cat);
    return a;
}

// The first four models may use a curve and go through Dynamic, which takes the enumeration value
// as its index. The next four have a fixed rate only, checked here in the same way.
TCategoryAccretion TCategoryAccretion::Of(const TSubSite& SS, const TCategories& Cats, int32_t Cat)
{
    const TCategory& c = Cats.GetCat(Cat);
    switch (c.AccrModel) {
    case AccrModels::RegFM:
    case AccrModels::IrregFM:
    case AccrModels::BeachTF:
    case AccrModels::TidalFM: return Dynamic(SS, Cats, Cat, static_cast<int32_t>(c.AccrModel));
    case AccrModels::InlandM:
    case AccrModels::Mangrove:
    case AccrModels::TSwamp:
    case AccrModels::Swamp: {
        TCategoryAccretion a;
        a.rate_ = FixedAccretionRate(SS, c.AccrModel);
        if (!std::isfinite(a.rate_)) NotANumber(SS, Cats, Cat);
        return a;
    }
    case AccrModels::AccrNone: return {};
    }
    throw QuelmError("Land category \"" + c.TextName + "\" has the accretion model " +
                     std::to_string(static_cast<int32_t>(c.AccrModel)) + ", which is not one of 0 to 8.");
}

namespace {

double RateAt(const TCategoryAccretion& a, const CompressedCell& Cell, int32_t Cat, const TSubSite& SS,
              const TCategories& Cats)
{
    // A fixed rate ignores the elevation, so the 0 is arbitrary, and a cell elevation that is not
    // a number does no harm in this case.
    if (!a.UsesCurve()) return a.Rate(0);
    const double elev = CatElev(Cell, Cat);
    if (std::isnan(elev))
        throw QuelmError("The elevation of land category \"" + Cats.GetCat(Cat).TextName +
                         "\" in the cell is not a number, so its accretion cannot be computed.");
    const double r = a.Rate(elev);
    if (!std::isfinite(r)) NotANumber(SS, Cats, Cat);
    return r;
}

}  // namespace

double DynamicAccretion(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS, const TCategories& Cats,
                        int32_t ModelNum)
{
    return RateAt(TCategoryAccretion::Dynamic(SS, Cats, Cat, ModelNum), Cell, Cat, SS, Cats);
}

double AccretionRate(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS, const TCategories& Cats)
{
    return RateAt(TCategoryAccretion::Of(SS, Cats, Cat), Cell, Cat, SS, Cats);
}

double TQUELM_Simulation::DynamicAccretion(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS,
                                           int32_t ModelNum) const
{
    // Qualified because the member of the same name hides the free function here.
    return quelm::DynamicAccretion(Cell, Cat, SS, Categories, ModelNum);
}

void TQUELM_Simulation::RescaleAccretion(TSubSite& SS, int32_t Cat, int32_t ModelNum) const
{
    quelm::RescaleAccretion(SS, Categories, Cat, ModelNum);
}

// ---------------------------------------------------------------------------
// Turbidity and the elevation update

double TurbidityFactor(const std::vector<std::unique_ptr<TFWFlow>>& FWFlows, const TFlowTest& FWInfluenced,
                       int32_t Row, int32_t Col, int32_t Year)
{
    // The neutral factor, returned when no flow with turbidities reaches the cell.
    double T = 1;
    int32_t n = 0;
    for (int32_t f = 0; f < static_cast<int32_t>(FWFlows.size()); ++f) {
        const TFWFlow& flow = *FWFlows[static_cast<size_t>(f)];
        if (!flow.UseTurbidities || !FWInfluenced(Row, Col, f)) continue;
        const double t = flow.TurbidityByYear(Year);
        if (!std::isfinite(t))
            throw QuelmError("The turbidity of fresh-water flow \"" + flow.Name + "\" in " + std::to_string(Year) +
                             " is not a number.");
        // Counts only the flows that take part, so that skipped ones do not weigh on the mean.
        // Turbidities 1, 2 and 3 give T = 1, then (2 + 1) / 2 = 1.5, then (3 + 1.5 * 2) / 3 = 2.
        ++n;
        // The running mean of the turbidities of the flows met so far.
        T = n == 1 ? t : (t + T * (n - 1)) / n;
    }
    return T;
}

// Prepares everything that does not depend on the single cell, and refuses bad parameters before a
// cell is touched. The rates and gains are taken from the site now, so a later change of SLRise,
// DeltaT or an accretion parameter needs a new plan.
TElevUpdatePlan::TElevUpdatePlan(const TSite& Site, const TCategories& Cats, bool IncludeDikes, int32_t Year,
                                 const std::vector<std::unique_ptr<TFWFlow>>& FWFlows, TFlowTest FWInfluenced)
    : site_(Site), cats_(Cats), includeDikes_(IncludeDikes), year_(Year), flows_(FWFlows),
      fwInfluenced_(std::move(FWInfluenced)), nCats_(Cats.NCats())
{
    usesTurbidities_ = std::any_of(FWFlows.begin(), FWFlows.end(), [](const auto& f) { return f->UseTurbidities; });
    sets_.reserve(static_cast<size_t>(Site.NSubSites() + 1));
    accretion_.reserve(static_cast<size_t>(Site.NSubSites() + 1) * static_cast<size_t>(Cats.NCats()));
    gains_.reserve(accretion_.capacity());
    // Set 0 is the global site and set n is subsite n, stored at n - 1 in the site. The entries
    // follow set by set, category by category: with 10 categories, set 2 and category 3 lie at
    // index 23. Accretion() relies on this order.
    for (int32_t n = 0; n <= Site.NSubSites(); ++n) {
        const TSubSite& ss = n == 0 ? Site.GlobalSite : Site.SubSite(n - 1);
        if (!std::isfinite(ss.SLRise))
            throw QuelmError("The sea-level rise of this time step in the parameter set \"" + ss.Description +
                             "\" is not a number.");
        sets_.push_back({ss.SLRise, ss.DeltaT});
        for (int32_t c = 0; c < Cats.NCats(); ++c) {
            accretion_.push_back(TCategoryAccretion::Of(ss, Cats, c));
            const TCategoryAccretion& a = accretion_.back();
            // The gain in metres over the time step: 4 mm/yr over 25 years is 4 * 25 * 0.001 = 0.1
            // m. A curve has no single gain, since its rate depends on the elevation, so NaN marks
            // it.
            gains_.push_back(a.UsesCurve() ? std::numeric_limits<double>::quiet_NaN() : a.Rate(0) * ss.DeltaT * 0.001);
        }
    }
}

// The rule holds plain pointers into this plan and its vectors. It must not outlive the plan, nor
// be used after the plan has moved.
TElevSlotRule TElevUpdatePlan::Rule() const
{
    TElevSlotRule r;
    r.plan_ = this;
    r.sets_ = sets_.data();
    r.accretion_ = accretion_.data();
    r.gains_ = gains_.data();
    r.nCats_ = nCats_;
    r.includeDikes_ = includeDikes_;
    return r;
}

// The checks matter because a category number that is too large would otherwise silently land in
// the next set's entries.
const TCategoryAccretion& TElevUpdatePlan::Accretion(int32_t SubSiteNum, int32_t Cat) const
{
    if (SubSiteNum < 0 || SubSiteNum > site_.NSubSites() || Cat < 0 || Cat >= cats_.NCats())
        throw RangeError("No accretion is prepared for category " + std::to_string(Cat) + " in parameter set " +
                         std::to_string(SubSiteNum));
    return accretion_[static_cast<size_t>(SubSiteNum) * static_cast<size_t>(cats_.NCats()) + static_cast<size_t>(Cat)];
}

double TElevUpdatePlan::TurbidityFactor(int32_t Row, int32_t Col) const
{
    return quelm::TurbidityFactor(flows_, fwInfluenced_, Row, Col, year_);
}

// Runs the real update on a copy of the template's elevations and judges by what happened. False
// when the trial throws, when it asked for a turbidity factor while some flow uses turbidities, or
// when it changed something and RecodedOnWrite is set.
bool TElevUpdatePlan::LeavesTemplateAlone(const CompressedCell& Template, int32_t SubSiteNum,
                                          bool RecodedOnWrite) const
{
    if (SubSiteNum < 0 || SubSiteNum > site_.NSubSites()) return false;
    std::array<float, NumCellSlots> elevs = Template.MinElevs;
    bool turbidityAsked = false;
    bool changed = false;
    try {
        // The row and column only name the cell in a message.
        changed = UpdateSlots(Template.Cats, elevs, Template.Uplift, Template.ProtDikes, SubSiteNum, 0, 0, [&] {
            // Notes that the factor was wanted; the 1 merely lets the trial go on.
            turbidityAsked = true;
            return 1.0;
        });
    } catch (const QuelmError&) {
        // An update that fails cannot be ruled out for the cells of this template, so they do not
        // count as left alone.
        return false;
    }
    // The turbidity factor depends on where the cell lies, and only a
    // changed cell is written back.
    return !(turbidityAsked && usesTurbidities_) && !(changed && RecodedOnWrite);
}

// Tries the template once for each parameter set, with BySet[n] the result for set n. Everywhere
// stays true only if no set gave 0.
void TElevUpdatePlan::AddTemplate(int32_t Code, const CompressedCell& Template, bool RecodedOnWrite)
{
    TTemplateTrial t{Code, true, {}};
    for (int32_t n = 0; n <= site_.NSubSites(); ++n) {
        t.BySet.push_back(LeavesTemplateAlone(Template, n, RecodedOnWrite) ? 1 : 0);
        t.Everywhere = t.Everywhere && t.BySet.back();
    }
    templates_.push_back(std::move(t));
}

// A negative SubSiteNum asks about all sets at once, for a caller that does not know the cell's
// set. An untried code or a set beyond the list gives false, the answer that skips nothing. If a
// code was added twice, the first trial counts.
bool TElevUpdatePlan::LeftAlone(int32_t Code, int32_t SubSiteNum) const
{
    for (const TTemplateTrial& t : templates_) {
        if (t.Code != Code) continue;
        if (SubSiteNum < 0) return t.Everywhere;
        return SubSiteNum < static_cast<int32_t>(t.BySet.size()) && t.BySet[static_cast<size_t>(SubSiteNum)];
    }
    return false;
}

void TElevUpdatePlan::BadCategory(int32_t Cat, int32_t Row, int32_t Col) const
{
    throw QuelmError(CellName(Row, Col) + " holds category " + std::to_string(Cat) + ", which the list of " +
                     std::to_string(cats_.NCats()) + " land categories does not have.");
}

void TElevUpdatePlan::BadElevation(int32_t Cat, int32_t Row, int32_t Col) const
{
    throw QuelmError("The elevation of land category \"" + cats_.GetCat(Cat).TextName + "\" in " +
                     CellName(Row, Col) + " is not a number.");
}

// Puts together the message for an update whose result is not a number, with the inputs that went
// into it. The rate is not passed in, so it is worked out again here.
void TElevUpdatePlan::NoNumber(const std::array<int32_t, NumCellSlots>& Cats,
                               const std::array<float, NumCellSlots>& Elevs, int32_t Slot, int32_t Row, int32_t Col,
                               float Uplift, bool Accretes, int32_t SubSiteNum, double T) const
{
    const int32_t Cat = Cats[static_cast<size_t>(Slot)];
    const float MinElev = Elevs[static_cast<size_t>(Slot)];
    // The rate the update used: at the category's first slot's elevation.
    double Rate = 0;
    if (Accretes && Cat >= 0) {
        float first = MinElev;
        // Goes down to slot 0 without stopping, so the lowest slot of the category wins. With
        // categories 4, 7, 4 and Slot 2, k = 1 does not match and k = 0 does, so the elevation of
        // slot 0 is used.
        for (int32_t k = Slot - 1; k >= 0; --k)
            if (Cats[static_cast<size_t>(k)] == Cat) first = Elevs[static_cast<size_t>(k)];
        Rate = Accretion(SubSiteNum, Cat).Rate(first);
    }
    const TSubSite& ss = SubSiteNum == 0 ? site_.GlobalSite : site_.SubSite(SubSiteNum - 1);
    throw QuelmError("The elevation update gives no number for land category \"" + cats_.GetCat(Cat).TextName +
                     "\" in " + CellName(Row, Col) + " (elevation " + Number(MinElev) + " m, sea-level rise " +
                     Number(ss.SLRise) + " m, uplift " + Number(Uplift) + " cm/yr over " +
                     std::to_string(ss.DeltaT) + " years, accretion " + Number(Rate) +
                     " mm/yr, turbidity factor " + Number(T) + ").");
}

bool UpdateCellElevations(CompressedCell& Cl, int32_t Row, int32_t Col, const TElevUpdatePlan& Plan)
{
    // GetSubSiteNum takes the column before the row, the reverse of the other calls here.
    const int32_t n = Plan.Site().GetSubSiteNum(Col, Row, Cl);
    // The factor is passed as a function, so the flows are searched only if UpdateSlots calls it.
    return Plan.UpdateSlots(Cl.Cats, Cl.MinElevs, Cl.Uplift, Cl.ProtDikes, n, Row, Col,
                            [&] { return Plan.TurbidityFactor(Row, Col); });
}

}  // namespace quelm

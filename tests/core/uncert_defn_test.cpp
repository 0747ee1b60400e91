/*
 * Exercises the multipliers that an uncertainty or sensitivity run applies to model parameters,
 * from the parameter table to the text of a number. A parameter number picks a value in the site,
 * SetValues saves that value and scales it in place, and RestoreValues puts the saved value back.
 * TScaledValues does the same for a whole run and restores when it goes out of scope. UncertSite
 * supplies the site, and comparing its text before and after shows whether anything else moved.
 * The later tests take a distribution without a model and check its probability functions and
 * summary.
 */
#include "core/uncert_defn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/calc_dist.h"
#include "core/errors.h"
#include "core/item_stream.h"
#include "core/number_format.h"
#include "support/uncert_site.h"

namespace quelm {
namespace {

using test::UncertSite;

// ---------------------------------------------------------------------------
// The parameter table

struct ParamRow {
    // Numbers start at 1. An empty Field covers two situations: 1, 2 and 5 have a value outside
    // the subsite's fields, while 23 to 25 have no value at all.
    int32_t IDNum;
    const char* Name;
    const char* Field;  // the parameter set's field it scales; "" for none
};

// Written out from the parameter table, not from the code.
const ParamRow ParamTable[] = {
    {1, "SLR by 2100 (mult.)", ""},
    {2, "DEM Uncertainty (RMSE in m)", ""},
    {3, "Historic trend (mult.)", "Historic_trend"},
    {4, "NAVD88 - MTL (mult.)", "NAVD88MTL_correction"},
    {5, "NAVD88 Uncert Map (RMSE in m)", ""},
    {6, "GT Great Diurnal Tide Range (m)", "GTideRange"},
    {7, "Salt Elev. (mult.)", "SaltElev"},
    {8, "Marsh Erosion (mult.))", "MarshErosion"},
    {9, "Swamp Erosion (mult.)", "SwampErosion"},
    {10, "T.Flat Erosion (mult.)", "TFlatErosion"},
    {11, "Reg. Flood Marsh Accr (mult.)", "FixedRegFloodAccr"},
    {12, "Irreg. Flood Marsh Accr (mult.)", "FixedIrregFloodAccr"},
    {13, "Tidal Fresh Marsh Accr (mult.)", "FixedTideFreshAccr"},
    {14, "Inland-Fresh Marsh Accr (mult.)", "InlandFreshAccr"},
    {15, "Mangrove Accr (mult.)", "MangroveAccr"},
    {16, "Tidal Swamp Accr (mult.)", "TSwampAccr"},
    {17, "Swamp Accretion (mult.)", "SwampAccr"},
    {18, "Beach Sed. Rate (mult.)", "Fixed_TF_Beach_Sed"},
    {19, "Wave Erosion Alpha", "WE_Alpha"},
    {20, "Wave Erosion Avg. Shallow Depth (m)", "WE_Avg_Shallow_Depth"},
    {21, "Elev. Beach Crest (m)", "ZBeachCrest"},
    {22, "Lagoon Beta (frac)", "LBeta"},
    {23, "", ""},
    {24, "", ""},
    {25, "", ""},
    {26, "Irreg. Flood Marsh Collapse (mult.)", "IFM2RFM_Collapse"},
    {27, "Reg. Flood Marsh Collapse (mult.)", "RFM2TF_Collapse"},
    {28, "Reg Flood Max. Accr. (mult.)", "MaxAccr[0]"},
    {29, "Reg Flood Min. Accr. (mult.)", "MinAccr[0]"},
    {30, "Reg Flood Elev a coeff. (mult.)", "AccrA[0]"},
    {31, "Reg Flood Elev b coeff. (mult.)", "AccrB[0]"},
    {32, "Reg Flood Elev c coeff. (mult.)", "AccrC[0]"},
    {33, "Reg Flood Elev d coeff. (mult.)", "AccrD[0]"},
    {34, "Irreg Flood Max. Accr. (mult.)", "MaxAccr[1]"},
    {35, "Irreg Flood Min. Accr. (mult.)", "MinAccr[1]"},
    {36, "Irreg Flood Elev a coeff. (mult.)", "AccrA[1]"},
    {37, "Irreg Flood Elev b coeff. (mult.)", "AccrB[1]"},
    {38, "Irreg Flood Elev c coeff. (mult.)", "AccrC[1]"},
    {39, "Irreg Flood Elev d coeff. (mult.)", "AccrD[1]"},
    {40, "T.Flat Max. Accr. (mult.)", "MaxAccr[2]"},
    {41, "T.Flat Min. Accr. (mult.)", "MinAccr[2]"},
    {42, "T.Flat Elev a coeff. (mult.)", "AccrA[2]"},
    {43, "T.Flat Elev b coeff. (mult.)", "AccrB[2]"},
    {44, "T.Flat Elev c coeff. (mult.)", "AccrC[2]"},
    {45, "T.Flat Elev d coeff. (mult.)", "AccrD[2]"},
    {46, "Tidal Fresh Max. Accr. (mult.)", "MaxAccr[3]"},
    {47, "Tidal Fresh Min. Accr. (mult.)", "MinAccr[3]"},
    {48, "Tidal Fresh Elev a coeff. (mult.)", "AccrA[3]"},
    {49, "Tidal Fresh Elev b coeff. (mult.)", "AccrB[3]"},
    {50, "Tidal Fresh Elev c coeff. (mult.)", "AccrC[3]"},
    {51, "Tidal Fresh Elev d coeff. (mult.)", "AccrD[3]"},
};

TEST(UncertParams, TheTableOf51NamesAndKinds)
{
    // Ties the table to the constant, so a parameter added in one place only stops the test here.
    ASSERT_EQ(std::size(ParamTable), static_cast<size_t>(NUM_UNCERT_PARAMS));
    for (const auto& row : ParamTable) {
        SCOPED_TRACE(row.IDNum);
        EXPECT_EQ(UncertParamName(row.IDNum), row.Name);
        // Numbers 1, 2 and 5 belong to the whole simulation. The reserved numbers 23 to 25 still
        // count as subsite parameters.
        EXPECT_EQ(IsSubSiteParam(row.IDNum), !(row.IDNum == 1 || row.IDNum == 2 || row.IDNum == 5));
        // A null model is enough here, because the name and the kind follow from the number alone.
        TInputDist d(row.IDNum, nullptr, false, 0);
        EXPECT_EQ(d.DName, row.Name);
        EXPECT_EQ(d.IsSubSiteParameter, IsSubSiteParam(row.IDNum));
    }
    for (int32_t bad : {0, 52, -1}) {
        EXPECT_THROW(UncertParamName(bad), RangeError) << bad;
        EXPECT_THROW(TInputDist(bad, nullptr, false, 0), RangeError) << bad;
    }
}

TEST(UncertParams, EachSiteParameterScalesItsOwnFieldAndNothingElse)
{
    for (const auto& row : ParamTable) {
        SCOPED_TRACE(row.IDNum);
        // Site 0 is the global site and 2 is the second subsite, so both ways of finding a site
        // are covered.
        for (int32_t s : {0, 2}) {
            UncertSite site(3, {0.75});
            const std::string before = site.Snapshot();
            TInputDist d(row.IDNum, &site.Model, false, s);
            // These two are created as elevation maps. Changed to Normal, they take a plain
            // multiplier on their first parameter.
            if (row.IDNum == 2 || row.IDNum == 5) d.DistType = TDistType::Normal;  // scales its own Parm[1]
            if (row.IDNum >= 23 && row.IDNum <= 25) {
                EXPECT_EQ(d.GetValuePointer(s), nullptr);
                continue;
            }
            const double was = *row.Field ? site.Field(s, row.Field) : 0;
            d.SetValues(2);
            if (*row.Field) {
                EXPECT_EQ(site.Field(s, row.Field), 2 * was) << row.Field;
                // The one expected change is undone by hand rather than with RestoreValues, so the
                // comparison below shows any other value that moved.
                site.Field(s, row.Field) = was;
            } else if (row.IDNum == 1) {
                EXPECT_EQ(site.CustomSLRArray[0], 1.5);
                site.CustomSLRArray[0] = 0.75;
            } else {
                // This value lives in the distribution and not in the site, so there is nothing to
                // reset before the comparison.
                EXPECT_EQ(d.Parm[1], 0.24);  // its RMSE 0.12 doubled
            }
            // Nothing else changed anywhere.
            EXPECT_EQ(site.Snapshot(), before);
        }
    }
}

TEST(UncertParams, TheFieldTemplateKnowsNoValueForTheOthers)
{
    TSubSite ss;
    // Numbers 1, 2 and 5 are valid parameters but not fields of a subsite, so they get null just
    // like the reserved and out-of-range numbers.
    for (int32_t id : {-1, 0, 1, 2, 5, 23, 24, 25, 52}) EXPECT_EQ(SubSiteParamField(ss, id), nullptr) << id;
}

// ---------------------------------------------------------------------------
// Creation and names

TEST(InputDist, CreateDefaults)
{
    TInputDist n(7, nullptr, false, 3);
    EXPECT_EQ(n.IDNum, 7);
    EXPECT_FALSE(n.AllSubSites);
    EXPECT_EQ(n.SubSiteNum, 3);
    EXPECT_EQ(n.DistType, TDistType::Normal);
    EXPECT_EQ(n.Parm.Values, (std::array<double, 4>{1, 0.4, 1.3, 0}));
    EXPECT_FALSE(n.DisplayCDF);
    EXPECT_TRUE(n.Draws.empty());
    EXPECT_TRUE(n.Notes.empty());

    for (int32_t map : {2, 5}) {
        // For the two maps the first values are the error in metres, 0.12, and the P value, 0.245,
        // instead of a mean and a deviation.
        TInputDist m(map, nullptr, false, 0);
        EXPECT_EQ(m.DistType, TDistType::ElevMap);
        EXPECT_EQ(m.Parm.Values, (std::array<double, 4>{0.12, 0.245, 0, 0}));
    }
    EXPECT_EQ(TInputDist(2, nullptr, false, 0).ZMapIndex(), 1);
    EXPECT_EQ(TInputDist(5, nullptr, false, 0).ZMapIndex(), 2);
    // Only parameter 2 selects map 1. Other numbers get 2, even one that has no map.
    EXPECT_EQ(TInputDist(7, nullptr, false, 0).ZMapIndex(), 2);

    // Sea-level rise always applies to the whole simulation.
    TInputDist slr(1, nullptr, false, 3);
    // The constructor was told false and subsite 3, but the parameter's kind overrides the flag.
    EXPECT_TRUE(slr.AllSubSites);
    // A negative site number is raised to 0, the global site.
    EXPECT_EQ(TInputDist(7, nullptr, false, -4).SubSiteNum, 0);
    // Parm counts from 1 to 4 over the array, so Parm[1] is Values[0], and both 0 and 5 are out of
    // range.
    EXPECT_THROW(n.Parm[0], RangeError);
    EXPECT_THROW(n.Parm[5], RangeError);
}

TEST(InputDist, NamesWithTheirSite)
{
    TInputDist d(7, nullptr, false, 2);
    EXPECT_EQ(d.GetName(false), "Salt Elev. (mult.)");
    EXPECT_EQ(d.GetName(true), "Salt Elev. (mult.) (Subsite 2)");
    d.SubSiteNum = 0;
    // The trailing space is part of the name for the global subsite. The other two forms have
    // none.
    EXPECT_EQ(d.GetName(true), "Salt Elev. (mult.) (Global Subsite) ");
    d.AllSubSites = true;
    // The site number is still 0 here, so the flag for all subsites takes precedence over it.
    EXPECT_EQ(d.GetName(true), "Salt Elev. (mult.) (All Subsites*)");
}

// ---------------------------------------------------------------------------
// Scaling in place

TEST(InputDist, SetValuesScalesOneSubsiteAndRestoreValuesPutsTheExactValueBack)
{
    UncertSite site(3);
    const std::string before = site.Snapshot();
    TInputDist d(7, &site.Model, false, 2);
    std::array<double, 4> se;
    for (int s = 0; s <= 3; ++s) se[s] = site.Params(s).SaltElev;
    d.SetValues(1.1);
    EXPECT_EQ(site.Params(2).SaltElev, se[2] * 1.1);
    EXPECT_EQ(site.Params(0).SaltElev, se[0]);
    EXPECT_EQ(site.Params(1).SaltElev, se[1]);
    EXPECT_EQ(site.Params(3).SaltElev, se[3]);
    // There is one optional slot for the global site and one for each of the three subsites. Only
    // the slot of the scaled site is filled.
    ASSERT_EQ(d.PointEsts.size(), 4u);
    EXPECT_EQ(d.PointEsts[2], se[2]);
    EXPECT_FALSE(d.PointEsts[0].has_value());
    d.RestoreValues();
    EXPECT_EQ(site.Snapshot(), before);
    // A second restore, or a restore of a site never saved, changes nothing.
    site.Params(2).SaltElev = 7;
    d.RestoreValues();
    EXPECT_EQ(site.Params(2).SaltElev, 7);
    d.SubSiteNum = 1;
    // Subsite 1 was never scaled, so its slot is empty and the restore must leave the site as it
    // is.
    d.RestoreValues();
    EXPECT_EQ(site.Params(1).SaltElev, se[1]);
}

TEST(InputDist, ValuesThatCannotBeRepresentedExactlyStillComeBackBitForBit)
{
    UncertSite site(1);
    site.Params(1).GTideRange = 0.1 + 0.2;  // 0.30000000000000004
    const std::string before = site.Snapshot();
    TInputDist d(6, &site.Model, false, 1);
    // Dividing by the multiplier again could miss the last bits, and the extreme factors make that
    // more likely. The saved value itself has to be written back.
    for (double m : {1.0 / 3.0, 0.85, 1.15, 1e-300, 1e300}) {
        d.SetValues(m);
        d.RestoreValues();
        ASSERT_EQ(site.Snapshot(), before) << m;
    }
}

TEST(InputDist, ParametersOfTheWholeSimulationUseSiteZero)
{
    UncertSite site(2, {1.2, 0.5});
    TInputDist slr(1, &site.Model, false, 2);
    // The site number is set by hand after construction, so SetValues has to bring it back to 0 by
    // itself.
    slr.SubSiteNum = 2;
    slr.SetValues(1.5);
    EXPECT_EQ(slr.SubSiteNum, 0);
    EXPECT_DOUBLE_EQ(site.CustomSLRArray[0], 1.8);
    // Only the first custom value is scaled: 1.2 * 1.5 = 1.8, while the second stays at 0.5.
    EXPECT_EQ(site.CustomSLRArray[1], 0.5);
    slr.RestoreValues();
    EXPECT_EQ(site.CustomSLRArray[0], 1.2);

    TInputDist d(7, &site.Model, false, -3);
    // The constructor has already replaced the -3, so it is set again to reach the check inside
    // SetValues.
    d.SubSiteNum = -3;
    const double se0 = site.Params(0).SaltElev;
    d.SetValues(2);
    EXPECT_EQ(d.SubSiteNum, 0);
    EXPECT_EQ(site.Params(0).SaltElev, 2 * se0);
}

TEST(SensParam, SetValuesScalesTheGlobalSiteAndEverySubsite)
{
    UncertSite site(3);
    const std::string before = site.Snapshot();
    std::array<double, 4> se;
    for (int s = 0; s <= 3; ++s) se[s] = site.Params(s).SaltElev;
    // The subsite number 2 has no effect on a sensitivity parameter: sites 0 to 3 are all scaled.
    TSensParam p(7, &site.Model, false, 2);
    p.SetValues(0.85);
    for (int s = 0; s <= 3; ++s) EXPECT_EQ(site.Params(s).SaltElev, se[s] * 0.85) << s;
    p.RestoreValues();
    EXPECT_EQ(site.Snapshot(), before);

    // A parameter of the whole simulation has one value.
    UncertSite slrSite(3, {1.0});
    TSensParam slr(1, &slrSite.Model, false, 0);
    slr.SetValues(1.15);
    // Scaled once and not once per site, which would give 1.15 to the fourth power. The slots for
    // saved values still number four.
    EXPECT_EQ(slrSite.CustomSLRArray[0], 1.15);
    EXPECT_EQ(slr.PointEsts.size(), 4u);
    slr.RestoreValues();
    EXPECT_EQ(slrSite.CustomSLRArray[0], 1.0);
}

// Parameters with no model value are refused with a message and never reached.
TEST(InputDist, ParametersWithoutAValueAreRefusedAndNothingChanges)
{
    struct Case {
        int32_t IDNum;
        int32_t Site;
        std::vector<double> CustomSLR;
        const char* Message;
    };
    const Case cases[] = {
        {23, 0, {}, "Parameter number 23 is reserved and has no model value to vary; remove it from the list."},
        {25, 1, {}, "Parameter number 25 is reserved and has no model value to vary; remove it from the list."},
        {1, 0, {},
         "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" "
         "as an uncertainty distribution."},
        {7, 3, {1.0}, "Distribution Salt Elev. (mult.) (Subsite 3) refers to subsite 3, but the simulation has 2 subsites."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        UncertSite site(2, c.CustomSLR);
        const std::string before = site.Snapshot();
        TInputDist d(c.IDNum, &site.Model, false, c.Site);
        // The constructor turns this flag on for parameter 1, so it is cleared to have the cases
        // run under the same setting.
        d.AllSubSites = false;
        // The null pointer and the message belong together: SetValues and GetValue below must
        // throw exactly the text that NoValueMessage returns.
        EXPECT_EQ(d.GetValuePointer(c.Site), nullptr);
        EXPECT_EQ(d.NoValueMessage(c.Site), c.Message);
        try {
            d.SetValues(2);
            ADD_FAILURE() << "no refusal";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        try {
            d.GetValue();
            ADD_FAILURE() << "no refusal";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // A refused SetValues has saved nothing, so this restore must not write anything.
        d.RestoreValues();
        EXPECT_EQ(site.Snapshot(), before);
    }

    // The sensitivity form checks every site before it changes any.
    UncertSite site(2);
    const std::string before = site.Snapshot();
    // Two different reasons for refusal: number 24 is reserved, and number 1 has no custom
    // sea-level value on this site.
    TSensParam reserved(24, &site.Model, false, 0);
    EXPECT_THROW(reserved.SetValues(2), QuelmError);
    TSensParam slr(1, &site.Model, false, 0);
    EXPECT_THROW(slr.SetValues(2), QuelmError);
    EXPECT_EQ(site.Snapshot(), before);

    // A distribution bound to no simulation reaches nothing.
    TInputDist loose(7, nullptr, false, 0);
    EXPECT_EQ(loose.GetValuePointer(0), nullptr);
    // Without a model there is no address to scale, so the call must throw instead of following a
    // null pointer.
    EXPECT_THROW(loose.SetValues(2), QuelmError);
}

TEST(InputDist, GetValueReadsTheSiteOfTheDistribution)
{
    UncertSite site(2);
    TInputDist d(6, &site.Model, false, 2);
    EXPECT_EQ(d.GetValue(), site.Params(2).GTideRange);
    d.AllSubSites = true;
    // With the flag for all subsites set, the value is read from the global site, although the
    // site number is still 2.
    EXPECT_EQ(d.GetValue(), site.Params(0).GTideRange);
    TInputDist map(2, &site.Model, false, 0);
    // For a map parameter the value is its own first parameter, the default error of 0.12.
    EXPECT_EQ(map.GetValue(), 0.12);
}

// ---------------------------------------------------------------------------
// The guard

TEST(ScaledValues, EveryScaledValueIsRestoredWhenTheRunBetweenFails)
{
    UncertSite site(3, {0.9});
    const std::string before = site.Snapshot();
    TInputDist tide(6, &site.Model, true, 0);
    TInputDist salt(7, &site.Model, false, 2);
    TInputDist slr(1, &site.Model, true, 0);
    TSensParam erosion(8, &site.Model, false, 0);
    try {
        TScaledValues scaled;
        for (int32_t s = 0; s <= 3; ++s) {
            // One distribution is scaled at four sites in turn and ends on site 3, so restoring
            // cannot rely on the site number it holds at the end.
            tide.SubSiteNum = s;
            scaled.Scale(tide, 1.3);
        }
        scaled.Scale(salt, 0.7);
        scaled.Scale(slr, 1.9);
        scaled.Scale(erosion, 1.15);
        // A value the run sets itself (a salt elevation that follows the tide range).
        scaled.Keep(site.Model, 7, 1);
        site.Params(1).SaltElev += 0.25;
        EXPECT_NE(site.Snapshot(), before);
        // The guard is declared inside the try block, so its destructor has restored the values by
        // the time the handler runs.
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(site.Snapshot(), before);
}

TEST(ScaledValues, TheSameValueScaledTwiceComesBackToItsFirstValue)
{
    UncertSite site(1);
    const std::string before = site.Snapshot();
    TInputDist a(7, &site.Model, false, 1), b(7, &site.Model, false, 1);
    {
        TScaledValues scaled;
        // For a first value x the second scale saves 3x. Putting the saved values back in the
        // order they were taken would leave 3x, so x has to be the one written last.
        scaled.Scale(a, 3);
        scaled.Scale(b, 1.0 / 7);
        scaled.RestoreAll();
        EXPECT_TRUE(scaled.Empty());
        EXPECT_EQ(site.Snapshot(), before);
        // An emptied guard can be used again, and leaving the scope restores this new scale
        // without a further call.
        scaled.Scale(a, 5);
    }
    EXPECT_EQ(site.Snapshot(), before);
}

TEST(ScaledValues, ARefusedScaleLeavesNothingToRestore)
{
    UncertSite site(1);
    const std::string before = site.Snapshot();
    TInputDist reserved(23, &site.Model, false, 0);
    // The site has one subsite, so number 5 lies beyond it although parameter 7 itself is valid.
    TInputDist beyond(7, &site.Model, false, 5);
    TScaledValues scaled;
    EXPECT_THROW(scaled.Scale(reserved, 2), QuelmError);
    EXPECT_THROW(scaled.Scale(beyond, 2), QuelmError);
    // Both forms of Keep are refused as well, since there is no value to save.
    EXPECT_THROW(scaled.Keep(site.Model, 24, 0), QuelmError);
    EXPECT_THROW(scaled.Keep(beyond, 5), QuelmError);
    EXPECT_TRUE(scaled.Empty());
    EXPECT_EQ(site.Snapshot(), before);
}

TEST(ScaledValues, TheEnginesSnapshotOfTheSiteBetweenScaleAndRestoreDoesNotMatter)
{
    // The run driver stores the site before each run and reads it back into the
    // same site afterwards (which resets its run-time fields); the guard finds
    // the values again through the site.
    UncertSite site(3, {1.0});
    // The comparison uses the stored form of the site, because reading the site back resets its
    // run-time fields.
    const std::string before = site.StoredSite();
    TInputDist tide(6, &site.Model, false, 3);
    TSensParam accr(40, &site.Model, false, 0);
    TScaledValues scaled;
    scaled.Scale(tide, 1.25);
    scaled.Scale(accr, 0.85);
    // The stream is filled after scaling, so it holds the scaled values. Reading it back does not
    // undo the scaling, and the guard still has to do that.
    TMemoryStream snapshot;
    {
        ItemStreamScope scope(snapshot);
        site.Site.Store(&snapshot);
    }
    site.Params(3).GTideRange = -1;  // the run changes things
    // Loading starts at the current position, which is the end of the data after storing.
    snapshot.SetPosition(0);
    {
        ItemStreamScope scope(snapshot);
        site.Site.Load(VersionNum, &snapshot);
    }
    scaled.RestoreAll();
    EXPECT_EQ(site.StoredSite(), before);
}

TEST(ScaledValues, AValueWhoseSubsiteIsGoneIsSkipped)
{
    UncertSite site(3);
    TInputDist d(7, &site.Model, false, 3);
    const double se1 = site.Params(1).SaltElev;
    const double se2 = site.Params(2).SaltElev;
    {
        // The guard outlives the deletion of the subsite it has scaled, so its destructor meets a
        // site number that no longer exists.
        TScaledValues scaled;
        scaled.Scale(d, 2);
        // DelSubSite counts from 0, so index 2 is subsite 3.
        site.Site.DelSubSite(2);  // subsite 3 no longer exists
        EXPECT_EQ(site.Model.NumSubSites(), 2);
        EXPECT_EQ(d.GetValuePointer(3), nullptr);
    }
    // The remaining subsites must keep their values: the one saved for subsite 3 may not land on a
    // neighbour.
    EXPECT_EQ(site.Params(1).SaltElev, se1);
    EXPECT_EQ(site.Params(2).SaltElev, se2);
    d.RestoreValues();  // nothing to reach either
}

TEST(SiteUncertModel, SiteNumbersOutsideTheSiteHaveNoValue)
{
    UncertSite site(2);
    EXPECT_EQ(site.Model.NumSubSites(), 2);
    EXPECT_EQ(site.Model.SiteParamValue(7, 0), &site.Site.GlobalSite.SaltElev);
    // Site number 0 is the global site, and number n is the subsite at index n - 1.
    EXPECT_EQ(site.Model.SiteParamValue(7, 2), &site.Site.SubSite(1).SaltElev);
    EXPECT_EQ(site.Model.SiteParamValue(7, 3), nullptr);
    EXPECT_EQ(site.Model.SiteParamValue(7, -1), nullptr);
    // Sea-level rise is not a site parameter, so it is reached through FirstCustomSLR, which gives
    // null while the custom list is empty.
    EXPECT_EQ(site.Model.SiteParamValue(1, 0), nullptr);
    EXPECT_EQ(site.Model.FirstCustomSLR(), nullptr);
    site.CustomSLRArray = {0.5, 1.0};
    EXPECT_EQ(site.Model.FirstCustomSLR(), &site.CustomSLRArray[0]);
    site.Site.AddSubSite();
    // The count follows the site directly, so the subsite just added is reachable as number 3
    // without building a new model.
    EXPECT_EQ(site.Model.NumSubSites(), 3);
    EXPECT_EQ(site.Model.SiteParamValue(28, 3), &site.Site.SubSite(2).MaxAccr[0]);
}

// ---------------------------------------------------------------------------
// The distribution of the multiplier

TEST(InputDist, EachKindMapsItsParametersOntoTheDistributionFunctions)
{
    TInputDist d(7, nullptr, false, 0);
    // Triangular: most likely Parm[1], minimum Parm[2], maximum Parm[3].
    d.DistType = TDistType::Triangular;
    d.Parm.Values = {1, 0.5, 1.5, 0};
    // Below the peak the area is (0.9 - 0.5)^2 / (1.0 * 0.5) = 0.32. Above it, the inverse of 0.82
    // is 1.5 - sqrt(0.18 * 1.0 * 0.5) = 1.2.
    EXPECT_NEAR(d.CDF(0.9), 0.32, 1e-14);
    EXPECT_NEAR(d.ICDF(0.82), 1.2, 1e-12);
    // Uniform: minimum Parm[1], maximum Parm[2].
    d.DistType = TDistType::Uniform;
    d.Parm.Values = {0.8, 1.2, 0, 0};
    // The range is 0.4 wide, so 1.1 lies 0.3 / 0.4 = 0.75 of the way, and a quarter of the way is
    // 0.9.
    EXPECT_NEAR(d.CDF(1.1), 0.75, 1e-14);
    EXPECT_NEAR(d.ICDF(0.25), 0.9, 1e-14);
    // Normal: mean Parm[1], deviation Parm[2] (expected: Python's NormalDist).
    d.DistType = TDistType::Normal;
    d.Parm.Values = {1, 0.4, 0, 0};
    EXPECT_NEAR(d.CDF(1.5), 0.89435022633314465, 7.5e-8);
    // The inverse is allowed an error of 4.5e-4 standard deviations, which the deviation of 0.4
    // turns into an error of the multiplier.
    EXPECT_NEAR(d.ICDF(0.8), 1.3366484934291658, 4.5e-4 * 0.4);
    // LogNormal: mean and deviation of the logarithm.
    d.DistType = TDistType::LogNormal;
    d.Parm.Values = {0.2, 0.5, 0, 0};
    EXPECT_NEAR(d.CDF(3), 0.96385001286249383, 7.5e-8);
    // The allowed error applies to the logarithm, so it becomes a relative error of the result,
    // about 2.1e-4 here.
    EXPECT_NEAR(d.ICDF(0.3), 0.9396946881155933, 0.9397 * (std::exp(0.5 * 4.5e-4) - 1));
    // A negative mean of the logarithm (a median multiplier below 1) is valid.
    d.Parm.Values = {-0.3, 0.25, 0, 0};
    // The median is exp(-0.3), about 0.74, so 0.7 lies a little below the middle.
    EXPECT_NEAR(d.CDF(0.7), 0.41032860074932426, 7.5e-8);
}

TEST(InputDist, InvalidParametersRaiseTheDistributionError)
{
    const char* cdfMsg = "Distribution Error!  CDF Called with Invalid Parameters.";
    const char* icdfMsg = "Distribution Error!  ICDF Called with Invalid Parameters.";
    struct Case {
        TDistType Type;
        std::array<double, 4> Parm;
    };
    // The limits are strict: a peak equal to the minimum and a deviation of 0 are refused. An
    // elevation map has no distribution function, so it fails whatever its parameters are.
    const Case cases[] = {
        {TDistType::Triangular, {1, 1, 2, 0}},  // peak on the minimum
        {TDistType::Uniform, {2, 1, 0, 0}},
        {TDistType::Normal, {1, 0, 0, 0}},
        {TDistType::LogNormal, {0, 0, 0, 0}},   // GSD = 1
        {TDistType::ElevMap, {0.12, 0.245, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        TInputDist d(7, nullptr, false, 0);
        d.DistType = c.Type;
        d.Parm.Values = c.Parm;
        // The plus sign turns both lambdas into plain function pointers. Without it they have
        // different types and cannot share one list.
        for (auto call : {+[](const TInputDist& x) { x.CDF(0.5); }, +[](const TInputDist& x) { x.TruncCDF(0.5); }}) {
            try {
                call(d);
                ADD_FAILURE();
            } catch (const QuelmError& e) {
                EXPECT_STREQ(e.what(), cdfMsg);
            }
        }
        try {
            d.ICDF(0.5);
            ADD_FAILURE();
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), icdfMsg);
        }
        EXPECT_THROW(d.TruncICDF(0.5), QuelmError);
    }
    TInputDist n(7, nullptr, false, 0);
    // The parameters are valid here, so the refusal comes from a probability outside 0 to 1.
    EXPECT_THROW(n.ICDF(1.5), QuelmError);
    EXPECT_THROW(n.TruncICDF(-0.1), QuelmError);
}

TEST(InputDist, TheZeroTruncatedNormal)
{
    // Mean 1, deviation 0.4: c = CDF(0) = 0.0062097 (Python's NormalDist); the
    // truncated quantiles are NormalDist.inv_cdf(c + p (1 - c)).
    TInputDist d(7, nullptr, false, 0);
    // Truncation removes the share c below zero and stretches the rest. For p = 0.5 the plain
    // inverse is taken at 0.0062 + 0.5 * 0.9938 = 0.5031, which gives 1.0031.
    const double c = 0.006209665325776159;
    EXPECT_NEAR(d.CDF(0), c, 7.5e-8);
    struct Case {
        double p, expected;
    };
    for (const Case& k : {Case{0.5, 1.0031130959632752}, Case{0.025, 0.25379284525334056},
                          Case{0.975, 1.7850508492691364}, Case{0.1, 0.49986621856386704}}) {
        EXPECT_NEAR(d.TruncICDF(k.p), k.expected, 4.5e-4 * 0.4) << k.p;
        EXPECT_NEAR(d.TruncCDF(d.TruncICDF(k.p)), k.p, 2e-4) << k.p;
    }
    // The truncated share is (CDF(1.2) - c) / (1 - c) = (0.69146 - 0.00621) / 0.99379, about
    // 0.6895.
    EXPECT_NEAR(d.TruncCDF(1.2), 0.689534574888848, 1e-7);
    // The truncation point: about zero, never below it.
    EXPECT_GE(d.TruncICDF(0), 0.0);
    EXPECT_NEAR(d.TruncICDF(0), 0, 4.5e-4 * 0.4);
    EXPECT_TRUE(std::isfinite(d.TruncICDF(1)));
    // A normal distribution has no upper end, so probability 1 is answered with a finite cap that
    // lies more than 7 deviations above the mean, here above 3.8.
    EXPECT_GT(d.TruncICDF(1), 1 + 7 * 0.4);
}

TEST(InputDist, TheZeroTruncatedInverseIsNeverInfiniteNorNegative)
{
    TInputDist d(7, nullptr, false, 0);
    // All probability far above zero: c is exactly 0.
    d.Parm.Values = {100, 1, 0, 0};
    EXPECT_EQ(d.CDF(0), 0);
    for (double p : {0.0, 1e-300, 0.5, 1.0}) {
        const double v = d.TruncICDF(p);
        EXPECT_TRUE(std::isfinite(v)) << p;
        EXPECT_GE(v, 0.0) << p;
    }
    // Almost all probability below zero: still positive multipliers.
    d.Parm.Values = {-2, 0.5, 0, 0};
    for (double p : {0.0, 0.5, 1.0}) {
        const double v = d.TruncICDF(p);
        EXPECT_TRUE(std::isfinite(v)) << p;
        EXPECT_GE(v, 0.0) << p;
    }
    // No probability above zero at all: refused, not infinite.
    d.Parm.Values = {-50, 1, 0, 0};
    // Zero lies 50 deviations above the mean and c is exactly 1, so the remaining share 1 - c is 0
    // and dividing by it must be avoided.
    EXPECT_EQ(d.CDF(0), 1);
    EXPECT_THROW(d.TruncICDF(0.5), QuelmError);
    EXPECT_THROW(d.TruncCDF(0.5), QuelmError);

    // The lognormal has nothing below zero; its top is the cap.
    d.DistType = TDistType::LogNormal;
    d.Parm.Values = {0, 0.5, 0, 0};
    EXPECT_EQ(d.TruncICDF(0), 0);
    // The upper end is unbounded as well, so probability 1 gives the named cap. The median checked
    // below is exp(0) = 1.
    EXPECT_EQ(d.TruncICDF(1), LogNormalCap);
    EXPECT_NEAR(d.TruncICDF(0.5), 1, 1e-3);

    // Triangular and uniform are not truncated.
    d.DistType = TDistType::Uniform;
    d.Parm.Values = {-1, 1, 0, 0};
    // A quarter of the way from -1 to 1 is -0.5. The negative result shows that no truncation took
    // place.
    EXPECT_EQ(d.TruncICDF(0.25), -0.5);
    EXPECT_EQ(d.TruncCDF(0), 0.5);
}

TEST(InputDist, SummarizeDist)
{
    struct Case {
        TDistType Type;
        std::array<double, 4> Parm;
        const char* Text;
    };
    // Numbers are shown with four significant digits, so 12345.6 becomes 1.235E4. Values a kind
    // does not use, such as the 9 for the triangular one, stay out of the text, and the trailing
    // space belongs to it.
    const Case cases[] = {
        {TDistType::Normal, {1, 0.4, 1.3, 0}, "Normal Distribution: Mean=1; Std. Deviation=0.4. "},
        {TDistType::LogNormal, {-0.25, 0.123456, 0, 0}, "LogNormal Distribution: Mean=-0.25; Std. Deviation=0.1235. "},
        {TDistType::Triangular, {1, 0.5, 1.5, 9}, "Triangular Distribution: Most Likely=1; Minimum=0.5; Maximum=1.5. "},
        {TDistType::Uniform, {0.8, 12345.6, 7, 8}, "Uniform Distribution: Minimum=0.8; Maximum=1.235E4. "},
        {TDistType::ElevMap, {0.12, 0.245, 0, 0}, "Elev. Map: R.M.S.E.=0.12; P. Val.=0.245. "},
    };
    for (const auto& c : cases) {
        TInputDist d(7, nullptr, false, 0);
        d.DistType = c.Type;
        d.Parm.Values = c.Parm;
        EXPECT_EQ(d.SummarizeDist(), c.Text);
    }
}

// ---------------------------------------------------------------------------
// Number texts

TEST(NumberFormat, GeneralAndExponentFormats)
{
    struct Case {
        double Value;
        int Precision;
        const char* General;
        const char* Exponent;  // with one exponent digit at least
    };
    // Rounding comes before the choice of form: 9999.7 with 4 digits rounds to 10000, which needs
    // five digits and so becomes 1E4, while 1234 stays as it is. Small values switch between
    // 0.0001 and 1E-5.
    const Case cases[] = {
        {2, 8, "2", "2.0000000E+0"},
        {0.4, 4, "0.4", "4.000E-1"},
        {-0.4, 4, "-0.4", "-4.000E-1"},
        {0, 6, "0", "0.00000E+0"},
        {100, 4, "100", "1.000E+2"},
        {1e20, 4, "1E20", "1.000E+20"},
        {0.0001, 4, "0.0001", "1.000E-4"},
        {0.00001, 4, "1E-5", "1.000E-5"},
        {0.000123456, 3, "0.000123", "1.23E-4"},
        {12346, 4, "1.235E4", "1.235E+4"},
        {9999.7, 4, "1E4", "1.000E+4"},
        {1234, 4, "1234", "1.234E+3"},
        {123456789, 8, "1.2345679E8", "1.2345679E+8"},
        {1.0 / 3, 6, "0.333333", "3.33333E-1"},
        {std::numeric_limits<double>::infinity(), 4, "INF", "INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(FormatGeneral(c.Value, c.Precision), c.General);
        EXPECT_EQ(FormatExponent(c.Value, c.Precision, 1), c.Exponent);
    }
    // The last argument is the least number of exponent digits, so the exponent is padded with
    // zeros to four here and to two in the next check.
    EXPECT_EQ(FormatExponent(1.5, 3, 4), "1.50E+0000");
    EXPECT_EQ(FormatGeneral(1e-7, 4, 2), "1E-07");
}

TEST(FixFloat, RightAlignedInExactlyLCharacters)
{
    struct Case {
        double F;
        int32_t L;
        const char* Text;
    };
    // A text without a decimal point gets one at its end, even after an exponent, as in 1E-7. with
    // its point. The digits are reduced until the text fits the width, and blanks on the left fill
    // the rest.
    const Case cases[] = {
        {2, 10, "        2."},
        {0.4, 10, "       0.4"},
        {-1.25, 8, "   -1.25"},
        {12345678, 10, " 12345678."},
        {123456789, 10, " 1.2346E+8"},     // general too long, exponent with 5 digits
        {-123456789, 10, " -1.235E+8"},    // 5 digits still 10 long: 4 digits
        {123456789012.0, 8, " 1.2E+11"},
        {1e-7, 8, "   1E-7."},
        {0.000123456, 10, " 1.2346E-4"},   // "0.00012346" fills the width: not shorter than L
        {0.00012, 10, "   0.00012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string s = FixFloattoStr(c.F, c.L);
        EXPECT_EQ(s, c.Text);
        EXPECT_EQ(s.size(), static_cast<size_t>(c.L));
    }
    try {
        // Even with two digits, 1.0E+300 takes eight characters and the field has six, so the call
        // throws instead of cutting the number or overrunning the width.
        FixFloattoStr(1e300, 6);
        ADD_FAILURE();
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Error, FixFloat too Large");
    }
}

}  // namespace
}  // namespace quelm

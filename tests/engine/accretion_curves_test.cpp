// The curves of the accretion graphs window.
//
// The marsh categories' ranges are in half-tide units, so a subsite's range in
// metres is the range times its MHHW (half its tide range). The dynamic curve
// is the straight line P(x) = x, which rescaled to MinAccr..MaxAccr over the
// range runs from MinAccr at the lower bound to MaxAccr at the upper one.
#include "engine/accretion_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/errors.h"

namespace quelm {
namespace {

TCategory Category(const std::string& name, AccrModels model, double lo, double hi)
{
    TCategory c;
    c.TextName = name;
    c.AccrModel = model;
    c.ElevDat = {ElevUnit::HalfTide, lo, ElevUnit::HalfTide, hi};
    return c;
}

// Dry land, two regularly flooded marshes (the graph uses the later one, 0.2
// to 1.2 HTU) and a tidal fresh marsh; no tidal flat.
TCategories Marshes()
{
    TCategories cats;
    cats.Cats.push_back(Category("Dry", AccrModels::AccrNone, 1.5, 3));
    cats.Cats.push_back(Category("Low marsh", AccrModels::RegFM, -1, 0));
    cats.Cats.push_back(Category("Marsh", AccrModels::RegFM, 0.2, 1.2));
    cats.Cats.push_back(Category("Fresh", AccrModels::TidalFM, 0.5, 1.5));
    return cats;
}

void UseLine(TSubSite& s, double minAccr, double maxAccr)
{
    s.UseAccrModel[0] = true;
    s.MinAccr[0] = minAccr;
    s.MaxAccr[0] = maxAccr;
    s.AccrA[0] = s.AccrB[0] = s.AccrD[0] = 0;
    s.AccrC[0] = 1;
}

// A site of n subsites "S1".."Sn" with a tide range of 2 m, all on the line.
void MakeSite(TSite& site, int n)
{
    site.GlobalSite.Description = "Global";
    site.GlobalSite.GTideRange = 2;
    UseLine(site.GlobalSite, 2, 8);
    for (int i = 1; i <= n; ++i) site.AddSubSite().Description = "S" + std::to_string(i);
    site.InitElevVars();
}

TEST(AccretionCurvesTest, TheCategoryIsTheLastWithTheItemsModel)
{
    const TCategories cats = Marshes();
    EXPECT_EQ(AccrGraphCategory(cats, 0), 2);
    EXPECT_EQ(AccrGraphCategory(cats, 1), -1);
    EXPECT_EQ(AccrGraphCategory(cats, 2), -1);
    EXPECT_EQ(AccrGraphCategory(cats, 3), 3);
    EXPECT_EQ(AccrGraphCategory(cats, 4), 3);  // other items look for tidal fresh marsh
}

TEST(AccretionCurvesTest, AllSubsitesGiveOneCurveMoreThanSubsitesTheGlobalFirst)
{
    TSite site;
    MakeSite(site, 3);
    EXPECT_EQ(AccrGraphSubSiteItems(site),
              (std::vector<std::string>{"All Subsites", "G: Global", "1: S1", "2: S2", "3: S3"}));

    const auto curves = AccretionCurves(site, Marshes(), 0, 0, false);
    ASSERT_EQ(curves.size(), 4u);
    const char* titles[] = {"G: Global", "1: S1", "2: S2", "3: S3"};
    for (size_t i = 0; i < curves.size(); ++i) {
        const ChartSeries& c = curves[i];
        EXPECT_EQ(c.Title, titles[i]);
        EXPECT_EQ(c.Kind, SeriesKind::Line);
        EXPECT_EQ(c.Colour, ChartColors[i + 1]);
        EXPECT_EQ(c.Width, 2);
        EXPECT_FALSE(c.Dashed);
        ASSERT_EQ(c.Points.size(), 100u);
        // 0.2 to 1.2 HTU with MHHW 1 m, in steps of 1/99 m; 2 to 8 mm/yr.
        EXPECT_DOUBLE_EQ(c.Points.front().X, 0.2);
        EXPECT_NEAR(c.Points.back().X, 1.2, 1e-12);
        EXPECT_NEAR(c.Points[33].X, 0.2 + 1.0 / 99 * 33, 1e-12);
        EXPECT_NEAR(c.Points.front().Y, 2, 1e-5);
        EXPECT_NEAR(c.Points.back().Y, 8, 1e-5);
    }

    const auto one = AccretionCurves(site, Marshes(), 0, 3, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Title, "2: S2");
    EXPECT_EQ(one[0].Colour, ChartColors[1]);
    EXPECT_EQ(AccretionCurves(site, Marshes(), 0, 1, false)[0].Title, "G: Global");
}

TEST(AccretionCurvesTest, AFixedRateSubsiteGivesAFlatCurve)
{
    TSite site;
    MakeSite(site, 2);
    TSubSite& fixed = site.SubSite(1);
    fixed.UseAccrModel[0] = false;
    fixed.FixedRegFloodAccr = 4.5;
    const auto curve = AccretionCurves(site, Marshes(), 0, 3, false).at(0);
    for (const ChartPoint& p : curve.Points) EXPECT_EQ(p.Y, 4.5);
    EXPECT_EQ(AccrParamsLine(fixed, 0), "Fixed Accretion Rate");

    // With the model on but no tide range to rescale over: flat at the minimum.
    TSubSite& flat = site.SubSite(0);
    flat.GTideRange = 1e-11;
    site.InitElevVars();
    const auto flatCurve = AccretionCurves(site, Marshes(), 0, 2, false).at(0);
    for (const ChartPoint& p : flatCurve.Points) EXPECT_EQ(p.Y, 2);
}

TEST(AccretionCurvesTest, HalfTideUnitsDivideByMHHW)
{
    TSite site;
    MakeSite(site, 2);
    site.SubSite(1).GTideRange = 1;  // MHHW 0.5 m
    site.InitElevVars();
    for (const int item : {2, 3}) {
        const auto metres = AccretionCurves(site, Marshes(), 0, item, false).at(0);
        const auto htu = AccretionCurves(site, Marshes(), 0, item, true).at(0);
        const double factor = item == 2 ? 1 : 2;  // a 2 m range leaves x as it is, 1 m doubles it
        for (size_t k = 0; k < metres.Points.size(); ++k) {
            EXPECT_DOUBLE_EQ(htu.Points[k].X, metres.Points[k].X * factor);
            EXPECT_EQ(htu.Points[k].Y, metres.Points[k].Y);
        }
    }
}

TEST(AccretionCurvesTest, NoGraphIsPossible)
{
    TSite site;
    MakeSite(site, 1);
    const TCategories cats = Marshes();
    EXPECT_THROW(AccretionCurves(site, cats, 2, 0, false), QuelmError);  // no tidal flat
    EXPECT_THROW(AccretionCurves(site, cats, 4, 0, false), QuelmError);  // the empty item has no model
    EXPECT_THROW(AccretionCurves(site, cats, 0, 3, false), QuelmError);  // no such subsite
    EXPECT_THROW(AccretionCurves(site, cats, 0, -1, false), QuelmError);

    // A zero tide range in half-tide units: every x is 0 / 0.
    site.SubSite(0).GTideRange = 0;
    site.InitElevVars();
    EXPECT_NO_THROW(AccretionCurves(site, cats, 0, 2, false));
    EXPECT_THROW(AccretionCurves(site, cats, 0, 2, true), QuelmError);
    EXPECT_THROW(AccretionCurves(site, cats, 0, 0, true), QuelmError);
    EXPECT_NO_THROW(AccretionCurves(site, cats, 0, 1, true));

    // Parameters that give no number.
    site.GlobalSite.MaxAccr[0] = std::nan("");
    EXPECT_THROW(AccretionCurves(site, cats, 0, 1, false), QuelmError);
}

TEST(AccretionCurvesTest, TheTenthCurveOnIsDashedAndTheColoursComeRound)
{
    TSite site;
    MakeSite(site, 11);
    const auto curves = AccretionCurves(site, Marshes(), 0, 0, false);
    ASSERT_EQ(curves.size(), 12u);
    EXPECT_FALSE(curves[8].Dashed);
    EXPECT_TRUE(curves[9].Dashed);
    EXPECT_EQ(curves[9].Colour, 0x000000u);   // curve 10: black
    EXPECT_EQ(curves[10].Colour, 0xFF0000u);  // curve 11: blue again
    EXPECT_TRUE(curves[10].Dashed);
}

TEST(AccretionCurvesTest, TheParameterLineHoldsEightDigits)
{
    TSubSite s;
    UseLine(s, 0.5, 12);
    s.AccrA[0] = 1.23456789;
    s.AccrB[0] = -0.000012345678;
    EXPECT_EQ(AccrParamsLine(s, 0), "Max: 12; Min: 0.5; A: 1.2345679; B: -1.2345678E-5; C: 1; D: 0");
    EXPECT_THROW(AccrParamsLine(s, 4), RangeError);
}

}  // namespace
}  // namespace quelm

// The site editor's row table: its layout with and without the optional rows,
// what the cells show and the read-back rules of each row kind.
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/site.h"
#include "core/site_param_table.h"
#include "support/comma_locale.h"

namespace quelm {
namespace {

using test::CommaLocale;

// Searches by exact label from row 1 up, because row 0 is the header and Row(0) throws. The first
// match wins, and -1 means no such label, so a caller has to check the result before using it as a
// row.
int FindRow(const SiteParamTable& t, const std::string& label)
{
    for (int r = 1; r < t.RowCount(); ++r)
        if (t.Row(r).Label == label) return r;
    return -1;
}

TEST(SiteParamTable, RowLayoutFollowsTheTwoCheckBoxes)
{
    // RowCount includes the header: 1 + 30 fixed rows = 31. The first flag adds 6 wave rows and
    // the second 4 models of 8 accretion rows, so both give 31 + 6 + 32 = 69. The wave rows come
    // first, which moves the accretion block from row 31 to row 37.
    const SiteParamTable plain(false, false), wind(true, false), accr(false, true), both(true, true);
    EXPECT_EQ(plain.RowCount(), 31);
    EXPECT_EQ(wind.RowCount(), 37);
    EXPECT_EQ(accr.RowCount(), 63);
    EXPECT_EQ(both.RowCount(), 69);
    EXPECT_EQ(plain.Row(1).Label, "Description");
    EXPECT_EQ(plain.Row(30).Label, "H5 inundation (m above MTL; H5>H4)");
    EXPECT_EQ(accr.Row(31).Label, "Reg Flood Use Model [True,False]");
    EXPECT_EQ(both.Row(31).Label, "Wave Erosion Alpha (unitless)");
    EXPECT_EQ(both.Row(34).Label, "Lagoon Type (\"N\",\"T\",\"O\",\"C\",\"D\")");
    EXPECT_EQ(both.Row(37).Label, "Reg Flood Use Model [True,False]");
    EXPECT_EQ(both.Row(46).Label, "Irreg Flood Max. Accr. (mm/year)");
    EXPECT_EQ(both.Row(52).Label, "Irreg Flood Notes");
    // Within a model the rows run from the use flag at offset 0 to the notes at offset 7. Row 52
    // is 37 + 1 * 8 + 7, the notes of the second model, and AccrModel holds that model's
    // zero-based index.
    EXPECT_EQ(both.Row(52).AccrModel, 1);
    EXPECT_EQ(both.Row(68).Label, "Tidal Fresh Notes");
    EXPECT_EQ(both.Row(66).Label, "Tidal Fresh Elev c (mm/(year*HTU))");
    // With 31 rows the last valid index is 30, so row 31 exists only in tables with optional rows;
    // the header is refused as well.
    EXPECT_THROW(plain.Row(31), RangeError);
    EXPECT_THROW(plain.Row(0), RangeError);
}

TEST(SiteParamTable, TitlesLabelsAndValues)
{
    TSite site;
    site.GlobalSite.Description = "Whole bay";
    site.GlobalSite.NWI_Photo_Date = 2010;
    site.GlobalSite.GTideRange = 1.25;
    site.GlobalSite.Direction_OffShore = WaveDirection::Northerly;
    site.GlobalSite.USE_Wave_Erosion = true;
    site.GlobalSite.LagoonType = TLagoonType::LtOpenTidal;
    site.GlobalSite.MaxAccr[2] = 123456789.0;
    site.GlobalSite.AccrA[0] = 0.00001234;
    site.AddSubSite().Description = "North";
    const SiteParamTable t(true, true);
    const NumberLocale point;
    // One column for the labels, one for the global subsite and one for each subsite: 1 + 1 + 1.
    EXPECT_EQ(SiteParamTable::ColCount(site), 3);
    EXPECT_EQ(t.Text(site, 0, 0, point), "Parameter");
    EXPECT_EQ(t.Text(site, 0, 1, point), "Global");
    EXPECT_EQ(t.Text(site, 0, 2, point), "SubSite 1");
    EXPECT_EQ(t.Text(site, 1, 0, point), "Description");
    EXPECT_EQ(t.Text(site, 1, 1, point), "Whole bay");
    EXPECT_EQ(t.Text(site, 1, 2, point), "North");
    EXPECT_EQ(t.Text(site, 2, 1, point), "2010");
    EXPECT_EQ(t.Text(site, 4, 1, point), "North");
    EXPECT_EQ(t.Text(site, 8, 1, point), "1.25");
    EXPECT_EQ(t.Text(site, 8, 1, CommaLocale()), "1,25");
    EXPECT_EQ(t.Text(site, 24, 1, point), "True");
    EXPECT_EQ(t.Text(site, 25, 1, point), "False");
    // The leading blank belongs to the caption. It matters on read-back, where the first character
    // decides and a blank selects no type.
    EXPECT_EQ(t.Text(site, 34, 1, point), " Open Tidal");
    EXPECT_EQ(t.Text(site, 37 + 2 * 8 + 1, 1, point), "1.2345679E0008");  // 9 digits do not fit 8
    EXPECT_EQ(t.Text(site, 37 + 3, 1, point), "1.234E-0005");
    EXPECT_EQ(t.Text(site, 99, 1, point), "");
    EXPECT_EQ(t.Cells(site, point).size(), 69u);
    EXPECT_EQ(t.Cells(site, point)[0].size(), 3u);
}

TEST(SiteParamTable, ReadBackRules)
{
    // The stored function turns the edited field into text, so that flags, enums, dates and reals
    // share one table; storedFlag is what Store has to return.
    struct Case {
        const char* label;
        const char* typed;
        std::function<std::string(const TSubSite&)> stored;
        const char* expected;
        bool storedFlag;
    };
    auto b = [](bool TSubSite::*m) { return [m](const TSubSite& s) { return std::string(s.*m ? "T" : "F"); }; };
    auto dir = [](const TSubSite& s) { return SiteDirectionCaption(s.Direction_OffShore); };
    auto lag = [](const TSubSite& s) { return LagoonTypeCaption(s.LagoonType); };
    auto date = [](const TSubSite& s) { return std::to_string(s.NWI_Photo_Date); };
    auto num = [](const TSubSite& s) { return std::to_string(s.SaltElev); };
    const std::string wave = "Use Wave Erosion Model [True,False]";
    const std::string lagoon = "Lagoon Type (\"N\",\"T\",\"O\",\"C\",\"D\")";
    // A false flag goes with the unchanged starting value. Not every displayed caption reads back:
    // "Pred. Open" starts with p, which names no type, so Drainage Creek stays. 3e9 is above
    // 2147483647 and leaves the year 1999, and 1.5 is no number where the comma is the decimal
    // separator.
    const Case cases[] = {
        // Boolean: false only for a first letter f or 0.
        {wave.c_str(), "no", b(&TSubSite::USE_Wave_Erosion), "T", true},
        {wave.c_str(), "False", b(&TSubSite::USE_Wave_Erosion), "F", true},
        {wave.c_str(), "f", b(&TSubSite::USE_Wave_Erosion), "F", true},
        {wave.c_str(), "0", b(&TSubSite::USE_Wave_Erosion), "F", true},
        {wave.c_str(), "yes", b(&TSubSite::USE_Wave_Erosion), "T", true},
        {"Site has Bathymetry [True,False]", "FALSE", b(&TSubSite::WE_Has_Bathymetry), "F", true},
        // Direction: s first, then any n, then no w.
        {"Direction Offshore [n,s,e,w]", "w", dir, "West", true},
        {"Direction Offshore [n,s,e,w]", "sw", dir, "South", true},
        {"Direction Offshore [n,s,e,w]", "nw", dir, "North", true},
        {"Direction Offshore [n,s,e,w]", "West", dir, "West", true},
        {"Direction Offshore [n,s,e,w]", "e", dir, "East", true},
        {"Direction Offshore [n,s,e,w]", "x", dir, "East", true},
        {"Direction Offshore [n,s,e,w]", "East", dir, "East", true},
        // Lagoon: by the first letter, anything else leaves it.
        {lagoon.c_str(), "o", lag, "Pred. Open", true},
        {lagoon.c_str(), "Pred. Open", lag, "Drainage Creek", false},
        {lagoon.c_str(), " Open Tidal", lag, "Drainage Creek", false},
        {lagoon.c_str(), "T", lag, " Open Tidal", true},
        {lagoon.c_str(), "closed", lag, "Pred. Closed", true},
        {lagoon.c_str(), "none", lag, "None", true},
        // A year with a fraction keeps its whole part; beyond 32 bits nothing.
        {"NWI Photo Date (YYYY)", "2011,9", date, "2011", true},
        {"NWI Photo Date (YYYY)", "-2011,9", date, "-2011", true},
        {"NWI Photo Date (YYYY)", "3e9", date, "1999", false},
        {"NWI Photo Date (YYYY)", "soon", date, "1999", false},
        // Numbers in the user's locale; no number, no change.
        {"Salt Elev. (m above MTL)", "1,5", num, "1.500000", true},
        {"Salt Elev. (m above MTL)", "1.5", num, "0.250000", false},
        {"Salt Elev. (m above MTL)", "abc", num, "0.250000", false},
        {"Salt Elev. (m above MTL)", "", num, "0.250000", false},
        {"Salt Elev. (m above MTL)", "inf", num, "0.250000", false},
    };
    const SiteParamTable t(true, true);
    for (const Case& k : cases) {
        TSite site;
        // The starting values go in before AddSubSite, which copies the global parameters into the
        // new subsite. A fresh site per case keeps one edit from reaching the next. Where a flag
        // stays T, the value cannot show a store and the return value has to.
        site.GlobalSite.NWI_Photo_Date = 1999;
        site.GlobalSite.SaltElev = 0.25;
        site.GlobalSite.LagoonType = TLagoonType::LtDrainage;
        site.GlobalSite.USE_Wave_Erosion = true;
        site.GlobalSite.WE_Has_Bathymetry = true;
        TSubSite& sub = site.AddSubSite();
        const int row = FindRow(t, k.label);
        ASSERT_GT(row, 0) << k.label;
        EXPECT_EQ(t.Store(site, row, 2, k.typed, CommaLocale()), k.storedFlag) << k.label << " <- " << k.typed;
        EXPECT_EQ(k.stored(sub), k.expected) << k.label << " <- " << k.typed;
    }
}

TEST(SiteParamTable, ColumnsAddressTheGlobalSubsiteAndTheSubsites)
{
    TSite site;
    site.AddSubSite();
    site.AddSubSite();
    const SiteParamTable t(false, false);
    const NumberLocale point;
    EXPECT_TRUE(t.Store(site, 8, 1, "2.5", point));
    // A column c above 1 maps to SubSite(c - 2), so column 3 is SubSite(1). The subsites were
    // copied before the global edit, so SubSite(0) still has range 0: later changes to the global
    // subsite do not spread.
    EXPECT_TRUE(t.Store(site, 8, 3, "0.75", point));
    EXPECT_EQ(site.GlobalSite.GTideRange, 2.5);
    EXPECT_EQ(site.SubSite(0).GTideRange, 0);
    EXPECT_EQ(site.SubSite(1).GTideRange, 0.75);
    // Outside the parameter cells nothing is stored.
    EXPECT_FALSE(t.Store(site, 8, 4, "9", point));
    // Two subsites give columns 0 to 3. Column 4, the label column, the header row and row 31,
    // which this table lacks without optional rows, return false instead of throwing.
    EXPECT_FALSE(t.Store(site, 8, 0, "9", point));
    EXPECT_FALSE(t.Store(site, 0, 1, "9", point));
    EXPECT_FALSE(t.Store(site, 31, 1, "9", point));
    EXPECT_TRUE(t.Store(site, 1, 2, "Salt pond", point));
    EXPECT_EQ(site.SubSite(0).Description, "Salt pond");
}

TEST(SiteParamTable, AnyAccretionEditMarksItsModelForRescaling)
{
    const SiteParamTable t(false, true);
    const NumberLocale point;
    TSite site;
    // All flags start true, so a cleared one shows which model was touched.
    site.GlobalSite.AccRescaled = {true, true, true, true};
    // The notes row of the "Irreg Flood" model.
    const int notes = FindRow(t, "Irreg Flood Notes");
    // Without the wave rows the accretion block starts at row 31: 31 + 8 for the second model + 7
    // for its notes = 46.
    ASSERT_EQ(notes, 31 + 8 + 7);
    EXPECT_TRUE(t.Store(site, notes, 1, "from cores", point));
    EXPECT_EQ(site.GlobalSite.AccrNotes[1], "from cores");
    EXPECT_EQ(site.GlobalSite.AccRescaled, (std::array<bool, 4>{true, false, true, true}));
    // Also when the text then does not convert; an empty text is no edit.
    const int dCoef = FindRow(t, "Tidal Fresh Elev d (mm/year)");
    EXPECT_FALSE(t.Store(site, dCoef, 1, "", point));
    EXPECT_TRUE(site.GlobalSite.AccRescaled[3]);
    // The flag is cleared although the conversion fails, so a false return does not mean that the
    // site is unchanged.
    EXPECT_FALSE(t.Store(site, dCoef, 1, "x", point));
    EXPECT_FALSE(site.GlobalSite.AccRescaled[3]);
    EXPECT_TRUE(t.Store(site, FindRow(t, "T.Flat Use Model [True,False]"), 1, "true", point));
    EXPECT_TRUE(site.GlobalSite.UseAccrModel[2]);
    EXPECT_FALSE(site.GlobalSite.AccRescaled[2]);
    EXPECT_TRUE(site.GlobalSite.AccRescaled[0]);
}

}  // namespace
}  // namespace quelm

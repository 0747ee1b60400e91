/*
 * Checks the file form of subsites and whole sites, their copying, numbering and cell lookup, and
 * what a load leaves behind when it succeeds or fails. Subsite files are written item by item by a
 * fixture, so the reader is compared with a layout that does not come from the storing code; site
 * files are made by storing a filled site. TSWrite, TSRead and TSText take no stream and work on a
 * current one, so they run inside the callbacks of the StoreText, StoreBinary, LoadText and
 * LoadBinary helpers. Binary items carry no labels, which makes the order of the writes part of
 * the format.
 */
#include "core/site.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// A subsite as files of each version hold it, written item by item. Every value
// is distinct so that an item read in the wrong place shows.

struct FixtureOptions {
    double version = VersionNum;
    // The text and the byte name the same direction, and lagoon type 2 is LtPredOpen, so one set
    // of expected values serves both forms. A test that changes one form's direction has to load
    // that form to see it.
    std::string direction = "Northerly";  // text form
    uint8_t directionByte = 3;            // binary form
    int32_t lagoonType = 2;
    std::string description = "Marsh north";
};

// Needs a current stream, so call it inside a store callback. The version only chooses which items
// appear and is not written; the loader must be given the same version, or it looks for items that
// are not there.
void WriteSubSiteFixture(const FixtureOptions& o)
{
    TSWrite("Poly.NumPts", 3);
    const int32_t pts[3][2] = {{1, 2}, {30, 4}, {5, 60}};
    for (const auto& p : pts) {
        TSWrite("TPoints[i-1].x", p[0]);
        TSWrite("TPoints[i-1].y", p[1]);
    }
    TSWrite("Description", o.description);
    TSWrite("NWI_Photo_Date", 2004);
    TSWrite("DEM_date", 2008);
    // The direction is the one item here whose shape depends on the form: a word in text, a single
    // raw byte in binary. Any other width would shift every later binary item.
    if (TSText)
        TSWrite("Direction_Offshore", o.direction);
    else
        WriteRawBlock(&o.directionByte, 1);
    TSWrite("Historic_trend", 3.1);
    TSWrite("Historic_Eustatic_trend", 1.7);
    TSWrite("NAVD88MTL_correction", -0.12);
    TSWrite("GTideRange", 1.4);
    TSWrite("SaltElev", 0.9);
    TSWrite("30D Inundation", 1.01);
    TSWrite("60D Inundation", 1.02);
    TSWrite("90D Inundation", 1.03);
    TSWrite("Storm Inundation 1", 1.04);
    TSWrite("Storm Inundation 2", 1.05);
    TSWrite("MarshErosion", 2.5);
    // The comparison is strict: a 6.9905 file lacks the fetch and a 6.991 file has it. The lagoon
    // items below follow the same pattern at 6.965.
    if (o.version > 6.9905) TSWrite("MarshErodeFetch", 7.5);
    TSWrite("SwampErosion", 0.25);
    TSWrite("TFlatErosion", 0.5);
    TSWrite("FixedRegFloodAccr", 4.1);
    TSWrite("FixedIrregFloodAccr", 4.2);
    TSWrite("FixedTideFreshAccr", 4.3);
    TSWrite("InlandFreshAccr", 4.4);
    TSWrite("MangroveAccr", 4.5);
    TSWrite("TSwampAccr", 4.6);
    TSWrite("SwampAccr", 4.7);
    TSWrite("IFM2RFM_Collapse", 0.05);
    TSWrite("RFM2TF_Collapse", 0.06);
    TSWrite("Fixed_TF_Beach_Sed", 0.7);
    TSWrite("Use_Preprocessor", true);
    TSWrite("USE_Wave_Erosion", false);
    TSWrite("WE_Alpha", 0.03);
    TSWrite("WE_Has_Bathymetry", true);
    TSWrite("WE_Avg_Shallow_Depth", 2.25);
    if (o.version > 6.965) {
        TSWrite("LagoonType", o.lagoonType);
        TSWrite("ZBeachCrest", 1.8);
        TSWrite("LBeta", 0.33);
    }
    // Eight items per model, grouped by model and not by item. For i = 2 they are true, 12, 3,
    // -2.5, 0.5, 6, 5.5 and "note 2".
    for (int i = 0; i < 4; ++i) {
        TSWrite("UseAccrModel[i]", i % 2 == 0);
        TSWrite("MaxAccr[i]", 10.0 + i);
        TSWrite("MinAccr[i]", 1.0 + i);
        TSWrite("AccrA[i]", -0.5 - i);
        TSWrite("AccrB[i]", 0.25 * i);
        TSWrite("AccrC[i]", 3.0 * i);
        TSWrite("AccrD[i]", 5.5);
        TSWrite("AccrNotes[i]", "note " + std::to_string(i));
    }
}

struct VersionCase {
    double version;
    bool hasFetch;
    bool hasLagoon;
};

class SubSiteVersions : public ::testing::TestWithParam<std::tuple<VersionCase, bool>> {};

TEST_P(SubSiteVersions, ItemsAndDefaultsByVersion)
{
    const auto [c, text] = GetParam();
    FixtureOptions o;
    o.version = c.version;
    auto writeAll = [&](TStream*) {
        WriteSubSiteFixture(o);
        TSWrite("After", 77);  // the next item of the file must still be in place
    };
    TSubSite s;
    int32_t after = 0;
    auto readAll = [&](TStream* ts) {
        // LoadSubSite returns a finished subsite and leaves the stream just behind it, so the
        // marker 77 is read next. One item too many or too few would give another value or fail
        // the read.
        s = TSite::LoadSubSite(c.version, ts);
        TSRead("After", after);
    };
    TempDir dir;
    if (text) {
        EXPECT_TRUE(test::LoadText(dir, test::StoreText(dir, writeAll), readAll));
    } else {
        EXPECT_EQ(test::LoadBinary(test::StoreBinary(writeAll), readAll), 0);
    }
    EXPECT_EQ(after, 77);

    EXPECT_EQ(s.MarshErosion, 2.5);
    // A file without the fetch yields 9.0, not the 0.0 of a newly created subsite. This default
    // belongs to loading older versions and has to stay apart from the constructor's.
    EXPECT_EQ(s.MarshErodeFetch, c.hasFetch ? 7.5 : 9.0);
    EXPECT_EQ(s.SwampErosion, 0.25);
    EXPECT_EQ(s.LagoonType, c.hasLagoon ? TLagoonType::LtPredOpen : TLagoonType::LtNone);
    EXPECT_EQ(s.ZBeachCrest, c.hasLagoon ? 1.8 : 0.0);
    EXPECT_EQ(s.LBeta, c.hasLagoon ? 0.33 : 0.0);

    // The items that every version holds.
    ASSERT_EQ(s.SavePoly->NumPts(), 3);
    // Points count from 0, so Point(2) is the third pair written. MaxRow is not an item of the
    // file: it has to be worked out from the points on loading, as the largest y of 2, 4 and 60.
    EXPECT_EQ(s.SavePoly->Point(2), (TPoint{5, 60}));
    EXPECT_EQ(s.SavePoly->MaxRow(), 60);
    EXPECT_FALSE(s.ScalePoly);
    EXPECT_EQ(s.Description, "Marsh north");
    EXPECT_EQ(s.NWI_Photo_Date, 2004);
    EXPECT_EQ(s.DEM_date, 2008);
    EXPECT_EQ(s.Direction_OffShore, WaveDirection::Northerly);
    EXPECT_EQ(s.Historic_trend, 3.1);
    EXPECT_EQ(s.Historic_Eustatic_trend, 1.7);
    EXPECT_EQ(s.NAVD88MTL_correction, -0.12);
    EXPECT_EQ(s.GTideRange, 1.4);
    EXPECT_EQ(s.SaltElev, 0.9);
    EXPECT_EQ(s.InundElev, (std::array<double, 5>{1.01, 1.02, 1.03, 1.04, 1.05}));
    EXPECT_EQ(s.TFlatErosion, 0.5);
    EXPECT_EQ(s.FixedRegFloodAccr, 4.1);
    EXPECT_EQ(s.FixedIrregFloodAccr, 4.2);
    EXPECT_EQ(s.FixedTideFreshAccr, 4.3);
    EXPECT_EQ(s.InlandFreshAccr, 4.4);
    EXPECT_EQ(s.MangroveAccr, 4.5);
    EXPECT_EQ(s.TSwampAccr, 4.6);
    EXPECT_EQ(s.SwampAccr, 4.7);
    EXPECT_EQ(s.IFM2RFM_Collapse, 0.05);
    EXPECT_EQ(s.RFM2TF_Collapse, 0.06);
    EXPECT_EQ(s.Fixed_TF_Beach_Sed, 0.7);
    EXPECT_TRUE(s.Use_Preprocessor);
    EXPECT_FALSE(s.USE_Wave_Erosion);
    EXPECT_EQ(s.WE_Alpha, 0.03);
    EXPECT_TRUE(s.WE_Has_Bathymetry);
    EXPECT_EQ(s.WE_Avg_Shallow_Depth, 2.25);
    EXPECT_EQ(s.UseAccrModel, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(s.MaxAccr, (std::array<double, 4>{10, 11, 12, 13}));
    EXPECT_EQ(s.MinAccr, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.AccrA, (std::array<double, 4>{-0.5, -1.5, -2.5, -3.5}));
    EXPECT_EQ(s.AccrB, (std::array<double, 4>{0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(s.AccrC, (std::array<double, 4>{0, 3, 6, 9}));
    EXPECT_EQ(s.AccrD, (std::array<double, 4>{5.5, 5.5, 5.5, 5.5}));
    EXPECT_EQ(s.AccrNotes, (std::array<std::string, 4>{"note 0", "note 1", "note 2", "note 3"}));
    // Run-time fields are not in the file.
    EXPECT_EQ(s.AccRescaled, (std::array<bool, 4>{}));
    EXPECT_EQ(s.MHHW, 0.0);
    EXPECT_EQ(s.DeltaT, 0);
}

// 6.965 and 6.9905 sit exactly on the thresholds, where a >= in the loader would show. Three
// versions times two forms give six runs.
INSTANTIATE_TEST_SUITE_P(Versions, SubSiteVersions,
                         ::testing::Combine(::testing::Values(VersionCase{6.965, false, false},
                                                              VersionCase{6.9905, false, true},
                                                              VersionCase{6.991, true, true}),
                                            ::testing::Bool()));

// Loading a file of the current version and storing it again gives the file back.
TEST(SubSiteFile, CurrentVersionFixtureStoresBackIdentically)
{
    TempDir dir;
    // The default options describe the current version. An item added to the storing code needs
    // its counterpart in the fixture, or the comparison of whole files fails.
    const FixtureOptions o;
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        TSubSite s;
        if (text) {
            const std::string file = test::StoreText(dir, [&](TStream*) { WriteSubSiteFixture(o); });
            EXPECT_TRUE(test::LoadText(dir, file, [&](TStream* ts) { s.Load(VersionNum, ts); }));
            EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { TSite::StoreSubSite(ts, s); }), file);
        } else {
            const auto file = test::StoreBinary([&](TStream*) { WriteSubSiteFixture(o); });
            EXPECT_EQ(test::LoadBinary(file, [&](TStream* ts) { s.Load(VersionNum, ts); }), 0);
            EXPECT_EQ(test::StoreBinary([&](TStream* ts) { TSite::StoreSubSite(ts, s); }), file);
        }
    }
}

TEST(SubSiteFile, NewSubSiteTextLines)
{
    TempDir dir;
    const TSubSite s;
    const auto lines = test::TextLines(test::StoreText(dir, [&](TStream* ts) { s.Store(ts); }));
    // One line for the point count, 36 single items and 4 models of 8 items: 69 lines. With no
    // points, lines[k] is the k-th item after the count, so the first model starts at 37 and its
    // notes are at 44.
    ASSERT_EQ(lines.size(), 1u + 36u + 4u * 8u);
    EXPECT_EQ(lines[0], "Poly.NumPts:0");
    EXPECT_EQ(lines[1], "Description:");
    EXPECT_EQ(lines[4], "Direction_Offshore:Easterly");
    // A real that is not negative has a blank where the minus sign would go; integers and words
    // follow the colon directly.
    EXPECT_EQ(lines[15], "MarshErosion: 0.00000000000000E+0000");
    EXPECT_EQ(lines[16], "MarshErodeFetch: 0.00000000000000E+0000");
    EXPECT_EQ(lines[17], "SwampErosion: 0.00000000000000E+0000");
    EXPECT_EQ(lines[33], "WE_Avg_Shallow_Depth: 1.00000000000000E+0000");
    EXPECT_EQ(lines[34], "LagoonType:0");
    EXPECT_EQ(lines[37], "UseAccrModel[i]:FALSE");
    EXPECT_EQ(lines[44], "AccrNotes[i]:");
}

TEST(SubSiteFile, OffshoreDirectionInTextForm)
{
    struct Case {
        const char* text;
        WaveDirection expected;
    };
    // Upper or lower case does not matter. The cases that start with something other than e, n or
    // s all give Westerly, among them "x" and " north" with its blank. The editor cell differs:
    // there "x" becomes East.
    const Case cases[] = {
        {"Easterly", WaveDirection::Easterly}, {"east", WaveDirection::Easterly},
        {"north", WaveDirection::Northerly},   {"Northerly", WaveDirection::Northerly},
        {"s", WaveDirection::Southerly},       {"Southerly", WaveDirection::Southerly},
        {"west", WaveDirection::Westerly},     {"W", WaveDirection::Westerly},
        {"x", WaveDirection::Westerly},        {" north", WaveDirection::Westerly},  // the first letter decides
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FixtureOptions o;
        o.direction = c.text;
        TSubSite s;
        test::LoadText(dir, test::StoreText(dir, [&](TStream*) { WriteSubSiteFixture(o); }),
                       [&](TStream* ts) { s.Load(VersionNum, ts); });
        EXPECT_EQ(s.Direction_OffShore, c.expected);
    }
}

TEST(SubSiteFile, InvalidOrdinalsFailNamingTheItem)
{
    TempDir dir;
    struct Case {
        bool text;
        FixtureOptions o;
        const char* message;
    };
    // An empty word has no first letter to decide by, so it is an error, while an unknown word is
    // not.
    FixtureOptions emptyDirection;
    emptyDirection.direction = "";
    FixtureOptions badByte;
    badByte.directionByte = 4;
    FixtureOptions badLagoon;
    badLagoon.lagoonType = 5;
    FixtureOptions negativeLagoon;
    negativeLagoon.lagoonType = -1;
    const Case cases[] = {
        // The polygon of three points takes lines 1 to 7, so item k of the
        // subsite form is on line k + 6.
        {true, emptyDirection, "Error reading \"Direction_Offshore\": the direction is empty, Line 11"},
        {false, badByte, "Error reading \"Direction_Offshore\": 4 is not a valid direction (0 to 3), Input File Corrupted"},
        {true, badLagoon, "Error reading \"LagoonType\": 5 is not a valid value (0 to 4), Line 41"},
        {false, negativeLagoon, "Error reading \"LagoonType\": -1 is not a valid value (0 to 4), Input File Corrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TSubSite s;
        // The fixture's description comes before the faulty items. If Load wrote into the subsite
        // as it read, "Marsh north" would replace "kept" although the load failed.
        s.Description = "kept";
        try {
            if (c.text)
                test::LoadText(dir, test::StoreText(dir, [&](TStream*) { WriteSubSiteFixture(c.o); }),
                               [&](TStream* ts) { s.Load(VersionNum, ts); });
            else
                test::LoadBinary(test::StoreBinary([&](TStream*) { WriteSubSiteFixture(c.o); }),
                                 [&](TStream* ts) { s.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(s.Description, "kept");
    }
}

TEST(SubSiteFile, DescriptionsOver100CharactersReadBackEmptyAndAreNeverWritten)
{
    TempDir dir;
    const std::string hundred(100, 'a');
    // 'é' is one character in two UTF-8 bytes: characters count, not bytes.
    std::string accented;
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
    struct Case {
        std::string written;  // by a file of another origin
        std::string read;
    };
    // One character over the limit empties the description on reading instead of cutting it,
    // whereas storing, further down, cuts it to 100.
    const Case cases[] = {{hundred, hundred}, {hundred + "b", ""}, {accented, accented}, {accented + "e", ""}};
    for (bool text : {false, true}) {
        for (const auto& c : cases) {
            FixtureOptions o;
            o.description = c.written;
            TSubSite s;
            if (text)
                test::LoadText(dir, test::StoreText(dir, [&](TStream*) { WriteSubSiteFixture(o); }),
                               [&](TStream* ts) { s.Load(VersionNum, ts); });
            else
                test::LoadBinary(test::StoreBinary([&](TStream*) { WriteSubSiteFixture(o); }),
                                 [&](TStream* ts) { s.Load(VersionNum, ts); });
            EXPECT_EQ(s.Description, c.read);
        }
    }

    // The program writes at most 100 characters, so a long name survives cut.
    TSubSite s;
    s.Description = std::string(150, 'x');
    const auto lines = test::TextLines(test::StoreText(dir, [&](TStream* ts) { s.Store(ts); }));
    EXPECT_EQ(lines[1], "Description:" + std::string(100, 'x'));
    TSubSite back;
    test::LoadBinary(test::StoreBinary([&](TStream* ts) { s.Store(ts); }),
                     [&](TStream* ts) { back.Load(VersionNum, ts); });
    EXPECT_EQ(back.Description, std::string(100, 'x'));
    // A character outside the 16-bit range takes two code units and is not split.
    s.Description = std::string(99, 'x') + "\xF0\x9F\x8C\x8A";
    test::LoadBinary(test::StoreBinary([&](TStream* ts) { s.Store(ts); }),
                     [&](TStream* ts) { back.Load(VersionNum, ts); });
    // The count is in 16-bit units: 99 + 2 = 101, one too many. Keeping unit 100 would leave half
    // of a pair, so the whole character goes and 99 remain.
    EXPECT_EQ(back.Description, std::string(99, 'x'));
}

// ---------------------------------------------------------------------------
// Create and CreateWith

TEST(SubSite, CreateAndCreateWith)
{
    const TSubSite fresh;
    ASSERT_TRUE(fresh.SavePoly);
    EXPECT_EQ(fresh.SavePoly->NumPts(), 0);
    EXPECT_FALSE(fresh.ScalePoly);
    EXPECT_EQ(fresh.WE_Avg_Shallow_Depth, 1.0);
    EXPECT_EQ(fresh.MarshErodeFetch, 0.0);
    EXPECT_EQ(fresh.Direction_OffShore, WaveDirection::Easterly);
    EXPECT_EQ(fresh.LagoonType, TLagoonType::LtNone);

    TSubSite g;
    g.SavePoly->SetPoints({{1, 1}, {2, 2}, {1, 3}});
    // Both pointers share one polygon here, so a plain member-wise copy would leave the new
    // subsite tied to the polygon of g.
    g.ScalePoly = g.SavePoly;
    g.Description = "Global";
    g.NWI_Photo_Date = 2010;
    g.Direction_OffShore = WaveDirection::Southerly;
    g.InundElev = {1, 2, 3, 4, 5};
    g.Fixed_TF_Beach_Sed = 0.4;
    g.WE_Avg_Shallow_Depth = 3;
    g.LagoonType = TLagoonType::LtDrainage;
    g.LBeta = 0.2;
    g.AccRescaled[1] = true;
    g.RAccrC[2] = 8;
    g.AccrNotes[3] = "n";
    g.MHHW = 1;
    g.MLLW = -1;
    g.Norm = 2;
    g.SLRise = 3;
    g.OldSL = 4;
    g.NewSL = 5;
    g.T0SLR = 6;
    g.DeltaT = 7;

    // CreateWith copies the parameters but gives the result its own empty polygon, no scaled
    // polygon and zero tide and sea-level values. The first check compares pointers: a shared
    // polygon would let a change to one subsite alter the other.
    const TSubSite c = TSubSite::CreateWith(g);
    EXPECT_NE(c.SavePoly, g.SavePoly);
    EXPECT_EQ(c.SavePoly->NumPts(), 0);
    EXPECT_FALSE(c.ScalePoly);
    EXPECT_EQ(c.Description, "Global");
    EXPECT_EQ(c.NWI_Photo_Date, 2010);
    EXPECT_EQ(c.Direction_OffShore, WaveDirection::Southerly);
    EXPECT_EQ(c.InundElev, g.InundElev);
    EXPECT_EQ(c.Fixed_TF_Beach_Sed, 0.4);
    EXPECT_EQ(c.WE_Avg_Shallow_Depth, 3.0);
    EXPECT_EQ(c.LagoonType, TLagoonType::LtDrainage);
    EXPECT_EQ(c.LBeta, 0.2);
    // The rescaled accretion flags and coefficients are copied, unlike the run's tide and
    // sea-level values; a load, in contrast, clears them.
    EXPECT_TRUE(c.AccRescaled[1]);
    EXPECT_EQ(c.RAccrC[2], 8.0);
    EXPECT_EQ(c.AccrNotes[3], "n");
    for (double v : {c.MHHW, c.MLLW, c.Norm, c.SLRise, c.OldSL, c.NewSL, c.T0SLR}) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(c.DeltaT, 0);
}

// ---------------------------------------------------------------------------
// The site

TPolygon Square(int32_t x0, int32_t y0, int32_t size)
{
    TPolygon p;
    // The corners run along x first, then along y and back. The far corner is x0 + size, so
    // Square(5, 5, 10) reaches 15 in both directions.
    p.SetPoints({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
    return p;
}

std::vector<std::string> SubSiteNames(const TSite& site)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < site.NSubSites(); ++i) names.push_back(site.SubSite(i).Description);
    return names;
}

TEST(Site, AddAndDeleteNameByNumber)
{
    TSite site;
    site.GlobalSite.GTideRange = 1.5;
    for (int i = 0; i < 3; ++i) site.AddSubSite();
    EXPECT_EQ(SubSiteNames(site), (std::vector<std::string>{"SubSite 1", "SubSite 2", "SubSite 3"}));
    EXPECT_EQ(site.SubSite(2).GTideRange, 1.5);  // a copy of the global parameters
    EXPECT_NE(site.SubSite(0).SavePoly, site.SubSite(1).SavePoly);

    // Kept to show that deleting and adding leave the other objects where they are: a pointer to
    // one stays valid while its index drops from 1 to 0.
    TSubSite* second = &site.SubSite(1);
    site.DelSubSite(0);
    // The name is the count after adding, not a running number: two subsites are left, so the new
    // one becomes a second "SubSite 3". Names therefore do not identify a subsite.
    site.AddSubSite();
    EXPECT_EQ(SubSiteNames(site), (std::vector<std::string>{"SubSite 2", "SubSite 3", "SubSite 3"}));
    EXPECT_EQ(&site.SubSite(0), second);  // the others keep their addresses
    EXPECT_THROW(site.DelSubSite(3), RangeError);
    EXPECT_THROW(site.DelSubSite(-1), RangeError);
    EXPECT_THROW(site.SubSite(3), RangeError);

    for (int i = 0; i < 3; ++i) site.AddOutputSite();
    site.DelOutputSite(1);
    site.AddOutputSite();
    ASSERT_EQ(site.NOutputSites(), 3);
    EXPECT_EQ(site.OutputSite(0).Description, "OutputSite 1");
    EXPECT_EQ(site.OutputSite(1).Description, "OutputSite 3");
    EXPECT_EQ(site.OutputSite(2).Description, "OutputSite 3");
    const TOutputSite2& added = site.OutputSite(2);
    EXPECT_FALSE(added.UsePolygon);
    EXPECT_FALSE(added.SavePoly);
    EXPECT_FALSE(added.ScalePoly);
    EXPECT_EQ(added.SaveRec, (TRectangle{-99, -99, -99, -99}));
    EXPECT_THROW(site.DelOutputSite(3), RangeError);
}

TEST(Site, DeletingAnOutputSiteWhosePolygonsAreOneObjectReleasesItOnce)
{
    TSite site;
    TOutputSite2& o = site.AddOutputSite();
    o.UsePolygon = true;
    o.SavePoly = std::make_shared<TPolygon>(Square(0, 0, 4));
    o.ScalePoly = o.SavePoly;
    // A weak pointer does not keep the polygon alive, so it expires once both members of the
    // output site have let go. The reference o dangles after the deletion and must not be used.
    std::weak_ptr<TPolygon> watch = o.SavePoly;
    site.DelOutputSite(0);
    EXPECT_TRUE(watch.expired());
}

class SiteWithSubSites : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) site.AddSubSite();
        // Subsite 1 far away; subsites 2 and 3 overlap on columns 5..10, rows 5..10.
        site.SubSite(0).SavePoly = std::make_shared<TPolygon>(Square(100, 100, 10));
        site.SubSite(1).SavePoly = std::make_shared<TPolygon>(Square(0, 0, 10));
        site.SubSite(2).SavePoly = std::make_shared<TPolygon>(Square(5, 5, 10));
        // The lookup goes by ScalePoly, the polygon on the run grid, so it must be set; here it is
        // the saved polygon itself.
        for (int i = 0; i < 3; ++i) site.SubSite(i).ScalePoly = site.SubSite(i).SavePoly;
    }
    TSite site;
};

TEST_F(SiteWithSubSites, HigherNumberWinsWhereSubSitesOverlap)
{
    struct Case {
        int32_t x, y, subsite;
    };
    // The result counts from 1, with 0 for the global subsite where no polygon holds the cell. (7,
    // 7) lies in the squares of subsites 2 and 3 and gives 3.
    const Case cases[] = {{7, 7, 3}, {2, 2, 2}, {12, 12, 3}, {105, 105, 1}, {50, 50, 0}, {-1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(site.GetSubSiteNum(c.x, c.y), c.subsite);
        const TSubSite& expected = c.subsite == 0 ? site.GlobalSite : site.SubSite(c.subsite - 1);
        EXPECT_EQ(&site.GetSubSite(c.x, c.y), &expected);
    }
}

TEST_F(SiteWithSubSites, CachedLookup)
{
    CompressedCell cell;
    ASSERT_EQ(cell.SubsiteIndex, -9999);
    EXPECT_EQ(site.GetSubSiteNum(7, 7, cell), 3);
    EXPECT_EQ(cell.SubsiteIndex, 3);

    // A cached number is taken without a polygon test.
    CompressedCell global;
    global.SubsiteIndex = 0;
    // 0 is a valid cached answer, not an empty cache: the global subsite comes back although (7,
    // 7) lies in subsite 3. A cached number can therefore outlive a change of polygons or
    // numbering until the index is reset.
    EXPECT_EQ(&site.GetSubSite(7, 7, global), &site.GlobalSite);
    EXPECT_EQ(global.SubsiteIndex, 0);
    CompressedCell one;
    one.SubsiteIndex = 1;
    EXPECT_EQ(&site.GetSubSite(7, 7, one), &site.SubSite(0));

    // A number that names no subsite of the site is searched again.
    for (int16_t stale : {int16_t{4}, int16_t{-1}, int16_t{32767}}) {
        CompressedCell c;
        c.SubsiteIndex = stale;
        EXPECT_EQ(&site.GetSubSite(2, 2, c), &site.SubSite(1));
        EXPECT_EQ(c.SubsiteIndex, 2);
    }

    // A subsite that the grid scaling has not reached yet holds no cell.
    site.SubSite(2).ScalePoly.reset();
    EXPECT_EQ(site.GetSubSiteNum(7, 7), 2);
}

TEST(Site, OutputSiteRectanglesAndPolygons)
{
    TSite site;
    TOutputSite2& rect = site.AddOutputSite();
    // The corners are given with x from 10 down to 2, so the lookup has to order them first. Both
    // edges belong to the rectangle: x 2 to 10 and y 5 to 8.
    rect.ScaleRec = {10, 5, 2, 8};
    struct Case {
        int32_t x, y;
        bool in;
    };
    const Case rectCases[] = {{2, 5, true},  {10, 8, true},  {10, 5, true}, {2, 8, true},  {6, 6, true},
                              {1, 6, false}, {11, 6, false}, {6, 4, false}, {6, 9, false}};
    for (const auto& c : rectCases) EXPECT_EQ(site.InOutSite(c.x, c.y, 1), c.in) << c.x << "," << c.y;

    site.AddOutputSite();  // never drawn
    EXPECT_TRUE(site.InOutSite(-99, -99, 2));
    EXPECT_FALSE(site.InOutSite(0, 0, 2));

    TOutputSite2& poly = site.AddOutputSite();
    poly.UsePolygon = true;
    poly.SavePoly = std::make_shared<TPolygon>(Square(0, 0, 10));
    EXPECT_FALSE(site.InOutSite(5, 5, 3));  // not scaled yet: no run-grid polygon
    poly.ScalePoly = poly.SavePoly;
    EXPECT_TRUE(site.InOutSite(5, 5, 3));
    EXPECT_TRUE(site.InOutSite(5, 0, 3));    // X column 5, Y row 0: the near edge
    EXPECT_FALSE(site.InOutSite(0, 5, 3));   // X column 0: a vertical edge

    // Output sites count from 1 here, and 0 has no meaning as it has for subsites, so it throws.
    EXPECT_THROW(site.InOutSite(0, 0, 0), RangeError);
    EXPECT_THROW(site.InOutSite(0, 0, 4), RangeError);
}

TEST(Site, T0AndTideLevels)
{
    TSite site;
    site.GlobalSite.NWI_Photo_Date = 2004;
    site.GlobalSite.GTideRange = 1.5;
    site.AddSubSite().NWI_Photo_Date = 2006;
    TSubSite& s2 = site.AddSubSite();
    s2.NWI_Photo_Date = 2001;
    s2.GTideRange = -0.5;
    // T0 is the latest photo date of the global subsite and the subsites: the largest of 2004,
    // 2006 and 2001.
    EXPECT_EQ(site.T0(), 2006);
    site.InitElevVars();
    // High and low water lie half the tide range above and below zero: 1.5 / 2 = 0.75. A negative
    // range is not corrected, so -0.5 puts MHHW at -0.25, below MLLW at 0.25.
    EXPECT_EQ(site.GlobalSite.MHHW, 0.75);
    EXPECT_EQ(site.GlobalSite.MLLW, -0.75);
    EXPECT_EQ(site.SubSite(0).MHHW, 0.75);  // copied from the global tide range
    EXPECT_EQ(site.SubSite(1).MHHW, -0.25);
    EXPECT_EQ(site.SubSite(1).MLLW, 0.25);

    TSite empty;
    empty.GlobalSite.NWI_Photo_Date = 1999;
    EXPECT_EQ(empty.T0(), 1999);
}

// ---------------------------------------------------------------------------
// The site's file form

void FillSite(TSite& site)
{
    // Gives the file tests one of each kind: a subsite with points and one without, an output
    // rectangle and an output polygon. The line positions and counts in TextRoundTrip depend on
    // these points and names.
    site.ReadRows = 120;
    site.ReadCols = 95;
    site.LLXCorner = -1234.5;
    site.LLYCorner = 4567890.125;
    site.ReadScale = 30;
    site.GlobalSite.Description = "Global";
    site.GlobalSite.NWI_Photo_Date = 2002;
    site.GlobalSite.GTideRange = 1.1;
    site.GlobalSite.MarshErodeFetch = 9;
    TSubSite& a = site.AddSubSite();
    a.SavePoly->SetPoints({{1, 1}, {9, 1}, {9, 9}});
    a.Direction_OffShore = WaveDirection::Westerly;
    a.LagoonType = TLagoonType::LtOpenTidal;
    // The text form puts a colon between label and value, so a colon inside the note shows whether
    // the line is split at the first one.
    a.AccrNotes[2] = "Notes, with: colons";
    a.AccrA[1] = 1.0 / 3.0;  // more digits than the text form keeps
    TSubSite& b = site.AddSubSite();
    b.Direction_OffShore = WaveDirection::Northerly;
    b.InundElev[4] = 2.75;
    TOutputSite2& r = site.AddOutputSite();
    r.SaveRec = {3, 4, 50, 60};
    TOutputSite2& p = site.AddOutputSite();
    p.UsePolygon = true;
    p.SavePoly = std::make_shared<TPolygon>(Square(2, 2, 6));
    p.Description = "Polygon site";
}

// Serves as the equality check for whole sites: two sites count as equal when their stored bytes
// are. Run-time fields are not stored and need checks of their own.
std::vector<uint8_t> SiteBytes(const TSite& site)
{
    return test::StoreBinary([&](TStream* ts) { site.Store(ts); });
}

TEST(SiteFile, SubSiteBinaryFormHoldsTheDirectionAsOneByte)
{
    TSubSite s;
    s.Direction_OffShore = WaveDirection::Westerly;
    const auto bytes = test::StoreBinary([&](TStream* ts) { s.Store(ts); });
    // count 4, empty description 4, two dates 8, the direction 1, 24 doubles,
    // two flags and a double, a flag and a double, the lagoon type 4 and two
    // doubles, then four models of a flag, six doubles and an empty note.
    EXPECT_EQ(bytes.size(), 4u + 4 + 8 + 1 + 24 * 8 + 2 + 8 + 1 + 8 + 4 + 16 + 4 * (1 + 48 + 4));
    // Offset 16 follows the point count (4), the empty description (4) and the dates (8). Byte 17
    // then already belongs to Historic_trend, which is 0.
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[17], 0);
}

TEST(SiteFile, BinaryRoundTripIsBitForBit)
{
    TSite site;
    FillSite(site);
    const auto bytes = SiteBytes(site);
    TSite back;
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts); }), 0);
    EXPECT_EQ(SiteBytes(back), bytes);

    ASSERT_EQ(back.NSubSites(), 2);
    EXPECT_EQ(back.SubSite(0).AccrA[1], 1.0 / 3.0);
    EXPECT_EQ(back.SubSite(0).Direction_OffShore, WaveDirection::Westerly);
    EXPECT_EQ(back.SubSite(0).LagoonType, TLagoonType::LtOpenTidal);
    EXPECT_EQ(back.SubSite(0).SavePoly->NumPts(), 3);
    EXPECT_EQ(back.SubSite(1).InundElev[4], 2.75);
    ASSERT_EQ(back.NOutputSites(), 2);
    EXPECT_FALSE(back.OutputSite(0).UsePolygon);
    EXPECT_FALSE(back.OutputSite(0).SavePoly);
    EXPECT_EQ(back.OutputSite(0).SaveRec, (TRectangle{3, 4, 50, 60}));
    EXPECT_EQ(back.OutputSite(0).Description, "OutputSite 1");
    ASSERT_TRUE(back.OutputSite(1).SavePoly);
    EXPECT_EQ(*back.OutputSite(1).SavePoly, Square(2, 2, 6));
    // The scaled polygon is not in the file, so after a load the site has to be scaled again
    // before a lookup can hit it.
    EXPECT_FALSE(back.OutputSite(1).ScalePoly);
    EXPECT_EQ(back.GlobalSite.Description, "Global");
    EXPECT_EQ(back.LLYCorner, 4567890.125);

    // The loading constructor reads the same.
    std::unique_ptr<TSite> constructed;
    test::LoadBinary(bytes, [&](TStream* ts) { constructed = std::make_unique<TSite>(VersionNum, ts); });
    EXPECT_EQ(SiteBytes(*constructed), bytes);
}

TEST(SiteFile, TextRoundTrip)
{
    TempDir dir;
    TSite site;
    FillSite(site);
    const std::string text = test::StoreText(dir, [&](TStream* ts) { site.Store(ts); });
    const auto lines = test::TextLines(text);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"Rows:120", "Cols:95", "LLXCorner:-1.23450000000000E+0003",
                                              "LLYCorner: 4.56789012500000E+0006", "Scale: 3.00000000000000E+0001",
                                              "NSubSites:2", "Poly.NumPts:3"}));
    const size_t subsiteLines = 1 + 36 + 32;
    // The head has 6 lines, the triangle of the first subsite 3 * 2 and each subsite 69, so the
    // output sites start at index 6 + 6 + 138 = 150.
    const size_t out = 6 + 3 * 2 + 2 * subsiteLines;  // the head, the points, two subsites
    const std::vector<std::string> outputs(lines.begin() + static_cast<long>(out),
                                           lines.begin() + static_cast<long>(out + 18));
    EXPECT_EQ(outputs, (std::vector<std::string>{
                           "NOutputSites:2", "UsePolygon:FALSE", "X1:3", "Y1:4", "X2:50", "Y2:60",
                           "Description:OutputSite 1", "UsePolygon:TRUE", "Poly.NumPts:4", "TPoints[i-1].x:2",
                           "TPoints[i-1].y:2", "TPoints[i-1].x:8", "TPoints[i-1].y:2", "TPoints[i-1].x:8",
                           "TPoints[i-1].y:8", "TPoints[i-1].x:2", "TPoints[i-1].y:8", "X1:-99"}));
    // The 18 lines compared end with X1 of the polygon site; its Y1, X2, Y2 and description are
    // the 4 more. With the global subsite, whose polygon is empty, that makes 150 + 18 + 4 + 69 =
    // 241.
    EXPECT_EQ(lines.size(), out + 18 + 4 + subsiteLines);
    EXPECT_EQ(lines[out + 22], "Poly.NumPts:0");  // the global subsite comes last
    EXPECT_EQ(lines[out + 23], "Description:Global");

    TSite back;
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    // The text is stable after one trip although 1/3 loses digits: the 15-digit value read back
    // prints as the same 15 digits.
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back.Store(ts); }), text);
    EXPECT_EQ(back.SubSite(0).AccrA[1], 0.333333333333333);  // 15 digits in text form
    EXPECT_EQ(back.SubSite(0).AccrNotes[2], "Notes, with: colons");
    EXPECT_EQ(back.SubSite(1).Direction_OffShore, WaveDirection::Northerly);
}

TEST(SiteFile, PolygonSiteWithoutAPolygonIsStoredWithAnEmptyOne)
{
    TSite site;
    site.AddOutputSite().UsePolygon = true;  // flagged, never drawn
    const auto bytes = SiteBytes(site);
    TSite back;
    test::LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts); });
    // Storing treats a missing polygon as one with no points, so loading makes an empty object
    // where there was a null pointer, and the next store gives the same bytes.
    ASSERT_TRUE(back.OutputSite(0).SavePoly);
    EXPECT_EQ(back.OutputSite(0).SavePoly->NumPts(), 0);
    EXPECT_EQ(SiteBytes(back), bytes);
}

TEST(SiteFile, RestoringASnapshotKeepsTheObjectsInPlace)
{
    TSite site;
    FillSite(site);
    site.RunRows = 60;
    site.RunScale = 60;
    const auto snapshot = SiteBytes(site);
    TSubSite* first = &site.SubSite(0);
    TSubSite* second = &site.SubSite(1);
    TSubSite* global = &site.GlobalSite;

    // What a run changes: scaling, clamping, sea level, rescaled accretion.
    for (int32_t i = 0; i < 2; ++i) site.SubSite(i).ScalePoly = site.SubSite(i).SavePoly;
    // ScalePoly now shares this object, so both polygons of the subsite change. Restoring must
    // bring back the old point and drop the scaled polygon.
    site.SubSite(0).SavePoly->SetPoint(0, {0, 0});
    site.InitElevVars();
    site.SubSite(1).NewSL = 0.4;
    site.SubSite(1).AccRescaled[2] = true;
    site.SubSite(1).RAccrA[2] = 5;
    site.GlobalSite.DeltaT = 5;
    site.OutputSite(1).ScalePoly = site.OutputSite(1).SavePoly;
    site.OutputSite(0).ScaleRec = {1, 2, 3, 4};
    site.SubSite(0).Description = "renamed";

    test::LoadBinary(snapshot, [&](TStream* ts) { site.Load(VersionNum, ts); });
    EXPECT_EQ(SiteBytes(site), snapshot);
    // Load fills the existing subsites instead of replacing them, so pointers held across a
    // restore stay good.
    EXPECT_EQ(&site.SubSite(0), first);
    EXPECT_EQ(&site.SubSite(1), second);
    EXPECT_EQ(&site.GlobalSite, global);
    EXPECT_EQ(site.SubSite(0).Description, "SubSite 1");
    EXPECT_EQ(site.SubSite(0).SavePoly->Point(0), (TPoint{1, 1}));
    // Loading also resets these run-time fields, though the file says nothing about them. Without
    // that, a second run would begin with the sea level and accretion state of the first.
    EXPECT_FALSE(site.SubSite(0).ScalePoly);
    EXPECT_EQ(site.SubSite(0).MHHW, 0.0);
    EXPECT_EQ(site.SubSite(1).NewSL, 0.0);
    EXPECT_FALSE(site.SubSite(1).AccRescaled[2]);
    EXPECT_EQ(site.SubSite(1).RAccrA[2], 0.0);
    EXPECT_EQ(site.GlobalSite.DeltaT, 0);
    EXPECT_FALSE(site.OutputSite(1).ScalePoly);
    EXPECT_EQ(site.OutputSite(0).ScaleRec, (TRectangle{}));
    // The run grid is not stored and stays.
    EXPECT_EQ(site.RunRows, 60);
    EXPECT_EQ(site.RunScale, 60.0);

    // Subsites added after the snapshot go; those deleted come back; the rest stay.
    site.AddSubSite();
    test::LoadBinary(snapshot, [&](TStream* ts) { site.Load(VersionNum, ts); });
    EXPECT_EQ(site.NSubSites(), 2);
    EXPECT_EQ(&site.SubSite(1), second);
    // After this deletion the pointer second dangles, so the checks that follow compare only first
    // by address; the missing subsite is built anew from the file.
    site.DelSubSite(1);
    test::LoadBinary(snapshot, [&](TStream* ts) { site.Load(VersionNum, ts); });
    ASSERT_EQ(site.NSubSites(), 2);
    EXPECT_EQ(&site.SubSite(0), first);
    EXPECT_EQ(site.SubSite(1).InundElev[4], 2.75);
    EXPECT_EQ(SiteBytes(site), snapshot);
}

TEST(SiteFile, AFailedLoadLeavesTheSiteAsItWas)
{
    TSite full;
    FillSite(full);
    const auto other = SiteBytes(full);
    TSite site;
    site.ReadRows = 7;
    site.AddSubSite().Description = "mine";
    site.AddOutputSite();
    site.GlobalSite.Description = "my global";
    const auto before = SiteBytes(site);
    TSubSite* mine = &site.SubSite(0);

    // Every truncation of a valid file fails somewhere inside it.
    for (size_t cut = 0; cut < other.size(); cut += 13) {
        const std::vector<uint8_t> truncated(other.begin(), other.begin() + static_cast<long>(cut));
        // The same site is used for all cuts, from an empty file upward in steps of 13 bytes, so
        // it has to survive each failure whole. Load must therefore finish reading before it
        // changes the site.
        EXPECT_THROW(test::LoadBinary(truncated, [&](TStream* ts) { site.Load(VersionNum, ts); }), QuelmError)
            << cut;
        ASSERT_EQ(SiteBytes(site), before) << cut;
        ASSERT_EQ(&site.SubSite(0), mine);
    }
}

TEST(SiteFile, CorruptCountsFailNamingTheItem)
{
    auto bytesWithCount = [](int32_t nSub) {
        // The file ends with the count, so no bytes are left for a subsite and even a count of 1
        // is too large.
        return test::StoreBinary([&](TStream*) {
            TSWrite("Rows", 1);
            TSWrite("Cols", 1);
            TSWrite("LLXCorner", 0.0);
            TSWrite("LLYCorner", 0.0);
            TSWrite("Scale", 1.0);
            TSWrite("NSubSites", nSub);
        });
    };
    struct Case {
        int32_t count;
        const char* message;
    };
    // A count has to be checked against what is left before storage is reserved for it; INT32_MAX
    // would otherwise ask for a huge allocation.
    const Case cases[] = {
        {INT32_MAX, "Error reading \"NSubSites\": the count 2147483647 is more than the file holds, Input File Corrupted"},
        {-2, "Error reading \"NSubSites\": the count -2 is negative, Input File Corrupted"},
        {1, "Error reading \"NSubSites\": the count 1 is more than the file holds, Input File Corrupted"},
    };
    for (const auto& c : cases) {
        TSite site;
        try {
            test::LoadBinary(bytesWithCount(c.count), [&](TStream* ts) { site.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }

    TempDir dir;
    TSite site;
    try {
        test::LoadText(dir, "Rows:1\r\nCols:1\r\nLLXCorner:0\r\nLLYCorner:0\r\nScale:1\r\nNSubSites:40000\r\n",
                       [&](TStream* ts) { site.Load(VersionNum, ts); });
        ADD_FAILURE() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Error reading \"NSubSites\": more than 32767 subsites, Line 6");
    }
}

}  // namespace
}  // namespace quelm

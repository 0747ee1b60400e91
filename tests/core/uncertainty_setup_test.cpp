/*
 * Checks that an uncertainty set-up survives being stored and loaded in binary and text form, that
 * blocks in older layouts are brought to today's numbering and defaults, and that bad numbers are
 * refused. Store and the loading constructor work on the stream that an ItemStreamScope has made
 * current, so a round trip opens one scope to write, ends it, and opens another to read. The
 * version given to the constructor decides which items it expects, and ending exactly at the end
 * of the stream shows that the layout was followed. The last tests cover the scaling checks and
 * the binding to a model.
 */
#include "core/uncertainty_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/recording_messages.h"
#include "support/uncert_site.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::UncertSite;
using test::TempDir;

// Compares the bytes, so that 0 and -0 differ and a NaN equals its own copy, which == would judge
// the other way round.
bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every stored field of a distribution, bit for bit.
void ExpectSameDist(const TInputDist& a, const TInputDist& b)
{
    EXPECT_EQ(a.DName, b.DName);
    EXPECT_EQ(a.Notes, b.Notes);
    EXPECT_EQ(a.IDNum, b.IDNum);
    EXPECT_EQ(a.AllSubSites, b.AllSubSites);
    EXPECT_EQ(a.SubSiteNum, b.SubSiteNum);
    EXPECT_EQ(a.DistType, b.DistType);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(SameDouble(a.Parm[i], b.Parm[i])) << i << ": " << a.Parm[i] << " " << b.Parm[i];
    EXPECT_EQ(a.DisplayCDF, b.DisplayCDF);
    // This flag is not among the stored items; the load has to derive it from IDNum, so comparing
    // it checks that step.
    EXPECT_EQ(a.IsSubSiteParameter, b.IsSubSiteParameter);
}

void ExpectSameSetup(const TQUELM_Uncertainty& a, const TQUELM_Uncertainty& b)
{
    // The counts are asserted because the loop indexes both lists by the count of the first. A
    // failed assertion leaves just this helper, not the calling test.
    ASSERT_EQ(a.NumDists(), b.NumDists());
    for (int i = 0; i < a.NumDists(); ++i) ExpectSameDist(*a.DistArray[i], *b.DistArray[i]);
    ASSERT_EQ(a.NumSens(), b.NumSens());
    for (int i = 0; i < a.NumSens(); ++i) ExpectSameDist(*a.SensArray[i], *b.SensArray[i]);
    EXPECT_EQ(a.PctToVary, b.PctToVary);
    EXPECT_EQ(a.Seed, b.Seed);
    EXPECT_EQ(a.Iterations, b.Iterations);
    EXPECT_EQ(a.GIS_Start_Num, b.GIS_Start_Num);
    EXPECT_EQ(a.UseSeed, b.UseSeed);
    EXPECT_EQ(a.UseSEGTSlope, b.UseSEGTSlope);
    EXPECT_TRUE(SameDouble(a.SEGTSlope, b.SEGTSlope));
}

// The state of a run in progress must not travel with the set-up. FullSetup fills these fields on
// purpose, so a load that picked them up from the stream would fail here.
void ExpectFreshRunState(const TQUELM_Uncertainty& u)
{
    EXPECT_EQ(u.UncSens_Iter, 0);
    EXPECT_EQ(u.UncSens_Row, 0);
    EXPECT_EQ(u.NMapIter, 0);
    EXPECT_FALSE(u.SensPlusLoop);
    EXPECT_TRUE(u.CSV_Path.empty());
    EXPECT_TRUE(u.XLS_Path.empty());
    EXPECT_TRUE(u.ZMap.empty());
    EXPECT_TRUE(u.PrevZMap.empty());
    for (const auto& m : u.ZUncertMap) EXPECT_TRUE(m.empty());
}

// A set-up with every stored field away from its default. Doubles with 15
// significant digits at most survive the text form exactly.
std::unique_ptr<TQUELM_Uncertainty> FullSetup(TUncertModel* model, bool exactInText)
{
    // With exactInText false, two values are used that need more than 15 digits, 1.0 / 3.0 and 0.1
    // + 0.2. The binary form must return them bit for bit, which the text form could not.
    auto u = std::make_unique<TQUELM_Uncertainty>();
    auto d1 = std::make_unique<TInputDist>(7, model, false, 2);
    d1->Notes = "drawn from the 2009 survey: see notes";
    d1->DistType = TDistType::Triangular;
    d1->Parm.Values = {1.05, 0.8, 1.35, -2.5e-7};
    d1->DisplayCDF = true;
    d1->Draws.emplace_back(1.1, 99, 3);  // run state: not stored
    auto d2 = std::make_unique<TInputDist>(2, model, true, 0);
    d2->Parm.Values = {0.15, 0.2, 0, exactInText ? 12345.6789 : 1.0 / 3.0};
    // An entry for all subsites that still carries a site number: the two fields are stored
    // independently and both must come back.
    auto d3 = std::make_unique<TInputDist>(33, model, true, 1);
    d3->DistType = TDistType::LogNormal;
    d3->Parm.Values = {-0.1, 0.3, 0, 0};
    u->DistArray.push_back(std::move(d1));
    u->DistArray.push_back(std::move(d2));
    u->DistArray.push_back(std::move(d3));
    auto s1 = std::make_unique<TSensParam>(6, model, false, 0);
    s1->DistType = TDistType::Uniform;
    s1->Parm.Values = {0.5, 1.5, 0, 0};
    s1->Notes = "tide";
    auto s2 = std::make_unique<TSensParam>(51, model, true, 3);
    u->SensArray.push_back(std::move(s1));
    u->SensArray.push_back(std::move(s2));
    u->PctToVary = 25;
    u->Seed = -7;
    u->Iterations = 250;
    u->GIS_Start_Num = 11;
    u->UseSeed = false;
    u->UseSEGTSlope = false;
    u->SEGTSlope = exactInText ? 0.71 : 0.1 + 0.2;
    // Run state that is never stored.
    u->CSV_Path = "/data/run.csv";
    u->XLS_Path = "/data/sens.xls";
    u->ZUncertMap[1] = {0.5f, -0.25f};
    u->ZUncertMap[2] = {1.0f};
    u->ZMap = {1.0f};
    u->PrevZMap = {2.0f};
    u->UncSens_Iter = 4;
    u->UncSens_Row = 12;
    u->SensPlusLoop = true;
    u->NMapIter = 9;
    return u;
}

// Several of these values also stand in for items that older layouts lack, so changing one can
// change how old files load.
TEST(UncertaintySetup, Defaults)
{
    TQUELM_Uncertainty u;
    EXPECT_EQ(u.NumDists(), 0);
    EXPECT_EQ(u.NumSens(), 0);
    EXPECT_EQ(u.PctToVary, 15);
    EXPECT_EQ(u.Seed, 20);
    EXPECT_EQ(u.Iterations, 20);
    EXPECT_EQ(u.GIS_Start_Num, 1);
    EXPECT_TRUE(u.UseSeed);
    EXPECT_TRUE(u.UseSEGTSlope);
    EXPECT_EQ(u.SEGTSlope, 0.6596);
    ExpectFreshRunState(u);
}

TEST(UncertaintySetup, StoredAndLoadedInBinaryFormEveryFieldComesBack)
{
    UncertSite site(3, {1.0});
    const auto u = FullSetup(&site.Model, false);
    TMemoryStream s;
    {
        ItemStreamScope scope(s);
        u->Store(&s);
    }
    s.SetPosition(0);
    // A second model, so that the pointers checked below can have come only from the constructor's
    // argument and not from the set-up that was stored.
    UncertSite otherSite(3);
    TUncertModel* other = &otherSite.Model;
    ItemStreamScope scope(s);
    TQUELM_Uncertainty back(VersionNum, &s, other);
    // A remainder would mean that Store and the constructor disagree on the layout.
    EXPECT_EQ(s.Position(), s.GetSize());
    ExpectSameSetup(*u, back);
    ExpectFreshRunState(back);
    for (const auto& d : back.DistArray) {
        EXPECT_EQ(d->TSS, other);
        EXPECT_TRUE(d->Draws.empty());
    }
    for (const auto& p : back.SensArray) EXPECT_EQ(p->TSS, other);
}

TEST(UncertaintySetup, StoredAndLoadedInTextFormEveryFieldComesBack)
{
    TempDir dir;
    UncertSite site(3, {1.0});
    const auto u = FullSetup(&site.Model, true);
    const std::string fn = dir.File("shell.txt");
    {
        TextWriter w(fn);
        ItemStreamScope scope(w);
        // The version goes in front of the block and is written by the caller, not by Store. It
        // has to be read first, because the constructor needs it to choose the layout.
        TSWrite("ReadVersionNum", VersionNum);
        u->Store(nullptr);
        // The file is closed before the reader opens it, so that nothing is left in a buffer.
        w.Close();
    }
    TextReader r(fn);
    ItemStreamScope scope(r);
    double version = 0;
    TSRead("ReadVersionNum", version);
    EXPECT_EQ(version, VersionNum);
    TQUELM_Uncertainty back(version, nullptr, &site.Model);
    EXPECT_TRUE(r.AtEnd());
    ExpectSameSetup(*u, back);
    ExpectFreshRunState(back);
}

TEST(UncertaintySetup, TheTextBlockItemByItem)
{
    TempDir dir;
    TQUELM_Uncertainty u;
    auto d = std::make_unique<TInputDist>(7, nullptr, false, 2);
    d->Notes = "n";
    u.DistArray.push_back(std::move(d));
    u.SensArray.push_back(std::make_unique<TSensParam>(3, nullptr, true, 0));
    const std::string fn = dir.File("block.txt");
    {
        TextWriter w(fn);
        ItemStreamScope scope(w);
        u.Store(nullptr);
        w.Close();
    }
    // Lines end in CR LF. Numbers with a fraction have a space after the colon, 15 significant
    // digits and a four-digit exponent, whereas whole numbers and truth values follow the colon
    // directly. Parm(3) is written even though the normal distribution, kind 2, uses two
    // parameters.
    const std::string dist7 =
        "DistName:Salt Elev. (mult.)\r\n"
        "Notes:n\r\n"
        "IDNum:7\r\n"
        "AllSubSites:FALSE\r\n"
        "SubsiteNum:2\r\n"
        "DistType:2\r\n"
        "Parm(1): 1.00000000000000E+0000\r\n"
        "Parm(2): 4.00000000000000E-0001\r\n"
        "Parm(3): 1.30000000000000E+0000\r\n"
        "Parm(4): 0.00000000000000E+0000\r\n"
        "DisplayCDF:FALSE\r\n";
    const std::string sens3 =
        "DistName:Historic trend (mult.)\r\n"
        "Notes:\r\n"
        "IDNum:3\r\n"
        "AllSubSites:TRUE\r\n"
        "SubsiteNum:0\r\n"
        "DistType:2\r\n"
        "Parm(1): 1.00000000000000E+0000\r\n"
        "Parm(2): 4.00000000000000E-0001\r\n"
        "Parm(3): 1.30000000000000E+0000\r\n"
        "Parm(4): 0.00000000000000E+0000\r\n"
        "DisplayCDF:FALSE\r\n";
    // The run settings lie between the two lists, and NumSens and PctToVary both come before the
    // first sensitivity entry. This order is the file format, so a change to it needs a new
    // version number to tell the layouts apart.
    EXPECT_EQ(test::ReadFileBytes(fn), "NumDists:1\r\n" + dist7 +
                                           "Seed:20\r\n"
                                           "Iterations:20\r\n"
                                           "GIS_Start_Num:1\r\n"
                                           "UseSeed:TRUE\r\n"
                                           "UseSEGTSlope:TRUE\r\n"
                                           "SEGTSlope: 6.59600000000000E-0001\r\n"
                                           "NumSens:1\r\n"
                                           "PctToVary:15\r\n" +
                                           sens3);
}

// Old layouts, written by hand in text form.
class OldSetupFiles : public ::testing::Test {
protected:
    // Builds a set-up from hand-written lines, read as the given version; the lines hold no
    // version item because the constructor takes it as an argument. Ending at the end of the file
    // shows that obsolete items were read past. The result points to the fixture's model, which
    // outlives it.
    std::unique_ptr<TQUELM_Uncertainty> Load(double version, const std::string& lines)
    {
        const std::string fn = dir.File("old.txt");
        test::WriteFileBytes(fn, lines);
        TextReader r(fn);
        ItemStreamScope scope(r);
        auto u = std::make_unique<TQUELM_Uncertainty>(version, nullptr, &site.Model);
        EXPECT_TRUE(r.AtEnd());
        return u;
    }
    // The block from before entries had a site: AllSubSites and SubsiteNum are absent. The lines
    // end in a bare LF and the numbers have no space after the colon, which the reader has to
    // accept as well.
    static std::string OldDist(const std::string& name, int id, int kind)
    {
        return "DistName:" + name + "\nNotes:old\nIDNum:" + std::to_string(id) + "\nDistType:" + std::to_string(kind) +
               "\nParm(1):1.1\nParm(2):0.2\nParm(3):0\nParm(4):0\nDisplayCDF:TRUE\n";
    }
    TempDir dir;
    UncertSite site{2};
};

TEST_F(OldSetupFiles, Version630HasNoFirstGISNumberAndThreeObsoleteItems)
{
    // SaveUncGIS, SaveALLGIS and GISYears are read and dropped. The first GIS number and the slope
    // are absent and keep their defaults, and an entry without a site pertains to all subsites.
    const auto u = Load(6.30, "NumDists:1\n" + OldDist("Historic trend (mult.)", 3, 0) +
                                  "Seed:7\nIterations:30\nUseSeed:FALSE\n"
                                  "SaveUncGIS:TRUE\nSaveALLGIS:FALSE\nGISYears:2050, 2100\n"
                                  "NumSens:1\nPctToVary:10\n" +
                                  OldDist("old 26", 26, 2));
    ASSERT_EQ(u->NumDists(), 1);
    const TInputDist& d = *u->DistArray[0];
    EXPECT_EQ(d.IDNum, 3);
    EXPECT_EQ(d.Notes, "old");
    EXPECT_TRUE(d.AllSubSites);
    EXPECT_EQ(d.SubSiteNum, 0);
    EXPECT_EQ(d.DistType, TDistType::Triangular);
    EXPECT_EQ(d.Parm[1], 1.1);
    EXPECT_TRUE(d.DisplayCDF);
    EXPECT_EQ(u->Seed, 7);
    EXPECT_EQ(u->Iterations, 30);
    EXPECT_EQ(u->GIS_Start_Num, 1);
    EXPECT_FALSE(u->UseSeed);
    EXPECT_TRUE(u->UseSEGTSlope);
    EXPECT_EQ(u->SEGTSlope, 0.6596);
    EXPECT_EQ(u->PctToVary, 10);
    ASSERT_EQ(u->NumSens(), 1);
    // Numbers above 25 of files before 6.915 move up by 2; the old name stays.
    EXPECT_EQ(u->SensArray[0]->IDNum, 28);
    EXPECT_EQ(u->SensArray[0]->DName, "old 26");
    EXPECT_EQ(u->SensArray[0]->TSS, &site.Model);
}

TEST_F(OldSetupFiles, Version621HasNoSensitivityPart)
{
    // The text ends after GISYears, so the constructor must not ask for NumSens at this version;
    // the sensitivity list stays empty and PctToVary keeps 15.
    const auto u = Load(6.21, "NumDists:1\n" + OldDist("x", 14, 3) +
                                  "Seed:5\nIterations:8\nUseSeed:TRUE\n"
                                  "SaveUncGIS:FALSE\nSaveALLGIS:TRUE\nGISYears:\n");
    ASSERT_EQ(u->NumDists(), 1);
    EXPECT_EQ(u->DistArray[0]->IDNum, 19);  // 14 + 1 + 4
    EXPECT_EQ(u->DistArray[0]->DistType, TDistType::LogNormal);
    EXPECT_EQ(u->NumSens(), 0);
    EXPECT_EQ(u->PctToVary, 15);
    EXPECT_EQ(u->GIS_Start_Num, 1);
}

TEST_F(OldSetupFiles, Version680HasNoSaltElevationSlopeNorDistributionSites)
{
    // The number 30 is above 25, so it moves up by 2 to 32. GIS_Start_Num is already present at
    // this version, while the slope is not.
    const auto u = Load(6.80, "NumDists:1\n" + OldDist("y", 30, 1) +
                                  "Seed:9\nIterations:12\nGIS_Start_Num:4\nUseSeed:TRUE\n"
                                  "NumSens:0\nPctToVary:20\n");
    EXPECT_EQ(u->DistArray[0]->IDNum, 32);
    EXPECT_TRUE(u->DistArray[0]->AllSubSites);
    EXPECT_EQ(u->GIS_Start_Num, 4);
    EXPECT_TRUE(u->UseSEGTSlope);
    EXPECT_EQ(u->SEGTSlope, 0.6596);
    EXPECT_EQ(u->PctToVary, 20);
}

// The numbering of parameters in older files: each step applies to the number
// the step before left (so 13 of a 6.2 file becomes 14, then 18).
TEST(UncertaintySetupFiles, OldParameterNumbersAreBroughtToTodaysNumbering)
{
    struct Case {
        double Version;
        int32_t Read, Expected;
    };
    // For version 6.2 three steps apply: from 5 up add 1, from 14 up add 4, above 25 add 2. So 26
    // goes to 27, 31 and 33, and 44 to 45, 49 and 51, the highest number. A 6.23 file skips the
    // first step, which leaves 13 at 13 and takes 14 to 18. At 6.25 the last step alone remains,
    // and at 6.915 none.
    const Case cases[] = {
        {6.2, 4, 4},     {6.2, 5, 6},     {6.2, 13, 18},  {6.2, 14, 19},  {6.2, 26, 33},
        {6.23, 13, 13},  {6.23, 14, 18},  {6.23, 26, 32}, {6.25, 25, 25}, {6.25, 26, 28},
        {6.9, 26, 28},   {6.915, 26, 26}, {6.991, 51, 51}, {6.2, 44, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Version << " " << c.Read);
        TMemoryStream s;
        {
            ItemStreamScope scope(s);
            TSWrite("DistName", "d");
            TSWrite("Notes", "");
            TSWrite("IDNum", c.Read);
            if (c.Version > 6.815) {
                TSWrite("AllSubSites", false);
                TSWrite("SubsiteNum", -2);
            }
            TSWrite("DistType", 2);
            for (int i = 1; i <= 4; ++i) TSWrite("Parm", 1.0);
            TSWrite("DisplayCDF", false);
        }
        s.SetPosition(0);
        ItemStreamScope scope(s);
        TInputDist d(c.Version, &s, nullptr);
        EXPECT_EQ(d.IDNum, c.Expected);
        EXPECT_EQ(d.DName, "d");
        // Parameters 1, 2 and 5 belong to the whole simulation, judged by the number after
        // renumbering.
        EXPECT_EQ(d.IsSubSiteParameter, c.Expected != 1 && c.Expected != 2 && c.Expected != 5);
        EXPECT_EQ(d.SubSiteNum, 0);  // a negative number read becomes 0
        EXPECT_EQ(d.AllSubSites, c.Version <= 6.815);
    }
}

// Bad numbers in a file end the load with a message naming the item.
TEST(UncertaintySetupFiles, BadParameterNumbersKindsAndCountsAreRefusedWithTheirItem)
{
    struct Case {
        const char* Text;      // the block in text form
        double Version;
        const char* Message;
    };
    const std::string tail = "Parm(1):1\nParm(2):1\nParm(3):1\nParm(4):1\nDisplayCDF:FALSE\nSeed:1\n";
    const std::string d7 = "NumDists:1\nDistName:Salt\nNotes:\n";
    const std::string sites = "AllSubSites:FALSE\nSubsiteNum:0\n";
    // A row holds the text, the version and the whole message. The range is checked after
    // renumbering: 48 in a 6.2 file becomes 49, 53 and then 55, above 51, and the message gives
    // the number both as read and as converted.
    const std::string cases[][3] = {
        {d7 + "IDNum:52\n" + sites + "DistType:2\n" + tail, "6.991",
         "Error reading \"IDNum\": distribution \"Salt\" has the parameter number 52, which is not one of 1 to 51, "
         "Line 4"},
        {d7 + "IDNum:0\n" + sites + "DistType:2\n" + tail, "6.991",
         "Error reading \"IDNum\": distribution \"Salt\" has the parameter number 0, which is not one of 1 to 51, "
         "Line 4"},
        {d7 + "IDNum:48\nDistType:2\n" + tail, "6.2",
         "Error reading \"IDNum\": distribution \"Salt\" has the parameter number 48 (55 in today's numbering), "
         "which is not one of 1 to 51, Line 4"},
        {d7 + "IDNum:7\n" + sites + "DistType:5\n" + tail, "6.991",
         "Error reading \"DistType\": distribution \"Salt\" has the kind 5, which is not one of 0 to 4, Line 7"},
        {d7 + "IDNum:7\n" + sites + "DistType:-1\n" + tail, "6.991",
         "Error reading \"DistType\": distribution \"Salt\" has the kind -1, which is not one of 0 to 4, Line 7"},
        {"NumDists:-2\n", "6.991", "Error reading \"NumDists\": the count -2 is negative, Line 1"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c[2]);
        const std::string fn = dir.File("bad.txt");
        test::WriteFileBytes(fn, c[0]);
        TextReader r(fn);
        ItemStreamScope scope(r);
        try {
            TQUELM_Uncertainty u(std::stod(c[1]), nullptr, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()), c[2]);
        }
    }
}

TEST(UncertaintySetupFiles, BadNumbersInBinaryFormAreRefusedToo)
{
    // Lets the given function write a block, loads it at the current version and returns the
    // error's text, or the word loaded if none was thrown. The stream is rewound in between, since
    // writing leaves its position at the end.
    const auto load = [](const std::function<void()>& write) -> std::string {
        TMemoryStream s;
        {
            ItemStreamScope scope(s);
            write();
        }
        s.SetPosition(0);
        ItemStreamScope scope(s);
        try {
            TQUELM_Uncertainty u(VersionNum, &s, nullptr);
        } catch (const QuelmError& e) {
            return e.what();
        }
        return "loaded";
    };
    // An entry in today's layout, valid but for the number or kind passed in. A binary stream has
    // no lines, so the messages end in Input File Corrupted where the text form gives a line.
    const auto dist = [](int32_t id, int32_t kind) {
        TSWrite("DistName", "D");
        TSWrite("Notes", "");
        TSWrite("IDNum", id);
        TSWrite("AllSubSites", true);
        TSWrite("SubsiteNum", 0);
        TSWrite("DistType", kind);
        for (int i = 1; i <= 4; ++i) TSWrite("Parm", 1.0);
        TSWrite("DisplayCDF", false);
    };
    EXPECT_EQ(load([&] {
                  TSWrite("NumDists", 1);
                  dist(99, 2);
              }),
              "Error reading \"IDNum\": distribution \"D\" has the parameter number 99, which is not one of 1 to 51, "
              "Input File Corrupted");
    EXPECT_EQ(load([&] {
                  TSWrite("NumDists", 1);
                  dist(7, 200);
              }),
              "Error reading \"DistType\": distribution \"D\" has the kind 200, which is not one of 0 to 4, Input "
              "File Corrupted");
    // A count that the rest of the stream cannot back allocates nothing.
    EXPECT_EQ(load([&] {
                  TSWrite("NumDists", 100000000);
                  dist(7, 2);
              }),
              "Error reading \"NumDists\": the count 100000000 is more than the file holds, Input File Corrupted");
    // With no distributions the load goes straight on to the run settings and reaches the second
    // count, which needs the same check as the first.
    EXPECT_EQ(load([&] {
                  TSWrite("NumDists", 0);
                  TSWrite("Seed", 1);
                  TSWrite("Iterations", 1);
                  TSWrite("GIS_Start_Num", 1);
                  TSWrite("UseSeed", true);
                  TSWrite("UseSEGTSlope", true);
                  TSWrite("SEGTSlope", 0.5);
                  TSWrite("NumSens", -1);
                  TSWrite("PctToVary", 15);
              }),
              "Error reading \"NumSens\": the count -1 is negative, Input File Corrupted");
}

TEST(UncertaintySetupFiles, AnOldBinaryLayoutLoads)
{
    // Version 6.80 in binary form: no sites in the distribution block, no
    // salt-elevation slope.
    TMemoryStream s;
    {
        ItemStreamScope scope(s);
        TSWrite("NumDists", 1);
        TSWrite("DistName", "Marsh");
        TSWrite("Notes", "");
        // At version 6.80 just the numbers above 25 move, so 8 comes back unchanged.
        TSWrite("IDNum", 8);
        TSWrite("DistType", 1);
        for (double v : {0.9, 1.1, 0.0, 0.0}) TSWrite("Parm", v);
        TSWrite("DisplayCDF", true);
        TSWrite("Seed", 3);
        TSWrite("Iterations", 40);
        TSWrite("GIS_Start_Num", 2);
        TSWrite("UseSeed", false);
        TSWrite("NumSens", 0);
        TSWrite("PctToVary", 5);
    }
    s.SetPosition(0);
    ItemStreamScope scope(s);
    TQUELM_Uncertainty u(6.80, &s, nullptr);
    EXPECT_EQ(s.Position(), s.GetSize());
    ASSERT_EQ(u.NumDists(), 1);
    EXPECT_EQ(u.DistArray[0]->IDNum, 8);
    EXPECT_EQ(u.DistArray[0]->DistType, TDistType::Uniform);
    EXPECT_TRUE(u.DistArray[0]->AllSubSites);
    EXPECT_EQ(u.Iterations, 40);
    EXPECT_EQ(u.GIS_Start_Num, 2);
    EXPECT_TRUE(u.UseSEGTSlope);
    EXPECT_EQ(u.SEGTSlope, 0.6596);
    EXPECT_EQ(u.PctToVary, 5);
}

// ---------------------------------------------------------------------------
// The set-up checks on scaling

TEST(UncertaintySetup, TheScalingCheckNamesTheFirstParameterWithoutAValue)
{
    UncertSite site(2);  // no custom sea-level values
    TUncertModel* model = &site.Model;
    TQUELM_Uncertainty u;
    u.Bind(model);
    EXPECT_EQ(u.UncertScalingProblem(), "");
    u.DistArray.push_back(std::make_unique<TInputDist>(6, model, true, 0));
    u.DistArray.push_back(std::make_unique<TInputDist>(2, model, false, 0));   // a map: not scaled
    u.DistArray.push_back(std::make_unique<TInputDist>(7, model, false, 2));
    EXPECT_EQ(u.UncertScalingProblem(), "");
    // An all-sites parameter with a stale site number reaches only existing sites.
    u.DistArray.push_back(std::make_unique<TInputDist>(8, model, true, 9));
    EXPECT_EQ(u.UncertScalingProblem(), "");

    // The study has two subsites, so 3 is the first number out of range. A faulty entry is taken
    // off again before the next is added, because the check reports the first problem it meets and
    // would go on naming the earlier one.
    u.DistArray.push_back(std::make_unique<TInputDist>(7, model, false, 3));
    EXPECT_EQ(u.UncertScalingProblem(),
              "Distribution Salt Elev. (mult.) (Subsite 3) refers to subsite 3, but the simulation has 2 subsites.");
    u.DistArray.pop_back();
    u.DistArray.push_back(std::make_unique<TInputDist>(24, model, true, 0));
    EXPECT_EQ(u.UncertScalingProblem(),
              "Parameter number 24 is reserved and has no model value to vary; remove it from the list.");
    u.DistArray.pop_back();
    u.DistArray.push_back(std::make_unique<TInputDist>(1, model, true, 0));
    EXPECT_EQ(u.UncertScalingProblem(),
              "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 "
              "(multiplier)\" as an uncertainty distribution.");
    // Filling the array clears the problem without a new Bind, since the check looks at the
    // model's rises when it is called.
    site.CustomSLRArray = {1.0};
    EXPECT_EQ(u.UncertScalingProblem(), "");

    // Sensitivity parameters reach every site.
    EXPECT_EQ(u.SensScalingProblem(), "");
    u.SensArray.push_back(std::make_unique<TSensParam>(7, model, false, 0));
    EXPECT_EQ(u.SensScalingProblem(), "");
    // The valid entry 7 in front is passed over and the reserved number is named. The two lists
    // have separate checks, so the distributions above have no part in this message.
    u.SensArray.push_back(std::make_unique<TSensParam>(23, model, false, 0));
    EXPECT_EQ(u.SensScalingProblem(),
              "Parameter number 23 is reserved and has no model value to vary; remove it from the list.");
}

TEST(UncertaintySetup, BindRebindsEveryParameter)
{
    UncertSite a(1), b(1);
    // The set-up starts out bound to the first model and both lists have entries, so a list that
    // Bind missed would still point there.
    auto u = FullSetup(&a.Model, true);
    u->Bind(&b.Model);
    for (const auto& d : u->DistArray) EXPECT_EQ(d->TSS, &b.Model);
    for (const auto& p : u->SensArray) EXPECT_EQ(p->TSS, &b.Model);
}

}  // namespace
}  // namespace quelm

// The set-up window's rules without the window: which chosen parameters join
// the set-up, the list's fixed-width rows, moves and removals of selected
// entries, the run-setting edits and the rows of the export.
#include "core/uncert_setup_list.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/site.h"
#include "support/comma_locale.h"
#include "support/file_size_limit.h"
#include "support/python_check.h"
#include "support/temp_dir.h"
#include "support/uncert_site.h"

namespace quelm {
namespace {

// A site of a global subsite and two subsites, without custom rises.
struct Study : test::UncertSite {
    TQUELM_Uncertainty setup;
    Study() : UncertSite(2)
    {
        // SubSite counts from 0, but a distribution's SubSiteNum counts subsites from 1 and keeps
        // 0 for the global site, so SubSite(1) is subsite 2.
        Site.GlobalSite.Description = "Bay";
        Site.GlobalSite.Historic_trend = 2;
        Site.SubSite(0).Description = "North";
        Site.SubSite(1).Description = "South";
    }
    // Appends straight to the list, past the duplicate rules, so a test can list a parameter
    // twice. The reference stays valid when later calls grow the vector, which moves the owning
    // pointers and not the distributions.
    TInputDist& Add(int32_t k, bool all, int32_t subsite)
    {
        setup.DistArray.push_back(std::make_unique<TInputDist>(k, &Model, all, subsite));
        return *setup.DistArray.back();
    }
};

// A site's position in this list is the choice number that the duplicate check and NewUncertDist
// take, so a change in the order would shift the sites of new distributions.
TEST(UncertSetupList, SiteChoicesNameEverySite)
{
    Study s;
    EXPECT_EQ(UncertSiteChoices(s.Site),
              (std::vector<std::string>{"Pertains to ALL Subsites", "G: Bay", "1: North", "2: South"}));
}

TEST(UncertSetupList, DuplicateRules)
{
    struct Case {
        const char* what;
        // The existing entry uses the stored numbering, where 0 is the global site and n is
        // subsite n, one less than the choice s. An existing subsite 1 is thus matched by s = 2.
        int32_t existingK;
        bool existingAll;
        int32_t existingSubsite;
        int32_t k, s;  // s: 0 all subsites, 1 the global site, n + 1 subsite n
        bool duplicate;
    };
    // For parameter 3 an entry is a duplicate when number and site both agree, with all subsites
    // counting as a site of its own. Parameters 1, 2 and 5 belong to the whole simulation, so a
    // second entry is a duplicate whatever site is chosen.
    const Case cases[] = {
        {"3 for the global site beside 3 for subsite 1", 3, false, 1, 3, 1, false},
        {"3 for subsite 1 again", 3, false, 1, 3, 2, true},
        {"3 for all subsites beside 3 for subsite 1", 3, false, 1, 3, 0, false},
        {"3 for all subsites again", 3, true, 0, 3, 0, true},
        {"3 for the global site beside 3 for all subsites", 3, true, 0, 3, 1, false},
        {"3 for the global site again", 3, false, 0, 3, 1, true},
        {"another parameter", 4, false, 1, 3, 2, false},
        {"2 again for another site", 2, true, 0, 2, 3, true},
        {"5 again for all", 5, true, 0, 5, 0, true},
        {"1 again for a subsite", 1, true, 0, 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Study s;
        s.Add(c.existingK, c.existingAll, c.existingSubsite);
        EXPECT_EQ(UncertAddIsDuplicate(s.setup, c.k, c.s), c.duplicate);
    }
}

TEST(UncertSetupList, NewDistributionsOfTheWholeSimulationPertainToAllSubsites)
{
    Study s;
    for (const int32_t k : {1, 2, 5}) {
        SCOPED_TRACE(k);
        const auto d = NewUncertDist(k, 3, &s.Model);
        EXPECT_TRUE(d->AllSubSites);
        EXPECT_EQ(d->SubSiteNum, 0);
    }
    // Choices above 0 are stored one lower: 1 becomes SubSiteNum 0 and 3 becomes 2.
    const auto global = NewUncertDist(3, 1, &s.Model);
    EXPECT_FALSE(global->AllSubSites);
    EXPECT_EQ(global->SubSiteNum, 0);
    const auto second = NewUncertDist(3, 3, &s.Model);
    EXPECT_FALSE(second->AllSubSites);
    EXPECT_EQ(second->SubSiteNum, 2);
    EXPECT_EQ(NewUncertDist(5, 0, &s.Model)->DistType, TDistType::ElevMap);
}

TEST(UncertSetupList, SensitivityRefusesTheMapsAndSkipsWhatIsListed)
{
    Study s;
    EXPECT_EQ(AddSensParam(s.setup, 2, &s.Model), SensAddResult::SpatialRefused);
    EXPECT_EQ(AddSensParam(s.setup, 5, &s.Model), SensAddResult::SpatialRefused);
    EXPECT_EQ(AddSensParam(s.setup, 3, &s.Model), SensAddResult::Added);
    EXPECT_EQ(AddSensParam(s.setup, 3, &s.Model), SensAddResult::AlreadyListed);
    // The refused calls must add nothing and the repeated one must not add again, so four calls
    // leave one entry.
    ASSERT_EQ(s.setup.NumSens(), 1);
    EXPECT_EQ(s.setup.SensArray[0]->IDNum, 3);
    EXPECT_TRUE(s.setup.SensArray[0]->AllSubSites);
}

TEST(UncertSetupList, ParametersWithoutAModelValueAreNotAvailable)
{
    Study s;
    // Numbers 23 to 25 have no model value, while 1 depends on the custom rises, which this study
    // lacks. A refusal has to come with a reason.
    for (const int32_t k : {23, 24, 25, 1}) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(ParamAvailable(k, &s.Model));
        EXPECT_FALSE(ParamUnavailableReason(k, &s.Model).empty());
    }
    for (const int32_t k : {2, 3, 5, 22, 26, 51}) EXPECT_TRUE(ParamAvailable(k, &s.Model)) << k;
    // The model sees the array as it is at the call, so filling it after the study was built makes
    // parameter 1 available.
    s.CustomSLRArray = {1.2};
    EXPECT_TRUE(ParamAvailable(1, &s.Model));
}

// Both moves shift a selected entry by one place and return the selection at its new positions, so
// that repeated moves carry the same block along. A selected entry already at the end it moves
// towards loses its selection, and its selected neighbour can then pass it.
TEST(UncertSetupList, SelectedBlocksMoveUpAndDown)
{
    struct Case {
        const char* what;
        bool up;
        std::vector<bool> selected;
        std::string order;
        std::vector<bool> selectedAfter;
    };
    // The results up are those of working from the front: with b and c selected, b passes a for
    // bacd, then c passes a for bcad. Down they are those of working from the back. In the
    // opposite order the selected entries would swap with each other.
    const Case cases[] = {
        {"first and second up exchange", true, {true, true, false, false}, "bacd", {true, false, false, false}},
        {"second and third up pass the first", true, {false, true, true, false}, "bcad", {true, true, false, false}},
        {"the first never moves up", true, {true, false, false, false}, "abcd", {false, false, false, false}},
        {"the last up", true, {false, false, false, true}, "abdc", {false, false, true, false}},
        {"third and fourth down exchange", false, {false, false, true, true}, "abdc", {false, false, false, true}},
        {"first and second down pass the third", false, {true, true, false, false}, "cabd", {false, true, true, false}},
        {"the last never moves down", false, {false, false, false, true}, "abcd", {false, false, false, false}},
        {"apart, down", false, {true, false, true, false}, "badc", {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> entries{'a', 'b', 'c', 'd'};
        const auto after = c.up ? MoveSelectedUp(entries, c.selected) : MoveSelectedDown(entries, c.selected);
        EXPECT_EQ(std::string(entries.begin(), entries.end()), c.order);
        EXPECT_EQ(after, c.selectedAfter);
    }
    std::vector<char> none;
    EXPECT_TRUE(MoveSelectedDown(none, {}).empty());
    EXPECT_TRUE(MoveSelectedUp(none, {}).empty());
}

TEST(UncertSetupList, RemovalTakesOutEverySelectedEntry)
{
    std::vector<char> entries{'a', 'b', 'c', 'd', 'e'};
    // The flags refer to positions before the removal, so taking out a must not shift the flags
    // meant for c and d.
    RemoveSelected(entries, {true, false, true, true, false});
    EXPECT_EQ(std::string(entries.begin(), entries.end()), "be");
}

// A number is truncated towards zero, a zero then becomes 1, and the sign is dropped except for
// the seed. So -0,7 as a seed gives 0 and then 1, where rounding would have led to -1.
TEST(UncertSetupList, RunSettingEdits)
{
    const NumberLocale comma = test::CommaLocale();
    struct Case {
        RunSetting which;
        const char* text;
        int32_t stored;       // the value after the edit
        const char* message;  // a part of the message shown; "" none
    };
    // The upper bounds are tried on both sides: 10000 iterations and 100 percent are taken, 10001
    // and 101 refused. The seed -2147483649 lies one below the smallest 32-bit number and must be
    // refused instead of wrapping round.
    const Case cases[] = {
        {RunSetting::Iterations, "0", 1, ""},
        {RunSetting::Iterations, "0,4", 1, ""},
        {RunSetting::Iterations, " -12 ", 12, ""},
        {RunSetting::Seed, "-12", -12, ""},
        {RunSetting::Seed, "-0,7", 1, ""},
        {RunSetting::Seed, "2147483647", 2147483647, ""},
        {RunSetting::GISStartNum, "7,9", 7, ""},
        {RunSetting::PctToVary, "-25", 25, ""},
        {RunSetting::PctToVary, "100", 100, ""},
        {RunSetting::Iterations, "10000", 10000, ""},
        {RunSetting::Iterations, "abc", 20, "Incorrect Numerical Format Entered"},
        {RunSetting::Iterations, "", 20, "Incorrect Numerical Format Entered"},
        {RunSetting::Iterations, "1.5", 20, "Incorrect Numerical Format Entered"},
        {RunSetting::Seed, "1e12", 20, "outside the whole numbers"},
        {RunSetting::Seed, "-2147483649", 20, "outside the whole numbers"},
        {RunSetting::Iterations, "10001", 20, "at most 10000 iterations"},
        {RunSetting::PctToVary, "101", 15, "from 1 to 100"},
        {RunSetting::GISStartNum, "1000000001", 1, "from 1 to 1000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new set-up for each case, so that a refused edit shows as the default still in place:
        // 20 for iterations and seed, 15 for the percentage, 1 for the first GIS number.
        TQUELM_Uncertainty u;
        const std::string message = EditRunSetting(u, c.which, c.text, comma);
        const int32_t stored = c.which == RunSetting::Iterations  ? u.Iterations
                               : c.which == RunSetting::Seed      ? u.Seed
                               : c.which == RunSetting::GISStartNum ? u.GIS_Start_Num
                                                                  : u.PctToVary;
        EXPECT_EQ(stored, c.stored);
        if (*c.message)
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        else
            EXPECT_EQ(message, "");
    }
    TQUELM_Uncertainty u;
    EXPECT_EQ(EditSEGTSlope(u, "0,25", comma), "");
    EXPECT_DOUBLE_EQ(u.SEGTSlope, 0.25);
    EXPECT_EQ(EditSEGTSlope(u, "steep", comma), NumberFormatMessage);
    EXPECT_DOUBLE_EQ(u.SEGTSlope, 0.25);
}

TEST(UncertSetupList, RowsHaveTheirFixedWidths)
{
    Study s;
    TInputDist& uniform = s.Add(3, false, 0);  // historic trend 2 at the global site
    uniform.DistType = TDistType::Uniform;
    // The bracket holds the 2.5% and 97.5% draws times the site's value: 0.5 + 0.025 * 1 = 0.525
    // and 1.475, times the trend of 2, give 1.05 and 2.95.
    uniform.Parm.Values = {0.5, 1.5, 0, 0};
    TInputDist& map = s.Add(2, true, 0);
    TInputDist& slr = s.Add(1, true, 0);  // no custom rise: no value
    TInputDist& broken = s.Add(3, false, 12);
    broken.DistType = TDistType::Triangular;
    broken.Parm.Values = {1, 2, 1.5, 0};  // minimum above maximum
    TInputDist& all = s.Add(4, true, 0);
    all.Parm.Values = {-1.2345678e-300, 0.4, 0, 0};

    const std::string name = "Historic trend (mult.)" + std::string(20, ' ');
    EXPECT_EQ(UncertListRow(uniform),
              name + "G. " + "        2." + ",  [" + "    1.05" + " .. " + "    2.95" + "] " + "Unfm: " +
                  "       0.5" + ", " + "       1.5");
    // A map has no percentile draws, so blanks stand where the other rows have the bracket.
    EXPECT_EQ(UncertListRow(map), "DEM Uncertainty (RMSE in m)" + std::string(15, ' ') + "All" + "      0.12" + "," +
                                      std::string(26, ' ') + "MAP:  " + "      0.12" + ", " + "     0.245");
    // Without a model value the figures derived from it read n/a, but the distribution's own
    // parameters are still printed.
    EXPECT_EQ(UncertListRow(slr), "SLR by 2100 (mult.)" + std::string(23, ' ') + "All" + "       n/a" + ",  [" +
                                      "     n/a" + " .. " + "     n/a" + "] " + "Norm: " + "        1." + ", " +
                                      "       0.4");
    // Subsite 12 does not exist: no value either, but the site tag shows it.
    EXPECT_EQ(UncertListRow(broken).substr(42, 3), "12 ");
    // A distribution error where the bracket stands; a number too large for
    // its width as asterisks.
    broken.SubSiteNum = 1;
    // Subsite 1 exists, so the value can be found and what remains is the distribution's own
    // error, minimum 2 above maximum 1.5.
    EXPECT_NE(UncertListRow(broken).find(",  [Distribution Error] Tria: "), std::string::npos);
    const std::string allRow = UncertListRow(all);
    EXPECT_NE(allRow.find("Norm: **********, "), std::string::npos) << allRow;
    // The widths add up to 109: name 42, site 3, value 10, bracket with separators 26, kind 6, and
    // two parameters of 10 with 2 between them. A number that does not fit must not widen the row.
    EXPECT_EQ(allRow.size(), 42 + 3 + 10 + 4 + 8 + 4 + 8 + 2 + 6 + 10 + 2 + 10);

    const auto [heading, rule] = UncertListHeadings(false);
    EXPECT_EQ(rule, std::string(106, '-'));
    EXPECT_EQ(heading.substr(0, 42), "Distribution Name                        |");
    EXPECT_EQ(UncertListHeadings(true).second, std::string(36, '-'));
}

TEST(UncertSetupList, SubsitesBeyondTheStudyGoToTheGlobalSite)
{
    Study s;
    // With two subsites, 3 is beyond the study and goes to the global site, while 2 is the last
    // valid number and stays.
    s.Add(3, false, 3);
    s.Add(4, true, 5);
    s.Add(6, false, 2);
    EXPECT_TRUE(ReassignMissingSubSites(s.setup, s.Site.NSubSites()));
    EXPECT_EQ(s.setup.DistArray[0]->SubSiteNum, 0);
    EXPECT_EQ(s.setup.DistArray[1]->SubSiteNum, 5) << "one for all subsites keeps its number";
    EXPECT_EQ(s.setup.DistArray[2]->SubSiteNum, 2);
    // The result tells whether anything was changed, so a second call over the corrected list
    // returns false.
    EXPECT_FALSE(ReassignMissingSubSites(s.setup, s.Site.NSubSites()));
}

TEST(UncertSetupList, CopiesTakeTheDistributionButNotTheName)
{
    Study s;
    TInputDist& d = s.Add(7, false, 2);
    d.DName = "Salt elevation, my units";
    d.Notes = "from the 2009 survey";
    d.DistType = TDistType::Triangular;
    // A triangle uses three values; the 9 in the fourth place shows that the whole array is
    // copied.
    d.Parm.Values = {1, 0.8, 1.3, 9};
    d.DisplayCDF = true;
    const auto copy = CopyDist(d);
    EXPECT_EQ(copy->IDNum, 7);
    EXPECT_EQ(copy->SubSiteNum, 2);
    EXPECT_FALSE(copy->AllSubSites);
    EXPECT_EQ(copy->DistType, TDistType::Triangular);
    EXPECT_EQ(copy->Parm, d.Parm);
    EXPECT_TRUE(copy->DisplayCDF);
    EXPECT_EQ(copy->DName, "Salt Elev. (mult.)");
    EXPECT_EQ(copy->TSS, &s.Model);
}

TEST(UncertSetupList, ExportRows)
{
    Study s;
    s.Site.SubSite(1).Historic_trend = 4;
    TInputDist& uniform = s.Add(3, false, 2);
    uniform.DistType = TDistType::Uniform;
    uniform.Parm.Values = {0.5, 1.5, 0, 0};
    s.Add(5, true, 0);
    TInputDist& tri = s.Add(6, false, 7);  // beyond the subsites: the global site
    tri.DistType = TDistType::Triangular;
    tri.Parm.Values = {1, 0.5, 2, 0};
    s.Add(24, true, 0);

    Worksheet ws(UncertExportSheet);
    // Filling the sheet also corrects the set-up: the entry for subsite 7 is exported under the
    // global site, and its SubSiteNum becomes 0 in the list itself.
    FillUncertExport(ws, s.setup, s.Site);
    EXPECT_EQ(ws.LastRow(), 5);
    EXPECT_EQ(ws.LastCol(), 9);
    EXPECT_EQ(ws.Cell(1, 4), CellValue("2.5% Draw"));
    EXPECT_EQ(ws.Cell(1, 9), CellValue("Parameter 3"));
    EXPECT_EQ(ws.Cell(2, 2), CellValue("2: South"));
    EXPECT_EQ(ws.Cell(2, 3), CellValue(4.0));
    // The draws are scaled by subsite 2's own trend of 4, not the global 2: 4 * 0.525 = 2.1 and 4
    // * 1.475 = 5.9.
    EXPECT_DOUBLE_EQ(ws.Cell(2, 4).Number(), 4 * 0.525);
    EXPECT_DOUBLE_EQ(ws.Cell(2, 5).Number(), 4 * 1.475);
    EXPECT_EQ(ws.Cell(2, 6), CellValue("Uniform"));
    EXPECT_TRUE(ws.Cell(2, 9).IsEmpty());
    EXPECT_EQ(ws.Cell(3, 2), CellValue("ALL Subsites*"));
    EXPECT_TRUE(ws.Cell(3, 4).IsEmpty() && ws.Cell(3, 5).IsEmpty());
    EXPECT_EQ(ws.Cell(3, 6), CellValue("Uncert. Map"));
    EXPECT_EQ(ws.Cell(4, 2), CellValue("G: Bay"));
    EXPECT_EQ(tri.SubSiteNum, 0);
    EXPECT_EQ(ws.Cell(4, 9), CellValue(2.0));
    EXPECT_EQ(ws.Cell(5, 3), CellValue("n/a"));
    EXPECT_GT(ws.ColumnWidth(1), ws.ColumnWidth(9)) << "the columns are fitted";
}

TEST(UncertSetupList, ExportWritesAWorkbookAndADistributionErrorTouchesNoFile)
{
    Study s;
    TInputDist& d = s.Add(3, true, 0);
    d.DName = "Trend";
    test::TempDir dir;
    const std::string fileN = dir.File("list.xlsx");
    ASSERT_TRUE(ExportUncertList(s.setup, s.Site, fileN));
    const auto before = test::ReadFileBytes(fileN);
    d.Parm.Values = {1, -1, 0, 0};  // a negative deviation: no percentiles
    // The error must arise before the file is touched. It is thrown, whereas a failed write
    // further down returns false.
    EXPECT_THROW(ExportUncertList(s.setup, s.Site, fileN), QuelmError);
    EXPECT_EQ(test::ReadFileBytes(fileN), before);

    // A save that fails part way keeps the workbook that was there.
    d.Parm.Values = {1, 0.4, 0, 0};
    for (int i = 0; i < 2000; ++i) s.Add(3, true, 0).DName = "A distribution among many " + std::to_string(i);
    {
        // The limit leaves 512 bytes beyond the size of the old file, which the 2000 added entries
        // exceed. It ends with this block, before the bytes are compared.
        test::ScopedFileSizeLimit limit(before.size() + 512);
        EXPECT_FALSE(ExportUncertList(s.setup, s.Site, fileN));
    }
    EXPECT_EQ(test::ReadFileBytes(fileN), before);

    // A separate reader opens the file kept from the first export. C2 shows 2, the global site's
    // trend, as the value of an entry for all subsites.
    const std::string out = test::RunPython(
        "-c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
        "print(ws.title, ws['A1'].value, ws['A2'].value, ws['B2'].value, ws['C2'].value, ws['F2'].value)\" " +
        fileN);
    // Skipping comes last because it leaves the test, and the checks above have then already run.
    if (out.empty()) GTEST_SKIP() << "openpyxl is missing";
    EXPECT_EQ(out, "Uncert_Param Distribution Name Trend ALL Subsites* 2 Normal\n");
}

}  // namespace
}  // namespace quelm

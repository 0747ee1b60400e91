// The uncertainty and sensitivity set-up window with its parameter picker:
// the two modes, adding by the duplicate rules, the list moves and edits,
// the run settings, the set-up file and the export, and the execution
// options' button that opens it.
#include "analysis/uncert_form.h"

#include <deque>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "analysis/dist_edit_form.h"
#include "analysis/select_input_form.h"
#include "core/uncert_defn.h"
#include "core/uncert_setup_list.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "platform/spreadsheet/workbook.h"
#include "shell/execute_options_form.h"
#include "shell/help_file.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::FakeMessages;
using test::ScopedFakeChooser;
using test::ScopedFakeMessages;

// The window on a simulation of a global site and two subsites. The picker
// answers with the positions and the site index set in Choose and Site; the
// editor counts its openings and accepts unless told otherwise.
struct SetUpWindow {
    // The answers are for the questions a test expects, in order; by default there are none.
    explicit SetUpWindow(std::deque<MsgAnswer> answers = {}) : messages(std::move(answers))
    {
        sim.Site.GlobalSite.Description = "Bay";
        sim.Site.AddSubSite().Description = "North";
        sim.Site.AddSubSite().Description = "South";
        form.Sim = &sim;
        form.SelInput = &sel;
        form.DistributionForm = &dist;
        // Takes the place of showing the picker. It first records what the window offered, then
        // makes the choice a user would make, and returns true for OK.
        form.RunSelection = [this](TSelInput& w) {
            offered = w.SubsiteBox.count();
            // isHidden tells whether the box itself was hidden. isVisible would be false here in
            // any case, because the picker is never put on the screen.
            siteBoxShown = !w.SubsiteBox.isHidden();
            w.ListBox1.clearSelection();
            for (const int32_t p : Choose) w.ListBox1.item(p)->setSelected(true);
            w.SubsiteBox.setCurrentIndex(Site);
            return true;
        };
        // Takes the place of showing the editor. The distribution is left unchanged, and Accept
        // decides whether the window keeps it.
        form.RunEditor = [this](TDistributionForm&, std::unique_ptr<TInputDist>& d, TQUELM_Uncertainty&) {
            edited.push_back(d->IDNum);
            return Accept;
        };
    }
    // Looked up on each call, so it follows UncertSetup if the simulation gets another set-up
    // object.
    TQUELM_Uncertainty& U() { return *sim.UncertSetup; }
    FakeMessages& M() { return *messages; }
    // The two heading rows are included, so entry 0 is at index 2.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int r = 0; r < form.DistBox.count(); ++r) rows.push_back(form.DistBox.item(r)->text().toStdString());
        return rows;
    }
    // Entries are counted from 0 without the headings, like the positions in DistArray; the offset
    // is added here.
    void Select(std::initializer_list<int> entries)
    {
        form.DistBox.clearSelection();
        for (int i : entries) form.DistBox.item(i + UncertListHeadingRows)->setSelected(true);
    }
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        for (const auto& d : U().DistArray) ids.push_back(d->IDNum);
        return ids;
    }

    // The order of the members matters. The fakes are in place before any window is built, and the
    // form is destroyed before the simulation, picker and editor it points to.
    ScopedFakeMessages messages;
    ScopedFakeChooser chooser;
    TQUELM_Simulation sim{false};
    TSelInput sel;
    TDistributionForm dist;
    TUncertForm form;
    // Positions in the picker's list count from 0 and parameters from 1, so position 2 means
    // parameter 3.
    std::vector<int32_t> Choose;
    // Index 0 stands for all subsites, 1 for the global site, and 2 and 3 for the two subsites.
    int Site = 0;
    bool Accept = true;
    std::vector<int32_t> edited;
    int offered = 0;
    bool siteBoxShown = false;
};

TEST(UncertForm, TheTwoModes)
{
    SetUpWindow s;
    // The window is filled without being shown, so the checks below use isHidden and not
    // isVisible.
    s.form.UpdateScreen();
    EXPECT_EQ(s.form.windowTitle(), "QUELM Uncertainty Analysis");
    EXPECT_EQ(s.form.AddDist.text(), "Add Distribution");
    EXPECT_EQ(s.form.RemoveDist.text(), "Remove Distribution");
    EXPECT_EQ(s.form.Label4.text(), "Distributions are multipliers and apply to all sub-sites equally.");
    EXPECT_FALSE(s.form.CopyButton.isHidden());
    EXPECT_FALSE(s.form.ExportExcelButton.isHidden());
    EXPECT_FALSE(s.form.Panel1.isHidden());
    EXPECT_TRUE(s.form.SensPanel.isHidden());
    // An empty set-up still has its two heading rows.
    EXPECT_EQ(s.form.DistBox.count(), 2);
    EXPECT_EQ(s.form.DistBox.item(1)->text(), QString(106, '-'));
    EXPECT_FALSE(s.form.DistBox.item(0)->flags() & Qt::ItemIsSelectable) << "the headings are no entries";
    EXPECT_EQ(s.form.IterEdit.text(), "20");
    EXPECT_EQ(s.form.SeedEdit.text(), "20");
    EXPECT_TRUE(s.form.UseSeedBox.isChecked());
    EXPECT_TRUE(s.form.SeedEdit.isEnabled());
    EXPECT_TRUE(s.form.SEGTCheckbox.isChecked());

    // The same window changes its mode; UpdateScreen has to redo the captions, the buttons and the
    // list.
    s.form.SensMode = true;
    s.U().SensArray.push_back(std::make_unique<TSensParam>(7, &s.sim.UncertModel, true, 0));
    s.form.UpdateScreen();
    EXPECT_EQ(s.form.windowTitle(), "QUELM Sensitivity Analysis");
    EXPECT_EQ(s.form.AddDist.text(), "Add Parameter");
    EXPECT_EQ(s.form.Label4.text(), "Parameter multipliers will be applied to all sub-sites equally.");
    for (QWidget* w : std::initializer_list<QWidget*>{&s.form.CopyButton, &s.form.EditDist, &s.form.ExportExcelButton,
                                                      &s.form.Panel1, &s.form.SEGTCheckbox})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(s.form.SensPanel.isHidden());
    EXPECT_EQ(s.form.PctVaryEdit.text(), "15");
    // In this mode a row holds only the name, so the list is 36 characters wide and not 106.
    EXPECT_EQ(s.Rows(), (std::vector<std::string>{"Parameter Name                      ", std::string(36, '-'),
                                                   "Salt Elev. (mult.)"}));

    std::vector<int> help;
    // The viewer is shared by the whole program and this one refers to a local vector, so the
    // former viewer must be back before the test ends.
    const HelpViewer previous = SetHelpViewer([&](int id) { help.push_back(id); });
    s.form.HelpButton.click();
    s.form.SensMode = false;
    s.form.UpdateScreen();
    s.form.HelpButton.click();
    SetHelpViewer(previous);
    // The help page depends on the mode: 1015 for sensitivity, 1014 for uncertainty.
    EXPECT_EQ(help, (std::vector<int>{1015, 1014}));
}

TEST(UncertForm, AddingFollowsTheDuplicateRules)
{
    SetUpWindow s;
    s.form.UpdateScreen();
    // Parameter 3 for subsite 1, then for the global site, then subsite 1 again.
    s.Choose = {2};
    s.Site = 2;
    s.form.AddDistClick();
    EXPECT_TRUE(s.siteBoxShown);
    EXPECT_EQ(s.offered, 4) << "all subsites, the global site and two subsites";
    s.Site = 1;
    s.form.AddDistClick();
    s.Site = 2;
    s.form.AddDistClick();
    // The same parameter may appear once for each site: subsite 1 and the global site are both
    // kept, while the second try for subsite 1 is dropped.
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(s.edited, (std::vector<int32_t>{3, 3})) << "the duplicate never reached the editor";
    EXPECT_EQ(s.U().DistArray[0]->SubSiteNum, 1);
    EXPECT_FALSE(s.U().DistArray[1]->AllSubSites);
    // The global site is number 0 with AllSubSites off, so the number alone does not tell it from
    // an entry for all subsites.
    EXPECT_EQ(s.U().DistArray[1]->SubSiteNum, 0);

    // One map of the DEM only, whatever the site; the editor's Cancel adds nothing.
    s.Choose = {1};
    // Subsite 2 is chosen, yet the map is stored for all subsites; the second try is then a
    // duplicate.
    s.Site = 3;
    s.form.AddDistClick();
    s.form.AddDistClick();
    s.Choose = {3};
    // The editor is still called for parameter 4, but its refusal keeps the entry out of the list.
    s.Accept = false;
    s.form.AddDistClick();
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{3, 3, 2}));
    EXPECT_TRUE(s.U().DistArray[2]->AllSubSites);
    // Two heading rows and three entries.
    EXPECT_EQ(s.form.DistBox.count(), 5);
    // Duplicates and a cancelled editor pass without a message; only an empty choice, below, gives
    // one.
    EXPECT_TRUE(s.M().shown.empty());

    s.Choose = {};
    s.form.AddDistClick();
    ASSERT_EQ(s.M().shown.size(), 1u);
    EXPECT_EQ(s.M().shown[0].text, "No Distribution is Selected.");
}

TEST(UncertForm, SensitivityRefusesTheMapsOnceEach)
{
    SetUpWindow s;
    s.form.SensMode = true;
    s.form.UpdateScreen();
    s.Choose = {1, 2, 4};  // parameters 2, 3 and 5
    s.form.AddDistClick();
    // Multipliers apply to all subsites in this mode, so there is no site to choose.
    EXPECT_FALSE(s.siteBoxShown);
    // Parameters 2 and 5 are maps and give one message each, and parameter 3 between them is still
    // added.
    ASSERT_EQ(s.M().shown.size(), 2u);
    EXPECT_EQ(s.M().shown[0].text,
              "Elevation Uncertainty is a spatial parameter, and is not relevant for sensitivity analysis.");
    ASSERT_EQ(s.U().NumSens(), 1);
    EXPECT_EQ(s.U().SensArray[0]->IDNum, 3);
    // A sensitivity parameter has no distribution to edit, so the editor stays closed.
    EXPECT_TRUE(s.edited.empty());
    s.form.AddDistClick();
    // On the second try parameter 3 is a duplicate and the maps are refused again.
    EXPECT_EQ(s.U().NumSens(), 1);
}

TEST(UncertForm, ThePickerOffersOnlyParametersWithAValueAndKeepsItsSelection)
{
    TQUELM_Simulation sim(false);
    TSelInput sel;
    EXPECT_EQ(sel.windowTitle(), "Select Parameter to Distribute");
    ASSERT_EQ(sel.ListBox1.count(), 51);
    // The blank rows keep each row in step with its parameter number, so that row 50 is still
    // parameter 51.
    for (int row : {22, 23, 24}) EXPECT_EQ(sel.ListBox1.item(row)->text(), "") << row;
    EXPECT_EQ(sel.ListBox1.item(0)->text(), "SLR by 2100 (mult.)");
    EXPECT_EQ(sel.ListBox1.item(50)->text().toStdString(), UncertParamName(51));

    // Selected before the offer is made, to show that an earlier choice is cleared once its
    // parameter has no value.
    sel.ListBox1.item(0)->setSelected(true);
    sel.OfferParameters(&sim.UncertModel);
    for (int row : {0, 22, 23, 24}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(sel.ListBox1.item(row)->flags() & Qt::ItemIsSelectable);
        EXPECT_FALSE(sel.ListBox1.item(row)->flags() & Qt::ItemIsEnabled);
    }
    EXPECT_FALSE(sel.ListBox1.item(0)->isSelected()) << "a choice that is no longer offered is dropped";
    // The tool tip remains to tell the user about the row that cannot be chosen.
    EXPECT_FALSE(sel.ListBox1.item(0)->toolTip().isEmpty());

    // Clicks as the user makes them: a blank row cannot be chosen, and the
    // choice stays for the next opening.
    sel.show();
    // The clicks below need a laid-out list on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sel));
    QWidget* viewport = sel.ListBox1.viewport();
    // The click point is taken in viewport coordinates, so the row has to be scrolled into view
    // first.
    sel.ListBox1.scrollToItem(sel.ListBox1.item(22));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, sel.ListBox1.visualItemRect(sel.ListBox1.item(22)).center());
    sel.ListBox1.scrollToItem(sel.ListBox1.item(2));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, sel.ListBox1.visualItemRect(sel.ListBox1.item(2)).center());
    EXPECT_EQ(sel.SelectedPositions(), std::vector<int32_t>{2});
    sel.hide();
    // One custom rise is enough to give parameter 1 a value, and offering the list again must
    // leave the choice of row 2 alone.
    sim.CustomSLRArray = {1.0};
    sel.OfferParameters(&sim.UncertModel);
    sel.show();
    EXPECT_EQ(sel.SelectedPositions(), std::vector<int32_t>{2});
    EXPECT_TRUE(sel.ListBox1.item(0)->flags() & Qt::ItemIsSelectable) << "with a custom rise, parameter 1 is there";

    sel.SetSiteChoices({"Pertains to ALL Subsites", "G: Bay", "1: North"});
    EXPECT_EQ(sel.SiteIndex(), 0);
    EXPECT_EQ(sel.SubsiteBox.count(), 3);
}

TEST(UncertForm, SelectedBlocksMoveAndStaySelected)
{
    SetUpWindow s;
    for (int k : {3, 4, 6, 7}) s.U().DistArray.push_back(std::make_unique<TInputDist>(k, &s.sim.UncertModel, true, 0));
    s.form.UpdateScreen();
    // The entries selected are 4 and 6; they pass 3 as a block and keep their order.
    s.Select({1, 2});
    s.form.UpBtnClick();
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{4, 6, 3, 7}));
    // The selection belongs to the entries and not to the places, so it has moved from 1 and 2 to
    // 0 and 1.
    EXPECT_EQ(s.form.SelectedEntries(), (std::vector<bool>{true, true, false, false}));
    s.form.UpBtnClick();
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{6, 4, 3, 7})) << "the first and second moved up exchange";
    // 6 moves down past 4. The last entry, 7, has nowhere to go; it keeps its place and is no
    // longer selected.
    s.Select({0, 3});
    s.form.DownBtnClick();
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{4, 6, 3, 7}));
    EXPECT_EQ(s.form.SelectedEntries(), (std::vector<bool>{false, true, false, false}));
    // Row 4 is entry 2, parameter 3. A result of 0 from this rfind means that the row begins with
    // the name.
    EXPECT_EQ(s.Rows()[4].rfind("Historic trend (mult.)", 0), 0u) << "the rows follow the entries";

    // Removes 6 and 7 together. Two separate places are selected, so removing the first must not
    // shift which entry goes second.
    s.Select({1, 3});
    QTest::keyClick(&s.form.DistBox, Qt::Key_Delete);
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{4, 3}));
    s.form.DistBox.clearSelection();
    s.form.RemoveDistClick();
    s.form.CopyButtonClick();
    s.form.EditDistClick();
    // Remove, copy and edit each refuse an empty selection with the same message.
    ASSERT_EQ(s.M().shown.size(), 3u);
    for (const auto& shown : s.M().shown) EXPECT_EQ(shown.text, "No Distribution is Selected.");
}

TEST(UncertForm, EditAndCopyOpenTheEditorOnEverySelectedEntry)
{
    SetUpWindow s;
    for (int k : {3, 4, 6}) s.U().DistArray.push_back(std::make_unique<TInputDist>(k, &s.sim.UncertModel, false, 2));
    s.form.UpdateScreen();
    s.Select({0, 2});
    QTest::keyClick(&s.form.DistBox, Qt::Key_Return);
    // The editor opens once for each selected entry, in list order, and skips entry 4.
    EXPECT_EQ(s.edited, (std::vector<int32_t>{3, 6}));
    s.edited.clear();
    s.Select({0, 2});
    s.form.CopyButtonClick();
    EXPECT_EQ(s.edited, (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(s.Ids(), (std::vector<int32_t>{3, 4, 6, 3, 6})) << "copies at the end";
    // A copy keeps the site of its original.
    EXPECT_EQ(s.U().DistArray[4]->SubSiteNum, 2);
    // Five entries and the two heading rows.
    EXPECT_EQ(s.form.DistBox.count(), 7);
}

TEST(UncertForm, NumberEditsStoreTheirRulesAndShowTheStoredValue)
{
    SetUpWindow s;
    s.form.UpdateScreen();
    // Setting the text alone stores nothing. ConvInt does the work of leaving the box, and the
    // pointer tells it which number is meant.
    const auto type = [&](QLineEdit& e, const QString& text) {
        e.setText(text);
        s.form.ConvInt(&e);
    };
    // Iterations are at least 1, so 0 becomes 1, and a minus sign is dropped, so -12 becomes 12.
    // Neither gives a message.
    type(s.form.IterEdit, "0");
    EXPECT_EQ(s.U().Iterations, 1);
    type(s.form.IterEdit, "-12");
    EXPECT_EQ(s.U().Iterations, 12);
    EXPECT_EQ(s.form.IterEdit.text(), "12");
    // The seed keeps its sign, unlike the iterations.
    type(s.form.SeedEdit, "-12");
    EXPECT_EQ(s.U().Seed, -12);
    type(s.form.IterEdit, "abc");
    EXPECT_EQ(s.U().Iterations, 12);
    EXPECT_EQ(s.form.IterEdit.text(), "12") << "the box shows the stored value again";
    // 250 is no valid percentage, so the stored 15 stays.
    type(s.form.PctVaryEdit, "250");
    EXPECT_EQ(s.U().PctToVary, 15);
    // Well formed as a number but too large, so the start number stays 1.
    type(s.form.GISNumEdit, "1e12");
    EXPECT_EQ(s.U().GIS_Start_Num, 1);
    // One message each for "abc", "250" and "1e12".
    ASSERT_EQ(s.M().shown.size(), 3u);
    EXPECT_EQ(s.M().shown[0].text, "Incorrect Numerical Format Entered");

    // Each switch stores its flag and disables the box that no longer counts.
    s.form.UseRandomSeed.click();
    EXPECT_FALSE(s.U().UseSeed);
    EXPECT_FALSE(s.form.SeedEdit.isEnabled());
    s.form.SEGTCheckbox.click();
    EXPECT_FALSE(s.U().UseSEGTSlope);
    EXPECT_FALSE(s.form.SEGTSlopeEdit.isEnabled());
    s.form.SEGTSlopeEdit.setText(QString("0") + QLocale().decimalPoint() + "75");
    // The slope has its own exit handler, since it is a fraction and ConvInt handles the whole
    // numbers.
    s.form.SEGTSlopeEditExit();
    EXPECT_DOUBLE_EQ(s.U().SEGTSlope, 0.75);
}

TEST(UncertForm, ListRowsShowEveryDistributionAndWarnOfMissingSubsites)
{
    SetUpWindow s;
    // Without custom rises parameter 1 has no value, which its row shows as n/a.
    s.sim.CustomSLRArray = {};
    s.U().DistArray.push_back(std::make_unique<TInputDist>(1, &s.sim.UncertModel, true, 0));
    s.U().DistArray.push_back(std::make_unique<TInputDist>(5, &s.sim.UncertModel, true, 0));
    // The simulation has only two subsites, so number 4 does not exist.
    s.U().DistArray.push_back(std::make_unique<TInputDist>(6, &s.sim.UncertModel, false, 4));
    s.form.UpdateScreen();
    const auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 5u);
    // The site starts at column 42 and takes ten characters; the value follows at column 52.
    EXPECT_EQ(rows[2].substr(42, 13), "All       n/a");
    EXPECT_EQ(rows[3].substr(55, 27), "," + std::string(26, ' ')) << "a map has blanks for the bracket";
    EXPECT_EQ(rows[4].substr(42, 3), "G. ");
    // Showing the list also corrects the entry: the missing subsite becomes the global site, with
    // a single warning.
    EXPECT_EQ(s.U().DistArray[2]->SubSiteNum, 0);
    ASSERT_EQ(s.M().shown.size(), 1u);
    EXPECT_EQ(s.M().shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(s.M().shown[0].text, MissingSubSiteWarning);
}

TEST(UncertForm, TheSetUpFileKeepsTheSetUpAndALaterVersionLeavesAnEmptyOne)
{
    // The one answer is for the question that Close asks.
    SetUpWindow s({MsgAnswer::No});
    test::TempDir dir;
    s.U().DistArray.push_back(std::make_unique<TInputDist>(6, &s.sim.UncertModel, false, 1));
    s.U().DistArray[0]->Notes = "survey";
    s.U().Iterations = 77;
    s.form.UpdateScreen();

    // The name is given with the wrong extension, and the window must save as shell.txt.
    s.chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("shell.dat"), 1});
    s.form.SaveAs1->trigger();
    ASSERT_EQ(s.chooser->saved.size(), 1u);
    EXPECT_EQ(s.chooser->saved[0].Title, "Select Shell File to Save");
    EXPECT_EQ(s.chooser->saved[0].Filter, "QUELM UncertShell file (*.txt)|*.txt");
    EXPECT_EQ(s.form.ShellPath, dir.File("shell.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("shell.txt")));

    s.form.Close1->trigger();  // "No": not saved again
    ASSERT_EQ(s.M().asked.size(), 1u);
    EXPECT_EQ(s.M().asked[0].text, "Save Shell before Closing?");
    EXPECT_EQ(s.M().asked[0].buttons, MsgButtons::YesNoCancel);
    // Close leaves an empty set-up with the default settings, so the load below cannot succeed on
    // leftover data.
    EXPECT_EQ(s.U().NumDists(), 0);
    EXPECT_EQ(s.U().Iterations, 20);

    s.chooser->openAnswers.push_back(dir.File("shell.txt"));
    s.form.Load1->trigger();
    EXPECT_EQ(s.chooser->opened.at(0).Title, "Select Shell File to Load");
    ASSERT_EQ(s.U().NumDists(), 1);
    EXPECT_EQ(s.U().DistArray[0]->Notes, "survey");
    // The file cannot hold a pointer, so loading has to connect each distribution to the model of
    // this simulation.
    EXPECT_EQ(s.U().DistArray[0]->TSS, &s.sim.UncertModel);
    EXPECT_EQ(s.U().Iterations, 77);
    EXPECT_EQ(s.form.DistBox.count(), 3);

    std::string text = test::ReadFileBytes(dir.File("shell.txt"));
    // Only the first line, which gives the version, is replaced; the rest stays a valid set-up
    // file.
    text.replace(0, text.find('\n'), "ReadVersionNum: 7.00000000000000E+0000");
    // The stream is a temporary, so the file is written and closed before it is loaded.
    std::ofstream(dir.File("later.txt"), std::ios::binary) << text;
    s.chooser->openAnswers.push_back(dir.File("later.txt"));
    s.form.Load1->trigger();
    ASSERT_EQ(s.M().shown.size(), 1u);
    EXPECT_EQ(s.M().shown[0].text.rfind("File Version (7) is Greater than Executable Version: Unreadable.", 0), 0u);
    // The set-up loaded earlier is gone as well; a refused file leaves an empty one.
    EXPECT_EQ(s.U().NumDists(), 0);
    EXPECT_EQ(s.form.DistBox.count(), 2);
}

TEST(UncertForm, ExportWritesTheListAndRefusesAFileItMayNotChange)
{
    SetUpWindow s;
    test::TempDir dir;
    s.U().DistArray.push_back(std::make_unique<TInputDist>(6, &s.sim.UncertModel, true, 0));
    s.form.UpdateScreen();
    s.chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("list.xlsx"), 1});
    s.form.ExportExcelButtonClick();
    ASSERT_EQ(s.chooser->saved.size(), 1u);
    EXPECT_EQ(s.chooser->saved[0].Title, "Please Specify an Excel File into which to Save this Table:");
    EXPECT_EQ(s.chooser->saved[0].DefaultSuffix, "xlsx");
    const Workbook wb = Workbook::Load(dir.File("list.xlsx"));
    EXPECT_EQ(wb.Sheet(1).Name(), "Uncert_Param");
    // Row 1 holds the headings, so row 2 is the first distribution, with its site in column 2.
    EXPECT_EQ(wb.Sheet(1).Cell(2, 2), CellValue("ALL Subsites*"));

    // The superuser may write to a read-only file, so the refusal can only be tested under another
    // account.
    if (geteuid() != 0) {
        std::filesystem::permissions(dir.File("list.xlsx"), std::filesystem::perms::owner_read);
        const auto before = test::ReadFileBytes(dir.File("list.xlsx"));
        s.chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("list.xlsx"), 1});
        s.form.ExportExcelButtonClick();
        ASSERT_EQ(s.M().shown.size(), 1u);
        EXPECT_EQ(s.M().shown[0].text, "Cannot gain exclusive access to the file to overwrite it.");
        // A refused export must leave the existing file exactly as it was.
        EXPECT_EQ(test::ReadFileBytes(dir.File("list.xlsx")), before);
    }
}

TEST(UncertForm, TheExecutionOptionsOpenItInTheirModeAndTheirCancelPutsTheSetUpBack)
{
    TQUELM_Simulation sim(false);
    sim.UncertSetup->DistArray.push_back(std::make_unique<TInputDist>(6, &sim.UncertModel, true, 0));
    sim.UncertSetup->DistArray[0]->Notes = "kept";
    TExecuteOptionForm options;
    std::vector<bool> modes;
    // Stands in for the set-up window and spoils the set-up on purpose, so that only a restore by
    // Cancel can bring the entry back. It also records the mode it was asked for.
    options.EditUncertSetup = [&](TQUELM_Simulation& s, bool sens) {
        modes.push_back(sens);
        s.UncertSetup->DistArray.clear();
        s.UncertSetup->Iterations = 5;
        return true;
    };
    ScopedFakeMessages m({MsgAnswer::Yes});
    QTimer::singleShot(0, &options, [&] {
        options.UncertaintySetupButton.click();
        // Switches the options to sensitivity, so the second press of the same button must ask for
        // the other mode.
        options.RunSensBox.click();
        options.UncertaintySetupButton.click();
        EXPECT_TRUE(options.CancelButton.isEnabled());
        options.CancelButtonClick();
    });
    EXPECT_FALSE(options.EditOptions(sim));
    EXPECT_EQ(modes, (std::vector<bool>{false, true}));
    ASSERT_EQ(sim.UncertSetup->NumDists(), 1);
    EXPECT_EQ(sim.UncertSetup->DistArray[0]->Notes, "kept");
    // The restored entry must point to the model of this simulation and not to that of a copy.
    EXPECT_EQ(sim.UncertSetup->DistArray[0]->TSS, &sim.UncertModel);
    // Back from 5 to the default, so the settings are restored along with the list.
    EXPECT_EQ(sim.UncertSetup->Iterations, 20);
}

TEST(UncertForm, AVisitMarksTheSimulationChangedOnlyWhenTheSetUpChanged)
{
    SetUpWindow s;
    s.sim.Changed = false;
    // ExecuteButton closes the window without a change, so both the result and the flag stay
    // false.
    QTimer::singleShot(0, &s.form, [&] { s.form.ExecuteButton.click(); });
    EXPECT_FALSE(s.form.EditUncertSetup(s.sim));
    EXPECT_FALSE(s.sim.Changed);
    // All subsites, the global site and two subsites.
    EXPECT_EQ(s.dist.SubsiteBox.count(), 4) << "the editor's site box is filled";
    QTimer::singleShot(0, &s.form, [&] {
        s.form.IterEdit.setText("40");
        // Stores the 40 before the window closes; the text alone would not count as a change.
        s.form.ConvInt(&s.form.IterEdit);
        s.form.ExecuteButton.click();
    });
    EXPECT_TRUE(s.form.EditUncertSetup(s.sim));
    EXPECT_TRUE(s.sim.Changed);
}

}  // namespace
}  // namespace quelm

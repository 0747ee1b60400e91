/*
 * Drives the execution options window against a simulation and checks what its boxes store, refuse
 * or undo. Most tests bind the simulation through LSS, let UpdateScreen copy it into the boxes,
 * then set a box and call its exit or click handler directly, without showing the window. The
 * handlers write straight into the simulation, so that is where the tests look for the result. Two
 * tests go through EditOptions, which blocks until the window closes, so their script is queued on
 * a zero timer before the call.
 */
#include <functional>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "engine/simulation.h"
#include "fake_messages.h"
#include "shell/execute_options_form.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

TEST(ExecuteOptions, NumberOfTimeSteps)
{
    // A list of years counts as its commas plus 3, whatever the other columns say: "2025, 2050,
    // 2100" gives 2 + 3 = 5 and "2100" gives 0 + 3 = 3. The first row would also give 5 by the
    // step rule (96 / 25 + 2), so the second row is the one that tells the two rules apart.
    const struct {
        bool specific;
        const char* years;
        int32_t maxYear, t0, step, expected;
    } cases[] = {
        {true, "2025, 2050, 2100", 2100, 2004, 25, 5},
        {true, "2100", 2100, 2004, 25, 3},
        {false, "", 2100, 2004, 25, 5},   // 96 / 25 = 3, + 2
        {false, "", 2100, 2000, 10, 12},  // 100 / 10 = 10, + 2
        {false, "", 2050, 2010, 30, 3},   // 40 / 30 = 1, + 2
        {false, "", 2010, 2010, 5, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountTimeSteps(c.specific, c.years, c.maxYear, c.t0, c.step), c.expected) << c.years << c.step;
}

// sim is declared before form so that it outlives the window holding a pointer to it. A test that
// changes sim after construction must call UpdateScreen again if the boxes have to show the
// change.
struct OptionsFixture {
    TQUELM_Simulation sim{false};
    TExecuteOptionForm form;
    OptionsFixture()
    {
        form.LSS = &sim;
        form.UpdateScreen();
    }
};

TEST(ExecuteOptions, CustomListKeepsTheNumbersUpToAnEmptyItem)
{
    // A word that is not a number is skipped with a warning and reading goes on, while an empty
    // item ends the list without one, so "0.5, , 1.2" loses its 1.2. An empty box is the same case
    // at the first item and stores an empty list.
    const struct {
        const char* text;
        std::vector<double> values;
        size_t warnings;
    } cases[] = {
        {"0.5, high, 1.2", {0.5, 1.2}, 1},
        {"0.5, , 1.2", {0.5}, 0},
        {"1.8", {1.8}, 0},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        OptionsFixture f;
        ScopedFakeMessages m({});
        f.form.CustomEdit.setText(c.text);
        f.form.CustomEditExit();
        EXPECT_EQ(f.sim.CustomSLRArray, c.values) << c.text;
        EXPECT_EQ(m->shown.size(), c.warnings) << c.text;
        if (c.warnings) {
            EXPECT_EQ(m->shown[0].text, "Warning: SLR of \"high\" is not a number");
        }
    }
    OptionsFixture f;
    f.form.CustomEdit.setText("0.5, high, 1.2");
    ScopedFakeMessages m({});
    f.form.CustomEditExit();
    // Leaving the box rewrites it from the accepted numbers, so the refused word disappears from
    // the text as well.
    EXPECT_EQ(f.form.CustomEdit.text().toStdString(), "0.5, 1.2");
}

TEST(ExecuteOptions, MoreCustomRisesThanTheRunHoldsAreRefused)
{
    OptionsFixture f;
    QStringList many;
    for (int i = 1; i <= 22; ++i) many << QString::number(i);
    f.form.CustomEdit.setText(many.join(","));
    ScopedFakeMessages m({});
    f.form.CustomEditExit();
    // Of the 22 numbers 20 are kept, and the two left over bring one warning together, not one
    // each.
    EXPECT_EQ(f.sim.CustomSLRArray.size(), 20u);
    EXPECT_EQ(m->shown.size(), 1u);
}

TEST(ExecuteOptions, LastYearOutsideItsRangeIsIgnored)
{
    // 1901 and 2100 are accepted, while 1900 and 2150 leave the stored year alone. A fraction is
    // cut off, not rounded: 2060.7 becomes 2060.
    const struct {
        const char* text;
        int32_t stored;
    } cases[] = {{"2150", 2075}, {"1900", 2075}, {"2100", 2100}, {"1901", 1901}, {"2060.7", 2060}};
    for (const auto& c : cases) {
        OptionsFixture f;
        f.sim.MaxYear = 2075;
        f.form.LastYearEdit.setText(c.text);
        // The handler serves several boxes and learns from its argument which one was left. After
        // a refusal it also puts the stored 2075 back into the box.
        f.form.TimeStepEditExit(&f.form.LastYearEdit);
        EXPECT_EQ(f.sim.MaxYear, c.stored) << c.text;
        EXPECT_EQ(f.form.LastYearEdit.text().toInt(), c.stored);
    }
}

TEST(ExecuteOptions, TimeStepBelowOneIsRefused)
{
    for (const char* text : {"0", "-5", "abc"}) {
        OptionsFixture f;
        f.sim.TimeStep = 25;
        ScopedFakeMessages m({});
        f.form.TimeStepEdit.setText(text);
        f.form.TimeStepEditExit(&f.form.TimeStepEdit);
        EXPECT_EQ(f.sim.TimeStep, 25) << text;
        EXPECT_EQ(m->shown.size(), 1u);
    }
}

TEST(ExecuteOptions, SensitivityClearsTheUncertaintyBox)
{
    OptionsFixture f;
    f.form.RunLHCheckBox.click();
    EXPECT_TRUE(f.sim.RunUncertainty);
    EXPECT_EQ(f.form.ExecuteButton.text().toStdString(), "Run &Uncertainty");
    f.form.RunSensBox.click();
    EXPECT_TRUE(f.sim.RunSensitivity);
    EXPECT_FALSE(f.sim.RunUncertainty);
    EXPECT_FALSE(f.form.RunLHCheckBox.isChecked());
    EXPECT_EQ(f.form.ExecuteButton.text().toStdString(), "Run &Sensitivity");
}

TEST(ExecuteOptions, SelectionChecksKeepTheWindowOpen)
{
    const struct {
        bool scenario, protect, uncert, twoProt, badYears;
        const char* message;
    } cases[] = {
        {false, true, false, false, false, "Warning! No SLR Scenarios to Run selected"},
        {false, false, false, false, false, "Warning! No SLR and Protection Scenarios to Run selected"},
        {true, false, false, false, false, "Warning! No Protection Scenarios to Run selected"},
        {true, true, true, true, false,
         "Uncertainty runs must be set up to run one SLR scenario / Protection Scenario only."},
        {true, true, false, false, true,
         "The specific years \"2050, soon\" are not a comma-separated list of whole years."},
    };
    for (const auto& c : cases) {
        OptionsFixture f;
        // The sources of a rise scenario are emptied first, so that the row's scenario column
        // alone decides whether one is selected; a default left on would hide the "none selected"
        // messages.
        f.sim.IPCC_Scenarios = {};
        f.sim.Fixed_Scenarios = {};
        f.sim.RunCustomSLR = false;
        f.sim.TimeSerSLRs.clear();
        f.sim.Fixed_Scenarios[0] = c.scenario;
        // With twoProt a second protection scenario runs beside the first, so one rise gives two
        // combinations, which an uncertainty run refuses.
        f.sim.Prot_To_Run = {c.protect, c.twoProt, false};
        f.sim.RunUncertainty = c.uncert;
        f.sim.RunSpecificYears = c.badYears;
        f.sim.YearsString = "2050, soon";
        f.form.UpdateScreen();
        ScopedFakeMessages m({});
        f.form.ExecuteButtonClick();
        ASSERT_FALSE(m->shown.empty()) << c.message;
        EXPECT_EQ(m->shown.back().text, c.message);
        EXPECT_NE(f.form.result(), QDialog::Accepted);
    }
}

TEST(ExecuteOptions, TheHelpButtonAsksForTheWindowsHelpTopic)
{
    OptionsFixture f;
    std::vector<int> asked;
    // The viewer captures asked by reference, so the previous one has to go back before asked
    // leaves scope.
    HelpViewer previous = SetHelpViewer([&](int context) { asked.push_back(context); });
    f.form.HelpButton.click();
    SetHelpViewer(std::move(previous));
    EXPECT_EQ(asked, std::vector<int>{1005});
}

TEST(ExecuteOptions, TheSpecificYearsExampleStaysBesideItsBox)
{
    OptionsFixture f;
    f.sim.RunSpecificYears = true;
    f.sim.YearsString = "2030, 2060";
    f.form.UpdateScreen();
    EXPECT_EQ(f.form.SpecificYearsEdit.text().toStdString(), "2030, 2060");
    EXPECT_TRUE(f.form.SpecificYearsEdit.placeholderText().isEmpty());
    EXPECT_EQ(f.form.SpecificYearsLabel.text().toStdString(), "e.g. 2050,2075,2100");
    // A placeholder would vanish once the box has text, so the example sits in a label. The window
    // is not shown, so isVisible() would be false here; isVisibleTo asks whether the label would
    // show along with it.
    EXPECT_TRUE(f.form.SpecificYearsLabel.isVisibleTo(&f.form));
}

TEST(ExecuteOptions, AfterASaveOnlyAnEditTurnsCancelBackOn)
{
    struct Case {
        const char* what;
        std::function<void(TExecuteOptionForm&)> act;
        bool cancel;
    };
    // setText does not emit editingFinished, which Qt sends when the user leaves a box, so it is
    // emitted by hand.
    const auto exitWith = [](QLineEdit& edit, const char* text) {
        edit.setText(text);
        emit edit.editingFinished();
    };
    const std::vector<Case> cases{
        {"a refused Execute", [](TExecuteOptionForm& w) { w.ExecuteButtonClick(); }, false},
        {"leaving the boxes unchanged",
         [&](TExecuteOptionForm& w) {
             // These are the values the loop below gives the simulation, so leaving the boxes
             // stores nothing new.
             exitWith(w.CustomEdit, "0.5");
             exitWith(w.TimeStepEdit, "25");
             exitWith(w.LastYearEdit, "2100");
             exitWith(w.SpecificYearsEdit, "");
         },
         false},
        {"a new custom rise", [&](TExecuteOptionForm& w) { exitWith(w.CustomEdit, "0.5, 0.8"); }, true},
        {"a new time step", [&](TExecuteOptionForm& w) { exitWith(w.TimeStepEdit, "10"); }, true},
        {"a new last year", [&](TExecuteOptionForm& w) { exitWith(w.LastYearEdit, "2075"); }, true},
        {"new specific years", [&](TExecuteOptionForm& w) { exitWith(w.SpecificYearsEdit, "2050"); }, true},
        {"another output size", [](TExecuteOptionForm& w) { w.ROSResize.setCurrentIndex(4); }, true},
        {"a scenario box", [](TExecuteOptionForm& w) { w.fix2.click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsFixture f;
        f.sim.IPCC_Scenarios = {};
        f.sim.Fixed_Scenarios = {};
        f.sim.RunCustomSLR = false;
        f.sim.CustomSLRArray = {0.5};
        f.sim.TimeStep = 25;
        f.sim.MaxYear = 2100;
        f.sim.YearsString = "";
        f.form.UpdateScreen();
        int saves = 0;
        f.form.SaveSimulation = [&] { ++saves; };
        f.form.SaveButtonClick();
        EXPECT_EQ(saves, 1);
        ASSERT_FALSE(f.form.CancelButton.isEnabled());
        ScopedFakeMessages m({});
        c.act(f.form);
        EXPECT_EQ(f.form.CancelButton.isEnabled(), c.cancel);
    }
}

TEST(ExecuteOptions, CancelRestoresEveryOptionInPlace)
{
    TQUELM_Simulation sim(false);
    sim.FileN = "/tmp/some.QUELM6";
    sim.Changed = true;
    sim.Fixed_Scenarios = {};
    sim.Fixed_Scenarios[0] = true;
    sim.Prot_To_Run = {true, false, false};
    sim.TimeStep = 25;
    sim.CustomSLRArray = {0.5};
    sim.RescaleMap = 1;
    const auto gisBefore = sim.GISOptions;
    // Cancel must write the old values back into the same objects: pointers held elsewhere to
    // these members would go stale if they were replaced.
    TCategories* categories = &sim.Categories;
    TSite* site = &sim.Site;
    TExecuteOptionForm form;
    ScopedFakeMessages m({MsgAnswer::Yes});
    QTimer::singleShot(0, &form, [&] {
        form.fix2.click();
        form.fix1.click();
        form.ProtectAllBox.click();
        form.TimeStepEdit.setText("10");
        form.TimeStepEditExit(&form.TimeStepEdit);
        form.CustomEdit.setText("1.1, 2.2");
        form.CustomEditExit();
        form.CellSizeBox.setCurrentIndex(2);
        form.NoMaps.click();
        form.CancelButtonClick();
    });
    EXPECT_FALSE(form.EditOptions(sim));
    EXPECT_TRUE(sim.Fixed_Scenarios[0]);
    EXPECT_FALSE(sim.Fixed_Scenarios[2]);
    EXPECT_FALSE(sim.Prot_To_Run[2]);
    EXPECT_EQ(sim.TimeStep, 25);
    EXPECT_EQ(sim.CustomSLRArray, std::vector<double>{0.5});
    EXPECT_EQ(sim.RescaleMap, 1);
    EXPECT_TRUE(sim.Display_Screen_Maps);
    EXPECT_EQ(sim.GISOptions.Years, gisBefore.Years);
    EXPECT_EQ(sim.FileN, "/tmp/some.QUELM6");
    EXPECT_TRUE(sim.Changed);
    EXPECT_EQ(&sim.Categories, categories);
    EXPECT_EQ(&sim.Site, site);
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Discard all changes and return to the main menu?");
}

TEST(ExecuteOptions, ExecuteAcceptsAndCountsTheSteps)
{
    TQUELM_Simulation sim(false);
    sim.Changed = false;
    sim.Fixed_Scenarios = {};
    sim.Fixed_Scenarios[0] = true;
    sim.Prot_To_Run = {true, false, false};
    sim.RunSpecificYears = true;
    sim.YearsString = "2025,2050,2100";
    TExecuteOptionForm form;
    ScopedFakeMessages m({});
    QTimer::singleShot(0, &form, [&] { form.ExecuteButtonClick(); });
    EXPECT_TRUE(form.EditOptions(sim));
    // Two commas plus 3 make 5. Accepting also marks the simulation as changed.
    EXPECT_EQ(sim.NTimeSteps, 5);
    EXPECT_TRUE(sim.Changed);
}

}  // namespace
}  // namespace quelm

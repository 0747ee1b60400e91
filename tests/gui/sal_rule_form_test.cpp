/*
 * Tests the window that edits a simulation's list of salinity rules. EditRules() blocks while the
 * window is open, so the helper Edit() queues a script that runs once the window's event loop
 * turns, calling the handlers and reading the controls. The form changes the simulation's list
 * while it is open, so scripts can check the list at once, and cancelling has to restore it.
 * Questions are answered from a prepared list, in order.
 */
#include "shell/sal_rule_form.h"

#include <functional>

#include <QTimer>
#include <gtest/gtest.h>

#include "core/salinity_rules.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "scoped_locale.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;
using test::ScopedLocale;

void Edit(TSalRuleForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    // Queued before EditRules() because that call does not return until the window closes. For the
    // same reason the references captured here are still valid when the script runs.
    QTimer::singleShot(0, &form, [&] {
        script();
        // A failed ASSERT only leaves the script, so the window may still be open; without this
        // the test would hang.
        if (form.isVisible()) form.reject();
    });
    // The form needs its simulation before it can show rules, for instance to name the categories.
    form.SS = &sim;
    form.EditRules(sim.SalRules);
}

TSalinityRule Rule(int32_t from, int32_t to, double level)
{
    TSalinityRule r;
    r.FromCat = from;
    r.ToCat = to;
    r.SalinityLevel = level;
    return r;
}

// The simulation is declared before the form and so destroyed after it, as the form keeps a
// pointer to it.
struct Fixture {
    Fixture()
    {
        // Cleared so that a later true can only come from the edit under test.
        sim.Changed = false;
        marsh = sim.Categories.Cats[1].TextName;
        swamp = sim.Categories.Cats[3].TextName;
    }
    TQUELM_Simulation sim{false};
    std::string marsh, swamp;
    TSalRuleForm form;
};

TEST(SalRuleForm, NewOnAnEmptyListShowsTheDefaultRule)
{
    // The level 5.5 is typed with a point, which another locale might not read as the decimal
    // sign.
    const ScopedLocale locale(QLocale::c());
    Fixture f;
    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(f.form.windowTitle(), "Edit Salinity Rules");
        for (QWidget* w : std::initializer_list<QWidget*>{&f.form.NotesEdit, &f.form.PPTEdit, &f.form.RuleBox,
                                                           &f.form.FromBox, &f.form.ToBox})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // The comparison and tide lists change nothing without a rule.
        f.form.GreaterThanBoxChange(1);
        f.form.TideBoxChange(0);
        f.form.NewButtonClick();
        ASSERT_EQ(f.sim.SalRules.NRules(), 1);
        EXPECT_EQ(f.form.RuleBox.currentText(), "Blank to Blank");
        EXPECT_EQ(f.form.PPTEdit.text(), "30");
        EXPECT_EQ(f.form.GreaterThanBox.currentText(), "Exceeds");
        EXPECT_EQ(f.form.TideBox.currentText(), "MHHW");
        // The new rule has no category yet, and -1 is Qt's index for no selection.
        EXPECT_EQ(f.form.FromBox.currentIndex(), -1);
        EXPECT_EQ(f.form.FromBox.count(), f.sim.Categories.NCats());
        EXPECT_TRUE(f.form.RuleBox.isEnabled());
        f.form.FromBoxChange(1);
        f.form.ToBoxChange(3);
        // Index 1 is the second comparison, which clears GreaterThan.
        f.form.GreaterThanBoxChange(1);
        // Tide numbers start at 1 and list indexes at 0, so index 3 is stored as tide 4.
        f.form.TideBoxChange(3);
        f.form.PPTEdit.setText("5.5");
        // Setting the text does not move the focus, so the exit handler that takes over the number
        // is called by hand.
        f.form.PPTEditExit();
        f.form.NotesEdit.setText("from the survey");
        EXPECT_EQ(f.form.RuleBox.currentText().toStdString(), f.marsh + " to " + f.swamp);
        f.form.accept();
    });
    ASSERT_EQ(f.sim.SalRules.NRules(), 1);
    const TSalinityRule& r = f.sim.SalRules.Rules[0];
    EXPECT_EQ(r.FromCat, 1);
    EXPECT_EQ(r.ToCat, 3);
    EXPECT_FALSE(r.GreaterThan);
    EXPECT_EQ(r.SalinityTide, 4);
    EXPECT_EQ(r.SalinityLevel, 5.5);
    EXPECT_EQ(r.Descript, "from the survey");
    EXPECT_TRUE(f.sim.Changed);
}

TEST(SalRuleForm, DeletingAsksAndShowsTheLastRule)
{
    Fixture f;
    f.sim.SalRules.Rules = {Rule(1, 3, 10), Rule(3, 1, 20), Rule(0, 0, 30)};
    // Five answers for four expected questions: if the last click, with no rule left, did ask, the
    // count below would be 5 and not 4.
    ScopedFakeMessages m({MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes});
    Edit(f.form, f.sim, [&] {
        f.form.RuleBoxChange(1);
        f.form.DelButtClick();  // No
        EXPECT_EQ(f.sim.SalRules.NRules(), 3);
        f.form.DelButtClick();
        ASSERT_EQ(f.sim.SalRules.NRules(), 2);
        // Rule 1 of three is gone, so the former rule 2 with level 30 moves up to index 1 and is
        // the one shown.
        EXPECT_EQ(f.form.RuleShowing, 1);
        EXPECT_EQ(f.sim.SalRules.Rules[1].SalinityLevel, 30);
        f.form.DelButtClick();
        f.form.DelButtClick();
        EXPECT_EQ(f.sim.SalRules.NRules(), 0);
        EXPECT_FALSE(f.form.RuleBox.isEnabled());
        f.form.DelButtClick();  // no rule: no question
        f.form.accept();
    });
    ASSERT_EQ(m->asked.size(), 4u);
    // The question names the rule being shown: index 1 runs from category 3 to category 1.
    EXPECT_EQ(m->asked[0].text, "Delete Rule " + f.swamp + " to " + f.marsh + "?");
}

TEST(SalRuleForm, WithASalinityFileTheTideIsMLLWAndCannotBeChosen)
{
    Fixture f;
    f.sim.SalFileN = "salinity.asc";
    f.sim.SalRules.Rules = {Rule(1, 3, 10), Rule(3, 1, 20)};
    Edit(f.form, f.sim, [&] {
        EXPECT_TRUE(f.form.TideBox.isHidden());
        EXPECT_TRUE(f.form.Label5.isHidden());
        // The form writes tide 1 into a rule when it shows it, and the first rule is shown on
        // opening.
        EXPECT_EQ(f.sim.SalRules.Rules[0].SalinityTide, 1);
        EXPECT_EQ(f.sim.SalRules.Rules[1].SalinityTide, 3);  // not shown yet
        f.form.RuleBoxChange(1);
        EXPECT_EQ(f.sim.SalRules.Rules[1].SalinityTide, 1);
        f.form.accept();
    });
}

TEST(SalRuleForm, ACategoryTheListDoesNotHoldIsShownAsInvalid)
{
    Fixture f;
    f.sim.SalRules.Rules = {Rule(40, 1, 10)};
    Edit(f.form, f.sim, [&] {
        // Number 40 lies outside the category list, so the text gives the number in place of a
        // name.
        EXPECT_EQ(f.form.RuleBox.currentText().toStdString(), "(invalid category 40) to " + f.marsh);
        EXPECT_EQ(f.form.FromBox.currentIndex(), -1);
        EXPECT_TRUE(f.form.FromBox.isEnabled());
        f.form.accept();
    });
    // Kept until the user picks a category.
    EXPECT_EQ(f.sim.SalRules.Rules[0].FromCat, 40);
    // Accepting without an edit must not mark the simulation as changed.
    EXPECT_FALSE(f.sim.Changed);
}

TEST(SalRuleForm, CancelPutsBackTheListAndNoKeepsTheWindowOpen)
{
    Fixture f;
    f.sim.SalRules.Rules = {Rule(1, 3, 10), Rule(3, 1, 20)};
    // A copy by value, taken before the form touches the list.
    const TSalinityRules before = f.sim.SalRules;
    // The first answer confirms the deletion, the other two belong to the two cancel clicks.
    ScopedFakeMessages m({MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes});
    Edit(f.form, f.sim, [&] {
        f.form.DelButtClick();
        f.form.NewButtonClick();
        f.form.NewButtonClick();
        f.form.FromBoxChange(2);
        // Two rules, less the deleted one, plus two new ones.
        EXPECT_EQ(f.sim.SalRules.NRules(), 3);
        f.form.CancelBtnClick();  // No
        EXPECT_TRUE(f.form.isVisible());
        f.form.CancelBtnClick();
        EXPECT_FALSE(f.form.isVisible());
    });
    // Compares whole lists, so the deleted rule has to be back and both new ones gone.
    EXPECT_EQ(f.sim.SalRules, before);
    EXPECT_FALSE(f.sim.Changed);
}

}  // namespace
}  // namespace quelm

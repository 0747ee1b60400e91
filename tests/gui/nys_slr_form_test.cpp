/*
 * Checks the regional scenario window from both ends: its check boxes against entries of the
 * simulation's Fixed_Scenarios, and the run years that its OK button hands back. The first test
 * sets ESS and calls UpdateScreen by hand, with no other window involved. The later ones go
 * through the options window's CustomButton, click boxes while the window is open, then read the
 * outcome from the options window's controls, the simulation and the recorded messages.
 */
#include "shell/nys_slr_form.h"

#include <QTimer>
#include <gtest/gtest.h>

#include "engine/simulation.h"
#include "fake_messages.h"
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

constexpr const char* NYSYears = "2025, 2040, 2055, 2070, 2085, 2100";
// Differs from the NYS years in the fourth and fifth only: 2065 and 2080 in place of 2070 and
// 2085.
constexpr const char* ESVAYears = "2025, 2040, 2055, 2065, 2080, 2100";
constexpr const char* NYSMessage =
    "Default years selected: 2025, 2040, 2055, 2070, 2085, 2100. You can modify this option in the Execute Options "
    "Form";
constexpr const char* ESVAMessage =
    "Default years selected: 2025, 2040, 2055, 2065, 2080, 2100. You can modify this option in the Execute Options "
    "Form";

// The regional window opened through the options window's button, on a
// simulation that runs fixed time steps with years "2050" kept aside.
struct RegionalFixture {
    // Declared first so that it is destroyed last, after the windows that hold pointers to it.
    TQUELM_Simulation sim{false};
    TExecuteOptionForm options;
    TNYSSLRForm form;
    TExtraMapsForm extra;
    RegionalFixture()
    {
        options.BindScenarioWindows(form, extra);
        sim.RunSpecificYears = false;
        // This year is in neither proposed list, so a test can tell untouched years from proposed
        // ones.
        sim.YearsString = "2050";
        options.LSS = &sim;
        options.UpdateScreen();
    }
    // Opens the window, runs inside on it, and leaves it by OK.
    void OpenAndOK(std::function<void()> inside = {})
    {
        // The click below returns only once the window is left, so the work inside must be queued
        // first; the zero timer fires in the events handled during that click.
        QTimer::singleShot(0, &form, [this, inside] {
            // Calling an empty std::function throws, and the default argument is one.
            if (inside) inside();
            form.OKButton.click();
        });
        options.CustomButton.click();
    }
};

TEST(NYSSLRForm, BoxesShowAndSetTheRegionalEntries)
{
    RegionalFixture f;
    EXPECT_EQ(f.form.windowTitle(), "NYS SLR Scenario");
    const std::pair<QCheckBox*, std::size_t> boxes[] = {
        {&f.form.NYS_GCM_Max, 3}, {&f.form.NYS_1M_2100, 4}, {&f.form.NYS_RIM_Min, 5}, {&f.form.NYS_RIM_Max, 6},
        {&f.form.ESVA_Hist, 7},   {&f.form.ESVA_Low, 8},    {&f.form.ESVA_High, 9}, {&f.form.ESVA_Highest, 10},
    };
    for (auto [box, entry] : boxes) {
        SCOPED_TRACE(box->text().toStdString());
        // One entry alone is set, so the loop below proves that no second box reads the same
        // entry.
        f.sim.Fixed_Scenarios = {};
        f.sim.Fixed_Scenarios[entry] = true;
        f.form.ESS = &f.sim;
        f.form.UpdateScreen();
        for (auto [other, otherEntry] : boxes) EXPECT_EQ(other->isChecked(), otherEntry == entry);
        // The box starts checked: the first click must clear its entry, the second set it again.
        box->click();
        EXPECT_FALSE(f.sim.Fixed_Scenarios[entry]);
        box->click();
        EXPECT_TRUE(f.sim.Fixed_Scenarios[entry]);
        // Counted over the whole array, so a click that also wrote to another box's entry would
        // show as 2.
        std::size_t set = 0;
        for (bool b : f.sim.Fixed_Scenarios) set += b;
        EXPECT_EQ(set, 1u);
    }
}

TEST(NYSSLRForm, OKProposesTheYearsOfTheOneSetChecked)
{
    const struct {
        const char* what;
        // Looked up by object name, so these must match the names the window gives its boxes.
        std::vector<const char*> clicks;  // boxes by name, in click order
        const char* years;                // nullptr: nothing changes
        const char* message;
    } cases[] = {
        {"NYS 1M 2100 alone", {"NYS_1M_2100"}, NYSYears, NYSMessage},
        {"two NYS boxes", {"NYS_GCM_Max", "NYS_RIM_Max"}, NYSYears, NYSMessage},
        {"one ESVA box", {"ESVA_Low"}, ESVAYears, ESVAMessage},
        {"one NYS and one ESVA box", {"NYS_RIM_Min", "ESVA_High"}, nullptr, nullptr},
        {"a box checked and unchecked", {"NYS_1M_2100", "NYS_1M_2100"}, nullptr, nullptr},
        {"no click", {}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegionalFixture f;
        ScopedFakeMessages m({});
        f.OpenAndOK([&] {
            for (const char* name : c.clicks) {
                auto* box = f.form.findChild<QCheckBox*>(name);
                // A failed ASSERT returns from this lambda alone; OpenAndOK still clicks OK, so
                // the window does not stay open.
                ASSERT_NE(box, nullptr) << name;
                box->click();
            }
        });
        EXPECT_FALSE(f.form.isVisible());
        // After OK the window must hold no pointer to a simulation that may go before it does.
        EXPECT_EQ(f.form.ESS, nullptr);
        if (c.years) {
            EXPECT_TRUE(f.options.RunSpecificYearsBox.isChecked());
            EXPECT_TRUE(f.sim.RunSpecificYears);
            EXPECT_EQ(f.options.SpecificYearsEdit.text().toStdString(), c.years);
            EXPECT_EQ(f.options.SpecificYearsEdit.toolTip().toStdString(), c.years);
            EXPECT_TRUE(f.options.SpecificYearsEdit.isEnabled());
            EXPECT_FALSE(f.options.TimeStepEdit.isEnabled());
            EXPECT_EQ(f.sim.YearsString, c.years);
            ASSERT_EQ(m->shown.size(), 1u);
            EXPECT_EQ(m->shown[0].kind, MsgKind::Warning);
            EXPECT_EQ(m->shown[0].text, c.message);
        } else {
            EXPECT_FALSE(f.options.RunSpecificYearsBox.isChecked());
            EXPECT_FALSE(f.sim.RunSpecificYears);
            // Boxes of both sets, or none left checked, propose nothing: the years stay and no
            // message appears.
            EXPECT_EQ(f.sim.YearsString, "2050");
            EXPECT_EQ(f.options.SpecificYearsEdit.text().toStdString(), "2050");
            EXPECT_TRUE(m->shown.empty());
        }
    }
}

TEST(NYSSLRForm, ReopeningAndOKAppliesTheLastClicksYearsAgain)
{
    RegionalFixture f;
    ScopedFakeMessages m({});
    f.OpenAndOK([&] { f.form.ESVA_Hist.click(); });
    ASSERT_EQ(f.sim.YearsString, ESVAYears);

    // The user then goes back to fixed steps and other years.
    f.options.RunSpecificYearsBox.click();
    f.options.SpecificYearsEdit.setText("2030");
    // Changed in the simulation as well as in the box, so that the second OK has other years to
    // replace in both.
    f.sim.YearsString = "2030";
    ASSERT_FALSE(f.sim.RunSpecificYears);

    // No box is clicked this time; the check left from the first opening is enough to propose the
    // years and show the message again.
    f.OpenAndOK();
    EXPECT_TRUE(f.form.ESVA_Hist.isChecked());
    EXPECT_TRUE(f.sim.RunSpecificYears);
    EXPECT_TRUE(f.options.RunSpecificYearsBox.isChecked());
    EXPECT_EQ(f.sim.YearsString, ESVAYears);
    EXPECT_EQ(f.options.SpecificYearsEdit.text().toStdString(), ESVAYears);
    ASSERT_EQ(m->shown.size(), 2u);
    EXPECT_EQ(m->shown[1].text, ESVAMessage);
}

}  // namespace
}  // namespace quelm

// The execution options window with the windows it opens for regional
// projections and extra maps, and its refusal of analyses that scale a
// custom rise the run does not have.
#include <QTimer>
#include <gtest/gtest.h>

#include "core/uncertainty_setup.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"
#include "shell/nys_slr_form.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

constexpr const char* UncertRefusal =
    "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" as an "
    "uncertainty distribution.";
constexpr const char* SensRefusal =
    "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" as a "
    "sensitivity parameter.";

TEST(ExecuteOptions, AnalysisOfTheRiseBy2100NeedsTheCustomScenario)
{
    enum Run { Plain, Uncert, Sens };
    // Parameter 1 is the rise by 2100. A run is refused when the analysis it performs lists that
    // parameter and the custom rise is not the scenario. The two "another parameter" rows put 1 in
    // the list of the analysis that is switched off, which must not count.
    const struct {
        const char* what;
        Run run;
        bool custom;       // the one scenario is the custom rise, else the fixed 1 m
        int32_t distID;    // uncertainty distribution's parameter, 0 none
        int32_t sensID;    // sensitivity parameter, 0 none
        const char* refusal;
    } cases[] = {
        {"uncertainty of the rise, fixed scenario", Uncert, false, 1, 0, UncertRefusal},
        {"sensitivity of the rise, fixed scenario", Sens, false, 0, 1, SensRefusal},
        {"uncertainty of the rise, custom scenario", Uncert, true, 1, 0, nullptr},
        {"sensitivity of the rise, custom scenario", Sens, true, 0, 1, nullptr},
        {"uncertainty of another parameter", Uncert, false, 3, 1, nullptr},
        {"sensitivity of another parameter", Sens, false, 1, 3, nullptr},
        {"plain run with the rise in both lists", Plain, false, 1, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQUELM_Simulation sim(false);
        sim.IPCC_Scenarios = {};
        sim.Fixed_Scenarios = {};
        sim.TimeSerSLRs.clear();
        // Exactly one scenario is on in each row, so the rule that an uncertainty run takes a
        // single rise and protection scenario cannot be what refuses it.
        sim.Fixed_Scenarios[0] = !c.custom;
        sim.RunCustomSLR = c.custom;
        sim.CustomSLRArray = {1.2};
        sim.Prot_To_Run = {true, false, false};
        sim.SaveGIS = false;
        sim.RunUncertainty = c.run == Uncert;
        sim.RunSensitivity = c.run == Sens;
        sim.RunSpecificYears = true;
        sim.YearsString = "2025, 2050";
        // A value no step count can have, so a refusal that still wrote the count would show.
        sim.NTimeSteps = -7;
        auto& setup = *sim.UncertSetup;
        if (c.distID) setup.DistArray.push_back(std::make_unique<TInputDist>(c.distID, &sim.UncertModel, true, 0));
        if (c.sensID) setup.SensArray.push_back(std::make_unique<TSensParam>(c.sensID, &sim.UncertModel, true, 0));

        TExecuteOptionForm form;
        // The window is never shown here; accepting still sets its result, which is how the two
        // outcomes are told apart.
        form.LSS = &sim;
        form.UpdateScreen();
        ScopedFakeMessages m({});
        form.ExecuteButtonClick();
        if (c.refusal) {
            ASSERT_EQ(m->shown.size(), 1u);
            EXPECT_EQ(m->shown[0].kind, MsgKind::Warning);
            EXPECT_EQ(m->shown[0].text, c.refusal);
            EXPECT_NE(form.result(), QDialog::Accepted);
            EXPECT_EQ(sim.NTimeSteps, -7);  // the step count is left alone
        } else {
            EXPECT_TRUE(m->shown.empty());
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(sim.NTimeSteps, 4);  // one comma + 3
        }
    }
}

TEST(ExecuteOptions, CancelUndoesTheRegionalAndExtraMapWindows)
{
    TQUELM_Simulation sim(false);
    sim.FileN = "/tmp/regional.QUELM6";
    sim.Changed = false;
    sim.Fixed_Scenarios = {};
    sim.Fixed_Scenarios[0] = true;
    sim.Prot_To_Run = {true, false, false};
    sim.RunSpecificYears = false;
    sim.YearsString = "2050";
    sim.Display_Screen_Maps = true;
    sim.Maps_to_GIF = false;
    sim.Maps_to_MSWord = false;
    sim.SalinityMaps = true;
    sim.InundMaps = false;
    sim.RoadInundMaps = true;  // no road layers: cleared when the window opens

    TExecuteOptionForm options;
    TNYSSLRForm nys;
    TExtraMapsForm extra;
    // The options window opens these two from its buttons, so they have to be bound before the
    // script clicks them.
    options.BindScenarioWindows(nys, extra);
    ScopedFakeMessages m({MsgAnswer::Yes});
    bool changed = false;
    QTimer::singleShot(0, &options, [&] {
        // Each button blocks in the window it opens, so the script for that window is queued just
        // before the click and runs inside its event loop. The script must also close the window,
        // or the click would never return.
        QTimer::singleShot(0, &nys, [&] {
            nys.NYS_1M_2100.click();
            nys.OKButton.click();
        });
        options.CustomButton.click();
        QTimer::singleShot(0, &extra, [&] {
            extra.SalinityMapsBox.click();
            extra.InundMapsBox.click();
            extra.Button1.click();
        });
        options.ExtraMapsOptButton.click();
        // Recorded while the options window is still open: without proof that the two windows
        // changed the simulation, the restored values below would prove nothing. The regional
        // choice turns on specific years and replaces "2050" with six years. The extra maps window
        // flips salinity off and inundation on, and since GIF output is off it also turns on
        // pasting into Word.
        changed = sim.Fixed_Scenarios[4] && sim.RunSpecificYears &&
                  sim.YearsString == "2025, 2040, 2055, 2070, 2085, 2100" && sim.Maps_to_MSWord &&
                  options.AutoPasteMaps.isChecked() && !sim.SalinityMaps && sim.InundMaps && !sim.RoadInundMaps;
        options.CancelButtonClick();
    });
    EXPECT_FALSE(options.EditOptions(sim));
    EXPECT_TRUE(changed) << "the two windows did not store their changes";
    EXPECT_FALSE(sim.Fixed_Scenarios[4]);
    EXPECT_TRUE(sim.Fixed_Scenarios[0]);
    EXPECT_FALSE(sim.RunSpecificYears);
    EXPECT_EQ(sim.YearsString, "2050");
    EXPECT_FALSE(sim.Maps_to_MSWord);
    EXPECT_TRUE(sim.SalinityMaps);
    EXPECT_FALSE(sim.InundMaps);
    // Cleared as the extra maps window opened, without a click, and still put back: Cancel undoes
    // side effects as well as choices.
    EXPECT_TRUE(sim.RoadInundMaps);
    EXPECT_FALSE(sim.Changed);
    EXPECT_EQ(sim.FileN, "/tmp/regional.QUELM6");
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Discard all changes and return to the main menu?");
}

}  // namespace
}  // namespace quelm

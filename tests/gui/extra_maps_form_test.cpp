/*
 * Checks that the extra maps window offers the maps its simulation can produce and stores each
 * click at once. Opening does the most work: UpdateScreen clears the road and SAV maps whose input
 * is absent, then turns on pasting into Word if a wanted map has no GIF output. That last step
 * reaches into the options window, so the fixture binds both windows to one simulation and updates
 * the options window first. A test must therefore set the simulation's fields before it calls
 * Open.
 */
#include "shell/extra_maps_form.h"

#include <gtest/gtest.h>

#include "core/infrastructure.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "shell/execute_options_form.h"
#include "shell/nys_slr_form.h"

namespace quelm {
namespace {

// The extra-map window bound to an options window, both on one simulation,
// as the options window's button opens it.
struct ExtraMapsFixture {
    TQUELM_Simulation sim{false};
    TExecuteOptionForm options;
    TNYSSLRForm nys;
    TExtraMapsForm form;
    ExtraMapsFixture() { options.BindScenarioWindows(nys, form); }
    void Open()
    {
        // options has to hold the simulation before the extra maps window updates, because that
        // update can tick the options window's paste box.
        options.LSS = &sim;
        options.UpdateScreen();
        form.ESS = &sim;
        form.UpdateScreen();
    }
};

TEST(ExtraMapsForm, CaptionAndBoxes)
{
    TExtraMapsForm form;
    EXPECT_EQ(form.windowTitle(), "Extra Maps Options");
    EXPECT_EQ(form.objectName(), "ExtraMapsForm");
    const std::pair<QWidget*, const char*> named[] = {
        {&form.SalinityMapsBox, "SalinityMapsBox"}, {&form.AccretionMapsBox, "AccretionMapsBox"},
        {&form.VornsMapsBox, "VornsMapsBox"},       {&form.ConnectMapsBox, "ConnectMapsBox"},
        {&form.InundMapsBox, "InundMapsBox"},       {&form.RoadInundMapsBox, "RoadInundMapsBox"},
        {&form.SAVMapsBox, "SAVMapsBox"},           {&form.Button1, "Button1"},
    };
    // The lookup succeeds only if the box sits inside the form and carries that object name.
    for (auto [w, name] : named) EXPECT_EQ(form.findChild<QWidget*>(name), w) << name;
    EXPECT_EQ(form.VornsMapsBox.text(), "Additional Simplified Category Maps");
}

TEST(ExtraMapsForm, MapsThatCannotBeMadeAreClearedAsTheWindowOpens)
{
    const struct {
        bool roads;
        const char* d2m;
        bool roadBox, savBox;  // enabled, checked and stored
    } cases[] = {
        {false, "", false, false},
        {true, "   ", true, false},  // a name of blanks is no raster
        {false, "d2m.asc", false, true},
        {true, "d2m.asc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.roads ? "roads, " : "no roads, ") + "d2m \"" + c.d2m + "\"");
        ExtraMapsFixture f;
        if (c.roads) f.sim.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&f.sim));
        f.sim.D2MFileN = c.d2m;
        // Both maps are asked for first, so that a false afterwards comes from opening the window.
        f.sim.RoadInundMaps = f.sim.SAVMaps = true;
        f.sim.Maps_to_GIF = true;  // keeps the paste box out of this test
        f.Open();
        EXPECT_EQ(f.form.RoadInundMapsBox.isEnabled(), c.roadBox);
        EXPECT_EQ(f.form.RoadInundMapsBox.isChecked(), c.roadBox);
        EXPECT_EQ(f.sim.RoadInundMaps, c.roadBox);
        // A warning label is hidden exactly when its box is usable. isHidden() is asked since
        // isVisible() would be false for a window that is not shown.
        EXPECT_EQ(f.form.RoadInundWarningLabel.isHidden(), c.roadBox);
        EXPECT_EQ(f.form.RoadInundWarningLabel.text(), "Not Relevant; No Road Raster Specified.");
        EXPECT_EQ(f.form.SAVMapsBox.isEnabled(), c.savBox);
        EXPECT_EQ(f.form.SAVMapsBox.isChecked(), c.savBox);
        EXPECT_EQ(f.sim.SAVMaps, c.savBox);
        EXPECT_EQ(f.form.SAVWarningLabel.isHidden(), c.savBox);
        EXPECT_EQ(f.form.SAVWarningLabel.text(), "Not Relevant; No Distance to Mouth Raster Specified.");
        EXPECT_EQ(f.form.RoadInundWarningLabel.palette().color(QPalette::WindowText), QColor(Qt::red));
    }
}

TEST(ExtraMapsForm, AMapWithoutGIFOutputGoesToWord)
{
    // Pasting is turned on when a map is wanted and GIF output is off. The road request without
    // roads is cleared before that is decided, so it does not count; with roads it does.
    const struct {
        const char* what;
        bool salinity, roadField, roads, gif;
        bool paste;
    } cases[] = {
        {"salinity maps, no GIF", true, false, false, false, true},
        {"salinity maps, GIF", true, false, false, true, false},
        {"no extra maps", false, false, false, false, false},
        {"road maps without roads", false, true, false, false, false},
        {"road maps with roads", false, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtraMapsFixture f;
        f.sim.SalinityMaps = c.salinity;
        f.sim.RoadInundMaps = c.roadField;
        if (c.roads) f.sim.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&f.sim));
        f.sim.Maps_to_GIF = c.gif;
        f.sim.Maps_to_MSWord = false;
        f.Open();
        EXPECT_EQ(f.options.AutoPasteMaps.isChecked(), c.paste);
        EXPECT_EQ(f.sim.Maps_to_MSWord, c.paste);
        EXPECT_EQ(f.sim.Maps_to_GIF, c.gif);
    }
}

TEST(ExtraMapsForm, EveryClickStoresItsMap)
{
    ExtraMapsFixture f;
    // With a road entry, a raster name and GIF output set, each box is enabled and the paste box
    // stays out of play.
    f.sim.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&f.sim));
    f.sim.D2MFileN = "d2m.asc";
    f.sim.Maps_to_GIF = true;
    f.Open();
    TQUELM_Simulation& s = f.sim;
    const std::pair<QCheckBox*, bool*> boxes[] = {
        {&f.form.SalinityMapsBox, &s.SalinityMaps}, {&f.form.AccretionMapsBox, &s.AccretionMaps},
        {&f.form.VornsMapsBox, &s.VornsMaps},       {&f.form.ConnectMapsBox, &s.ConnectMaps},
        {&f.form.InundMapsBox, &s.InundMaps},       {&f.form.RoadInundMapsBox, &s.RoadInundMaps},
        {&f.form.SAVMapsBox, &s.SAVMaps},
    };
    for (auto [box, field] : boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_TRUE(box->isEnabled());
        box->click();
        EXPECT_TRUE(*field);
        for (auto [other, otherField] : boxes) {
            if (other == box) continue;
            // Compared with its own box and not with false, so the check shows that the click left
            // the other boxes' fields in step.
            EXPECT_EQ(*otherField, other->isChecked());
        }
        // Also puts the map back to off before the next box is tried.
        box->click();
        EXPECT_FALSE(*field);
    }
}

TEST(ExtraMapsForm, BoxesAreOffWithoutMapsOnScreen)
{
    ExtraMapsFixture f;
    f.sim.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&f.sim));
    f.sim.D2MFileN = "d2m.asc";
    f.sim.Display_Screen_Maps = false;
    f.sim.AccretionMaps = true;
    f.Open();
    for (QCheckBox* b : {&f.form.SalinityMapsBox, &f.form.AccretionMapsBox, &f.form.VornsMapsBox,
                         &f.form.ConnectMapsBox, &f.form.InundMapsBox, &f.form.RoadInundMapsBox, &f.form.SAVMapsBox})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Disabled is not cleared: a choice already stored still shows as ticked while maps on screen
    // are off.
    EXPECT_TRUE(f.form.AccretionMapsBox.isChecked());
    EXPECT_FALSE(f.options.ExtraMapsOptButton.isEnabled());
}

}  // namespace
}  // namespace quelm

/*
 * Checks the GIS options dialog as a carrier of settings between a simulation and its widgets:
 * LoadFrom fills the widgets, StoreTo writes them back, and Edit does the round trip around a
 * blocking window. OK is the one way out and validates the year list first, so several tests press
 * it and then look at the result code, the window's visibility and the messages caught by the
 * fake.
 */
#include "shell/gis_form.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/simulation.h"
#include "fake_messages.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

TEST(GISForm, StartsWithItsDefaultsAndCarriesTheSimulationsSettings)
{
    TGISForm form;
    EXPECT_EQ(form.windowTitle(), "GIS Options");
    EXPECT_TRUE(form.WriteEachYear.isChecked());
    EXPECT_TRUE(form.BElevMTL.isChecked());
    EXPECT_EQ(form.Edit1.text(), " 2100");
    EXPECT_FALSE(form.SaveBinary.isChecked() || form.SaveElevationsBox.isChecked() || form.SaveSalinity.isChecked() ||
                 form.SaveInund.isChecked());

    TQUELM_Simulation s(false);
    // The values differ from the dialog's defaults, apart from SaveInundGIS, so a setting that
    // LoadFrom skipped would show up in the checks.
    s.GISOptions = {false, "2050, 2100"};
    s.SaveBinaryGIS = s.SaveElevsGIS = s.SaveSalinityGIS = true;
    s.SaveElevGISMTL = false;
    form.LoadFrom(s);
    EXPECT_TRUE(form.ChooseYears.isChecked());
    EXPECT_TRUE(form.BElevNAVD88.isChecked());
    EXPECT_EQ(form.Edit1.text(), "2050, 2100");

    // A second simulation receives the values, so what it holds after StoreTo must have passed
    // through the form.
    TQUELM_Simulation back(false);
    form.StoreTo(back);
    EXPECT_FALSE(back.GISOptions.WriteEachYear);
    EXPECT_EQ(back.GISOptions.Years, "2050, 2100");
    EXPECT_TRUE(back.SaveBinaryGIS && back.SaveElevsGIS && back.SaveSalinityGIS);
    EXPECT_FALSE(back.SaveElevGISMTL || back.SaveInundGIS);
}

TEST(GISForm, OKClosesOnlyWithEveryYearOrAValidList)
{
    struct Case {
        bool eachYear;
        const char* years;
        bool closes;
    };
    // Blanks around a year are accepted and so is an empty list. "20x0" blocks OK when the list is
    // in use, but the same text is ignored when every year is written.
    for (const Case c : {Case{false, " 2100", true}, Case{false, "2025, 2050 ,2100", true}, Case{false, "", true},
                         Case{false, "2000, 20x0", false}, Case{true, "2000, 20x0", true}}) {
        SCOPED_TRACE(c.years);
        ScopedFakeMessages messages({});
        TGISForm form;
        form.show();
        (c.eachYear ? form.WriteEachYear : form.ChooseYears).setChecked(true);
        form.Edit1.setText(c.years);
        // The result is cleared first, so a 1 afterwards can come only from this click.
        form.setResult(0);
        QTest::mouseClick(&form.OKButton, Qt::LeftButton);
        EXPECT_EQ(form.result() == 1, c.closes);
        EXPECT_EQ(form.isVisible(), !c.closes);
        if (!c.closes) {
            ASSERT_EQ(messages->shown.size(), 1u);
            EXPECT_EQ(messages->shown[0].text, "'20x0' is not a valid integer value");
        }
    }
}

TEST(GISForm, OnlyOKClosesTheWindowNotEscapeNorTheCloseBox)
{
    TQUELM_Simulation sim(false);
    sim.GISOptions = {true, " 2100"};
    TGISForm form;
    bool open = false;
    QTimer::singleShot(0, &form, [&] {
        form.ChooseYears.setChecked(true);
        QTest::keyClick(&form, Qt::Key_Escape);
        form.close();
        open = form.isVisible();
        // Escape and close() were both refused, so this click is what lets Edit return; without it
        // the test would hang.
        form.OKButton.click();
    });
    EXPECT_TRUE(form.Edit(sim));
    EXPECT_TRUE(open);
    EXPECT_FALSE(sim.GISOptions.WriteEachYear);  // the edit made before Escape is kept
}

TEST(GISForm, NAVD88ElevationsWarnButStillClose)
{
    ScopedFakeMessages messages({});
    TGISForm form;
    form.show();
    form.SaveElevationsBox.setChecked(true);
    form.BElevNAVD88.setChecked(true);
    // The handler is called directly. The warning does not stop it: the result is still 1.
    form.OKButtonClick();
    EXPECT_EQ(form.result(), 1);
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(messages->shown[0].text,
              "If you want to use NAVD88 datum for elevations then subsidence or uplift should not be included in the "
              "SLR Curves");
}

}  // namespace
}  // namespace quelm

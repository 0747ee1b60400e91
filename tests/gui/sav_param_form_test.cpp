/*
 * Checks the window that edits the eight SAV coefficients: what its boxes show, what a bad entry
 * does, and when a record or simulation is changed. Each test queues a script on a zero timer and
 * then opens the window, so the script runs inside the window's own event loop. The Edit helper
 * works on a bare record, while the tests of the Changed flag open the window on a simulation.
 */
#include "shell/sav_param_form.h"

#include <functional>

#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include "fake_messages.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

SAVParamsRec Some() { return {1.5, -2, 0.25, 3, 4, 5, 6, 7}; }

// Opens the editor on rec and runs script while it is up; the script ends
// the window, else the close box (the Cancel result) does.
bool Edit(TSAVParamForm& form, SAVParamsRec& rec, const std::function<void()>& script)
{
    // The timer has to be queued before the call below, which returns only after the window has
    // closed. That wait also keeps the captured references valid while the script runs.
    QTimer::singleShot(0, &form, [&] {
        script();
        if (form.isVisible()) form.reject();
    });
    return form.EditSAVParams(rec);
}

struct Fixture {
    // The expected texts are written with a decimal point, so the default locale is fixed to C.
    Fixture() { QLocale::setDefault(QLocale::c()); }
    ~Fixture() { QLocale::setDefault(QLocale::system()); }
    TSAVParamForm form;
};

TEST(SAVParamForm, TheBoxesShowTheCoefficientsInOrder)
{
    Fixture f;
    SAVParamsRec rec = Some();
    // A value without a finite decimal form: 1/3 must appear as 0.333333, with six digits.
    rec.C_D2M2 = 1.0 / 3;
    Edit(f.form, rec, [&] {
        const char* labels[] = {"Intercept",        "DEM",              "DEM Squared",       "DEM Cubed",
                                "Distance to MLLW", "Distance to MHHW", "Distance to Mouth", "Distance to Mouth Squared"};
        const char* texts[] = {"1.5", "-2", "0.25", "3", "4", "5", "6", "0.333333"};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(f.form.Labels[i].text(), labels[i]);
            EXPECT_EQ(f.form.Edits[i].text(), texts[i]);
            EXPECT_EQ(f.form.Edits[i].objectName(), QString("Edit") + QChar('A' + static_cast<int>(i)));
        }
        EXPECT_EQ(f.form.windowTitle(), "Edit Parameters for Probability of SAV");
    });
}

TEST(SAVParamForm, ZeroAllThenCancelKeepsTheRecordThenOKZeroesIt)
{
    Fixture f;
    SAVParamsRec rec = Some();
    {
        // The answers are used in order, one for each click on Cancel.
        ScopedFakeMessages m({MsgAnswer::No, MsgAnswer::Yes});
        EXPECT_FALSE(Edit(f.form, rec, [&] {
            f.form.DefaultsButt.click();
            EXPECT_EQ(f.form.Edits[0].text(), "0");
            f.form.CancelBtn.click();  // No: the window stays
            EXPECT_TRUE(f.form.isVisible());
            f.form.CancelBtn.click();  // Yes
        }));
        ASSERT_EQ(m->asked.size(), 2u);
        EXPECT_EQ(m->asked[0].text, "Cancel all Changes?");
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::YesNo);
    }
    EXPECT_EQ(rec, Some());

    TQUELM_Simulation sim(false);
    sim.SAVParams = Some();
    sim.Changed = false;
    QTimer::singleShot(0, &f.form, [&] {
        f.form.DefaultsButt.click();
        f.form.OKBtn.click();
    });
    f.form.EditSAVParams(sim);
    EXPECT_EQ(sim.SAVParams, SAVParamsRec{});
    EXPECT_TRUE(sim.Changed);

    // OK without a change leaves the simulation unmarked.
    sim.Changed = false;
    QTimer::singleShot(0, &f.form, [&] { f.form.OKBtn.click(); });
    f.form.EditSAVParams(sim);
    EXPECT_FALSE(sim.Changed);
}

TEST(SAVParamForm, ABoxThatHoldsNoNumberSaysSoAndShowsTheStoredValue)
{
    Fixture f;
    SAVParamsRec rec = Some();
    ScopedFakeMessages m({});
    EXPECT_TRUE(Edit(f.form, rec, [&] {
        // No number, an empty box, and a number too large for a double.
        for (const char* bad : {"abc", "", "1e999"}) {
            f.form.Edits[2].setText(bad);
            // Setting the text from code moves no focus, so the exit handler is called by hand.
            f.form.EditExit(f.form.Edits[2]);
            EXPECT_EQ(f.form.Edits[2].text(), "0.25") << bad;
        }
        f.form.Edits[6].setText(" -6.5 ");
        f.form.EditExit(f.form.Edits[6]);
        EXPECT_EQ(f.form.Edits[6].text(), "-6.5");
        f.form.OKBtn.click();
    }));
    // One message for each of the three bad texts; " -6.5 " is accepted with its blanks trimmed.
    ASSERT_EQ(m->shown.size(), 3u);
    EXPECT_EQ(m->shown[0].text, "Incorrect Numerical Format Entered");
    EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
    SAVParamsRec expected = Some();
    expected.C_D2M = -6.5;
    EXPECT_EQ(rec, expected);
}

}  // namespace
}  // namespace quelm

/*
 * Drives a TProgress and reads what its window, and a mirror in another window's panel, show of
 * it. State flows one way through Setup, Update, Update2Gages and Cleanup, which paint captions
 * and the gauge on the attached views. The other way goes the Halt button: it asks the user, sets
 * SimHalted, and a later Update2Gages returns false to stop the work. Captions changed directly on
 * the progress need a paint before the widgets show them.
 */
#include "shell/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gui/fake_messages.h"

namespace quelm {
namespace {

using namespace std::chrono_literals;
using test::ScopedFakeMessages;

// A progress with its clock moved by hand and its window.
struct FormFixture {
    // The order of the members matters: the progress reads this clock, and the form, declared
    // last, is destroyed first and detaches from a progress that still lives.
    std::chrono::steady_clock::time_point now{};
    TProgress progress{[this] { return now; }};
    TProgForm form{progress};

    bool Report(int level, int tn)
    {
        // The clock moves on by a whole display interval before each report, so no report comes
        // too soon after the last to be shown.
        now += WorkerDisplayInterval;
        return progress.Update2Gages(level, tn);
    }
};

TEST(ProgressForm, CreatedHiddenWithItsControls)
{
    FormFixture f;
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_EQ(f.progress.View(), &f.form);
    EXPECT_EQ(f.form.size(), QSize(390, 105));
    // Equal limits mean that the user cannot resize the window; it can still set a new size itself
    // for long captions.
    EXPECT_EQ(f.form.minimumSize(), f.form.maximumSize());
    EXPECT_FALSE(f.form.isModal());
    EXPECT_EQ(f.form.HaltButton.text(), "Halt Execution");
    EXPECT_EQ(f.form.Gauge1.minimum(), 0);
    EXPECT_EQ(f.form.Gauge1.maximum(), 100);
    EXPECT_EQ(f.form.Gauge1.value(), 0);

    const QColor maroon(128, 0, 0);
    const struct {
        // References into the fixture's form, valid because the form outlives the table.
        const QLabel& label;
        const char* caption;
        bool maroonText;
        Qt::Alignment horizontal;
        bool hidden;
    } labels[] = {
        {f.form.ProgressLabel, "Progress Label:", false, Qt::AlignLeft, false},
        {f.form.YearLabel, "Initial Condition", true, Qt::AlignLeft, false},
        {f.form.SLRLabel, "SLRLabel", true, Qt::AlignHCenter, false},
        {f.form.ProtectionLabel, "ProtectionLabel", true, Qt::AlignRight, false},
        {f.form.UncertStatusLabel, "UncertStatusLabel", true, Qt::AlignLeft, true},
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.label.text(), c.caption);
        EXPECT_TRUE(c.label.font().bold());
        // Compared with a flag, so the first label must also be seen not to be maroon.
        EXPECT_EQ(c.label.palette().color(QPalette::WindowText) == maroon, c.maroonText);
        // The mask drops the vertical bits, which this test leaves open.
        EXPECT_EQ(c.label.alignment() & Qt::AlignHorizontal_Mask, c.horizontal);
        // isHidden tells whether the label itself was hidden. isVisible would be false for all of
        // them here, as the window is not shown yet.
        EXPECT_EQ(c.label.isHidden(), c.hidden);
    }
}

TEST(ProgressForm, SetupShowsCaptionsAndHaltButton)
{
    for (const bool showHalt : {true, false}) {
        SCOPED_TRACE(showHalt);
        FormFixture f;
        f.progress.Setup("Running Yearly Scenario : ", "2050", "Scenario A1B Mean", "No Protection", showHalt);
        EXPECT_TRUE(f.form.isVisible());
        // The frame, not the client area, is centred, and on the part of the screen that is free
        // of task bars.
        EXPECT_EQ(f.form.frameGeometry().center(), f.form.screen()->availableGeometry().center());
        EXPECT_EQ(f.form.ProgressLabel.text(), "Running Yearly Scenario : ");
        EXPECT_EQ(f.form.YearLabel.text(), "2050");
        EXPECT_EQ(f.form.SLRLabel.text(), "Scenario A1B Mean");
        EXPECT_EQ(f.form.ProtectionLabel.text(), "No Protection");
        EXPECT_EQ(f.form.HaltButton.isHidden(), !showHalt);
        EXPECT_EQ(f.form.Gauge1.value(), 0);

        // Labels the caller changes show at the next paint.
        f.progress.YearLabel.Visible = false;
        f.progress.UncertStatusLabel = {"Iteration 2", true};
        // Turned to the opposite of what Setup was given, so the two passes cover both showing and
        // hiding the button after the start.
        f.progress.HaltButtonVisible = !showHalt;
        f.progress.Update();
        EXPECT_TRUE(f.form.YearLabel.isHidden());
        EXPECT_FALSE(f.form.UncertStatusLabel.isHidden());
        EXPECT_EQ(f.form.UncertStatusLabel.text(), "Iteration 2");
        EXPECT_EQ(f.form.HaltButton.isHidden(), showHalt);

        f.progress.Cleanup();
        EXPECT_FALSE(f.form.isVisible());
    }
}

// The labels shown, each with the text it shows: none reaches into another or
// out of the window.
void ExpectLabelsApart(const TProgForm& form)
{
    // Hidden labels are left out: they may keep a place that overlaps a shown one without harm.
    std::vector<const QLabel*> shown;
    for (const QLabel* l : {&form.ProgressLabel, &form.YearLabel, &form.SLRLabel, &form.ProtectionLabel,
                            &form.UncertStatusLabel})
        if (l->isVisibleTo(&form)) shown.push_back(l);
    for (const QLabel* l : shown) {
        SCOPED_TRACE(l->objectName().toStdString());
        // Measured in the label's own font, as bold text is wider than the default.
        const int textWidth = l->fontMetrics().horizontalAdvance(l->text());
        EXPECT_GE(l->width(), textWidth);
        EXPECT_TRUE(form.rect().contains(l->geometry())) << l->x() << " + " << l->width() << " > " << form.width();
        for (const QLabel* other : shown) {
            if (other == l) continue;
            // Empty captions take part too, since a shown label occupies its rectangle whatever
            // its text.
            EXPECT_FALSE(l->geometry().intersects(other->geometry())) << other->objectName().toStdString();
        }
    }
}

TEST(ProgressForm, TheLabelsShowTheLongestCaptionsWhole)
{
    struct Case {
        const char *progress, *year, *slr, *protection, *status;
    };
    const Case cases[] = {
        {"Running Yearly Scenario : (100 CPUs) Inund. Erode", "2100", "Scenario A1F1 Maximum", "Protect Developed",
         nullptr},
        {"Pre-Processing Wetlands Elevations", "Flooded Developed Dry Land", "NYS 1M by 2100", "Protect All", nullptr},
        {"Running Time Zero : (16 CPUs) ", "Init.Cond", "1.5 meter", "No Protect", "Iteration 1000 of 1000"},
        {"Reading Dike File bay_dikes_2020_revised.asc", "2025", "Custom 2.35 meters ", "Protect Developed",
         "Iteration 12 of 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        FormFixture f;
        f.progress.Setup(c.progress, c.year, c.slr, c.protection, true);
        // A null status becomes an empty caption that is not visible, so those cases check the
        // layout without the fifth label.
        f.progress.UncertStatusLabel = {c.status ? c.status : "", c.status != nullptr};
        f.progress.Update();
        // Lets pending layout and resize events finish before the geometry is measured.
        QApplication::processEvents();
        EXPECT_EQ(f.form.ProgressLabel.text(), c.progress);
        EXPECT_EQ(f.form.YearLabel.text(), c.year);
        EXPECT_EQ(f.form.SLRLabel.text(), c.slr);
        EXPECT_EQ(f.form.ProtectionLabel.text(), c.protection);
        ExpectLabelsApart(f.form);
        EXPECT_GE(f.form.width(), 390);
        EXPECT_LE(f.form.frameGeometry().width(), f.form.screen()->availableGeometry().width());
        // Captions that need less room later leave the window as wide while it
        // shows, so that it does not jump about.
        const int width = f.form.width();
        // Much shorter than the captions of the cases, so a window that fitted itself anew at each
        // paint would shrink here.
        f.progress.ProgressLabel.Caption = "Drawing Map";
        f.progress.Update();
        EXPECT_EQ(f.form.width(), width);
    }
    // The design captions keep the window at its own size.
    FormFixture f;
    // Needs a new window, because one that has grown keeps its width while it shows.
    f.progress.Setup("Running Yearly Scenario : ", "2050", "Scenario A1B Mean", "No Protect", true);
    EXPECT_EQ(f.form.size(), QSize(390, 105));
    ExpectLabelsApart(f.form);
}

TEST(ProgressForm, ACaptionWiderThanTheScreenIsCutInItsMiddle)
{
    FormFixture f;
    // 18 + 400 + 8 = 426 characters, with a distinct start and end so that the place of the cut
    // can be told.
    const std::string file = "Reading Dike File " + std::string(400, 'd') + "_end.asc";
    f.progress.Setup(file, "2025", "1 meter", "No Protect", true);
    QApplication::processEvents();
    const QString shown = f.form.ProgressLabel.text();
    EXPECT_NE(shown.toStdString(), file);
    // The start says what is being done and the end names the file type, so the cut must fall
    // among the d's between them.
    EXPECT_TRUE(shown.startsWith("Reading Dike File ddd")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("d_end.asc")) << shown.toStdString();
    // The tool tip keeps the whole caption, the one place where the user can still read it.
    EXPECT_EQ(f.form.ProgressLabel.toolTip().toStdString(), file);
    EXPECT_LE(f.form.frameGeometry().width(), f.form.screen()->availableGeometry().width());
    // The label's present text is what gets measured, so this checks that the cut caption really
    // fits its label.
    ExpectLabelsApart(f.form);
    // A short caption again loses the hint.
    f.progress.ProgressLabel.Caption = "Drawing Map";
    f.progress.Update();
    EXPECT_EQ(f.form.ProgressLabel.text(), "Drawing Map");
    EXPECT_TRUE(f.form.ProgressLabel.toolTip().isEmpty());
}

TEST(ProgressForm, GaugeFollowsUpdate2Gages)
{
    FormFixture f;
    // Set before Setup, so that the progress starts with two workers to follow.
    f.progress.CPUs = 2;
    f.progress.Setup("Updating Elevations", "", "", "", true);
    // Each row: level, worker, gauge shown.
    const struct {
        int level;
        int tn;
        // Worker 0 sets the gauge directly, even back from 100 to 0. Workers 1 and 2 share it, and
        // the slower one counts: after 30 from worker 1, 80 from worker 2 leaves min(30, 80) = 30;
        // then 90 from worker 1 gives min(90, 80) = 80. QProgressBar ignores values out of its
        // range, so 100 after a report of 140 means the level was limited first, or the gauge
        // would stay at 80.
        int gauge;
    } steps[] = {{35, 0, 35}, {100, 0, 100}, {0, 0, 0}, {30, 1, 30}, {80, 2, 30}, {90, 1, 80}, {140, 0, 100}};
    for (const auto& s : steps) {
        EXPECT_TRUE(f.Report(s.level, s.tn));
        EXPECT_EQ(f.form.Gauge1.value(), s.gauge) << s.level << " from " << s.tn;
    }
}

TEST(ProgressForm, HaltButtonAsksBeforeHalting)
{
    // Each row: the user's answer, and whether the operation halts.
    const struct {
        MsgAnswer answer;
        // Cancel halts as Yes does; No is the one answer here that lets the work go on.
        bool halts;
    } cases[] = {{MsgAnswer::No, false}, {MsgAnswer::Yes, true}, {MsgAnswer::Cancel, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        FormFixture f;
        f.progress.Setup("Running Yearly Scenario : ", "2050", "", "", true);
        ScopedFakeMessages messages({c.answer});
        QTest::mouseClick(&f.form.HaltButton, Qt::LeftButton);

        ASSERT_EQ(messages->asked.size(), 1u);
        EXPECT_EQ(messages->asked[0].kind, MsgKind::Confirmation);
        EXPECT_EQ(messages->asked[0].text, "Stop Process in Progress?");
        EXPECT_EQ(messages->asked[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(f.progress.SimHalted, c.halts);
        EXPECT_EQ(f.form.ProgressLabel.text().toStdString(),
                  c.halts ? "Halting Process in Progress" : "Running Yearly Scenario : ");
        // A halt is reported once: the first report after it returns false, and the next returns
        // true again.
        EXPECT_EQ(f.Report(10, 0), !c.halts);
        // A caller that ignores the one false would therefore run on, so each caller must act on
        // the result at once.
        EXPECT_TRUE(f.Report(20, 0));
    }
}

TEST(ProgressForm, HaltAnsweredYesThenNo)
{
    FormFixture f;
    f.progress.Setup("Reading Elevation File", "", "", "", true);
    ScopedFakeMessages messages({MsgAnswer::Yes, MsgAnswer::No});

    QTest::mouseClick(&f.form.HaltButton, Qt::LeftButton);
    EXPECT_TRUE(f.progress.SimHalted);
    EXPECT_EQ(f.form.ProgressLabel.text(), "Halting Process in Progress");
    EXPECT_FALSE(f.Report(10, 0));
    EXPECT_TRUE(f.Report(20, 0));

    // The first answer replaced this caption. It is put back so that the answer No can be seen to
    // leave it alone.
    f.progress.ProgressLabel.Caption = "Reading Elevation File";
    f.progress.Update();
    QTest::mouseClick(&f.form.HaltButton, Qt::LeftButton);
    EXPECT_EQ(messages->asked.size(), 2u);
    // After No the flag must be down, or the report below would stop the work against the user's
    // answer.
    EXPECT_FALSE(f.progress.SimHalted);
    EXPECT_EQ(f.form.ProgressLabel.text(), "Reading Elevation File");
    EXPECT_TRUE(f.Report(30, 0));
}

TEST(ProgressForm, ClickIsSeenWhileTheGaugeMoves)
{
    FormFixture f;
    f.progress.Setup("Calculating Water Flags", "", "", "", true);
    ScopedFakeMessages messages({MsgAnswer::Yes});
    // The click waits in the event queue until a report lets the window see it.
    QMetaObject::invokeMethod(&f.form.HaltButton, "click", Qt::QueuedConnection);
    // The question is asked and answered Yes during this very report, yet it still returns true;
    // the halt comes out at the next one.
    EXPECT_TRUE(f.Report(10, 0));
    EXPECT_EQ(messages->asked.size(), 1u);
    EXPECT_FALSE(f.Report(20, 0));
    EXPECT_TRUE(f.Report(30, 0));
}

TEST(ProgressForm, ClosingHidesAndTheNextSetupShowsAgain)
{
    FormFixture f;
    f.progress.Setup("Drawing Map", "", "", "", false);
    f.form.close();
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_FALSE(f.progress.Shown);
    // A report must not bring back a window that the user has closed; a new Setup does.
    f.Report(50, 0);
    EXPECT_FALSE(f.form.isVisible());
    f.progress.Setup("Drawing Map", "", "", "", false);
    EXPECT_TRUE(f.form.isVisible());
    // Escape hides an ordinary dialog, but it must not take this window away while work is
    // running.
    QTest::keyClick(&f.form, Qt::Key_Escape);
    EXPECT_TRUE(f.form.isVisible());
}

TEST(ProgressForm, WindowDetachesWhenItGoes)
{
    TProgress progress;
    {
        TProgForm form(progress);
        EXPECT_EQ(progress.View(), &form);
    }
    // Without the detaching, the Setup below would paint through a pointer to a destroyed window.
    EXPECT_EQ(progress.View(), nullptr);
    progress.Setup("a", "b", "c", "d", true);  // paints nothing that is gone
}

// The run panel of another window, as the map window attaches it.
struct Panel {
    // Declared before its children, so it is destroyed after them; the other way round it would
    // try to delete members that are not on the heap.
    QWidget window;
    QLabel progressLabel{&window};
    QLabel yearLabel{&window};
    QLabel slrLabel{&window};
    QLabel protectionLabel{&window};
    QProgressBar gauge{&window};
    // Declared last, because it takes pointers to the controls above and must go before they do.
    QtProgressMirror mirror{&progressLabel, &yearLabel, &slrLabel, &protectionLabel, &gauge, &window};
};

TEST(ProgressForm, MirrorFollowsPaints)
{
    FormFixture f;
    Panel panel;
    panel.mirror.Attach(f.progress);
    EXPECT_EQ(f.progress.Mirror(), &panel.mirror);
    // Attaching shows the current state at once.
    EXPECT_EQ(panel.progressLabel.text(), "Progress Label:");

    f.progress.Setup("Running Yearly Scenario : ", "2050", "Scenario B1 Max", "Protect Developed Dry Land", true);
    // A hidden label still receives its text: the caption and the hidden state are checked
    // separately below.
    f.progress.SLRLabel.Visible = false;
    f.Report(45, 0);
    EXPECT_EQ(panel.progressLabel.text(), "Running Yearly Scenario : ");
    EXPECT_EQ(panel.yearLabel.text(), "2050");
    EXPECT_EQ(panel.slrLabel.text(), "Scenario B1 Max");
    // The panel's window is never shown, so the hidden state of each label is what can be tested.
    EXPECT_TRUE(panel.slrLabel.isHidden());
    EXPECT_FALSE(panel.protectionLabel.isHidden());
    EXPECT_EQ(panel.protectionLabel.text(), "Protect Developed Dry Land");
    EXPECT_EQ(panel.gauge.value(), 45);

    // After Cleanup the gauge still follows, the labels no longer.
    f.progress.Cleanup();
    // The next report paints, so 2050 staying in the label shows that Cleanup ended the copying of
    // captions.
    f.progress.YearLabel.Caption = "2100";
    f.Report(60, 0);
    EXPECT_EQ(panel.gauge.value(), 60);
    EXPECT_EQ(panel.yearLabel.text(), "2050");
}

TEST(ProgressForm, MirrorSkipsMissingControlsAndDetachesWhenItGoes)
{
    FormFixture f;
    {
        QWidget window;
        // Held by pointer so that it can be destroyed before the mirror. Its destructor takes it
        // out of the parent, so the window does not delete it a second time.
        auto year = std::make_unique<QLabel>(&window);
        QProgressBar gauge(&window);
        // Null stands for a control the panel lacks; painting has to pass over it and still fill
        // the year and the gauge.
        QtProgressMirror mirror(nullptr, year.get(), nullptr, nullptr, &gauge, nullptr);
        mirror.Attach(f.progress);
        f.progress.Setup("Counting Cells", "Init.Cond", "", "", true);
        EXPECT_EQ(year->text(), "Init.Cond");
        year.reset();  // the panel's label went first
        // Paints after the label is gone, so a mirror that kept a plain pointer to it would write
        // to freed memory.
        f.Report(25, 0);
        EXPECT_EQ(gauge.value(), 25);
    }
    // The mirror went at the end of the block, ahead of the gauge and window declared before it,
    // and took itself off the progress.
    EXPECT_EQ(f.progress.Mirror(), nullptr);
    EXPECT_TRUE(f.Report(30, 0));
}

}  // namespace
}  // namespace quelm

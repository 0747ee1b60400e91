/*
 * Drives the main window through whole user tasks: creating, saving, closing and loading a
 * simulation, running it, and opening the windows behind its buttons. Tests call the form's
 * handlers or click its controls, then check the simulation in SS, the files in a temporary folder
 * and the requests recorded by the fake file chooser and fake messages. The model run and the
 * editor windows are reached through function members of the form, which many tests replace with
 * lambdas to act as a run or to note a call. Queued answers are used up in order, and a file
 * dialog without one counts as cancelled. The last parts cover the recent files list, dropped
 * files, the splash window and a real run on the example site.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "core/fw_flow.h"

#include "core/errors.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "core/site.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "shell/main_form.h"
#include "shell/splash_form.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::ScopedFakeChooser;
using test::ScopedFakeMessages;
using test::TempDir;

// Looks for a part of the text in the messages that were only shown; questions are recorded in
// asked and are not searched.
bool HasShown(const test::FakeMessages& m, const std::string& text)
{
    for (const auto& s : m.shown)
        if (s.text.find(text) != std::string::npos) return true;
    return false;
}

// A file that cannot be opened gives an empty string, because the stream then reads as already
// ended.
std::string ReadAll(const std::string& fn)
{
    std::ifstream in(fn);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The member order matters: the form's initialiser uses dir, and the chooser is in place before
// the form exists. Destruction runs backwards, so the form goes first, while its folder and
// chooser are still there.
struct Fixture {
    TempDir dir;
    ScopedFakeChooser chooser;
    TMainForm form{dir.File("QUELM6.INI")};

    // Creates a simulation the way a user does, answering No and so getting the classic
    // categories. The message fake lives only for this call; a test that expects later messages
    // needs its own. The reference is good only until the form closes or replaces SS.
    TQUELM_Simulation& NewSim()
    {
        ScopedFakeMessages m({MsgAnswer::No});
        form.NewButtonClick();
        return *form.SS;
    }
};

TEST(MainForm, OpensCentredOnTheScreen)
{
    Fixture f;
    f.form.show();
    EXPECT_EQ(f.form.frameGeometry().center(), f.form.screen()->availableGeometry().center());
}

TEST(MainForm, NoSimulationShowsTheCoverAndTheProgramCaption)
{
    Fixture f;
    EXPECT_EQ(f.form.windowTitle().toStdString(), "QUELM v6.7.2 ZIRKO, June 2021, 64-bit");
    // isVisibleTo tells whether the panel would be visible if the form were, which works here
    // although the form is never shown.
    EXPECT_TRUE(f.form.Panel2->isVisibleTo(&f.form));
    EXPECT_FALSE(f.form.ModifiedLabel.isVisibleTo(&f.form));
    EXPECT_EQ(f.form.ZoomBox.currentText().toStdString(), "100%");
    EXPECT_FALSE(f.form.SalinityButton.isEnabled());
    EXPECT_FALSE(f.form.SalAnalysis.isEnabled());
    EXPECT_NE(f.form.findChild<QPushButton*>("ExecuteButton"), nullptr);
    EXPECT_NE(f.form.findChild<QAction*>("RF9"), nullptr);
}

TEST(MainForm, NewAsksForTheCategorySet)
{
    // Yes gives the 28 California categories and No the 24 classic ones. NewSim is of no use here
    // since it answers No.
    for (const auto& [answer, cats] : {std::pair{MsgAnswer::Yes, 28}, std::pair{MsgAnswer::No, 24}}) {
        Fixture f;
        ScopedFakeMessages m({answer});
        f.form.NewButtonClick();
        ASSERT_TRUE(f.form.SS);
        EXPECT_EQ(f.form.SS->Categories.NCats(), cats);
        ASSERT_EQ(m->asked.size(), 1u);
        EXPECT_EQ(m->asked[0].text, "Use California Categories?  (As opposed to \"Classic\" QUELM Categories)");
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::YesNo);
        EXPECT_FALSE(f.form.Panel2->isVisibleTo(&f.form));
        EXPECT_EQ(f.form.windowTitle().toStdString(), "QUELM v6.7 beta -- ");
    }
}

TEST(MainForm, ZoomBoxFollowsTheStoredFactor)
{
    const std::pair<double, const char*> table[] = {{0.125, "12.5%"}, {0.25, "25%"}, {0.5, "50%"}, {1, "100%"},
                                                    {2, "200%"}};
    Fixture f;
    auto& sim = f.NewSim();
    for (const auto& [factor, text] : table) {
        sim.InitZoomFactor = factor;
        f.form.UpdateScreen();
        EXPECT_EQ(f.form.ZoomBox.currentText().toStdString(), text);
    }
    sim.Changed = false;
    // Picking the entry at index 1 stores 0.25 in the simulation, yet a zoom does not count as a
    // change that needs saving.
    f.form.ZoomBox.setCurrentIndex(1);
    EXPECT_EQ(sim.InitZoomFactor, 0.25);
    EXPECT_FALSE(sim.Changed);
    // A factor the box does not hold leaves it as it is.
    sim.InitZoomFactor = 3;
    // There is no entry for a factor of 3, so the box keeps the 25% picked above instead of going
    // blank.
    f.form.UpdateScreen();
    EXPECT_EQ(f.form.ZoomBox.currentText().toStdString(), "25%");
}

TEST(MainForm, NameAndDescriptionMarkTheSimulationChanged)
{
    Fixture f;
    auto& sim = f.NewSim();
    sim.Changed = false;
    f.form.SimNameEdit.setText("Bay study");
    f.form.DescripEdit.setText("Test run");
    EXPECT_EQ(sim.SimName, "Bay study");
    EXPECT_EQ(sim.Descrip, "Test run");
    EXPECT_TRUE(sim.Changed);
    // The label is brought up to date here; the edits themselves are checked only through Changed.
    f.form.UpdateScreen();
    EXPECT_TRUE(f.form.ModifiedLabel.isVisibleTo(&f.form));
}

TEST(MainForm, CheckSaveAndCancelAnswers)
{
    struct Case {
        const char* name;
        MsgAnswer answer;
        bool fileInMissingFolder;  // the save cannot be written
        bool emptyFileN;           // Save goes to Save As, which is cancelled
        // The expected return value: true tells the caller to give up what it was about to do.
        bool abandon;
        // Stays true whenever nothing was written, which includes the answer No, where the caller
        // goes on all the same.
        bool changedAfter;
    };
    const Case cases[] = {
        {"yes saves", MsgAnswer::Yes, false, false, false, false},
        {"no goes on", MsgAnswer::No, false, false, false, true},
        {"cancel abandons", MsgAnswer::Cancel, false, false, true, true},
        {"failed write abandons", MsgAnswer::Yes, true, false, true, true},
        {"cancelled save as abandons", MsgAnswer::Yes, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto& sim = f.NewSim();
        // The folder "missing" is never created, so writing there fails.
        const std::string fn =
            c.fileInMissingFolder ? f.dir.File("missing/sim.QUELM6") : f.dir.File("sim.QUELM6");
        // In the nameless case fn is not given to the simulation but is still used below to check
        // that no such file appears.
        sim.FileN = c.emptyFileN ? "" : fn;
        sim.Changed = true;
        ScopedFakeMessages m({c.answer});
        // The argument ends the question, and the file is named without its folder: "Save
        // sim.QUELM6 before quitting?".
        EXPECT_EQ(f.form.Check_Save_and_Cancel("quitting"), c.abandon);
        ASSERT_EQ(m->asked.size(), 1u);
        EXPECT_EQ(m->asked[0].text, c.emptyFileN ? "Save current simulation before quitting?"
                                                 : "Save sim.QUELM6 before quitting?");
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(sim.Changed, c.changedAfter);
        // Only the first case leaves a file behind.
        EXPECT_EQ(fs::exists(fn), c.answer == MsgAnswer::Yes && !c.fileInMissingFolder && !c.emptyFileN);
        if (c.fileInMissingFolder) {
            EXPECT_EQ(m->shown.size(), 1u);
        }
    }
}

TEST(MainForm, NothingUnsavedAsksNothing)
{
    Fixture f;
    f.NewSim().Changed = false;
    ScopedFakeMessages m({});
    // False means the caller may go on; with Changed false this comes without a question.
    EXPECT_FALSE(f.form.Check_Save_and_Cancel("closing"));
    EXPECT_TRUE(m->asked.empty());
}

TEST(MainForm, AFailedSaveKeepsTheProgramOpen)
{
    Fixture f;
    auto& sim = f.NewSim();
    sim.FileN = f.dir.File("no/such/folder/sim.QUELM6");
    sim.Changed = true;
    // The form has to be on screen, or the check that it is still visible after close() would mean
    // nothing.
    f.form.show();
    ScopedFakeMessages m({MsgAnswer::Yes});
    // close() returns false when the window refuses to close. The answer Yes leads to a save that
    // fails, and that must count as a reason to stay open.
    EXPECT_FALSE(f.form.close());
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_TRUE(sim.Changed);
    EXPECT_TRUE(f.form.ModifiedLabel.isVisibleTo(&f.form));
}

TEST(MainForm, SaveAsExtensionRules)
{
    // A chosen name that already ends in .txt or .QUELM6, in any letter case, keeps its ending and
    // decides the format, whatever the filter says. Otherwise the filter decides: with filter 2
    // both "a" and "a.bar" become "a.txt", so an unknown extension is replaced and not kept.
    struct Case {
        const char* chosen;
        int filter;
        const char* stored;
        bool text;
    };
    const Case cases[] = {
        {"a.bar", 1, "a.QUELM6", false}, {"a.bar", 2, "a.txt", true},   {"a", 1, "a.QUELM6", false},
        {"a", 2, "a.txt", true},         {"a.TXT", 1, "a.TXT", true},   {"a.Txt", 2, "a.Txt", true},
        {"a.quelm6", 2, "a.quelm6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Fixture f;
        auto& sim = f.NewSim();
        f.chooser->saveAnswers.push_back(SaveFileAnswer{f.dir.File(c.chosen), c.filter});
        ScopedFakeMessages m({});
        f.form.SaveAsClick();
        EXPECT_FALSE(f.form.SaveCancel());
        EXPECT_EQ(sim.FileN, f.dir.File(c.stored));
        ASSERT_TRUE(fs::exists(f.dir.File(c.stored)));
        // A text file starts with this word. Searching backwards from position 0 can match only at
        // the very start, so this is a test for a prefix.
        EXPECT_EQ(ReadAll(f.dir.File(c.stored)).rfind("ReadVersionNum:", 0) == 0, c.text);
        ASSERT_EQ(f.chooser->saved.size(), 1u);
        EXPECT_EQ(f.chooser->saved[0].Title, "Select QUELM6 File to Save");
        EXPECT_EQ(f.chooser->saved[0].Filter, "QUELM6 files (*.QUELM6)|*.QUELM6|Text Parameters (*.txt)|*.txt");
    }
}

TEST(MainForm, SaveAsOffersTheTypeOfTheCurrentFile)
{
    for (const auto& [name, index] : {std::pair{"x.TXT", 2}, std::pair{"x.QUELM6", 1}, std::pair{"", 1}}) {
        Fixture f;
        auto& sim = f.NewSim();
        // The empty name stays empty, so that the last case is a simulation that has not been
        // saved yet.
        sim.FileN = std::string(name).empty() ? "" : f.dir.File(name);
        f.form.SaveAsClick();  // cancelled
        ASSERT_EQ(f.chooser->saved.size(), 1u);
        EXPECT_EQ(f.chooser->saved[0].FilterIndex, index);
        // SaveCancel is how a caller of SaveAsClick learns that the dialog was cancelled; after a
        // completed save it is false.
        EXPECT_TRUE(f.form.SaveCancel());
    }
}

TEST(MainForm, CloseReleasesTheSimulation)
{
    Fixture f;
    // With nothing unsaved, closing asks no question, so no message fake is needed here.
    f.NewSim().Changed = false;
    f.form.Close1Click();
    EXPECT_FALSE(f.form.SS);
    EXPECT_TRUE(f.form.Panel2->isVisibleTo(&f.form));
}

TEST(MainForm, LoadFailureLeavesNoSimulation)
{
    Fixture f;
    f.NewSim().Changed = false;
    f.chooser->openAnswers.push_back(f.dir.File("missing.QUELM6"));
    ScopedFakeMessages m({});
    f.form.LoadSimulationClick();
    // The earlier simulation is not kept when a load fails. A missing file picked from the recent
    // list is different: there the current simulation stays.
    EXPECT_FALSE(f.form.SS);
    EXPECT_FALSE(m->shown.empty());
    ASSERT_EQ(f.chooser->opened.size(), 1u);
    EXPECT_EQ(f.chooser->opened[0].Title, "Select QUELM6 File to Load");
}

// ---- The Execute road ------------------------------------------------------

struct RoadFixture : Fixture {
    std::string record;
    RoadFixture()
    {
        auto& sim = NewSim();
        sim.NumMMEntries = 1;
        record = dir.File("run_record.txt");
        // The temporary stream is closed at the end of this statement, so the header is on disk
        // before the run appends to the file.
        std::ofstream(record) << "header\n";
    }
};

TEST(MainForm, ExecuteRoadAfterACompletedRun)
{
    RoadFixture f;
    TQUELM_Simulation* seen = nullptr;
    // Takes the place of the model run. It names the record file and clears UserStop; the closing
    // lines are then appended to that file, and the completion message appears because UserStop is
    // still false.
    f.form.RunSimulation = [&](TQUELM_Simulation& sim) {
        seen = &sim;
        sim.RunRecordFileName = f.record;
        sim.UserStop = false;
    };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();
    // The run must receive the form's own simulation and not a copy, or its results would be lost
    // to the window.
    EXPECT_EQ(seen, f.form.SS.get());
    EXPECT_TRUE(HasShown(*m, "Your simulations have been completed."));
    const std::string text = ReadAll(f.record);
    // The run record is written with CR LF line ends.
    EXPECT_NE(text.find("header\n\r\nSimulations Completed at "), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\n -----------------   END OF RUN RECORD LOG  ----------------------\r\n"),
              std::string::npos);
    EXPECT_FALSE(f.form.Running());
    EXPECT_TRUE(f.form.isEnabled());
}

TEST(MainForm, ExecuteRoadCleansUpAfterARunThatThrows)
{
    RoadFixture f;
    f.form.RunSimulation = [&](TQUELM_Simulation& sim) {
        sim.RunRecordFileName = f.record;
        sim.UserStop = false;
        // Opens the progress window just before the throw, so that the check of Shown below proves
        // it was closed by the caller.
        ProgForm().Setup("Running", "", "", "", true);
        throw QuelmError("Disk full while writing the table.");
    };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();
    EXPECT_TRUE(HasShown(*m, "Disk full while writing the table."));
    EXPECT_FALSE(HasShown(*m, "Your simulations have been completed."));
    // The run had cleared the flag, so the error handling must have set it; it marks the run as
    // not completed.
    EXPECT_TRUE(f.form.SS->UserStop);
    EXPECT_FALSE(ProgForm().Shown);
    // The map store must be released after a failure too, and not only at the end of a normal run.
    EXPECT_EQ(f.form.SS->StoreCapacity(), 0);
    const std::string text = ReadAll(f.record);
    EXPECT_NE(text.find("\nUSER STOP OR PROGRAM ERROR AT "), std::string::npos);
    EXPECT_NE(text.find("END OF RUN RECORD LOG"), std::string::npos);
    EXPECT_FALSE(f.form.Running());
    EXPECT_TRUE(f.form.isEnabled());
}

TEST(MainForm, ExecuteRoadWithoutARunRecordWritesNoClosingLines)
{
    RoadFixture f;
    f.form.SS->RunRecordFileName = f.record;  // of an earlier run
    // Throws before it has named a record file of its own. The name left in the simulation belongs
    // to the earlier run, whose finished log must not get this run's closing lines.
    f.form.RunSimulation = [](TQUELM_Simulation&) { throw QuelmError("Grid mismatch."); };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();
    EXPECT_EQ(ReadAll(f.record), "header\n");
}

TEST(MainForm, CancelledOptionsRunNothing)
{
    RoadFixture f;
    bool ran = false;
    // Returning false stands for a cancelled options window. The run must then not start, and no
    // message may appear.
    f.form.EditOptions = [](TQUELM_Simulation&) { return false; };
    f.form.RunSimulation = [&](TQUELM_Simulation&) { ran = true; };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(m->shown.empty());
}

TEST(MainForm, ExecuteRoadRunsTheSelectedUncertaintyAnalysis)
{
    RoadFixture f;
    TQUELM_Simulation& sim = *f.form.SS;
    sim.RunUncertainty = true;
    // Leaves a single scenario and a single protection choice switched on, so that the number of
    // runs depends on the iterations alone.
    sim.IPCC_Scenarios.fill(false);
    sim.Fixed_Scenarios.fill(false);
    sim.Fixed_Scenarios[0] = true;
    sim.Prot_To_Run = {true, false, false};
    sim.UncertSetup->Iterations = 2;
    sim.UncertSetup->DistArray.push_back(std::make_unique<TInputDist>(3, &sim.UncertModel, true, 0));
    int runs = 0;
    f.form.RunSimulation = [&](TQUELM_Simulation& s) {
        ++runs;
        // The flag is global and must be set while each run of the analysis is under way.
        EXPECT_TRUE(UncAnalysis);
        // The analysis collects its results from the simulation after a run, so the replacement
        // supplies one summary row.
        s.Summary.assign(1, std::vector<TQUELM_Simulation::SummaryRow>(1));
        s.UncertSetup->UncSens_Row = 1;
        s.UserStop = false;
    };
    // The base name without an extension gets the dialog's own.
    f.chooser->saveAnswers.push_back(SaveFileAnswer{f.dir.File("study"), 1});
    ScopedFakeMessages m({});
    // The display name belongs to the whole application and the analysis changes it, so it is kept
    // here and restored for the tests that follow.
    const QString title = QGuiApplication::applicationDisplayName();
    f.form.ExecuteButtonClick();
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "QUELM 6 beta");
    QGuiApplication::setApplicationDisplayName(title);
    // Two iterations lead to three runs, one more than Iterations.
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(f.chooser->saved.size(), 1u);
    EXPECT_EQ(f.chooser->saved[0].Title, "Select Base Output File");
    EXPECT_TRUE(fs::exists(f.dir.File("study_uncertlog.txt")));
    EXPECT_TRUE(fs::exists(f.dir.File("study_alldata.csv")));
    EXPECT_TRUE(HasShown(*m, "Your simulations have been completed."));
    // The record file must stay as the fixture wrote it; an analysis has its own log,
    // study_uncertlog.txt.
    EXPECT_EQ(ReadAll(f.record), "header\n") << "an analysis appended to the run record";
    EXPECT_FALSE(f.form.Running());
}

TEST(MainForm, ExecuteRoadRunsTheSelectedSensitivityAnalysis)
{
    RoadFixture f;
    TQUELM_Simulation& sim = *f.form.SS;
    sim.RunSensitivity = true;
    // One parameter is enough here: it leads to the three runs counted below.
    sim.UncertSetup->SensArray.push_back(std::make_unique<TSensParam>(3, &sim.UncertModel, true, 0));
    int runs = 0;
    f.form.RunSimulation = [&](TQUELM_Simulation& s) {
        ++runs;
        EXPECT_TRUE(SensAnalysis);
        // As in the uncertainty test, each run has to leave a summary row for the analysis to
        // collect.
        s.Summary.assign(1, std::vector<TQUELM_Simulation::SummaryRow>(1));
        s.UncertSetup->UncSens_Row = 1;
        s.UserStop = false;
    };
    f.chooser->saveAnswers.push_back(SaveFileAnswer{f.dir.File("sens"), 1});
    ScopedFakeMessages m({});
    const QString title = QGuiApplication::applicationDisplayName();
    f.form.ExecuteButtonClick();
    QGuiApplication::setApplicationDisplayName(title);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(fs::exists(f.dir.File("sens.xls")));
    EXPECT_TRUE(fs::exists(f.dir.File("sens_sensitivitylog.txt")));
    EXPECT_TRUE(HasShown(*m, "Your simulations have been completed."));
    EXPECT_EQ(ReadAll(f.record), "header\n");
}

TEST(MainForm, ACancelledAnalysisIsNotReportedAsCompleted)
{
    RoadFixture f;
    f.form.SS->RunSensitivity = true;
    int runs = 0;
    f.form.RunSimulation = [&](TQUELM_Simulation&) { ++runs; };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();  // the base-name dialog is cancelled
    EXPECT_EQ(runs, 0);
    // Cancelling the base name sets UserStop before any run has started, and the completion
    // message is left out.
    EXPECT_TRUE(f.form.SS->UserStop);
    EXPECT_FALSE(HasShown(*m, "Your simulations have been completed."));
}

TEST(MainForm, NothingReplacesTheSimulationDuringARun)
{
    RoadFixture f;
    // Queued so that a load that got as far as its dialog would find an answer; the empty list of
    // opened dialogs at the end shows that none got there.
    f.chooser->openAnswers.push_back(f.dir.File("other.QUELM6"));
    TQUELM_Simulation* before = f.form.SS.get();
    f.form.RunSimulation = [&](TQUELM_Simulation& sim) {
        // With nothing unsaved no save question can hold these calls back, so whatever refuses
        // them must be the run in progress.
        sim.Changed = false;
        f.form.NewButtonClick();
        f.form.Close1Click();
        f.form.LoadSimulationClick();
        f.form.AcceptFiles({QString::fromStdString(f.dir.File("x.QUELM6"))});
        EXPECT_FALSE(f.form.close());
        // Compared during the run, when replacing the simulation would leave the running code with
        // a dangling reference.
        EXPECT_EQ(f.form.SS.get(), &sim);
    };
    ScopedFakeMessages m({});
    f.form.ExecuteButtonClick();
    EXPECT_EQ(f.form.SS.get(), before);
    EXPECT_TRUE(f.chooser->opened.empty());
}

// ---- Recent files and dropped files --------------------------------------

TEST(CompressFileN, ShortensLongFolders)
{
    // An empty folder gives an empty caption, and a separator is added only where the folder does
    // not end in one. A folder of more than 26 characters is cut. In the fourth case the last 25
    // characters start with the final "s" of "projects", so the leftmost "/" among them is the one
    // before "estuaries", and everything from there on is kept.
    const struct {
        const char* fn;
        const char* dr;
        const char* expected;
    } cases[] = {
        {"a.QUELM6", "", ""},
        {"a.QUELM6", "/home/user", "/home/user/a.QUELM6"},
        {"a.QUELM6", "/home/user/", "/home/user/a.QUELM6"},
        // 38 characters: the tail from the leftmost "/" among the last 25.
        {"b.txt", "/data/projects/estuaries/site_one/maps", "/.../estuaries/site_one/maps/b.txt"},
        // 26 characters are shown whole.
        {"c", "/abcdefghijklmnopqrstuvwxy", "/abcdefghijklmnopqrstuvwxy/c"},
        // 27 characters without a separator in the last 25: only the root is kept.
        {"d", "/abcdefghijklmnopqrstuvwxyz", "/.../d"},
    };
    for (const auto& c : cases) EXPECT_EQ(CompressFileN(c.fn, c.dr), c.expected) << c.dr;
}

// n counts from 1 like the number in the caption, while FileMenus counts from 0.
std::string Caption(TMainForm& form, int n) { return form.FileMenus[n - 1]->text().toStdString(); }

TEST(RecentFiles, OpeningMovesTheFileToTheTop)
{
    TempDir dir;
    std::vector<std::string> files;
    for (int n = 1; n <= 9; ++n) files.push_back(dir.File("s" + std::to_string(n) + ".QUELM6"));
    {
        // The inner block destroys the settings object, which writes the file before the form
        // below reads it.
        QSettings ini(QString::fromStdString(dir.File("QUELM6.INI")), QSettings::IniFormat);
        for (int n = 1; n <= 4; ++n)
            ini.setValue(QString("RecentFiles/File%1").arg(n), QString::fromStdString(files[n - 1]));
    }
    ScopedFakeChooser chooser;
    TMainForm form(dir.File("QUELM6.INI"));
    EXPECT_EQ(Caption(form, 1), "&1: " + CompressFileN("s1.QUELM6", dir.Path().string()));
    EXPECT_TRUE(form.FileMenus[3]->isVisible());
    // Entries without a file are hidden, so with four stored files the fifth entry must not show.
    EXPECT_FALSE(form.FileMenus[4]->isVisible());

    // Saving as the fourth entry moves it to the top, shifting 1..3 down.
    {
        ScopedFakeMessages m({MsgAnswer::No});
        form.NewButtonClick();
    }
    // The file of the fourth entry. After the save the order is s4, s1, s2, s3.
    form.SS->FileN = files[3];
    form.SS->Changed = true;
    form.SaveSimClick();
    EXPECT_EQ(form.RecentFiles[0], files[3]);
    EXPECT_EQ(form.RecentFiles[1], files[0]);
    EXPECT_EQ(form.RecentFiles[3], files[2]);
    EXPECT_EQ(Caption(form, 2), "&2: " + CompressFileN("s1.QUELM6", dir.Path().string()));
    // Again: already first, nothing changes.
    form.SaveSimClick();
    EXPECT_EQ(form.RecentFiles[1], files[0]);

    // Five more files fill the list; a tenth pushes the last out.
    for (int n = 5; n <= 9; ++n) {
        // Each save under a new name puts that name at the top and moves the others down by one.
        form.SS->FileN = files[n - 1];
        form.SaveSimClick();
    }
    EXPECT_TRUE(form.FileMenus[8]->isVisible());
    // The order is now s9, s8, s7, s6, s5, s4, s1, s2, s3, so this is s3. Saving s10 drops it, and
    // s2 becomes the ninth.
    const std::string ninth = form.RecentFiles[8];
    form.SS->FileN = dir.File("s10.QUELM6");
    form.SaveSimClick();
    EXPECT_EQ(form.RecentFiles[0], dir.File("s10.QUELM6"));
    EXPECT_NE(form.RecentFiles[8], ninth);
    // The form is still open here, so the list must have been stored when the file was saved and
    // not only when the window closes.
    QSettings ini(QString::fromStdString(dir.File("QUELM6.INI")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("RecentFiles/File1").toString().toStdString(), dir.File("s10.QUELM6"));
    EXPECT_EQ(ini.value("WindowState/Maximized").toString(), "0");
}

TEST(RecentFiles, AMissingFileIsReportedAndRemoved)
{
    TempDir dir;
    {
        QSettings ini(QString::fromStdString(dir.File("QUELM6.INI")), QSettings::IniFormat);
        ini.setValue("RecentFiles/File1", QString::fromStdString(dir.File("a.QUELM6")));
        ini.setValue("RecentFiles/File2", QString::fromStdString(dir.File("gone.QUELM6")));
        ini.setValue("RecentFiles/File3", QString::fromStdString(dir.File("c.QUELM6")));
    }
    ScopedFakeChooser chooser;
    TMainForm form(dir.File("QUELM6.INI"));
    {
        ScopedFakeMessages m({MsgAnswer::No});
        form.NewButtonClick();
    }
    TQUELM_Simulation* kept = form.SS.get();
    // No save question can come up, so the one message counted below must be about the missing
    // file.
    kept->Changed = false;
    ScopedFakeMessages m({});
    // Entries count from 1, so this picks gone.QUELM6, which is RecentFiles[1].
    form.RecentlyUsedClick(2);
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, "File Not Found: " + dir.File("gone.QUELM6"));
    EXPECT_EQ(m->shown[0].kind, MsgKind::Plain);
    // The file is looked for before the current simulation is given up.
    EXPECT_EQ(form.SS.get(), kept);
    EXPECT_EQ(form.RecentFiles[1], dir.File("c.QUELM6"));
    EXPECT_EQ(Caption(form, 2), "&2: " + CompressFileN("c.QUELM6", dir.Path().string()));
    // The third file moved up into the second place, which leaves the third entry empty and
    // hidden.
    EXPECT_FALSE(form.FileMenus[2]->isVisible());
}

TEST(DroppedFiles, TwoFilesLoadNothing)
{
    Fixture f;
    auto& sim = f.NewSim();
    ScopedFakeMessages m({});
    f.form.AcceptFiles({"/tmp/a.QUELM6", "/tmp/b.QUELM6"});
    EXPECT_EQ(f.form.SS.get(), &sim);
    // The number of files is the only complaint: the single message does not mention either path.
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, "Only one file may be dragged to QUELM at one time.");
    EXPECT_EQ(m->shown[0].kind, MsgKind::Information);
}

// ---- Splash and About ------------------------------------------------------

TEST(SplashForm, AboutShowsTheBuildNumberAndButtons)
{
    TSplashForm splash;
    EXPECT_FALSE(splash.LicenseButton.isVisibleTo(&splash));
    splash.PrepareAbout();
    EXPECT_EQ(splash.VersionInfo.text().toStdString(), "(Build Number 6.7.0248)");
    EXPECT_TRUE(splash.VersionInfo.isVisibleTo(&splash));
    EXPECT_TRUE(splash.LicenseButton.isVisibleTo(&splash));
    EXPECT_TRUE(splash.ExitButton.isVisibleTo(&splash));
    EXPECT_TRUE(splash.SourceCode.isVisibleTo(&splash));
    EXPECT_FALSE(splash.SourceCodePanel.isVisibleTo(&splash));
    // The same button opens the panel and closes it again.
    splash.SourceCode.click();
    EXPECT_TRUE(splash.SourceCodePanel.isVisibleTo(&splash));
    splash.SourceCode.click();
    EXPECT_FALSE(splash.SourceCodePanel.isVisibleTo(&splash));
}

// ---- End to end on the example site ---------------------------------------

TEST(MainForm, NewExecuteAndSaveOnTheExampleSite)
{
    TempDir dir;
    // The run and the save work on a copy, so the example in the source tree stays as it is.
    // Without further options fs::copy takes the files of the folder but not its subfolders.
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path() / "bay");
    ScopedFakeChooser chooser;
    TMainForm form(dir.File("QUELM6.INI"));
    {
        ScopedFakeMessages m({MsgAnswer::Yes});
        form.NewButtonClick();
        EXPECT_EQ(form.SS->Categories.NCats(), 28);
    }
    form.SS->Changed = false;
    chooser->openAnswers.push_back((dir.Path() / "bay" / "bay.txt").string());
    // The new simulation is replaced by the one read from bay.txt; Changed was cleared so that no
    // save question comes in between.
    form.LoadSimulationClick();
    ASSERT_TRUE(form.SS);
    form.SimNameEdit.setText("Bay through the window");
    {
        ScopedFakeMessages m({});
        // RunSimulation is not replaced in this test, so the model itself runs. On failure the
        // first message is printed to show why.
        form.ExecuteButtonClick();
        EXPECT_TRUE(HasShown(*m, "Your simulations have been completed.")) << (m->shown.empty() ? "" : m->shown[0].text);
    }
    EXPECT_FALSE(form.SS->UserStop);
    ASSERT_FALSE(form.SS->RunRecordFileName.empty());
    const std::string record = ReadAll(form.SS->RunRecordFileName);
    EXPECT_NE(record.find("Simulations Completed at "), std::string::npos);
    EXPECT_NE(record.find("END OF RUN RECORD LOG"), std::string::npos);
    // The store must be empty after a completed run as well as after one that throws.
    EXPECT_EQ(form.SS->StoreCapacity(), 0);

    const std::string saved = (dir.Path() / "bay" / "bay_saved").string();
    chooser->saveAnswers.push_back(SaveFileAnswer{saved, 1});
    form.SaveAsClick();
    EXPECT_EQ(form.SS->FileN, saved + ".QUELM6");
    // Reads the file without the form, which proves that the name typed into the window reached
    // the disk.
    auto again = TQUELM_Simulation::Load(saved + ".QUELM6");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->SimName, "Bay through the window");
    EXPECT_EQ(form.RecentFiles[0], saved + ".QUELM6");
}

TEST(MainForm, FileSetupAndSiteParametersOpenTheirWindows)
{
    Fixture f;
    ScopedFakeMessages m({});
    // Only two messages are counted below, for the two later clicks, so this one must do nothing
    // at all.
    f.form.FileSetup.click();  // no simulation: nothing
    // NewSim puts its own message fake in front of m for the length of the call; afterwards m
    // receives the messages again.
    TQUELM_Simulation& sim = f.NewSim();
    f.form.FileSetup.click();
    f.form.SiteParms.click();
    ASSERT_EQ(m->shown.size(), 2u);
    EXPECT_EQ(m->shown[0].text, "The input file set-up window is not part of this version of QUELM yet.");
    EXPECT_EQ(m->shown[1].text, "The site parameter table is not part of this version of QUELM yet.");

    std::vector<std::string> opened;
    // Once a window is supplied it is called in place of the message, and it gets the form's own
    // simulation.
    f.form.EditFileInfo = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &sim);
        s.Changed = true;
        opened.push_back("files");
    };
    f.form.EditSubSites = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &sim);
        opened.push_back("sites");
    };
    sim.Changed = false;
    f.form.FileSetup.click();
    EXPECT_TRUE(f.form.ModifiedLabel.isVisibleTo(&f.form));  // the window is brought up to date
    f.form.SiteParms.click();
    EXPECT_EQ(opened, (std::vector<std::string>{"files", "sites"}));
}

TEST(MainForm, TheFlowElevationAndSalinityButtonsOpenTheirWindowsOnTheReadGrid)
{
    Fixture f;
    ScopedFakeMessages m({});
    TQUELM_Simulation& sim = f.NewSim();
    // A value other than 1, so that the test can see it set to 1 while a window is open and put
    // back afterwards.
    sim.RescaleMap = 3;
    sim.FWFlows.push_back(std::make_unique<TFWFlow>());
    sim.Init_SalStats = true;  // statistics to show, so no message comes first
    f.form.UpdateScreen();  // a flow enables the flow and salinity buttons
    f.form.ElevationButton.click();
    f.form.SalAnalysis.click();
    f.form.SalinityButton.click();
    ASSERT_EQ(m->shown.size(), 3u);
    EXPECT_EQ(m->shown[0].text, "The elevation analysis window is not part of this version of QUELM yet.");
    EXPECT_EQ(m->shown[2].text, "The freshwater flow editor is not part of this version of QUELM yet.");

    std::vector<std::string> opened;
    f.form.ElevationAnalysis = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &sim);
        EXPECT_EQ(s.RescaleMap, 1);  // the statistics are those of the grid as read
        // MHHW must have been worked out from the tide range before the window opens.
        EXPECT_EQ(s.Site.GlobalSite.MHHW, s.Site.GlobalSite.GTideRange / 2);
        opened.push_back("elevations");
    };
    f.form.SalinityAnalysis = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(s.RescaleMap, 1);
        opened.push_back("salinity");
    };
    f.form.EditFWFlows = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &sim);
        opened.push_back("flows");
    };
    f.form.ElevationButton.click();
    f.form.SalAnalysis.click();
    f.form.SalinityButton.click();
    EXPECT_EQ(opened, (std::vector<std::string>{"elevations", "salinity", "flows"}));
    // The user's rescale setting must survive the visits to both analysis windows.
    EXPECT_EQ(sim.RescaleMap, 3);
    // Without flows the flow editor is refused.
    sim.FWFlows.clear();
    // Called directly, so that the refusal is checked whatever the state of the button.
    f.form.SalinityButtonClick();
    EXPECT_EQ(m->shown.back().text, "You must first define freshwater flows after loading the map");
    EXPECT_EQ(opened.size(), 3u);
}

TEST(MainForm, SalinityAnalysisSaysWhatIsMissingFirst)
{
    Fixture f;
    ScopedFakeMessages m({});
    TQUELM_Simulation& sim = f.NewSim();
    sim.FWFlows.push_back(std::make_unique<TFWFlow>());
    sim.SalFileN = "salinity.asc";
    // click() does nothing on a disabled button, and UpdateScreen, which would enable it, is not
    // called here.
    f.form.SalAnalysis.setEnabled(true);
    f.form.SalAnalysis.click();
    sim.SalFileN.clear();
    f.form.SalAnalysis.click();
    // Two clicks bring three messages in all, so a single click can give more than one.
    ASSERT_EQ(m->shown.size(), 3u);
    EXPECT_EQ(m->shown[0].text, "Initially, salinity statistics can be run only after loading the map.");
    EXPECT_EQ(m->shown[1].text, "Salinity statistics must be calculated by running the model to the start of time-zero.");
    EXPECT_EQ(m->shown[2].text, "The salinity analysis window is not part of this version of QUELM yet.");
}

TEST(MainForm, SubsiteGeometryExport)
{
    Fixture f;
    TQUELM_Simulation& sim = f.NewSim();
    sim.Site.ReadRows = 2;
    sim.Site.ReadCols = 2;
    sim.Site.ReadScale = 10;
    TSubSite& ss = sim.Site.AddSubSite();
    ss.Description = "Creek";
    ss.SavePoly->SetPoints({{0, 0}, {1, 0}, {1, 1}});
    const std::string simFile = f.dir.File("site.QUELM6");
    {
        ScopedFakeMessages m({});
        // The simulation has no file name yet, so Save goes on to the Save As dialog and needs
        // this answer.
        f.chooser->saveAnswers.push_back(SaveFileAnswer{simFile, 1});
        f.form.SaveSimClick();
        ASSERT_EQ(sim.FileN, simFile);
    }
    // Kept to show, byte for byte, that the refused export below did not touch the simulation
    // file.
    const std::string simBytes = test::ReadFileBytes(simFile);

    // The dialog proposes the simulation's name as a table, and refuses the
    // simulation file itself.
    {
        // Each block has its own message fake, so the counts start again from zero.
        ScopedFakeMessages m({});
        f.chooser->saveAnswers.push_back(SaveFileAnswer{simFile, 1});
        f.form.Button1.click();
        const SaveFileRequest& r = f.chooser->saved.back();
        EXPECT_EQ(r.Title, "Select CSV to Save WKT results to ");
        EXPECT_EQ(r.Filter, "CSV files (*.CSV)|*.csv");
        EXPECT_EQ(r.InitialDir, f.dir.Path().string());
        // The proposed name is that of site.QUELM6 with its extension changed to .csv.
        EXPECT_EQ(r.FileName, f.dir.File("site.csv"));
        ASSERT_EQ(m->shown.size(), 1u);
        EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
        EXPECT_NE(m->shown[0].text.find("cannot be saved over the simulation file"), std::string::npos);
        EXPECT_EQ(test::ReadFileBytes(simFile), simBytes);
    }
    {
        ScopedFakeMessages m({});
        const std::string csv = f.dir.File("site.csv");
        f.chooser->saveAnswers.push_back(SaveFileAnswer{csv, 1});
        f.form.Button1.click();
        // The 31 characters are the heading (12), its CR LF (2) and the opening of the first
        // quoted polygon (17).
        EXPECT_EQ(test::ReadFileBytes(csv).substr(0, 31), "WKT,Num,Name\r\n\"MULTIPOLYGON (((");
        // Success is reported through a confirmation with an OK button, so it is recorded in asked
        // and not in shown.
        ASSERT_EQ(m->asked.size(), 1u);
        EXPECT_EQ(m->asked[0].text, "Saved to " + csv);
        EXPECT_EQ(m->asked[0].kind, MsgKind::Confirmation);
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::OK);
    }
    // A failed export keeps the old table and says which file and why.
    {
        ScopedFakeMessages m({});
        const std::string csv = f.dir.File("old.csv");
        test::WriteFileBytes(csv, "old");
        std::vector<TPoint> ring;
        // The ring has to be long enough for its text to pass the 16384-byte limit below, which is
        // a little over 8 bytes a point.
        for (int32_t i = 0; i < 2000; ++i) ring.push_back({i % 2, i % 3});
        ss.SavePoly->SetPoints(ring);
        f.chooser->saveAnswers.push_back(SaveFileAnswer{csv, 1});
        {
            // The limit ends with this block, so it no longer applies when the results are read
            // back.
            test::ScopedFileSizeLimit limit(16384);
            f.form.Button1.click();
        }
        ASSERT_EQ(m->shown.size(), 1u);
        // Found at position 0, so the message starts with the file name; the reason comes after it
        // and is not compared.
        EXPECT_EQ(m->shown[0].text.find("The subsite geometry was not saved to \"" + csv + "\""), 0u)
            << m->shown[0].text;
        EXPECT_TRUE(m->asked.empty());
        // The old table must be whole, so a failed write may not have truncated or partly replaced
        // it.
        EXPECT_EQ(test::ReadFileBytes(csv), "old");
    }
}

}  // namespace
}  // namespace quelm

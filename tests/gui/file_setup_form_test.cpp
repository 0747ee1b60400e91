// The input file set-up window and the infrastructure set-up window: their
// rows and notes, the buffers and what OK, Cancel and "Save simulation" write
// back, the count labels and the Browse and Binary buttons.
#include "shell/file_setup_form.h"

#include <filesystem>
#include <functional>

#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/raster_files.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "scoped_locale.h"
#include "shell/infstruct_file_setup.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeChooser;
using test::ScopedFakeMessages;
using test::ScopedLocale;
using test::TempDir;

// Each cell holds 1.0, since the tests look at the row and column counts and not at the cell
// values.
void Grid(const std::string& file, int rows, int cols, double cellsize = 10, double xll = 0, double yll = 0)
{
    test::WriteAsc(file, rows, cols, std::vector<double>(static_cast<size_t>(rows * cols), 1.0), cellsize, xll, yll);
}

bool Coloured(const QLineEdit& e) { return e.palette().color(QPalette::Base) == FailedFileColour(); }

// The two windows bound as the program binds them.
struct Windows {
    TFileSetupForm form;
    TInfStructFileSetup infra;
    int saves = 0;
    Windows()
    {
        // The set-up window writes notes into the infrastructure window and opens it, so the two
        // are linked before a test runs.
        form.InfStructFileSetup = &infra;
        infra.FileSetupForm = &form;
    }
    // Opens the set-up on sim and runs script while it is up; the script
    // closes the window (else OK does).
    void Edit(TQUELM_Simulation& sim, const std::function<void()>& script)
    {
        // EditFileInfo blocks until the window closes, so the script is queued first and runs
        // inside its event loop. The OK click is a fallback for a script that leaves the window
        // open, without which the call would never return; it also means that such a script ends
        // by storing the buffers.
        QTimer::singleShot(0, &form, [&] {
            script();
            if (form.isVisible()) form.OKButton.click();
        });
        form.EditFileInfo(sim);
    }
};

TEST(FileSetupForm, TwelveRowsWithTheirButtonsAndNotes)
{
    Windows w;
    TFileSetupForm& f = w.form;
    EXPECT_EQ(f.windowTitle(), "QUELM File Setup");
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    // The three arrays follow the row order. Names and keys are not regular: the rows for
    // salinity, storm and distance to mouth sit between 8 and 9 and have names of their own, so
    // they cannot be built from the index.
    const char* edits[] = {"FileEdit1", "FileEdit2", "FileEdit3", "FileEdit4", "FileEdit5",  "FileEdit6",
                           "FileEdit7", "FileEdit8", "SalRaster", "SSEdit",    "D2MRaster", "FileEdit9"};
    const char* notes[] = {"FN1", "FN2", "FN3", "FN4", "FN5", "FN6", "FN7", "FN8", "SalFN", "SSnote", "D2MFN", "FN9"};
    const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "S", "Ztorm", "D", "9"};
    for (int r = 0; r < NumFileSetupRows; ++r) {
        EXPECT_EQ(f.findChild<QLineEdit*>(edits[r]), &f.FileEdit(r)) << edits[r];
        EXPECT_EQ(f.findChild<QLabel*>(notes[r]), &f.Note(r)) << notes[r];
        auto* browse = f.findChild<QPushButton*>(QString("Button") + keys[r]);
        ASSERT_NE(browse, nullptr) << keys[r];
        EXPECT_EQ(browse->text(), "Browse");
        // The output row has a Browse button but is not expected to have a Binary one, so looking
        // that up would dereference null.
        if (r != RowOutput) {
            EXPECT_EQ(f.findChild<QPushButton*>(QString("Binary") + keys[r])->text(), "Binary");
        }
    }
    EXPECT_EQ(f.Rows[RowElev].Marker.text(), "(required)");
    EXPECT_EQ(f.Rows[RowD2M].Marker.text(), "(optional)");
    EXPECT_EQ(f.Rows[RowOutput].Marker.text(), "");
    EXPECT_EQ(f.Rows[RowUplift].Caption.text(), " Uplift, Subidence File:");
    EXPECT_FALSE(f.InfStructButton.isVisibleTo(&f));  // nothing shows it
    EXPECT_EQ(f.countlabel.text(), "Cells to Track: Unknown");
    EXPECT_TRUE(f.Opt1.isChecked());
    EXPECT_TRUE(f.ClassicDikeButton.isChecked());
    EXPECT_EQ(f.SaveButton.toolTip(), "Model Will not be Executed");
    EXPECT_EQ(w.infra.windowTitle(), "QUELM Infrastucture Files Setup");
}

TEST(FileSetupForm, OpeningChecksTheFilesAndColoursTheFailures)
{
    for (bool california : {false, true}) {
        Windows w;
        TQUELM_Simulation sim(california);
        sim.Changed = false;
        w.Edit(sim, [&] {
            // An empty name is a failure for these three rows. For dikes it is a valid choice that
            // gets a note but no colour.
            for (int r : {RowElev, RowNWI, RowSLP}) {
                EXPECT_TRUE(Coloured(w.form.FileEdit(r))) << r;
                EXPECT_EQ(w.form.Note(r).text(), "File Name is Empty.");
                EXPECT_TRUE(w.form.Note(r).isVisibleTo(&w.form));
            }
            EXPECT_FALSE(Coloured(w.form.FileEdit(RowDike)));
            EXPECT_EQ(w.form.Note(RowDike).text(), "No Dike File Selected, assuming no dikes or levees present");
            EXPECT_EQ(w.form.Note(RowD2M).text(), "No D2Mouth Map Selected; SAV estimates will not be calculated.");
            EXPECT_FALSE(w.form.Note(RowOutput).isVisibleTo(&w.form));
            EXPECT_EQ(w.form.CANote.isVisibleTo(&w.form), california);
            // The infrastructure window's dike note is written too.
            EXPECT_EQ(w.infra.FN1.text(), "No Dike File Selected, assuming no dikes or levees present");
            EXPECT_TRUE(w.infra.RoadFN.isVisibleTo(&w.infra));
            EXPECT_EQ(w.infra.RoadFN.text(), "File Note1");
        });
        EXPECT_FALSE(sim.Changed);  // nothing changed
    }
}

TEST(FileSetupForm, AnUnreadableSalinityWorkbookStillOpensTheWindow)
{
    Windows w;
    TempDir dir;
    test::WriteFileBytes(dir.File("stations.xlsx"), "PK not really");
    Grid(dir.File("surge_00_010.asc"), 2, 2);
    TQUELM_Simulation sim(false);
    sim.SalFileN = dir.File("stations.xlsx");
    sim.StormFileN = dir.File("surge_00_010.asc");
    // Makes the salinity check fail. The error's text is expected as the row's note, so the throw
    // must be caught for that row; if it escaped, the window would not open and the later rows
    // would stay unchecked.
    w.form.SalinityCheck = [](TQUELM_Simulation&, const std::string& path) {
        throw QuelmError("\"" + path + "\" is not a workbook");
    };
    bool opened = false;
    w.Edit(sim, [&] {
        opened = true;
        EXPECT_TRUE(Coloured(w.form.FileEdit(RowSal)));
        EXPECT_EQ(w.form.Note(RowSal).text().toStdString(), "\"" + dir.File("stations.xlsx") + "\" is not a workbook");
        // The rows after it are checked: the storm raster set the grid.
        EXPECT_EQ(w.form.Note(RowStorm).text(), "NRows: 2, NCols: 2. ");
        // The edit goes into the buffer, and the check run by the button works on that, so the
        // empty name clears the colour.
        w.form.FileEdit(RowSal).setText("");
        w.form.CheckValidityButton.click();
        EXPECT_FALSE(Coloured(w.form.FileEdit(RowSal)));
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(sim.SalFileN, "");
}

TEST(FileSetupForm, EditingARowClearsTheStatisticsFlagOnlyForTheFirstSeven)
{
    for (int r = 0; r < NumFileSetupRows; ++r) {
        Windows w;
        TQUELM_Simulation sim(false);
        sim.Init_ElevStats = true;
        w.Edit(sim, [&] {
            // Switched off by hand to show that a text change alone turns it on again.
            w.form.CancelButton.setEnabled(false);
            w.form.FileEdit(r).setText("x.asc");
            EXPECT_TRUE(w.form.CancelButton.isEnabled());
            // The row table holds member pointers, one into the window's buffers and one into the
            // simulation, so the same check serves each row. The buffer changes as the text does;
            // the simulation's field is checked after OK.
            EXPECT_EQ(w.form.Buffers.*FileSetupRows()[static_cast<size_t>(r)].Buffer, "x.asc");
        });
        // RowVD is the seventh row: a new name there or above clears the flag, while the rows
        // after it leave the flag set.
        EXPECT_EQ(sim.Init_ElevStats, r > RowVD) << r;
        EXPECT_EQ(sim.*FileSetupRows()[static_cast<size_t>(r)].SimField, "x.asc");
    }
}

TEST(FileSetupForm, OKMarksTheSimulationChangedOnlyWhenItChanged)
{
    struct Case {
        const char* what;
        std::function<void(TFileSetupForm&)> edit;
        bool ok;
        bool changed;
        const char* output;  // the output name afterwards
    };
    const Case cases[] = {
        {"nothing, OK", [](TFileSetupForm&) {}, true, false, ""},
        {"a name typed and typed back", [](TFileSetupForm& f) {
             // The text changes twice but ends as it began. What counts on OK is a difference in
             // value, not that something was typed.
             f.FileEdit(RowOutput).setText("out");
             f.FileEdit(RowOutput).setText("");
         }, true, false, ""},
        {"a name", [](TFileSetupForm& f) { f.FileEdit(RowOutput).setText("out"); }, true, true, "out"},
        {"the tracking level", [](TFileSetupForm& f) { f.Opt0.click(); }, true, true, ""},
        {"the dike kind", [](TFileSetupForm& f) { f.LocationDikeButton.click(); }, true, true, ""},
        {"a name, then Cancel", [](TFileSetupForm& f) { f.FileEdit(RowOutput).setText("out"); }, false, false,
         ""},
    };
    for (const Case& k : cases) {
        Windows w;
        TQUELM_Simulation sim(false);
        sim.Changed = false;
        // One Yes for the row that cancels; the rows closed by OK must not ask, which the count
        // below checks.
        ScopedFakeMessages m({MsgAnswer::Yes});
        w.Edit(sim, [&] {
            k.edit(w.form);
            if (!k.ok) w.form.CancelButton.click();
        });
        EXPECT_EQ(sim.Changed, k.changed) << k.what;
        EXPECT_EQ(sim.OutputFileN, k.output) << k.what;
        EXPECT_EQ(m->asked.size(), k.ok ? 0u : 1u) << k.what;
    }
}

TEST(FileSetupForm, CancelAnsweredNoKeepsTheWindowOpen)
{
    Windows w;
    TQUELM_Simulation sim(false);
    ScopedFakeMessages m({MsgAnswer::No});
    w.Edit(sim, [&] {
        w.form.FileEdit(RowOutput).setText("out");
        w.form.CancelButton.click();
        EXPECT_TRUE(w.form.isVisible());
        ASSERT_EQ(m->asked.size(), 1u);
        EXPECT_EQ(m->asked[0].text, "Cancel all Changes?");
    });
    // No kept the window open, so Edit's fallback clicked OK and the buffer was stored.
    EXPECT_EQ(sim.OutputFileN, "out");
}

TEST(FileSetupForm, SaveWritesTheBuffersAndALaterCancelKeepsThem)
{
    Windows w;
    TempDir dir;
    TQUELM_Simulation sim(false);
    // The buffers have to reach the simulation before this runs, or the file would be written with
    // the old names.
    w.form.SaveSimulation = [&] {
        sim.Save(dir.File("s.QUELM6"));
        return true;
    };
    ScopedFakeMessages m({MsgAnswer::Yes});
    w.Edit(sim, [&] {
        w.form.FileEdit(RowOutput).setText("out");
        w.form.SaveButton.click();
        EXPECT_FALSE(w.form.CancelButton.isEnabled());
        EXPECT_EQ(sim.OutputFileN, "out");
        EXPECT_FALSE(sim.Changed);
        // click() does nothing on a disabled button, so no question is asked and the saved name
        // stays.
        w.form.CancelButton.click();
    });
    EXPECT_EQ(sim.OutputFileN, "out");
    EXPECT_FALSE(sim.Changed);  // the simulation is as saved
}

TEST(FileSetupForm, TheFirstRasterSetsTheGridAndTheCountLabels)
{
    test::SmallSite site;  // 2 x 4 cells of 10 m
    TQUELM_Simulation& sim = site.sim;
    sim.OptimizeLevel = 0;
    // Zero entries and zero rows stand for a count and a grid not yet known, so the first raster
    // read has to set the grid.
    sim.NumMMEntries = 0;
    sim.Site.ReadRows = 0;
    sim.Changed = false;
    Windows w;
    // German number format makes the grouping dots and the decimal comma visible, so a label that
    // ignored the locale would fail.
    ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    w.Edit(sim, [&] {
        EXPECT_EQ(sim.Site.ReadRows, 2);
        EXPECT_EQ(w.form.Note(RowElev).text(), "NRows: 2, NCols: 4. ");
        EXPECT_EQ(w.form.countlabel.text(), "Cells to Track: Unknown");
        EXPECT_EQ(w.form.memlabel.text(), "");
        w.form.CountButton.click();
        // At level 0 each of the 2 x 4 = 8 cells is counted.
        EXPECT_EQ(w.form.Buffers.BNumMMEntries, 8);
        EXPECT_EQ(w.form.countlabel.text(), "Cells to Track: 8");
        EXPECT_EQ(sim.NumMMEntries, 0);  // the simulation gets it on OK
        w.form.Buffers.BNumMMEntries = 10000000;
        w.form.UpdateScreen();
        EXPECT_EQ(w.form.countlabel.text(), "Cells to Track: 10.000.000");
        // The figure matches 112 bytes a cell: 10,000,000 x 112 / 1,073,741,824 = 1.0430813.
        EXPECT_EQ(w.form.memlabel.text(), "Memory Utilization in GB: 1,0430813");
        // Another level makes the count unknown.
        w.form.Opt2.click();
        EXPECT_EQ(w.form.Buffers.BOptimizeLevel, 2);
        EXPECT_EQ(w.form.countlabel.text(), "Cells to Track: Unknown");
    });
    EXPECT_EQ(sim.OptimizeLevel, 2);
    EXPECT_TRUE(sim.Changed);  // the check set the grid, the level changed
}

TEST(FileSetupForm, ACountThatFailsSaysWhyAndLeavesTheSimulationsNames)
{
    test::SmallSite site;
    TQUELM_Simulation& sim = site.sim;
    const std::string elev = sim.ElevFileN;
    Windows w;
    ScopedFakeMessages m({});
    w.Edit(sim, [&] {
        // The missing file is named in the buffer only. Counting has to read that name, yet leave
        // the simulation with its own even when it fails, since the user may still back out.
        w.form.FileEdit(RowElev).setText(QString::fromStdString(site.dir.File("gone.asc")));
        w.form.CountButton.click();
        ASSERT_EQ(m->shown.size(), 1u);
        EXPECT_NE(m->shown[0].text.find("gone.asc"), std::string::npos) << m->shown[0].text;
        EXPECT_EQ(sim.ElevFileN, elev);
        // Closes without storing the buffers; the window is then hidden, so Edit's fallback does
        // not click OK.
        w.form.reject();
    });
    EXPECT_EQ(sim.ElevFileN, elev);
}

TEST(FileSetupForm, BrowseOpensInTheRowsFolderAndFillsTheRow)
{
    TempDir dir;
    Windows w;
    TQUELM_Simulation sim(false);
    // The folder "old" is never created: the dialog's start folder is cut from the name in the
    // row.
    sim.SLPFileN = dir.File("old/slope.asc");
    sim.Init_ElevStats = true;
    ScopedFakeChooser chooser;
    chooser->openAnswers.push_back(dir.File("SLOPE.ASC"));
    w.Edit(sim, [&] { w.form.findChild<QPushButton*>("Button3")->click(); });
    ASSERT_EQ(chooser->opened.size(), 1u);
    EXPECT_EQ(chooser->opened[0].Title, "Select File:");
    EXPECT_EQ(chooser->opened[0].Filter,
              "asc, txt, binary file (*.txt, *.asc, *.qub)|*.txt;*.asc;*.qub|any file (*.*)|*.*");
    EXPECT_EQ(chooser->opened[0].InitialDir, dir.File("old"));
    EXPECT_EQ(sim.SLPFileN, dir.File("SLOPE.ASC"));
    EXPECT_FALSE(sim.Init_ElevStats);
}

TEST(FileSetupForm, BinaryConvertsTheRowsRasterAndTakesItsName)
{
    TempDir dir;
    Grid(dir.File("dem.asc"), 2, 3);
    TQUELM_Simulation sim(false);
    // Saving and loading gives the simulation a folder of its own, against which the relative name
    // below is resolved.
    sim.Save(dir.File("s.QUELM6"));
    auto loaded = TQUELM_Simulation::Load(dir.File("s.QUELM6"));
    loaded->ElevFileN = "dem.asc";  // relative to the simulation's folder
    Windows w;
    ScopedFakeMessages m({});
    w.Edit(*loaded, [&] { w.form.findChild<QPushButton*>("Binary1")->click(); });
    // The name stays relative, while the new file lands in the simulation's folder next to its
    // source.
    EXPECT_EQ(loaded->ElevFileN, "dem.QUB");
    TQUELMInputFile qub(dir.File("dem.QUB"));
    ASSERT_TRUE(qub.PrepareFileForReading());
    EXPECT_EQ(qub.fRow, 2);
    EXPECT_EQ(qub.fCol, 3);
}

TEST(FileSetupForm, AWindowsNameIsShownAsResolved)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "maps");
    Grid(dir.File("maps/dem.asc"), 2, 3);
    {
        TQUELM_Simulation sim(false);
        // On a system that separates folders with a slash, this name has to be translated before
        // the file is found; the window then shows the full path it resolved to.
        sim.ElevFileN = "maps\\dem.asc";
        sim.Save(dir.File("s.QUELM6"));
    }
    auto sim = TQUELM_Simulation::Load(dir.File("s.QUELM6"));
    // Cleared so that the true at the end comes from the window: replacing the stored name by the
    // resolved one counts as a change.
    sim->Changed = false;
    Windows w;
    w.Edit(*sim, [&] {
        EXPECT_EQ(w.form.FileEdit(RowElev).text().toStdString(), dir.File("maps/dem.asc"));
        EXPECT_FALSE(Coloured(w.form.FileEdit(RowElev)));
    });
    EXPECT_EQ(sim->ElevFileN, dir.File("maps/dem.asc"));
    EXPECT_TRUE(sim->Changed);
}

TEST(FileSetupForm, OKWithABlankDistanceToMouthTurnsTheSAVMapsOff)
{
    Windows w;
    TQUELM_Simulation sim(false);
    sim.D2MFileN = "d2m.asc";
    sim.SAVMaps = true;
    // A single space counts as no name. OK then turns the maps off, because they need that raster.
    w.Edit(sim, [&] { w.form.FileEdit(RowD2M).setText(" "); });
    EXPECT_FALSE(sim.SAVMaps);
}

TEST(FileSetupForm, SAVParametersButtonWaitsForItsEditor)
{
    Windows w;
    TQUELM_Simulation sim(false);
    ScopedFakeMessages m({});
    w.Edit(sim, [&] { w.form.SAVParametersButton.click(); });
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].text, "The SAV coefficient editor is not part of this version of QUELM yet.");
}

TEST(InfStructFileSetup, CheckColoursItsDikeBoxAndOKWritesBack)
{
    TempDir dir;
    Windows w;
    TQUELM_Simulation sim(false);
    sim.DikFileN = dir.File("dikes.asc");  // missing
    sim.OldRoadFileN = "roads.csv";
    sim.Changed = false;
    w.Edit(sim, [&] {
        // The infrastructure window blocks inside the button's click, so its script is queued
        // first. A single-shot timer fires once, so the second opening needs its own.
        QTimer::singleShot(0, &w.infra, [&] {
            EXPECT_TRUE(Coloured(w.infra.DikeFileEdit));
            EXPECT_EQ(w.infra.FN1.text(), "Invalid Filename");
            EXPECT_EQ(w.infra.DikeFileEdit.text().toStdString(), dir.File("dikes.asc"));
            EXPECT_EQ(w.infra.RoadFileEdit.text(), "roads.csv");
            EXPECT_FALSE(w.infra.DikeFileEdit.isEnabled());
            EXPECT_TRUE(w.infra.RoadFileEdit.isEnabled());
            EXPECT_FALSE(w.infra.DevFileEdit.isEnabled());
            w.infra.OKButton.click();
        });
        // The button is hidden but still enabled, so click() works on it.
        w.form.InfStructButton.click();
        EXPECT_FALSE(sim.Changed);  // OK without an edit changes nothing
        QTimer::singleShot(0, &w.infra, [&] {
            w.infra.RoadFileEdit.setText("streets.csv");
            w.infra.OKButton.click();
        });
        w.form.InfStructButton.click();
        // This window's OK writes straight to the simulation, without waiting for the set-up
        // window's own OK.
        EXPECT_TRUE(sim.Changed);
        EXPECT_EQ(sim.OldRoadFileN, "streets.csv");
        w.form.OKButton.click();
    });
}

TEST(InfStructFileSetup, BrowseFiltersByTheButtonsFirstLetter)
{
    Windows w;
    TQUELM_Simulation sim(false);
    ScopedFakeChooser chooser;
    chooser->openAnswers.push_back(std::string("/data/roads.CSV"));
    QTimer::singleShot(0, &w.infra, [&] {
        w.infra.RoadBrowseButton.click();
        w.infra.close();  // the close box: Cancel without a question
    });
    ScopedFakeMessages m({});
    w.infra.EditFileInfo(sim);
    ASSERT_EQ(chooser->opened.size(), 1u);
    // The R of the road button selects the csv filter, not the raster filter that the set-up
    // window's rows use.
    EXPECT_EQ(chooser->opened[0].Filter, "csv file (*.csv)|*.csv|any file (*.*)|*.*");
    // The chosen name reached the window's buffer, but closing did not write it to the simulation.
    EXPECT_EQ(w.infra.BOldRoadFileN, "/data/roads.CSV");
    EXPECT_EQ(sim.OldRoadFileN, "");
    EXPECT_TRUE(m->asked.empty());
}

}  // namespace
}  // namespace quelm

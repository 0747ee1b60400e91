// The site and subsite table window: its layout, typing and pasting into
// cells, Cancel restoring every subsite and OK marking the simulation changed.
#include "shell/site_edit_form.h"

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/simulation.h"
#include "core/errors.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "platform/spreadsheet/workbook.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

// Opens the window on sim and runs script while it is up; the script closes
// the window (else OK does).
void Edit(TSiteEditForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    // The script runs once the window's event loop has started, while EditSubSites below is still
    // waiting. A failed ASSERT in a script leaves only that script, and OK then closes the window,
    // so the test cannot hang there.
    QTimer::singleShot(0, &form, [&] {
        script();
        if (form.isVisible()) form.OKBtn.click();
    });
    form.EditSubSites(sim);
}

// A value typed into a cell of the table (row 1 = first parameter, column 1 =
// the global subsite), then committed as choosing another cell does.
void Type(TSiteEditForm& form, int row, int col, const QString& text)
{
    // The new text is only pending until another cell is selected; the second call is what stores
    // it.
    form.TSGridSetEditText(row, col, text);
    form.TSGridSelectCell(1, 1);
}

// Uses the same numbering as Type, where row and column 0 are the headings. The table widget
// counts its cells from 0 without headings, so 1 is taken off both. A cell without an item reads
// as empty text.
QString Cell(const TSiteEditForm& form, int row, int col)
{
    const QTableWidgetItem* item = form.TSGrid.item(row - 1, col - 1);
    return item ? item->text() : QString();
}

// The simulation of the tests: a global subsite and two subsites.
struct Sim {
    TQUELM_Simulation sim{false};
    Sim()
    {
        sim.Site.GlobalSite.Description = "Bay";
        sim.Site.GlobalSite.GTideRange = 1.5;
        sim.Site.AddSubSite().Description = "North";
        sim.Site.AddSubSite().Description = "South";
        // Cleared last, so that a set flag at the end of a test can only come from the window.
        sim.Changed = false;
    }
};

TEST(SiteEditForm, TheTableFollowsTheTwoCheckBoxes)
{
    Sim s;
    TSiteEditForm form;
    EXPECT_EQ(form.windowTitle(), "Edit Sites and Subsites");
    Edit(form, s.sim, [&] {
        EXPECT_EQ(form.TSGrid.rowCount(), 30);
        EXPECT_EQ(form.TSGrid.columnCount(), 3);
        EXPECT_EQ(form.TSGrid.horizontalHeaderItem(0)->text(), "Global");
        EXPECT_EQ(form.TSGrid.horizontalHeaderItem(2)->text(), "SubSite 2");
        EXPECT_EQ(form.TSGrid.verticalHeaderItem(0)->text(), "Description");
        EXPECT_GE(form.TSGrid.verticalHeader()->width(), 205);
        EXPECT_TRUE(form.TSGrid.verticalHeader()->font().bold());
        EXPECT_EQ(Cell(form, 1, 3), "South");
        // The window writes numbers in the default locale, so the expected text takes its decimal
        // point from there and the test holds under a comma locale too.
        EXPECT_EQ(Cell(form, 8, 1), QString("1") + QLocale().decimalPoint() + "5");
        form.ShowAccr.click();
        // The accretion rows add 32 to the 30 basic rows.
        EXPECT_EQ(form.TSGrid.rowCount(), 62);
        EXPECT_EQ(form.TSGrid.verticalHeaderItem(30)->text(), "Reg Flood Use Model [True,False]");
        form.ShowWindEdits.click();
        // The wind rows add 6 more, 62 + 6 = 68. They go in between the basic and the accretion
        // rows, which is why the first accretion row moves from index 30 to index 36.
        EXPECT_EQ(form.TSGrid.rowCount(), 68);
        EXPECT_EQ(form.TSGrid.verticalHeaderItem(30)->text(), "Wave Erosion Alpha (unitless)");
        EXPECT_EQ(form.TSGrid.verticalHeaderItem(36)->text(), "Reg Flood Use Model [True,False]");
        form.ShowWindEdits.click();
        form.ShowAccr.click();
    });
    // Opening set the tide levels from the tide range.
    EXPECT_EQ(s.sim.Site.GlobalSite.MHHW, 0.75);
    // The levels lie half the range of 1.5 above and below zero. Deriving them on opening must not
    // count as an edit, as the next check shows.
    EXPECT_EQ(s.sim.Site.GlobalSite.MLLW, -0.75);
    EXPECT_FALSE(s.sim.Changed);
}

TEST(SiteEditForm, TypedTextIsStoredWhenTheCellIsLeftAndShownAsStored)
{
    Sim s;
    TSiteEditForm form;
    Edit(form, s.sim, [&] {
        // The cell ends up showing the stored flag, True, and not the text that was typed.
        Type(form, 24, 2, "no");
        EXPECT_TRUE(s.sim.Site.SubSite(0).USE_Wave_Erosion);
        EXPECT_EQ(Cell(form, 24, 2), "True");
        // A short entry is enough for a choice cell, which then shows the full name of the stored
        // value.
        Type(form, 4, 3, "sw");
        EXPECT_EQ(Cell(form, 4, 3), "South");
        // The year is a whole number: 2011.7 loses its fraction and is not rounded up to 2012.
        Type(form, 2, 1, QString("2011") + QLocale().decimalPoint() + "7");
        EXPECT_EQ(s.sim.Site.GlobalSite.NWI_Photo_Date, 2011);
        Type(form, 8, 1, "lots");  // dropped without a message
        EXPECT_EQ(s.sim.Site.GlobalSite.GTideRange, 1.5);
        EXPECT_EQ(Cell(form, 2, 1), "2011");
        // Leaving the table for a button commits too.
        form.TSGridSetEditText(1, 3, "Lagoon");
        form.TSGridExit();
        EXPECT_EQ(s.sim.Site.SubSite(1).Description, "Lagoon");
        // With nothing left to commit, ValStr holds "~"; during typing it holds the pending text.
        EXPECT_EQ(form.ValStr, "~");
    });
    EXPECT_TRUE(s.sim.Changed);
}

TEST(SiteEditForm, KeysTypedIntoACellAreCommittedOnLeavingTheTable)
{
    Sim s;
    TSiteEditForm form;
    Edit(form, s.sim, [&] {
        form.activateWindow();
        // Keyboard focus only works in an active window, so the key press has to wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.TSGrid.setFocus();
        form.TSGrid.setCurrentCell(7, 1);  // "GT Great Diurnal Tide Range (m)" of subsite 1
        // The key opens an editor inside the cell and the focus moves to that editor, which the
        // check below relies on.
        QTest::keyClick(&form.TSGrid, Qt::Key_2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, &form.TSGrid);
        EXPECT_EQ(form.ValStr, "2");
        // Moving the focus out of the table is the only commit here; no handler is called by hand.
        form.ShowAccr.setFocus();
        EXPECT_EQ(s.sim.Site.SubSite(0).GTideRange, 2);
    });
}

TEST(SiteEditForm, CancelRestoresEverySubsiteIncludingHiddenRows)
{
    // Both ways out must restore the same state, but only the Cancel button asks first.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel button");
        Sim s;
        // Set before the window opens, so these values belong to the state that Cancel has to
        // bring back.
        s.sim.Site.SubSite(1).LagoonType = TLagoonType::LtDrainage;
        s.sim.Site.SubSite(0).AccRescaled = {true, true, true, true};
        TSiteEditForm form;
        ScopedFakeMessages m({MsgAnswer::Yes});
        Edit(form, s.sim, [&] {
            form.ShowWindEdits.click();
            form.ShowAccr.click();
            // With both groups shown, rows 31 to 36 are the wind rows, so row 34 is one of them.
            // The letter "c" selects LtPredClosed.
            Type(form, 34, 3, "c");                      // lagoon type of subsite 2
            // Row 37 is the first accretion row, so this is the tenth of that group, row 46.
            Type(form, 37 + 8 + 1, 2, "5");              // "Irreg Flood Max. Accr." of subsite 1
            // Edits reach the simulation at once, while the window is still open. Cancel therefore
            // has to put values back; it cannot simply drop them.
            ASSERT_EQ(s.sim.Site.SubSite(1).LagoonType, TLagoonType::LtPredClosed);
            ASSERT_EQ(s.sim.Site.SubSite(0).MaxAccr[1], 5);
            // Hiding the rows before cancelling shows that the restore does not depend on what the
            // table displays.
            form.ShowWindEdits.click();
            form.ShowAccr.click();  // the edited rows are hidden now
            Type(form, 1, 1, "Whole bay");
            Type(form, 7, 2, "0.3");
            if (closeBox) form.close();
            else form.CancelBtnClick();
        });
        EXPECT_EQ(s.sim.Site.GlobalSite.Description, "Bay");
        EXPECT_EQ(s.sim.Site.SubSite(0).NAVD88MTL_correction, 0);
        EXPECT_EQ(s.sim.Site.SubSite(0).MaxAccr[1], 0);
        EXPECT_EQ(s.sim.Site.SubSite(1).LagoonType, TLagoonType::LtDrainage);
        EXPECT_FALSE(s.sim.Changed);
        // The close box leaves the prepared Yes unused.
        EXPECT_EQ(m->asked.size(), closeBox ? 0u : 1u);
    }
}

TEST(SiteEditForm, OKMarksTheSimulationChangedOnlyAfterARealEdit)
{
    // An empty text means that nothing is typed. Retyping "North" goes through the whole commit
    // but leaves the value as it was.
    const std::pair<const char*, QString> cases[] = {{"nothing", QString()}, {"the same text", "North"},
                                                     {"a new text", "Upper"}};
    for (const auto& [what, text] : cases) {
        Sim s;
        TSiteEditForm form;
        Edit(form, s.sim, [&] {
            if (!text.isEmpty()) Type(form, 1, 2, text);
        });
        EXPECT_EQ(s.sim.Changed, text == "Upper") << what;
    }
}

TEST(SiteEditForm, CancelAfterASaveRestoresTheOpeningStateAndMarksItUnsaved)
{
    Sim s;
    test::TempDir dir;
    TSiteEditForm form;
    // Stands in for the program's own save. It writes a real file and returns true to report
    // success.
    form.SaveSimulation = [&] {
        s.sim.Save(dir.File("s.QUELM6"));
        return true;
    };
    ScopedFakeMessages m({MsgAnswer::Yes});
    Edit(form, s.sim, [&] {
        Type(form, 1, 2, "Upper");
        form.SaveButton.click();
        // A click on a disabled button does nothing, which is why the handler is called directly
        // below.
        EXPECT_FALSE(form.CancelBtn.isEnabled());
        EXPECT_FALSE(s.sim.Changed);
        form.CancelBtnClick();
    });
    EXPECT_EQ(s.sim.Site.SubSite(0).Description, "North");
    EXPECT_TRUE(s.sim.Changed);  // the file holds "Upper"
}

TEST(SiteEditForm, PasteFillsCellsFromTheSelectionAndSkipsCellsOutside)
{
    Sim s;
    TSiteEditForm form;
    Edit(form, s.sim, [&] {
        // Three columns into the last subsite's column: only the first is stored.
        form.TSGrid.setCurrentCell(0, 2);
        // Tabs separate the cells and a line end closes each row, as spreadsheets put them on the
        // clipboard.
        QGuiApplication::clipboard()->setText("Marsh\tA\tB\r\n");
        form.PasteKey();
        EXPECT_EQ(s.sim.Site.SubSite(1).Description, "Marsh");
        EXPECT_EQ(s.sim.Site.SubSite(0).Description, "North");
        // Two lines of two cells from the global tide range down.
        form.TSGrid.setCurrentCell(7, 0);
        // The first line fills the tide range with 2 and 3, the second the row below it with 4 and
        // 5. The 6 would have gone one row further down.
        QGuiApplication::clipboard()->setText(QString("2\t3\r\n4\t5\r\n6"));  // no line end: not pasted
        form.PasteKey();
        EXPECT_EQ(s.sim.Site.GlobalSite.GTideRange, 2);
        EXPECT_EQ(s.sim.Site.SubSite(0).GTideRange, 3);
        EXPECT_EQ(s.sim.Site.GlobalSite.SaltElev, 4);
        EXPECT_EQ(s.sim.Site.SubSite(0).SaltElev, 5);
        // Still 0, since the unfinished third line was left out.
        EXPECT_EQ(s.sim.Site.GlobalSite.MarshErosion, 0);
        // The last row: lines beyond the table are skipped.
        form.TSGrid.setCurrentCell(29, 0);
        // Index 29 is the last of the 30 rows, so 0.9 is stored and 0.8 has no row to go to.
        QGuiApplication::clipboard()->setText("0.9\r\n0.8\r\n");
        form.PasteKey();
        EXPECT_EQ(s.sim.Site.GlobalSite.InundElev[4], 0.9);
    });
}

TEST(SiteEditForm, ButtonsOfWindowsNotBuiltSaySo)
{
    Sim s;
    TSiteEditForm form;
    // No answers are prepared, as these buttons only show a message and ask nothing.
    ScopedFakeMessages m({});
    Edit(form, s.sim, [&] {
        form.WindRoseButton.click();
        form.AccrGraphButton.click();
    });
    ASSERT_EQ(m->shown.size(), 2u);
    EXPECT_EQ(m->shown[0].text, "The wind rose editor is not part of this version of QUELM yet.");
    EXPECT_EQ(m->shown[1].text, "The accretion graphs window is not part of this version of QUELM yet.");
}

TEST(SiteEditForm, ExportToExcelWritesTheWholeTableAndOffersToShowIt)
{
    Sim s;
    test::TempDir dir;
    TSiteEditForm form;
    std::vector<std::vector<std::string>> written;
    std::string sheet, file, viewed;
    // Takes the place of the spreadsheet writer and keeps what it is given, so the table can be
    // checked without a file. The returned name is the file that was written.
    form.WriteWorkbook = [&](const std::vector<std::vector<std::string>>& cells, const std::string& sheetName,
                             const std::string& fileName) {
        written = cells;
        sheet = sheetName;
        file = fileName;
        return fileName;
    };
    form.ViewFile = [&](const std::string& f) { viewed = f; };
    test::ScopedFakeChooser chooser;
    // The chosen name has no extension; the window must add .xlsx before it writes, asks and
    // views.
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("sites"), 1});
    ScopedFakeMessages m({MsgAnswer::Yes});
    Edit(form, s.sim, [&] {
        // Shows the accretion rows first, so that the export has more than the basic table to
        // write.
        form.ShowAccr.click();
        form.ExcelExport.click();
    });
    ASSERT_EQ(chooser->saved.size(), 1u);
    EXPECT_EQ(chooser->saved[0].Title, "Please Specify an Excel File into which to Save this Table:");
    EXPECT_EQ(chooser->saved[0].Filter, "Excel files (*.xlsx)|*.xlsx|All files (*.*)|*.*");
    EXPECT_TRUE(chooser->saved[0].PromptOverwrite);
    EXPECT_EQ(chooser->saved[0].DefaultSuffix, "xlsx");
    EXPECT_EQ(file, dir.File("sites.xlsx"));
    EXPECT_EQ(sheet, "Elev Analysis");
    // 62 parameter rows and one row of headings.
    ASSERT_EQ(written.size(), 63u);
    EXPECT_EQ(written[0], (std::vector<std::string>{"Parameter", "Global", "SubSite 1", "SubSite 2"}));
    // Column 0 holds the parameter names, so column 3 is the second subsite.
    EXPECT_EQ(written[1][3], "South");
    EXPECT_EQ(written[62][0], "Tidal Fresh Notes");
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Data Saved to " + dir.File("sites.xlsx") + ".  View now?");
    // The viewer is reached only through the prepared Yes, and it gets the completed file name.
    EXPECT_EQ(viewed, dir.File("sites.xlsx"));
}

TEST(SiteEditForm, AFailedExportSaysWhyAndAsksNothing)
{
    Sim s;
    test::TempDir dir;
    TSiteEditForm form;
    // The error thrown by the writer must be caught by the window, which adds the error's text
    // after the colon of its own message.
    form.WriteWorkbook = [](const std::vector<std::vector<std::string>>&, const std::string&,
                            const std::string&) -> std::string { throw QuelmError("the disk is full"); };
    test::ScopedFakeChooser chooser;
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("sites.xlsx"), 1});
    ScopedFakeMessages m({});
    Edit(form, s.sim, [&] { form.ExcelExport.click(); });
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
    EXPECT_EQ(m->shown[0].text, "Data could not be saved to " + dir.File("sites.xlsx") + ": the disk is full");
    // Without a written file there is nothing to offer for viewing.
    EXPECT_TRUE(m->asked.empty());
}

TEST(SiteEditForm, ExportToExcelWritesAWorkbookTheReaderReadsBack)
{
    Sim s;
    // 0.875 is 7/8, which a double holds exactly, so the value read back can be compared for
    // equality.
    s.sim.Site.SubSite(0).GTideRange = 0.875;
    test::TempDir dir;
    // WriteWorkbook is left as the window sets it, so a real file is written here.
    TSiteEditForm form;  // the spreadsheet layer's writer
    test::ScopedFakeChooser chooser;
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("sites.xlsx"), 1});
    ScopedFakeMessages m({MsgAnswer::No});
    Edit(form, s.sim, [&] { form.ExcelExport.click(); });
    // If the export failed, no question was asked; the text of the error message is then printed
    // with the failure.
    ASSERT_EQ(m->asked.size(), 1u) << (m->shown.empty() ? "" : m->shown[0].text);
    const Workbook wb = Workbook::Load(dir.File("sites.xlsx"));
    const Worksheet& ws = wb.Sheet(1);
    EXPECT_EQ(ws.Name(), "Elev Analysis");
    // 30 parameters and the headings make 31 rows; the names, the global site and two subsites
    // make 4 columns.
    EXPECT_EQ(ws.LastRow(), 31);
    EXPECT_EQ(ws.LastCol(), 4);
    EXPECT_EQ(ws.Cell(1, 4), CellValue("SubSite 2"));
    // The sheet counts from 1 and includes the headings, so row 9 is parameter 8, the tide range,
    // and column 3 is subsite 1. It must come back as a number and not as text.
    EXPECT_EQ(ws.Cell(9, 3), CellValue(0.875));
    EXPECT_EQ(ws.Cell(2, 2), CellValue("Bay"));
}

}  // namespace
}  // namespace quelm

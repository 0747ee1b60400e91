/*
 * Runs the editor of custom SLR series against fake message boxes and file dialogs. Edit opens it
 * on a list and lets a script act while it is up, either by calling the handlers or by sending
 * real keys. Typed text waits in ValStr, for the cell in EditRow and EditCol, and goes into the
 * series when another cell is entered, the table is left or a row is inserted. The list is edited
 * in place, so OK sorts and keeps it, while Cancel and the close box restore it; saving and
 * loading use a text file.
 */
#include "shell/custom_slr_form.h"

#include <filesystem>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/item_stream.h"
#include "core/slr_series_file.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "scoped_locale.h"
#include "shell/execute_options_form.h"
#include "support/file_size_limit.h"
#include "support/record_streams.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeChooser;
using test::ScopedFakeMessages;
using test::ScopedLocale;
using test::TempDir;

TTimeSerSLR Series(const std::string& name, int32_t baseYear, bool run, TSRArray records)
{
    TTimeSerSLR s;
    s.Name = name;
    s.BaseYear = baseYear;
    s.RunNow = run;
    s.SLRArr = std::move(records);
    return s;
}

// The two differ in name, base year, run flag and number of records, so a switch between them
// shows in each part of the window. Each call builds a new list, which lets tests use it as the
// unedited value to compare with.
std::vector<TTimeSerSLR> TwoSeries()
{
    return {Series("Bay", 2000, true, {{2025, 0.1}, {2050, 0.4}, {2100, 1.0}}),
            Series("Ocean", 1990, false, {{2100, 1.5}})};
}

// Opens the window on `list` and runs `script` while it is up; the window is
// closed by the script, or by the close box afterwards.
void Edit(TCustomSLRForm& form, std::vector<TTimeSerSLR>& list, const std::function<void()>& script)
{
    QTimer::singleShot(0, &form, [&] {
        script();
        // The close box undoes the edits, so a script that wants them kept has to end with
        // OKBtnClick.
        if (form.isVisible()) form.close();
    });
    form.EditCustomSLRs(list);
}

// A value typed into a cell, as the user chooses the cell and types.
void Type(TCustomSLRForm& form, int32_t row, int32_t col, const QString& text)
{
    // The text is only pending after this; a test that reads the list must first leave the table
    // or enter another cell.
    form.SLREditSelectCell(row, col);
    form.SLREditSetEditText(row, col, text);
}

QString Cell(const TCustomSLRForm& form, int row, int col)
{
    // A table cell that was never filled has no item, which reads as empty text here. Rows count
    // from 1 as in the handlers, the widget's from 0.
    const QTableWidgetItem* item = form.SLREdit.item(row - 1, col);
    return item ? item->text() : QString();
}

TEST(CustomSLRForm, ShowsTheShownSeriesAndHidesItsPanelWithoutSeries)
{
    TCustomSLRForm form;
    EXPECT_EQ(form.windowTitle(), "Custom SLR");
    EXPECT_EQ(form.SLREdit.columnCount(), 2);
    EXPECT_EQ(form.SLREdit.horizontalHeaderItem(0)->text(), "Year");
    EXPECT_EQ(form.SLREdit.horizontalHeaderItem(1)->text(), "SLR (m)");
    // The widgets are looked up by object name, a plain string the compiler cannot check against
    // the member's name.
    for (const char* name : {"SLRBox", "NewButton", "DelButt", "Panel1", "RunNowBox", "NameEdit", "BaseYearEdit",
                             "SLREdit", "Label9", "SaveButton", "LoadButton", "OKBtn", "CancelBtn"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;

    const ScopedLocale locale(QLocale(QLocale::German, QLocale::Germany));
    auto list = TwoSeries();
    // These two values show the rounding to six significant digits: 0.123456789 becomes 0,123457,
    // and 12345678, too long for six digits, becomes 1,23457E0007. The comma comes from the German
    // locale.
    list[0].SLRArr[1].Value = 0.123456789;
    list[0].SLRArr[2].Value = 12345678.0;
    Edit(form, list, [&] {
        EXPECT_TRUE(form.Panel1.isVisible());
        ASSERT_EQ(form.SLRBox.count(), 2);
        EXPECT_EQ(form.SLRBox.itemText(1), "Ocean");
        EXPECT_EQ(form.SLRBox.currentIndex(), 0);
        EXPECT_EQ(form.NameEdit.text(), "Bay");
        EXPECT_EQ(form.BaseYearEdit.text(), "2000");
        EXPECT_TRUE(form.RunNowBox.isChecked());
        ASSERT_EQ(form.SLREdit.rowCount(), 3);
        EXPECT_EQ(Cell(form, 1, 0), "2025");
        EXPECT_EQ(Cell(form, 1, 1), "0,1");
        EXPECT_EQ(Cell(form, 2, 1), "0,123457");
        EXPECT_EQ(Cell(form, 3, 1), "1,23457E0007");
        for (QLabel* l : {&form.NameLabel, &form.YearLabel, &form.SLRLabel}) EXPECT_TRUE(l->isEnabled());

        form.SLRBox.setCurrentIndex(1);
        EXPECT_EQ(form.NameEdit.text(), "Ocean");
        EXPECT_FALSE(form.RunNowBox.isChecked());
        // The labels follow the run flag of the shown series: off for "Ocean", and on again at the
        // click below without choosing the series anew.
        for (QLabel* l : {&form.NameLabel, &form.YearLabel, &form.SLRLabel}) EXPECT_FALSE(l->isEnabled());
        form.RunNowBox.click();
        EXPECT_TRUE(list[1].RunNow);
        EXPECT_TRUE(form.SLRLabel.isEnabled());
        form.NameEdit.setText("Ocean high");
        EXPECT_EQ(list[1].Name, "Ocean high");
        EXPECT_EQ(form.SLRBox.itemText(1), "Ocean high");
        form.OKBtnClick();
    });

    std::vector<TTimeSerSLR> none;
    Edit(form, none, [&] {
        EXPECT_FALSE(form.Panel1.isVisible());
        EXPECT_EQ(form.SLRBox.count(), 0);
        // No answers are prepared, and the empty list of questions shows that deleting with no
        // series stops before it asks.
        ScopedFakeMessages m({});
        form.DelButtClick();
        EXPECT_TRUE(m->asked.empty());
        form.NewButtonClick();
        EXPECT_TRUE(form.Panel1.isVisible());
        EXPECT_EQ(form.NameEdit.text(), "New SLR Scenario");
        EXPECT_EQ(form.BaseYearEdit.text(), "1990");
        EXPECT_EQ(form.SLREdit.rowCount(), 1);  // the empty row to type into
        EXPECT_EQ(Cell(form, 1, 0), "");
        EXPECT_EQ(form.EditRow, 1);
        EXPECT_EQ(form.EditCol, 0);
        form.OKBtnClick();
    });
    ASSERT_EQ(none.size(), 1u);
    // The empty row is there only for typing and adds no record, so the new series still equals a
    // default one.
    EXPECT_EQ(none[0], TTimeSerSLR());
}

TEST(CustomSLRForm, CancelAfterNewDeleteAndEditsPutsBackTheSeries)
{
    const ScopedLocale locale(QLocale::c());
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel button");
        TCustomSLRForm form;
        auto list = TwoSeries();
        const auto before = list;
        // Answers are used in the order of the questions: Yes deletes "Ocean", No keeps the new
        // series, Yes confirms Cancel. The close box asks nothing and leaves the third unused.
        ScopedFakeMessages m({MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes});
        Edit(form, list, [&] {
            Type(form, 2, 0, "2060");
            // Entering row 3 commits the 2060 still pending for row 2; the exit after it commits
            // the 2.5.
            Type(form, 3, 1, "2.5");
            form.SLREditExit();
            ASSERT_EQ(list[0].SLRArr[1].Year, 2060);
            ASSERT_EQ(list[0].SLRArr[2].Value, 2.5);
            form.BaseYearEdit.setText("2010");
            form.BaseYearEditExit();
            form.NameEdit.setText("Renamed");
            // The delete key acts on the chosen row, and the exit above has left none chosen.
            form.SLREditSelectCell(1, 0);
            form.DeleteRecordKey();
            form.NewButtonClick();
            Type(form, 1, 1, "0.3");
            form.SLREditExit();
            // Index 1 is "Ocean". Once it is deleted, the new series moves from index 2 to 1,
            // where the check below finds it.
            form.SLRBoxChange(1);
            form.DelButtClick();  // "Ocean": Yes
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list[1].Name, "New SLR Scenario");
            form.DelButtClick();  // the new series: No
            EXPECT_EQ(list.size(), 2u);
            if (closeBox) {
                form.close();
            } else {
                form.CancelBtnClick();  // Yes
            }
        });
        EXPECT_EQ(list, before);
        EXPECT_EQ(list.size(), 2u);
        std::vector<std::string> asked;
        for (const auto& a : m->asked) {
            EXPECT_EQ(a.kind, MsgKind::Confirmation);
            EXPECT_EQ(a.buttons, MsgButtons::YesNo);
            asked.push_back(a.text);
        }
        std::vector<std::string> expected = {"Delete Scenario Ocean?", "Delete Scenario New SLR Scenario?"};
        if (!closeBox) expected.push_back("Cancel all Changes?");
        EXPECT_EQ(asked, expected);
        // These two are globals, not members of the form, so a value left behind would carry over
        // into later reads and writes in the same process.
        EXPECT_FALSE(TSText);
        EXPECT_EQ(GlobalTS, nullptr);
        EXPECT_EQ(form.SaveStream, nullptr);
    }
}

TEST(CustomSLRForm, CancelAnsweredNoKeepsTheWindowOpen)
{
    TCustomSLRForm form;
    auto list = TwoSeries();
    ScopedFakeMessages m({MsgAnswer::No});
    Edit(form, list, [&] {
        form.NameEdit.setText("Kept");
        // No must neither close the window nor undo anything: the name typed before is still there
        // for OK to keep.
        form.CancelBtnClick();
        EXPECT_TRUE(form.isVisible());
        form.OKBtnClick();
    });
    EXPECT_EQ(list[0].Name, "Kept");
}

TEST(CustomSLRForm, OKSortsEachSeriesByYear)
{
    TCustomSLRForm form;
    auto list = TwoSeries();
    list[0].SLRArr = {{2000, 1.0}, {2001, 0.5}};
    Edit(form, list, [&] {
        // The years are typed in falling order to show why sorting waits for OK. Sorted after the
        // first commit, 2100 would move to row 2, and the 2050 typed there would overwrite it.
        Type(form, 1, 0, "2100");
        Type(form, 2, 0, "2050");
        form.SLREditExit();
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2100, 1.0}, {2050, 0.5}}));  // as typed until OK
        form.OKBtnClick();
    });
    EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 0.5}, {2100, 1.0}}));
    EXPECT_EQ(list[1], TwoSeries()[1]);
}

TEST(CustomSLRForm, TypingIntoTheEmptyFirstRowMakesTheFirstRecord)
{
    const ScopedLocale locale(QLocale::c());
    TCustomSLRForm form;
    std::vector<TTimeSerSLR> list(1);
    Edit(form, list, [&] {
        // The series has no record yet, so this commit has to make one; its year, not typed so
        // far, becomes 0.
        Type(form, 1, 1, "0.5");
        form.SLREditSelectCell(1, 0);  // entering another cell commits
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{0, 0.5}}));
        EXPECT_EQ(Cell(form, 1, 0), "0");
        EXPECT_EQ(Cell(form, 1, 1), "0.5");
        // The year is a whole number and the fraction is cut off, not rounded: 2100.9 gives 2100.
        form.SLREditSetEditText(1, 0, "2100.9");
        form.SLREditExit();  // leaving the table commits
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2100, 0.5}}));
        // "~" stands for no pending text, which an empty string could not do, since a user may
        // clear a cell. A row of -1 means that no cell is chosen.
        EXPECT_EQ(form.ValStr, "~");
        EXPECT_EQ(form.EditRow, -1);

        // Text that is no number is dropped without a message; so is text for
        // a cell other than the chosen one.
        ScopedFakeMessages m({});
        Type(form, 1, 1, "high");
        form.SLREditSetEditText(1, 0, "1999");
        form.SLREditExit();
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2100, 0.5}}));
        EXPECT_TRUE(m->shown.empty());
        form.OKBtnClick();
    });
}

TEST(CustomSLRForm, KeysTypedIntoTheTableAreCommittedOnTabAndOnLeavingIt)
{
    TCustomSLRForm form;
    std::vector<TTimeSerSLR> list(1);
    Edit(form, list, [&] {
        form.activateWindow();
        // Key events find the cell editor through the focus, which needs an active window, and
        // activation arrives later through the event loop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.SLREdit.setFocus();
        form.SLREdit.setCurrentCell(0, 0);
        // The first key goes to the table, as there is no editor yet; the editor it opens already
        // holds the 2, so "050" completes 2050.
        QTest::keyClick(&form.SLREdit, Qt::Key_2);  // opens the cell's editor
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, &form.SLREdit);
        QTest::keyClicks(editor, "050");
        EXPECT_EQ(form.ValStr, "2050");
        QTest::keyClick(editor, Qt::Key_Tab);
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 0}}));
        EXPECT_EQ(form.EditCol, 1);

        // The focus is asked for again because Tab has ended the editor that the earlier pointer
        // refers to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_4);
        form.NameEdit.setFocus();  // leaving the table
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 4}}));

        // Escape takes back what was typed.
        form.SLREdit.setFocus();
        // The 7 is typed over the stored 4 and is only pending, so after Escape the exit finds
        // nothing to commit and the 4 stays.
        QTest::keyClick(&form.SLREdit, Qt::Key_7);
        ASSERT_EQ(form.ValStr, "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(form.ValStr, "~");
        form.NameEdit.setFocus();
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 4}}));
        form.OKBtnClick();
    });
}

TEST(CustomSLRForm, ControlDelAndControlInsDeleteAndInsertAtTheChosenRow)
{
    const ScopedLocale locale(QLocale::c());
    TCustomSLRForm form;
    auto list = TwoSeries();
    Edit(form, list, [&] {
        form.SLREdit.setCurrentCell(1, 0);  // row 2
        QTest::keyClick(&form.SLREdit, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2025, 0.1}, {2100, 1.0}}));
        EXPECT_EQ(form.SLREdit.rowCount(), 2);

        form.SLREdit.setCurrentCell(1, 1);
        // The new record takes the chosen row and pushes down the one that was there, so {0, 0}
        // lands between 2025 and 2100.
        QTest::keyClick(&form.SLREdit, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2025, 0.1}, {0, 0}, {2100, 1.0}}));
        EXPECT_EQ(Cell(form, 2, 0), "0");

        // Text still pending goes into its own record before the rows move.
        Type(form, 3, 1, "1.2");
        form.InsertRecordKey();
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2025, 0.1}, {0, 0}, {0, 0}, {2100, 1.2}}));

        // Without a chosen row Ctrl+Ins inserts at the top and Ctrl+Del does nothing.
        form.SLREditExit();
        form.EditRow = form.EditCol = -1;
        form.DeleteRecordKey();
        EXPECT_EQ(list[0].NYears(), 4);
        // Set again so that the insert also starts with no chosen row, whatever the call before it
        // left.
        form.EditRow = form.EditCol = -1;
        form.InsertRecordKey();
        EXPECT_EQ(list[0].SLRArr.front(), (TSRecord{0, 0}));
        EXPECT_EQ(list[0].NYears(), 5);
        form.OKBtnClick();
    });

    std::vector<TTimeSerSLR> empty(1);
    Edit(form, empty, [&] {
        // The table shows one row while the series holds no records, so the chosen row has to be
        // checked against the records, not the rows shown.
        form.SLREditSelectCell(1, 0);
        form.DeleteRecordKey();  // no record to delete
        EXPECT_EQ(empty[0].NYears(), 0);
        form.OKBtnClick();
    });
}

TEST(CustomSLRForm, PastingThreeLinesOfTwoColumnsIntoAnEmptySeriesFillsThreeRecords)
{
    const ScopedLocale locale(QLocale::c());
    TCustomSLRForm form;
    std::vector<TTimeSerSLR> list(1);
    Edit(form, list, [&] {
        // The table starts with its one empty row, so the paste has to add a record for each ended
        // line rather than stop at the last row.
        QGuiApplication::clipboard()->setText("2050\t0.4\r\n2075\t0.7\r\n2100\t1.25\r\n");
        form.SLREdit.setCurrentCell(0, 0);
        QTest::keyClick(&form.SLREdit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 0.4}, {2075, 0.7}, {2100, 1.25}}));
        EXPECT_EQ(form.SLREdit.rowCount(), 3);
        EXPECT_EQ(Cell(form, 3, 1), "1.25");
        EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

        // From the rise column on: the first column of the text lands in the
        // rise, the second is beyond the table; a line of one cell below the
        // last record adds none; the unended last line is no line.
        QGuiApplication::clipboard()->setText("0.5\t9\r\n0.8\r\n\r\n0.1");
        form.SLREdit.setCurrentCell(2, 1);
        form.PasteKey();
        // Only the third value changes, from 1.25 to 0.5; the 0.8 would have needed a fourth
        // record.
        EXPECT_EQ(list[0].SLRArr, (TSRArray{{2050, 0.4}, {2075, 0.7}, {2100, 0.5}}));
        form.OKBtnClick();
    });
}

TEST(CustomSLRForm, ABaseYearThatIsNoNumberIsRefused)
{
    TCustomSLRForm form;
    auto list = TwoSeries();
    Edit(form, list, [&] {
        // The cases run in order on one series, so a refused text must leave the year set before
        // it: the three after 2020.9 all keep 2020. 1e12 is a number, but far above the largest
        // int32_t, 2147483647.
        const struct {
            const char* text;
            int32_t year;
            bool refused;
        } cases[] = {{" 2010 ", 2010, false}, {"2020.9", 2020, false}, {"20x0", 2020, true},
                     {"", 2020, true},        {"1e12", 2020, true},     {"1990", 1990, false}};
        for (const auto& c : cases) {
            // A new fake for each case, so that the count below covers this case's message alone.
            ScopedFakeMessages m({});
            form.BaseYearEdit.setText(c.text);
            form.BaseYearEditExit();
            EXPECT_EQ(list[0].BaseYear, c.year) << c.text;
            EXPECT_EQ(form.BaseYearEdit.text(), QString::number(c.year)) << c.text;
            ASSERT_EQ(m->shown.size(), c.refused ? 1u : 0u) << c.text;
            if (c.refused) {
                EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
                EXPECT_EQ(m->shown[0].text, "Incorrect Numerical Format Entered");
            }
        }
        form.OKBtnClick();
    });
}

TEST(CustomSLRForm, SavedAndLoadedAgainGivesTheSameSeries)
{
    TempDir dir;
    const std::string fn = dir.File("bay.QUELMSLR");
    TCustomSLRForm form;
    auto list = TwoSeries();
    ScopedFakeChooser chooser;
    chooser->saveAnswers.push_back(SaveFileAnswer{dir.File("bay"), 1});  // the extension is added
    chooser->openAnswers.push_back(fn);
    Edit(form, list, [&] {
        ScopedFakeMessages m({});
        form.SaveButtonClick();
        ASSERT_EQ(m->shown.size(), 1u);
        EXPECT_EQ(m->shown[0].kind, MsgKind::Plain);
        EXPECT_EQ(m->shown[0].text, "SLR Scenarios saved to " + fn);

        // The list gets an extra series and a changed name before the load, so equality afterwards
        // shows that loading replaces the list instead of adding to it.
        form.NewButtonClick();
        form.SLRBoxChange(1);
        form.NameEdit.setText("changed");
        form.LoadButtonClick();
        EXPECT_EQ(list, TwoSeries());
        EXPECT_EQ(form.SLRBox.count(), 2);
        EXPECT_EQ(form.NameEdit.text(), "Ocean");  // the place shown before, which the file has
        EXPECT_EQ(m->shown.size(), 1u);
        form.OKBtnClick();
    });
    ASSERT_EQ(chooser->saved.size(), 1u);
    EXPECT_EQ(chooser->saved[0].Title, "Select File to Save SLR Scenarios To");
    EXPECT_EQ(chooser->saved[0].Filter, "QUELM SLR Scenarios File (*.QUELMSLR)|*.QUELMSLR");
    ASSERT_EQ(chooser->opened.size(), 1u);
    EXPECT_EQ(chooser->opened[0].Title, "Select File to Load SLR Scenarios From");
    EXPECT_EQ(chooser->opened[0].Filter, "QUELM SLR Scenarios File (*.QUELMSLR)|*.QUELMSLR");
    EXPECT_EQ(chooser->opened[0].FileName, fn);  // the window offers its last file again

    // The text itself is checked too: a change made alike in writer and reader would pass the
    // round trip, yet files saved earlier could no longer be read.
    const auto lines = test::TextLines(test::ReadFileBytes(fn));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "ReadVersionNum: 6.99100000000000E+0000");
    EXPECT_EQ(lines[1], "NTimeSerSLR:2");
    EXPECT_EQ(lines[2], "Name:Bay");
    EXPECT_EQ(lines[6], "SLRArr[i].Year:2025");
    EXPECT_EQ(lines[7], "SLRArr[i].Value: 1.00000000000000E-0001");
    EXPECT_FALSE(TSText);

    // A dialog cancelled does nothing.
    Edit(form, list, [&] {
        ScopedFakeMessages m({});
        form.SaveButtonClick();
        form.LoadButtonClick();
        EXPECT_TRUE(m->shown.empty());
        form.OKBtnClick();
    });
    EXPECT_EQ(list, TwoSeries());
}

TEST(CustomSLRForm, ALoadThatFailsShowsTheReadersMessageAndChangesNothing)
{
    TempDir dir;
    const std::string fn = dir.File("bad.QUELMSLR");
    TCustomSLRForm form;
    auto list = TwoSeries();
    SaveSLRSeriesFile(fn, {Series("One", 1990, true, {{2050, 0.5}}), Series("Two", 1990, true, {})});
    auto lines = test::TextLines(test::ReadFileBytes(fn));
    const struct {
        // Counts from 1, as the messages do, hence the subtraction when the lines are changed.
        size_t line;
        const char* text;  // null: the file ends before the line
        std::string message;
    } cases[] = {
        {9, "Nme:Two", "Text Read Name Mismatch, Line 9 Expecting Variable \"Name\""},
        {10, nullptr, "Unexpected end of file \"" + fn + "\", Line 10 Expecting Variable \"BaseYear\""},
        {5, "NYears:4", "Error reading \"NYears\": the count 4 is more than the file holds, Line 5"},
        {8, "SLRArr[i].Value:half", "Integer Conversion Error, Line 8"},
    };
    ScopedFakeChooser chooser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from the good lines, so a file holds one fault at a time.
        auto bad = lines;
        if (c.text)
            bad[c.line - 1] = c.text;
        else
            bad.resize(c.line - 1);
        test::WriteFileBytes(fn, test::JoinLines(bad));
        chooser->openAnswers.push_back(fn);
        Edit(form, list, [&] {
            form.SLRBoxChange(1);
            ScopedFakeMessages m({});
            form.LoadButtonClick();
            ASSERT_EQ(m->shown.size(), 1u);
            EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the text begins with the message.
            EXPECT_EQ(m->shown[0].text.rfind(c.message, 0), 0u) << m->shown[0].text;
            EXPECT_NE(m->shown[0].text.find(fn), std::string::npos) << m->shown[0].text;
            EXPECT_EQ(list, TwoSeries());
            EXPECT_EQ(form.SLRBox.count(), 2);
            EXPECT_EQ(form.NameEdit.text(), "Ocean");
            EXPECT_FALSE(TSText);
            form.OKBtnClick();
        });
    }
}

TEST(CustomSLRForm, AFailedSaveKeepsTheOldFileAndIsNotReportedAsSaved)
{
    TempDir dir;
    const std::string fn = dir.File("kept.QUELMSLR");
    SaveSLRSeriesFile(fn, TwoSeries());
    const std::string before = test::ReadFileBytes(fn);
    TCustomSLRForm form;
    std::vector<TTimeSerSLR> list(1);
    // Each record takes two lines of text, and the year lines alone, 19 characters each, come to
    // 38000 bytes. The write must therefore fail partway at the 16384 byte limit.
    list[0].SLRArr.assign(2000, TSRecord{2100, 1.0});
    ScopedFakeChooser chooser;
    chooser->saveAnswers.push_back(SaveFileAnswer{fn, 1});
    Edit(form, list, [&] {
        ScopedFakeMessages m({});
        {
            test::ScopedFileSizeLimit limit(16384);
            form.SaveButtonClick();
        }
        ASSERT_EQ(m->shown.size(), 1u);
        EXPECT_EQ(m->shown[0].kind, MsgKind::Error);
        EXPECT_EQ(m->shown[0].text.find("SLR Scenarios saved to"), std::string::npos);
        EXPECT_NE(m->shown[0].text.find("is as it was before"), std::string::npos) << m->shown[0].text;
        form.OKBtnClick();
    });
    EXPECT_EQ(test::ReadFileBytes(fn), before);
    // One entry in the directory means that the failed save left no partial or temporary file
    // beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(CustomSLRForm, TheExecutionOptionsButtonEditsTheSimulationsSeries)
{
    TCustomSLRForm form;  // the program's one editor
    // The options window is given no editor, so the form made here has to be the one this function
    // returns; otherwise the script below would wait on a window that does not open.
    ASSERT_EQ(&CustomSLRForm(), &form);
    TQUELM_Simulation sim(false);
    sim.TimeSerSLRs = {Series("Bay", 2000, false, {{2100, 1.0}})};
    TExecuteOptionForm options;
    options.LSS = &sim;
    options.UpdateScreen();
    EXPECT_EQ(options.CustomSLRLabel.text(), "(none selected to run)");
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.NameEdit.text(), "Bay");
        form.NewButtonClick();
        form.OKBtnClick();
    });
    options.CustomSLR.click();
    ASSERT_EQ(sim.TimeSerSLRs.size(), 2u);
    EXPECT_EQ(sim.NTimeSerSLR(), 2);
    EXPECT_EQ(sim.TimeSerSLRs[1], TTimeSerSLR());
    // "Bay" is not set to run, so the one counted is the new series, whose run flag is on by
    // default. The label is up to date as soon as the click returns.
    EXPECT_EQ(options.CustomSLRLabel.text(), "(1 selected to run)");
}

}  // namespace
}  // namespace quelm

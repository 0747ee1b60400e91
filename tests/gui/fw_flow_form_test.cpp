/*
 * Drives the freshwater flow editor through its blocking EditFWFlow call and checks what reaches
 * the simulation's flows. Edit queues a script before making that call, so the script works on the
 * open window; checks inside it see live state, and checks after it see what OK or Cancel left
 * behind. Edits go straight into the flow objects while the window is up: OK then sorts the series
 * and flags the simulation if something differs, and Cancel puts the old contents back. Rows given
 * to the form's grid handlers count from 1, while the table widgets count theirs from 0.
 */
#include "shell/fw_flow_form.h"

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/fw_flow.h"
#include "engine/simulation.h"
#include "fake_messages.h"
#include "scoped_locale.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;
using test::ScopedLocale;

// A simulation with two flows, "Creek" (two mean flows) and "River".
struct Flows {
    Flows()
    {
        // The order matters: Creek() and River() are simply elements 0 and 1 of this list, and the
        // start index passed to Edit counts the same way.
        for (const char* name : {"Creek", "River"}) {
            auto f = std::make_unique<TFWFlow>();
            f->Name = name;
            sim.FWFlows.push_back(std::move(f));
        }
        Creek().MeanFlow = {{2000, 10}, {2050, 20}};
        Creek().Turbidities = {{2000, 1}};
        // River's turbidities stay as a new TFWFlow has them, one record {2000, 0}, which later
        // tests count on.
        River().MeanFlow = {{1990, 5}};
        // Cleared last, so that a true value found later comes from the editor and not from this
        // setup.
        sim.Changed = false;
    }
    TFWFlow& Creek() { return *sim.FWFlows[0]; }
    TFWFlow& River() { return *sim.FWFlows[1]; }
    TQUELM_Simulation sim{false};
};

// Opens the editor on the flows and runs script while it is up; the script
// ends the window, else the close box (Cancel, no question) does.
void Edit(TFWFlowEdit& form, Flows& f, int32_t start, const std::function<void()>& script)
{
    // The timer fires once EditFWFlow runs its event loop. Capturing by reference is sound because
    // this function does not return before that loop ends.
    QTimer::singleShot(0, &form, [&] {
        script();
        // A failed ASSERT leaves just the script, so the window may still be up here; without this
        // reject the test would hang in the event loop.
        if (form.isVisible()) form.reject();
    });
    form.FSS = &f.sim;
    form.EditFWFlow(f.sim.FWFlows, f.sim.NumFwFlows(), start);
}

// Plays a whole cell edit: choose the cell, put text in it, leave the table. Leaving is what
// stores the text here. Column 0 is the year and column 1 the value, so (Mean, 2, 1) is the value
// of the second mean-flow record.
void Type(TFWFlowEdit& form, int grid, int row, int col, const QString& text)
{
    form.GridSelectCell(grid, row, col);
    form.GridSetEditText(grid, row, col, text);
    form.GridExit(grid);
}

constexpr int Turb = TFWFlowEdit::TurbidityGrid;
constexpr int Mean = TFWFlowEdit::MeanFlowGrid;

TEST(FWFlowEdit, ShowsTheChosenFlowAndItsSeries)
{
    // The expected texts are written with a decimal point, so the locale is fixed rather than
    // taken from the machine.
    const ScopedLocale locale(QLocale::c());
    Flows f;
    f.River().FWPPT = 0.5;
    f.River().SWPPT = 32;
    // A third has no finite decimal form, which shows the rounding of the box to six digits:
    // 0.333333.
    f.River().InitSaltWedgeSlope = 1.0 / 3;
    TFWFlowEdit form;
    Edit(form, f, 1, [&] {
        EXPECT_EQ(form.windowTitle(), "Edit Freshwater Flow Characteristics");
        EXPECT_GE(form.minimumWidth(), 576);
        EXPECT_GE(form.minimumHeight(), 513);
        ASSERT_EQ(form.FWFlowBox.count(), 2);
        EXPECT_EQ(form.FWFlowBox.currentIndex(), 1);
        EXPECT_EQ(form.NameEdit.text(), "River");
        EXPECT_EQ(form.PPTEdit.text(), "0.5");
        EXPECT_EQ(form.ASaltSalinEdit.text(), "32");
        EXPECT_EQ(form.SaltWedgeSlopeEdit.text(), "0.333333");
        EXPECT_EQ(form.MeanFlowEdit.rowCount(), 1);
        EXPECT_EQ(form.MeanFlowEdit.Cell(0, 0), "1990");
        EXPECT_EQ(form.MeanFlowEdit.horizontalHeaderItem(0)->text(), "Year");
        EXPECT_EQ(form.MeanFlowEdit.horizontalHeaderItem(1)->text(), "Value");
        EXPECT_TRUE(form.MeanFlowEdit.item(0, 0)->font().bold());
        form.FWFlowBoxChange(0);
        EXPECT_EQ(form.NameEdit.text(), "Creek");
        EXPECT_EQ(form.MeanFlowEdit.rowCount(), 2);
        EXPECT_EQ(form.TurbEdit.rowCount(), 1);
        EXPECT_FALSE(form.ExtentOnlyWarning.isVisibleTo(&form));
        EXPECT_TRUE(form.Panel1.isVisibleTo(&form));
    });
    // The script made no edit, so neither opening the window nor switching flows may mark the
    // simulation.
    EXPECT_FALSE(f.sim.Changed);
}

TEST(FWFlowEdit, AnExtentOnlyFlowHidesItsParameters)
{
    Flows f;
    f.River().ExtentOnly = true;
    TFWFlowEdit form;
    Edit(form, f, 1, [&] {
        // isVisibleTo asks whether the widget would show if the form did, so the result rests on
        // the widget's own hidden state.
        EXPECT_TRUE(form.ExtentOnlyWarning.isVisibleTo(&form));
        EXPECT_EQ(form.ExtentOnlyWarning.text(), "Set up as Fresh Water Extent Only, Parameters will not be used.");
        EXPECT_FALSE(form.Panel1.isVisibleTo(&form));
        form.FWFlowBoxChange(0);
        EXPECT_FALSE(form.ExtentOnlyWarning.isVisibleTo(&form));
        EXPECT_TRUE(form.Panel1.isVisibleTo(&form));
    });
}

TEST(FWFlowEdit, WithASalinitySpreadsheetOnlyTheNameAndTheMeanFlowsAreEditable)
{
    for (const char* salinity : {"SAL.XLSX", "stations.xls", "", "sal2050.asc"}) {
        Flows f;
        f.sim.SalFileN = salinity;
        // The expected rule: a name with a dot and without "asc" counts as a spreadsheet. The
        // first two names qualify; the empty one has no dot and the last contains "asc", so both
        // leave everything enabled.
        const bool spreadsheet = std::string(salinity).find('.') != std::string::npos &&
                                 std::string(salinity).find("asc") == std::string::npos;
        TFWFlowEdit form;
        Edit(form, f, 0, [&] {
            for (QWidget* w : std::initializer_list<QWidget*>{&form.TSwampEdit, &form.PPTEdit, &form.ASaltSalinEdit,
                                                               &form.SaltWedgeSlopeEdit, &form.OriginEdit,
                                                               &form.UseTurbiditybox, &form.TurbEdit, &form.Label1,
                                                               &form.TurbLabel})
                EXPECT_EQ(w->isEnabled(), !spreadsheet) << salinity << " " << w->objectName().toStdString();
            for (QWidget* w : std::initializer_list<QWidget*>{&form.NameEdit, &form.FWFlowBox, &form.MeanFlowEdit})
                EXPECT_TRUE(w->isEnabled()) << salinity << " " << w->objectName().toStdString();
            // The turbidity cells must also turn gray, since their text colour is checked apart
            // from the table's enabled state.
            EXPECT_EQ(form.TurbEdit.item(0, 0)->foreground().color() == QColor(Qt::gray), spreadsheet) << salinity;
        });
    }
}

TEST(FWFlowEdit, TheNumberBoxesStoreByTheirNameOrRefuseText)
{
    // German writes a decimal comma, so "1,5" has to be read as 1.5 and shown again with a comma.
    const ScopedLocale locale(QLocale(QLocale::German));
    Flows f;
    TFWFlowEdit form;
    ScopedFakeMessages m({});
    Edit(form, f, 0, [&] {
        const struct {
            QLineEdit* box;
            const char* text;
            // A pointer to member lets one loop check that each box writes its own field and no
            // neighbour's.
            double TFWFlow::*field;
            double expected;
        } cases[] = {
            {&form.TSwampEdit, "1,5", &TFWFlow::TSElev, 1.5},
            {&form.PPTEdit, " 0,25 ", &TFWFlow::FWPPT, 0.25},
            {&form.ASaltSalinEdit, "31", &TFWFlow::SWPPT, 31},
            {&form.SaltWedgeSlopeEdit, "0,001", &TFWFlow::InitSaltWedgeSlope, 0.001},
            {&form.OriginEdit, "12", &TFWFlow::Origin_km, 12},
        };
        for (const auto& c : cases) {
            c.box->setText(c.text);
            form.NumberBoxExit(*c.box);
            EXPECT_EQ(f.Creek().*c.field, c.expected) << c.text;
        }
        form.PPTEdit.setText("fresh");
        form.NumberBoxExit(form.PPTEdit);
        // A refused text gives one message, keeps the 0.25 stored by the loop above and puts it
        // back in the box as "0,25". The ASSERT guards the index on the next line.
        ASSERT_EQ(m->shown.size(), 1u);
        EXPECT_EQ(m->shown[0].text, "Incorrect Numerical Format Entered");
        EXPECT_EQ(f.Creek().FWPPT, 0.25);
        EXPECT_EQ(form.PPTEdit.text(), "0,25");
        form.accept();
    });
    EXPECT_TRUE(f.sim.Changed);
}

TEST(FWFlowEdit, EachTableEditsOnlyItsOwnSeries)
{
    const ScopedLocale locale(QLocale::c());
    Flows f;
    TFWFlowEdit form;
    Edit(form, f, 0, [&] {
        Type(form, Mean, 2, 1, "25.5");
        Type(form, Mean, 1, 0, "-3.7");  // a year truncated toward zero
        Type(form, Turb, 1, 1, "0.8");
        Type(form, Turb, 1, 0, "year");  // no number: dropped
        // The inner parentheses keep the commas of the brace list from splitting the macro's
        // arguments.
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{-3, 10}, {2050, 25.5}}));
        EXPECT_EQ(f.Creek().Turbidities, (TSRArray{{2000, 0.8}}));
        // The refused "year" is also gone from the display, which shows the stored 2000 again.
        EXPECT_EQ(form.TurbEdit.Cell(0, 0), "2000");

        // A row chosen in the mean-flow table is no row of the turbidity table:
        // its key commands do nothing.
        form.GridSelectCell(Mean, 2, 0);
        form.InsertRecordKey(Turb);
        form.DeleteRecordKey(Turb);
        EXPECT_EQ(f.Creek().Turbidities, (TSRArray{{2000, 0.8}}));
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{-3, 10}, {2050, 25.5}}));

        // Delete the last row; insert into the chosen row, pushing it down.
        form.DeleteRecordKey(Mean);
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{-3, 10}}));
        form.GridSelectCell(Mean, 1, 1);
        form.InsertRecordKey(Mean);
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{0, 0}, {-3, 10}}));
        EXPECT_EQ(form.MeanFlowEdit.rowCount(), 2);

        // Text still pending goes into its own record before the rows move.
        form.GridSelectCell(Mean, 2, 1);
        form.GridSetEditText(Mean, 2, 1, "11");
        form.DeleteRecordKey(Mean);
        // The 11 went into {-3, 10}, the record in row 2, which was then deleted; {0, 0} in row 1
        // must not pick it up.
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{0, 0}}));

        // A position from before another flow was chosen is forgotten.
        form.GridSelectCell(Turb, 1, 0);
        form.FWFlowBoxChange(1);
        form.DeleteRecordKey(Turb);
        EXPECT_EQ(f.River().Turbidities.size(), 1u);
        form.accept();
    });
}

TEST(FWFlowEdit, InsertIntoAnEmptySeriesAndDeleteFromOneDoNothingWrong)
{
    Flows f;
    // No cell is chosen before the two commands, so Delete meets both no row and no records.
    f.Creek().Turbidities.clear();
    TFWFlowEdit form;
    Edit(form, f, 0, [&] {
        form.DeleteRecordKey(Turb);
        EXPECT_TRUE(f.Creek().Turbidities.empty());
        form.InsertRecordKey(Turb);  // no cell chosen: the first row
        EXPECT_EQ(f.Creek().Turbidities, (TSRArray{{0, 0}}));
        EXPECT_EQ(form.TurbEdit.rowCount(), 1);
        form.accept();
    });
}

TEST(FWFlowEdit, TheRecordKeysOfATableActOnItsCurrentRow)
{
    const ScopedLocale locale(QLocale::c());
    Flows f;
    TFWFlowEdit form;
    Edit(form, f, 0, [&] {
        form.activateWindow();
        // Focus events reach a widget only in an active window, and the choice of row below
        // depends on them.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        {
            // The mean-flow table has a current cell from before.
            const QSignalBlocker quiet(form.MeanFlowEdit);
            form.MeanFlowEdit.setCurrentCell(1, 0);
        }
        form.TurbEdit.setFocus();
        form.TurbEdit.setCurrentCell(0, 1);
        // Coming to the mean-flow table by the focus chooses its current cell.
        form.MeanFlowEdit.setFocus();
        // KeyRow counts from 1, so the widget's row 1 is reported as 2.
        EXPECT_EQ(form.Edit.KeyRow(Mean), 2);
        QTest::keyClick(&form.MeanFlowEdit, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{2000, 10}}));
        EXPECT_EQ(f.Creek().Turbidities, (TSRArray{{2000, 1}}));
        // The deletion left one record, so the insert acts on row 1 and pushes 2000 down.
        QTest::keyClick(&form.MeanFlowEdit, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{0, 0}, {2000, 10}}));
        form.accept();
    });
}

TEST(FWFlowEdit, APasteFillsExistingRowsAndNeverGrowsTheSeries)
{
    const ScopedLocale locale(QLocale::c());
    Flows f;
    TFWFlowEdit form;
    Edit(form, f, 0, [&] {
        // Three lines meet two records. The first replaces both fields, the second changes the
        // year to 2060 but keeps 20 because "abc" is no number, and the third has no row to go to.
        QGuiApplication::clipboard()->setText("1995\t12\r\n2060\tabc\r\n2100\t40\r\n");
        form.MeanFlowEdit.setCurrentCell(0, 0);
        form.PasteKey(Mean);
        EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{1995, 12}, {2060, 20}}));
        EXPECT_EQ(f.Creek().Turbidities, (TSRArray{{2000, 1}}));
        form.accept();
    });
}

TEST(FWFlowEdit, OKSortsEverySeriesAndMarksTheSimulationChanged)
{
    Flows f;
    f.Creek().MeanFlow = {{2050, 20}, {2000, 10}};
    f.River().Turbidities = {{2100, 3}, {1990, 1}, {2000, 2}};
    TFWFlowEdit form;
    // Nothing is typed, so the mark set below comes from the sorting alone. River is sorted too,
    // although it was not the flow on show.
    Edit(form, f, 0, [&] { form.accept(); });
    EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{2000, 10}, {2050, 20}}));
    EXPECT_EQ(f.River().Turbidities, (TSRArray{{1990, 1}, {2000, 2}, {2100, 3}}));
    EXPECT_TRUE(f.sim.Changed);

    // Nothing to change: the simulation stays unchanged.
    f.sim.Changed = false;
    Edit(form, f, 0, [&] { form.accept(); });
    EXPECT_FALSE(f.sim.Changed);
}

TEST(FWFlowEdit, CancelPutsBackEveryFlowAndNoKeepsTheWindowOpen)
{
    const ScopedLocale locale(QLocale::c());
    Flows f;
    // Kept to prove that Cancel restores contents inside the existing objects: replacing them
    // would leave pointers held elsewhere dangling.
    TFWFlow* creek = &f.Creek();
    TFWFlowEdit form;
    {
        // The answers are used in order: No at the first Cancel keeps the window, Yes at the
        // second closes it.
        ScopedFakeMessages m({MsgAnswer::No, MsgAnswer::Yes});
        Edit(form, f, 0, [&] {
            form.NameEdit.setText("Big creek");
            Type(form, Mean, 1, 1, "99");
            form.FWFlowBoxChange(1);
            form.NameEdit.setText("Brook");
            form.GridSelectCell(Turb, 1, 0);
            form.InsertRecordKey(Turb);
            form.UseTurbiditybox.setChecked(true);
            // setChecked does not emit clicked, so the click handler is called by hand.
            form.UseTurbidityboxClick();
            form.CancelBtnClick();
            EXPECT_TRUE(form.isVisible());
            form.CancelBtnClick();
            EXPECT_FALSE(form.isVisible());
        });
        ASSERT_EQ(m->asked.size(), 2u);
        EXPECT_EQ(m->asked[0].text, "Cancel all Changes?");
    }
    EXPECT_EQ(&f.Creek(), creek);  // the same flow objects
    EXPECT_EQ(f.Creek().Name, "Creek");
    EXPECT_EQ(f.Creek().MeanFlow, (TSRArray{{2000, 10}, {2050, 20}}));
    EXPECT_EQ(f.River().Name, "River");
    EXPECT_EQ(f.River().Turbidities, (TSRArray{{2000, 0}}));
    EXPECT_FALSE(f.River().UseTurbidities);
    EXPECT_FALSE(f.sim.Changed);
}

}  // namespace
}  // namespace quelm

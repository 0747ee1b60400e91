/*
 * Drives the carbon sequestration editor through its real event loop: Edit queues a script, opens
 * the window on a simulation, and the script types, pastes and clicks while the window is up.
 * Leaving a cell writes into the simulation's own categories, so OK keeps what is there already,
 * while Cancel and the close box have to put the earlier values back. The tests compare the
 * categories with a copy taken before the run, and watch the Changed flag. The last test reaches
 * the editor through the main window's button.
 */
#include "shell/carbon_seq_form.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/carbon_seq_edits.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "shell/main_form.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;

// Opens the editor on sim and runs script while it is up; the script ends
// the window, else the close box (the Cancel result, no question) does.
void Edit(TCarbonSeqForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    // Queued before EditCarbonSeqs because that call returns only when the window has closed. The
    // captured references stay valid, since this frame is waiting in the call when the script
    // runs.
    QTimer::singleShot(0, &form, [&] {
        script();
        if (form.isVisible()) form.reject();
    });
    form.EditCarbonSeqs(sim);
}

void Type(TCarbonSeqForm& form, int row, int col, const QString& text)
{
    form.CSEditSelectCell(row, col);
    form.CSEditSetEditText(row, col, text);
    form.CSEditExit();
}

// Row 1 is the first category, as the handlers count.
QString Cell(const TCarbonSeqForm& form, int row, int col) { return form.CSEdit.Cell(row - 1, col); }

struct Fixture {
    explicit Fixture(bool California = false) : sim(California)
    {
        // The C locale fixes the decimal point, so texts such as 0.333333 compare equal on any
        // machine.
        QLocale::setDefault(QLocale::c());
        sim.Changed = false;
    }
    ~Fixture() { QLocale::setDefault(QLocale::system()); }
    TQUELM_Simulation sim;
    TCarbonSeqForm form;
};

TEST(CarbonSeqForm, TheTableShowsEveryCategory)
{
    Fixture f;
    TCategory& c = f.sim.Categories.Cats[2];
    c.mab = 1.0 / 3;
    c.CSeqNotes = "a note";
    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(f.form.windowTitle(), "Carbon Sequestration Inputs");
        ASSERT_EQ(f.form.CSEdit.rowCount(), f.sim.Categories.NCats());
        const char* titles[] = {"Category", "m ab", "R sc", "E CH4", "Reference"};
        const int widths[] = {190, 50, 50, 50};
        for (int col = 0; col < 5; ++col) {
            EXPECT_EQ(f.form.CSEdit.horizontalHeaderItem(col)->text(), titles[col]);
            // Five titles but four widths are listed, so without this test column 4 would read
            // past the end of widths.
            if (col < 4) {
                EXPECT_EQ(f.form.CSEdit.columnWidth(col), widths[col]);
            }
        }
        EXPECT_EQ(Cell(f.form, 3, 0).toStdString(), c.TextName);
        EXPECT_EQ(Cell(f.form, 3, 1), "0.333333");
        EXPECT_EQ(Cell(f.form, 3, 4), "a note");
        EXPECT_FALSE(f.form.CSEdit.item(0, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(f.form.Label1.text(), "Data may be pasted from Excel.  Select cell then <Ctrl><V>.");
    });
}

TEST(CarbonSeqForm, APasteOfThreeNumbersFillsTheThreeCoefficients)
{
    Fixture f;
    const auto before = CarbonSeqValuesOf(f.sim.Categories);
    Edit(f.form, f.sim, [&] {
        QGuiApplication::clipboard()->setText("5.5\t0.3\t0.02\r\n");
        // Cell (0, 1) is the first coefficient of the first category, so the three texts land in
        // mab, Rsc and ECH4. The text has no fourth column, and the note must stay as it was.
        f.form.CSEdit.setCurrentCell(0, 1);
        f.form.PasteKey();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(!data || !data->hasText() || data->text().isEmpty());
        EXPECT_EQ(Cell(f.form, 1, 2), "0.3");

        // A note keeps its text as typed; a number that cannot be read leaves the old value.
        QGuiApplication::clipboard()->setText("oops\t0.5\t0.25\t IPCC 2006 \textra\r\n");
        // Five texts start at column 1, where only four columns are left: "oops" leaves mab alone,
        // 0.5 and 0.25 go to Rsc and ECH4, the note keeps its outer blanks, and "extra" falls
        // beyond the table.
        f.form.CSEdit.setCurrentCell(1, 1);
        f.form.PasteKey();
        f.form.OKBtn.click();
    });
    const TCategory& first = f.sim.Categories.Cats[0];
    EXPECT_EQ(first.mab, 5.5);
    EXPECT_EQ(first.Rsc, 0.3);
    EXPECT_EQ(first.ECH4, 0.02);
    EXPECT_EQ(first.CSeqNotes, before[0].CSeqNotes);
    const TCategory& second = f.sim.Categories.Cats[1];
    EXPECT_EQ(second.mab, before[1].mab);
    EXPECT_EQ(second.Rsc, 0.5);
    EXPECT_EQ(second.ECH4, 0.25);
    EXPECT_EQ(second.CSeqNotes, " IPCC 2006 ");
    EXPECT_TRUE(f.sim.Changed);
}

TEST(CarbonSeqForm, CancelRestoresEveryCategoryInTheSameList)
{
    Fixture f;
    const auto before = CarbonSeqValuesOf(f.sim.Categories);
    // Addresses are compared as well as values, because the restore must happen in place;
    // replacing the array of categories would leave pointers into it dangling.
    const TCategories* list = &f.sim.Categories;
    const TCategory* first = &f.sim.Categories.Cats[0];
    ScopedFakeMessages m({MsgAnswer::Yes});
    Edit(f.form, f.sim, [&] {
        Type(f.form, 1, 1, "41");
        Type(f.form, 2, 4, "changed");
        for (int row = 1; row <= f.sim.Categories.NCats(); ++row) Type(f.form, row, 3, "0.1");
        EXPECT_EQ(f.sim.Categories.Cats[0].mab, 41);  // edited in place
        f.form.CancelBtn.click();
    });
    ASSERT_EQ(m->asked.size(), 1u);
    EXPECT_EQ(m->asked[0].text, "Cancel all Changes?");
    EXPECT_EQ(CarbonSeqValuesOf(f.sim.Categories), before);
    EXPECT_EQ(&f.sim.Categories, list);
    EXPECT_EQ(&f.sim.Categories.Cats[0], first);
    EXPECT_FALSE(f.sim.Changed);

    // The close box: the same, without a question.
    Edit(f.form, f.sim, [&] { Type(f.form, 1, 1, "40"); });
    EXPECT_EQ(CarbonSeqValuesOf(f.sim.Categories), before);

    // OK with nothing changed leaves the simulation unmarked.
    Edit(f.form, f.sim, [&] {
        Type(f.form, 1, 1, Cell(f.form, 1, 1));
        f.form.OKBtn.click();
    });
    EXPECT_FALSE(f.sim.Changed);
}

TEST(CarbonSeqForm, LoadDefaultsTakesTheValuesOfTheCategorySet)
{
    for (const bool california : {false, true}) {
        Fixture f(california);
        const auto defaults = CarbonSeqValuesOf(TQUELM_Simulation(california).Categories);
        for (TCategory& c : f.sim.Categories.Cats) {
            // Every category is spoilt first, so one that the button skipped would show in the
            // comparison with a fresh simulation of the same kind.
            c.mab = 99;
            c.CSeqNotes = "mine";
        }
        Edit(f.form, f.sim, [&] {
            f.form.Button1.click();
            EXPECT_EQ(CarbonSeqValuesOf(f.sim.Categories), defaults);
            EXPECT_NE(Cell(f.form, 1, 4), "mine");
            f.form.OKBtn.click();
        });
        EXPECT_EQ(CarbonSeqValuesOf(f.sim.Categories), defaults) << california;
        EXPECT_TRUE(f.sim.Changed);
    }
}

TEST(CarbonSeqForm, TheMainWindowsButtonOpensItOnTheSimulation)
{
    test::TempDir dir;
    test::ScopedFakeChooser chooser;
    TMainForm main(dir.File("QUELM6.INI"));
    TCarbonSeqForm form;
    main.CarbonSeq.click();  // no simulation: nothing opens
    {
        ScopedFakeMessages m({MsgAnswer::No});
        main.NewButtonClick();
    }
    // Cleared and redrawn so that the label checked at the end can be showing only because of the
    // edit.
    main.SS->Changed = false;
    main.UpdateScreen();
    bool opened = false;
    QTimer::singleShot(0, &form, [&] {
        // Noted here and checked after the click, so the test also fails when the button opens
        // nothing and the script never runs.
        opened = form.isVisible() && form.PCats == &main.SS->Categories;
        Type(form, 1, 1, "12.5");
        form.OKBtn.click();
    });
    main.CarbonSeq.click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(main.SS->Categories.Cats[0].mab, 12.5);
    // The main window itself is not shown here, so the label is asked whether it would be visible
    // within it; isVisible would be false either way.
    EXPECT_TRUE(main.ModifiedLabel.isVisibleTo(&main));
}

}  // namespace
}  // namespace quelm

#include "shell/wind_form.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/shared_routines.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

constexpr int North = 5, East = 1;  // direction rows

// Opens the editor on sim and runs script while it is up; the script ends
// the window, else Escape (the Cancel result) does.
void Edit(TWindForm& form, TQUELM_Simulation& sim, const std::function<void()>& script)
{
    QTimer::singleShot(0, &form, [&] {
        script();
        if (form.isVisible()) form.reject();
    });
    form.EditWindRose(sim);
}

void Type(TWindForm& form, int row, int col, const QString& text)
{
    form.RoseGridSelectCell(row, col);
    form.RoseGridSetEditText(row, col, text);
    form.RoseGridExit();
}

QString Cell(const TWindForm& form, int row, int col) { return form.RoseGrid.Cell(row, col); }

struct Fixture {
    Fixture()
    {
        QLocale::setDefault(QLocale::c());
        sim.Changed = false;
    }
    ~Fixture() { QLocale::setDefault(QLocale::system()); }
    TQUELM_Simulation sim{false};
    TWindForm form;
};

TEST(WindForm, TheTableShowsTitlesLabelsAndTotals)
{
    Fixture f;
    f.sim.WindRose[0] = {1, 2, 0, 0, 0, 0, 0.5};
    f.sim.WindRose[North - 1][3] = 1.234567;
    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(Cell(f.form, 0, 0), "Direction");
        EXPECT_EQ(Cell(f.form, 0, 1), "< 0.5 m/s");
        EXPECT_EQ(Cell(f.form, 0, 7), "> 10 m/s");
        EXPECT_EQ(Cell(f.form, 0, 8), "Total");
        EXPECT_EQ(Cell(f.form, 1, 0), "E");
        EXPECT_EQ(Cell(f.form, 16, 0), "ESE");
        EXPECT_EQ(Cell(f.form, 17, 0), "Total");
        EXPECT_EQ(Cell(f.form, 1, 8), "3.5");
        EXPECT_EQ(Cell(f.form, North, 4), "1.23457");  // 6 significant digits
        EXPECT_EQ(Cell(f.form, 17, 1), "1");
        EXPECT_EQ(Cell(f.form, 17, 8), "4.73457");
        EXPECT_EQ(f.form.RowMax, 3.5);
        EXPECT_EQ(f.form.windowTitle(), "Wind Rose Data Entry");
        EXPECT_EQ(f.form.SwatchLabels[6].text(), "> 10 m/s");
        EXPECT_EQ(f.form.Swatches[0].palette().color(QPalette::Window), WindClassColour(1));
        // The labels cannot be typed into; the totals can, to no effect.
        EXPECT_FALSE(f.form.RoseGrid.item(3, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(f.form.RoseGrid.item(3, 8)->flags() & Qt::ItemIsEditable);
    });
}

TEST(WindForm, OKStoresTheEditsAndMarksTheSimulationChanged)
{
    Fixture f;
    f.sim.WindRose[2][2] = 7;
    Edit(f.form, f.sim, [&] {
        Type(f.form, 1, 1, "2.5");
        Type(f.form, 3, 3, "");       // empty: nothing stored
        Type(f.form, 4, 2, "abc");    // not a number: nothing stored
        Type(f.form, 5, 5, "-1");     // negatives are kept
        Type(f.form, 2, 8, "99");     // a direction total
        Type(f.form, 17, 2, "99");    // a class total
        EXPECT_EQ(Cell(f.form, 2, 8), "0");
        EXPECT_EQ(Cell(f.form, 17, 2), "0");
        EXPECT_EQ(Cell(f.form, 1, 8), "2.5");
        EXPECT_EQ(Cell(f.form, 4, 2), "0");
        EXPECT_EQ(f.sim.WindRose[0][0], 0);  // the simulation waits for OK
        f.form.OKBtn.click();
    });
    TWindRose expected{};
    expected[0][0] = 2.5;
    expected[2][2] = 7;
    expected[4][4] = -1;
    EXPECT_EQ(f.sim.WindRose, expected);
    EXPECT_TRUE(f.sim.Changed);
}

TEST(WindForm, CancelAndAnUnchangedOKLeaveTheSimulationAsItWas)
{
    Fixture f;
    f.sim.WindRose[6][1] = 3;
    const TWindRose before = f.sim.WindRose;
    Edit(f.form, f.sim, [&] {
        Type(f.form, 7, 2, "12");
        Type(f.form, 1, 1, "4");
        f.form.CancelBtn.click();
    });
    EXPECT_EQ(f.sim.WindRose, before);
    EXPECT_FALSE(f.sim.Changed);

    Edit(f.form, f.sim, [&] {
        EXPECT_EQ(Cell(f.form, 7, 2), "3");  // the edit buffer starts again from the simulation
        Type(f.form, 7, 2, "3");
        f.form.OKBtn.click();
    });
    EXPECT_EQ(f.sim.WindRose, before);
    EXPECT_FALSE(f.sim.Changed);
}

TEST(WindForm, APasteWiderThanTheTableFillsOnlyTheClassColumns)
{
    Fixture f;
    Edit(f.form, f.sim, [&] {
        QGuiApplication::clipboard()->setText("1\t2\t3\t4\r\n5\t6\t7\t8\r\nignored");
        f.form.RoseGrid.setCurrentCell(15, 6);
        f.form.PasteKey();
        f.form.OKBtn.click();
    });
    TWindRose expected{};
    expected[14][5] = 1;
    expected[14][6] = 2;
    expected[15][5] = 5;
    expected[15][6] = 6;
    EXPECT_EQ(f.sim.WindRose, expected);

    // Into the total row: nothing.
    Edit(f.form, f.sim, [&] {
        QGuiApplication::clipboard()->setText("9\t9\r\n");
        f.form.RoseGrid.setCurrentCell(17, 1);
        f.form.PasteKey();
        EXPECT_EQ(Cell(f.form, 17, 1), "0");
        f.form.OKBtn.click();
    });
    EXPECT_EQ(f.sim.WindRose, expected);
}

// The colour at (x, y) of a picture.
QColor At(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST(WindForm, TheRoseIsDrawnWithNorthUpInTheClassColours)
{
    TWindRose rose{};
    rose[East - 1] = {0, 0, 0, 0, 0, 0, 2};  // all from the east, fastest class
    rose[North - 1] = {1, 0, 0, 0, 0, 0, 0};  // half as much from the north, slowest
    const QColor grey(200, 200, 200);
    const QImage image = RosePicture(rose, QSize(200, 200), grey);
    EXPECT_EQ(At(image, 2, 2), grey);                        // outside the circle
    EXPECT_EQ(At(image, 160, 100), WindClassColour(7));      // east, inside the rim
    EXPECT_EQ(At(image, 100, 70), WindClassColour(1));       // north, within half the radius
    EXPECT_EQ(At(image, 100, 20), QColor(Qt::white));        // north, beyond it
    EXPECT_EQ(At(image, 40, 100), QColor(Qt::white));        // west: no wind
    EXPECT_EQ(At(image, 100, 160), QColor(Qt::white));       // south: no wind
    EXPECT_EQ(At(image, 160, 120), QColor(Qt::white));       // east, 18 degrees off the bearing: outside the wedge
    EXPECT_EQ(At(image, 100, 0), QColor(Qt::black));         // the rim

    // The window's picture draws the same from its buffer.
    Fixture f;
    f.sim.WindRose = rose;
    Edit(f.form, f.sim, [&] {
        const QImage shown = f.form.Image1.grab().toImage();
        const RoseGeometry g = RoseArcs(rose, shown.width(), shown.height());
        ASSERT_GT(g.Radius, 50);
        const int east = g.XCenter + g.Radius * 6 / 10, west = g.XCenter - g.Radius * 6 / 10;
        EXPECT_EQ(At(shown, east, g.YCenter), WindClassColour(7));
        EXPECT_EQ(At(shown, west, g.YCenter), QColor(Qt::white));
        // An edit shows at once: wind from the west now.
        Type(f.form, 9, 3, "2");
        EXPECT_EQ(At(f.form.Image1.grab().toImage(), west, g.YCenter), WindClassColour(3));
    });

    const QImage empty = RosePicture(TWindRose{}, QSize(120, 100));
    EXPECT_EQ(At(empty, 60, 50), QColor(Qt::white));
    EXPECT_EQ(At(empty, 60, 0), QColor(Qt::black));
}

}  // namespace
}  // namespace quelm

/*
 * Checks the legend window against real simulation objects: which rows, texts and colours it shows
 * for each kind of legend, how the edit buttons change a category's colour, and how colours travel
 * through a colour file. The picture legends and the copy dialog follow at the end. A legend test
 * points PSS at a simulation, calls UpdateLegend to fill the rows and then finds the row widgets
 * by their numbered object names. Dialogs and messages are replaced by scoped fakes that must
 * exist before the click that would open one. Rows count from 1 and categories from 0, so row n is
 * compared with category n - 1.
 */
#include "map/legend_form.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "core/colour_file.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "map/colour_chooser.h"
#include "map/copy_dialog.h"
#include "map/picture_legends.h"
#include "support/map_cells.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeChooser;
using test::ScopedFakeMessages;

// Answers the colour dialog from a list (nothing left: cancelled) and records
// the colour each dialog started from.
class FakeColourChooser final : public ColourChooser {
public:
    std::optional<TColor> ChooseColour(QWidget*, TColor Initial) override
    {
        // The start colour is recorded before the answers are looked at, so a cancelled dialog
        // adds an entry to started as well.
        started.push_back(Initial);
        if (answers.empty()) return std::nullopt;
        // The answer is copied before pop_front, which destroys the element that front() refers
        // to.
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    // A queued nullopt cancels one dialog while later entries still answer the ones after it.
    std::deque<std::optional<TColor>> answers;
    std::vector<TColor> started;
};

// Puts a FakeColourChooser in place for the length of a scope and brings back the earlier chooser
// at its end. Tests reach the fake's answers and records through operator->.
class ScopedFakeColourChooser {
public:
    ScopedFakeColourChooser()
    {
        auto fake = std::make_unique<FakeColourChooser>();
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // empty.
        fake_ = fake.get();
        // SetColourChooser hands back the chooser it replaces; keeping it here is what makes the
        // restore in the destructor possible.
        previous_ = SetColourChooser(std::move(fake));
    }
    ~ScopedFakeColourChooser() { SetColourChooser(std::move(previous_)); }
    FakeColourChooser* operator->() const { return fake_; }

private:
    FakeColourChooser* fake_;
    std::unique_ptr<ColourChooser> previous_;
};

// The widget is looked up by object name and used at once. findChild returns null for an unknown
// name, so n must be a row that exists, 1 to 28.
TColor SwatchOf(TLegendForm& f, int n) { return f.findChild<TLegendShape*>(QString("Shape%1").arg(n))->Brush(); }
QString TextOf(TLegendForm& f, int n) { return f.findChild<QLabel*>(QString("Label%1").arg(n))->text(); }
// Uses isHidden and not isVisible, because most tests never show the form and isVisible is false
// for the children of a window that is not shown. A label and swatch that disagree fail the test
// without ending it, and the label's state is returned.
bool RowShown(TLegendForm& f, int n)
{
    const bool label = !f.findChild<QLabel*>(QString("Label%1").arg(n))->isHidden();
    const bool shape = !f.findChild<TLegendShape*>(QString("Shape%1").arg(n))->isHidden();
    EXPECT_EQ(label, shape) << "row " << n;
    return label;
}
bool EditShown(TLegendForm& f, int n) { return !f.findChild<QPushButton*>(QString("Button%1").arg(n))->isHidden(); }

TEST(LegendForm, StartsAsTheCategoryLegendWindow)
{
    TLegendForm f;
    EXPECT_EQ(f.windowTitle(), "Legend");
    EXPECT_EQ(f.size(), QSize(337, 685));
    EXPECT_EQ(f.TitleLabel.text(), "QUELM Categories");
    EXPECT_EQ(f.TitleLabel.objectName(), "TitleLabel");
    for (int n = 1; n <= 28; ++n) {
        // Ends the test if the row is absent, before TextOf dereferences the same lookup.
        ASSERT_NE(f.findChild<QLabel*>(QString("Label%1").arg(n)), nullptr);
        EXPECT_EQ(TextOf(f, n), "Label1");
        EXPECT_EQ(f.findChild<QPushButton*>(QString("Button%1").arg(n))->text(), "edit");
    }
    EXPECT_EQ(f.findChild<QPushButton*>("SaveButton")->text(), "&Save");
    EXPECT_EQ(f.findChild<QPushButton*>("LoadButton")->text(), "&Load");
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(LegendForm, TheCategoryLegendShowsOneRowPerCategory)
{
    for (bool ca : {false, true}) {
        SCOPED_TRACE(ca ? "California" : "classic");
        TQUELM_Simulation sim(ca);
        // In the classic round rows 25 to 28 have no category and must be hidden; in the
        // California round all 28 rows are in use.
        const int n = ca ? 28 : 24;
        ASSERT_EQ(sim.Categories.NCats(), n);
        TLegendForm f;
        f.PSS = &sim;
        f.UpdateLegend(true, false, false);  // another kind first
        // The gradient legend hides the Save button, so this call has to bring hidden controls
        // back as well as rewrite the rows.
        f.UpdateLegend(false, false, false);
        for (int row = 1; row <= 28; ++row) {
            EXPECT_EQ(RowShown(f, row), row <= n) << row;
            EXPECT_EQ(EditShown(f, row), row <= n) << row;
            // A row past n has no category row - 1 to compare with.
            if (row > n) continue;
            EXPECT_EQ(TextOf(f, row).toStdString(), sim.Categories.GetCat(row - 1).TextName);
            EXPECT_EQ(SwatchOf(f, row), sim.Categories.GetCat(row - 1).Color);
        }
        EXPECT_FALSE(f.SaveButton.isHidden());
        EXPECT_FALSE(f.LoadButton.isHidden());
        EXPECT_EQ(f.height(), 685);
    }
}

TEST(LegendForm, ConnectivityThenElevationShowsAllTwentyElevationRows)
{
    TQUELM_Simulation sim(false);
    TLegendForm f;
    f.PSS = &sim;
    // The flags ask for the gradient, the elevation and the connectivity legend, in that order;
    // with all three false the category legend is built.
    f.UpdateLegend(true, false, true);  // connectivity wins over the gradient
    const std::vector<std::pair<const char*, TColor>> connect = {
        {"Above Salt Bound", RGBColor(0, 62, 0)},       {"Connected", RGBColor(168, 168, 255)},
        {"Not Connected", RGBColor(255, 128, 64)},      {"Irrelevant Category", RGBColor(128, 64, 0)},
        {"Protected by Dikes", RGBColor(255, 255, 0)},  {"Tidal Water", RGBColor(0, 0, 128)}};
    for (int row = 1; row <= 28; ++row) {
        EXPECT_EQ(RowShown(f, row), row <= 6);
        EXPECT_FALSE(EditShown(f, row));
        if (row > 6) continue;
        EXPECT_EQ(TextOf(f, row), connect[static_cast<size_t>(row - 1)].first);
        EXPECT_EQ(SwatchOf(f, row), connect[static_cast<size_t>(row - 1)].second);
    }
    EXPECT_TRUE(f.SaveButton.isHidden());
    EXPECT_TRUE(f.LoadButton.isHidden());

    // Only six rows are visible at this point, so the elevation legend must show rows 7 to 20
    // again itself.
    f.UpdateLegend(false, true, false);
    // Rows 2 to 19 step by half a metre: row n stands for -2 + (n - 2) / 2, so row 12 is 3, whose
    // text is expected with a leading space. Green grows by 17 a row from 102 in row 2 to 255 in
    // row 11; from row 12 red grows by 17 instead and reaches 153 in row 20.
    const std::vector<std::pair<const char*, TColor>> elev = {
        {"<-2 m", RGBColor(0, 0, 102)},     {"-2", RGBColor(0, 102, 102)},    {"-1.5", RGBColor(0, 119, 102)},
        {"-1", RGBColor(0, 136, 102)},      {"-0.5", RGBColor(0, 153, 102)},  {"0", RGBColor(0, 170, 102)},
        {"0.5", RGBColor(0, 187, 102)},     {"1", RGBColor(0, 204, 102)},     {"1.5", RGBColor(0, 221, 102)},
        {"2", RGBColor(0, 238, 102)},       {"2.5", RGBColor(0, 255, 102)},   {" 3", RGBColor(17, 255, 102)},
        {"3.5", RGBColor(34, 255, 102)},    {"4", RGBColor(51, 255, 102)},    {"4.5", RGBColor(68, 255, 102)},
        {"5", RGBColor(85, 255, 102)},      {"5.5", RGBColor(102, 255, 102)}, {"6", RGBColor(119, 255, 102)},
        {"6.5", RGBColor(136, 255, 102)},   {"> 7 m", RGBColor(153, 255, 102)}};
    for (int row = 1; row <= 28; ++row) {
        EXPECT_EQ(RowShown(f, row), row <= 20) << row;
        if (row > 20) continue;
        EXPECT_EQ(TextOf(f, row), elev[static_cast<size_t>(row - 1)].first);
        EXPECT_EQ(SwatchOf(f, row), elev[static_cast<size_t>(row - 1)].second) << row;
    }
}

TEST(LegendForm, TheGradientLegendOfTheSubsidenceModeRunsFromMinusFiveToFifteen)
{
    test::MapCells m(1, 1);
    MapRenderer rd;
    rd.SS = &m.sim;
    rd.MapNR = rd.MapNC = 1;
    // The range is shared between the renderer and the form, which have no other link here.
    // Clearing it first shows that the limits seen below were set by DrawMap.
    LegendRange() = {0, 0};
    rd.DrawMap(0, false, MapMode::Subsidence);

    TLegendForm f;
    f.PSS = &m.sim;
    f.UpdateLegend(true, false, false);
    for (int row = 1; row <= 28; ++row) {
        EXPECT_EQ(RowShown(f, row), row <= 21) << row;
        if (row <= 21) {
            // The 21 rows divide the range into 20 steps. From -5 to 15 each step is 1, so row 1
            // shows -5, row 6 shows 0 and row 21 shows 15.
            EXPECT_EQ(TextOf(f, row), QString::number(row - 6)) << row;
        }
    }
    // Row n lies at (n - 1) / 20 of a scale that ends at 1023, so row 1 has b = 0 and row 21 has b
    // = 1023.
    EXPECT_EQ(SwatchOf(f, 1), RGBColor(0, 0, 255));
    EXPECT_EQ(SwatchOf(f, 6), RGBColor(0, 255, 255));  // b = Trunc(5 / 20 x 1023) = 255
    EXPECT_EQ(SwatchOf(f, 11), RGBColor(0, 255, 0));   // b = 511
    EXPECT_EQ(SwatchOf(f, 21), RGBColor(255, 0, 0));
    EXPECT_EQ(f.height(), 571);
    EXPECT_TRUE(f.SaveButton.isHidden());

    // Numbers in the user's locale, six significant digits.
    const QLocale previous;
    // The default locale belongs to the whole process, so it is put back at the end of the test;
    // otherwise later tests would format numbers the German way.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LegendRange() = {0, 1.0 / 3};
    f.UpdateLegend(true, false, false);
    // Row 2 is one step above zero: (1/3) / 20 = 0.01666..., rounded to six digits and written
    // with a decimal comma.
    EXPECT_EQ(TextOf(f, 2), "0,0166667");
    LegendRange() = {0, 1e-4};
    f.UpdateLegend(true, false, false);
    // Row 3 is two steps of 1e-4 / 20, which is 1E-5; the exponent is expected padded to four
    // digits.
    EXPECT_EQ(TextOf(f, 3), "1E-0005");
    QLocale::setDefault(previous);
}

TEST(LegendForm, TheEditButtonChangesItsCategorysColourUnlessCancelled)
{
    TQUELM_Simulation sim(false);
    TLegendForm f;
    f.PSS = &sim;
    f.UpdateLegend(false, false, false);
    f.show();
    EXPECT_FALSE(f.Changed);
    ScopedFakeColourChooser colours;
    const TColor third = sim.Categories.GetCat(2).Color;

    // No answer is queued, so the fake returns nullopt. Button3 belongs to category index 2.
    QTest::mouseClick(f.findChild<QPushButton*>("Button3"), Qt::LeftButton);  // cancelled
    ASSERT_EQ(colours->started.size(), 1u);
    EXPECT_EQ(colours->started[0], third);
    EXPECT_EQ(sim.Categories.GetCat(2).Color, third);
    EXPECT_FALSE(f.Changed);

    colours->answers = {RGBColor(1, 2, 3)};
    QTest::mouseClick(f.findChild<QPushButton*>("Button3"), Qt::LeftButton);
    EXPECT_EQ(sim.Categories.GetCat(2).Color, RGBColor(1, 2, 3));
    EXPECT_EQ(SwatchOf(f, 3), RGBColor(1, 2, 3));
    EXPECT_TRUE(f.Changed);

    // The single queued answer was used up by the click before, so this dialog is cancelled too.
    QTest::mouseClick(f.findChild<QPushButton*>("Button24"), Qt::LeftButton);  // cancelled
    EXPECT_TRUE(f.Changed) << "a cancel leaves Changed as it was";
    EXPECT_EQ(colours->started.back(), sim.Categories.GetCat(23).Color);

    // Changed is still true from the edit, so only the new showing can have cleared it.
    f.hide();
    f.show();
    EXPECT_FALSE(f.Changed) << "each showing starts unchanged";
    // The handler is called directly because row 26 is hidden in the classic set. The count stays
    // at the three dialogs opened above, which shows that no fourth one came up.
    f.Button1Click(f.findChild<QPushButton*>("Button26"));  // no category 26 in the classic set
    EXPECT_EQ(colours->started.size(), 3u);
}

TEST(LegendForm, ColoursAreSavedToAndLoadedFromAColourFile)
{
    test::TempDir dir;
    TQUELM_Simulation sim(false);
    TLegendForm f;
    f.PSS = &sim;
    f.UpdateLegend(false, false, false);
    ScopedFakeChooser files;
    ScopedFakeMessages messages({});
    const std::string name = dir.File("mine");  // the extension is added

    files->saveAnswers = {SaveFileAnswer{name, 1}};
    QTest::mouseClick(&f.SaveButton, Qt::LeftButton);
    ASSERT_EQ(files->saved.size(), 1u);
    EXPECT_EQ(files->saved[0].Title, "Select File to Save Colors To");
    EXPECT_EQ(files->saved[0].Filter, "QUELM Colors File (*.QUELMCLR)|*.QUELMCLR");
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, "Colors saved to " + name + ".QUELMCLR");
    EXPECT_TRUE(std::filesystem::exists(name + ".QUELMCLR"));

    const TColor first = sim.Categories.GetCat(0).Color;
    // Overwritten in memory after the save, so that the value checked below has to come from the
    // file.
    sim.Categories.GetCat(0).Color = 0;
    files->openAnswers = {name + ".QUELMCLR"};
    QTest::mouseClick(&f.LoadButton, Qt::LeftButton);
    ASSERT_EQ(files->opened.size(), 1u);
    EXPECT_EQ(files->opened[0].Title, "Select File to Save Load from");
    EXPECT_EQ(files->opened[0].Filter, "QUELM Colors File (*.QUELMCLR)|*.QUELMCLR");
    EXPECT_EQ(sim.Categories.GetCat(0).Color, first);
    EXPECT_EQ(SwatchOf(f, 1), first);
    EXPECT_TRUE(f.Changed);

    // Cancelled dialogs do nothing.
    f.Changed = false;
    // The queued file answers are used up, so both dialogs are cancelled; the message count
    // staying at one shows that Save reported nothing either.
    QTest::mouseClick(&f.SaveButton, Qt::LeftButton);
    QTest::mouseClick(&f.LoadButton, Qt::LeftButton);
    EXPECT_FALSE(f.Changed);
    EXPECT_EQ(messages->shown.size(), 1u);
}

TEST(LegendForm, LoadingTheOtherCategorySetStopsAtTheFirstDifferentName)
{
    test::TempDir dir;
    const std::string file = dir.File("california.QUELMCLR");
    TQUELM_Simulation ca(true);
    // The colours 500, 501 and so on make it possible to tell a value read from the file from one
    // the simulation already had.
    for (int i = 0; i < ca.Categories.NCats(); ++i) ca.Categories.GetCat(i).Color = static_cast<uint32_t>(500 + i);
    SaveColourFile(file, ca.Categories);

    TQUELM_Simulation sim(false);
    TLegendForm f;
    f.PSS = &sim;
    f.UpdateLegend(false, false, false);
    const TColor shownFirst = SwatchOf(f, 1);
    int first = 0;
    while (sim.Categories.GetCat(first).TextName == ca.Categories.GetCat(first).TextName) ++first;
    const std::string line = std::to_string(first + 2);

    ScopedFakeChooser files;
    ScopedFakeMessages messages({});
    files->openAnswers = {file};
    f.LoadButtonClick();
    // One bad line gives two messages, the name mismatch and then the conversion error, both with
    // the same line number.
    ASSERT_EQ(messages->shown.size(), 2u);
    EXPECT_EQ(messages->shown[0].text, "Text Read Name Mismatch, Line " + line + " Expecting Variable \"" +
                                           sim.Categories.GetCat(first).TextName + "\"; read variable \"" +
                                           ca.Categories.GetCat(first).TextName + "\"");
    EXPECT_EQ(messages->shown[1].kind, MsgKind::Error);
    EXPECT_EQ(messages->shown[1].text, "Integer Conversion Error, Line " + line + " in \"" + file + "\"");
    EXPECT_FALSE(f.Changed);
    EXPECT_EQ(sim.Categories.GetCat(0).Color, 500u) << "the colours read before the failing line stay";
    EXPECT_EQ(SwatchOf(f, 1), shownFirst) << "the legend is not rebuilt";
}

TEST(PictureLegends, DrawTheirRowsInTheColoursOfTheirModes)
{
    TLegend2form simplified;
    EXPECT_EQ(simplified.windowTitle(), "Legend of Simplified Categories");
    TRoadInundLegendForm road;
    EXPECT_EQ(road.windowTitle(), "Road Inundation Legend");

    const std::vector<std::pair<std::string, TColor>> simplifiedRows = {
        {"Upland", RGBColor(178, 178, 178)},       {"Freshwater Non-Tidal", RGBColor(210, 255, 190)},
        {"Open Water", RGBColor(0, 77, 167)},      {"Low Tidal", RGBColor(255, 255, 0)},
        {"Saltmarsh", RGBColor(168, 0, 0)},        {"Transitional", RGBColor(85, 255, 0)},
        {"Freshwater Tidal", RGBColor(38, 115, 0)}};
    const std::vector<std::pair<std::string, TColor>> roadRows = {
        {"Above Inundation Elevation", RGBColor(152, 3, 45)}, {"H1 Inundation (30 days)", RGBColor(0, 166, 166)},
        {"H2 Inundation (60 days)", RGBColor(255, 128, 64)},  {"H3 Inundation (90 days)", RGBColor(168, 168, 255)},
        {"H4 Inundation (Storm 1)", RGBColor(0, 62, 0)},      {"H5 Inundation (Storm 2)", RGBColor(0, 255, 0)},
        {"Unconnected", RGBColor(152, 3, 45)},                {"Diked", RGBColor(255, 255, 0)},
        {"Open Water", RGBColor(0, 0, 128)}};

    struct Legend {
        QLabel& image;
        const std::vector<PictureLegendRow>& rows;
        const std::vector<std::pair<std::string, TColor>>& expected;
        QSize size;
    };
    for (const Legend& l : {Legend{simplified.Image1, TLegend2form::Rows(), simplifiedRows, QSize(436, 269)},
                            Legend{road.Image1, TRoadInundLegendForm::Rows(), roadRows, QSize(303, 309)}}) {
        ASSERT_EQ(l.rows.size(), l.expected.size());
        const QImage picture = l.image.pixmap().toImage();
        // Has to hold before any pixel is read, since the swatch positions are worked out from the
        // expected size.
        ASSERT_EQ(picture.size(), l.size);
        for (size_t i = 0; i < l.rows.size(); ++i) {
            EXPECT_EQ(l.rows[i].Text, l.expected[i].first);
            EXPECT_EQ(l.rows[i].Colour, l.expected[i].second) << l.rows[i].Text;
            const QRect swatch = PictureLegendSwatch(l.size, static_cast<int>(l.rows.size()), static_cast<int>(i));
            const QRgb p = picture.pixel(swatch.center());
            // The pixel's channels go through RGBColor so that both sides are compared as TColor
            // values.
            EXPECT_EQ(RGBColor(qRed(p), qGreen(p), qBlue(p)), l.expected[i].second) << l.rows[i].Text;
            EXPECT_TRUE(QRect(QPoint(0, 0), l.size).contains(swatch));
        }
    }
}

TEST(CopyClipbd, ChoosesBetweenBitmapAndMetafile)
{
    struct Case {
        int click;  // 0 OK, 1 Cancel, 2 Escape
        int result;
    };
    // Cancel and Escape must both end with 2. QDialog's own rejected result is 0, so the dialog
    // cannot leave either to the default handling.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 2}}) {
        // Each case gets a new dialog, so the preselected button is checked before any click.
        TCopyClipbd d;
        EXPECT_EQ(d.windowTitle(), "Copy Results Image");
        EXPECT_EQ(d.BmpButt.text(), "Copy to clipboard as a bitmap");
        EXPECT_EQ(d.EmfButt.text(), "Copy as a Windows Enhanced Meta File");
        EXPECT_TRUE(d.EmfButt.isChecked());
        EXPECT_FALSE(d.BmpButt.isChecked());
        EXPECT_TRUE(d.OKButton.isDefault());
        d.show();
        if (c.click == 0) QTest::mouseClick(&d.OKButton, Qt::LeftButton);
        if (c.click == 1) QTest::mouseClick(&d.CancelButton, Qt::LeftButton);
        if (c.click == 2) QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), c.result);
        EXPECT_FALSE(d.isVisible());
    }
}

}  // namespace
}  // namespace quelm

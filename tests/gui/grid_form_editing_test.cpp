// The map window's editing tools driven through the picture with mouse
// events, as a user drives them: the pen, the fills, the outlines of items,
// the channel path, the dike rectangle, the profile rectangle's seam, the
// hover box, the item page, the save buttons and the whole-map tools.
#include "map/grid_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "core/fw_flow.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "core/uncert_defn.h"
#include "engine/map_cell_tools.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;
using test::ScopedFakeChooser;
using test::ScopedFakeMessages;

// These numbers serve both as cell categories and as indexes into the category box, whose entries
// follow the category order.
constexpr int32_t Dry = 1, InlandFresh = 4, Swamp = 2;

// Rebuilds the pixel from its red, green and blue parts, since QRgb also carries alpha and would
// not compare equal to a TColor.
TColor PixelAt(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// Keeps the texts in the order shown, so one comparison with a list checks the number, the order
// and the wording of the messages.
std::vector<std::string> Texts(const std::vector<test::FakeMessages::Asked>& boxes)
{
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text);
    return out;
}

// The map window in edit mode over a map of rows x cols cells of
// undeveloped dry land, at the zoom given.
struct EditWindow {
    // Declared before the form because members are destroyed in reverse order: the form holds
    // pointers into this simulation and must go first.
    MapCells cells;
    TGridForm form;
    double zoom;

    EditWindow(int rows, int cols, double Zoom = 1) : cells(rows, cols), zoom(Zoom)
    {
        // The form needs its simulation, site, map size, cell scale and zoom before DrawEntireMap
        // can draw. SaveBtStream is set before drawing too, so that a clean copy of the map is
        // kept, which LoadBitstream later brings back into the picture.
        form.SetEditMode(cells.sim);
        form.ThisSite = &cells.sim.Site;
        form.MapNR = rows;
        form.MapNC = cols;
        form.GridScale = cells.sim.Site.RunScale;
        form.ZoomFactor = zoom;
        form.SaveBtStream = true;
        form.FillCategoryBox();
        EXPECT_TRUE(form.DrawEntireMap(0, false, false));
        form.EditIndex = 0;
        form.UpdateEditBox();
    }
    TQUELM_Simulation& sim() { return cells.sim; }
    QWidget* image() { return form.Image1; }
    // A pixel inside cell (row, col).
    QPoint At(int row, int col) const
    {
        // The column gives x and the row gives y. At zoom 4, cell (3, 4) becomes x = 16 + 2 = 18
        // and y = 12 + 2 = 14.
        return {static_cast<int>(col * zoom + zoom / 2), static_cast<int>(row * zoom + zoom / 2)};
    }
    int32_t Cat(int row, int col) const { return GetCellCat(cells.sim.RetA(row, col)); }
    TColor CellPixel(int row, int col) const
    {
        // Reads one pixel to the right of and below (col * zoom, row * zoom): at zoom 1, cell (2,
        // 5) is read at x = 6, y = 3.
        return PixelAt(form.Renderer.Picture(), static_cast<int>(col * zoom) + 1, static_cast<int>(row * zoom) + 1);
    }
    // The mask keeps the three colour bytes, so that the value compares with what PixelAt returns.
    TColor CatColour(int32_t cat) const { return cells.sim.Categories.GetCat(cat).Color & 0xFFFFFFu; }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The event is delivered before sendEvent returns, so a test can check the result on its
        // next line without running an event loop.
        QMouseEvent e(type, QPointF(pos), QPointF(image()->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QApplication::sendEvent(image(), &e);
    }
    // A press reports its button among those held, while the release below reports none held,
    // which is how Qt delivers them.
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonPress, p, b, b); }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, p, b, {}); }
    void Move(QPoint p, Qt::MouseButtons held = {}) { Send(QEvent::MouseMove, p, Qt::NoButton, held); }
    void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        Move(p);
        Press(p, b);
        Release(p, b);
    }
    // Follows Qt's order for a real double click: press, release, double click, release. A tool
    // therefore sees an ordinary click on the cell before the double click itself.
    void DoubleClick(QPoint p)
    {
        Click(p);
        Send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        Release(p);
    }
    // The user picks page index (by way of another, so that the pick is a change).
    void Page(int index)
    {
        form.PageControl1.setCurrentIndex(index == 0 ? 1 : 0);
        form.PageControl1.setCurrentIndex(index);
    }
    // Chooses the kind of item and calls the click handler, as setting the index alone is no user
    // click. The tests use 0 for subsites, 1 for output sites, 2 for flows, 3 for roads and 4 for
    // point layers.
    void Kind(int kind)
    {
        form.InputBox.setCurrentIndex(kind);
        form.DefEstClick();
    }
};

// ---------------------------------------------------------------------------
// The pen

TEST(GridFormEditing, ThePenDrawsTheSquareIntoTheStoreThePictureAndTheKeptMap)
{
    EditWindow w(6, 8);
    ScopedFakeMessages m({});
    w.Page(2);
    w.form.DrawCellsButt.click();
    ASSERT_TRUE(w.form.DrawingCells);
    EXPECT_EQ(w.form.PenWidthBox.currentIndex(), 1);  // width 2
    EXPECT_EQ(w.form.MapTitle2.text().toStdString(), "Drawing Cells, Click to Draw");
    EXPECT_TRUE(w.form.CategoryBox.isEnabled());
    w.form.CategoryBox.setCurrentIndex(InlandFresh);

    // A press and a stroke to the right with the button held.
    w.Press(w.At(1, 1));
    // The labels show the pressed cell as drawn.
    EXPECT_EQ(w.form.xlabel2.text().toStdString(), "X 1");
    EXPECT_EQ(w.form.CategoryLabel.text().toStdString(), "Inland-Fresh Marsh");
    w.Move(w.At(1, 4), Qt::LeftButton);
    w.Release(w.At(1, 4));
    // A pen of width 2 paints the pointer's cell and its neighbours to the right and below. The
    // press at (1, 1) covers columns 1 and 2 and the move to (1, 4) covers columns 4 and 5, in
    // rows 1 and 2.
    for (auto [r, c] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 4}, {1, 5}, {2, 4}, {2, 5}}) {
        EXPECT_EQ(w.Cat(r, c), InlandFresh) << r << "," << c;
        EXPECT_EQ(w.CellPixel(r, c), w.CatColour(InlandFresh)) << r << "," << c;
    }
    // One jump from column 1 to column 4 leaves column 3 alone, as the cells between two events
    // are not filled in.
    EXPECT_EQ(w.Cat(1, 3), Dry);  // the stroke paints where the pointer was
    EXPECT_TRUE(w.form.NWIChanged);
    EXPECT_FALSE(w.form.DikesChanged);
    // The kept clean map holds the edits.
    w.form.Renderer.LoadBitstream();
    EXPECT_EQ(w.CellPixel(2, 5), w.CatColour(InlandFresh));

    // A move with no button changes nothing; a right click ends the tool.
    w.Move(w.At(4, 6));
    EXPECT_EQ(w.Cat(4, 6), Dry);
    w.Click(w.At(4, 6), Qt::RightButton);
    EXPECT_FALSE(w.form.DrawingCells);
    EXPECT_FALSE(w.form.DoneDrawingButton.isVisibleTo(&w.form));
    EXPECT_EQ(w.Cat(4, 6), Dry);
    EXPECT_TRUE(m->shown.empty());
}

TEST(GridFormEditing, ThePenInDikeModePaintsDikedCells)
{
    EditWindow w(4, 4);
    w.Page(2);
    w.form.DrawCellsButt.click();
    w.form.FillDikesBox.click();
    EXPECT_TRUE(w.form.FillDikes);
    EXPECT_FALSE(w.form.CategoryBox.isEnabled());
    // The two dike modes exclude each other: choosing one must clear both the flag and the check
    // mark of the other.
    w.form.FillNoDikesBox.click();  // the other mode takes over
    EXPECT_FALSE(w.form.FillDikes);
    EXPECT_FALSE(w.form.FillDikesBox.isChecked());
    EXPECT_TRUE(w.form.FillNoDikes);
    w.form.FillDikesBox.click();
    // Index 0 is the one-cell pen, so the click touches (2, 2) alone.
    w.form.PenWidthBox.setCurrentIndex(0);
    w.Click(w.At(2, 2));
    EXPECT_TRUE(w.sim().RetA(2, 2).ProtDikes);
    EXPECT_EQ(w.CellPixel(2, 2), RGBColor(255, 255, 0));
    // Dike edits and category edits carry separate marks, because each decides whether its own
    // raster is offered for saving.
    EXPECT_TRUE(w.form.DikesChanged);
    EXPECT_FALSE(w.form.NWIChanged);
}

TEST(GridFormEditing, TheOptimisationGuards)
{
    EditWindow w(3, 5);
    w.Page(2);
    ScopedFakeMessages m({});
    w.sim().OptimizeLevel = 2;
    // At level 2 the buttons themselves refuse, so no tool may be left switched on. The expected
    // list is the same message three times, one for each button.
    for (QPushButton* b : {&w.form.DrawCellsButt, &w.form.FillCellsButt, &w.form.PolyCells}) b->click();
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>(3, EditMapsRefused));
    EXPECT_FALSE(w.form.DrawingCells || w.form.FillingCells || w.form.PolyingCells);

    // Under any optimisation a blank stops the stroke with one message.
    m->shown.clear();
    w.sim().OptimizeLevel = 1;
    // The blank lies in the middle of the stroke below, so there are cells to check on both sides
    // of it.
    w.cells.Set(1, 2, w.cells.Cell(NoCategory));
    w.form.DrawCellsButt.click();
    w.form.CategoryBox.setCurrentIndex(Swamp);
    w.form.PenWidthBox.setCurrentIndex(0);
    w.Press(w.At(1, 0));
    // One event for each column: column 1 is painted, column 2 is the blank that stops the stroke,
    // and columns 3 and 4 stay dry although the button is still held. Repeating the message at
    // every further move would make the list longer than one.
    for (int c = 1; c < 5; ++c) w.Move(w.At(1, c), Qt::LeftButton);
    w.Release(w.At(1, 4));
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{EditBlankRefused});
    EXPECT_EQ(w.Cat(1, 1), Swamp);
    EXPECT_EQ(w.Cat(1, 2), NoCategory);
    EXPECT_EQ(w.Cat(1, 3), Dry);
    EXPECT_TRUE(w.form.DrawingCells);  // the tool stays on

    // A fill on a blank.
    m->shown.clear();
    w.form.FillCellsButt.click();
    // A fill has its own refusal text, and the blank must keep its category.
    w.Click(w.At(1, 2));
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{FillBlankRefused});
    EXPECT_EQ(w.Cat(1, 2), NoCategory);
}

TEST(GridFormEditing, NoCategoryChosenIsRefused)
{
    EditWindow w(3, 3);
    w.Page(2);
    ScopedFakeMessages m({});
    w.form.DrawCellsButt.click();
    w.form.CategoryBox.setCurrentIndex(-1);
    w.Press(w.At(1, 1));
    // The move follows a refused press with the button still down; it must neither paint nor show
    // the message a second time.
    w.Move(w.At(1, 2), Qt::LeftButton);
    w.Release(w.At(1, 2));
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{NoCategoryChosen});
    EXPECT_EQ(w.Cat(1, 1), Dry);
    // "Blank" is a category like the others.
    m->shown.clear();
    // The entry after the last category stands for the blank, so an index equal to NCats()
    // translates to NoCategory and not to a category.
    w.form.CategoryBox.setCurrentIndex(w.sim().Categories.NCats());
    EXPECT_EQ(w.form.CategoryFromComboBox(), NoCategory);
    w.Click(w.At(0, 0));
    EXPECT_EQ(w.Cat(0, 0), NoCategory);
    EXPECT_EQ(w.CellPixel(0, 0), RGBColor(255, 255, 255));
    EXPECT_TRUE(m->shown.empty());
}

// ---------------------------------------------------------------------------
// Fills

TEST(GridFormEditing, FillsFromTheMouseFourAndEightSided)
{
    for (const bool eight : {false, true}) {
        SCOPED_TRACE(eight);
        EditWindow w(5, 5);
        // The swamp cells lie on the diagonal and touch only at their corners. A four-sided fill
        // from (2, 2) therefore changes that cell alone, while an eight-sided one runs along all
        // four.
        for (int i = 0; i < 4; ++i) w.cells.Set(i, i, w.cells.Cell(Swamp));
        // The cells were changed after the constructor drew the map, so it is drawn again before
        // pixels are compared.
        ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
        w.Page(2);
        w.form.FillCellsButt.click();
        EXPECT_EQ(w.form.MapTitle2.text().toStdString(), "Filling Cells, Click on Map");
        w.form.CheckBox2.setChecked(eight);
        w.form.CategoryBox.setCurrentIndex(InlandFresh);
        w.Click(w.At(2, 2));
        // FILLCAT holds the category found under the click, the one being replaced, not the one
        // chosen in the box.
        EXPECT_EQ(w.form.FILLCAT, Swamp);
        for (int i = 0; i < 4; ++i) {
            const int32_t want = (eight || i == 2) ? InlandFresh : Swamp;
            EXPECT_EQ(w.Cat(i, i), want) << i;
            EXPECT_EQ(w.CellPixel(i, i), w.CatColour(want)) << i;
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass has gone
        // A right click ends the tool.
        w.Click(w.At(0, 4), Qt::RightButton);
        EXPECT_FALSE(w.form.FillingCells);
        EXPECT_EQ(w.Cat(0, 4), Dry);
    }
}

// ---------------------------------------------------------------------------
// Outlines

TEST(GridFormEditing, APolygonFillClosedByARightClick)
{
    EditWindow w(8, 8);
    w.Page(2);
    w.form.PolyCells.click();
    EXPECT_EQ(w.form.MapTitle2.text().toStdString(), "Draw a Polygon to fill");
    EXPECT_FALSE(w.form.PenWidthBox.isEnabled());
    w.form.CategoryBox.setCurrentIndex(Swamp);
    // QImage shares its data until one copy is written to, so this stays the picture as it was
    // while the form goes on drawing.
    const QImage before = w.form.Renderer.Picture();
    w.Click(w.At(1, 1));
    // The band follows the pointer over the picture, not in it.
    w.Move(w.At(1, 6));
    // The line to the pointer is an overlay of the image widget. Drawing it into the picture would
    // leave a trail behind each move.
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::Line);
    EXPECT_EQ(w.form.Renderer.Picture(), before);
    w.Click(w.At(1, 6));
    w.Click(w.At(6, 6));
    // The edges clicked so far are drawn on the picture, not on the kept map.
    EXPECT_NE(w.form.Renderer.Picture(), before);
    w.Click(w.At(6, 1), Qt::RightButton);  // its own cell is the last vertex
    EXPECT_FALSE(w.form.PolyingCells || w.form.DefiningBoundary);
    // Three left clicks and the closing right click give four vertices, the square from (1, 1) to
    // (6, 6).
    EXPECT_EQ(w.form.PolyPoints.size(), 4u);
    // The first list lies inside the square. The second lies outside it, with (3, 7) just one
    // column beyond the right edge.
    for (auto [r, c] : {std::pair{3, 3}, {4, 4}, {2, 5}}) EXPECT_EQ(w.Cat(r, c), Swamp) << r << "," << c;
    for (auto [r, c] : {std::pair{0, 0}, {7, 7}, {3, 7}}) EXPECT_EQ(w.Cat(r, c), Dry) << r << "," << c;
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::None);
    EXPECT_FALSE(w.form.DoneDrawingButton.isVisibleTo(&w.form));
}

TEST(GridFormEditing, APolygonClosedAfterTwoClicksFillsNothingAndLeavesNoOutline)
{
    EditWindow w(6, 6);
    w.Page(2);
    const QImage clean = w.form.Renderer.Picture();
    w.form.PolyCells.click();
    w.form.CategoryBox.setCurrentIndex(Swamp);
    w.Click(w.At(1, 1));
    w.Move(w.At(4, 4));
    w.Click(w.At(4, 4), Qt::RightButton);
    // Two points enclose no area, so nothing may be filled, and the edge drawn meanwhile must be
    // gone from the picture as well.
    EXPECT_EQ(w.form.PolyPoints.size(), 2u);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(w.Cat(r, c), Dry);
    EXPECT_EQ(w.form.Renderer.Picture(), clean);
}

TEST(GridFormEditing, ASubsitePolygonAndItsRedefinition)
{
    EditWindow w(8, 8);
    // One answer for each redefinition below. The first definition has no outline to lose and asks
    // nothing.
    ScopedFakeMessages m({MsgAnswer::No, MsgAnswer::Yes});
    w.Page(0);
    w.Kind(0);
    w.form.DefineBound.click();  // no subsite yet: one is added
    ASSERT_EQ(w.sim().Site.NSubSites(), 1);
    ASSERT_TRUE(w.form.DefiningBoundary);
    w.Click(w.At(1, 1));
    w.Move(w.At(1, 5));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::Line);
    w.Click(w.At(1, 5));
    w.Click(w.At(5, 5), Qt::RightButton);
    EXPECT_FALSE(w.form.DefiningBoundary);
    // TPoint holds x before y, that is column before row: the click in row 1, column 5 is stored
    // as {5, 1}.
    EXPECT_EQ(w.sim().Site.SubSite(0).SavePoly->TPoints(), (std::vector<TPoint>{{1, 1}, {5, 1}, {5, 5}}));
    EXPECT_FALSE(w.form.BoundaryWarning.isVisibleTo(&w.form));

    // Redefining asks: No keeps the outline and starts nothing, Yes empties it.
    w.form.DefineBound.click();
    EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Redefine Sub-site?"});
    EXPECT_FALSE(w.form.DefiningBoundary);
    EXPECT_EQ(w.sim().Site.SubSite(0).SavePoly->NumPts(), 3);
    w.form.DefineBound.click();
    EXPECT_TRUE(w.form.DefiningBoundary);
    // The old outline is emptied as soon as Yes is given, before a new vertex is clicked, which is
    // why the warning comes back.
    EXPECT_EQ(w.sim().Site.SubSite(0).SavePoly->NumPts(), 0);
    EXPECT_TRUE(w.form.BoundaryWarning.isVisibleTo(&w.form));
    // A double click closes the outline too, with its cell as the last vertex.
    w.Click(w.At(2, 2));
    w.DoubleClick(w.At(6, 2));
    EXPECT_FALSE(w.form.DefiningBoundary);
    // The vertex {2, 6} stands twice: the ordinary click inside the double click adds it, and the
    // double click that closes the outline adds it again.
    EXPECT_EQ(w.sim().Site.SubSite(0).SavePoly->TPoints(), (std::vector<TPoint>{{2, 2}, {2, 6}, {2, 6}}));
}

TEST(GridFormEditing, AnOutputSiteRectangleFromTwoClicks)
{
    EditWindow w(8, 8);
    w.Page(0);
    w.Kind(1);
    w.form.DefineBound.click();
    ASSERT_EQ(w.sim().Site.NOutputSites(), 1);
    EXPECT_TRUE(w.form.BoundaryWarning.isVisibleTo(&w.form));  // corner at (-99, -99)
    w.Move(w.At(2, 3));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::None);  // no corner yet
    w.Click(w.At(2, 3));
    w.Move(w.At(6, 7));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::Rect);
    w.Click(w.At(6, 7));
    EXPECT_FALSE(w.form.DefiningBoundary);
    // The corners are stored as column, row, column, row: the clicks in (2, 3) and (6, 7) become
    // {3, 2, 7, 6}.
    EXPECT_EQ(w.sim().Site.OutputSite(0).SaveRec, (TRectangle{3, 2, 7, 6}));
    EXPECT_FALSE(w.form.BoundaryWarning.isVisibleTo(&w.form));
    // A site whose first corner is (0, 0) has a boundary.
    w.sim().Site.OutputSite(0).SaveRec = {0, 0, 3, 3};
    w.form.ShowEditItems();
    EXPECT_FALSE(w.form.BoundaryWarning.isVisibleTo(&w.form));
}

TEST(GridFormEditing, AChannelPathOfThreeClicks)
{
    EditWindow w(8, 8);
    w.Page(0);
    w.Kind(2);
    ASSERT_EQ(w.sim().NumFwFlows(), 0);
    w.form.DefineVector.click();  // no flow yet: one is added first
    ASSERT_EQ(w.sim().NumFwFlows(), 1);
    ASSERT_TRUE(w.form.DefiningVector);
    w.Click(w.At(1, 1));
    // One click gives just the start of the path; a segment exists once there is a second point.
    EXPECT_EQ(w.sim().FWFlows[0]->NumSegments(), 0);
    w.Move(w.At(1, 4));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::Line);
    w.Click(w.At(1, 4));
    w.Click(w.At(5, 4));
    w.Click(w.At(7, 7), Qt::RightButton);  // ends the path, adds nothing
    EXPECT_FALSE(w.form.DefiningVector);
    const TFWFlow& flow = *w.sim().FWFlows[0];
    // Segment i runs from OriginArr()[i] to MouthArr()[i]. The middle click, stored as {4, 1}, is
    // both the mouth of the first segment and the origin of the second, so three clicks give two
    // segments.
    EXPECT_EQ(flow.OriginArr(), (std::vector<TPoint>{{1, 1}, {4, 1}}));
    EXPECT_EQ(flow.MouthArr(), (std::vector<TPoint>{{4, 1}, {4, 5}}));
    EXPECT_FALSE(w.form.PointWarning.isVisibleTo(&w.form));

    ScopedFakeMessages m({MsgAnswer::No});
    w.form.DefineVector.click();
    EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Redefine estuary path?"});
    EXPECT_EQ(w.sim().FWFlows[0]->NumSegments(), 2);
    EXPECT_FALSE(w.form.DefiningVector);
}

TEST(GridFormEditing, TheDikeRectangleReportsAndThenBoundariesWorkAgain)
{
    EditWindow w(4, 4);
    for (auto [r, c, elev] : {std::tuple{0, 0, 1.0f}, {3, 3, 2.0f}}) {
        CompressedCell d = w.cells.Cell(Dry, elev);
        d.ProtDikes = d.ElevDikes = true;
        // Half of a 10 m cell at slope 0.1 rises 0.5, so the minimum elevations 1 and 2 are
        // reported below as 1.5 and 2.5, with an average of 2. With two dikes the second lowest is
        // also the highest.
        d.TanSlope = 0.1f;
        w.cells.Set(r, c, d);
    }
    ScopedFakeMessages m({});
    w.Page(3);
    w.form.DrawDikeSquare.click();
    // The corners come in reverse order, so the tool has to sort them before it looks for cells
    // inside.
    w.Click(w.At(3, 3));  // lower right first
    w.Move(w.At(0, 0));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::Rect);
    w.Click(w.At(0, 0));
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{
                                   "2 Dikes; Average Elev 2; Min Elev 1.5; 2nd Lowest Elev 2.5; Max Elev 2.5"});
    EXPECT_EQ(m->shown[0].kind, MsgKind::Plain);
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::None);
    EXPECT_FALSE(w.form.DefiningBoundary || w.form.GettingDikeElevs);

    // Abandoned by a page change, it leaves "Define Boundary" adding points.
    w.form.DrawDikeSquare.click();
    // One corner is set and then the page changes. If the rectangle mode outlived that, the second
    // click below would close a rectangle and report dikes again instead of adding a vertex; the
    // single message at the end rules this out.
    w.Click(w.At(1, 1));
    w.Page(0);
    w.Kind(0);
    w.form.DefineBound.click();
    w.Click(w.At(2, 2));
    w.Click(w.At(2, 3));
    EXPECT_EQ(w.sim().Site.SubSite(0).SavePoly->NumPts(), 2);
    EXPECT_EQ(m->shown.size(), 1u);
}

TEST(GridFormEditing, TheProfileRectangleHandsOverToTheProfileWindow)
{
    EditWindow w(10, 40);
    ScopedFakeMessages m({});
    w.Page(1);  // the analysis page turns panning off
    EXPECT_FALSE(w.form.PanCheckBox.isChecked());
    EXPECT_TRUE(w.form.ToolBox1.isEnabled());
    w.form.ToolBox1.setCurrentIndex(0);
    w.Press(w.At(2, 3));
    w.Move(w.At(4, 23), Qt::LeftButton);
    EXPECT_TRUE(w.form.DrawingRect);
    // Flattened along its longer side: 20 cells of 10 m.
    EXPECT_EQ(w.form.Image1->Band().To, QPoint(w.At(4, 23).x(), w.At(2, 3).y() + 2));
    EXPECT_EQ(w.form.StatLabel.text().toStdString(), "length 200M");
    w.Release(w.At(4, 23));
    EXPECT_FALSE(w.form.DrawingRect);
    // No window is bound to the link yet, so releasing the button ends in this message.
    EXPECT_EQ(Texts(m->shown),
              std::vector<std::string>{"The elevation profile window is not part of this version of QUELM yet."});

    // With the window bound, it gets the rectangle in cells; 3D alike.
    TRectangle got;
    int opened = 0;
    w.form.Links.Graph3D = [&](const TRectangle& r) {
        got = r;
        ++opened;
    };
    w.form.ToolBox1.setCurrentIndex(1);
    w.Press(w.At(5, 30));
    w.Move(w.At(1, 20), Qt::LeftButton);
    // The length belongs to the profile tool, so the 3D tool leaves the label empty.
    EXPECT_EQ(w.form.StatLabel.text().toStdString(), "");
    w.Release(w.At(1, 20));
    EXPECT_EQ(opened, 1);
    // The rectangle is passed on as dragged, start before end: from column 30, row 5 to column 20,
    // row 1. A receiver cannot assume that the first corner is the upper left one.
    EXPECT_EQ(got, (TRectangle{30, 5, 20, 1}));
    EXPECT_EQ(w.form.Image1->Band().Kind, RubberBand::Shape::None);

    // Pan on: the tool box is off and a press pans.
    w.form.PanCheckBox.setChecked(true);
    EXPECT_FALSE(w.form.ToolBox1.isEnabled());
    w.Press(w.At(2, 2));
    EXPECT_FALSE(w.form.DrawingRect);
    w.Release(w.At(2, 2));
}

TEST(GridFormEditing, DraggingPansTheMap)
{
    // 300 cells at zoom 4 take 1200 pixels each way, more than the window set below can show, so
    // there is something to scroll.
    EditWindow w(300, 300, 4);
    // A maximized or full-screen state would get in the way of the resize, so the state is cleared
    // first.
    w.form.setWindowState(Qt::WindowNoState);
    w.form.resize(700, 600);
    w.form.show();
    // The scroll bars get their ranges when the layout runs, which needs the pending events.
    QApplication::processEvents();
    QScrollBar* h = w.form.ScrollBox1.horizontalScrollBar();
    QScrollBar* v = w.form.ScrollBox1.verticalScrollBar();
    // The range has to reach beyond the expected 120 and 150, else the values would be clipped at
    // the maximum and the test would fail for the wrong reason.
    ASSERT_GT(h->maximum(), 150);
    ASSERT_GT(v->maximum(), 200);
    h->setValue(100);
    v->setValue(100);
    ASSERT_TRUE(w.form.PanCheckBox.isChecked());  // the first page is shown: pan on
    w.Press(QPoint(400, 400));
    w.Move(QPoint(380, 350), Qt::LeftButton);
    // The map follows the pointer, so the bars move against it: 20 pixels to the left add 20 to
    // 100, and 50 pixels up add 50.
    EXPECT_EQ(h->value(), 120);
    EXPECT_EQ(v->value(), 150);
    w.Release(QPoint(380, 350));
    w.form.hide();
}

// ---------------------------------------------------------------------------
// Hover

TEST(GridFormEditing, TheInformationBoxFollowsThePointer)
{
    EditWindow w(150, 250, 4);
    CompressedCell c = w.cells.Cell(Dry, 0.5f);
    c.MaxFetch = 2.5f;
    w.cells.Set(3, 4, c);
    w.form.setWindowState(Qt::WindowNoState);
    w.form.resize(800, 600);
    w.form.show();
    QApplication::processEvents();
    w.Page(1);
    w.form.ToolBox1.setCurrentIndex(2);

    w.Move(w.At(3, 4));
    ASSERT_FALSE(w.form.Memo1->isHidden());
    EXPECT_EQ(w.form.Memo1->toPlainText().toStdString(),
              "Width Undeveloped Dry Land 10m\nMinElev Undeveloped Dry Land 0.5m\n-------------------\n"
              "Max Fetch 2.5 km\nMTL-NAVD88 -9999 m");
    EXPECT_EQ(w.form.Memo1->height(), 150);
    // At zoom 4 the pointer is at (18, 14), so the box opens at (23, 19), a little away from the
    // pointer so that it does not cover it.
    EXPECT_EQ(w.form.Memo1->pos(), w.At(3, 4) + QPoint(5, 5));
    EXPECT_EQ(w.form.DepthLabel.text().toStdString(), "Elev: 0.5");
    // A pointer that has not moved leaves the box as it is.
    const int fills = w.form.InfoBoxFills;
    w.Move(w.At(3, 4));
    EXPECT_EQ(w.form.InfoBoxFills, fills);

    // Near the lower right corner it opens above and to the left.
    QWidget* viewport = w.form.ScrollBox1.viewport();
    // Ten pixels from both edges leave no room for the box below or to the right. The map is not
    // scrolled, so viewport and picture coordinates agree.
    const QPoint corner(viewport->width() - 10, viewport->height() - 10);
    w.Move(corner);
    // The usual offset of 5 pixels stays, and 257 across and 150 down are taken off, the latter
    // being the height checked above.
    EXPECT_EQ(w.form.Memo1->pos(), corner + QPoint(5 - 257, 5 - 150));
    // Moving onto the box hides it; so does leaving the picture.
    QMouseEvent onBox(QEvent::MouseMove, QPointF(20, 20), QPointF(w.form.Memo1->mapToGlobal(QPoint(20, 20))),
                      Qt::NoButton, {}, Qt::NoModifier);
    QApplication::sendEvent(w.form.Memo1->viewport(), &onBox);
    EXPECT_TRUE(w.form.Memo1->isHidden());
    w.Move(w.At(3, 4));
    EXPECT_FALSE(w.form.Memo1->isHidden());
    w.form.ScrollBox1MouseMove();
    EXPECT_TRUE(w.form.Memo1->isHidden());
    EXPECT_EQ(w.form.xlabel2.text().toStdString(), "");

    // "SubSite Attributes" and "Salinity Info" are taller.
    w.form.ToolBox1.setCurrentIndex(4);
    w.Move(w.At(5, 5));
    EXPECT_EQ(w.form.Memo1->height(), 320);
    EXPECT_EQ(w.form.Memo1->toPlainText().toStdString(), "\nNo Freshwater Influence");
    w.form.hide();
}

TEST(GridFormEditing, HoverAfterDeletingAPointLayerFindsNothingStale)
{
    EditWindow w(20, 20, 2);
    ScopedFakeMessages m({MsgAnswer::Yes});
    // The layers' points lie in cells (5, 5) and (13, 13), with shape indexes 40 and 41, so the
    // index in the box tells which layer was found.
    for (int layer = 0; layer < 2; ++layer) {
        auto l = std::make_unique<TPointInfrastructure>(&w.sim());
        l->IDName = "Layer " + std::to_string(layer);
        l->InputFName = "/data/layer" + std::to_string(layer) + ".shp";
        PointRec p;
        p.Row = p.Col = 5 + 8 * layer;
        p.X = p.Y = p.Col + 0.5;
        p.ShpIndex = 40 + layer;
        l->InfPointData.push_back(p);
        w.sim().PointInf.push_back(std::move(l));
    }
    w.Page(0);
    w.Kind(4);
    // With all layers shown, ShowEditItems draws the points of both, so either can be found under
    // the pointer.
    w.form.ShowAll.setChecked(true);
    w.form.ShowEditItems();
    const QPoint second = w.At(13, 13);
    w.Move(second);
    ASSERT_FALSE(w.form.Memo1->isHidden());
    EXPECT_EQ(w.form.Memo1->height(), 100);
    EXPECT_NE(w.form.Memo1->toPlainText().indexOf("DBF Index: 41"), -1);

    // The second layer goes: its pixel finds nothing.
    w.form.EditIndex = 1;
    w.form.DeleteEstClick();
    ASSERT_EQ(w.sim().NPointInf(), 1);
    // The pointer goes elsewhere first, because a move to the same place leaves the box as it is
    // and would prove nothing.
    w.Move(w.At(0, 0));
    w.Move(second);
    EXPECT_TRUE(w.form.Memo1->isHidden());
    // A lookup left over from before names a layer that is gone: found nothing either.
    w.form.PointLocs.assign(static_cast<size_t>(w.form.Renderer.Picture().width()) *
                                static_cast<size_t>(w.form.Renderer.Picture().height()),
                            InfLoc{1, 0});
    w.Move(w.At(1, 1));
    EXPECT_TRUE(w.form.Memo1->isHidden());

    // A point at the end of one row of pixels is not found from the start of
    // the next: the search around the pointer does not wrap.
    const int width = w.form.Renderer.Picture().width();
    std::fill(w.form.PointLocs.begin(), w.form.PointLocs.end(), InfLoc{});
    // PointLocs is one flat array, row after row. This is the last pixel of row 9, and the next
    // element is the first pixel of row 10, where the pointer goes next; a search that just
    // stepped one element back would find the point.
    w.form.PointLocs[static_cast<size_t>(width * 9 + width - 1)] = InfLoc{0, 0};
    w.Move(QPoint(0, 10));
    EXPECT_TRUE(w.form.Memo1->isHidden());
    // From here the point is one pixel to the right and one up, a true neighbour, so the search
    // must find it.
    w.Move(QPoint(width - 2, 10));
    EXPECT_FALSE(w.form.Memo1->isHidden());
}

// ---------------------------------------------------------------------------
// The item page

TEST(GridFormEditing, TheItemPageAddsRenamesAndDeletes)
{
    EditWindow w(4, 4);
    w.Page(0);
    // Typing into the empty list's name box makes an item of that name.
    w.Kind(2);
    // Setting the text already triggers the change handler, and with an empty list that handler
    // has to add a flow before it can name one.
    w.form.NameEdit.setText("Muddy Creek");
    ASSERT_EQ(w.sim().NumFwFlows(), 1);
    EXPECT_EQ(w.sim().FWFlows[0]->Name, "Muddy Creek");
    // setText does not emit editingFinished, which normally comes with Enter or loss of focus. It
    // is emitted by hand here, before the name is looked up in the list box.
    emit w.form.NameEdit.editingFinished();
    EXPECT_EQ(w.form.EditBox.itemText(0).toStdString(), "Muddy Creek");
    for (int i = 0; i < 5; ++i) w.form.AddEst.click();
    EXPECT_EQ(w.sim().NumFwFlows(), 6);
    // One flow from typing and five from the button make six, and the newest, at index 5, is the
    // chosen one.
    EXPECT_EQ(w.form.EditIndex, 5);
    EXPECT_EQ(w.form.EditBox.count(), 6);
    EXPECT_EQ(w.form.NameEdit.text().toStdString(), "New Flow");

    // Deleting a flow asks once and removes exactly one.
    {
        ScopedFakeMessages m({MsgAnswer::Yes});
        w.form.EditIndex = 0;
        w.form.DeleteEst.click();
        EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Delete Estuary \"Muddy Creek\" ?"});
        EXPECT_EQ(w.sim().NumFwFlows(), 5);
        EXPECT_EQ(w.form.EditIndex, 0);
    }

    // The last of three road layers: asked once, two left, the first chosen.
    w.Kind(3);
    for (int i = 0; i < 3; ++i) w.form.AddEst.click();
    // The third layer added is the chosen one, so the new name goes to index 2.
    w.form.NameEdit.setText("Route 9");
    ASSERT_EQ(w.sim().RoadsInf[2]->IDName, "Route 9");
    EXPECT_TRUE(w.form.ImportShp.isVisibleTo(&w.form));
    {
        ScopedFakeMessages m({MsgAnswer::Yes});
        w.form.DeleteEst.click();
        EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Delete Roads Layer \"Route 9\" ?"});
    }
    EXPECT_EQ(w.sim().NRoadInf(), 2);
    // Index 2 no longer exists after the deletion; the choice goes back to 0 in both the form and
    // the box, so that the two stay in step.
    EXPECT_EQ(w.form.EditIndex, 0);
    EXPECT_EQ(w.form.EditBox.currentIndex(), 0);
    {
        ScopedFakeMessages m({MsgAnswer::No});
        w.form.DeleteEst.click();
        EXPECT_EQ(w.sim().NRoadInf(), 2);
    }

    // Subsites and output sites make the elevation statistics stale.
    w.Kind(0);
    // Set to true by hand, so that the false below can be traced to the Add button.
    w.sim().Init_ElevStats = true;
    w.form.AddEst.click();
    EXPECT_FALSE(w.sim().Init_ElevStats);
    EXPECT_EQ(w.form.NameEdit.text().toStdString(), "SubSite 1");

    // With nothing to delete, Delete asks nothing.
    w.Kind(4);
    // No answers are prepared, and the empty list of questions shows that none was needed.
    ScopedFakeMessages m({});
    w.form.DeleteEst.click();
    EXPECT_TRUE(m->asked.empty());
}

TEST(GridFormEditing, DeletingASubsiteWarnsOfAnUncertaintyDistributionBeyondTheList)
{
    EditWindow w(4, 4);
    w.sim().Site.AddSubSite();
    w.sim().Site.AddSubSite();
    // The last argument ties the distribution to subsite 2, which exists until the deletion below
    // leaves one subsite.
    w.sim().UncertSetup->DistArray.push_back(std::make_unique<TInputDist>(7, &w.sim().UncertModel, false, 2));
    w.Page(0);
    w.Kind(0);
    ScopedFakeMessages m({MsgAnswer::Yes});
    w.form.DeleteEst.click();
    ASSERT_EQ(w.sim().Site.NSubSites(), 1);
    ASSERT_EQ(m->shown.size(), 1u);
    EXPECT_EQ(m->shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(m->shown[0].text, "Distribution Salt Elev. (mult.) (Subsite 2) refers to subsite 2, but the simulation "
                                "has 1 subsites. Change the distribution in the uncertainty set-up before an "
                                "uncertainty run.");
    // The problem is still reported afterwards: deleting the subsite warns but neither removes nor
    // changes the distribution.
    EXPECT_EQ(w.sim().UncertSetup->UncertScalingProblem().empty(), false);
}

TEST(GridFormEditing, SaveWritesTheEditedRastersFirst)
{
    EditWindow w(3, 4);
    ScopedFakeChooser chooser;
    const std::string dikes = w.cells.dir.File("edited_dikes.txt"), nwi = w.cells.dir.File("edited_nwi");
    // The answers are used in order, dikes first and then wetlands. One name has another extension
    // and the other has none, and both must end in ".ASC": "edited_dikes.txt" becomes
    // "edited_dikes.ASC".
    chooser->saveAnswers = {SaveFileAnswer{dikes}, SaveFileAnswer{nwi}};
    std::vector<std::string> order;
    // The links just note their names, so the test shows which save was asked for without writing
    // a simulation file.
    w.form.Links.SaveSimulation = [&] { order.push_back("simulation"); };
    w.form.Links.SaveSimulationAs = [&] { order.push_back("simulation as"); };
    w.form.DikesChanged = w.form.NWIChanged = true;
    ScopedFakeMessages m({MsgAnswer::Yes, MsgAnswer::Yes});
    w.form.SaveSim1.click();
    ASSERT_EQ(chooser->saved.size(), 2u);
    EXPECT_EQ(chooser->saved[0].Title, "Save your dike grid file");
    EXPECT_EQ(chooser->saved[1].Title, "Save your wetland grid file");
    EXPECT_EQ(chooser->saved[0].Filter, "ASC Files (*.ASC)|*.ASC");
    EXPECT_EQ(chooser->saved[0].FileName, "");
    EXPECT_EQ(w.sim().DikFileN, w.cells.dir.File("edited_dikes.ASC"));
    EXPECT_EQ(w.sim().NWIFileN, w.cells.dir.File("edited_nwi.ASC"));
    EXPECT_TRUE(std::filesystem::exists(w.sim().DikFileN));
    EXPECT_TRUE(std::filesystem::exists(w.sim().NWIFileN));
    EXPECT_FALSE(w.form.DikesChanged || w.form.NWIChanged);
    EXPECT_EQ(order, std::vector<std::string>{"simulation"});

    // A cancelled raster keeps its mark and the statistics stale; the
    // simulation is saved all the same.
    w.form.DikesChanged = true;
    w.sim().Init_ElevStats = true;
    w.sim().FileN = "/data/bay.QUELM6";
    w.form.SaveAs2.click();
    // Both prepared answers are used up, so this third request counts as cancelled. The mark has
    // to stay, or the unsaved dike edits would not be offered again.
    EXPECT_EQ(chooser->saved.size(), 3u);
    EXPECT_TRUE(w.form.DikesChanged);
    EXPECT_FALSE(w.sim().Init_ElevStats);
    EXPECT_EQ(order, (std::vector<std::string>{"simulation", "simulation as"}));
    EXPECT_EQ(w.form.windowTitle().toStdString(), "QUELM Map -- /data/bay.QUELM6");
}

TEST(GridFormEditing, ToggleROSStepsThroughTheRasterOutputSites)
{
    EditWindow w(2, 3);
    w.sim().Site.MaxROS = 2;
    // One number for each cell, row by row: the map of 2 x 3 has site 1 in columns 0 and 1 of the
    // upper row, site 2 in the same columns below, and 0 in column 2 for no site.
    w.sim().ROSArray = {1, 1, 0, 2, 2, 0};
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    // Taken from a cell outside both sites, this is the colour that site cells must return to when
    // another site is shown.
    const TColor land = w.CellPixel(0, 2);
    std::vector<std::string> labels;
    // With two sites a full round takes three clicks: site 1, site 2, then none. The pixel checks
    // also show that stepping to site 2 takes the white off site 1.
    for (int i = 0; i < 3; ++i) {
        w.form.ROSButton.click();
        labels.push_back(w.form.ROSLabel.text().toStdString());
        if (i == 0) {
            EXPECT_EQ(w.CellPixel(0, 0), RGBColor(255, 255, 255));
            EXPECT_EQ(w.CellPixel(1, 0), land);
            EXPECT_EQ(w.CellPixel(0, 2), land);
        }
        if (i == 1) {
            EXPECT_EQ(w.CellPixel(0, 0), land);
            EXPECT_EQ(w.CellPixel(1, 1), RGBColor(255, 255, 255));
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Raster Output Shown = 1", "Raster Output Shown = 2",
                                                 "Raster Output Shown = none"}));
    // Without a raster of output sites only the label changes; an array too
    // short for the map is read no further than it goes.
    w.sim().ROSArray = {1};
    w.form.ROSButton.click();
    EXPECT_EQ(w.form.ROSLabel.text().toStdString(), "Raster Output Shown = 1");
}

TEST(GridFormEditing, TheEditorButtonsOpenTheirWindowsOrSayTheyAreNotBuilt)
{
    EditWindow w(3, 3);
    ScopedFakeMessages m({});
    w.form.SubsiteParmButt.click();
    w.form.EditWinds.click();
    w.form.ElevationButton.click();
    w.form.FWFlowButton.click();
    EXPECT_EQ(Texts(m->shown),
              (std::vector<std::string>{"The site and subsite parameter table is not part of this version of QUELM yet.",
                                        "The wind rose editor is not part of this version of QUELM yet.",
                                        "The elevation analysis window is not part of this version of QUELM yet.",
                                        "The fresh-water flow editor is not part of this version of QUELM yet."}));
    int opened = 0;
    w.form.Links.EditSubSites = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &w.sim());
        ++opened;
    };
    // Both links share one function, so the count of 2 below means one call from each button.
    w.form.Links.EditWindRose = w.form.Links.EditSubSites;
    w.form.SubsiteParmButt.click();
    w.form.EditWinds.click();
    EXPECT_EQ(opened, 2);
    // The count is still 4, so a bound link replaces the message rather than adding to it.
    EXPECT_EQ(m->shown.size(), 4u);
}

TEST(GridFormEditing, TheFlowEditorOpensOnTheChosenFlowAndTheSalinityWindowWithTheCells)
{
    EditWindow w(3, 3);
    for (const char* name : {"Creek", "River"}) {
        auto f = std::make_unique<TFWFlow>();
        f->Name = name;
        w.sim().FWFlows.push_back(std::move(f));
    }
    w.form.InputBox.setCurrentIndex(2);
    w.form.DefEstClick();
    w.form.EditIndex = 1;
    w.form.UpdateEditBox();
    // Flow indexes start at 0, so -1 shows if the link was not called at all.
    int32_t start = -1;
    w.form.Links.EditFWFlows = [&](TQUELM_Simulation& s, int32_t Start) {
        EXPECT_EQ(&s, &w.sim());
        start = Start;
        // The editor changes the simulation behind the window's back, so the window has to refill
        // its list after the call returns and still keep the chosen flow.
        s.FWFlows[1]->Name = "Big river";
    };
    w.form.FWFlowButton.click();
    EXPECT_EQ(start, 1);
    // The list shows the names as edited.
    EXPECT_EQ(w.form.EditBox.itemText(1), "Big river");
    EXPECT_EQ(w.form.EditBox.currentIndex(), 1);

    int shown = 0;
    w.form.Links.SalinityAnalysis = [&](TQUELM_Simulation& s) {
        EXPECT_EQ(&s, &w.sim());
        ++shown;
    };
    w.form.SalAnalysis2.click();
    EXPECT_EQ(shown, 1);
}

// ---------------------------------------------------------------------------
// Dike and category tools

TEST(GridFormEditing, TheWholeMapTools)
{
    EditWindow w(3, 4);
    w.cells.Set(1, 1, w.cells.Cell(NoCategory, 0.5f));
    // Uplift is set in this cell, and combining the dikes by the uplift values is expected to turn
    // it into a protected cell.
    CompressedCell up = w.cells.Cell(Dry);
    up.Uplift = 1;
    w.cells.Set(2, 3, up);
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    {
        // The first fill is answered with No, the repeated fill, the mangrove conversion and the
        // dike combination with Yes.
        ScopedFakeMessages m({MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes});
        w.form.FillDryLandButton.click();  // No: nothing
        EXPECT_EQ(w.Cat(1, 1), NoCategory);
        w.form.FillDryLandButton.click();
        EXPECT_EQ(w.Cat(1, 1), Dry);
        EXPECT_EQ(w.CellPixel(1, 1), w.CatColour(Dry));  // the map is drawn again
        EXPECT_TRUE(w.form.NWIChanged);
        w.form.NWIChanged = false;
        w.form.MangtoTransButton.click();
        w.form.CombineDikesButton.click();
        EXPECT_EQ(Texts(m->asked), (std::vector<std::string>{
                                       "Are you sure you want to fill blanks cells as dry land?",
                                       "Are you sure you want to fill blanks cells as dry land?",
                                       "Are you sure you want to convert Mangroves to Transitional Marsh",
                                       "Are you sure you want to combine dikes using the uplift file?"}));
        // Yes to the conversion still ends in a message, as this map has no mangrove cells to
        // convert.
        EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"No Mangroves found."});
        EXPECT_TRUE(w.sim().RetA(2, 3).ProtDikes);
        EXPECT_TRUE(w.form.DikesChanged);
    }
    {
        // The buffer site on a map narrower than the strip is refused.
        ScopedFakeMessages m({});
        w.sim().FileN = "/data/bay_left.QUELM6";
        w.form.Button2.click();
        // Four columns cannot hold a strip of 200, so the tool has to stop before it adds an
        // output site, as the zero count below shows.
        EXPECT_EQ(Texts(m->shown), std::vector<std::string>{
                                       "The map is 4 columns wide: too narrow to leave out a buffer strip of 200 "
                                       "columns."});
        EXPECT_EQ(w.sim().Site.NOutputSites(), 0);
    }
    {
        // Developed dry land alone gives nothing to fill with.
        ScopedFakeMessages m({MsgAnswer::Yes});
        // Takes the dry-land flag off every category that is not also developed. The tool then
        // finds no category to fill with and must leave the wetland mark unset.
        for (TCategory& cat : w.sim().Categories.Cats) cat.IsDryland = cat.IsDryland && cat.IsDeveloped;
        w.form.NWIChanged = false;
        w.form.FillDryLandButton.click();
        EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"No dry land categories (IsDryLand) found."});
        EXPECT_FALSE(w.form.NWIChanged);
    }
}

TEST(GridFormEditing, APageChangeEndsEveryTool)
{
    EditWindow w(6, 6);
    w.Page(2);
    w.form.PolyCells.click();
    w.form.CategoryBox.setCurrentIndex(Swamp);
    const QImage clean = w.form.Renderer.Picture();
    w.Click(w.At(1, 1));
    // The second click draws an edge into the picture, so there is something to clean up when the
    // page changes.
    w.Click(w.At(1, 4));
    w.Page(0);
    EXPECT_FALSE(w.form.PolyingCells || w.form.DefiningBoundary || w.form.DrawingCells);
    EXPECT_TRUE(w.form.PanCheckBox.isChecked());
    EXPECT_EQ(w.Cat(2, 2), Dry);
    // The drawn edges go with the tool.
    w.form.Renderer.LoadBitstream();
    EXPECT_EQ(w.form.Renderer.Picture(), clean);
}

}  // namespace
}  // namespace quelm

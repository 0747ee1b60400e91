// The map window's mouse tools: the dispatch of presses, moves and releases
// on the picture, the switches of the cell and boundary tools, the rubber
// bands, panning and the hover information. The edits themselves are the
// engine's (engine/map_cell_tools.h, engine/map_items.h); this file turns
// mouse events into their calls and paints what they changed.
#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QPainter>
#include <QScrollBar>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/shared_routines.h"
#include "engine/cell_info.h"
#include "engine/map_cell_tools.h"
#include "engine/map_items.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/grid_form_helpers.h"

namespace quelm {

using namespace grid_form_detail;

namespace {

constexpr int ProfileTool = 0, Graph3DTool = 1, CellAttributes = 2, SubSiteAttributes = 3, SalinityInfo = 4;

// This is a range test, so the three information tools must keep neighbouring values, here 2 to 4.
// A current index of -1, which Qt gives for no page, is not one of them.
bool InfoTool(int tool) { return tool >= CellAttributes && tool <= SalinityInfo; }

QString Joined(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& l : lines) list << Q(l);
    return list.join('\n');
}

}  // namespace

// ---------------------------------------------------------------------------
// Small parts

bool TGridForm::PanMode() const
{
    // A ticked box is not enough: a drawing tool in progress takes the mouse first, and panning
    // comes back by itself once the tool's flag is cleared. GettingDikeElevs needs no test because
    // DrawDikeSquareClick sets it together with DefiningBoundary.
    return PanCheckBox.isChecked() && !DrawingCells && !PolyingCells && !FillingCells && !DefiningBoundary &&
           !DefiningVector;
}

bool TGridForm::InGrid(int32_t Col, int32_t Row) const
{
    // SS is tested first, so a true result also tells the caller that the simulation may be
    // dereferenced.
    return SS && Col >= 0 && Row >= 0 && Col < SS->Site.RunCols && Row < SS->Site.RunRows;
}

int32_t TGridForm::CellOf(int Pixel) const
{
    // Pixel 8 at a zoom of 3 gives 2.67 and so cell 2; at a zoom of 0.5 the same pixel gives cell
    // 16.
    const double v = std::trunc(static_cast<double>(Pixel) / ZoomFactor);
    // The range is checked before the cast, since casting a double that does not fit is undefined.
    // NaN fails both comparisons and also ends as -1, which InGrid refuses.
    return v >= -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : -1;
}

std::string TGridForm::DecimalPoint() const { return QLocale().decimalPoint().toStdString(); }

void TGridForm::XORPen(QPoint Pixel, bool Commit)
{
    // The edge from the previous point stays: the anchor moves on to the new one.
    if (Commit) {
        // The edge is painted into the picture itself and not into the band, so it outlasts later
        // moves. It must be drawn before aX and aY change below, as they still hold its starting
        // point.
        QPainter painter(&Renderer.Picture());
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(QPoint(aX, aY), Pixel);
        outlineBurned_ = true;
    }
    aX = zX = Pixel.x();
    aY = zY = Pixel.y();
    Image1->SetBand({});
    Image1->update();
}

void TGridForm::ClearBand() { Image1->SetBand({}); }

// Only the moving end changes here. The anchor stays where XORPen put it, so successive moves
// stretch one band from the same point.
void TGridForm::DrawBandTo(RubberBand::Shape Shape, QPoint Pixel)
{
    zX = Pixel.x();
    zY = Pixel.y();
    Image1->SetBand({Shape, QPoint(aX, aY), Pixel});
}

void TGridForm::DrawMarker(QPoint Pixel)
{
    QPainter painter(&Renderer.Picture());
    painter.setPen(QPen(Qt::white, 1));
    const int x = Pixel.x(), y = Pixel.y();
    // The marker is three sides of a 3 by 3 pixel square, open at the top. The repaint below
    // covers one pixel more on each side.
    painter.drawPolyline(QPolygon({QPoint(x - 1, y - 1), QPoint(x - 1, y + 1), QPoint(x + 1, y + 1),
                                   QPoint(x + 1, y - 1)}));
    outlineBurned_ = true;
    Image1->update(QRect(x - 2, y - 2, 5, 5));
}

void TGridForm::ForgetOutline()
{
    ClearBand();
    // Without burned lines the clearing of the band is enough, and the reload of the whole picture
    // is saved.
    if (!outlineBurned_) return;
    outlineBurned_ = false;
    // Lines painted into the picture can't be taken out singly, so the kept picture is loaded
    // again. That drops the overlays too, which is why ShowEditItems has to follow.
    Renderer.LoadBitstream();
    ShowEditItems();
    Image1->update();
}

// Positions are global because the picture itself shifts under the pointer as it scrolls. Dragging
// 10 pixels to the right lowers the horizontal value by 10, so the map follows the hand.
void TGridForm::PanMap(QPoint Global)
{
    QScrollBar* v = ScrollBox1.verticalScrollBar();
    QScrollBar* h = ScrollBox1.horizontalScrollBar();
    v->setValue(v->value() + FLastDown.y() - Global.y());
    h->setValue(h->value() + FLastDown.x() - Global.x());
    // The reference point moves along, so the next call adds only the distance covered since this
    // one.
    FLastDown = Global;
}

void TGridForm::DrawRect2(QPoint Pixel)
{
    zX = Pixel.x();
    zY = Pixel.y();
    const bool profile = ToolBox1.currentIndex() == ProfileTool;
    // With the anchor at (10, 10) and the pointer at (60, 30), the width 50 exceeds the height 20
    // and zY becomes 12. A tie gives the upright strip.
    if (profile) {
        // The profile runs along the longer side: a strip 2 pixels thick.
        if (std::abs(zX - aX) > std::abs(zY - aY))
            zY = aY + 2;
        else
            zX = aX + 2;
    }
    Image1->SetBand({RubberBand::Shape::Rect, QPoint(aX, aY), QPoint(zX, zY)});
    wd = std::abs(zX - aX);
    ht = std::abs(zY - aY);
    if (profile) {
        // Screen pixels become metres through the cell size and the zoom: 120 pixels at 30 m per
        // cell and a zoom of 2 are 1800 m. Only the longer side counts, as the other is just the
        // strip's thickness.
        const double metres = static_cast<double>(std::max(wd, ht)) * (ThisSite ? ThisSite->RunScale : GridScale) /
                              ZoomFactor;
        StatLabel.setText(QString("length %1M").arg(static_cast<long long>(std::nearbyint(metres))));
    } else {
        StatLabel.clear();
    }
}

// ---------------------------------------------------------------------------
// Switching the tools

bool TGridForm::StartCellTool()
{
    if (!SS) return false;
    // An empty text means the tool may start. Both early returns come before any state changes, so
    // a refused start leaves the previous tool and the computed maps as they were.
    if (const std::string refusal = CellToolRefusal(*SS); !refusal.empty()) {
        ShowError(refusal);
        return false;
    }
    // Connectivity and inundation classes no longer describe an edited map:
    // their display modes compute them again.
    SS->Connect_Arr.clear();
    SS->Inund_Arr.clear();
    SS->ConnectCheck = SS->InundFreqCheck = false;
    // A large raster is edited by category alone: its cells keep no dike flags.
    const bool large = Large_Raster_Edit.load();
    for (QCheckBox* box : {&FillDikesBox, &FillNoDikesBox}) {
        if (large) box->setChecked(false);
        box->setEnabled(!large);
    }
    // The modes are read after the loop, so for a large raster, whose boxes were just unticked,
    // both are false and the category box is enabled.
    FillDikes = FillDikesBox.isChecked();
    FillNoDikes = FillNoDikesBox.isChecked();
    MapTitle2.show();
    DoneDrawingButton.show();
    CategoryBox.setEnabled(!FillDikes && !FillNoDikes);
    return true;
}

void TGridForm::DrawCellsButtClick()
{
    if (!StartCellTool()) return;
    DrawingCells = true;
    FillingCells = false;
    PenWidthBox.setEnabled(true);
    // PenAt hands this box's index, not its text, to the editor as the pen width, so the order of
    // its entries matters.
    PenWidthBox.setCurrentIndex(1);
    MapTitle2.setText("Drawing Cells, Click to Draw");
}

void TGridForm::FillCellsButtClick()
{
    if (!StartCellTool()) return;
    FillingCells = true;
    DrawingCells = false;
    MapTitle2.setText("Filling Cells, Click on Map");
}

void TGridForm::PolyCellsClick()
{
    if (!StartCellTool()) return;
    // Both flags are needed: the mouse handlers take a click as a polygon corner only while
    // DefiningBoundary and PolyingCells are set together.
    DefiningBoundary = PolyingCells = true;
    DrawingCells = FillingCells = false;
    PenWidthBox.setEnabled(false);
    PolyPoints.clear();
    PolyPoints.reserve(100);
    MapTitle2.setText("Draw a Polygon to fill");
}

// Besides the button, Image1MouseDown calls this when a right or double click ends the pen or a
// polygon. FillDikes and FillNoDikes keep their values, and StartCellTool reads them again from
// the boxes.
void TGridForm::DoneDrawingButtonClick()
{
    DrawingCells = FillingCells = DefiningBoundary = GettingDikeElevs = PolyingCells = false;
    for (QWidget* w : std::initializer_list<QWidget*>{&FillDikesBox, &FillNoDikesBox, &CategoryBox, &PenWidthBox})
        w->setEnabled(false);
    MapTitle2.clear();
    MapTitle2.hide();
    DoneDrawingButton.hide();
    SaveSim3.setEnabled(true);
    ForgetOutline();
}

void TGridForm::FillDikesBoxClick() { DikeModeClick(FillDikesBox); }

void TGridForm::FillNoDikesBoxClick() { DikeModeClick(FillNoDikesBox); }

void TGridForm::DikeModeClick(QCheckBox& Box)
{
    // The two dike modes exclude each other; the category box serves neither.
    const bool dikes = &Box == &FillDikesBox;
    bool& mode = dikes ? FillDikes : FillNoDikes;
    mode = Box.isChecked();
    if (mode) {
        (dikes ? FillNoDikes : FillDikes) = false;
        (dikes ? FillNoDikesBox : FillDikesBox).setChecked(false);
    }
    CategoryBox.setEnabled(!FillDikes && !FillNoDikes);
}

void TGridForm::PanCheckBoxClick() { ToolBox1.setEnabled(!PanCheckBox.isChecked()); }

void TGridForm::TabChangeClick()
{
    DrawingCells = FillingCells = PolyingCells = DefiningBoundary = GettingDikeElevs = DefiningVector = false;
    ForgetOutline();
    // The analysis page is where the pointer tools are chosen: panning is off there.
    PanCheckBox.setChecked(false);
    // Each page except index 1 gets panning switched on, after the drawing flags above were
    // cleared so that PanMode can take effect.
    if (PageControl1.currentIndex() != 1) PanCheckBox.setChecked(true);
}

void TGridForm::DefineBoundClick()
{
    if (!SS) return;
    // A polygon fill left active would otherwise take the clicks meant for this boundary, since
    // the mouse handler tests for it first.
    PolyingCells = false;
    const int kind = InputBox.currentIndex();
    if (kind == EditKind::SubSites || kind == EditKind::OutputSites || kind == EditKind::FWFlows) {
        if (ItemCount(*SS, kind) == 0) AddEstClick();
        // The question comes only when there is a boundary to lose. A refusal returns before
        // ClearBoundary, and the mode is not entered.
        if (HasBoundary(*SS, kind, EditIndex) && !AskYes(RedefineQuestion(kind))) return;
        ClearBoundary(*SS, kind, EditIndex);
    }
    ShowEditItems();
    DefiningBoundary = true;
}

void TGridForm::DefineVectorClick()
{
    if (!SS) return;
    PolyingCells = false;
    // The path belongs to a flow: without one, one is added as "Define
    // Boundary" does.
    if (SS->NumFwFlows() == 0) {
        EditIndex = AddItem(*SS, EditKind::FWFlows);
        UpdateEditBox();
    }
    // Flows may exist while EditIndex points at none of them, so the index is checked before it is
    // used.
    if (EditIndex < 0 || EditIndex >= SS->NumFwFlows()) return;
    TFWFlow& flow = *SS->FWFlows[static_cast<size_t>(EditIndex)];
    if (flow.NumSegments() > 0 && !AskYes("Redefine estuary path?")) return;
    flow.ClearSegments();
    // A negative origin means that no point has been set yet. Image1MouseDown then draws no edge
    // to the first click, and the move handler shows no band.
    NextOriginX = NextOriginY = -99;
    ShowEditItems();
    DefiningVector = true;
}

void TGridForm::DrawDikeSquareClick()
{
    DefiningBoundary = GettingDikeElevs = true;
    // The negative values mark both corners as unset: the first click sees them and fills corner
    // 1, the next one fills corner 2 and ends the mode.
    DikeX1 = DikeY1 = DikeX2 = DikeY2 = -99;
}

int32_t TGridForm::CategoryFromComboBox() const
{
    const int i = CategoryBox.currentIndex();
    // The entry after the last category stands for no category: with 26 categories, indexes 0 to
    // 25 are returned as they are and 26 becomes NoCategory.
    if (SS && i == SS->Categories.NCats()) return NoCategory;
    return i;
}

// ---------------------------------------------------------------------------
// Cell edits

MapCellEditor TGridForm::CellEditor()
{
    // SS is dereferenced without a test, so callers must have made sure of a simulation. The
    // callback lets the editor report an edited cell, which is then painted at once instead of
    // redrawing the map.
    MapCellEditor editor(*SS, [this](const CompressedCell& Cl, int32_t Row, int32_t Col, int32_t Cat, bool Diked) {
        Renderer.DrawEditedCell(Cl, Row, Col, Cat, Diked);
    });
    // An editor is made for each mouse action, so it takes the boxes as they stand at that moment.
    // The dike modes come before the category, whose value then goes unused as a mode.
    editor.Mode = FillDikes ? CellEditMode::Dikes : FillNoDikes ? CellEditMode::NoDikes : CellEditMode::Category;
    editor.Cat = CategoryFromComboBox();
    editor.EightSided = CheckBox2.isChecked();
    return editor;
}

void TGridForm::TakeEdits(const MapCellEditor& Editor, const CellEditResult& Result)
{
    // The editor lives for one action only, so its flags are gathered here with "or": a later edit
    // without dike changes must not erase an earlier one.
    DikesChanged = DikesChanged || Editor.DikesChanged;
    NWIChanged = NWIChanged || Editor.NWIChanged;
    Image1->update();
    if (!Result.Refusal.empty()) ShowError(Result.Refusal);
}

void TGridForm::PenAt(int32_t Col, int32_t Row, bool Press)
{
    // The flag is cleared by the next press and by the release, so a refusal is shown once per
    // stroke and not at each move.
    if (strokeStopped_) return;
    MapCellEditor editor = CellEditor();
    const CellEditResult result = editor.DrawPen(Col, Row, PenWidthBox.currentIndex(), Press);
    // A refusal stops the stroke: the moves of the same stroke draw no more.
    if (!result.Refusal.empty()) strokeStopped_ = true;
    TakeEdits(editor, result);
}

void TGridForm::FillAt(int32_t Col, int32_t Row)
{
    // This also covers a missing simulation, which CellEditor could not stand.
    if (!InGrid(Col, Row)) return;
    MapCellEditor editor = CellEditor();
    CellEditResult result;
    {
        // The hourglass goes before a refusal is shown.
        const WaitCursor wait;
        // The order matters: the kept picture is loaded first to drop outlines and overlays, the
        // fill paints on it, and the result is saved as the new kept picture. Saving without the
        // load would make those lines permanent.
        Renderer.LoadBitstream();
        outlineBurned_ = false;
        result = editor.Fill(Col, Row);
        FILLCAT = editor.FILLCAT;
        Renderer.SaveBitstream();
    }
    TakeEdits(editor, result);
}

void TGridForm::FillPolyCells()
{
    Renderer.LoadBitstream();
    outlineBurned_ = false;
    Image1->update();
    // Fewer than three points enclose no area. The picture was restored before this test, so the
    // lines drawn so far disappear in this case too.
    if (PolyPoints.size() < 3) return;
    MapCellEditor editor = CellEditor();
    const CellEditResult result = editor.FillPolygon(PolyPoints);
    Renderer.SaveBitstream();
    TakeEdits(editor, result);
    // Overlays are drawn after SaveBitstream so that they don't become part of the kept picture.
    ShowEditItems();
}

// ---------------------------------------------------------------------------
// The mouse

void TGridForm::Image1MouseDown(Qt::MouseButton Button, bool Double, QPoint Pixel, QPoint Global)
{
    // A drawing under way lets events through, and a press handled in the middle of it would
    // change the picture being drawn.
    if (drawing_ > 0) return;
    Guarded([&] {
        // Panning is tested before the run panel, so the map can still be moved while that panel
        // is open; the editing tools below cannot be used then.
        if (PanMode()) {
            FLastDown = Global;
            Image1->setCursor(Qt::PointingHandCursor);
            return;
        }
        if (!RunPanel.isHidden() || !SS) return;
        // A right click or a double click finishes the current tool.
        const bool ending = Button == Qt::RightButton || Double;
        const int32_t col = CellOf(Pixel.x()), row = CellOf(Pixel.y());
        const TPoint cell{col, row};

        if (DrawingCells) {
            if (ending) {
                DoneDrawingButtonClick();
                return;
            }
            strokeStopped_ = false;
            PenAt(col, row, true);
            if (InGrid(col, row)) ShowPointerLabels(col, row);
            return;
        }
        if (FillingCells) {
            if (ending) {
                // Ending a fill clears only its flag and the title. The panel's other controls
                // stay until DoneDrawingButtonClick.
                FillingCells = false;
                MapTitle2.clear();
                return;
            }
            FillAt(col, row);
            if (InGrid(col, row)) ShowPointerLabels(col, row);
            return;
        }
        if (DefiningBoundary && PolyingCells) {
            // The first corner has no edge leading to it, so it only sets the anchor. The test
            // must come before the push below, which makes the list non-empty.
            XORPen(Pixel, !PolyPoints.empty());
            PolyPoints.push_back(cell);
            if (ending) {
                DefiningBoundary = false;
                ClearBand();
                // The fill runs before DoneDrawingButtonClick, whose ForgetOutline then finds
                // nothing burned and doesn't load the picture a second time.
                FillPolyCells();
                PolyingCells = false;
                DoneDrawingButtonClick();
                if (InGrid(col, row)) ShowPointerLabels(col, row);
            }
            return;
        }
        if (DefiningBoundary) {
            if (GettingDikeElevs) {
                if (DikeX1 < 0 && DikeY1 < 0) {
                    XORPen(Pixel, false);
                    DikeX1 = col;
                    DikeY1 = row;
                } else {
                    DikeX2 = col;
                    DikeY2 = row;
                    // Both flags go before the statistics are shown, so the square is complete and
                    // a further click starts no third corner.
                    DefiningBoundary = GettingDikeElevs = false;
                    ShowDikeStats();
                }
                return;
            }
            const int kind = InputBox.currentIndex();
            if (ending) {
                DefiningBoundary = false;
                ClearBand();
            }
            if (kind == EditKind::OutputSites) {
                // An output site is a box given by two clicks: the first sets the anchor for the
                // rectangle band, the second closes the box and leaves the mode without a right or
                // double click.
                if (!HasFirstCorner(*SS, EditIndex)) {
                    XORPen(Pixel, false);
                    AddBoundaryPoint(*SS, kind, EditIndex, cell);
                } else {
                    AddBoundaryPoint(*SS, kind, EditIndex, cell);
                    DefiningBoundary = false;
                    ClearBand();
                    ShowEditItems();
                }
            } else if (kind == EditKind::SubSites || kind == EditKind::FWFlows) {
                // The count is taken before the point is added. For the first point it is 0 and no
                // edge is drawn; from the second on, the edge from the previous point is kept.
                XORPen(Pixel, BoundaryPoints(*SS, kind, EditIndex) > 0);
                AddBoundaryPoint(*SS, kind, EditIndex, cell);
            }
            // The closing click's own cell is the last vertex of the outline shown.
            if (ending) ShowEditItems();
            return;
        }
        if (DefiningVector) {
            DrawMarker(Pixel);
            // The ending click adds no point to the path, unlike the closing click of a boundary.
            if (ending) {
                DefiningVector = false;
                ClearBand();
                ShowEditItems();
                return;
            }
            XORPen(Pixel, NextOriginX >= 0);
            if (EditIndex >= 0 && EditIndex < SS->NumFwFlows()) {
                // The point carries the previous origin in, -99 at the first click, and brings
                // back the origin for the next click, which is stored for the following call.
                TPoint next{NextOriginX, NextOriginY};
                AddChannelPoint(*SS->FWFlows[static_cast<size_t>(EditIndex)], next, cell);
                NextOriginX = next.X;
                NextOriginY = next.Y;
            }
            return;
        }
        const int tool = ToolBox1.currentIndex();
        if (Button == Qt::LeftButton && (tool == ProfileTool || tool == Graph3DTool)) {
            // The rectangle starts here, grows in DrawRect2 as the mouse moves and is handed over
            // by Image1MouseUp.
            DrawingRect = true;
            XORPen(Pixel, false);
        }
    });
}

void TGridForm::Image1MouseMove(Qt::MouseButtons Buttons, QPoint Pixel, QPoint Global)
{
    // While a run's passes work on the cells the pointer reads none of them:
    // the labels and the box wait for a step pause or the run's end. Nor does
    // a drawing under way (which lets events through) meet edits or overlays.
    if (EngineBusy() || drawing_ > 0) return;
    Guarded([&] {
        const int32_t col = CellOf(Pixel.x()), row = CellOf(Pixel.y());
        const int kind = InputBox.currentIndex();
        // This runs before the grid test because HoverInfrastructure also hides the box when
        // nothing is found, which must happen beyond the grid's edge as well.
        if (SS && (kind == EditKind::Roads || kind == EditKind::PointLayers))
            HoverInfrastructure(kind, Pixel, col, row);
        if (!InGrid(col, row)) return;
        ShowPointerLabels(col, row);
        const int tool = ToolBox1.currentIndex();
        // With an information tool the box is hidden at each move inside the grid and comes back
        // only if the move gets as far as DrawCellinfoBox below, so it doesn't linger beside a
        // band or during panning.
        if (ToolBox1.isHidden() || InfoTool(tool)) Memo1->hide();

        if (DefiningBoundary && GettingDikeElevs) {
            if (DikeX1 != -99) DrawBandTo(RubberBand::Shape::Rect, Pixel);
            return;
        }
        if (PanMode()) {
            if (Buttons & Qt::LeftButton) PanMap(Global);
            return;
        }
        const bool toolPanel = !ToolPanel.isHidden();
        if (!toolPanel && !PageControl1.isTabVisible(0)) return;
        const bool firstPage = PageControl1.currentIndex() == 0;
        if (DrawingCells) {
            // The buttons held during the move decide: the right one ends the pen, the left one
            // continues the stroke.
            if (Buttons & Qt::RightButton) {
                DrawingCells = false;
                MapTitle2.clear();
            } else if (Buttons & Qt::LeftButton) {
                PenAt(col, row, false);
            }
            return;
        }
        // Output sites on the first page are left out because they need a rectangle, drawn further
        // down, and not a line.
        if (DefiningBoundary && !(firstPage && kind == EditKind::OutputSites)) {
            // A line needs a point to start from. The polygon's points are kept in the form, a
            // boundary's in its item, so each is asked in its own way.
            const bool started = PolyingCells ? !PolyPoints.empty()
                                              : firstPage && (kind == EditKind::SubSites || kind == EditKind::FWFlows) &&
                                                    BoundaryPoints(*SS, kind, EditIndex) > 0;
            if (started) DrawBandTo(RubberBand::Shape::Line, Pixel);
            return;
        }
        if (kind == EditKind::FWFlows && DefiningVector && NextOriginX >= 0) {
            DrawBandTo(RubberBand::Shape::Line, Pixel);
            return;
        }
        if (kind == EditKind::OutputSites && DefiningBoundary) {
            if (HasFirstCorner(*SS, EditIndex)) DrawBandTo(RubberBand::Shape::Rect, Pixel);
            return;
        }
        if (toolPanel && InfoTool(tool)) {
            DrawCellinfoBox(Pixel, col, row, nullptr);
            return;
        }
        if (toolPanel && DrawingRect) DrawRect2(Pixel);
    });
}

void TGridForm::Image1MouseUp(Qt::MouseButton, QPoint Pixel)
{
    Guarded([&] {
        strokeStopped_ = false;
        if (PanMode()) {
            Image1->setCursor(Qt::ArrowCursor);
            return;
        }
        // The pen's cells went into the kept clean map as they were drawn.
        if (!RunPanel.isHidden() || !DrawingRect) return;
        DrawingRect = false;
        zX = Pixel.x();
        zY = Pixel.y();
        // The corners are passed in the order drawn, press first. After a drag to the left or
        // upwards the second is the smaller one.
        const TRectangle cells{CellOf(aX), CellOf(aY), CellOf(zX), CellOf(zY)};
        const bool graph3D = ToolBox1.currentIndex() == Graph3DTool;
        // The windows are reached through optional callbacks; an empty one leads to the message
        // instead of a call.
        const auto& open = graph3D ? Links.Graph3D : Links.ShowProfile;
        if (open)
            open(cells);
        else
            NotBuiltYet(graph3D ? "The 3D view" : "The elevation profile window");
        ClearBand();
    });
}

// ---------------------------------------------------------------------------
// Hover

void TGridForm::ShowPointerLabels(int32_t Col, int32_t Row)
{
    // SS must be set, which callers ensure through InGrid. The engine takes the row first, while
    // this method takes the column first.
    const PointerLabels labels = CellPointerLabels(*SS, Row, Col, DecimalPoint());
    xlabel2.setText(Q(labels.X));
    ylabel2.setText(Q(labels.Y));
    DepthLabel.setText(Q(labels.Elev));
    CategoryLabel.setText(Q(labels.Category));
}

void TGridForm::HoverInfrastructure(int Kind, QPoint Pixel, int32_t Col, int32_t Row)
{
    const int width = Renderer.Picture().width(), height = Renderer.Picture().height();
    // The lookups hold a layer and an item per pixel; both are checked, so a
    // lookup left from a layer since deleted finds nothing.
    const auto lookup = [&](const TLocs& locs, int x, int y) -> const InfLoc* {
        // Each coordinate is checked by itself, as the combined index can hide an error: in a
        // picture 100 pixels wide, x = -1 and y = 1 would give 99, the last pixel of the row
        // above.
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        const auto i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        if (i >= locs.size() || locs[i].Loc < 0) return nullptr;
        return &locs[i];
    };
    std::vector<std::string> lines;
    if (Kind == EditKind::PointLayers) {
        const auto point = [&](int x, int y) {
            const InfLoc* l = lookup(PointLocs, x, y);
            if (!l || l->Ind >= SS->NPointInf()) return false;
            const TPointInfrastructure& layer = *SS->PointInf[l->Ind];
            if (l->Loc >= layer.NPoints()) return false;
            lines = PointInfoLines(layer, layer.InfPointData[static_cast<size_t>(l->Loc)], DecimalPoint());
            return true;
        };
        // The pixel under the pointer goes first. Failing that, the 3 by 3 block around it is
        // searched row by row, which makes a small symbol easier to hit; the inner break and the
        // test on lines stop the search at the first point.
        if (!point(Pixel.x(), Pixel.y()))
            for (int dy = -1; dy <= 1 && lines.empty(); ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (point(Pixel.x() + dx, Pixel.y() + dy)) break;
    } else {
        const InfLoc* l = lookup(RoadLocs, Pixel.x(), Pixel.y());
        if (l && l->Ind < SS->NRoadInf()) {
            const TRoadInfrastructure& layer = *SS->RoadsInf[l->Ind];
            if (l->Loc < layer.NRoads())
                lines = RoadInfoLines(layer, layer.RoadData[static_cast<size_t>(l->Loc)], Col, Row, DecimalPoint());
        }
    }
    if (lines.empty())
        Memo1->hide();
    else
        DrawCellinfoBox(Pixel, Col, Row, &lines);
}

void TGridForm::DrawCellinfoBox(QPoint Pixel, int32_t Col, int32_t Row, const std::vector<std::string>* Lines)
{
    const int tool = ToolBox1.currentIndex();
    // A null Lines means that the text is chosen by the current tool. Each kind of text has its
    // own box height.
    const int height = Lines ? 100 : tool == CellAttributes ? 150 : 320;
    Memo1->show();
    Memo1->raise();
    Memo1->resize(Memo1->width(), height);
    // Mapping to the viewport takes the scroll position into account, and the offset of 5 keeps
    // the box's corner off the pointer.
    QPoint at = Image1->mapTo(ScrollBox1.viewport(), Pixel) + QPoint(5, 5);
    // Near the edges the box opens above or to the left of the pointer.
    const QSize room = ScrollBox1.viewport()->size();
    // In a viewport 400 high, a box of 150 placed at 305 would reach 455, so it moves up to 155.
    if (at.y() + height > room.height()) at.ry() -= height;
    if (at.x() + Memo1->width() > room.width()) at.rx() -= Memo1->width();
    // An unchanged position means that the text is already right, so the lines aren't built again.
    // The box was shown above, as it may have been hidden since.
    if (at == Memo1->pos()) return;
    Memo1->move(at);
    ++InfoBoxFills;
    if (Lines) {
        Memo1->setPlainText(Joined(*Lines));
    } else if (tool == CellAttributes) {
        Memo1->setPlainText(Joined(CellAttributeLines(*SS, Row, Col, DecimalPoint())));
    } else if (tool == SubSiteAttributes) {
        Memo1->setPlainText(Joined(SubSiteAttributeLines(*SS, Row, Col, DecimalPoint())));
    } else {
        const TQUELM_Simulation& sim = *SS;
        // The function stays empty when no river kilometre callback is installed. It captures by
        // reference, which holds because it is used only within this branch.
        RiverKmFn riverKM;
        if (Passes.RiverKM)
            riverKM = [&](int32_t r, int32_t c, int32_t f) { return Passes.RiverKM(sim, r, c, f); };
        Memo1->setPlainText(Joined(SalinityInfoLines(sim, Row, Col, riverKM, DecimalPoint())));
    }
    repaint();
}

// The pointer is beside the picture here, so the values of the last cell no longer apply.
void TGridForm::ScrollBox1MouseMove()
{
    for (QLabel* l : {&xlabel2, &ylabel2, &DepthLabel, &CategoryLabel}) l->clear();
    Memo1->hide();
}

// A box under the pointer would cover the map, so moving onto it hides it. The position (0, 0) is
// ignored.
void TGridForm::Memo1MouseMove(QPoint Pos)
{
    if (Pos != QPoint(0, 0)) Memo1->hide();
}

void TGridForm::mouseMoveEvent(QMouseEvent* event)
{
    ScrollBox1MouseMove();
    QDialog::mouseMoveEvent(event);
}

bool TGridForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (watched == ScrollBox1.viewport()) {
            ScrollBox1MouseMove();
        } else if (watched == Memo1 || watched == Memo1->viewport()) {
            const auto* w = static_cast<QWidget*>(watched);
            // Events of the box's inner viewport have their own origin, so the position is
            // converted to the box's coordinates before it is compared with (0, 0).
            Memo1MouseMove(w->mapTo(Memo1, move->position().toPoint()));
        }
    }
    // The filter only watches: the event goes on to its usual handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace quelm

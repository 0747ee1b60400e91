/*
 * Shows a simulation's cells as a picture and turns clicks into redraws, overlays, calculations
 * and raster exports. ShowMap draws for a run and, with QA_Tools set, waits in StepPause for a
 * modal result; EditAttributes draws and then blocks until the window closes. Both go through
 * DrawEntireMap, whose row callback can process events, so a click or a close may arrive in
 * mid-drawing; drawing_, abandonDrawing_ and disposePending_ keep such calls from nesting or from
 * freeing the cells too early. SS and ThisSite point at a simulation the window does not own, and
 * Release makes it forget them.
 */
#include "map/grid_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/compressed_cell.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "map/grid_form_helpers.h"
#include "map/legend_form.h"
#include "map/picture_files.h"
#include "map/picture_legends.h"
#include "map/run_map_display.h"
#include "shell/file_chooser.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

using namespace grid_form_detail;

constexpr int MapHelpContext = 1002;
constexpr int FixedModes = 15;  // display modes 0..14; 15 "Probability SAV" only when added

// The position of a name is the mode number: GraphBox.currentIndex() goes to the renderer as it
// is, so "Elevations" is mode 1 and "Connectivity" mode 13. Moving a name would show one mode
// under the title of another.
const char* const ModeNames[FixedModes] = {
    "QUELM Map",    "Elevations",  "Salinity MLLW",  "Salinity MTL",     "Salinity MHHW",
    "Salinity 30D", "Accretion",   "Subsidence",     "MTL NAVD88",       "Wave Erosion",
    "Marsh Erosion ", "Beach Erosion", "Simplified Categ", "Connectivity", "Inundation Freq.",
};
// The order is shared with the factors in ZoomItemOf and the cases in ZF_From_Screen; the three
// have to change together.
const QStringList ZoomItems{"12.5%", "25%", "50%", "100%", "200%"};

// The zoom box item of a zoom factor; -1 for the factors that have none (3, 4).
int ZoomItemOf(double zoom)
{
    // The factors are powers of two, which a double holds exactly, so comparing them with == is
    // reliable here. A zoom of 0.25 gives item 1.
    constexpr std::array<double, 5> factors{0.125, 0.25, 0.5, 1, 2};
    for (size_t i = 0; i < factors.size(); ++i)
        if (zoom == factors[i]) return static_cast<int>(i);
    return -1;
}

// Lays the controls of a page out in rows, left to right.
void LayOutRows(QWidget& page, std::initializer_list<std::initializer_list<QWidget*>> rows)
{
    auto* column = new QVBoxLayout(&page);
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        // Adding a widget to a layout inside the page also makes it a child of the page. The
        // stretch after the last one takes the spare width, so the controls stay together on the
        // left.
        for (QWidget* w : row) line->addWidget(w);
        line->addStretch();
        column->addLayout(line);
    }
    // Takes the spare height, so that the rows stay at the top of a tall page.
    column->addStretch();
}

// Remembers the progress window's year, sea-level and protection labels and
// gives them back their visibility at the end.
class ProgressLabelsKept {
public:
    ProgressLabelsKept()
        : year_(ProgForm().YearLabel.Visible),
          slr_(ProgForm().SLRLabel.Visible),
          prot_(ProgForm().ProtectionLabel.Visible)
    {
    }
    // Nothing comes back unless this is called; DrawEntireMap does so only for a drawing that
    // showed progress, the case in which it hid the labels.
    void Restore() const
    {
        ProgForm().YearLabel.Visible = year_;
        ProgForm().SLRLabel.Visible = slr_;
        ProgForm().ProtectionLabel.Visible = prot_;
    }

private:
    bool year_, slr_, prot_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The picture control

TMapImage::TMapImage(const MapRenderer& renderer, TGridForm* form, QWidget* parent)
    : QWidget(parent), renderer_(renderer), form_(form)
{
    setObjectName("Image1");
    // Qt does not clear the background of an opaque widget. paintEvent therefore has to cover the
    // whole exposed area, which it does with the picture or, while there is none, with white.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pointer's cell is shown while it moves, with no button held too.
    setMouseTracking(true);
}

void TMapImage::FitPicture()
{
    // The widget is exactly as large as the picture, so a mouse position in it is a picture pixel
    // and needs no conversion. It has to be called again whenever the picture's size changes; a
    // null picture leaves one pixel.
    const QSize size = renderer_.Picture().isNull() ? QSize(1, 1) : renderer_.Picture().size();
    setFixedSize(size);
}

namespace {

// The pixels a band covers, with room for its pen.
QRect BandArea(const RubberBand& b)
{
    if (b.Kind == RubberBand::Shape::None) return {};
    // The two points may come in either order, and normalized turns a drag up or to the left into
    // a proper rectangle. From (4, 8) to (10, 20) the area runs from (2, 6) to (12, 22); without
    // the margin the edge of an old line could stay on the screen.
    return QRect(b.From, b.To).normalized().adjusted(-2, -2, 2, 2);
}

}  // namespace

void TMapImage::SetBand(const RubberBand& Band)
{
    // The old area is taken before band_ changes, because both areas need repainting: the old one
    // to wipe the former band, the new one to show the next. With no band before or after, the
    // union is empty and nothing is repainted.
    const QRect old = BandArea(band_);
    band_ = Band;
    update(old.united(BandArea(band_)));
}

void TMapImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QImage& picture = renderer_.Picture();
    if (picture.isNull()) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // Copies just the exposed part, pixel for pixel. The band is painted afterwards onto the
    // widget alone, so the picture itself never contains it.
    painter.drawImage(event->rect(), picture, event->rect());
    if (band_.Kind == RubberBand::Shape::None) return;
    // Exclusive-or with white inverts the pixel below, which keeps the band visible on dark and
    // light colours alike: 204060 turns into DFBF9F, black into white. The fresh copy above means
    // a band is never applied twice to the same pixels.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    if (band_.Kind == RubberBand::Shape::Line)
        painter.drawLine(band_.From, band_.To);
    else
        painter.drawRect(QRect(band_.From, band_.To).normalized());
}

void TMapImage::mousePressEvent(QMouseEvent* event)
{
    // The first position is in picture pixels and the second in screen coordinates; the flag tells
    // the form that this is a single press.
    form_->Image1MouseDown(event->button(), false, event->position().toPoint(), event->globalPosition().toPoint());
}

void TMapImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press of a quick pair of clicks. Passing it on as
    // a press with the flag set keeps that click from being lost.
    form_->Image1MouseDown(event->button(), true, event->position().toPoint(), event->globalPosition().toPoint());
}

void TMapImage::mouseMoveEvent(QMouseEvent* event)
{
    // Uses buttons(), the set held down, because button() is empty for a move event.
    form_->Image1MouseMove(event->buttons(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TMapImage::mouseReleaseEvent(QMouseEvent* event)
{
    form_->Image1MouseUp(event->button(), event->position().toPoint());
}

// ---------------------------------------------------------------------------
// Creation

TGridForm::TGridForm(QWidget* parent)
    : QDialog(parent),
      display_(std::make_unique<TGridRunDisplay>(*this)),
      mirror_(&ProgressLabel, &YearLabel, &SLRLabel, &ProtectionLabel, &Gauge1, this)
{
    setObjectName("GridForm");
    setWindowTitle("QUELM Map");
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    setStyleSheet("QDialog#GridForm { background: #c0c0c0; }");
    // CalculateConnect, CalculateInundFreq and GraphBoxChange reach the engine through these
    // functions and not directly, so they must be set before any of those runs.
    Passes.Connectivity = [](TQUELM_Simulation& s) { return s.Calc_Inund_Connectivity(); };
    Passes.InundFreq = [](TQUELM_Simulation& s) { return s.Calc_Inund_Freq(); };
    Passes.ProbSAV = [](TQUELM_Simulation& s) { return s.CalculateProbSAV(true); };
    // RiverKM also hands back a distance through its last argument; it is dropped here, and the
    // caller gets the return value alone.
    Passes.RiverKM = [](const TQUELM_Simulation& s, int32_t Row, int32_t Col, int32_t FWNum) {
        double distanceToChannel = 0;
        return s.RiverKM(Row, Col, FWNum, distanceToChannel);
    };
    BuildControls();

    // FormCreate.
    SS = nullptr;
    SlpFileN.clear();
    ZoomFactor = 1;
    // Item 3 is "100%", which agrees with the factor of 1 set above. Setting an index in code does
    // not emit activated, so none of this starts a redraw.
    ZoomBox.setCurrentIndex(3);
    Zoombox2.setCurrentIndex(3);
    ZoomBox3.setCurrentIndex(3);
    GraphBox.setCurrentIndex(0);
    DefiningBoundary = DefiningVector = DrawingCells = FillingCells = false;
    DikesChanged = NWIChanged = Updating = false;
    for (QLabel* l : {&xlabel2, &ylabel2, &DepthLabel, &CategoryLabel}) l->clear();
}

TGridForm::~TGridForm()
{
    // mirror_ was given pointers to the labels and the gauge, so it has to let go of them while
    // they still exist.
    mirror_.Detach();
    // The pages go one by one as the window's members do, each a page change
    // that must not reach the tools of a window half gone.
    disconnect(&PageControl1, nullptr, this, nullptr);
}

RunDisplay& TGridForm::Display() { return *display_; }

void TGridForm::NotBuiltYet(const std::string& what)
{
    Messages().Show(MsgKind::Information, what + " is not part of this version of QUELM yet.");
}

QComboBox* TGridForm::ZoomBoxes(int i) { return i == 0 ? &ZoomBox : i == 1 ? &Zoombox2 : &ZoomBox3; }

// Creates the window in one pass: names and texts first, then the layouts, then the signal
// connections. The connections come last on purpose of order, since setting the page, the check
// boxes and the items above them would otherwise already call handlers such as TabChangeClick and
// PanCheckBoxClick on a window half built.
void TGridForm::BuildControls()
{
    auto named = [](QWidget& w, const char* name) { w.setObjectName(name); };
    auto button = [&](QPushButton& b, const char* name, const char* caption) {
        named(b, name);
        b.setText(caption);
        // Enter in a box must not press a button of the window.
        b.setAutoDefault(false);
    };
    auto helpButton = [&](QPushButton& b, const char* name) {
        button(b, name, "?");
        b.setToolTip("Context Sensitive Help");
        b.setFixedWidth(32);
    };
    auto later = [this](QAbstractButton& b, std::string what) {
        connect(&b, &QAbstractButton::clicked, this, [this, what] { NotBuiltYet(what); });
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    // The run panel across the top.
    named(RunPanel, "RunPanel");
    RunPanel.setFrameShape(QFrame::StyledPanel);
    named(ProgressLabel, "ProgressLabel");
    ProgressLabel.setText("Progress Label:");
    named(YearLabel, "YearLabel");
    YearLabel.setText("-");
    named(SLRLabel, "SLRLabel");
    SLRLabel.setText("-");
    named(ProtectionLabel, "ProtectionLabel");
    ProtectionLabel.setText("-");
    named(Gauge1, "Gauge1");
    Gauge1.setRange(0, 100);
    button(Button1, "Button1", "Halt Execution");
    auto* run = new QHBoxLayout(&RunPanel);
    for (QWidget* w : std::initializer_list<QWidget*>{&ProgressLabel, &YearLabel, &SLRLabel, &ProtectionLabel})
        run->addWidget(w);
    // The stretch factor of 1 gives the gauge the width that the labels and the button leave over.
    run->addWidget(&Gauge1, 1);
    run->addWidget(&Button1);
    RunPanel.hide();
    outer->addWidget(&RunPanel);

    named(PageControl1, "PageControl1");
    named(SubsiteSheet, "SubsiteSheet");
    named(AnalysisSheet, "AnalysisSheet");
    named(TabSheet1, "TabSheet1");
    named(KAVUtilitiesSheet, "KAVUtilitiesSheet");
    // The tab numbers follow this order: 0 subsites, 1 analysis, 2 cells, 3 utilities. SetRunMode,
    // SetEditMode and ZoomBoxChange use the bare numbers, so a new page in the middle would break
    // them.
    PageControl1.addTab(&SubsiteSheet, "Edit Input or Output Subsites");
    PageControl1.addTab(&AnalysisSheet, "Analysis Tools");
    PageControl1.addTab(&TabSheet1, "Edit Cells");
    PageControl1.addTab(&KAVUtilitiesSheet, "KAV UtilitiesSheet");
    PageControl1.setCurrentIndex(1);
    outer->addWidget(&PageControl1);

    // ---- "Analysis Tools"
    named(GraphLabel, "GraphLabel");
    GraphLabel.setText("Map Type");
    named(GraphBox, "GraphBox");
    for (const char* m : ModeNames) GraphBox.addItem(m);
    GraphBox.setMaxVisibleItems(FixedModes);
    GraphLabel.setBuddy(&GraphBox);
    named(ZoomLabel, "ZoomLabel");
    ZoomLabel.setText("Zoom");
    named(ZoomBox, "ZoomBox");
    ZoomBox.addItems(ZoomItems);
    ZoomLabel.setBuddy(&ZoomBox);
    named(DotSizeLabel, "DotSizeLabel");
    DotSizeLabel.setText("Dot Size");
    named(DotSizeBox, "DotSizeBox");
    DotSizeBox.addItems({"1", "2", "3", "4", "5"});
    // Index 2 is the size "3". DrawEntireMap hands the renderer the index, from 0 to 4, and not
    // the size shown. The box stays hidden until GraphBoxChange meets one of the erosion modes.
    DotSizeBox.setCurrentIndex(2);
    DotSizeLabel.hide();
    DotSizeBox.hide();
    button(ViewLegButt, "ViewLegButt", "Legend");
    helpButton(HelpButton, "HelpButton");
    named(ShowDikes, "ShowDikes");
    ShowDikes.setText("Show Dikes");
    named(ROSPanel, "ROSPanel");
    named(ROSLabel, "ROSLabel");
    ROSLabel.setText("Raster Output Shown = none");
    button(ROSButton, "ROSButton", "Toggle ROS");
    auto* ros = new QHBoxLayout(&ROSPanel);
    ros->addWidget(&ROSLabel);
    ros->addWidget(&ROSButton);
    ROSPanel.hide();
    button(SalAnalysis2, "SalAnalysis2", "Salinity Analysis");
    button(ElevationButton, "ElevationButton", "Elevation Analysis");
    named(MapTitle, "MapTitle");
    MapTitle.setStyleSheet("font-weight: bold; font-size: 12pt;");
    MapTitle.hide();
    button(NextStepButton, "NextStepButton", "NEXT STEP");
    button(StopPausingButton, "StopPausingButton", "STOP PAUSING");
    button(HaltButton, "HaltButton", "STOP RUN");
    named(ToolPanel, "ToolPanel");
    named(StatLabel, "StatLabel");
    named(ToolBox1, "ToolBox1");
    ToolBox1.addItems({"Profile Tool", "3D Graphing", "Cell Attributes", "SubSite Attributes", "Salinity Info"});
    ToolBox1.setCurrentIndex(1);
    ToolBox1.setEnabled(false);
    named(PanCheckBox, "PanCheckBox");
    PanCheckBox.setText("Pan Image");
    PanCheckBox.setChecked(true);
    auto* tools = new QHBoxLayout(&ToolPanel);
    tools->addWidget(&ToolBox1);
    tools->addWidget(&PanCheckBox);
    tools->addWidget(&StatLabel);
    named(ErodePanel, "ErodePanel");
    button(EditAlpha, "EditAlpha", "Edit Alpha");
    button(CalcWaveErosion, "CalcWaveErosion", "Calculate Wave Erosion");
    button(EditWinds, "EditWinds", "Edit Winds");
    auto* erode = new QHBoxLayout(&ErodePanel);
    erode->addWidget(&EditAlpha);
    erode->addWidget(&CalcWaveErosion);
    erode->addWidget(&EditWinds);
    ErodePanel.hide();
    button(CopyClip1, "CopyClip1", "Copy to Clipboard");
    button(CopyClip2, "CopyClip2", "Copy to Clipboard");
    button(CopyClip3, "CopyClip3", "Copy to Clipboard");
    button(SaveSim1, "SaveSim1", "Save Simulation");
    button(SaveSim2, "SaveSim2", "Save Simulation");
    button(SaveSim3, "SaveSim3", "Save Simulation");
    button(SaveAs1, "SaveAs1", "Save As ...");
    button(SaveAs2, "SaveAs2", "Save As ...");
    button(SaveAs3, "SaveAs3", "Save As ...");

    LayOutRows(AnalysisSheet, {{&GraphLabel, &GraphBox, &ZoomLabel, &ZoomBox, &DotSizeLabel, &DotSizeBox, &ViewLegButt,
                                 &ShowDikes, &HelpButton, &SalAnalysis2, &ElevationButton},
                                {&ROSPanel, &ToolPanel, &ErodePanel, &CopyClip2, &SaveSim2, &SaveAs2},
                                // The pause's buttons come before its title, so that
                                // they keep their places whatever the title's length.
                                {&NextStepButton, &StopPausingButton, &HaltButton, &MapTitle}});

    // ---- "Edit Input or Output Subsites"
    named(InputBox, "InputBox");
    // The position is the kind of item that UpdateEditBox, DefEstClick, ShowEditItems and
    // FWExtentOnlyClick switch on: 0 and 1 for subsites, 2 for fresh-water flows, 3 for roads and
    // 4 for infrastructure points.
    InputBox.addItems({"Input Subsites", "Output Subsites", "Fresh-Water Flows", "Roads Layer", "Infrastructure Layer"});
    InputBox.setCurrentIndex(0);
    named(EditBox, "EditBox");
    named(EstNameCapt, "EstNameCapt");
    EstNameCapt.setText("Sub-site:");
    named(NameEdit, "NameEdit");
    button(AddEst, "AddEst", "Add");
    button(DeleteEst, "DeleteEst", "Delete");
    named(ShowSel, "ShowSel");
    ShowSel.setText("Show Selected");
    named(ShowCells, "ShowCells");
    ShowCells.setText("Highlight Cells");
    named(ShowAll, "ShowAll");
    ShowAll.setText("Show All");
    ShowAll.setChecked(true);
    button(DefineBound, "DefineBound", "Define Boundary");
    button(DefineVector, "DefineVector", "Define Origin, Mouth");
    named(BoundaryWarning, "BoundaryWarning");
    BoundaryWarning.setText("NO BOUNDARY DEFINED");
    BoundaryWarning.setStyleSheet("color: red;");
    BoundaryWarning.hide();
    named(PointWarning, "PointWarning");
    PointWarning.setText("NO ORIGIN / MOUTH DEFINED");
    PointWarning.setStyleSheet("color: red;");
    PointWarning.hide();
    button(SubsiteParmButt, "SubsiteParmButt", "Subsite Parameters");
    SubsiteParmButt.hide();
    button(ImportShp, "ImportShp", "Import Shapefile");
    ImportShp.hide();
    named(InfDotSizeBox, "InfDotSizeBox");
    InfDotSizeBox.addItems({"1", "2", "3", "4", "5"});
    InfDotSizeBox.setCurrentIndex(2);
    named(Zoombox2, "Zoombox2");
    Zoombox2.addItems(ZoomItems);
    button(FWFlowButton, "FWFlowButton", "F.W. Flow Parameters");
    FWFlowButton.hide();
    named(FWExtentOnly, "FWExtentOnly");
    FWExtentOnly.setText("F.W. Extent Only");
    button(CalcInundation, "CalcInundation", "Calculate Inundation");
    CalcInundation.hide();
    helpButton(helpFileAttrib, "helpFileAttrib");
    named(OmitT030, "OmitT030");
    OmitT030.setText("Omit T0 30");
    OmitT030.hide();

    LayOutRows(SubsiteSheet, {{&InputBox, &EditBox, &EstNameCapt, &NameEdit, &AddEst, &DeleteEst, &Zoombox2,
                                &helpFileAttrib},
                               {&ShowSel, &ShowCells, &ShowAll, &DefineBound, &DefineVector, &BoundaryWarning,
                                &PointWarning},
                               {&SubsiteParmButt, &FWFlowButton, &FWExtentOnly, &CalcInundation, &ImportShp,
                                &InfDotSizeBox, &OmitT030, &CopyClip1, &SaveSim1, &SaveAs1}});

    // ---- "Edit Cells"
    button(DrawCellsButt, "DrawCellsButt", "Draw Cells");
    button(FillCellsButt, "FillCellsButt", "Fill Cells");
    named(CheckBox2, "CheckBox2");
    CheckBox2.setText("(8-sided fill)");
    button(PolyCells, "PolyCells", "Fill Polygon With Cells");
    named(PenWidthLabel, "PenWidthLabel");
    PenWidthLabel.setText("Pen Width");
    named(PenWidthBox, "PenWidthBox");
    PenWidthBox.addItems({"1", "2", "3", "4", "5"});
    PenWidthBox.setEnabled(false);
    named(CategoryBox, "CategoryBox");
    CategoryBox.setEnabled(false);
    named(FillDikesBox, "FillDikesBox");
    FillDikesBox.setText("Draw / Fill Dikes");
    FillDikesBox.setEnabled(false);
    named(FillNoDikesBox, "FillNoDikesBox");
    FillNoDikesBox.setText("Draw / Fill \"No Dikes\"");
    FillNoDikesBox.setEnabled(false);
    button(DoneDrawingButton, "DoneDrawingButton", "Done Drawing");
    DoneDrawingButton.hide();
    named(MapTitle2, "MapTitle2");
    MapTitle2.hide();
    button(FillDryLandButton, "FillDryLandButton", "\"Blank\" to \"Dry Land\"");
    button(MangtoTransButton, "MangtoTransButton", "Mangrove to Transitional");
    named(ZEPHLabel, "ZEPHLabel");
    ZEPHLabel.setText("ZEPH Processing Procedures ");
    button(LoadSHPButton, "LoadSHPButton", "Load Shapefile for Processing");
    button(ExtractDataShpButton, "ExtractDataShpButton", "Extract Unc. Data using Shapefile");
    ExtractDataShpButton.setEnabled(false);
    named(ZoomBox3, "ZoomBox3");
    ZoomBox3.addItems(ZoomItems);
    named(ShowDikes2, "ShowDikes2");
    ShowDikes2.setText("Show Dikes");
    helpButton(BitBtn3, "BitBtn3");

    LayOutRows(TabSheet1, {{&DrawCellsButt, &FillCellsButt, &CheckBox2, &PolyCells, &PenWidthLabel, &PenWidthBox,
                             &CategoryBox, &DoneDrawingButton, &ZoomBox3, &ShowDikes2, &BitBtn3},
                            {&FillDikesBox, &FillNoDikesBox, &MapTitle2, &FillDryLandButton, &MangtoTransButton},
                            {&ZEPHLabel, &LoadSHPButton, &ExtractDataShpButton, &CopyClip3, &SaveSim3, &SaveAs3}});

    // ---- "KAV UtilitiesSheet"
    named(KAVPanel, "KAVPanel");
    KAVPanel.setText("KAV Internal Tools Only; Not for Distribution");
    button(SaveSubsitesButton, "SaveSubsitesButton", "Save subsites raster");
    button(SaveWetlandRaster, "SaveWetlandRaster", "Save wetland raster");
    button(SaveElevationRaster, "SaveElevationRaster", "Save elevation raster (MTL)");
    button(SaveInundationRaster, "SaveInundationRaster", "Save inundation raster");
    button(SaveMHHWMLLW, "SaveMHHWMLLW", "Save D MHHW, MLLW");
    button(CombineDikesButton, "CombineDikesButton", "Combine Dikes");
    button(Button2, "Button2", "Draw Buffer Subsite");
    button(DrawDikeSquare, "DrawDikeSquare", "DrawDikeSquare");
    LayOutRows(KAVUtilitiesSheet, {{&KAVPanel},
                                    {&SaveSubsitesButton, &SaveWetlandRaster, &SaveElevationRaster,
                                     &SaveInundationRaster, &SaveMHHWMLLW},
                                    {&CombineDikesButton, &Button2, &DrawDikeSquare}});

    // ---- Read-outs and the picture
    auto* readouts = new QHBoxLayout;
    for (auto [label, name] : {std::pair{&xlabel2, "xlabel2"}, std::pair{&ylabel2, "ylabel2"},
                               std::pair{&DepthLabel, "DepthLabel"}, std::pair{&CategoryLabel, "CategoryLabel"}}) {
        named(*label, name);
        label->setStyleSheet("color: white; font-family: Arial; font-size: 12px;");
        readouts->addWidget(label);
    }
    readouts->addStretch();
    outer->addLayout(readouts);

    named(ScrollBox1, "ScrollBox1");
    Image1 = new TMapImage(Renderer, this, nullptr);
    Image1->FitPicture();
    // The scroll box takes ownership of the picture control, which was therefore created without a
    // parent.
    ScrollBox1.setWidget(Image1);
    // The control must keep the size FitPicture gives it; stretched to the scroll box, it would no
    // longer match the picture pixel for pixel.
    ScrollBox1.setWidgetResizable(false);
    ScrollBox1.setBackgroundRole(QPalette::Dark);
    // Mouse tracking is not inherited from a parent, so each widget that should report moves
    // without a button held has to ask for it. The same holds for the viewport of Memo1 below.
    ScrollBox1.viewport()->setMouseTracking(true);
    ScrollBox1.viewport()->installEventFilter(this);
    setMouseTracking(true);
    // The box floats over the visible part of the map, not over the picture.
    Memo1 = new QPlainTextEdit(ScrollBox1.viewport());
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setPlainText("Memo1");
    Memo1->setFrameShape(QFrame::Box);
    Memo1->setCursor(Qt::ArrowCursor);
    // The viewport of a text edit has a cursor of its own, a text beam, so setting the cursor on
    // the edit alone would not show over its text.
    Memo1->viewport()->setCursor(Qt::ArrowCursor);
    Memo1->resize(257, 257);
    Memo1->setMouseTracking(true);
    Memo1->viewport()->setMouseTracking(true);
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    Memo1->hide();
    outer->addWidget(&ScrollBox1, 1);

    // ---- Handlers
    // A command that fails (a cell store that no longer holds the map, a
    // computation's error) tells the user and leaves the window as it is.
    auto guarded = [this](std::function<void()> command) {
        // Returns a new function that keeps its own copy of the command, since the click comes
        // long after BuildControls has ended. The catch is needed because an exception must not
        // travel through Qt's event dispatch.
        return [this, command] {
            try {
                command();
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        };
    };
    // The boxes act on the user's choice only: the program sets their items
    // itself without redrawing.
    connect(&GraphBox, &QComboBox::activated, this, guarded([this] { GraphBoxChange(); }));
    // The dot sizes go the same way as a mode change, because new dots need the whole map drawn
    // again.
    connect(&DotSizeBox, &QComboBox::activated, this, guarded([this] { GraphBoxChange(); }));
    connect(&InfDotSizeBox, &QComboBox::activated, this, guarded([this] { GraphBoxChange(); }));
    for (QComboBox* box : {&ZoomBox, &Zoombox2, &ZoomBox3})
        connect(box, &QComboBox::activated, this, guarded([this, box] { ZoomBoxChange(box); }));
    // Both "Show Dikes" boxes act on every change of their state, the
    // program's own included: DontDraw keeps those quiet.
    connect(&ShowDikes, &QCheckBox::toggled, this, guarded([this] { ShowDikesClick(&ShowDikes); }));
    connect(&ShowDikes2, &QCheckBox::toggled, this, guarded([this] { ShowDikesClick(&ShowDikes2); }));
    connect(&ViewLegButt, &QPushButton::clicked, this, guarded([this] { ViewLegButtClick(); }));
    connect(&HaltButton, &QPushButton::clicked, this, [this] { HaltButtonClick(); });
    connect(&NextStepButton, &QPushButton::clicked, this, [this] { NextStepButtonClick(); });
    connect(&StopPausingButton, &QPushButton::clicked, this, [this] { StopPausingButtonClick(); });
    connect(&Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    for (QPushButton* b : {&HelpButton, &helpFileAttrib, &BitBtn3})
        connect(b, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(&CalcWaveErosion, &QPushButton::clicked, this, guarded([this] { CalcWaveErosionClick(); }));
    // Listens to clicked and not to toggled, so that ShowEditItems can set the box to a flow's
    // value without writing it back to the flow.
    connect(&FWExtentOnly, &QCheckBox::clicked, this, [this] { FWExtentOnlyClick(); });
    connect(&InputBox, &QComboBox::activated, this, [this] { DefEstClick(); });
    // The item number is kept in EditIndex, which the overlays read to find the selected item; a
    // negative index becomes 0.
    connect(&EditBox, &QComboBox::activated, this, [this](int index) {
        EditIndex = std::max(index, 0);
        ShowEditItems();
    });
    for (QRadioButton* r : {&ShowSel, &ShowCells, &ShowAll})
        connect(r, &QRadioButton::clicked, this, [this] { ShowEditItems(); });

    // The cell and boundary tools.
    connect(&DrawCellsButt, &QPushButton::clicked, this, guarded([this] { DrawCellsButtClick(); }));
    connect(&FillCellsButt, &QPushButton::clicked, this, guarded([this] { FillCellsButtClick(); }));
    connect(&PolyCells, &QPushButton::clicked, this, guarded([this] { PolyCellsClick(); }));
    connect(&DoneDrawingButton, &QPushButton::clicked, this, guarded([this] { DoneDrawingButtonClick(); }));
    connect(&FillDikesBox, &QCheckBox::clicked, this, [this] { FillDikesBoxClick(); });
    connect(&FillNoDikesBox, &QCheckBox::clicked, this, [this] { FillNoDikesBoxClick(); });
    // Listens to toggled, so a change made by the program calls the handler as well.
    connect(&PanCheckBox, &QCheckBox::toggled, this, [this] { PanCheckBoxClick(); });
    connect(&PageControl1, &QTabWidget::currentChanged, this, guarded([this] { TabChangeClick(); }));
    connect(&DefineBound, &QPushButton::clicked, this, guarded([this] { DefineBoundClick(); }));
    connect(&DefineVector, &QPushButton::clicked, this, guarded([this] { DefineVectorClick(); }));
    connect(&DrawDikeSquare, &QPushButton::clicked, this, guarded([this] { DrawDikeSquareClick(); }));

    // The items of the first page.
    connect(&AddEst, &QPushButton::clicked, this, guarded([this] { AddEstClick(); }));
    connect(&DeleteEst, &QPushButton::clicked, this, guarded([this] { DeleteEstClick(); }));
    // textChanged is also emitted when the program sets the text. UpdateEditBox and ShowEditItems
    // raise Updating around their setText to mark that case.
    connect(&NameEdit, &QLineEdit::textChanged, this, guarded([this] { NameEditChange(); }));
    connect(&NameEdit, &QLineEdit::editingFinished, this, guarded([this] { NameEditExit(); }));
    // The three pages have their own copies of these buttons, which share one handler: false for a
    // plain save, true for "Save As ...".
    for (QPushButton* b : {&SaveSim1, &SaveSim2, &SaveSim3})
        connect(b, &QPushButton::clicked, this, guarded([this] { MapSaveSimulationButtonClick(false); }));
    for (QPushButton* b : {&SaveAs1, &SaveAs2, &SaveAs3})
        connect(b, &QPushButton::clicked, this, guarded([this] { MapSaveSimulationButtonClick(true); }));
    connect(&ROSButton, &QPushButton::clicked, this, guarded([this] { ROSButtonClick(); }));
    connect(&SubsiteParmButt, &QPushButton::clicked, this, guarded([this] { SubsiteParmButtClick(); }));
    connect(&EditWinds, &QPushButton::clicked, this, guarded([this] { EditWindsClick(); }));
    connect(&ElevationButton, &QPushButton::clicked, this, guarded([this] { ElevationButtonClick(); }));
    connect(&FWFlowButton, &QPushButton::clicked, this, guarded([this] { FWFlowButtonClick(); }));
    connect(&SalAnalysis2, &QPushButton::clicked, this, guarded([this] { SalAnalysis2Click(); }));

    // The imports.
    connect(&ImportShp, &QPushButton::clicked, this, guarded([this] { ImportShpClick(); }));
    connect(&LoadSHPButton, &QPushButton::clicked, this, guarded([this] { LoadSHPButtonClick(); }));
    connect(&ExtractDataShpButton, &QPushButton::clicked, this, guarded([this] { ExtractDataShpButtonClick(); }));

    // The dike and category tools.
    connect(&CombineDikesButton, &QPushButton::clicked, this, guarded([this] { CombineDikes(); }));
    connect(&Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(&FillDryLandButton, &QPushButton::clicked, this, guarded([this] { FillDryLandButtonClick(); }));
    connect(&MangtoTransButton, &QPushButton::clicked, this, guarded([this] { MangtoTransButtonClick(); }));

    for (QPushButton* b : {&CopyClip1, &CopyClip2, &CopyClip3})
        connect(b, &QPushButton::clicked, this, [this] { CopyMapToClipboard(); });
    connect(&SaveSubsitesButton, &QPushButton::clicked, this, guarded([this] { SaveSubsiteRasterClick(); }));
    connect(&SaveWetlandRaster, &QPushButton::clicked, this, guarded([this] { SaveWetlandRasterClick(); }));
    connect(&SaveElevationRaster, &QPushButton::clicked, this, guarded([this] { SaveElevationRasterClick(); }));
    connect(&SaveInundationRaster, &QPushButton::clicked, this, guarded([this] { SaveInundationButtonClick(); }));
    connect(&SaveMHHWMLLW, &QPushButton::clicked, this, guarded([this] { SaveMHHWMLLWClick(); }));

    // The commands of the windows and tools that this version does not have yet.
    later(EditAlpha, "The subsite table's wave erosion edits (\"Edit Alpha\")");
    later(CalcInundation, "The inundation of infrastructure layers");
}

// Runs Command at once and shows the text of an error derived from std::exception. The caller
// cannot tell whether Command finished, and other kinds of exception pass through.
void TGridForm::Guarded(const std::function<void()>& Command)
{
    try {
        Command();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// ---------------------------------------------------------------------------
// Life cycle

void TGridForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored. It
    // must not reach FormShow, which would throw away the tool in use and the points already set.
    if (!event->spontaneous()) FormShow();
}

void TGridForm::FormShow()
{
    // Each show by the program starts with no tool active. It also withdraws a request to free the
    // cells, so DisposeWhenClosed has an effect only when it is set while the window is open.
    DisposeWhenClosed = false;
    MapTitle2.clear();
    const bool salinity = SS && (!IsBlankName(SS->SalFileN) || SS->NumFwFlows() > 0);
    SalAnalysis2.setVisible(salinity);
    DrawingRect = DefiningBoundary = DefiningVector = GettingDikeElevs = false;
    PolyingCells = DrawingCells = FillingCells = FillCategory = false;
    FillDikes = FillNoDikes = false;
    PolyPoints.clear();
    strokeStopped_ = outlineBurned_ = false;
    Image1->SetBand({});
    Memo1->hide();
    const int item = ZoomItemOf(ZoomFactor);
    // A factor without an item, such as 3, leaves the boxes as they are, while 0.5 sets the three
    // of them to item 2, "50%".
    if (item >= 0)
        for (int i = 0; i < 3; ++i) ZoomBoxes(i)->setCurrentIndex(item);
    FillCategoryBox();
}

void TGridForm::resizeEvent(QResizeEvent* event)
{
    // The layout gives the scroll box the client area below the pages.
    QDialog::resizeEvent(event);
}

// The close box ends here. StepPause recognises this result and asks whether the run should stop;
// the buttons close with results of their own.
void TGridForm::reject() { done(GridResult::Closed); }

void TGridForm::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the map: only its close box does.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The results given by the buttons and by reject pass through here. FormClose runs first;
// QDialog::done then hides the window and ends exec(), whose return value is r. A plain hide(), as
// in StepPause, skips FormClose.
void TGridForm::done(int r)
{
    FormClose();
    QDialog::done(r);
}

void TGridForm::FormClose()
{
    IsVisible = false;
    if (LegendForm) LegendForm->hide();
    ViewLegButt.setText("Legend");
    DrawingCells = PolyingCells = FillingCells = false;
    // Swapping with an empty temporary gives the memory back at once, whereas clear would keep the
    // capacity.
    TLocs().swap(PointLocs);
    TLocs().swap(RoadLocs);
    if (!DisposeWhenClosed) return;
    if (drawing_ > 0) {
        // The drawing under way reads the cells: they go when it has ended.
        disposePending_ = true;
        // The row callback of DrawEntireMap sees this flag and stops the drawing; the destructor
        // of Finish then finds disposePending_ and calls FreeCellStore.
        abandonDrawing_ = true;
    } else {
        FreeCellStore();
    }
}

// Frees the cells and the flow geometry but keeps SS, so the window still knows its simulation
// while that no longer holds a map. The pending flag is cleared first, even when there is no
// simulation.
void TGridForm::FreeCellStore()
{
    disposePending_ = false;
    if (!SS) return;
    SS->DisposeMem();
    SS->ClearFlowGeometry();
}

// Cuts each tie between the window and Sim, and has to be called before Sim is destroyed. A
// simulation other than the one shown is ignored, so the window may already have moved on to the
// next.
void TGridForm::Release(const TQUELM_Simulation& Sim)
{
    if (SS != &Sim) return;
    // The pointer cannot be used after this call, so a drawing under way has to end at its next
    // row; the row callback also tests SS before it reads anything from it.
    if (drawing_ > 0) abandonDrawing_ = true;
    // A free that was waiting for the end of the drawing is dropped: the cells are no longer this
    // window's concern, and FreeCellStore would have no simulation to work on.
    disposePending_ = false;
    DisposeWhenClosed = false;
    // Hides the window without done, so FormClose does not run and cannot ask for the cells to be
    // freed. Hiding a dialog also ends its exec(), which is why StepPause tests SS again after its
    // wait.
    if (isVisible()) hide();
    IsVisible = false;
    if (LegendForm && LegendForm->PSS == &Sim) LegendForm->PSS = nullptr;
    Renderer.ReleaseBitstream();
    SS = nullptr;
    ThisSite = nullptr;
}

int TGridForm::ShowModalWindow()
{
    // The flag tells the run buttons that a result given to done will reach a waiting caller;
    // without a modal loop they leave the window open.
    modal_ = true;
    const int result = exec();
    modal_ = false;
    return result;
}

// ---------------------------------------------------------------------------
// Run and edit modes

void TGridForm::SetRunMode(TQUELM_Simulation& TSS)
{
    {
        // Changing or hiding pages emits currentChanged, which would call TabChangeClick. The
        // inner block ends the silence as soon as the pages are set.
        const QSignalBlocker quiet(PageControl1);
        PageControl1.setCurrentIndex(1);
        PageControl1.setTabVisible(0, false);
        PageControl1.setTabVisible(2, false);
        PageControl1.setTabVisible(3, true);
    }
    PageControl1.setTabText(0, "Analysis Tools");
    HaltButton.show();
    NextStepButton.show();
    StopPausingButton.show();
    // Only the zoom is taken over here; SS still holds its former value until ShowMap sets it.
    ZoomFactor = TSS.InitZoomFactor;
    IsVisible = true;
    setWindowTitle(Q("QUELM 6 Map -- " + std::filesystem::path(TSS.FileN).filename().string()));
    HideRunPanel();
}

void TGridForm::SetEditMode(TQUELM_Simulation& TSS)
{
    ZoomFactor = TSS.InitZoomFactor;
    ThisSite = &TSS.Site;
    SS = &TSS;
    // Clearing the boxes emits toggled; with DontDraw raised, ShowDikesClick returns at once and
    // does not redraw a map that has not been drawn for this simulation yet.
    DontDraw = true;
    GraphBox.setCurrentIndex(0);
    ShowDikes.setChecked(false);
    ShowDikes2.setChecked(false);
    DontDraw = false;
    HaltButton.hide();
    NextStepButton.hide();
    StopPausingButton.hide();
    {
        const QSignalBlocker quiet(PageControl1);
        for (int i = 0; i < PageControl1.count(); ++i) PageControl1.setTabVisible(i, true);
        PageControl1.setCurrentIndex(1);
    }
    PageControl1.setTabText(0, "Edit Input or Output Subsites");
}

void TGridForm::PrepareDisplayList(bool WithSAV)
{
    DontDraw = true;
    while (GraphBox.count() > FixedModes) GraphBox.removeItem(GraphBox.count() - 1);
    // The loop above has cut the list back to the fixed modes, so this item lands at index 15
    // however often the list is prepared.
    if (WithSAV) GraphBox.addItem("Probability SAV");
    GraphBox.setCurrentIndex(0);
    ShowDikes.setChecked(false);
    ShowDikes2.setChecked(false);
    ShowRoadOld = false;
    DontDraw = false;
}

bool TGridForm::ShowMap(int32_t NR, int32_t NC, TSite& Site, TQUELM_Simulation& TSS)
{
    SS = &TSS;
    DrawingRect = false;
    ToolBox1.setCurrentIndex(1);
    MapNR = NR;
    MapNC = NC;
    GridScale = Site.RunScale;
    ThisSite = &Site;
    // A stop left over from earlier would end the drawing at its first row, because the row
    // callback tests this flag.
    SS->UserStop = false;
    ROSPanel.setVisible(Site.MaxROS > 0);
    ROSShowing = 0;
    ProgForm().Show();
    SaveBtStream = false;
    // False means that the user halted the drawing from the progress window. A map too large to
    // show still counts as success, so the run goes on without its picture.
    if (!DrawEntireMap(0, true, false)) return false;
    // Without step pauses the window is shown beside the run, and the call returns at once.
    if (!SS->QA_Tools) {
        show();
        SS->UserStop = false;
        return true;
    }
    // Blocks until the user answers. ShowMap returns true even when the answer is to stop; that
    // decision reaches the caller through UserStop, which StepPause sets.
    StepPause("Unprocessed Elevations (NWI Map Date)");
    return true;
}

void TGridForm::ShowRunPanel()
{
    RunPanel.show();
    RunPanel.raise();
    mirror_.Attach(ProgForm());
    update();
}

void TGridForm::HideRunPanel() { RunPanel.hide(); }

// While a run is active, DrawEntireMap respects a stop the user has asked for; once it is
// inactive, each drawing clears the stop first. The run buttons, the title and the panel go with
// the run.
void TGridForm::SetRunActive(bool Active)
{
    runActive_ = Active;
    if (Active) return;
    HaltButton.hide();
    NextStepButton.hide();
    StopPausingButton.hide();
    MapTitle.hide();
    HideRunPanel();
}

int TGridForm::StepPause(const std::string& Title)
{
    // A visible window cannot be made modal, so it is hidden before exec() shows it again. The new
    // show also passes through FormShow, which puts away any tool left in use.
    hide();
    MapTitle.setText(Q(Title));
    MapTitle.show();
    if (SS) SS->UserStop = false;
    HideRunPanel();
    pausing_ = true;
    int result = ShowModalWindow();
    pausing_ = false;
    // Closing the window is ambiguous and therefore needs a question. With Yes the result becomes
    // Stop; with No it stays Closed, which is returned as NextStep below, so the run continues.
    if (result == GridResult::Closed && AskYes("Stop Simulation Execution And Return to Main Menu? "))
        result = GridResult::Stop;
    // SS is tested again because Release may have cleared it while the window waited.
    if (result == GridResult::Stop) {
        if (SS) SS->UserStop = true;
        return GridResult::Stop;
    }
    // With QA_Tools off, later calls of ShowMap no longer pause and the run goes through to its
    // end.
    if (result == GridResult::StopPausing && SS) SS->QA_Tools = false;
    MapTitle.hide();
    // The end of exec() has hidden the window and FormClose has cleared IsVisible; both are put
    // back so that the map stays in view while the run computes.
    show();
    IsVisible = true;
    return result == GridResult::StopPausing ? GridResult::StopPausing : GridResult::NextStep;
}

void TGridForm::EditAttributes(int32_t NR, int32_t NC, TQUELM_Simulation& TSS)
{
    SS = &TSS;
    GridScale = TSS.Site.RunScale;
    RunPanel.hide();
    ROSPanel.setVisible(TSS.Site.MaxROS > 0);
    ROSShowing = 0;
    MapNR = NR;
    MapNC = NC;
    SS->UserStop = false;
    ProgForm().Show();
    SaveBtStream = true;
    // The user halted the drawing, so the window never opens for editing. A map too large to show
    // does not take this way out.
    if (!DrawEntireMap(0, true, false)) return;
    SS->UserStop = false;
    ProgForm().Hide();
    HideRunPanel();
    EditIndex = 0;
    // The list has to be filled for EditIndex 0 before ShowEditItems, which takes the names of
    // road and infrastructure layers from the text in EditBox.
    UpdateEditBox();
    SS->ScaleCalcs();
    ShowEditItems();
    DefEstClick();
    ZoomBox.show();
    Zoombox2.show();
    ZoomBox3.show();
    setWindowTitle(Q("QUELM Map -- " + SS->FileN));
    // Blocks until the user closes the window, so the line after it runs when editing is over.
    ShowModalWindow();
    Renderer.ReleaseBitstream();
}

// ---------------------------------------------------------------------------
// Drawing

bool TGridForm::DrawEntireMap(int32_t OutSite, bool ShowProg, bool ROS)
{
    // A drawing never starts inside another: the boxes that start one are
    // disabled meanwhile, and any other road waits for the next.
    if (!SS || drawing_ > 0) return true;
    // The count stays above zero until Finish runs. Meanwhile FormClose puts off freeing the
    // cells, and ShowEditItems, ShowDikesClick and the exports refuse to start.
    ++drawing_;
    abandonDrawing_ = false;
    // A stop asked of a run that has ended must not cut short the drawings the
    // user asks for afterwards in a window the run left open.
    if (!runActive_) SS->UserStop = false;

    const std::array<QComboBox*, 4> boxes{&GraphBox, &ZoomBox, &Zoombox2, &ZoomBox3};
    // The row callback lets events through, so a user could otherwise choose another mode or zoom
    // while the picture for the present one is still being made.
    for (QComboBox* b : boxes) b->setEnabled(false);

    // Has to be built before the labels are hidden below, or it would remember them as hidden.
    const ProgressLabelsKept labels;
    if (ShowProg) {
        TProgress& prog = ProgForm();
        prog.YearLabel.Visible = prog.SLRLabel.Visible = prog.ProtectionLabel.Visible = false;
        prog.ProgressLabel.Caption = "Drawing Map";
        prog.HaltButtonVisible = true;
        prog.Show();
        if (isVisible()) ShowRunPanel();
    }

    // A box with nothing selected reports -1, which becomes 0 here and in the mode below.
    Renderer.DotSizeBoxIndex = std::clamp(DotSizeBox.currentIndex(), 0, 4);
    const int mode = std::max(GraphBox.currentIndex(), 0);
    // The picture is rebuilt row by row and may change its size, so the control is out of sight
    // until FitPicture has matched it again.
    Image1->hide();

    bool halted = false;
    const auto onRow = [&](int percent) {
        // Tests SS first: events handled during an earlier row may have led to Release, which sets
        // it to null.
        if (!SS || SS->UserStop) return false;
        if (ShowProg) {
            // Remembers that this stop came from the progress window, since the other reasons for
            // ending a drawing give the same false to the renderer.
            if (!ProgForm().Update2Gages(percent, 0)) {
                halted = true;
                return false;
            }
        } else {
            // Without the progress window nothing else in this callback would handle events, and
            // the window would not react until the last row.
            QCoreApplication::processEvents();
        }
        // Read after the events have been handled, so a close during this very row takes effect at
        // once.
        return !abandonDrawing_;
    };

    // The finish runs however the drawing ends, an error included.
    struct Finish {
        // Holds references to locals of DrawEntireMap. As it is declared after them, it is
        // destroyed before them, and its destructor can still use the boxes and the remembered
        // labels.
        TGridForm& form;
        const std::array<QComboBox*, 4>& boxes;
        const ProgressLabelsKept& labels;
        bool showProg;
        ~Finish()
        {
            form.Image1->FitPicture();
            form.Image1->show();
            form.Image1->update();
            for (QComboBox* b : boxes) b->setEnabled(true);
            if (showProg) labels.Restore();
            // The count goes down before the pending free, because only then does no drawing read
            // the cells any more.
            --form.drawing_;
            form.abandonDrawing_ = false;
            if (form.disposePending_) form.FreeCellStore();
        }
    } finish{*this, boxes, labels, ShowProg};

    switch (Renderer.DrawMap(OutSite, ROS, mode, onRow)) {
    case MapRenderer::DrawResult::TooLarge:
        ShowMessage("This map is too large to show in that dimension.");
        HideRunPanel();
        return true;
    // Only a halt from the progress window gives false. A drawing ended by UserStop, by Release or
    // by closing the window returns true, so callers must not take true as proof of a complete
    // picture.
    case MapRenderer::DrawResult::Halted: return !halted;
    case MapRenderer::DrawResult::Drawn: break;
    }
    return true;
}

void TGridForm::DrawCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol,
                         int32_t Cat, bool Diked, bool IsROS, bool Optim, int GBII)
{
    Renderer.DrawCell(Cl, ER, EC, DrawRow, DrawCol, Cat, Diked, IsROS, Optim, GBII);
    // Repaints coalesce: the picture shows at the next event processing.
    Image1->update();
}

void TGridForm::RedrawDikes()
{
    if (!SS) return;
    DrawingTopLayer = false;
    const PictureHidden hidden{*Image1};
    // Starts from the saved picture, so that outlines drawn over it since then do not end up in
    // the one saved below.
    Renderer.LoadBitstream();
    const WaitCursor wait;
    const bool diked = ShowDikes.isChecked();
    const int mode = std::max(GraphBox.currentIndex(), 0);
    // The picture was drawn for MapNR by MapNC cells and the site may have another size; the
    // smaller of each keeps the loops within both.
    const int32_t rows = std::min(SS->Site.RunRows, MapNR), cols = std::min(SS->Site.RunCols, MapNC);
    for (int32_t er = 0; er < rows; ++er)
        for (int32_t ec = 0; ec < cols; ++ec) {
            const CompressedCell cell = SS->RetA(er, ec);
            // Only cells with dikes differ between the two states, so the others are left alone.
            // The same call adds and removes the overlay: with diked false the cell is drawn again
            // in its ordinary colour for the mode.
            if (cell.ProtDikes) Renderer.DrawCell(cell, er, ec, er, ec, GetCellCat(cell), diked, false, true, mode);
        }
    // Saves the picture with the dikes as they now stand, because ShowEditItems and
    // ShowRoadInundation load it again before they draw on it.
    Renderer.SaveBitstream();
}

void TGridForm::ShowDikesClick(QCheckBox* Sender)
{
    if (DontDraw) return;
    // A call without a sender stands for the box on the analysis page.
    QCheckBox* clicked = Sender ? Sender : &ShowDikes;
    // Setting the other box emits toggled and comes back into this method, where DontDraw ends it
    // at the first line. Without it the dikes would be drawn twice.
    DontDraw = true;
    (clicked == &ShowDikes ? ShowDikes2 : ShowDikes).setChecked(clicked->isChecked());
    DontDraw = false;
    // A run's drawings read the cells meanwhile; the overlay shows at its
    // next pause.
    if (EngineBusy() || drawing_ > 0) return;
    RedrawDikes();
}

void TGridForm::ClearRoadLocs()
{
    for (InfLoc& l : RoadLocs) l.Loc = -1;
}

void TGridForm::ShowRoadInundation()
{
    if (!SS || drawing_ > 0) return;
    DrawingTopLayer = false;
    const PictureHidden hidden{*Image1};
    Renderer.LoadBitstream();
    DrawRoadInundation(Renderer, *SS, RoadIndex, &RoadLocs);
}

// ---------------------------------------------------------------------------
// Display modes and zoom

double TGridForm::ZF_From_Screen() const
{
    // Reads the first zoom box alone, which works because ZoomBoxChange gives the three boxes the
    // same item. Item 3 and an empty selection both give 1.
    switch (ZoomBox.currentIndex()) {
    case 0: return 0.125;
    case 1: return 0.25;
    case 2: return 0.5;
    case 4: return 2;
    default: return 1;
    }
}

bool TGridForm::CalculateConnect()
{
    if (isVisible()) ShowRunPanel();
    TProgress& prog = ProgForm();
    prog.YearLabel.Visible = prog.SLRLabel.Visible = prog.ProtectionLabel.Visible = false;
    prog.ProgressLabel.Caption = "Checking Connectivity";
    prog.Show();
    // The caller keeps the result in ConnectCheck, so a calculation that was halted or failed is
    // tried again the next time the mode is chosen.
    const bool result = Passes.Connectivity(*SS);
    prog.Hide();
    HideRunPanel();
    // An unfinished array must not be taken for a result, so it is emptied.
    if (!result) SS->Connect_Arr.clear();
    return result;
}

// Leaves the progress window and the run panel open at the end and does not touch the year label;
// GraphBoxChange and SaveInundationButtonClick hide the label before the call and the windows
// after it.
bool TGridForm::CalculateInundFreq(TQUELM_Simulation& Sim)
{
    if (isVisible()) ShowRunPanel();
    TProgress& prog = ProgForm();
    prog.SLRLabel.Visible = prog.ProtectionLabel.Visible = false;
    prog.ProgressLabel.Caption = "Calculating Inundation Frequency";
    prog.Show();
    const bool result = Passes.InundFreq(Sim);
    if (!result) Sim.Inund_Arr.clear();
    return result;
}

// Brings the controls in line with the chosen mode, computes what the mode needs if that has not
// been done yet, and draws the map anew. While the engine is busy it stops after the controls.
void TGridForm::GraphBoxChange()
{
    if (!SS) return;
    const int mode = std::max(GraphBox.currentIndex(), 0);
    const bool busy = EngineBusy();
    // A run's drawings use the zoom their picture was made for.
    if (!busy) ZoomFactor = ZF_From_Screen();
    ErodePanel.setVisible(mode == MapMode::WaveErosion);
    const std::string title = LegendTitle(mode);
    if (!title.empty() && LegendForm) LegendForm->TitleLabel.setText(Q(title));
    DrawingTopLayer = false;
    // The three erosion modes lie next to each other, so a range covers them; they alone draw dots
    // whose size can be chosen.
    const bool dots = mode >= MapMode::WaveErosion && mode <= MapMode::BeachErosion;
    DotSizeBox.setVisible(dots);
    DotSizeLabel.setVisible(dots);
    // During a run the map shows in the new mode at the run's next drawing.
    if (busy) return;

    // The check flags belong to the simulation, so a result is computed once and used again each
    // time the user returns to the mode.
    if (mode == MapMode::Connectivity && !SS->ConnectCheck) SS->ConnectCheck = CalculateConnect();
    if (mode == MapMode::InundFreq && !SS->InundFreqCheck) {
        ProgForm().YearLabel.Visible = false;
        SS->InundFreqCheck = CalculateInundFreq(*SS);
        ProgForm().Hide();
        HideRunPanel();
    }
    if (mode == MapMode::ProbSAV && !SS->SAVProbCheck) SS->SAVProbCheck = Passes.ProbSAV(*SS);
    // The calculations can run for long and let events through, so the simulation may have been
    // released in the meantime.
    if (!SS) return;
    DrawEntireMap(0, true, false);
    ProgForm().Hide();
    HideRunPanel();
    // The new picture replaces the old one together with its dike overlay, which therefore has to
    // be drawn again.
    if (ShowDikes.isChecked()) RedrawDikes();
}

void TGridForm::ZoomBoxChange(QComboBox* Sender)
{
    QComboBox* sender = Sender ? Sender : &ZoomBox;
    const int item = sender->currentIndex();
    // Copies the item to the three boxes. This does not call the method again, because the boxes
    // are connected to activated, which a change made in code does not emit.
    for (int i = 0; i < 3; ++i) ZoomBoxes(i)->setCurrentIndex(item);
    // Choosing the zoom already in use needs no redraw, nor a question.
    if (!SS || ZF_From_Screen() == ZoomFactor) return;
    // The run's pictures keep their zoom; the next mode change takes the box's.
    if (EngineBusy()) return;
    // After a No the boxes keep the new item while ZoomFactor stays as it was. Going from 100% to
    // 200% leaves the factor at 1 until GraphBoxChange next reads the box and sets it to 2.
    if (!AskYes("Redraw Entire Map?")) return;
    ZoomFactor = ZF_From_Screen();
    // The saved picture has the size of the old zoom, so it is released before the map is drawn at
    // the new one.
    Renderer.ReleaseBitstream();
    DrawEntireMap(0, true, false);
    if (ShowDikes.isChecked()) RedrawDikes();
    ProgForm().Hide();
    HideRunPanel();
    // The subsite page is hidden during a run. When it is there, the outlines of the selected item
    // were lost with the old picture and are drawn again.
    if (PageControl1.isTabVisible(0)) ShowEditItems();
}

void TGridForm::ViewLegButtClick()
{
    const int mode = std::max(GraphBox.currentIndex(), 0);
    // Two modes have legend windows of their own; the rest share LegendForm, which is told the
    // mode through three flags.
    if (mode == MapMode::Simplified) {
        if (Legend2form) Legend2form->exec();
    } else if (mode == MapMode::InundFreq) {
        if (RoadInundLegendForm) RoadInundLegendForm->exec();
    } else if (LegendForm) {
        LegendForm->PSS = SS;
        // Mode 0 passes false three times, mode 1 sets just the second flag, and mode 13 sets the
        // first and the third.
        LegendForm->UpdateLegend(mode > 1, mode == 1, mode == 13);
        LegendForm->exec();
        // The redraw is offered only while the engine is idle; otherwise the new colours show when
        // the map is next drawn.
        if (LegendForm->Changed && SS && !EngineBusy() && AskYes("Colors Changed, Redraw Entire Map?")) {
            DrawEntireMap(0, true, false);
            ProgForm().Hide();
            HideRunPanel();
        }
    }
    ViewLegButt.setText("Legend");
}

// ---------------------------------------------------------------------------
// Run buttons

void TGridForm::HaltButtonClick()
{
    if (!AskYes("Stop Simulation Execution?")) return;
    // Only a step pause has a modal result to end.
    if (!modal_) return;
    // The saved picture is not needed once the run ends. The Stop result then reaches StepPause,
    // which does not ask again, since it questions only a plain close.
    Renderer.ReleaseBitstream();
    done(GridResult::Stop);
}

void TGridForm::NextStepButtonClick()
{
    ShowRunPanel();
    if (modal_) done(GridResult::NextStep);
}

void TGridForm::StopPausingButtonClick()
{
    // Ends the pause like the next step does, but makes StepPause turn QA_Tools off.
    if (modal_) done(GridResult::StopPausing);
}

void TGridForm::Button1Click()
{
    const MsgAnswer answer =
        Messages().Ask(MsgKind::Confirmation, "Stop Process in Progress?", MsgButtons::YesNo, MsgAnswer::Yes);
    if (answer == MsgAnswer::No) return;
    // This is only a request. A drawing ends at the row where Update2Gages returns false, so the
    // label speaks of halting and not of a finished halt.
    ProgForm().RequestHalt();
    ProgressLabel.setText("Halting Process in Progress");
}

void TGridForm::HelpButtonClick() { ShowHelp(MapHelpContext); }

// ---------------------------------------------------------------------------
// Calculations and items

void TGridForm::CalcWaveErosionClick()
{
    if (!SS) return;
    if (EngineBusy()) {
        Messages().Show(MsgKind::Information, "A simulation is running. Wait for its next step pause or its end.");
        return;
    }
    const WaitCursor wait;
    // The flags and erosion words as a scenario starts them.
    SS->StartScenarioArrays();
    ShowRunPanel();
    // Has to follow StartScenarioArrays, which resets the arrays this calculation works on.
    SS->ChngWater(true, false);
    // Shows the result in the mode now selected, and hides the panel opened above when its drawing
    // is done.
    GraphBoxChange();
}

void TGridForm::FWExtentOnlyClick()
{
    if (!SS || InputBox.currentIndex() != 2) return;
    // With no flow yet, a tick would have nowhere to go, so a first one is created and selected:
    // the count is then 1 and EditIndex 0.
    if (SS->FWFlows.empty()) {
        SS->FWFlows.push_back(std::make_unique<TFWFlow>());
        EditIndex = SS->NumFwFlows() - 1;
        UpdateEditBox();
    }
    if (EditIndex < 0 || EditIndex >= SS->NumFwFlows()) return;
    SS->FWFlows[static_cast<size_t>(EditIndex)]->ExtentOnly = FWExtentOnly.isChecked();
}

// Fills the list for the kind chosen in InputBox and selects EditIndex in it. It changes no data
// and draws nothing, so callers follow it with ShowEditItems where the overlay has to change.
void TGridForm::UpdateEditBox()
{
    EditBox.clear();
    const int kind = InputBox.currentIndex();
    if (SS) {
        switch (kind) {
        case 0:
            for (int32_t i = 0; i < SS->Site.NSubSites(); ++i) EditBox.addItem(Q(SS->Site.SubSite(i).Description));
            break;
        case 1:
            for (int32_t i = 0; i < SS->Site.NOutputSites(); ++i)
                EditBox.addItem(Q(SS->Site.OutputSite(i).Description));
            break;
        case 2:
            for (const auto& flow : SS->FWFlows) EditBox.addItem(Q(flow->Name));
            break;
        case 3:
            for (const auto& layer : SS->RoadsInf) EditBox.addItem(Q(layer->IDName));
            break;
        case 4:
            for (const auto& layer : SS->PointInf) EditBox.addItem(Q(layer->IDName));
            break;
        default: break;
        }
    }
    // An index past the end selects nothing: with three items, an EditIndex of 3 gives -1 and an
    // empty name. EditIndex itself is not corrected, so its users test the range themselves.
    EditBox.setCurrentIndex(EditIndex < EditBox.count() ? EditIndex : -1);
    Updating = true;
    NameEdit.setText(EditBox.currentText());
    Updating = false;
    ImportShp.setVisible(kind == 3 || kind == 4);
    // The calculation is offered only when the chosen kind of layer has at least one entry.
    CalcInundation.setVisible(SS && ((kind == 4 && SS->NPointInf() > 0) || (kind == 3 && SS->NRoadInf() > 0)));
}

void TGridForm::DefEstClick()
{
    const int kind = InputBox.currentIndex();
    EstNameCapt.setText(kind == 2 ? "Est. Name" : "Sub-site:");
    for (QWidget* w : std::initializer_list<QWidget*>{&DefineVector, &PointWarning, &FWExtentOnly, &ShowCells,
                                                      &FWFlowButton})
        w->setVisible(kind == 2);
    SubsiteParmButt.setVisible(kind == 0);
    // The number belonged to the former kind of item and may not exist in the new list, so the
    // selection returns to the first.
    EditIndex = 0;
    UpdateEditBox();
    ShowEditItems();
}

void TGridForm::ShowEditItems()
{
    if (!SS || EngineBusy() || drawing_ > 0) return;
    SS->ScaleCalcs();
    FWExtentOnly.hide();
    // Begins with the saved picture, so the outlines of the item selected before disappear instead
    // of adding up.
    Renderer.LoadBitstream();
    outlineBurned_ = false;
    const auto setName = [this](const std::string& name) {
        Updating = true;
        NameEdit.setText(Q(name));
        Updating = false;
    };
    // A missing polygon and one with fewer than two points both count as having no boundary.
    const auto noBoundary = [](const TPolygon* poly) { return !poly || poly->NumPts() < 2; };
    const int32_t i = EditIndex;
    switch (InputBox.currentIndex()) {
    case 2:
        // Leaves the switch and not the method, so the control is still repainted and shows the
        // picture without the former item's outlines.
        if (i < 0 || i >= SS->NumFwFlows()) break;
        {
            const TFWFlow& flow = *SS->FWFlows[static_cast<size_t>(i)];
            setName(flow.Name);
            FWExtentOnly.setChecked(flow.ExtentOnly);
            FWExtentOnly.show();
            BoundaryWarning.setVisible(noBoundary(flow.ScalePoly.get()));
        }
        // "Show Selected" and "Show All" draw outlines; the remaining choice marks the cells
        // inside the selected flow's boundary.
        if (ShowSel.isChecked() || ShowAll.isChecked()) DrawBoundary(true);
        else HighlightCells();
        DrawVector();
        break;
    case 0:
        if (i < 0 || i >= SS->Site.NSubSites()) break;
        setName(SS->Site.SubSite(i).Description);
        BoundaryWarning.setVisible(noBoundary(SS->Site.SubSite(i).SavePoly.get()));
        DrawBoundary(false);
        break;
    case 1:
        if (i < 0 || i >= SS->Site.NOutputSites()) break;
        {
            const TOutputSite2& os = SS->Site.OutputSite(i);
            setName(os.Description);
            // A first corner below -50 on either axis stands for a rectangle that has not been
            // defined. A value of exactly -50 still counts as defined.
            BoundaryWarning.setVisible(os.SaveRec.X1 < -50 || os.SaveRec.Y1 < -50);
        }
        DrawOutputsites();
        break;
    case 3:
        setName(EditBox.currentText().toStdString());
        ShowRoadInundation();
        break;
    case 4:
        setName(EditBox.currentText().toStdString());
        DrawPointInf();
        break;
    default: break;
    }
    Image1->update();
}

// ---------------------------------------------------------------------------
// Overlays

void TGridForm::DrawBoundary(bool IsEst)
{
    if (!SS) return;
    // Items without a polygon add a null pointer, so that the position in the list stays equal to
    // the item number and EditIndex picks the right one. The pointers are borrowed for this one
    // call.
    std::vector<const TPolygon*> polys;
    if (IsEst)
        for (const auto& flow : SS->FWFlows) polys.push_back(flow->SavePoly.get());
    else
        for (int32_t k = 0; k < SS->Site.NSubSites(); ++k) polys.push_back(SS->Site.SubSite(k).SavePoly.get());
    DrawBoundaries(Renderer, polys, EditIndex, ShowAll.isChecked());
    Image1->update();
}

void TGridForm::DrawOutputsites()
{
    if (!SS) return;
    DrawOutputSites(Renderer, SS->Site, EditIndex, ShowAll.isChecked());
    Image1->update();
}

void TGridForm::DrawVector()
{
    if (!SS) return;
    // The result of DrawVectors decides the warning, so the drawing and the check for missing
    // points are one step.
    PointWarning.setVisible(!DrawVectors(Renderer, SS->FWFlows, EditIndex, ShowAll.isChecked()));
    Image1->update();
}

void TGridForm::HighlightCells()
{
    if (!SS || !ShowCells.isChecked() || EditIndex < 0 || EditIndex >= SS->NumFwFlows()) return;
    const WaitCursor wait;
    // The member has the same name and hides the free function, so the namespace has to be written
    // out; DrawPointInf needs it for the same reason.
    quelm::HighlightCells(Renderer, SS->FWFlows[static_cast<size_t>(EditIndex)]->ScalePoly.get());
    Image1->update();
}

void TGridForm::DrawPointInf()
{
    if (!SS) return;
    quelm::DrawPointInf(Renderer, SS->PointInf, EditIndex, ShowAll.isChecked(), ShowSel.isChecked(), SS->TStepIter,
                        PointLocs);
    Image1->update();
}

// ---------------------------------------------------------------------------
// Exports

void TGridForm::CopyMapToClipboard() { QGuiApplication::clipboard()->setImage(Renderer.Picture()); }

// FileN is both input and output: the caller's string is replaced by the name SavePictureToGIF
// returns.
void TGridForm::SaveMapToGIF(std::string& FileN) { FileN = SavePictureToGIF(Renderer.Picture(), FileN); }

// True means that the caller must stop. Without a simulation it refuses silently, so after a false
// the exports can use SS without a test; with a run or a drawing under way it tells the user why.
bool TGridForm::RefuseWhileRunning()
{
    if (!SS) return true;
    if (!EngineBusy() && drawing_ == 0) return false;
    Messages().Show(MsgKind::Information, "A simulation is running. Wait for its next step pause or its end.");
    return true;
}

// A cancelled dialog and an empty name both give nullopt, so a caller has one case to test.
std::optional<std::string> TGridForm::AskGridFileName()
{
    SaveFileRequest request;
    request.Title = "Save your grid file";
    request.Filter = "ASC Files (*.ASC)|*.ASC";
    request.InitialDir = SS ? SS->BaseFolder() : std::string();
    // SaveRaster itself warns before it writes over a file.
    request.PromptOverwrite = false;
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer || answer->FileName.empty()) return std::nullopt;
    return answer->FileName;
}

void TGridForm::SaveSubsiteRasterClick()
{
    if (RefuseWhileRunning()) return;
    // Whatever ending the user typed is replaced by .ASC; the last argument chooses which values
    // are written. The next two exports work the same way.
    if (const auto name = AskGridFileName()) SS->SaveRaster(ChangeFileExt(*name, ".ASC"), RasterTideRange);
}

void TGridForm::SaveWetlandRasterClick()
{
    if (RefuseWhileRunning()) return;
    if (const auto name = AskGridFileName()) SS->SaveRaster(ChangeFileExt(*name, ".ASC"), RasterCategories);
}

void TGridForm::SaveElevationRasterClick()
{
    if (RefuseWhileRunning()) return;
    if (const auto name = AskGridFileName()) SS->SaveRaster(ChangeFileExt(*name, ".ASC"), RasterElevations);
}

void TGridForm::SaveInundationButtonClick()
{
    if (RefuseWhileRunning()) return;
    // The frequencies are computed before the name is asked for. They stay with the simulation, so
    // cancelling the file dialog does not waste them, and the map mode can use them too.
    if (!SS->InundFreqCheck) {
        ProgForm().YearLabel.Visible = false;
        SS->InundFreqCheck = CalculateInundFreq(*SS);
        ProgForm().Hide();
        HideRunPanel();
    }
    if (const auto name = AskGridFileName()) SS->SaveRaster(ChangeFileExt(*name, ".ASC"), RasterInundFreq);
}

void TGridForm::SaveMHHWMLLWClick()
{
    if (RefuseWhileRunning()) return;
    const auto name = AskGridFileName();
    if (!name) return;
    // Here the name comes first, so that a cancelled dialog costs no distance calculation. A
    // calculation that fails leaves no file written.
    if (!SS->CalculateEucDistances()) return;
    // One answer gives two files, told apart by their endings. The second is written only if the
    // first was saved.
    if (SS->SaveRaster(ChangeFileExt(*name, "MHHW.ASC"), RasterD2MHHW))
        SS->SaveRaster(ChangeFileExt(*name, "MLLW.ASC"), RasterD2MLLW);
}

void TGridForm::FillCategoryBox()
{
    CategoryBox.clear();
    if (!SS) return;
    // Item i is category i of the simulation, so the order must not be changed. "Blank" follows
    // the last one, and its index equals the number of categories.
    for (const TCategory& cat : SS->Categories.Cats) CategoryBox.addItem(Q(cat.TextName));
    CategoryBox.addItem("Blank");
}

}  // namespace quelm

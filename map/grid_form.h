#pragma once
// The map window: shows the simulation's cell store as a picture in one of
// the display modes, follows a run step by step (and may pause on it), and
// opens modally as the editor of the map's attributes. The painting itself is
// the MapRenderer's; this window holds the controls, the step pause, the mode
// and zoom switches with their on-demand computations, the dike overlay and
// the window's life cycle.
//
// The window holds the simulation (SS) only while it shows it: the main
// window calls Release before it frees a simulation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>

#include "core/grid_point.h"
#include "core/site.h"
#include "map/map_overlays.h"
#include "map/map_renderer.h"
#include "platform/dbase/shape_file.h"
#include "shell/progress_form.h"

namespace quelm {

class TQUELM_Simulation;
class TSite;
class RunDisplay;
class TGridRunDisplay;
class TLegendForm;
class TLegend2form;
class TRoadInundLegendForm;
class TGridForm;
class MapCellEditor;
struct CellEditResult;

// A rubber band of the mouse tools, in picture pixels: drawn over the picture
// as it is shown (white, exclusive-or), never into the picture or its kept
// clean copy.
struct RubberBand {
    enum class Shape { None, Line, Rect };
    Shape Kind = Shape::None;
    QPoint From, To;
};

// The picture control: paints the renderer's picture as it stands, so that a
// cell painted during a run shows at the next repaint without a copy, with
// the rubber band over it; hands its mouse events to the map window.
class TMapImage final : public QWidget {
public:
    TMapImage(const MapRenderer& renderer, TGridForm* form, QWidget* parent);
    // Sizes the control to the picture.
    void FitPicture();
    // Shows Band in place of the band shown so far.
    void SetBand(const RubberBand& Band);
    const RubberBand& Band() const { return band_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const MapRenderer& renderer_;
    TGridForm* form_;
    RubberBand band_;
};

// Modal results of the window, as a step pause reads them.
namespace GridResult {
inline constexpr int None = 0, NextStep = 1, Closed = 2, Stop = 3, StopPausing = 5;
}

// The engine computations that display modes 13 to 15 start on first use.
// Tests replace them to make a computation fail.
struct MapPasses {
    std::function<bool(TQUELM_Simulation&)> Connectivity;
    std::function<bool(TQUELM_Simulation&)> InundFreq;
    std::function<bool(TQUELM_Simulation&)> ProbSAV;
    // The river kilometre of run cell (Row, Col) along flow FWNum's channel,
    // for the "Salinity Info" box: the flow geometry's own.
    std::function<double(const TQUELM_Simulation&, int32_t Row, int32_t Col, int32_t FWNum)> RiverKM;
};

// The windows that the map window's buttons open, bound by the program as
// they are built; a button whose window is not bound says it is not part of
// this version yet.
struct MapWindowLinks {
    // The main window's "Save Simulation" and "Save As ...".
    std::function<void()> SaveSimulation, SaveSimulationAs;
    // The site and subsite table, the wind rose editor, the elevation analysis
    // window and the salinity statistics window (both told that the cells are
    // in memory).
    std::function<void(TQUELM_Simulation&)> EditSubSites, EditWindRose, ElevationAnalysis, SalinityAnalysis;
    // The fresh-water flow editor, flow StartIndex on screen.
    std::function<void(TQUELM_Simulation&, int32_t StartIndex)> EditFWFlows;
    // The profile and the 3D view over the rectangle the user dragged, its
    // two corners as cells (X column, Y row) as pressed and released.
    std::function<void(const TRectangle& Cells)> ShowProfile, Graph3D;
    // The pick-one-item dialog of the road import over the fields of the
    // attribute table: the index chosen, nothing when it was cancelled. Left
    // empty, the window shows its own.
    std::function<std::optional<int>(const std::vector<std::string>& Fields)> ChooseRoadClassField;
};

class TGridForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridForm(QWidget* parent = nullptr);
    ~TGridForm() override;

    // ---- State -------------------------------------------------------------
    // The drawing state; the fields below that name it are the renderer's.
    MapRenderer Renderer;
    TQUELM_Simulation*& SS = Renderer.SS;  // not owned
    int32_t& MapNR = Renderer.MapNR;
    int32_t& MapNC = Renderer.MapNC;
    double& ZoomFactor = Renderer.ZoomFactor;
    double& GridScale = Renderer.GridScale;
    bool& SaveBtStream = Renderer.SaveBtStream;
    bool& DrawingTopLayer = Renderer.DrawingTopLayer;

    TSite* ThisSite = nullptr;  // not owned
    int32_t EditIndex = 0;
    bool Updating = false;
    bool FillDikes = false, FillNoDikes = false;
    bool DontDraw = false;
    bool ShowRoadOld = false;
    std::string SlpFileN;
    bool DrawingRect = false, DefiningBoundary = false, DefiningVector = false, GettingDikeElevs = false;
    int32_t DikeX1 = -99, DikeX2 = -99, DikeY1 = -99, DikeY2 = -99;
    bool PolyingCells = false, DrawingCells = false, FillingCells = false, FillCategory = false;
    bool DikesChanged = false, NWIChanged = false;
    // The map is shown for a run: the engine paints single cells only then.
    bool IsVisible = false;
    int32_t FILLCAT = 0;
    int32_t NextOriginX = -99, NextOriginY = -99;
    int32_t ROSShowing = 0;
    // Free the simulation's cell store when the window closes.
    bool DisposeWhenClosed = false;
    TLocs PointLocs, RoadLocs;
    int32_t RoadIndex = -1, PointIndex = -1;
    // The mouse tools: the polygon of the polygon fill (column, row), the
    // rubber band's anchor and moving end in pixels, the profile rectangle's
    // spans, the pointer's screen position at the last pan step.
    std::vector<TPoint> PolyPoints;
    int32_t aX = 0, aY = 0, zX = 0, zY = 0, wd = 0, ht = 0;
    QPoint FLastDown;
    // How often the information box was filled (it is filled only when it moves).
    int32_t InfoBoxFills = 0;

    MapPasses Passes;
    MapWindowLinks Links;

    // The legend windows; not owned, may be absent.
    TLegendForm* LegendForm = nullptr;
    TLegend2form* Legend2form = nullptr;
    TRoadInundLegendForm* RoadInundLegendForm = nullptr;

    // What the engine calls of this window during a run and in edit mode.
    RunDisplay& Display();

    // ---- Operations of the engine and the main window -------------------
    // Binds the window to a run and shows the first map (pausing on it with
    // QA_Tools); false only when that drawing was halted.
    bool ShowMap(int32_t NR, int32_t NC, TSite& Site, TQUELM_Simulation& TSS);
    void ShowRunPanel();
    void HideRunPanel();
    // Repaints the picture in the current mode: the whole map (OutSite 0, not
    // ROS), output site OutSite, or raster output site OutSite (ROS). False
    // only when the user halted it from the progress window.
    bool DrawEntireMap(int32_t OutSite, bool ShowProg, bool ROS);
    void DrawCell(const CompressedCell& Cl, int32_t ER, int32_t EC, int32_t DrawRow, int32_t DrawCol, int32_t Cat,
                  bool Diked, bool IsROS, bool Optim, int GBII);
    // Hides the window, shows it modally with the title and returns the
    // result: NextStep (also for any unknown result), StopPausing (QA_Tools
    // cleared) or Stop (UserStop set).
    int StepPause(const std::string& Title);
    // Edit mode: draws the map of NR x NC cells and shows the window modally.
    void EditAttributes(int32_t NR, int32_t NC, TQUELM_Simulation& TSS);
    // Road inundation of the layer RoadIndex (-1: all) over the kept picture.
    void ShowRoadInundation();
    void ClearRoadLocs();

    // The window as a run shows it: the analysis page only, the run buttons,
    // the zoom of the simulation, marked visible.
    void SetRunMode(TQUELM_Simulation& TSS);
    // The window as the edit mode shows it: every page, no run buttons.
    void SetEditMode(TQUELM_Simulation& TSS);
    // The display list ends in "Probability SAV" exactly when WithSAV; the
    // category map is chosen and the dike boxes cleared, without drawing.
    void PrepareDisplayList(bool WithSAV);

    // Forgets the simulation the main window is about to free: the window
    // closes without freeing anything, and a drawing under way ends.
    void Release(const TQUELM_Simulation& Sim);
    // A run is under way: commands that draw or compute wait for the run's
    // own drawings, except in a step pause, where the run waits. When the run
    // ends, its buttons and panel go; the map stays for the user.
    void SetRunActive(bool Active);
    bool RunActive() const { return runActive_; }
    bool Drawing() const { return drawing_ > 0; }
    bool InStepPause() const { return modal_ && pausing_; }

    // ---- Commands ----------------------------------------------------------
    void GraphBoxChange();
    // Sender: the zoom box changed (null acts as ZoomBox).
    void ZoomBoxChange(QComboBox* Sender);
    double ZF_From_Screen() const;
    void ViewLegButtClick();
    void HaltButtonClick();
    void NextStepButtonClick();
    void StopPausingButtonClick();
    void Button1Click();
    void HelpButtonClick();
    // Sender: the "Show Dikes" box clicked (null acts as ShowDikes).
    void ShowDikesClick(QCheckBox* Sender);
    void CalcWaveErosionClick();
    void FWExtentOnlyClick();
    bool CalculateConnect();
    bool CalculateInundFreq(TQUELM_Simulation& Sim);
    void UpdateEditBox();
    void DefEstClick();
    // Restores the clean map and draws the items of the chosen kind over it.
    void ShowEditItems();
    void FillCategoryBox();

    // ---- Overlays of the edited items (over the kept clean map) ----------
    // Subsite outlines, or with IsEst the flows' extents.
    void DrawBoundary(bool IsEst);
    void DrawOutputsites();
    // The flows' channel paths; shows "NO ORIGIN / MOUTH DEFINED" when the
    // selected flow has none.
    void DrawVector();
    void HighlightCells();
    void DrawPointInf();

    // ---- The mouse on the picture (pixels of Image1) -----------------------
    // Double: the second press of a double click.
    void Image1MouseDown(Qt::MouseButton Button, bool Double, QPoint Pixel, QPoint Global);
    void Image1MouseMove(Qt::MouseButtons Buttons, QPoint Pixel, QPoint Global);
    void Image1MouseUp(Qt::MouseButton Button, QPoint Pixel);
    // The pointer over the scroll box outside the picture, or over the form:
    // the labels empty, the information box hidden.
    void ScrollBox1MouseMove();
    // The pointer over the information box at Pos (its own pixels).
    void Memo1MouseMove(QPoint Pos);

    // ---- Cell and boundary tools ------------------------------------------
    void DrawCellsButtClick();
    void FillCellsButtClick();
    void PolyCellsClick();
    void DoneDrawingButtonClick();
    void DefineBoundClick();
    void DefineVectorClick();
    void FillDikesBoxClick();
    void FillNoDikesBoxClick();
    void PanCheckBoxClick();
    // The user chose another page: every tool ends.
    void TabChangeClick();
    void DrawDikeSquareClick();
    // The category chosen: its index, NoCategory for "Blank", -1 for none.
    int32_t CategoryFromComboBox() const;

    // ---- Items and commands -----------------------------------------------
    void AddEstClick();
    void DeleteEstClick();
    void NameEditChange();
    void NameEditExit();
    // All six save buttons: the edited rasters first, then the simulation.
    void MapSaveSimulationButtonClick(bool SaveAs);
    void ROSButtonClick();
    void SubsiteParmButtClick();
    void EditWindsClick();
    void ElevationButtonClick();
    void FWFlowButtonClick();
    void SalAnalysis2Click();

    // ---- Dike and category tools ------------------------------------------
    void ShowDikeStats();
    void CombineDikes();
    void Button2Click();
    void FillDryLandButtonClick();
    void MangtoTransButtonClick();

    // ---- Imports (map/grid_form_imports.cpp) ------------------------------
    // "Import Shapefile": roads into the selected road layer, or points into
    // the selected point layer. The layer is replaced only when the import
    // is complete: its pieces or points cut and their shapefile written.
    void ImportShpClick();
    void ImportRoadClick();
    // "Load Shapefile for Processing" and "Extract Unc. Data using Shapefile".
    void LoadSHPButtonClick();
    void ExtractDataShpButtonClick();
    // The polygons loaded for the extraction; none until a load succeeds.
    std::optional<ShapeList> ZEPHShapeList;

    // ---- Exports ---------------------------------------------------------
    // The map picture to the clipboard ("Copy to Clipboard" of every sheet).
    void CopyMapToClipboard();
    // The map picture as a GIF file: FileN comes in as the path and base name
    // and goes out as the name written (the first free of FileN.gif,
    // FileN1.gif, ...). Throws "Cannot save GIF file to <name>".
    void SaveMapToGIF(std::string& FileN);
    // The raster exports of the internal tools sheet: each asks for a name
    // and writes one layer of the cell store as an ASCII grid.
    void SaveSubsiteRasterClick();
    void SaveWetlandRasterClick();
    void SaveElevationRasterClick();
    void SaveInundationButtonClick();
    void SaveMHHWMLLWClick();

    // ---- Controls, with their object names --------------------------------
    // Every container is declared before what it holds.
    QFrame RunPanel;
    QLabel ProgressLabel, YearLabel, SLRLabel, ProtectionLabel;
    QProgressBar Gauge1;
    QPushButton Button1;
    QTabWidget PageControl1;
    QWidget SubsiteSheet, AnalysisSheet, TabSheet1, KAVUtilitiesSheet;

    // "Analysis Tools". Panels come before the controls they hold, which
    // thus go first.
    QFrame ROSPanel, ToolPanel, ErodePanel;
    QComboBox GraphBox, ZoomBox, DotSizeBox, ToolBox1;
    QLabel GraphLabel, ZoomLabel, DotSizeLabel, StatLabel, MapTitle;
    QPushButton ViewLegButt, HelpButton, SalAnalysis2, ElevationButton;
    QCheckBox ShowDikes, PanCheckBox;
    QLabel ROSLabel;
    QPushButton ROSButton, NextStepButton, StopPausingButton, HaltButton;
    QPushButton EditAlpha, CalcWaveErosion, EditWinds;
    QPushButton CopyClip1, CopyClip2, CopyClip3, SaveSim1, SaveSim2, SaveSim3, SaveAs1, SaveAs2, SaveAs3;

    // "Edit Input or Output Subsites"
    QComboBox InputBox, EditBox, InfDotSizeBox, Zoombox2;
    QLabel EstNameCapt, BoundaryWarning, PointWarning;
    QLineEdit NameEdit;
    QPushButton AddEst, DeleteEst, DefineBound, DefineVector, SubsiteParmButt, ImportShp, FWFlowButton,
        CalcInundation, helpFileAttrib;
    QRadioButton ShowSel, ShowCells, ShowAll;
    QCheckBox FWExtentOnly, OmitT030;

    // "Edit Cells"
    QPushButton DrawCellsButt, FillCellsButt, PolyCells, DoneDrawingButton, FillDryLandButton, MangtoTransButton,
        LoadSHPButton, ExtractDataShpButton, BitBtn3;
    QCheckBox CheckBox2, FillDikesBox, FillNoDikesBox, ShowDikes2;
    QComboBox PenWidthBox, CategoryBox, ZoomBox3;
    QLabel PenWidthLabel, MapTitle2, ZEPHLabel;

    // "KAV UtilitiesSheet"
    QLabel KAVPanel;
    QPushButton SaveSubsitesButton, SaveWetlandRaster, SaveElevationRaster, SaveInundationRaster, SaveMHHWMLLW,
        CombineDikesButton, Button2, DrawDikeSquare;

    // Below the pages.
    QLabel xlabel2, ylabel2, DepthLabel, CategoryLabel;
    QScrollArea ScrollBox1;
    TMapImage* Image1 = nullptr;       // owned by ScrollBox1
    QPlainTextEdit* Memo1 = nullptr;   // owned by the viewport of ScrollBox1

public slots:
    // Every way the window goes away: FormClose, then the modal result.
    void done(int r) override;
    // The close box: result 2, as a step pause reads it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormShow();
    void FormClose();
    void RedrawDikes();
    void FreeCellStore();
    bool EngineBusy() const { return runActive_ && !modal_; }
    int ShowModalWindow();
    void NotBuiltYet(const std::string& what);
    QComboBox* ZoomBoxes(int i);
    // The name the user chose for a grid export; nothing when cancelled.
    std::optional<std::string> AskGridFileName();
    // Commands that need the cells to themselves wait for the run.
    bool RefuseWhileRunning();
    // Runs a command of the window, telling the user of a failure.
    void Guarded(const std::function<void()>& Command);

    // The mouse tools (map/grid_form_tools.cpp).
    bool PanMode() const;
    bool InGrid(int32_t Col, int32_t Row) const;
    int32_t CellOf(int Pixel) const;
    std::string DecimalPoint() const;
    // The rubber band starts at the pixel (both ends there); with Commit (a
    // previous point exists) the edge from the previous point stays on the
    // picture.
    void XORPen(QPoint Pixel, bool Commit);
    void ClearBand();
    void DrawBandTo(RubberBand::Shape Shape, QPoint Pixel);
    void DrawRect2(QPoint Pixel);
    void PanMap(QPoint Global);
    // Draws an open square around a clicked point of the channel path.
    void DrawMarker(QPoint Pixel);
    // Drops drawn edges of an abandoned outline from the picture.
    void ForgetOutline();
    bool StartCellTool();
    void DikeModeClick(QCheckBox& Box);
    MapCellEditor CellEditor();
    void TakeEdits(const MapCellEditor& Editor, const CellEditResult& Result);
    void PenAt(int32_t Col, int32_t Row, bool Press);
    void FillAt(int32_t Col, int32_t Row);
    void FillPolyCells();
    void ShowPointerLabels(int32_t Col, int32_t Row);
    void HoverInfrastructure(int Kind, QPoint Pixel, int32_t Col, int32_t Row);
    // Places the box by the pointer and fills it with Lines (the cell's,
    // subsite's or salinity lines when null) when it moved.
    void DrawCellinfoBox(QPoint Pixel, int32_t Col, int32_t Row, const std::vector<std::string>* Lines);
    // The item page (map/grid_form_items.cpp).
    void ClearInfLocs();
    std::optional<std::string> AskEditedRasterName(const char* Title);
    void OpenLinked(const std::function<void(TQUELM_Simulation&)>& Open, const std::string& What, bool Rescale);
    // The imports (map/grid_form_imports.cpp).
    void ImportPointsClick();
    std::optional<std::string> ChooseShapefile(const std::string& Title, const std::string& Filter);
    std::optional<int> ChooseClassField(const std::vector<std::string>& Fields);
    // Asks for the new shapefile until Write has written it (the name
    // written) or the user cancels or the write fails (nothing).
    std::optional<std::string> SaveImportedShapes(const std::string& SourceN,
                                                  const std::function<std::string(const std::string&)>& Write);
    void DrawZEPHPolygons();
    // After a layer was swapped in or out: the hover lookups cleared, the list
    // and the overlay shown again.
    void RefreshLayers();
    std::string importFolder_;  // where the open dialog of the imports starts

    std::unique_ptr<TGridRunDisplay> display_;
    QtProgressMirror mirror_;
    int drawing_ = 0;              // DrawEntireMap under way
    bool abandonDrawing_ = false;  // end the drawing under way after its row
    bool disposePending_ = false;  // free the cell store when the drawing ends
    bool runActive_ = false;
    bool modal_ = false;
    bool pausing_ = false;
    bool strokeStopped_ = false;  // the pen met a refusal: nothing more until the next press
    bool outlineBurned_ = false;  // edges of an outline being drawn are on the picture
};

}  // namespace quelm

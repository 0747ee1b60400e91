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

#include "map/map_overlays.h"
#include "map/map_renderer.h"
#include "shell/progress_form.h"

namespace quelm {

class TQUELM_Simulation;
class TSite;
class RunDisplay;
class TGridRunDisplay;
class TLegendForm;
class TLegend2form;
class TRoadInundLegendForm;

// The picture control: paints the renderer's picture as it stands, so that a
// cell painted during a run shows at the next repaint without a copy.
class TMapImage final : public QWidget {
public:
    TMapImage(const MapRenderer& renderer, QWidget* parent);
    // Sizes the control to the picture.
    void FitPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const MapRenderer& renderer_;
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

    MapPasses Passes;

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
    QPlainTextEdit* Memo1 = nullptr;   // owned by Image1

public slots:
    // Every way the window goes away: FormClose, then the modal result.
    void done(int r) override;
    // The close box: result 2, as a step pause reads it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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

    std::unique_ptr<TGridRunDisplay> display_;
    QtProgressMirror mirror_;
    int drawing_ = 0;              // DrawEntireMap under way
    bool abandonDrawing_ = false;  // end the drawing under way after its row
    bool disposePending_ = false;  // free the cell store when the drawing ends
    bool runActive_ = false;
    bool modal_ = false;
    bool pausing_ = false;
};

}  // namespace quelm

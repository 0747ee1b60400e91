#pragma once
// The 3D view: a rectangle of the map as a terrain in its category colours
// that the user flies around, with a flat blue water plane at a tide level of
// the centre's subsite and an adjustable vertical exaggeration. Drawn with
// OpenGL 1.1 display lists in a compatibility-profile context with a depth
// buffer; matrices from QMatrix4x4. Made anew each time the map window opens
// it (Graph3D), modal.
//
// Keys: the arrows move the camera forward, back and sideways (Shift: five
// times as far), A and Z up and down; W toggles the wireframe. Dragging with
// the left button turns the camera.
#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTimer>

#include "core/site.h"
#include "engine/map_views.h"

class QOpenGLFunctions_1_1;

namespace quelm {

class TQUELM_Simulation;
class TPlexa3DForm;

// The surface the view asks for: OpenGL 2.1 compatibility profile, 24 depth
// bits, double buffered.
QSurfaceFormat View3DFormat();

// The drawing area of the 3D view.
class TPlexa3DView final : public QOpenGLWidget {
public:
    explicit TPlexa3DView(TPlexa3DForm& form);
    ~TPlexa3DView() override;
    // Compiles the terrain and water lists anew (BuildLists); records how long it took.
    void Rebuild();
    // False when the context has no OpenGL 1.1 functions (a core profile).
    bool Usable() const { return usable_; }
    qint64 LastBuildMs() const { return buildMs_; }
    qint64 LastPaintMs() const { return paintMs_; }
    int Builds() const { return builds_; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // With the context current.
    void CompileLists();
    void Compile(unsigned List, const std::vector<Quad3D>& Quads);
    TPlexa3DForm& form_;
    QOpenGLFunctions_1_1* gl_ = nullptr;
    bool usable_ = true;
    unsigned terrainList_ = 0, waterList_ = 0;
    qint64 buildMs_ = 0, paintMs_ = 0;
    int builds_ = 0;
    bool pendingBuild_ = true;
    QSet<int> held_;  // keys down, for a drag with an arrow held
};

class TPlexa3DForm final : public QDialog {
    Q_OBJECT
public:
    // The window over Terrain (its rectangle's samples).
    TPlexa3DForm(TerrainGrid Terrain, QWidget* parent = nullptr);
    // The view has no layout: the scene fills the window, the controls float over it.
    QSize sizeHint() const override { return {900, 640}; }

    // ---- State ------------------------------------------------------------
    TerrainGrid Terrain;
    double SpeedMult = 1;
    bool FWire = false;
    bool ShowTideRange = false;
    int32_t Magnify = 1;
    double tide = 0;
    Camera3D FCamera;
    QPoint FMousePos;

    // ---- Operations -------------------------------------------------------
    void FormShow();
    // The track bar moved: the water plane at its level, or none.
    void TrackBar1Change();
    // "Resize" and leaving the "Z axis" box: the exaggeration of the box,
    // 1 .. 1000; small changes rise or sink step by step.
    void Button1Click();
    // "Toggle Wireframe" and the W key.
    void Button2Click();
    // "Speed" and leaving its box.
    void SpeedButtonClick();
    // A key of the view (virtual key as Qt numbers it); true when it was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // The pointer at Pos with Buttons held; HeldKeys the keys down meanwhile.
    void FormMouseMove(QPoint Pos, Qt::MouseButtons Buttons, const QSet<int>& HeldKeys);
    void ShowControlsClick();
    void ExitPanelClick();
    void HelpButtonClick();
    // Draws the scene again; compiles it anew.
    void Repaint();
    void Rebuild();
    // Whether the exaggeration is still rising or sinking.
    bool Animating() const { return animation_.isActive(); }

    // ---- Controls, with their object names ---------------------------------
    TPlexa3DView* View = nullptr;  // owned by the window; none where no OpenGL context can be made
    QLabel lblStatus;
    QPushButton ShowControls;
    QFrame ControlPanel;
    QSlider TrackBar1;
    QLabel SaltLabel, MHHWLabel, MTLLabel, MLLWLabel, OffLabel;
    QPushButton WireFrameButton;
    QLabel ZLabel;
    QLineEdit ZFactor;
    QPushButton ResizeZButton;
    QLineEdit SpeedFactor;
    QPushButton SpeedButton;
    QPushButton ExitPanel;
    QPushButton HelpButton;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PlaceControls();
    void StepExaggeration();
    QTimer animation_;
    std::vector<int32_t> steps_;
};

// The map window's "3D Graphing" release: the view of the rectangle of cells
// (two corners, clipped to the map), shown modally. A QuelmError "Error,
// video card may not support OpenGL." when no OpenGL context can be made,
// and "Could not set the requested pixel format. ..." when the one made
// cannot draw the view; nothing shown for a rectangle one cell wide or high.
void Graph3D(QWidget* Parent, TQUELM_Simulation& SS, const TRectangle& Cells);
// Whether this display can make the view's context (tests skip without one).
bool CanMake3DContext();

}  // namespace quelm

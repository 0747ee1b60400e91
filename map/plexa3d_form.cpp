/*
 * Shows a rectangle of map cells as a 3D surface, with a water surface at a chosen tide level, in
 * a modal window. Graph3D checks that OpenGL works, builds the terrain grid and runs the form. The
 * form holds the state (terrain, camera, tide, exaggeration, wireframe), and the view reads it
 * through its reference when it compiles the display lists and paints. A change of tide or
 * exaggeration alters the geometry and needs Rebuild before Repaint; a change of camera or
 * wireframe needs Repaint alone.
 */
#include "map/plexa3d_form.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QRegularExpressionValidator>
#include <QIntValidator>

#include "core/errors.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

constexpr int View3DHelpContext = 1006;
// Milliseconds between the steps of a rising or sinking surface.
constexpr int StepInterval = 17;
// A build and a paint quicker than this together let the surface rise or
// sink step by step.
constexpr qint64 QuickDrawMs = 34;

enum class ContextCheck { Made, NoContext, NoFunctions };

// Tries out a throwaway context on an offscreen surface, in the format the view will ask for. The
// two failures are kept apart because Graph3D reports them with different messages: no context
// could be made current, or there is one but it lacks the OpenGL 1.1 functions the view draws
// with.
ContextCheck Check3DContext()
{
    QOpenGLContext context;
    context.setFormat(View3DFormat());
    if (!context.create()) return ContextCheck::NoContext;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return ContextCheck::NoContext;
    const bool functions = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(&context) != nullptr;
    context.doneCurrent();
    return functions ? ContextCheck::Made : ContextCheck::NoFunctions;
}

// Red sits in the low byte: 33023 = 255 + 256 x 128 gives red 1, green 128 / 255 = 0.502 and blue
// 0.
void SetColor(QOpenGLFunctions_1_1& gl, ViewColor c)
{
    gl.glColor3f(static_cast<float>(c & 0xFF) / 255, static_cast<float>((c >> 8) & 0xFF) / 255,
                 static_cast<float>((c >> 16) & 0xFF) / 255);
}

}  // namespace

QSurfaceFormat View3DFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    // The view draws with display lists, glBegin and the matrix stacks, which a core profile does
    // not offer.
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    // Hidden surfaces need a depth buffer of their own.
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

bool CanMake3DContext() { return Check3DContext() == ContextCheck::Made; }

// ---------------------------------------------------------------------------
// The drawing area

TPlexa3DView::TPlexa3DView(TPlexa3DForm& form) : QOpenGLWidget(&form), form_(form)
{
    setObjectName("View3D");
    setFormat(View3DFormat());
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

// Display lists belong to the view's context, so it must be current while they are deleted. A view
// that was never initialized has neither functions nor lists, and there is nothing to free.
TPlexa3DView::~TPlexa3DView()
{
    if (gl_ && terrainList_ != 0 && context()) {
        makeCurrent();
        gl_->glDeleteLists(terrainList_, 2);
        doneCurrent();
    }
}

void TPlexa3DView::initializeGL()
{
    // Without the functions gl_ stays null, and Rebuild, resizeGL and paintGL test it before they
    // draw.
    gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context());
    if (!gl_) {
        usable_ = false;
        return;
    }
    gl_->initializeOpenGLFunctions();
    gl_->glClearColor(0, 0, 0, 1);
    gl_->glShadeModel(GL_SMOOTH);
    gl_->glClearDepth(1);
    gl_->glEnable(GL_DEPTH_TEST);
    gl_->glDepthFunc(GL_LEQUAL);
    gl_->glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    const GLfloat diffuse[] = {1, 1, 1, 1}, position[] = {-133, -166, -189, 1};
    gl_->glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    gl_->glLightfv(GL_LIGHT1, GL_POSITION, position);
    gl_->glEnable(GL_LIGHT1);
    // Lighting itself stays off: the colours are drawn as they are.
    gl_->glEnable(GL_BLEND);
    // glGenLists returns the first of two consecutive names, which is why the water list is one
    // higher and the destructor can delete both with one call.
    terrainList_ = gl_->glGenLists(2);
    waterList_ = terrainList_ + 1;
    // The new lists are still empty; the flag makes the next paintGL fill them before it draws.
    pendingBuild_ = true;
}

// Records the quads into a list without drawing them. Compiling into an existing list replaces its
// contents, so a rebuild needs no deletion, and an empty vector leaves a list that draws nothing.
// The colour is set before each vertex, so smooth shading blends the corner colours across a quad.
// The context must be current.
void TPlexa3DView::Compile(unsigned List, const std::vector<Quad3D>& Quads)
{
    gl_->glNewList(List, GL_COMPILE);
    gl_->glBegin(GL_QUADS);
    for (const Quad3D& q : Quads)
        for (const Vertex3D& v : q) {
            SetColor(*gl_, v.Color);
            gl_->glVertex3f(v.X, v.Y, v.Z);
        }
    gl_->glEnd();
    gl_->glEndList();
}

// Runs outside of painting, so it has to make the context current itself. Before initializeGL has
// made the lists it just leaves a note, and the first paintGL does the work.
void TPlexa3DView::Rebuild()
{
    if (!gl_ || terrainList_ == 0) {
        pendingBuild_ = true;
        return;
    }
    makeCurrent();
    CompileLists();
    doneCurrent();
}

// Expects a current context: Rebuild makes it so, and Qt does before paintGL. Both lists are
// compiled each time, and with the tide off the water list is compiled empty, so paintGL can call
// both without asking. The time taken goes into the choice Button1Click makes between a stepped
// and a direct change.
void TPlexa3DView::CompileLists()
{
    QElapsedTimer clock;
    clock.start();
    Compile(terrainList_, TerrainQuads(form_.Terrain, form_.Magnify));
    Compile(waterList_, form_.ShowTideRange ? WaterQuads(form_.Terrain, form_.tide, form_.Magnify)
                                            : std::vector<Quad3D>{});
    pendingBuild_ = false;
    ++builds_;
    buildMs_ = clock.elapsed();
}

void TPlexa3DView::resizeGL(int w, int h)
{
    if (!gl_) return;
    QMatrix4x4 projection;
    // A view of height 0 counts as 1 high, which keeps the aspect ratio finite. Anything nearer
    // than 1 or farther than 1000 units from the camera is clipped.
    projection.perspective(60, static_cast<float>(w) / static_cast<float>(std::max(h, 1)), 1, 1000);
    gl_->glMatrixMode(GL_PROJECTION);
    gl_->glLoadMatrixf(projection.constData());
    // paintGL loads its camera matrix without choosing a matrix mode, so the mode has to be left
    // at GL_MODELVIEW here.
    gl_->glMatrixMode(GL_MODELVIEW);
}

void TPlexa3DView::paintGL()
{
    if (!gl_) return;
    if (pendingBuild_) CompileLists();
    QElapsedTimer clock;
    clock.start();
    resizeGL(width(), height());
    gl_->glPolygonMode(GL_FRONT_AND_BACK, form_.FWire ? GL_LINE : GL_FILL);
    gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const Camera3D& c = form_.FCamera;
    QMatrix4x4 view;
    // The inverse of the camera's placement moves the scene instead. The last call acts on a
    // vertex first: it is shifted by the camera position, then turned by yaw, then by pitch. With
    // the camera at (10, 5, 20) and no turn, the point (10, 5, 0) lands at (0, 0, -20), straight
    // ahead.
    view.rotate(-c.Pitch, 1, 0, 0);
    view.rotate(-c.Yaw, 0, 1, 0);
    view.translate(-c.X, -c.Y, -c.Z);
    gl_->glLoadMatrixf(view.constData());
    gl_->glCallList(terrainList_);
    gl_->glCallList(waterList_);
    paintMs_ = clock.elapsed();
}

void TPlexa3DView::keyPressEvent(QKeyEvent* e)
{
    // Auto-repeat is left out here and in keyReleaseEvent, so a key stays in held_ from its first
    // press to its real release. Mouse moves use the set to walk while turning.
    if (!e->isAutoRepeat()) held_.insert(e->key());
    if (!form_.FormKeyDown(e->key(), e->modifiers())) QOpenGLWidget::keyPressEvent(e);
}

void TPlexa3DView::keyReleaseEvent(QKeyEvent* e)
{
    if (!e->isAutoRepeat()) held_.remove(e->key());
    QOpenGLWidget::keyReleaseEvent(e);
}

void TPlexa3DView::mousePressEvent(QMouseEvent* e)
{
    // The first move of a drag is measured from here.
    form_.FMousePos = e->position().toPoint();
    setFocus();
}

void TPlexa3DView::mouseMoveEvent(QMouseEvent* e) { form_.FormMouseMove(e->position().toPoint(), e->buttons(), held_); }

// ---------------------------------------------------------------------------
// The window

TPlexa3DForm::TPlexa3DForm(TerrainGrid T, QWidget* parent) : QDialog(parent), Terrain(std::move(T))
{
    setObjectName("Plexa3DForm");
    setWindowTitle("QUELM-- 3D View with Tides");
    resize(sizeHint());
    setMinimumSize(480, 400);
    // Black: the scene, cleared to black, fills the window.
    setStyleSheet("#Plexa3DForm { background-color: black; }");

    // Qt cannot show an OpenGL widget where it makes no context: without
    // one the window keeps its controls and draws nothing.
    if (CanMake3DContext()) View = new TPlexa3DView(*this);
    FCamera = StartCamera(Terrain.NX, Terrain.NY);

    const auto named = [](QWidget& w, const char* name, const char* text = nullptr) {
        w.setObjectName(name);
        if (auto* b = qobject_cast<QPushButton*>(&w); b && text) {
            b->setText(text);
            // Enter in a dialog would click an auto-default button; with this off, Enter in the Z
            // or speed box applies the value without also pressing a button.
            b->setAutoDefault(false);
            // The keys belong to the view.
            b->setFocusPolicy(Qt::NoFocus);
        } else if (auto* l = qobject_cast<QLabel*>(&w); l && text) {
            l->setText(text);
        }
    };
    named(lblStatus, "lblStatus", "Initializing...");
    lblStatus.setStyleSheet("color: lime");
    lblStatus.setParent(this);
    lblStatus.hide();
    named(ShowControls, "ShowControls", "Show Controls");
    ShowControls.setParent(this);
    named(HelpButton, "HelpButton", "?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    HelpButton.setParent(this);

    named(ControlPanel, "ControlPanel");
    ControlPanel.setParent(this);
    ControlPanel.setFrameShape(QFrame::StyledPanel);
    ControlPanel.setAutoFillBackground(true);
    named(TrackBar1, "TrackBar1");
    TrackBar1.setOrientation(Qt::Vertical);
    TrackBar1.setRange(1, 5);
    TrackBar1.setPageStep(1);
    TrackBar1.setSingleStep(1);
    // Set before the slider is connected further down, so the starting value does not run
    // TrackBar1Change.
    TrackBar1.setValue(5);
    // Position 1 at the top, beside "Salt Bound".
    TrackBar1.setInvertedAppearance(true);
    TrackBar1.setInvertedControls(true);
    TrackBar1.setTickPosition(QSlider::TicksRight);
    TrackBar1.setFocusPolicy(Qt::NoFocus);
    named(SaltLabel, "SaltLabel", "Salt Bound");
    named(MHHWLabel, "MHHWLabel", "MHHW");
    named(MTLLabel, "MTLLabel", "MTL");
    named(MLLWLabel, "MLLWLabel", "MLLW");
    named(OffLabel, "OffLabel", "Off");
    named(WireFrameButton, "WireFrameButton", "Toggle Wireframe");
    named(ZLabel, "ZLabel", "Z axis");
    named(ZFactor, "ZFactor");
    ZFactor.setText("1");
    ZFactor.setValidator(new QIntValidator(1, 1000, &ZFactor));
    ZFactor.setMaximumWidth(70);
    named(ResizeZButton, "ResizeZButton", "Resize");
    named(SpeedFactor, "SpeedFactor");
    SpeedFactor.setText("1");
    // The characters of the speed box: digits, the point, "%" and "'".
    SpeedFactor.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.%']*"), &SpeedFactor));
    SpeedFactor.setMaximumWidth(70);
    named(SpeedButton, "SpeedButton", "Speed");
    named(ExitPanel, "ExitPanel", "X");
    ExitPanel.setFixedWidth(28);

    auto* grid = new QGridLayout(&ControlPanel);
    grid->addWidget(&ExitPanel, 0, 2, Qt::AlignRight);
    // The slider spans the five label rows, so that its positions 1 to 5 line up with the labels
    // beside it.
    grid->addWidget(&TrackBar1, 1, 0, 5, 1);
    QLabel* levels[] = {&SaltLabel, &MHHWLabel, &MTLLabel, &MLLWLabel, &OffLabel};
    for (int i = 0; i < 5; ++i) grid->addWidget(levels[i], 1 + i, 1);
    grid->addWidget(&WireFrameButton, 6, 0, 1, 3);
    grid->addWidget(&ZLabel, 7, 0);
    grid->addWidget(&ZFactor, 7, 1);
    grid->addWidget(&ResizeZButton, 7, 2);
    grid->addWidget(&SpeedFactor, 8, 1);
    grid->addWidget(&SpeedButton, 8, 2);
    ControlPanel.adjustSize();

    animation_.setInterval(StepInterval);
    connect(&animation_, &QTimer::timeout, this, [this] { StepExaggeration(); });
    connect(&TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
    connect(&WireFrameButton, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(&ResizeZButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(&ZFactor, &QLineEdit::editingFinished, this, [this] { Button1Click(); });
    connect(&SpeedButton, &QPushButton::clicked, this, [this] { SpeedButtonClick(); });
    connect(&SpeedFactor, &QLineEdit::editingFinished, this, [this] { SpeedButtonClick(); });
    connect(&ShowControls, &QPushButton::clicked, this, [this] { ShowControlsClick(); });
    connect(&ExitPanel, &QPushButton::clicked, this, [this] { ExitPanelClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    PlaceControls();
}

// Lays the controls out by hand over the view, which fills the window and is lowered so that it
// does not cover them. The panel keeps 8 pixels from the bottom right corner: in an 800 x 600
// window a panel of 200 x 300 goes to (592, 292). It runs once from the constructor and again on
// each resize.
void TPlexa3DForm::PlaceControls()
{
    if (View) {
        View->setGeometry(rect());
        View->lower();
    }
    ShowControls.adjustSize();
    ShowControls.move(8, 8);
    HelpButton.move(width() - HelpButton.width() - 8, 8);
    lblStatus.move(8, 40);
    const QSize panel = ControlPanel.sizeHint();
    ControlPanel.setGeometry(width() - panel.width() - 8, height() - panel.height() - 8, panel.width(),
                             panel.height());
}

void TPlexa3DForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    PlaceControls();
}

void TPlexa3DForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Each showing starts from the first camera position and normal speed. If the view has no lists
// yet, Rebuild only marks them as pending.
void TPlexa3DForm::FormShow()
{
    SpeedMult = 1;
    Rebuild();
    FCamera = StartCamera(Terrain.NX, Terrain.NY);
    if (View) View->setFocus();
    Repaint();
}

void TPlexa3DForm::Repaint()
{
    if (View) View->update();
}

void TPlexa3DForm::Rebuild()
{
    if (View) View->Rebuild();
}

// With no level for the slider position, tide keeps its last value and ShowTideRange alone hides
// the water. Rebuild is needed because the water's height is compiled into its list.
void TPlexa3DForm::TrackBar1Change()
{
    const std::optional<double> level = TrackBarTide(Terrain, TrackBar1.value());
    ShowTideRange = level.has_value();
    if (level) tide = *level;
    Rebuild();
    Repaint();
}

// Starts the change to the exaggeration typed in. The range is checked again because the Resize
// button can be clicked while the box holds an unfinished entry such as an empty text. After a
// wrong entry the box shows the value being moved to, or the current one when nothing is moving.
void TPlexa3DForm::Button1Click()
{
    bool ok = false;
    const int wanted = ZFactor.text().trimmed().toInt(&ok);
    if (!ok || wanted < 1 || wanted > 1000) {
        ShowError("The Z axis exaggeration is a whole number from 1 to 1000.");
        ZFactor.setText(QString::number(steps_.empty() ? Magnify : steps_.back()));
        return;
    }
    // Also ends a change under way that is just passing the wanted value.
    if (wanted == Magnify) {
        steps_.clear();
        animation_.stop();
        return;
    }
    // A last build of 20 ms and paint of 10 ms make 30, within the limit of 34, so the surface may
    // move in steps; 20 and 20 do not. Without a view there is nothing to slow it down.
    const bool quick = !View || View->LastBuildMs() + View->LastPaintMs() <= QuickDrawMs;
    steps_ = ExaggerationSteps(Magnify, wanted, quick);
    // A single step is taken at once rather than after a timer interval; a timer left from an
    // earlier change must not fire afterwards.
    if (steps_.size() == 1) {
        animation_.stop();
        StepExaggeration();
    } else {
        animation_.start();
    }
}

// Takes the next value off the front of steps_ and shows it; the timer stops with the last one.
// Magnify therefore holds the value on screen during the movement, and a new request starts from
// there.
void TPlexa3DForm::StepExaggeration()
{
    if (steps_.empty()) {
        animation_.stop();
        return;
    }
    Magnify = steps_.front();
    steps_.erase(steps_.begin());
    Rebuild();
    Repaint();
    if (steps_.empty()) animation_.stop();
}

void TPlexa3DForm::Button2Click()
{
    FWire = !FWire;
    Repaint();
}

void TPlexa3DForm::SpeedButtonClick()
{
    const QString text = SpeedFactor.text().trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    // The user's locale is tried first; the C locale then accepts a decimal point where the user's
    // own rules refuse it. A text such as "5%" passes the box's validator but fails here, and the
    // box returns to the speed in force.
    if (!ok) v = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        ShowError("'" + text.toStdString() + "' is not a valid floating point value");
        SpeedFactor.setText(QString::number(SpeedMult));
        return;
    }
    SpeedMult = v;
    Repaint();
}

// Returns true for a key it used; the callers hand other keys on to Qt, so Escape still closes the
// dialog. With SpeedMult 2 a step is 3 x 2 = 6, or 15 x 2 = 30 with Shift. W returns early because
// Button2Click has already asked for the repaint.
bool TPlexa3DForm::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    const double step = (Modifiers & Qt::ShiftModifier ? 15 : 3) * SpeedMult;
    switch (Key) {
    case Qt::Key_Up: MoveCamera(FCamera, 0, 0, -step); break;
    case Qt::Key_Down: MoveCamera(FCamera, 0, 0, step); break;
    case Qt::Key_Left: MoveCamera(FCamera, -step, 0, 0); break;
    case Qt::Key_Right: MoveCamera(FCamera, step, 0, 0); break;
    case Qt::Key_A: MoveCamera(FCamera, 0, step, 0); break;
    case Qt::Key_Z: MoveCamera(FCamera, 0, -step, 0); break;
    case Qt::Key_U:
    case Qt::Key_D: break;
    case Qt::Key_W: Button2Click(); return true;
    default: return false;
    }
    Repaint();
    return true;
}

void TPlexa3DForm::FormMouseMove(QPoint Pos, Qt::MouseButtons Buttons, const QSet<int>& HeldKeys)
{
    if (Buttons & Qt::LeftButton) {
        // Turns by the distance since the last event: a drag from (100, 80) to (110, 75) passes 10
        // and -5. A held Up or Down key also takes one plain step per move, without Shift, and
        // FormKeyDown then does the repaint.
        TurnCamera(FCamera, Pos.x() - FMousePos.x(), Pos.y() - FMousePos.y());
        if (HeldKeys.contains(Qt::Key_Up)) FormKeyDown(Qt::Key_Up, {});
        else if (HeldKeys.contains(Qt::Key_Down)) FormKeyDown(Qt::Key_Down, {});
        else Repaint();
    }
    // Updated without a button too, so that a later drag does not start with a jump.
    FMousePos = Pos;
}

void TPlexa3DForm::keyPressEvent(QKeyEvent* e)
{
    // Reached when the focus is not on the view, or when the view passes on a key it did not use.
    if (!FormKeyDown(e->key(), e->modifiers())) QDialog::keyPressEvent(e);
}

void TPlexa3DForm::ShowControlsClick()
{
    ControlPanel.show();
    Repaint();
}

void TPlexa3DForm::ExitPanelClick()
{
    ControlPanel.hide();
    Repaint();
}

void TPlexa3DForm::HelpButtonClick() { ShowHelp(View3DHelpContext); }

// ---------------------------------------------------------------------------

void Graph3D(QWidget* Parent, TQUELM_Simulation& SS, const TRectangle& Cells)
{
    // Tested before the terrain is built, so a machine without usable OpenGL gets the message and
    // no window.
    switch (Check3DContext()) {
    case ContextCheck::NoContext: throw QuelmError("Error, video card may not support OpenGL.");
    case ContextCheck::NoFunctions:
        throw QuelmError("Could not set the requested pixel format.\nPlease try to use different settings.");
    case ContextCheck::Made: break;
    }
    TerrainGrid terrain = BuildTerrain(SS, Cells);
    // A rectangle one cell wide or high (within the map) has no surface.
    if (terrain.NX < 2 || terrain.NY < 2) return;
    // The form takes over the grid and draws from it alone; exec returns when the window is
    // closed.
    TPlexa3DForm form(std::move(terrain), Parent);
    form.exec();
}

}  // namespace quelm

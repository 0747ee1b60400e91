/*
 * Edits a wind rose in a grid and paints it as coloured arcs. EditWindRose copies the simulation's
 * rose into EditRose, runs the dialog and copies the result back on OK. Typed text first waits in
 * ValStr, with its cell in EditRow and EditCol, until RoseGridExit stores it; selecting a cell,
 * leaving the grid, pasting and OK all go through that method. UpdateScreen then refills the cells
 * and totals from EditRose and repaints Image1, which holds a reference to the same rose.
 */
#include "shell/wind_form.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

#include "core/grid_paste.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "map/map_renderer.h"
#include "platform/qt/chart_view.h"
#include "platform/qt/locale_numbers.h"

namespace quelm {
namespace {

// Set by the constructor only while it is null and cleared only by the window it points to, so a
// second window made meanwhile neither replaces nor clears it.
TWindForm* TheForm = nullptr;

constexpr int LabelColumnWidth = 72;
// A lower limit: BuildControls widens the value columns when a class name needs more.
constexpr int ValueColumnWidth = 64;
constexpr int GridRowHeight = 18;

// Shared by the widget and RosePicture, so the screen and the picture show the same rose for the
// same size. The arcs go over the white disc and the rim goes last.
void PaintRose(QPainter& P, const RoseGeometry& G)
{
    const QPoint centre(G.XCenter, G.YCenter);
    P.setPen(Qt::black);
    P.setBrush(Qt::white);
    P.drawEllipse(centre, G.Radius, G.Radius);
    P.setBrush(Qt::NoBrush);
    for (const RoseArc& a : G.Arcs) {
        // Arcs a pixel apart leave gaps between them with a thinner pen.
        P.setPen(QPen(WindClassColour(a.SpeedClass), 2, Qt::SolidLine, Qt::FlatCap));
        // Qt counts angles counter-clockwise from east, a compass clockwise from north.
        const double start = 90 - a.FromBearing;
        // Bearings grow clockwise, and Qt draws a negative span clockwise. An arc from bearing 45
        // to 60 gets start 45 and span -15, passed to drawArc as 720 and -240 because it counts in
        // sixteenths of a degree.
        const double span = a.FromBearing - a.ToBearing;
        P.drawArc(QRect(G.XCenter - a.Radius, G.YCenter - a.Radius, 2 * a.Radius, 2 * a.Radius),
                  static_cast<int>(start * 16), static_cast<int>(span * 16));
    }
    // The rim over the bands' ends.
    P.setPen(Qt::black);
    P.drawEllipse(centre, G.Radius, G.Radius);
}

}  // namespace

QColor WindClassColour(int32_t s) { return ModelColour(ColorGradient(1, NumWindClasses, s)); }

QImage RosePicture(const TWindRose& Rose, QSize Size, QColor Background)
{
    QImage image(Size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill has to come before the painting.
    image.fill(Background);
    QPainter p(&image);
    PaintRose(p, RoseArcs(Rose, Size.width(), Size.height()));
    return image;
}

void TRoseImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The arcs are worked out afresh at each paint from the current rose and widget size, so an
    // edit needs no more than update() and nothing has to be kept for a resize.
    PaintRose(p, RoseArcs(rose_, width(), height()));
}

TWindForm& WindForm()
{
    if (!TheForm) throw std::logic_error("The wind rose editor is used before the program made it");
    return *TheForm;
}

TWindForm::TWindForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("WindForm");
    setWindowTitle("Wind Rose Data Entry");
    // No close box: the window ends by OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    setModal(true);
    BuildControls();
    if (!TheForm) TheForm = this;
}

TWindForm::~TWindForm()
{
    // The controls go before the window: their signals must not reach it.
    RoseGrid.disconnect(this);
    if (TheForm == this) TheForm = nullptr;
}

void TWindForm::BuildControls()
{
    RoseGrid.setObjectName("RoseGrid");
    Image1.setObjectName("Image1");
    NLabel.setObjectName("NLabel");
    NoteLabel.setObjectName("NoteLabel");
    OKBtn.setObjectName("OKBtn");
    CancelBtn.setObjectName("CancelBtn");

    QFont narrow("Arial Narrow");
    narrow.setFamilies({"Arial Narrow", "Liberation Sans Narrow"});
    RoseGrid.setFont(narrow);
    RoseGrid.setRowCount(RoseGridRows);
    RoseGrid.setColumnCount(RoseGridCols);
    RoseGrid.horizontalHeader()->hide();
    RoseGrid.verticalHeader()->hide();
    // The minimum section size is the smallest a header allows, so it is lowered along with the
    // default to permit rows this low.
    RoseGrid.verticalHeader()->setMinimumSectionSize(GridRowHeight);
    RoseGrid.verticalHeader()->setDefaultSectionSize(GridRowHeight);
    // Wide enough for the class names in bold, whichever font stands in for the narrow one.
    QFont boldNarrow = narrow;
    boldNarrow.setBold(true);
    const QFontMetrics metrics(boldNarrow);
    // The widest name plus 10 pixels wins over the constant: a name 70 pixels wide makes every
    // value column 80 wide instead of 64.
    int valueWidth = ValueColumnWidth;
    for (const std::string& name : WindClassNames)
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(QString::fromStdString(name)) + 10);
    RoseGrid.setColumnWidth(0, LabelColumnWidth);
    for (int c = 1; c < RoseGridCols; ++c) RoseGrid.setColumnWidth(c, valueWidth);
    RoseGrid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RoseGrid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame takes room on both sides. The fixed size must hold all rows and columns exactly,
    // because the scroll bars are switched off and a cut-off cell could not be scrolled to.
    const int frame = 2 * RoseGrid.frameWidth();
    RoseGrid.setFixedSize(LabelColumnWidth + (RoseGridCols - 1) * valueWidth + frame,
                          RoseGridRows * GridRowHeight + frame);

    // Row 0 and column 0 hold headings, so grid positions count from 1 while the name arrays count
    // from 0: column 3 shows WindClassNames[2].
    RoseGrid.SetCell(0, 0, "Direction");
    for (int32_t s = 1; s <= NumWindClasses; ++s) RoseGrid.SetCell(0, s, QString::fromStdString(WindClassNames[s - 1]));
    RoseGrid.SetCell(0, RoseTotalCol, "Total");
    for (int32_t d = 1; d <= NumWindDirections; ++d)
        RoseGrid.SetCell(d, 0, QString::fromStdString(WindDirections[static_cast<size_t>(d - 1)]));
    RoseGrid.SetCell(RoseTotalRow, 0, "Total");
    for (int c = 0; c < RoseGridCols; ++c) {
        RoseGrid.SetFixedCell(0, c);
        RoseGrid.SetFixedCell(RoseTotalRow, c, c > 0);
    }
    for (int r = 1; r < RoseTotalRow; ++r) {
        RoseGrid.SetFixedCell(r, 0);
        RoseGrid.SetFixedCell(r, RoseTotalCol, true);
    }

    Image1.setMinimumSize(160, 160);
    Image1.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    NLabel.setText("N");
    NLabel.setAlignment(Qt::AlignHCenter);
    QFont bold = NLabel.font();
    bold.setBold(true);
    NLabel.setFont(bold);

    auto* legend = new QGridLayout;
    for (int i = 0; i < NumWindClasses; ++i) {
        Swatches[static_cast<size_t>(i)].setObjectName(QString("Shape%1").arg(i + 1));
        Swatches[static_cast<size_t>(i)].setFixedSize(24, 14);
        Swatches[static_cast<size_t>(i)].setFrameShape(QFrame::Box);
        Swatches[static_cast<size_t>(i)].setAutoFillBackground(true);
        SwatchLabels[static_cast<size_t>(i)].setObjectName(QString("Label%1").arg(i + 1));
        legend->addWidget(&Swatches[static_cast<size_t>(i)], i, 0);
        legend->addWidget(&SwatchLabels[static_cast<size_t>(i)], i, 1);
    }
    NoteLabel.setText("Wind Rose Data Should Be Derived based on 10 meter data with 10 minute averaging intervals ");
    NoteLabel.setWordWrap(true);
    NoteLabel.setMaximumWidth(220);
    OKBtn.setText("OK");
    CancelBtn.setText("Cancel");
    // An auto-default button in a dialog is clicked by Enter, which could close the window while a
    // value is being typed.
    for (QPushButton* b : {&OKBtn, &CancelBtn}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    auto* side = new QVBoxLayout;
    side->addStretch(1);
    side->addLayout(legend);
    side->addWidget(&NoteLabel);
    side->addLayout(buttons);

    auto* picture = new QVBoxLayout;
    picture->addWidget(&NLabel);
    picture->addWidget(&Image1, 1);
    auto* lower = new QHBoxLayout;
    lower->addLayout(picture, 1);
    lower->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&RoseGrid, 0, Qt::AlignLeft);
    layout->addLayout(lower, 1);
    resize(672, 660);

    connect(&RoseGrid, &TEditGrid::CellTextEdited, this,
            [this](int row, int col, const QString& text) { RoseGridSetEditText(row, col, text); });
    connect(&RoseGrid, &TEditGrid::CellSelected, this, [this](int row, int col) { RoseGridSelectCell(row, col); });
    connect(&RoseGrid, &TEditGrid::Left, this, [this] { RoseGridExit(); });
    // Only the text is reset. EditRow and EditCol may still name a cell, but RoseGridExit stores
    // nothing for "~".
    connect(&RoseGrid, &TEditGrid::EditReverted, this, [this] { ValStr = "~"; });
    connect(&RoseGrid, &TEditGrid::PasteKey, this, [this] { PasteKey(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TWindForm::EditWindRose(TQUELM_Simulation& PSS)
{
    // Editing a copy means Cancel has nothing to undo.
    EditRose = PSS.WindRose;
    SS = &PSS;
    // Cancel does not clear pending text, so it is dropped here; otherwise text left from an
    // earlier showing could be stored in this rose.
    ValStr = "~";
    EditRow = EditCol = -1;
    UpdateScreen();
    if (exec() == QDialog::Accepted && EditRose != PSS.WindRose) {
        PSS.WindRose = EditRose;
        PSS.Changed = true;
    }
    SS = nullptr;
}

void TWindForm::UpdateScreen()
{
    // Whatever signals the grid raises while it is filled must not reach the handlers as if the
    // user had typed.
    const QSignalBlocker block(RoseGrid);
    const WindRoseTotals t = SumWindRose(EditRose);
    for (int32_t d = 1; d <= NumWindDirections; ++d) {
        for (int32_t s = 1; s <= NumWindClasses; ++s)
            RoseGrid.SetCell(d, s, LocaleNumber(EditRose[static_cast<size_t>(d - 1)][static_cast<size_t>(s - 1)]));
        RoseGrid.SetCell(d, RoseTotalCol, LocaleNumber(t.Direction[static_cast<size_t>(d - 1)]));
    }
    for (int32_t s = 1; s <= NumWindClasses; ++s)
        RoseGrid.SetCell(RoseTotalRow, s, LocaleNumber(t.Class[static_cast<size_t>(s - 1)]));
    RoseGrid.SetCell(RoseTotalRow, RoseTotalCol, LocaleNumber(t.Grand));
    RowMax = t.RowMax;

    for (int32_t s = 1; s <= NumWindClasses; ++s) {
        SwatchLabels[static_cast<size_t>(s - 1)].setText(QString::fromStdString(WindClassNames[s - 1]));
        QPalette pal = Swatches[static_cast<size_t>(s - 1)].palette();
        pal.setColor(QPalette::Window, WindClassColour(s));
        Swatches[static_cast<size_t>(s - 1)].setPalette(pal);
    }
    // This only schedules a repaint; paintEvent later reads EditRose through its reference.
    Image1.update();
}

void TWindForm::RoseGridSetEditText(int32_t Row, int32_t Col, const QString& Value)
{
    ValStr = Value.toStdString();
    EditRow = Row;
    EditCol = Col;
}

// The newly selected cell is of no interest here: EditRow and EditCol already name the cell that
// was typed into.
void TWindForm::RoseGridSelectCell(int32_t, int32_t) { RoseGridExit(); }

void TWindForm::RoseGridExit()
{
    // Covers both the idle state (-1) and the heading row and column (0).
    if (EditRow <= 0 || EditCol <= 0) return;
    // A total cell takes nothing: the refresh puts the computed total back.
    if (EditRow == RoseTotalRow || EditCol == RoseTotalCol) {
        UpdateScreen();
        return;
    }
    if (Trim(ValStr) == "~") return;
    // The pending state is cleared before the value is stored, so a second call, such as OK after
    // the grid was left, finds nothing to do. Row and column go to SetWindRoseCell in grid
    // numbering, counted from 1.
    const int32_t row = EditRow, col = EditCol;
    const QString text = QString::fromStdString(ValStr).trimmed();
    EditRow = EditCol = -1;
    ValStr = "~";
    // Text that is no number is dropped without a word, as the table shows the stored value again.
    if (!text.isEmpty())
        if (const auto v = ReadLocaleNumber(text)) SetWindRoseCell(EditRose, row, col, *v);
    UpdateScreen();
}

// Plays typing and leaving a cell in one go, so pasted values pass the same checks as typed ones.
// Empty text or text that is no number leaves the stored value alone.
void TWindForm::CommitCell(int32_t Row, int32_t Col, const std::string& Text)
{
    ValStr = Text;
    EditRow = Row;
    EditCol = Col;
    RoseGridExit();
}

void TWindForm::PasteKey()
{
    // Text still pending is stored first, so that a pasted value for the same cell wins over it.
    RoseGridExit();
    const auto [firstRow, firstCol] = RoseGrid.PasteOrigin();
    // The block is laid out from the origin: with origin row 3, column 2, the first value of the
    // second pasted row goes to row 4, column 2.
    const auto rows = PastedRows(QGuiApplication::clipboard()->text().toStdString());
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = 0; j < rows[i].size(); ++j)
            CommitCell(firstRow + static_cast<int32_t>(i), firstCol + static_cast<int32_t>(j), rows[i][j]);
    // A pasted total leaves its cell pending like a typed one: nothing more to take.
    EditRow = EditCol = -1;
    ValStr = "~";
    UpdateScreen();
}

void TWindForm::OKBtnClick()
{
    // The last typed value has to be in EditRose before the dialog ends, because EditWindRose
    // compares and copies the rose as soon as exec returns.
    RoseGridExit();
    accept();
}

void TWindForm::CancelBtnClick() { reject(); }

}  // namespace quelm

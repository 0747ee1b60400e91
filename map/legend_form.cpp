/*
 * Shows the legend of the map's colours for connectivity, elevation, a gradient or the categories,
 * and lets the user edit, save and load the category colours. The rows are built once in the
 * constructor; UpdateLegend hides them all, fills those the mode needs and has PlaceControls fit
 * the window to the widest text. Category colours are held by the simulation behind PSS, so a
 * choice or a loaded file changes them there directly. Changed tells whether that happened since
 * the window was last shown. Without PSS the category legend stays empty and its buttons do
 * nothing.
 */
#include "map/legend_form.h"

#include <algorithm>
#include <filesystem>

#include <QPainter>

#include "core/colour_file.h"
#include "core/errors.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "map/colour_chooser.h"
#include "platform/qt/locale_numbers.h"
#include "shell/file_chooser.h"

namespace quelm {
namespace {

constexpr int RowTop = 40, RowHeight = 22;
// The design's width of the window and of its column of texts.
constexpr int FormWidth = 337, TextWidth = 196;
// Names wider than this are cut: the window stays within a small screen.
constexpr int MaxTextWidth = 1000;

QColor Q(TColor C) { return QColor(RedOf(C), GreenOf(C), BlueOf(C)); }

// The elevation legend: the texts of the 20 bands and a height inside each.
struct ElevationRow {
    const char* Text;
    double Height;
};
// The order here is the order on screen, as entry i fills row i + 1. The heights feed ElevCol, so
// the swatches take their colours from that function and not from this table.
constexpr std::array<ElevationRow, 20> ElevationRows = {{
    {"<-2 m", -2.5}, {"-2", -2},   {"-1.5", -1.5}, {"-1", -1}, {"-0.5", -0.5}, {"0", 0},     {"0.5", 0.5},
    {"1", 1},        {"1.5", 1.5}, {"2", 2},       {"2.5", 2.5}, {" 3", 3},    {"3.5", 3.5}, {"4", 4},
    {"4.5", 4.5},    {"5", 5},     {"5.5", 5.5},   {"6", 6},   {"6.5", 6.5},   {"> 7 m", 7},
}};

struct CodeRow {
    const char* Text;
    TColor Colour;
};
constexpr std::array<CodeRow, 6> ConnectivityRows = {{
    {"Above Salt Bound", RGBColor(0, 62, 0)},
    {"Connected", RGBColor(168, 168, 255)},
    {"Not Connected", RGBColor(255, 128, 64)},
    {"Irrelevant Category", RGBColor(128, 64, 0)},
    {"Protected by Dikes", RGBColor(255, 255, 0)},
    {"Tidal Water", RGBColor(0, 0, 128)},
}};

}  // namespace

QString LegendNumber(double v) { return LocaleNumber(v, 6, 4); }

TLegendShape::TLegendShape(QWidget* parent) : QWidget(parent) {}

void TLegendShape::SetBrush(TColor C)
{
    brush_ = C;
    update();
}

void TLegendShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    p.setBrush(Q(brush_));
    // A one pixel pen draws the right and bottom edges just outside the rectangle's size, so it is
    // made one smaller to keep the whole frame within the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TLegendForm::TLegendForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("LegendForm");
    setWindowTitle("Legend");
    // Title bar with the close box only, above the other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(FormWidth, FullHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 220, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    // The title and the two file buttons are members, not heap objects. They are destroyed before
    // the base class deletes its children and leave the parent's list by then, so nothing is
    // deleted twice.
    TitleLabel.setParent(this);
    TitleLabel.setObjectName("TitleLabel");
    QFont bold = TitleLabel.font();
    bold.setBold(true);
    TitleLabel.setFont(bold);
    TitleLabel.setAlignment(Qt::AlignCenter);

    // The rows' widgets are children of the window, which deletes them; the arrays hold plain
    // pointers for reuse by each legend.
    for (int n = 1; n <= NumRows; ++n) {
        auto* label = new QLabel("Label1", this);
        label->setObjectName(QString("Label%1").arg(n));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Category names are shown literally, even if they contain characters that Qt would
        // otherwise take for rich text.
        label->setTextFormat(Qt::PlainText);
        auto* shape = new TLegendShape(this);
        shape->setObjectName(QString("Shape%1").arg(n));
        auto* button = new QPushButton("edit", this);
        // Button1Click reads the row number back from this name, so the prefix and the numbering
        // from 1 must stay as they are.
        button->setObjectName(QString("Button%1").arg(n));
        connect(button, &QPushButton::clicked, this, [this, button] { Button1Click(button); });
        Labels[static_cast<size_t>(n - 1)] = label;
        Shapes[static_cast<size_t>(n - 1)] = shape;
        Buttons[static_cast<size_t>(n - 1)] = button;
    }

    SaveButton.setParent(this);
    SaveButton.setObjectName("SaveButton");
    LoadButton.setParent(this);
    LoadButton.setObjectName("LoadButton");
    PlaceControls(TextWidth, FullHeight);
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(&LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
}

void TLegendForm::PlaceControls(int LabelWidth, int Height)
{
    // All widening goes through this value. A label width of 296 gives 100: the swatches move from
    // 212 to 312, the edit buttons from 264 to 364, and the window grows from 337 to 437.
    const int extra = LabelWidth - TextWidth;
    TitleLabel.setGeometry(10, 8, FormWidth - 20 + extra, 24);
    for (int n = 1; n <= NumRows; ++n) {
        const int y = RowTop + (n - 1) * RowHeight;
        const auto i = static_cast<size_t>(n - 1);
        Labels[i]->setGeometry(8, y, LabelWidth, 18);
        Shapes[i]->setGeometry(212 + extra, y + 1, 44, 16);
        Buttons[i]->setGeometry(264 + extra, y, 48, 18);
    }
    // The two buttons move by half the extra width and so stay centred. FullHeight is used instead
    // of Height because they are visible only in the category legend, which has the full height.
    SaveButton.setGeometry(60 + extra / 2, FullHeight - 32, 90, 24);
    LoadButton.setGeometry(187 + extra / 2, FullHeight - 32, 90, 24);
    setFixedSize(FormWidth + extra, Height);
}

void TLegendForm::showEvent(QShowEvent* event)
{
    // Reset at each showing, so the flag speaks only of changes made from then on.
    Changed = false;
    QDialog::showEvent(event);
}

// Rows count from 1 as the widget names do, while the arrays count from 0. The edit button is left
// to the caller, as only categories have one.
void TLegendForm::ShowRow(int n, const QString& Text, TColor C)
{
    Labels[static_cast<size_t>(n - 1)]->setText(Text);
    Labels[static_cast<size_t>(n - 1)]->setVisible(true);
    Shapes[static_cast<size_t>(n - 1)]->SetBrush(C);
    Shapes[static_cast<size_t>(n - 1)]->setVisible(true);
}

void TLegendForm::UpdateLegend(bool Gradient, bool Elevation, bool Connectivity)
{
    // The legends differ in their number of rows, so all are hidden first. Otherwise rows of the
    // previous legend would remain, and their texts would count in the width below.
    for (int n = 1; n <= NumRows; ++n) {
        Labels[static_cast<size_t>(n - 1)]->setVisible(false);
        Shapes[static_cast<size_t>(n - 1)]->setVisible(false);
        Buttons[static_cast<size_t>(n - 1)]->setVisible(false);
    }
    const bool categories = !Gradient && !Elevation && !Connectivity;
    int height = FullHeight;
    // If several flags are set, connectivity comes before elevation and elevation before the
    // gradient.
    if (Connectivity) {
        for (size_t i = 0; i < ConnectivityRows.size(); ++i)
            ShowRow(static_cast<int>(i) + 1, ConnectivityRows[i].Text, ConnectivityRows[i].Colour);
    } else if (Elevation) {
        for (size_t i = 0; i < ElevationRows.size(); ++i)
            ShowRow(static_cast<int>(i) + 1, ElevationRows[i].Text, ElevCol(ElevationRows[i].Height));
    } else if (Gradient) {
        const GradientRange range = LegendRange();
        // The 21 rows divide the range into 20 equal steps: from 0 to 10, row 1 shows 0, row 11
        // shows 5 and row 21 shows 10.
        for (int k = 1; k <= 21; ++k)
            ShowRow(k, LegendNumber(range.GMin + (range.GMax - range.GMin) * (k - 1) * 0.05), ColorGradient(1, 21, k));
        height = GradientHeight;
    } else if (PSS) {
        const TCategories& cats = PSS->Categories;
        // Categories beyond the number of rows are not listed and can't be edited here.
        for (int i = 0; i < std::min(cats.NCats(), NumRows); ++i) {
            ShowRow(i + 1, QString::fromStdString(cats.GetCat(i).TextName), cats.GetCat(i).Color & 0xFFFFFFu);
            Buttons[static_cast<size_t>(i)]->setVisible(true);
        }
    }
    SaveButton.setVisible(categories);
    LoadButton.setVisible(categories);
    // A category name longer than the design's column widens the window
    // rather than lose its start.
    int labelWidth = TextWidth;
    // isHidden is asked because isVisible would be false for all labels while the window itself is
    // not yet shown. The 4 pixels are a small margin beside the text.
    for (const QLabel* label : Labels)
        if (!label->isHidden())
            labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(label->text()) + 4);
    PlaceControls(std::min(labelWidth, MaxTextWidth), height);
    update();
}

void TLegendForm::Button1Click(QObject* Sender)
{
    if (!Sender || !PSS) return;
    const QString name = Sender->objectName();
    if (!name.startsWith("Button")) return;
    bool ok = false;
    // The six letters of "Button" are skipped, so "Button12" gives 12 and the category at index
    // 11.
    const int n = name.mid(6).toInt(&ok);
    if (ok && n >= 1 && n <= std::min(PSS->Categories.NCats(), NumRows)) {
        TCategory& cat = PSS->Categories.GetCat(n - 1);
        // An empty result means that no colour was chosen; the category and Changed then stay as
        // they are.
        if (const auto chosen = ColourDialog().ChooseColour(this, cat.Color & 0xFFFFFFu)) {
            cat.Color = *chosen & 0xFFFFFFu;
            Changed = true;
        }
    }
    UpdateLegend(false, false, false);
}

void TLegendForm::SaveButtonClick()
{
    if (!PSS) return;
    SaveFileRequest request;
    request.Title = "Select File to Save Colors To";
    request.Filter = ColourFilter;
    request.FileName = lastFile_;
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer || answer->FileName.empty()) return;
    std::string name = answer->FileName;
    // The extension is added only to a name without one: "marsh" gets it, "marsh.txt" is kept.
    if (std::filesystem::path(name).extension().empty()) name += ColourFileExtension;
    try {
        SaveColourFile(name, PSS->Categories);
    } catch (const QuelmError& e) {
        ShowError(e.what());
        return;
    }
    // The name is remembered only after a successful save, whereas LoadButtonClick remembers it
    // before reading.
    lastFile_ = name;
    ShowMessage("Colors saved to " + name);
}

void TLegendForm::LoadButtonClick()
{
    if (!PSS) return;
    OpenFileRequest request;
    request.Title = "Select File to Save Load from";
    request.Filter = ColourFilter;
    request.FileName = lastFile_;
    const auto name = Chooser().OpenFile(this, request);
    if (!name || name->empty()) return;
    lastFile_ = *name;
    try {
        LoadColourFile(*name, PSS->Categories);
    } catch (const QuelmError& e) {
        ShowError(e.what());
        return;
    }
    // Reached only when the file was read without an error; the rows then show the new colours,
    // and Changed is set.
    UpdateLegend(false, false, false);
    Changed = true;
}

}  // namespace quelm

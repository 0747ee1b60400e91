/*
 * Charts how the stored elevations of each ticked land category spread over one statistics area,
 * and writes the same statistics to a workbook. Prepare has to come first: it sets SS, makes one
 * check box per category and fills the area list, and without SS both drawing and saving return at
 * once. The lists, boxes and axis options all lead to PlotElevHist, which reads the controls
 * afresh and builds the chart again, so the choices live in the widgets alone. Unit and datum pass
 * through Combination, which the chart and the workbook share.
 */
#include "shell/elev_hist_form.h"

#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/elev_histogram.h"
#include "engine/simulation.h"
#include "map/copy_dialog.h"
#include "platform/spreadsheet/excel_output.h"

namespace quelm {

void SetUpUnitAndDatum(QLabel& UnitsLabel, QComboBox& Units, QLabel& ZeroLabel, QComboBox& Zero)
{
    UnitsLabel.setText("Units:");
    UnitsLabel.setBuddy(&Units);
    // The order of the items counts: PlotElevHist takes index 1 as metres and Combination passes
    // the index on as the unit.
    Units.addItems({"HTU", "m"});
    ZeroLabel.setText("Zero: ");
    ZeroLabel.setBuddy(&Zero);
    // Combination adds 1 to this index, so MTL is datum 1 and NAVD88 is datum 4.
    Zero.addItems({"MTL", "MHHW", "MLLW", "NAVD88"});
}

TElevHist::TElevHist(QWidget* parent) : QDialog(parent)
{
    setObjectName("ElevHist");
    setWindowTitle("ElevHist");
    setModal(true);
    BuildControls();
    // Result 1 is QDialog::Accepted; anything else becomes nullopt, which CopyGraphButton1Click
    // takes as a cancel.
    AskCopyKind = [this]() -> std::optional<bool> {
        TCopyClipbd dialog(this);
        if (dialog.exec() != 1) return std::nullopt;
        return dialog.BmpButt.isChecked();
    };
}

TElevHist::~TElevHist() = default;

// The layouts make these member widgets children of the dialog. Members are destroyed before the
// QDialog base and leave their parent as they go, so Qt does not delete them a second time.
void TElevHist::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&Chart1, "Chart1"},
             {&Panel2, "Panel2"},
             {&UnitsLabel, "UnitsLabel"},
             {&ZeroLabel, "ZeroLabel"},
             {&AreaLabel, "AreaLabel"},
             {&BinsLabel, "BinsLabel"},
             {&ElevUnitsBox, "ElevUnitsBox"},
             {&ElevZeroBox, "ElevZeroBox"},
             {&AreaBox, "AreaBox"},
             {&ElevBinsBox, "ElevBinsBox"},
             {&CellCountBox, "CellCountBox"},
             {&CopyGraphButton1, "CopyGraphButton1"},
             {&SaveExcelButton1, "SaveExcelButton1"}})
        w->setObjectName(name);

    Chart1.SetTitle("Elevation Histogram");
    Chart1.SetAxisTitles("Elevation (HTU)", "Fraction");
    Chart1.setMinimumSize(480, 300);
    SetUpUnitAndDatum(UnitsLabel, ElevUnitsBox, ZeroLabel, ElevZeroBox);
    AreaLabel.setText("Area:");
    AreaLabel.setBuddy(&AreaBox);
    AreaBox.setMinimumContentsLength(18);
    BinsLabel.setText("NBins:");
    BinsLabel.setBuddy(&ElevBinsBox);
    ElevBinsBox.addItems({"5", "10", "20", "25", "50", "100", "250", "500"});
    // Index 5 is "100". PlotElevHist reads the text of the item, so the items must stay plain
    // whole numbers.
    ElevBinsBox.setCurrentIndex(5);
    CellCountBox.setText("Cell Count");
    CopyGraphButton1.setText("Copy graph to clipboard");
    SaveExcelButton1.setText("Save results to Excel");
    for (QPushButton* b : {&CopyGraphButton1, &SaveExcelButton1}) b->setAutoDefault(false);

    auto* choices = new QGridLayout;
    choices->addWidget(&UnitsLabel, 0, 0);
    choices->addWidget(&ElevUnitsBox, 0, 1);
    choices->addWidget(&ZeroLabel, 0, 2);
    choices->addWidget(&ElevZeroBox, 0, 3);
    choices->addWidget(&AreaLabel, 1, 0);
    choices->addWidget(&AreaBox, 1, 1, 1, 3);
    choices->addWidget(&BinsLabel, 2, 0);
    choices->addWidget(&ElevBinsBox, 2, 1);
    choices->addWidget(&CellCountBox, 2, 2, 1, 2);

    // Many categories need more room than the window has: the boxes scroll.
    CategoryScroll.setObjectName("CategoryScroll");
    // Prepare fetches this layout through Panel2.layout() and casts it to QGridLayout, so its
    // class must stay the same in both places.
    new QGridLayout(&Panel2);
    CategoryScroll.setWidget(&Panel2);
    CategoryScroll.setWidgetResizable(true);
    CategoryScroll.setFrameShape(QFrame::NoFrame);
    CategoryScroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* side = new QVBoxLayout;
    side->addLayout(choices);
    side->addWidget(&CategoryScroll, 1);
    side->addWidget(&XAxis);
    side->addWidget(&YAxis);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&CopyGraphButton1);
    buttons->addWidget(&SaveExcelButton1);
    side->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(&Chart1, 1);
    layout->addLayout(side);
    setMinimumSize(890, 460);
    resize(1100, 650);

    // The signal activated comes from the user's choice only, so Prepare can refill AreaBox
    // without starting a drawing.
    for (QComboBox* box : {&ElevUnitsBox, &ElevZeroBox, &AreaBox, &ElevBinsBox})
        connect(box, &QComboBox::activated, this, [this] { PlotElevHist(); });
    connect(&CellCountBox, &QCheckBox::clicked, this, [this] { PlotElevHist(); });
    connect(&XAxis, &TAxisOptions::Changed, this, [this] { PlotElevHist(); });
    connect(&YAxis, &TAxisOptions::Changed, this, [this] { PlotElevHist(); });
    connect(&CopyGraphButton1, &QPushButton::clicked, this, [this] { CopyGraphButton1Click(); });
    connect(&SaveExcelButton1, &QPushButton::clicked, this, [this] { SaveExcelButton1Click(); });
}

void TElevHist::Prepare(TQUELM_Simulation& Sim, const QStringList& Areas, int Area)
{
    SS = &Sim;
    // Deleting a box also takes it out of Panel2 and its layout; clearing the vector then drops
    // the dead pointers.
    for (QCheckBox* b : cbWetland) delete b;
    cbWetland.clear();
    auto* grid = static_cast<QGridLayout*>(Panel2.layout());
    const int32_t nCats = Sim.Categories.NCats();
    // Rounds up so that the first column takes the odd box: 7 categories give 4 rows, and c = 5
    // lands in row 1, column 1. With no categories rows is 0, but the loop that divides by it does
    // not run.
    const int rows = (nCats + 1) / 2;
    for (int32_t c = 0; c < nCats; ++c) {
        const TCategory& cat = Sim.Categories.Cats[static_cast<size_t>(c)];
        auto* box = new QCheckBox(QString::fromStdString(cat.TextName), &Panel2);
        box->setObjectName(QString("CheckBox%1").arg(c + 1));
        box->setEnabled(ElevCellCount(cat, 0) > 0);
        grid->addWidget(box, c % rows, c / rows);
        connect(box, &QCheckBox::clicked, this, [this] { PlotElevHist(); });
        cbWetland.push_back(box);
    }
    // The two columns of boxes are seen whole; only their rows scroll.
    CategoryScroll.setMinimumWidth(Panel2.sizeHint().width() + CategoryScroll.verticalScrollBar()->sizeHint().width());
    Chart1.Clear();
    AreaBox.clear();
    AreaBox.addItems(Areas);
    // An Area past the end falls back to the first entry, so 5 with three areas gives 0; an empty
    // list gives -1, no selection.
    AreaBox.setCurrentIndex(Area < Areas.size() ? Area : (Areas.isEmpty() ? -1 : 0));
}

int32_t TElevHist::Combination() const
{
    return ElevCombination(ElevUnitsBox.currentIndex(), ElevZeroBox.currentIndex() + 1);
}

void TElevHist::PlotElevHist()
{
    if (!SS) return;
    const int32_t area = AreaBox.currentIndex();
    const int32_t k = Combination();
    const int32_t nBins = ElevBinsBox.currentText().toInt();
    const bool counts = CellCountBox.isChecked();
    Chart1.SetAxisTitles(ElevUnitsBox.currentIndex() == 1 ? "Elevation (m)" : "Elevation (HTU)",
                         counts ? "Cell Count" : "Fraction");
    // An axis that cannot be set keeps the range it had before this drawing.
    Chart1.FreezeRange(Qt::Horizontal);
    Chart1.FreezeRange(Qt::Vertical);
    Chart1.Clear();
    const auto& cats = SS->Categories.Cats;
    // Stops at the shorter list, so a category without a box is passed over.
    for (size_t c = 0; c < cats.size() && c < cbWetland.size(); ++c) {
        QCheckBox* box = cbWetland[c];
        box->setEnabled(true);
        // The tick is lost here for good: choosing an area with cells later enables the box again
        // but leaves it unticked.
        if (ElevCellCount(cats[c], area) == 0) {
            box->setChecked(false);
            box->setEnabled(false);
        }
        if (!box->isChecked()) continue;
        if (auto series = ElevHistogramSeries(cats[c], area, k, nBins, counts)) Chart1.AddSeries(*series);
    }
    const bool any = Chart1.SeriesCount() > 0;
    // The vertical axis is applied only if the horizontal one was accepted; otherwise it too keeps
    // its frozen range.
    if (XAxis.Apply(Chart1, Qt::Horizontal, any)) YAxis.Apply(Chart1, Qt::Vertical, any);
}

void TElevHist::CopyGraphButton1Click()
{
    const std::optional<bool> bitmap = AskCopyKind ? AskCopyKind() : std::optional<bool>(true);
    if (!bitmap) return;
    // No metafile format exists on this desktop: both choices copy the picture.
    Chart1.CopyToClipboard();
}

void TElevHist::SaveExcelButton1Click()
{
    if (!SS) return;
    auto excel = std::make_unique<TExcelOutput>(false);
    if (!excel->GetSaveName("", "Please Specify an Excel File into which to save the numerical data:")) return;
    // Ticks, bin count and Cell Count are not passed on, so they do not change the sheet.
    WriteElevHistogramSheet(excel->WS(), SS->Categories, AreaBox.currentIndex(), Combination(),
                            ElevUnitsBox.currentText().toStdString(), ElevZeroBox.currentText().toStdString());
    excel->SaveandClose();
}

}  // namespace quelm

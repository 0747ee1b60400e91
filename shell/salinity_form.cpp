/*
 * Shows per-category salinity statistics as a sortable table and a histogram, both read from the
 * simulation in SS. ShowFor binds the simulation, refreshes everything through
 * ShowSalinityAnalysis and runs the window modally. The chart options lead back to
 * GraphSalinities, which redraws the chart alone, while a new aggregation repeats the whole
 * refresh. The table lives in three members that belong together: header_, rows_ as shown, and
 * order_, which leads from a shown row back to its category and is used by the export.
 */
#include "shell/salinity_form.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "core/progress.h"
#include "core/salinity_stats_view.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/help_file.h"
#include "shell/help_topics.h"
#include "shell/sal_rule_form.h"

namespace quelm {
namespace {

// The length of this array sets how many boxes BuildControls makes.
const char* const CategoryBoxCaptions[] = {"Reg. Flooded Marsh", "Irreg. Flood. Marsh", "Tidal Fresh Marsh",
                                           "Tidal Swamp ",       "Swamp",               "Tidal Flat",
                                           "Flooded Forest",     "Undev. Dry Land",     "Dev. Dry Land"};

}  // namespace

TSalinityForm::TSalinityForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SalinityForm");
    setWindowTitle("Salinity Statistics by Wetland Category");
    setModal(true);
    BuildControls();
}

TSalinityForm::~TSalinityForm() = default;

void TSalinityForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&SalGrid, "SalGrid"},
             {&ExcelExport, "ExcelExport"},
             {&Chart1, "Chart1"},
             {&SuppressZeroBox, "SuppressZeroBox"},
             {&BinsLabel, "BinsLabel"},
             {&ComboBox2, "ComboBox2"},
             {&ComboBox1, "ComboBox1"},
             {&CopyGraph, "CopyGraph"},
             {&DefineSalinityRules, "DefineSalinityRules"},
             {&SalNumLabel, "SalNumLabel"},
             {&RunSalinityAnalysis, "RunSalinityAnalysis"},
             {&RunLabelWarning, "RunLabelWarning"},
             {&DoneButton, "DoneButton"},
             {&HelpButton, "HelpButton"}})
        w->setObjectName(name);

    SalGrid.verticalHeader()->hide();
    SalGrid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    SalGrid.horizontalHeader()->setDefaultSectionSize(72);
    SalGrid.horizontalHeader()->setSectionsClickable(true);
    // ShowRows sets column 2 to 10 pixels; a larger minimum section size would keep it wider.
    SalGrid.horizontalHeader()->setMinimumSectionSize(10);
    QFont bold = SalGrid.horizontalHeader()->font();
    bold.setBold(true);
    SalGrid.horizontalHeader()->setFont(bold);
    SalGrid.setWordWrap(false);
    SalGrid.setMinimumSize(640, 200);

    ExcelExport.setText("Export to Excel");
    Chart1.SetTitle("Salinity Histogram");
    Chart1.SetAxisTitles("Salinity (ppt)", "Fraction Incidence");
    Chart1.setMinimumSize(420, 260);
    SuppressZeroBox.setText("Suppress Zero Salinity");
    BinsLabel.setText("Histogram bins");
    BinsLabel.setBuddy(&ComboBox2);
    ComboBox2.addItems({"5", "10", "20", "25", "50", "100"});
    // Index 4 selects "50" bins.
    ComboBox2.setCurrentIndex(4);
    ComboBox1.addItems({"MLLW", "MTL", "MHHW", "30d Max"});
    // Index 3 is the highest tide choice. The box is hidden, so GraphSalinities works with this
    // default, as level 4, when there is no salinity file.
    ComboBox1.setCurrentIndex(3);
    ComboBox1.hide();
    CopyGraph.setText("Copy Graph to Clipboard");
    for (size_t i = 0; i < std::size(CategoryBoxCaptions); ++i) {
        // The form is the parent and deletes these boxes; the vector only refers to them.
        auto* box = new QCheckBox(CategoryBoxCaptions[i], this);
        box->setObjectName(QString("CategoryBox%1").arg(i + 1));
        box->setEnabled(false);
        CategoryBoxes.push_back(box);
        connect(box, &QCheckBox::clicked, this, [this] { GraphSalinities(); });
    }
    DefineSalinityRules.setText("Define Salinity Rules");
    SalNumLabel.setStyleSheet("font-weight: bold;");
    RunSalinityAnalysis.setText("Run Salinity Analysis");
    RunLabelWarning.setText("Salinity is calculated only by executing QUELM");
    RunLabelWarning.setStyleSheet("color: red;");
    DoneButton.setText("DONE");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    for (QPushButton* b : {&ExcelExport, &CopyGraph, &DefineSalinityRules, &RunSalinityAnalysis, &DoneButton,
                           &HelpButton})
        b->setAutoDefault(false);

    auto* options = new QVBoxLayout;
    auto* bins = new QHBoxLayout;
    bins->addWidget(&BinsLabel);
    bins->addWidget(&ComboBox2);
    bins->addStretch(1);
    options->addLayout(bins);
    options->addWidget(&ComboBox1);
    options->addWidget(&SuppressZeroBox);
    options->addWidget(&XAxis);
    options->addWidget(&CopyGraph);
    auto* boxes = new QGridLayout;
    // Fills columns of five from the top: box 6, counted from 0, lands in row 1 of column 1.
    for (size_t i = 0; i < CategoryBoxes.size(); ++i)
        boxes->addWidget(CategoryBoxes[i], static_cast<int>(i % 5), static_cast<int>(i / 5));
    options->addLayout(boxes);
    options->addStretch(1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(&Chart1, 1);
    middle->addLayout(options);

    auto* rules = new QVBoxLayout;
    rules->addWidget(&DefineSalinityRules);
    rules->addWidget(&SalNumLabel);
    auto* run = new QVBoxLayout;
    run->addWidget(&RunSalinityAnalysis);
    run->addWidget(&RunLabelWarning);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(rules);
    buttons->addLayout(run);
    buttons->addWidget(&ExcelExport);
    buttons->addStretch(1);
    buttons->addWidget(&HelpButton);
    buttons->addWidget(&DoneButton);

    // The layout makes the member controls children of this dialog. They are destroyed before the
    // QDialog base and leave its list of children as they go, so the base does not delete them a
    // second time.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&SalGrid, 1);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(1100, 700);

    connect(SalGrid.horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int col) { SalGridDblClick(col); });
    connect(&Chart1, &TChartView::PointClicked, this, [this](int s, int p) { Chart1ClickSeries(s, p); });
    connect(&ComboBox2, &QComboBox::activated, this, [this] { GraphSalinities(); });
    connect(&ComboBox1, &QComboBox::activated, this, [this] { GraphSalinities(); });
    connect(&SuppressZeroBox, &QCheckBox::clicked, this, [this] { GraphSalinities(); });
    connect(&XAxis, &TAxisOptions::Changed, this, [this] { GraphSalinities(); });
    connect(&CopyGraph, &QPushButton::clicked, this, [this] { CopyGraphClick(); });
    connect(&DefineSalinityRules, &QPushButton::clicked, this, [this] { DefineSalinityRulesClick(); });
    connect(&RunSalinityAnalysis, &QPushButton::clicked, this, [this] { RunSalinityAnalysisClick(); });
    connect(&ExcelExport, &QPushButton::clicked, this, [this] { ExcelExportClick(); });
    connect(&DoneButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
}

// A name of blanks counts as no file, because it is trimmed before the test.
bool TSalinityForm::HasSalinityFile() const { return SS && !Trim(SS->SalFileN).empty(); }

void TSalinityForm::ShowSalinityAnalysis()
{
    if (!SS) return;
    UpdateScreen();
    GraphSalinities();
    UpdateGrid();
    UpdateRuleLabel();
}

// SS is bound for the time the window is open. Resetting it afterwards leaves no pointer to a
// simulation that the caller may destroy, and the handlers that need one return early on null.
void TSalinityForm::ShowFor(TQUELM_Simulation& Sim, bool MapInMemory)
{
    SS = &Sim;
    MapLoaded = MapInMemory;
    ShowSalinityAnalysis();
    ProgForm().Cleanup();
    exec();
    SS = nullptr;
}

void TSalinityForm::UpdateScreen()
{
    for (QWidget* w : std::initializer_list<QWidget*>{&SuppressZeroBox, &DefineSalinityRules, &SalNumLabel,
                                                       &RunSalinityAnalysis, &RunLabelWarning})
        w->show();
    RunSalinityAnalysis.setEnabled(false);
    for (QCheckBox* b : CategoryBoxes) b->setEnabled(false);
    if (!SS) return;
    // A salinity raster is aggregated only from the cells in memory; the
    // model's and a spreadsheet's salinities also by every run's time zero.
    const bool raster = HasSalinityFile() && !IsSpreadsheetName(SS->SalFileN);
    // A raster file with the map in memory can be aggregated even at Year 0. A spreadsheet, or no
    // file at all, needs a Year above 0; until then the button is disabled and the warning shows.
    const bool canRun = (raster && MapLoaded) || SS->Year > 0;
    RunSalinityAnalysis.setEnabled(canRun);
    RunLabelWarning.setVisible(!canRun);
    ComboBox1.hide();
}

// Redraws the histogram from the current options without touching the statistics. A salinity file
// has a single level, 1; otherwise the position in ComboBox1 plus one is the level. A category for
// which SalinityHistogramSeries returns nothing gets no line, so a series number in the chart is
// not a category index.
void TSalinityForm::GraphSalinities()
{
    if (!SS) return;
    const int32_t level = HasSalinityFile() ? 1 : ComboBox1.currentIndex() + 1;
    const int32_t nBins = ComboBox2.currentText().toInt();
    // An axis that cannot be set keeps the range it had before this drawing.
    Chart1.FreezeRange(Qt::Horizontal);
    Chart1.Clear();
    for (const TCategory& cat : SS->Categories.Cats)
        if (auto series = SalinityHistogramSeries(cat, level, nBins, SuppressZeroBox.isChecked()))
            Chart1.AddSeries(*series);
    // Applied after the series are in, with a flag telling whether there is anything drawn to fit
    // an axis to.
    XAxis.Apply(Chart1, Qt::Horizontal, Chart1.SeriesCount() > 0);
}

// Takes the column titles from header_, so that has to match Rows before the call. The table
// widget owns the items handed to it, and clear deletes those of the previous showing.
void TSalinityForm::ShowRows(const TableRows& Rows)
{
    // Clearing drops the header labels too, which is why they are set again below.
    SalGrid.clear();
    SalGrid.setColumnCount(static_cast<int>(header_.size()));
    SalGrid.setRowCount(static_cast<int>(Rows.size()));
    QStringList titles;
    for (const std::string& t : header_) titles << QString::fromStdString(t);
    SalGrid.setHorizontalHeaderLabels(titles);
    for (size_t r = 0; r < Rows.size(); ++r)
        for (size_t c = 0; c < Rows[r].size(); ++c)
            SalGrid.setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(QString::fromStdString(Rows[r][c])));
    // Columns of 72 pixels, or as wide as their title needs.
    const QFontMetrics titleFont(SalGrid.horizontalHeader()->font());
    // A title 50 pixels wide keeps the column at 72, one of 80 pixels gives 96. Column 0 is
    // skipped, as it gets a fixed width below.
    for (int c = 1; c < SalGrid.columnCount(); ++c)
        SalGrid.setColumnWidth(c, std::max(72, titleFont.horizontalAdvance(titles[c]) + 16));
    SalGrid.setColumnWidth(0, 205);
    // Comes after the loop, which would otherwise widen column 2 again.
    if (header_.size() > 2) SalGrid.setColumnWidth(2, 10);
}

// Computes the rows anew in category order, so a sorted table loses its sorting here. order_
// starts as the identity, row i showing category i, and has to be reset together with rows_.
void TSalinityForm::UpdateGrid()
{
    if (!SS) return;
    header_ = SalinityTableHeader(HasSalinityFile());
    rows_ = SalinityTableRows(SS->Categories, HasSalinityFile(), SS->Init_SalStats, UserNumberLocale());
    order_.resize(rows_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    ShowRows(rows_);
}

void TSalinityForm::UpdateRuleLabel()
{
    SalNumLabel.setText(QString::fromStdString(SalinityRuleCountText(SS ? SS->SalRules.NRules() : 0)));
}

// SortTableRows reorders rows_ and returns, for every new position, the row's former position.
// order_ has to follow the same moves, or the export would pair rows with the wrong categories.
// With order_ {2, 0, 1} and moved {1, 2, 0} the new order is {0, 1, 2}.
void TSalinityForm::SortGrid()
{
    if (SortCol < 0) return;
    const std::vector<size_t> moved =
        SortTableRows(rows_, static_cast<size_t>(SortCol), SortUp, SalinityTableTextColumn, UserNumberLocale());
    std::vector<size_t> order(moved.size());
    for (size_t i = 0; i < moved.size(); ++i) order[i] = order_[moved[i]];
    order_ = std::move(order);
    ShowRows(rows_);
}

void TSalinityForm::SalGridDblClick(int Col)
{
    if (Col < 0 || Col >= static_cast<int>(header_.size())) return;
    // A repeated double-click on a column turns the direction round. Another column takes over the
    // current direction: after column 3 was sorted downwards, column 5 starts downwards as well.
    if (Col == SortCol) SortUp = !SortUp;
    SortCol = Col;
    SortGrid();
}

void TSalinityForm::Chart1ClickSeries(int Series, int Point)
{
    if (Series < 0 || Series >= Chart1.SeriesCount()) return;
    const ChartSeries& s = Chart1.SeriesData(Series);
    if (Point < 0 || static_cast<size_t>(Point) >= s.Points.size()) return;
    const ChartPoint& p = s.Points[static_cast<size_t>(Point)];
    // The chart holds fractions, so a Y of 0.125 is reported as 12.5%.
    ShowMessage(s.Title + ", Salinity " + LocaleNumber(p.X, 6, 3).toStdString() + ":  " +
                LocaleNumber(100 * p.Y, 6, 3).toStdString() + "%");
}

void TSalinityForm::RunSalinityAnalysisClick()
{
    if (!SS || !MapLoaded) return;
    // The window takes no input during the aggregation. Catching the exception below ensures that
    // it is enabled again after a failure.
    setEnabled(false);
    try {
        // Stopped half-way, the statistics stand as far as they got; the
        // window shows them either way.
        SS->AggrSalinityStats();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    setEnabled(true);
    ShowSalinityAnalysis();
}

// The editor works directly on the simulation's rules and needs SS before EditRules. Rules may
// have been added or deleted, so the count is refreshed on return.
void TSalinityForm::DefineSalinityRulesClick()
{
    if (!SS || !SalRuleForm) return;
    SalRuleForm->SS = SS;
    SalRuleForm->EditRules(SS->SalRules);
    UpdateRuleLabel();
}

void TSalinityForm::ExcelExportClick()
{
    if (!SS) return;
    // The cells as shown, with numbers in the point form that the workbook
    // stores as numbers.
    const TableRows plain = SalinityTableRows(SS->Categories, HasSalinityFile(), SS->Init_SalStats, NumberLocale{});
    TableRows cells = {header_};
    for (size_t c : order_)
        if (c < plain.size()) cells.push_back(plain[c]);
    ExportTableToExcel(this, cells, "Sal Analysis", "xls", Export);
}

void TSalinityForm::CopyGraphClick() { Chart1.CopyToClipboard(); }

void TSalinityForm::HelpButtonClick() { ShowHelp(HelpId::SalinityStatistics); }

}  // namespace quelm

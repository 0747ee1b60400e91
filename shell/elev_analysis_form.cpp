/*
 * Shows the elevation ranges of the categories in a table, stores typed or pasted values directly
 * in the simulation, and runs, plots and exports elevation statistics. ElevationAnalysis takes a
 * snapshot, runs the window and puts the ranges back unless OK was pressed. Typed text waits in
 * Edit until Commit stores it in its category and redraws the table, so Commit must come before
 * steps that sort, run or export. UpdateTSGrid rebuilds the table from the simulation and passes
 * it to SortTSGrid or ShowRows. WhichRow links each shown row to its category and must keep the
 * order of rows_.
 */
#include "shell/elev_analysis_form.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/categories.h"
#include "core/errors.h"
#include "core/grid_paste.h"
#include "core/item_stream.h"
#include "core/stream.h"
#include "core/user_messages.h"
#include "engine/elev_analysis_table.h"
#include "engine/model_snapshot.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"
#include "shell/elev_hist_form.h"
#include "shell/help_file.h"
#include "shell/help_topics.h"

namespace quelm {
namespace {

// The column count only until the first fill; ShowRows then takes it from the header of the built
// table.
constexpr int TableColumns = 16;

// The columns the user may type in; ShowRows takes the editable flag from the items of the others.
bool EditableColumn(int Col) { return Col >= 1 && Col <= 4; }

}  // namespace

TElevAnalysisForm::TElevAnalysisForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ElevAnalysisForm");
    setWindowTitle("Elevation Inputs and Analysis");
    setModal(true);
    BuildControls();
}

TElevAnalysisForm::~TElevAnalysisForm()
{
    // The table goes before the window: its signals must not reach it.
    TSGrid.disconnect(this);
}

// Sets up the member controls, lays them out and connects them last, so that nothing done during
// set-up reaches a handler.
void TElevAnalysisForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&Label1, "Label1"},
             {&HTULabel, "HTULabel"},
             {&Label2, "Label2"},
             {&UnitsLabel, "UnitsLabel"},
             {&ZeroLabel, "ZeroLabel"},
             {&AreasLabel, "AreasLabel"},
             {&ElevUnitsBox, "ElevUnitsBox"},
             {&ElevZeroBox, "ElevZeroBox"},
             {&ElevAreasBox, "ElevAreasBox"},
             {&TSGrid, "TSGrid"},
             {&ElevAnalysisLabel, "ElevAnalysisLabel"},
             {&ElevAnalysis, "ElevAnalysis"},
             {&ElevAll, "ElevAll"},
             {&RunElevWarning, "RunElevWarning"},
             {&HistFormButton, "HistFormButton"},
             {&ExcelExport, "ExcelExport"},
             {&Button3, "Button3"},
             {&Button4, "Button4"},
             {&HelpButton, "HelpButton"}})
        w->setObjectName(name);

    Label1.setText("Elevation Inputs and Analysis");
    Label1.setStyleSheet("font-size: 16pt; font-weight: bold;");
    Label2.setText("Elevation Inputs and Analysis (Diked areas, \"pre-processed\" areas and areas with no tide are "
                   "excluded from these stats.)");
    Label2.setWordWrap(true);
    for (QLabel* l : {&Label1, &HTULabel, &Label2, &RunElevWarning}) l->setTextFormat(Qt::PlainText);
    SetUpUnitAndDatum(UnitsLabel, ElevUnitsBox, ZeroLabel, ElevZeroBox);
    AreasLabel.setText("Site or subsite:");
    AreasLabel.setBuddy(&ElevAreasBox);
    ElevAreasBox.setMinimumContentsLength(24);

    TSGrid.setColumnCount(TableColumns);
    TSGrid.verticalHeader()->hide();
    TSGrid.horizontalHeader()->setSectionsClickable(true);
    // The lower limit matches the 10 pixels that ShowRows gives column 7.
    TSGrid.horizontalHeader()->setMinimumSectionSize(10);
    QFont bold = TSGrid.horizontalHeader()->font();
    bold.setBold(true);
    TSGrid.horizontalHeader()->setFont(bold);
    TSGrid.setWordWrap(false);

    ElevAnalysis.setText("Run Elevation Analysis (This Site)");
    ElevAll.setText("Run Elevs (All Sites)");
    RunElevWarning.setText("To Run Elevation Analysis, Map Must Be Loaded through \"Set Map Attributes\" ");
    RunElevWarning.setStyleSheet("color: red;");
    HistFormButton.setText("Show Histograms");
    ExcelExport.setText("Export to Excel");
    Button3.setText("OK");
    Button4.setText("Cancel");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in a cell
    // or box could then click one of them.
    for (QPushButton* b : {&ElevAnalysis, &ElevAll, &HistFormButton, &ExcelExport, &Button3, &Button4, &HelpButton})
        b->setAutoDefault(false);

    auto* choices = new QHBoxLayout;
    choices->addWidget(&UnitsLabel);
    choices->addWidget(&ElevUnitsBox);
    choices->addSpacing(12);
    choices->addWidget(&ZeroLabel);
    choices->addWidget(&ElevZeroBox);
    choices->addSpacing(12);
    choices->addWidget(&AreasLabel);
    choices->addWidget(&ElevAreasBox);
    choices->addStretch(1);

    auto* run = new QHBoxLayout;
    run->addWidget(&ElevAnalysis);
    run->addWidget(&ElevAll);
    run->addWidget(&RunElevWarning, 1);
    run->addWidget(&ElevAnalysisLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&HistFormButton);
    buttons->addWidget(&ExcelExport);
    buttons->addStretch(1);
    buttons->addWidget(&HelpButton);
    buttons->addWidget(&Button3);
    buttons->addWidget(&Button4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&Label1);
    layout->addWidget(&HTULabel);
    layout->addWidget(&Label2);
    layout->addLayout(choices);
    layout->addWidget(&TSGrid, 1);
    layout->addLayout(run);
    layout->addLayout(buttons);
    resize(1200, 650);

    connect(TSGrid.horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int col) { TSGridDblClick(col); });
    // The grid's signals count rows from 0, while the handlers count from 1 with the titles as row
    // 0; the grid's row 0 thus arrives as Row 1.
    connect(&TSGrid, &TEditGrid::CellSelected, this, [this](int r, int c) { TSGridSelectCell(r + 1, c); });
    connect(&TSGrid, &TEditGrid::CellTextEdited, this,
            [this](int r, int c, const QString& text) { TSGridSetEditText(r + 1, c, text); });
    connect(&TSGrid, &TEditGrid::Left, this, [this] { TSGridExit(); });
    connect(&TSGrid, &TEditGrid::EditReverted, this, [this] { Edit.Revert(); });
    connect(&TSGrid, &TEditGrid::PasteKey, this, [this] { PasteKey(); });
    // The activated signal comes only from a choice by the user, so filling the area list in code
    // does not rebuild the table.
    for (QComboBox* box : {&ElevUnitsBox, &ElevZeroBox, &ElevAreasBox})
        connect(box, &QComboBox::activated, this, [this] { UpdateTSGrid(); });
    connect(&ElevAnalysis, &QPushButton::clicked, this, [this] { ElevAnalysisClick(true); });
    connect(&ElevAll, &QPushButton::clicked, this, [this] { ElevAnalysisClick(false); });
    connect(&HistFormButton, &QPushButton::clicked, this, [this] { HistFormButtonClick(); });
    connect(&ExcelExport, &QPushButton::clicked, this, [this] { ExcelExportClick(); });
    // Text still pending must be stored before the window closes, because ElevationAnalysis clears
    // Edit afterwards.
    connect(&Button3, &QPushButton::clicked, this, [this] {
        Commit();
        accept();
    });
    connect(&Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
}

// Runs the window modally on PSS, which is edited in place. The bytes of the ranges taken at the
// start serve twice: as the snapshot to restore from and as the measure of whether anything
// changed.
void TElevAnalysisForm::ElevationAnalysis(TQUELM_Simulation& PSS)
{
    const std::vector<uint8_t> before = ElevRangeBytes(PSS.Site, PSS.Categories);
    SaveStream = std::make_unique<TMemoryStream>();
    SaveStream->Write(before.data(), static_cast<int64_t>(before.size()));
    statsRun_ = false;
    ShowOn(PSS);
    // Writing left the position at the end; the restore below has to read from the start.
    SaveStream->SetPosition(0);
    setWindowState(windowState() | Qt::WindowMaximized);
    // The close box and Esc also end without Accepted and so count as Cancel. When the bytes are
    // equal there is nothing to put back.
    if (exec() != QDialog::Accepted && ElevRangeBytes(PSS.Site, PSS.Categories) != before) {
        try {
            LoadElevRanges(*SaveStream, PSS.Site, PSS.Categories);
            PSS.Site.InitElevVars();
        } catch (const QuelmError& e) {
            ShowError(e.what());
        }
    }
    // Compared after the restore, so a plain Cancel leaves the flag as it was. A completed
    // statistics run sets it even on Cancel, and a flag already set is never taken back here.
    if (statsRun_ || ElevRangeBytes(PSS.Site, PSS.Categories) != before) PSS.Changed = true;
    SaveStream.reset();
    Edit.Clear();
    // The simulation belongs to the caller, so the pointer is dropped on return; handlers that
    // need it do nothing while it is null.
    SS = nullptr;
}

// The order matters: the area list needs SS, and the table needs the list's count and chosen
// index.
void TElevAnalysisForm::ShowOn(TQUELM_Simulation& PSS)
{
    SS = &PSS;
    Edit.Clear();
    UpdateElevAreasList();
    UpdateScreen();
}

void TElevAnalysisForm::UpdateElevAreasList()
{
    if (!SS) return;
    const QSignalBlocker block(ElevAreasBox);
    ElevAreasBox.clear();
    for (const std::string& name : ElevAreaNames(SS->Site, SS->NElevStats)) ElevAreasBox.addItem(QString::fromStdString(name));
    ElevAreasBox.setCurrentIndex(0);
}

void TElevAnalysisForm::UpdateScreen()
{
    RunElevWarning.setVisible(!MapLoaded);
    ElevAnalysis.setEnabled(MapLoaded);
    ElevAll.setEnabled(MapLoaded);
    UpdateTSGrid();
}

// Rebuilds everything shown from the simulation, for the chosen units, datum and area. The new
// table does not know the user's sort, so a chosen SortCol is applied again each time.
void TElevAnalysisForm::UpdateTSGrid()
{
    if (!SS) return;
    SS->Site.InitElevVars();
    // Statistics made for another set of areas are stale.
    if (SS->Init_ElevStats && !ElevStatsCoverAreas(SS->Categories, static_cast<size_t>(ElevAreasBox.count())))
        SS->Init_ElevStats = false;
    const NumberLocale locale = UserNumberLocale();
    ElevAnalysisTable table = BuildElevAnalysisTable(SS->Categories, SS->Site, Unit(), Datum(),
                                                     ElevAreasBox.currentIndex(), SS->Init_ElevStats, locale);
    header_ = std::move(table.Header);
    rows_ = std::move(table.Rows);
    WhichRow = std::move(table.WhichRow);
    // The note gets half the tide range: a GTideRange of 1.5 is passed on as 0.75.
    HTULabel.setText(QString::fromStdString(HalfTideNote(SS->Site.GlobalSite.GTideRange / 2, locale)));
    ElevAnalysisLabel.setText(SS->Init_ElevStats ? QString() : QString("Elevation Analysis has not been run"));
    HistFormButton.setEnabled(SS->Init_ElevStats);
    if (SortCol >= 0) SortTSGrid();
    else ShowRows();
}

// Draws rows_ as it stands, without sorting or reading the simulation. The grid's signals are
// blocked so that filling the cells is not taken for editing.
void TElevAnalysisForm::ShowRows()
{
    const QSignalBlocker block(TSGrid);
    TSGrid.clearContents();
    TSGrid.setColumnCount(static_cast<int>(header_.size()));
    TSGrid.setRowCount(static_cast<int>(rows_.size()));
    QStringList titles;
    for (const std::string& t : header_) titles << QString::fromStdString(t);
    TSGrid.setHorizontalHeaderLabels(titles);
    QFont bold = TSGrid.font();
    bold.setBold(true);
    for (size_t r = 0; r < rows_.size(); ++r)
        for (size_t c = 0; c < rows_[r].size(); ++c) {
            const int row = static_cast<int>(r), col = static_cast<int>(c);
            TSGrid.SetCell(row, col, QString::fromStdString(rows_[r][c]));
            QTableWidgetItem* it = TSGrid.item(row, col);
            if (!EditableColumn(col)) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            if (col == 0) it->setFont(bold);
        }
    TSGrid.setColumnWidth(0, 205);
    if (header_.size() > 7) TSGrid.setColumnWidth(7, 10);
    TSGrid.setColumnWidth(static_cast<int>(header_.size()) - 1, 85);
}

// Sorts rows_ and carries WhichRow along; otherwise an edit would go to the wrong category. A
// SortCol outside the header leaves the order alone.
void TElevAnalysisForm::SortTSGrid()
{
    if (SortCol >= 0 && static_cast<size_t>(SortCol) < header_.size()) {
        const std::vector<size_t> moved =
            SortTableRows(rows_, static_cast<size_t>(SortCol), SortUp, ElevTableTextColumn, UserNumberLocale());
        std::vector<int32_t> which(moved.size());
        // Each moved[i] is the former index of the row now at i. With moved {2, 0, 1}, a WhichRow
        // of {5, 6, 7} becomes {7, 5, 6}.
        for (size_t i = 0; i < moved.size(); ++i) which[i] = WhichRow[moved[i]];
        WhichRow = std::move(which);
    }
    ShowRows();
}

// A second double-click on the same title reverses the order; another column takes over the
// current direction. Pending text is stored first, while its row number still fits the order it
// was typed in.
void TElevAnalysisForm::TSGridDblClick(int Col)
{
    if (Col < 0 || Col >= static_cast<int>(header_.size())) return;
    Commit();
    if (Col == SortCol) SortUp = !SortUp;
    SortCol = Col;
    UpdateTSGrid();
}

// The text of the cell being left is stored before Edit turns to the new one.
void TElevAnalysisForm::TSGridSelectCell(int32_t Row, int32_t Col)
{
    Commit();
    Edit.Enter(0, Row, Col);
}

void TElevAnalysisForm::TSGridSetEditText(int32_t Row, int32_t Col, const QString& Text)
{
    // The cell typed into is the entered one unless text of another cell waits.
    if (!Edit.IsEntered(0, Row, Col) && !Edit.Pending()) Edit.Enter(0, Row, Col);
    Edit.Typed(0, Row, Col, Text.toStdString());
}

void TElevAnalysisForm::TSGridExit() { Commit(); }

// Moves the pending text, if there is any, into its category and redraws. Empty text changes
// nothing and causes no redraw.
void TElevAnalysisForm::Commit()
{
    if (!SS) return;
    const auto taken = Edit.Take(1, 1);
    if (!taken || taken->Text.empty()) return;
    // Rows count from 1 here, so Row 3 is WhichRow[2]. A Row of 0 would wrap to a huge index and
    // fail the check below.
    const size_t row = static_cast<size_t>(taken->Row - 1);
    if (row < WhichRow.size()) {
        TCategory& cat = SS->Categories.GetCat(WhichRow[row]);
        // Text that does not convert is dropped; the table shows the stored value again.
        StoreElevRangeCell(cat, taken->Col, taken->Text, UserNumberLocale());
    }
    UpdateScreen();
}

// Sends each pasted cell down the same path as typed text, one Commit per cell, so the same
// conversion applies. Text already pending is stored first, before Edit is used for the pasted
// cells.
void TElevAnalysisForm::PasteKey()
{
    if (!SS) return;
    Commit();
    const auto [top, left] = TSGrid.PasteOrigin();
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    // The row limit counts the title row too: 20 categories occupy rows 1 to 20, giving a limit of
    // 21.
    for (const PastedCell& cell :
         PastedCells(text, top + 1, left, static_cast<int32_t>(WhichRow.size()) + 1, static_cast<int32_t>(header_.size()))) {
        Edit.Enter(0, cell.Row, cell.Col);
        Edit.ValStr = cell.Text;
        Commit();
    }
}

void TElevAnalysisForm::ElevAnalysisClick(bool OneArea)
{
    if (!SS) return;
    Commit();
    // The window takes no input during the calculation. Exceptions derived from std::exception are
    // caught below, so the window is enabled again after such a failure too.
    setEnabled(false);
    try {
        if (MapLoaded) {
            // The area list is the engine's order of statistics areas.
            SS->Calc_Elev_Stats(OneArea, ElevAreasBox.currentIndex());
            // Reached only if the calculation did not throw; ElevationAnalysis uses it to mark the
            // simulation changed.
            statsRun_ = true;
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    setEnabled(true);
    UpdateScreen();
}

void TElevAnalysisForm::HistFormButtonClick()
{
    if (!SS || !ElevHist) return;
    QStringList areas;
    // The first category tells how many areas have statistics. Names beyond that number are left
    // out: 4 areas listed but 2 with statistics give 2 names, and no categories give none.
    const size_t n = SS->Categories.Cats.empty() ? 0 : SS->Categories.Cats.front().ElevationStats.size();
    for (int i = 0; i < ElevAreasBox.count() && static_cast<size_t>(i) < n; ++i) areas << ElevAreasBox.itemText(i);
    ElevHist->Prepare(*SS, areas, ElevAreasBox.currentIndex());
    ElevHist->PlotElevHist();
    ElevHist->exec();
}

void TElevAnalysisForm::ExcelExportClick()
{
    if (!SS) return;
    Commit();
    // The table as shown, with numbers in the point form that the workbook
    // stores as numbers.
    const ElevAnalysisTable plain = BuildElevAnalysisTable(SS->Categories, SS->Site, Unit(), Datum(),
                                                           ElevAreasBox.currentIndex(), SS->Init_ElevStats, NumberLocale{});
    TableRows cells = {plain.Header};
    // The fresh table is unsorted, so its rows are picked in the order of the grid. A WhichRow of
    // {7, 5} against a plain order of {5, 7} writes plain row 1, then row 0.
    for (int32_t cat : WhichRow)
        for (size_t i = 0; i < plain.WhichRow.size(); ++i)
            if (plain.WhichRow[i] == cat) cells.push_back(plain.Rows[i]);
    ExportTableToExcel(this, cells, "Elev Analysis", "xls", Export);
}

// Puts no ranges back itself: after a Yes, exec() returns in ElevationAnalysis, which restores
// them.
void TElevAnalysisForm::Button4Click()
{
    CancelAllChanges(*this);
}

void TElevAnalysisForm::HelpButtonClick() { ShowHelp(HelpId::ElevationAnalysis); }

}  // namespace quelm

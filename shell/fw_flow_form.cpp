/*
 * Edits a simulation's freshwater flows in place, one flow at a time. EditFWFlow stores the flows
 * in a memory stream before the window opens, the handlers write straight into the flow that Shown
 * returns, and a cancelled window loads the flows back from the stream. Text typed into a
 * year/value table waits in Edit until a commit passes it to StoreCell; leaving the cell or the
 * table, changing flow, pasting and OK all commit. After a stored edit UpdateScreen redraws the
 * window from the flow, with IsUpdating set so that the box handlers do not take the redraw for
 * user input.
 */
#include "shell/fw_flow_form.h"

#include <algorithm>

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/fw_flow.h"
#include "core/grid_paste.h"
#include "core/item_stream.h"
#include "core/series_edits.h"
#include "core/shared_routines.h"
#include "core/stream.h"
#include "core/user_messages.h"
#include "engine/model_snapshot.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"
#include "shell/help_file.h"
#include "shell/help_topics.h"

namespace quelm {

TFWFlowEdit::TFWFlowEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName("FWFlowEdit");
    setWindowTitle("Edit Freshwater Flow Characteristics");
    setModal(true);
    BuildControls();
}

TFWFlowEdit::~TFWFlowEdit()
{
    // The tables go before the window: their signals must not reach it.
    TurbEdit.disconnect(this);
    MeanFlowEdit.disconnect(this);
}

void TFWFlowEdit::BuildControls()
{
    // The names are used by the code too: NumberBoxExit picks the field to store by the first
    // letter of its box's name. The five number boxes must keep the initials T, P, A, S and O.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&FlowLabel, "FlowLabel"},
             {&FWFlowBox, "FWFlowBox"},
             {&ExtentOnlyWarning, "ExtentOnlyWarning"},
             {&Panel1, "Panel1"},
             {&NameLabel, "NameLabel"},
             {&NameEdit, "NameEdit"},
             {&Label1, "Label1"},
             {&TSwampEdit, "TSwampEdit"},
             {&Label2, "Label2"},
             {&PPTEdit, "PPTEdit"},
             {&Label5, "Label5"},
             {&ASaltSalinEdit, "ASaltSalinEdit"},
             {&Label4, "Label4"},
             {&SaltWedgeSlopeEdit, "SaltWedgeSlopeEdit"},
             {&OriginLabel, "OriginLabel"},
             {&OriginEdit, "OriginEdit"},
             {&OriginNote, "OriginNote"},
             {&UseTurbiditybox, "UseTurbiditybox"},
             {&TurbLabel, "TurbLabel"},
             {&TurbEdit, "TurbEdit"},
             {&MeanFlowLabel, "MeanFlowLabel"},
             {&MeanFlowEdit, "MeanFlowEdit"},
             {&Label9, "Label9"},
             {&OKBtn, "OKBtn"},
             {&CancelBtn, "CancelBtn"},
             {&HelpButton, "HelpButton"}})
        w->setObjectName(name);

    FlowLabel.setText("Select Flow:");
    FlowLabel.setBuddy(&FWFlowBox);
    ExtentOnlyWarning.setText("Set up as Fresh Water Extent Only, Parameters will not be used.");
    ExtentOnlyWarning.setStyleSheet("color: red; font-weight: bold;");
    NameLabel.setText("Name:");
    Label1.setText("Tidal Swamp Max Elev (m above MTL)");
    Label2.setText("Salinity of upstream fresh water input (ppt)");
    Label5.setText("Salinity of salt water input (ppt)");
    Label4.setText("Slope of Salt Wedge (m/m)");
    OriginLabel.setText("Origin of Salt Wedge (river km)");
    OriginNote.setText("If set to zero, origin will be auto calculated to the drawn extent of freshwater influence.");
    OriginNote.setWordWrap(true);
    UseTurbiditybox.setText("Use Turbidity Factor");
    TurbLabel.setText("Turbidity Factor (unitless)");
    MeanFlowLabel.setText("Mean Flow (cubic m / s)");
    Label9.setText("To delete a record, click on record and  press <Ctrl> <Del>   To insert, click on table and press "
                   "<Ctrl><Ins>                   Data may be pasted into existing cells from Excel.");
    Label9.setTextFormat(Qt::PlainText);
    Label9.setWordWrap(true);
    OKBtn.setText("OK");
    CancelBtn.setText("Cancel");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    // With no default or auto-default button, Enter in a box finishes the entry there and does not
    // close the window.
    for (QPushButton* b : {&OKBtn, &CancelBtn, &HelpButton}) b->setAutoDefault(false);
    // A longer name could not go into a simulation file.
    NameEdit.setMaxLength(MaxBinaryStringLength);
    for (QLabel* l : {&NameLabel, &Label1, &Label2, &Label5, &Label4, &OriginLabel}) l->setTextFormat(Qt::PlainText);

    for (TEditGrid* g : {&TurbEdit, &MeanFlowEdit}) {
        g->setColumnCount(2);
        g->setHorizontalHeaderLabels({"Year", "Value"});
        QFont bold = g->horizontalHeader()->font();
        bold.setBold(true);
        g->horizontalHeader()->setFont(bold);
        g->verticalHeader()->hide();
        g->horizontalHeader()->setStretchLastSection(true);
        g->SetRecordKeys(true);
        g->setMinimumHeight(120);
    }

    const auto row = [](QGridLayout* grid, int r, QLabel& label, QLineEdit& box) {
        label.setBuddy(&box);
        grid->addWidget(&label, r, 0);
        grid->addWidget(&box, r, 1);
    };
    auto* boxes = new QGridLayout;
    row(boxes, 0, NameLabel, NameEdit);
    row(boxes, 1, Label1, TSwampEdit);
    row(boxes, 2, Label2, PPTEdit);
    row(boxes, 3, Label5, ASaltSalinEdit);
    boxes->setColumnStretch(1, 1);

    auto* series = new QGridLayout;
    series->addWidget(&UseTurbiditybox, 0, 0);
    series->addWidget(&TurbLabel, 1, 0);
    series->addWidget(&TurbEdit, 2, 0);
    series->addWidget(&MeanFlowLabel, 1, 1);
    series->addWidget(&MeanFlowEdit, 2, 1);
    series->setRowStretch(2, 1);

    auto* wedge = new QGridLayout;
    row(wedge, 0, Label4, SaltWedgeSlopeEdit);
    row(wedge, 1, OriginLabel, OriginEdit);
    wedge->addWidget(&OriginNote, 2, 0, 1, 2);
    wedge->setColumnStretch(1, 1);

    auto* panel = new QVBoxLayout(&Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(boxes);
    panel->addLayout(series, 1);
    panel->addWidget(&Label9);
    panel->addLayout(wedge);

    auto* top = new QHBoxLayout;
    top->addWidget(&FlowLabel);
    top->addWidget(&FWFlowBox, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&HelpButton);
    buttons->addStretch(1);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(&ExtentOnlyWarning);
    layout->addWidget(&Panel1, 1);
    layout->addLayout(buttons);
    setMinimumSize(576, 513);
    resize(620, 600);

    // activated is emitted for a choice of the user and not when UpdateScreen sets the index. It
    // also comes when the same flow is chosen again, which just commits and redraws.
    connect(&FWFlowBox, &QComboBox::activated, this, [this](int i) { FWFlowBoxChange(i); });
    connect(&NameEdit, &QLineEdit::textChanged, this, [this] { NameEditChange(); });
    // editingFinished comes on Enter or when the box is left, so a number is read whole. Reading
    // at each keystroke would reject beginnings such as a lone minus sign.
    for (QLineEdit* box : {&TSwampEdit, &PPTEdit, &ASaltSalinEdit, &SaltWedgeSlopeEdit, &OriginEdit})
        connect(box, &QLineEdit::editingFinished, this, [this, box] { NumberBoxExit(*box); });
    connect(&UseTurbiditybox, &QCheckBox::clicked, this, [this] { UseTurbidityboxClick(); });
    // The tables report rows from 0 without the header, while Edit and the series functions count
    // records from 1, with 0 for the header. Hence the r + 1 here; columns count from 0 on both
    // sides.
    for (const int g : {TurbidityGrid, MeanFlowGrid}) {
        TEditGrid& grid = GridOf(g);
        connect(&grid, &TEditGrid::CellSelected, this, [this, g](int r, int c) { GridSelectCell(g, r + 1, c); });
        connect(&grid, &TEditGrid::CellTextEdited, this,
                [this, g](int r, int c, const QString& text) { GridSetEditText(g, r + 1, c, text); });
        connect(&grid, &TEditGrid::Left, this, [this, g] { GridExit(g); });
        // One Edit serves both tables, so a reverted edit in this table must not discard text that
        // belongs to the other.
        connect(&grid, &TEditGrid::EditReverted, this, [this, g] {
            if (Edit.EditGrid == g) Edit.Revert();
        });
        connect(&grid, &TEditGrid::PasteKey, this, [this, g] { PasteKey(g); });
        connect(&grid, &TEditGrid::InsertKey, this, [this, g] { InsertRecordKey(g); });
        connect(&grid, &TEditGrid::DeleteKey, this, [this, g] { DeleteRecordKey(g); });
        // Coming back to a table by the keyboard chooses its current cell, so
        // that the record keys act on the row the user sees.
        connect(&grid, &TEditGrid::Entered, this, [this, g, &grid] {
            if (!Edit.Pending() && grid.currentRow() >= 0 && grid.currentColumn() >= 0)
                Edit.Enter(g, grid.currentRow() + 1, grid.currentColumn());
        });
    }
    // The commit comes first so that text still waiting in a cell is part of what OK accepts. The
    // sorting in EditFWFlow runs after that.
    connect(&OKBtn, &QPushButton::clicked, this, [this] {
        Commit();
        accept();
    });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
}

// Gives the flow on screen, still owned by the caller's vector, or null when no list is set or the
// index is outside the first NumFWFs entries. The handlers rely on the null to do nothing once
// EditFWFlow has let go of the list.
TFWFlow* TFWFlowEdit::Shown()
{
    if (!TFWFs || FWFShowing < 0 || FWFShowing >= NumFWFs) return nullptr;
    return (*TFWFs)[static_cast<size_t>(FWFShowing)].get();
}

TEditGrid& TFWFlowEdit::GridOf(int Grid) { return Grid == TurbidityGrid ? TurbEdit : MeanFlowEdit; }

// Unlike GridOf, which treats any other number as the mean flow table, this returns null for a
// number that is neither table, such as the -1 of an Edit with no cell chosen. Callers must test
// for it.
TSRArray* TFWFlowEdit::SeriesOf(int Grid)
{
    TFWFlow* f = Shown();
    if (!f || (Grid != TurbidityGrid && Grid != MeanFlowGrid)) return nullptr;
    return Grid == TurbidityGrid ? &f->Turbidities : &f->MeanFlow;
}

// Both numbers are forced into range: 5 flows announced for a vector of 3 become 3, and a start
// index of 7 then shows the last one, 2. The list is kept by pointer, so the vector must outlive
// its use here.
bool TFWFlowEdit::ShowOn(std::vector<std::unique_ptr<TFWFlow>>& FWFs, int32_t NFwFs, int32_t StartIndex)
{
    NumFWFs = std::clamp(NFwFs, 0, static_cast<int32_t>(FWFs.size()));
    // The return must come before the second clamp, whose upper bound would be -1 with no flows.
    if (NumFWFs == 0) return false;
    TFWFs = &FWFs;
    FWFShowing = std::clamp(StartIndex, 0, NumFWFs - 1);
    Edit.Clear();
    UpdateScreen();
    return true;
}

// Works on the caller's flows directly, so cancelling means restoring them. On OK the series are
// sorted; on Cancel the snapshot is read back if anything differs. The change mark is decided
// last, from the bytes the flows have by then.
void TFWFlowEdit::EditFWFlow(std::vector<std::unique_ptr<TFWFlow>>& FWFs, int32_t NFwFs, int32_t StartIndex)
{
    if (!ShowOn(FWFs, NFwFs, StartIndex)) return;
    SaveStream = std::make_unique<TMemoryStream>();
    try {
        ItemStreamScope scope(*SaveStream);
        for (int32_t i = 0; i < NumFWFs; ++i) FWFs[static_cast<size_t>(i)]->Store(SaveStream.get());
    } catch (const QuelmError& e) {
        // Without a snapshot Cancel could not undo the edits.
        ShowError(e.what());
        SaveStream.reset();
        TFWFs = nullptr;
        return;
    }
    // A copy separate from the stream, used for both comparisons below. Storing has left the
    // stream's position at its end, so it is set back to 0 for a later Load.
    const std::vector<uint8_t> before = SaveStream->Bytes();
    SaveStream->SetPosition(0);
    if (exec() == QDialog::Accepted) {
        for (int32_t i = 0; i < NumFWFs; ++i) {
            TFWFlow& f = *FWFs[static_cast<size_t>(i)];
            // Sorting waits until the window has closed. During editing a record stays in the row
            // where the user typed it, even when its new year belongs elsewhere.
            SortSeriesByYear(f.Turbidities);
            SortSeriesByYear(f.MeanFlow);
        }
    } else if (FWFlowBytes(FWFs, NumFWFs) != before) {
        // Loading a flow empties its run-time geometry: only flows that were
        // edited are read back.
        try {
            ItemStreamScope scope(*SaveStream);
            // The flows carry no marks to find them by here, so they must be loaded in the order
            // and number in which they were stored above.
            for (int32_t i = 0; i < NumFWFs; ++i) FWFs[static_cast<size_t>(i)]->Load(VersionNum, SaveStream.get());
        } catch (const QuelmError& e) {
            ShowError(e.what());
        }
    }
    // An OK that merely reordered a series counts as a change, since the bytes differ. After a
    // cancel the restored flows are compared, and a restore that failed midway leaves a difference
    // that marks the simulation.
    if (FSS && FWFlowBytes(FWFs, NumFWFs) != before) FSS->Changed = true;
    Edit.Clear();
    SaveStream.reset();
    TFWFs = nullptr;
}

// Redraws everything from the flow shown, so it also serves to throw out rejected input: the boxes
// and cells get their stored values back.
void TFWFlowEdit::UpdateScreen()
{
    TFWFlow* f = Shown();
    if (!f) return;
    {
        const QSignalBlocker block(FWFlowBox);
        FWFlowBox.clear();
        // The list is rebuilt each time because NameEditChange alters the flow's name without
        // touching it; a new name appears here at the next redraw.
        for (int32_t i = 0; i < NumFWFs; ++i) FWFlowBox.addItem(QString::fromStdString((*TFWFs)[static_cast<size_t>(i)]->Name));
        FWFlowBox.setCurrentIndex(FWFShowing);
    }
    ExtentOnlyWarning.setVisible(f->ExtentOnly);
    Panel1.setVisible(!f->ExtentOnly);

    // setText on the name box emits textChanged, and changes of focus or state may end an edit.
    // NameEditChange and NumberBoxExit return at once while this is set.
    IsUpdating = true;
    const QString name = QString::fromStdString(f->Name);
    // Setting an equal text would still move the cursor to the end of the box.
    if (NameEdit.text() != name) NameEdit.setText(name);
    TSwampEdit.setText(LocaleNumber(f->TSElev));
    SaltWedgeSlopeEdit.setText(LocaleNumber(f->InitSaltWedgeSlope));
    PPTEdit.setText(LocaleNumber(f->FWPPT));
    ASaltSalinEdit.setText(LocaleNumber(f->SWPPT));
    OriginEdit.setText(LocaleNumber(f->Origin_km));
    UseTurbiditybox.setChecked(f->UseTurbidities);
    QPalette turbidityColours = TurbEdit.palette();
    // Grey marks a turbidity series that is switched off. The table is not disabled by this, so
    // its records can still be edited.
    turbidityColours.setColor(QPalette::Base, f->UseTurbidities ? palette().color(QPalette::Base) : QColor(Qt::lightGray));
    TurbEdit.setPalette(turbidityColours);

    // With a spreadsheet of salinity stations the salt-wedge model does not
    // run: only the name and the mean flows mean anything.
    const bool modelled = !(FSS && IsSpreadsheetName(FSS->SalFileN));
    for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &TSwampEdit, &Label2, &PPTEdit, &Label5, &ASaltSalinEdit,
                                                       &Label4, &SaltWedgeSlopeEdit, &OriginLabel, &OriginEdit,
                                                       &OriginNote, &TurbLabel, &UseTurbiditybox, &TurbEdit})
        w->setEnabled(modelled);
    // This must follow the setEnabled calls, because WriteTimeSeries chooses the text colour by
    // whether the table is enabled.
    UpdateGrids();
    IsUpdating = false;
}

// Rebuilds a table with one row for each record, and no spare row, so record k of the series is
// table row k. The table's signals are blocked, or filling the cells could come back as selections
// and edits.
void TFWFlowEdit::WriteTimeSeries(const TSRArray& Series, TEditGrid& Grid)
{
    const QSignalBlocker block(Grid);
    Grid.clearContents();
    Grid.setRowCount(static_cast<int>(Series.size()));
    QFont bold = Grid.font();
    bold.setBold(true);
    const bool grey = !Grid.isEnabled();
    for (size_t k = 0; k < Series.size(); ++k) {
        const int r = static_cast<int>(k);
        Grid.SetCell(r, 0, QString::number(Series[k].Year));
        Grid.SetCell(r, 1, LocaleNumber(Series[k].Value));
        // The item exists from the SetCell above; item() would return null for a cell that was not
        // filled.
        Grid.item(r, 0)->setFont(bold);
        for (int c = 0; c < 2; ++c) Grid.item(r, c)->setForeground(grey ? QColor(Qt::gray) : QColor(Qt::black));
    }
}

void TFWFlowEdit::UpdateGrids()
{
    TFWFlow* f = Shown();
    if (!f) return;
    WriteTimeSeries(f->Turbidities, TurbEdit);
    WriteTimeSeries(f->MeanFlow, MeanFlowEdit);
}

void TFWFlowEdit::FWFlowBoxChange(int Index)
{
    if (Index < 0 || Index >= NumFWFs) return;
    // Has to run before FWFShowing changes. StoreCell writes to the flow that is shown, so a later
    // commit would put the text into the flow just chosen.
    Commit();
    // An edit position belongs to the series of the flow it was chosen in.
    Edit.Clear();
    FWFShowing = Index;
    UpdateScreen();
}

// Takes the name at each keystroke, with no redraw.
void TFWFlowEdit::NameEditChange()
{
    TFWFlow* f = Shown();
    if (!f || IsUpdating) return;
    f->Name = NameEdit.text().toStdString();
}

// Reads the number by the user's locale and stores it in the field that belongs to the box. No
// range is tested here: a negative slope or salinity is stored as typed. Text that is no number
// gives a message, and the redraw at the end puts the stored value back.
void TFWFlowEdit::NumberBoxExit(QLineEdit& Box)
{
    TFWFlow* f = Shown();
    if (!f || IsUpdating) return;
    const auto v = ReadLocaleNumber(Box.text());
    if (!v) {
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
    } else {
        // For example "ASaltSalinEdit" starts with 'A' and sets SWPPT, and "PPTEdit" sets FWPPT.
        // at(0) needs a name that is not empty, which BuildControls provides.
        switch (Box.objectName().at(0).toLatin1()) {
        case 'A': f->SWPPT = *v; break;
        case 'O': f->Origin_km = *v; break;
        case 'P': f->FWPPT = *v; break;
        case 'S': f->InitSaltWedgeSlope = *v; break;
        case 'T': f->TSElev = *v; break;
        default: break;
        }
    }
    UpdateScreen();
}

void TFWFlowEdit::UseTurbidityboxClick()
{
    TFWFlow* f = Shown();
    if (!f || IsUpdating) return;
    f->UseTurbidities = UseTurbiditybox.isChecked();
    UpdateScreen();
}

void TFWFlowEdit::GridSelectCell(int Grid, int32_t Row, int32_t Col)
{
    // The waiting text belongs to the cell being left, so it is stored before Enter moves the
    // position to the new one.
    Commit();
    Edit.Enter(Grid, Row, Col);
}

void TFWFlowEdit::GridSetEditText(int Grid, int32_t Row, int32_t Col, const QString& Text)
{
    // The cell typed into is the entered one unless text of another cell waits.
    if (!Edit.IsEntered(Grid, Row, Col) && !Edit.Pending()) Edit.Enter(Grid, Row, Col);
    // The series does not change yet: the text is held with its table, row and column until a
    // commit takes it.
    Edit.Typed(Grid, Row, Col, Text.toStdString());
}

// The waiting cell carries its own table number, and StoreCell goes by that, so the table that was
// left does not have to be passed on.
void TFWFlowEdit::GridExit(int Grid) { Commit(); }

// Writes one committed cell into the series of the flow shown. The redraw follows even when the
// text was dropped, and so replaces it on screen with the value still stored.
void TFWFlowEdit::StoreCell(const PendingCellText& Cell)
{
    TSRArray* series = SeriesOf(Cell.Grid);
    if (!series) return;
    // Text that is no number, or a year beyond 32 bits, is dropped.
    if (const auto v = ReadLocaleNumber(QString::fromStdString(Cell.Text))) SetSeriesCell(*series, Cell.Row, Cell.Col, *v);
    UpdateScreen();
}

// Takes the waiting text out of Edit before storing it, so the redraw inside StoreCell cannot lead
// to storing it twice. Empty text is taken but not stored: a cleared cell does not change its
// record.
void TFWFlowEdit::Commit()
{
    const auto taken = Edit.Take();
    if (taken && !taken->Text.empty()) StoreCell(*taken);
}

// The record keys use this in place of Commit because they still need the chosen row afterwards,
// through KeyRow.
void TFWFlowEdit::CommitKeepingCell()
{
    const auto taken = Edit.TakeKeepingCell();
    if (taken && !taken->Text.empty()) StoreCell(*taken);
}

void TFWFlowEdit::DeleteRecordKey(int Grid)
{
    // Waiting text is addressed by row number. Stored after the deletion, it would land in the
    // record that moved up into the deleted one's place.
    CommitKeepingCell();
    TSRArray* series = SeriesOf(Grid);
    const int32_t row = Edit.KeyRow(Grid);
    // A row below 1 means that no record of this table is chosen, so there is nothing to delete.
    if (!series || row < 1 || series->empty()) return;
    if (!DeleteSeriesRecord(*series, row)) return;
    UpdateScreen();
    // The last row went: the row above it is the one chosen now, on screen too.
    const int32_t rows = static_cast<int32_t>(series->size());
    // With 3 records and the third deleted, rows is 2 and EditRow drops from 3 to 2; the table's
    // own row is then 1, as it counts from 0. Deleting the sole record leaves EditRow at 0.
    if (Edit.EditRow > rows) Edit.EditRow = rows;
    if (rows > 0) {
        // Signals are blocked because the move of the current cell would otherwise run
        // GridSelectCell, although Edit is already in place.
        const QSignalBlocker block(GridOf(Grid));
        GridOf(Grid).setCurrentCell(Edit.EditRow - 1, std::max(Edit.EditCol, 0));
    }
}

void TFWFlowEdit::InsertRecordKey(int Grid)
{
    CommitKeepingCell();
    TSRArray* series = SeriesOf(Grid);
    if (!series) return;
    // A row chosen in the other table is no row of this one.
    if (Edit.EditGrid != -1 && Edit.EditGrid != Grid) return;
    int32_t row = Edit.KeyRow(Grid);
    // With no row chosen the record goes in at row 1, which is also how an empty series gets its
    // first one. Entering that cell makes the next record key act on the same row.
    if (row < 1) {
        row = 1;
        Edit.Enter(Grid, row, std::max(Edit.EditCol, 0));
    }
    InsertSeriesRecord(*series, row);
    UpdateScreen();
}

void TFWFlowEdit::PasteKey(int Grid)
{
    // Stores text typed before the paste, so that it neither gets lost nor overwrites a pasted
    // value later.
    Commit();
    TSRArray* series = SeriesOf(Grid);
    if (!series) return;
    // PasteOrigin counts rows from 0 without the header, hence top + 1 below. For a series of 3
    // the row bound passed is 4, header included: a paste of five lines starting at record 2 fills
    // records 2 and 3, and the other lines are left out.
    const auto [top, left] = GridOf(Grid).PasteOrigin();
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    // Rows as the grid numbers them (row 0 the header): the series never grows.
    for (const PastedCell& cell : PastedCells(text, top + 1, left, static_cast<int32_t>(series->size()) + 1, 2)) {
        // Each pasted cell takes the same way as a typed one. A cell that holds no number
        // therefore keeps its old value while the rest of the paste goes on.
        Edit.Enter(Grid, cell.Row, cell.Col);
        Edit.ValStr = cell.Text;
        Commit();
    }
}

void TFWFlowEdit::CancelBtnClick()
{
    CancelAllChanges(*this);
}

void TFWFlowEdit::HelpButtonClick() { ShowHelp(HelpId::FreshWaterFlows); }

}  // namespace quelm

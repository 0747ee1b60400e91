/*
 * Edits carbon coefficients and their reference text directly in the simulation's category list.
 * Typed text waits in ValStr for the cell held in EditRow and EditCol, until CSEditExit writes it
 * to the category and redraws the table. Choosing another cell, leaving the table, pasting,
 * loading defaults and OK run that commit first. EditCarbonSeqs frames the modal session: it
 * copies the values beforehand and puts them back unless the window was accepted.
 */
#include "shell/carbon_seq_form.h"

#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QVBoxLayout>

#include "core/categories.h"
#include "core/grid_paste.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"

namespace quelm {
namespace {

TCarbonSeqForm* TheForm = nullptr;

// Pixels, in the order of the header titles. A column added without an entry here would get width
// 0; the last width is a starting value, as the last section stretches.
constexpr std::array<int, CarbonSeqCols> ColumnWidths = {190, 50, 50, 50, 250};

// What the three coefficients mean, in their units and usual ranges.
const char* const CoefficientTable =
    "<table cellspacing='0' cellpadding='2'>"
    "<tr><td><b>m ab</b></td><td>aboveground biomass per unit area, as dry matter</td>"
    "<td>10<sup>3</sup> kg/ha</td><td>0 to 41</td></tr>"
    "<tr><td><b>R sc</b></td><td>soil carbon storage rate of the habitat</td>"
    "<td>10<sup>3</sup> kg C/ha/year</td><td>0 to 0.35</td></tr>"
    "<tr><td><b>E CH4</b></td><td>methane emission rate</td>"
    "<td>10<sup>3</sup> kg CH<sub>4</sub>/ha/year</td><td>0 to 0.194</td></tr>"
    "</table>";

}  // namespace

TCarbonSeqForm& CarbonSeqForm()
{
    if (!TheForm) throw std::logic_error("The carbon sequestration editor is used before the program made it");
    return *TheForm;
}

TCarbonSeqForm::TCarbonSeqForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("CarbonSeqForm");
    setWindowTitle("Carbon Sequestration Inputs");
    setModal(true);
    BuildControls();
    if (!TheForm) TheForm = this;
}

TCarbonSeqForm::~TCarbonSeqForm()
{
    // The controls go before the window: their signals must not reach it.
    CSEdit.disconnect(this);
    if (TheForm == this) TheForm = nullptr;
}

void TCarbonSeqForm::BuildControls()
{
    Image1.setObjectName("Image1");
    CSEdit.setObjectName("CSEdit");
    Label1.setObjectName("Label1");
    Button1.setObjectName("Button1");
    CancelBtn.setObjectName("CancelBtn");
    OKBtn.setObjectName("OKBtn");

    Image1.setTextFormat(Qt::RichText);
    Image1.setText(CoefficientTable);
    Image1.setFrameShape(QFrame::StyledPanel);

    CSEdit.setColumnCount(CarbonSeqCols);
    CSEdit.setHorizontalHeaderLabels({"Category", "m ab", "R sc", "E CH4", "Reference"});
    CSEdit.verticalHeader()->hide();
    for (int c = 0; c < CarbonSeqCols; ++c) CSEdit.setColumnWidth(c, ColumnWidths[static_cast<size_t>(c)]);
    CSEdit.horizontalHeader()->setStretchLastSection(true);
    CSEdit.setWordWrap(false);
    CSEdit.verticalHeader()->setDefaultSectionSize(CSEdit.fontMetrics().height() + 8);

    Label1.setText("Data may be pasted from Excel.  Select cell then <Ctrl><V>.");
    Label1.setTextFormat(Qt::PlainText);
    Label1.setStyleSheet("color: rgb(128, 0, 0);");
    Button1.setText("Load Defaults");
    CancelBtn.setText("Cancel");
    OKBtn.setText("OK");
    // Enter ends the editing of a cell, and in a QDialog it can also press an auto-default button.
    // Switching that off keeps Enter from closing the window or loading defaults.
    for (QPushButton* b : {&Button1, &CancelBtn, &OKBtn}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&Label1, 1);
    buttons->addWidget(&Button1);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&Image1);
    layout->addWidget(&CSEdit, 1);
    layout->addLayout(buttons);
    setMinimumSize(400, 379);
    resize(680, 600);

    // The grid counts rows from 0 and the handlers from 1, so grid row 0, the first category,
    // arrives as row 1.
    connect(&CSEdit, &TEditGrid::CellSelected, this, [this](int row, int col) { CSEditSelectCell(row + 1, col); });
    connect(&CSEdit, &TEditGrid::CellTextEdited, this,
            [this](int row, int col, const QString& text) { CSEditSetEditText(row + 1, col, text); });
    connect(&CSEdit, &TEditGrid::Left, this, [this] { CSEditExit(); });
    connect(&CSEdit, &TEditGrid::EditReverted, this, [this] { ValStr = "~"; });
    connect(&CSEdit, &TEditGrid::PasteKey, this, [this] { PasteKey(); });
    connect(&Button1, &QPushButton::clicked, this, [this] { LoadDefaultsClick(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] {
        // The commit has to precede accept, because EditCarbonSeqs compares the values with
        // Snapshot as soon as exec returns.
        CSEditExit();
        accept();
    });
}

void TCarbonSeqForm::EditCarbonSeqs(TQUELM_Simulation& SS)
{
    PCats = &SS.Categories;
    Snapshot = CarbonSeqValuesOf(SS.Categories);
    ValStr = "~";
    EditRow = EditCol = -1;
    UpdateScreen();
    if (exec() == QDialog::Accepted) {
        // The comparison is by value: a coefficient changed from 5 to 6 and back to 5 does not
        // mark the simulation. An earlier true is left standing.
        if (CarbonSeqValuesOf(SS.Categories) != Snapshot) SS.Changed = true;
    } else {
        RestoreCarbonSeqValues(SS.Categories, Snapshot);
    }
    Snapshot.clear();
    PCats = nullptr;
}

void TCarbonSeqForm::UpdateScreen()
{
    // While this is set, CSEditSetEditText ignores what it is told, so text put in by the redraw
    // cannot become pending input.
    IsUpdating = true;
    UpdateGrids();
    IsUpdating = false;
}

void TCarbonSeqForm::UpdateGrids()
{
    const QSignalBlocker block(CSEdit);
    const int n = PCats ? PCats->NCats() : 0;
    CSEdit.setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const TCategory& c = PCats->GetCat(r);
        CSEdit.SetCell(r, 0, QString::fromStdString(c.TextName));
        CSEdit.SetFixedCell(r, 0);
        CSEdit.SetCell(r, 1, LocaleNumber(c.mab));
        CSEdit.SetCell(r, 2, LocaleNumber(c.Rsc));
        CSEdit.SetCell(r, 3, LocaleNumber(c.ECH4));
        CSEdit.SetCell(r, 4, QString::fromStdString(c.CSeqNotes));
        CSEdit.item(r, 4)->setToolTip(QString::fromStdString(c.CSeqNotes));
    }
}

void TCarbonSeqForm::CSEditSelectCell(int32_t Row, int32_t Col)
{
    // The pending text belongs to the old cell and must be written before the position changes.
    // With "5" typed in row 2, choosing row 3 first stores 5 in row 2.
    CSEditExit();
    EditRow = Row;
    EditCol = Col;
}

void TCarbonSeqForm::CSEditSetEditText(int32_t Row, int32_t Col, const QString& Value)
{
    if (IsUpdating) return;
    // The cell typed into before any was chosen (the first one when the
    // window opens, or the same one again after a commit) is the chosen one.
    if (EditRow == -1 && EditCol == -1) {
        EditRow = Row;
        EditCol = Col;
    }
    if (Row == EditRow && Col == EditCol) ValStr = Value.toStdString();
}

void TCarbonSeqForm::CSEditExit()
{
    // Row 0 holds the titles and column 0 the category name, which is not edited here; a tilde in
    // ValStr means that nothing is pending.
    if (EditRow <= 0 || EditCol <= 0 || Trim(ValStr) == "~" || !PCats) return;
    const int32_t row = EditRow, col = EditCol;
    const std::string text = ValStr;
    // The pending state is cleared before the write and the redraw, so a nested call returns at
    // the first test and cannot commit the same text twice.
    EditRow = EditCol = -1;
    ValStr = "~";
    const QString cell = QString::fromStdString(text);
    // Text that is no number changes nothing and is not reported.
    SetCarbonSeqCell(*PCats, row, col, text, ReadLocaleNumber(cell));
    // Empty text brings no redraw here; PasteKey makes up for it with its own at the end.
    if (!Trim(text).empty()) UpdateScreen();
}

void TCarbonSeqForm::CommitCell(int32_t Row, int32_t Col, const std::string& Text)
{
    ValStr = Text;
    EditRow = Row;
    EditCol = Col;
    CSEditExit();
}

void TCarbonSeqForm::PasteKey()
{
    if (!PCats) return;
    // Without this commit the first pasted cell would overwrite ValStr and the text typed before
    // would be lost.
    CSEditExit();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto [originRow, firstCol] = CSEdit.PasteOrigin();
    const int32_t firstRow = originRow + 1;
    const auto rows = PastedRows(clipboard->text().toStdString());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int32_t row = firstRow + static_cast<int32_t>(i);
        // With 4 categories and a paste of 3 rows from grid row 2, firstRow is 3: the first two go
        // to rows 3 and 4, and row 5 ends the loop. Cells beyond the last column are skipped
        // instead.
        if (row > PCats->NCats()) break;
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const int32_t col = firstCol + static_cast<int32_t>(j);
            if (col < CarbonSeqCols) CommitCell(row, col, rows[i][j]);
        }
    }
    const QMimeData* data = clipboard->mimeData();
    if (data && data->hasText()) clipboard->clear();
    UpdateScreen();
}

void TCarbonSeqForm::LoadDefaultsClick()
{
    if (!PCats) return;
    // Committed before the defaults go in, or the pending text would later be written over them.
    // Snapshot is untouched, so Cancel still undoes the defaults.
    CSEditExit();
    PCats->SetCSeqDefaults(PCats->AreCalifornia());
    UpdateScreen();
}

void TCarbonSeqForm::CancelBtnClick()
{
    // The old values are put back in EditCarbonSeqs, once exec returns without acceptance.
    CancelAllChanges(*this);
}

}  // namespace quelm

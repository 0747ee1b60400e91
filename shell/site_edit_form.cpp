/*
 * Edits the parameters of one site in a modal grid. Typed text is first held as a pending edit,
 * together with its row and column, and TSGridExit is the step that converts it, stores it in the
 * live site and redraws the grid. Moving to another cell, leaving the grid for another control,
 * pasting, saving and exporting all go through that step. EditSubSites brackets the session: it
 * takes a byte snapshot, lends the site to the handlers through TS and PSim, runs the window,
 * restores the snapshot unless the window was accepted, and compares bytes to decide whether the
 * simulation changed.
 */
#include "shell/site_edit_form.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/grid_paste.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"
#include "core/site.h"
#include "core/stream.h"
#include "core/user_messages.h"
#include "engine/model_snapshot.h"
#include "engine/simulation.h"
#include "shell/editor_questions.h"
#include "shell/file_chooser.h"
#include "shell/help_file.h"
#include "shell/table_export.h"


namespace quelm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Reports every keystroke of a cell's editor to the window, which keeps the
// pending text, and lets the window see the editor's keys first.
class SiteCellDelegate final : public QStyledItemDelegate {
public:
    SiteCellDelegate(TSiteEditForm* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The window sees the keys before the line edit does, so Ctrl+V here pastes a block of
            // cells instead of inserting the clipboard into this one editor.
            line->installEventFilter(form_);
            // Model indexes count from 0 without the headers, the parameter table from 1 with
            // them: index (0, 0) is table cell (1, 1).
            const int row = index.row() + 1, col = index.column() + 1;
            TSiteEditForm* form = form_;
            // textEdited fires for the user's typing but not when the delegate fills the editor by
            // program, so opening a cell and leaving it untouched creates no pending edit.
            QObject::connect(line, &QLineEdit::textEdited, form,
                             [form, row, col](const QString& text) { form->TSGridSetEditText(row, col, text); });
        }
        return editor;
    }

private:
    TSiteEditForm* form_;
};

// Paints the table's corner (the title of the label column) as a header
// cell with its text.
class CornerTitle final : public QObject {
public:
    // The corner button becomes the parent and so deletes this object with itself; the caller
    // keeps no pointer.
    CornerTitle(QAbstractButton* corner, QString text) : QObject(corner), text_(std::move(text))
    {
        corner->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        auto* corner = static_cast<QAbstractButton*>(watched);
        QStyleOptionHeader option;
        option.initFrom(corner);
        option.state = QStyle::State_Enabled | QStyle::State_Raised;
        option.rect = corner->rect();
        option.text = text_;
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QStylePainter painter(corner);
        QFont bold = painter.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawControl(QStyle::CE_Header, option);
        // Consuming the event keeps the button's own painting from covering the title.
        return true;
    }

private:
    QString text_;
};

}  // namespace

TSiteEditForm::TSiteEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SiteEditForm");
    setWindowTitle("Edit Sites and Subsites");
    setModal(true);
    setSizeGripEnabled(true);
    BuildControls();
    EditRow = -1;
    EditCol = -1;
    // "~" stands for no pending edit. The other half of that state is EditRow and EditCol, which
    // are -1 when no cell is being edited.
    ValStr = "~";
}

TSiteEditForm::~TSiteEditForm()
{
    // The controls go before the window: their focus changes must not reach it.
    disconnect(focusWatch_);
}

void TSiteEditForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&TSGrid, "TSGrid"}, {&ShowWindEdits, "ShowWindEdits"}, {&ShowAccr, "ShowAccr"}, {&OKBtn, "OKBtn"},
             {&CancelBtn, "CancelBtn"}, {&ExcelExport, "ExcelExport"}, {&SaveButton, "SaveButton"},
             {&WindRoseButton, "WindRoseButton"}, {&AccrGraphButton, "AccrGraphButton"}, {&HelpButton, "HelpButton"}})
        w->setObjectName(name);

    QFont bold = TSGrid.horizontalHeader()->font();
    bold.setBold(true);
    TSGrid.horizontalHeader()->setFont(bold);
    TSGrid.verticalHeader()->setFont(bold);
    TSGrid.verticalHeader()->setMinimumWidth(205);
    TSGrid.verticalHeader()->setDefaultSectionSize(QFontMetrics(TSGrid.font()).height() + 8);
    TSGrid.verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    TSGrid.horizontalHeader()->setDefaultSectionSize(110);
    TSGrid.setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    auto* delegate = new SiteCellDelegate(this, &TSGrid);
    TSGrid.setItemDelegate(delegate);
    // Escape in a cell's editor takes back what was typed there.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // This hint is the one Qt gives for Escape. Only the text is reset; a stale
                // EditRow and EditCol do no harm because TSGridExit checks the text as well.
                if (hint == QAbstractItemDelegate::RevertModelCache) ValStr = "~";
            });
    TSGrid.installEventFilter(this);
    if (auto* corner = TSGrid.findChild<QAbstractButton*>()) new CornerTitle(corner, "Parameter");

    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setMaximumWidth(40);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
    // grid could then click one of them. The same goes for OK below.
    for (QPushButton* b : {&CancelBtn, &ExcelExport, &SaveButton, &WindRoseButton, &AccrGraphButton, &HelpButton})
        b->setAutoDefault(false);
    OKBtn.setAutoDefault(false);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(&ShowWindEdits);
    boxes->addWidget(&ShowAccr);
    boxes->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&WindRoseButton);
    buttons->addWidget(&AccrGraphButton);
    buttons->addWidget(&ExcelExport);
    buttons->addStretch(1);
    buttons->addWidget(&SaveButton);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    buttons->addWidget(&HelpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&TSGrid, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);
    resize(900, 640);

    // The first two arguments are the new cell, and they are -1 when the grid has no current cell.
    connect(&TSGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (row >= 0 && col >= 0) TSGridSelectCell(row + 1, col + 1);
    });
    // Leaving the table for another control of this window commits the
    // pending text; a focus that goes to another window (a message box,
    // another program) comes back to the editor, so the text stays pending.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Cell editors are descendants of the grid, so moving from the grid into one of its
        // editors does not count as leaving.
        const auto inTable = [this](QWidget* w) { return w && (w == &TSGrid || TSGrid.isAncestorOf(w)); };
        if (inTable(old) && now && !inTable(now) && now->window() == this) TSGridExit();
    });
    connect(&ShowWindEdits, &QCheckBox::clicked, this, [this] { ShowWindEditsClick(); });
    connect(&ShowAccr, &QCheckBox::clicked, this, [this] { ShowWindEditsClick(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(&ExcelExport, &QPushButton::clicked, this, [this] { ExcelExportClick(); });
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(&WindRoseButton, &QPushButton::clicked, this, [this] { WindRoseButtonClick(); });
    connect(&AccrGraphButton, &QPushButton::clicked, this, [this] { AccrGraphButtonClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
}

// Built afresh from the two check boxes on each call. Row numbers refer to the table the boxes
// select at that moment, so they must not be kept across a change of either box.
SiteParamTable TSiteEditForm::Table() const { return SiteParamTable(ShowWindEdits.isChecked(), ShowAccr.isChecked()); }

void TSiteEditForm::EditSubSites(TQUELM_Simulation& PSS)
{
    // Runs before the snapshot, so whatever it sets in the site belongs to the starting state and
    // is not taken for an edit.
    PSS.Site.InitElevVars();
    SaveStream = std::make_unique<TMemoryStream>();
    try {
        ItemStreamScope scope(*SaveStream);
        PSS.Site.Store(SaveStream.get());
    } catch (const QuelmError& e) {
        // Without a snapshot Cancel could not undo the edits.
        ShowError(e.what());
        SaveStream.reset();
        return;
    }
    // SaveStream stays at the opening state for Cancel, while reference_ moves forward with each
    // successful save. If a value goes from 5 to 6, is saved, then becomes 7 and is cancelled, the
    // site returns to 5; that differs from the saved 6, so the simulation is marked changed.
    reference_ = SaveStream->Bytes();
    TS = &PSS.Site;
    PSim = &PSS;
    // The window object can be used again, so an edit left pending by an earlier session must not
    // be stored in this site.
    ValStr = "~";
    EditRow = EditCol = -1;
    UpdateTSGrid();
    SaveStream->SetPosition(0);
    // A close that does not end in Accepted, Escape for instance, is treated like Cancel.
    if (exec() != QDialog::Accepted) RestoreSnapshot();
    // Compared after any restore, so the site's actual content decides. Changed is only ever set
    // here; a mark it already carries stays.
    if (SiteBytes(*TS) != reference_) PSS.Changed = true;
    SaveStream.reset();
    reference_.clear();
    // The site belongs to the caller. Handlers test these pointers, so a call outside a session
    // finds null and leaves the site alone.
    TS = nullptr;
    PSim = nullptr;
}

// Loads into the existing site object, so pointers to it stay valid. A QuelmError is shown rather
// than passed on, which lets EditSubSites go on to its comparison and clean-up.
void TSiteEditForm::RestoreSnapshot()
{
    try {
        SaveStream->SetPosition(0);
        ItemStreamScope scope(*SaveStream);
        TS->Load(VersionNum, SaveStream.get());
    } catch (const QuelmError& e) {
        ShowError(e.what());
    }
}

void TSiteEditForm::UpdateTSGrid()
{
    if (!TS) return;
    const SiteParamTable table = Table();
    const NumberLocale locale = UserNumberLocale();
    // Changing the row or column count can move the current cell. Without the block that would
    // call TSGridSelectCell, and through TSGridExit this method again, while the grid is half
    // filled.
    const QSignalBlocker block(TSGrid);
    const int rows = table.RowCount() - 1;
    const int cols = SiteParamTable::ColCount(*TS) - 1;
    TSGrid.setRowCount(rows);
    TSGrid.setColumnCount(cols);
    QStringList titles, labels;
    for (int c = 1; c <= cols; ++c) titles << Q(table.Text(*TS, 0, c, locale));
    for (int r = 1; r <= rows; ++r) labels << Q(table.Text(*TS, r, 0, locale));
    TSGrid.setHorizontalHeaderLabels(titles);
    TSGrid.setVerticalHeaderLabels(labels);
    // The label column is 205 pixels wide, or as wide as its longest label in
    // the user's font.
    const QFontMetrics bold(TSGrid.verticalHeader()->font());
    int width = 205;
    // With 16 pixels of margin, a label of 180 needs 196 and the width stays 205, while one of 230
    // widens the column to 246.
    for (const QString& l : labels) width = std::max(width, bold.horizontalAdvance(l) + 16);
    TSGrid.verticalHeader()->setFixedWidth(width);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            QTableWidgetItem* item = TSGrid.item(r - 1, c - 1);
            if (!item) {
                item = new QTableWidgetItem;
                TSGrid.setItem(r - 1, c - 1, item);
            }
            // The text comes from the site, not from what was typed, so a rejected entry gives way
            // to the value really held, and an accepted one appears in the table's own format.
            item->setText(Q(table.Text(*TS, r, c, locale)));
        }
    }
}

// Each keystroke replaces the whole pending text; nothing reaches the site until TSGridExit.
void TSiteEditForm::TSGridSetEditText(int Row, int Col, const QString& Value)
{
    ValStr = Value.toStdString();
    EditRow = Row;
    EditCol = Col;
}

// The new cell is of no interest: the edit to commit belongs to the cell remembered in EditRow and
// EditCol.
void TSiteEditForm::TSGridSelectCell(int, int) { TSGridExit(); }

void TSiteEditForm::TSGridExit()
{
    CancelBtn.setEnabled(true);
    // Row 0 and column 0 hold titles and labels and are never stored to. A typed "~", even with
    // spaces around it, counts as no edit.
    if (EditRow <= 0 || EditCol <= 0 || Trim(ValStr) == "~" || !TS) return;
    const int row = EditRow, col = EditCol;
    const std::string text = ValStr;
    // Cleared before storing and redrawing, so that a nested call finds nothing pending and cannot
    // store the same text twice.
    EditRow = EditCol = -1;
    ValStr = "~";
    // An emptied cell leaves the site's value as it was; it does not become zero.
    if (text.empty()) return;
    Table().Store(*TS, row, col, text, UserNumberLocale());  // text that does not convert is dropped
    UpdateScreen();
}

void TSiteEditForm::PasteKey()
{
    if (!TS) return;
    // Text still pending goes to its own cell first, because the loop below reuses the same
    // pending fields.
    TSGridExit();
    int top = TSGrid.currentRow(), left = TSGrid.currentColumn();
    const auto ranges = TSGrid.selectedRanges();
    // The top left of the first selected range is the anchor, whichever cell in it is current;
    // without a selection the current cell is.
    if (!ranges.isEmpty()) {
        top = ranges.front().topRow();
        left = ranges.front().leftColumn();
    }
    const auto rows = PastedRows(QGuiApplication::clipboard()->text().toStdString());
    const SiteParamTable table = Table();
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows[i].size(); ++j) {
            // With the anchor at grid row 2, column 1, the first value of the second pasted line
            // (i = 1, j = 0) goes to table row 4, column 2. With no current cell the -1 is raised
            // to 0 and pasting starts at the first cell.
            const int row = std::max(top, 0) + 1 + static_cast<int>(i);
            const int col = std::max(left, 0) + 1 + static_cast<int>(j);
            // Values that fall past the last row or column are skipped; the table does not grow.
            if (row >= table.RowCount() || col >= SiteParamTable::ColCount(*TS)) continue;
            // Takes the same path as typing, so blank values leave their cells alone and text that
            // does not convert is dropped without stopping the rest.
            TSGridSetEditText(row, col, Q(rows[i][j]));
            TSGridExit();
        }
    }
}

bool TSiteEditForm::HandleTableKey(QKeyEvent* Key)
{
    if (!(Key->modifiers() & Qt::ControlModifier) || Key->key() != Qt::Key_V) return false;
    // From a cell's editor: close it first, so that the table shows the result.
    if (!TSGrid.hasFocus()) TSGrid.setFocus();
    PasteKey();
    // Reporting the key as handled keeps a cell's editor from pasting the text a second time.
    return true;
}

bool TSiteEditForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Line edits get here because the cell delegate installs this filter on every editor it
    // creates.
    if (Event->type() == QEvent::KeyPress && (Watched == &TSGrid || qobject_cast<QLineEdit*>(Watched)))
        return HandleTableKey(static_cast<QKeyEvent*>(Event));
    return QDialog::eventFilter(Watched, Event);
}

void TSiteEditForm::ShowWindEditsClick() { UpdateTSGrid(); }

void TSiteEditForm::CancelBtnClick()
{
    CancelAllChanges(*this);
}

void TSiteEditForm::SaveButtonClick()
{
    // Commits the pending text first, so the saved simulation includes the cell being edited.
    TSGridExit();
    if (SaveSimulation && SaveSimulation() && TS) reference_ = SiteBytes(*TS);
    // Must follow TSGridExit, which turns Cancel on. The next call of TSGridExit turns it on
    // again, even with nothing to commit.
    CancelBtn.setEnabled(false);
}

void TSiteEditForm::WindRoseButtonClick()
{
    if (EditWindRose && PSim)
        EditWindRose(*PSim);
    else
        Messages().Show(MsgKind::Information, "The wind rose editor is not part of this version of QUELM yet.");
}

void TSiteEditForm::AccrGraphButtonClick()
{
    if (ShowAccretionGraphs && PSim)
        ShowAccretionGraphs(*PSim);
    else
        Messages().Show(MsgKind::Information, "The accretion graphs window is not part of this version of QUELM yet.");
}

void TSiteEditForm::ExcelExportClick()
{
    if (!TS) return;
    // Puts the pending text into the site first, since the export reads the site and not the grid.
    TSGridExit();
    // Numbers with a point, which the workbook stores as numbers.
    ExportTableToExcel(this, Table().Cells(*TS, NumberLocale{}), "Elev Analysis", "xlsx", {WriteWorkbook, ViewFile});
}

void TSiteEditForm::HelpButtonClick() { ShowHelp(1009); }

}  // namespace quelm

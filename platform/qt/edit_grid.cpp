/*
 * Turns what the user does in an editable table into signals for the window that owns the data.
 * Typing reaches the table through the delegate, which connects each line editor to CellTextEdited
 * and installs the table as its event filter. Keys pressed in an editor and keys pressed in the
 * table itself thus both pass through IsCommandKey, so paste and the record keys act alike in
 * either place. A watch on the application's focus tells when the user enters or leaves the table.
 */
#include "platform/qt/edit_grid.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace quelm {
namespace {

// Reports every keystroke of a cell's editor to the table, and lets the table
// see the editor's keys first.
class CellEditDelegate final : public QStyledItemDelegate {
public:
    explicit CellEditDelegate(TEditGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->installEventFilter(grid_);
            // Copied out because the index is good only during this call, while the connection
            // lives as long as the editor. textEdited fires for the user's changes only, not when
            // the delegate loads the cell's text.
            const int row = index.row(), col = index.column();
            TEditGrid* grid = grid_;
            QObject::connect(line, &QLineEdit::textEdited, grid,
                             [grid, row, col](const QString& text) { emit grid->CellTextEdited(row, col, text); });
        }
        return editor;
    }

private:
    TEditGrid* grid_;
};

}  // namespace

TEditGrid::TEditGrid(QWidget* parent) : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    auto* delegate = new CellEditDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // The delegate closes with this hint on Escape; a commit by Enter or Tab carries
                // another hint and gives no signal here.
                if (hint == QAbstractItemDelegate::RevertModelCache) emit EditReverted();
            });
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        // Row and column are -1 when the table loses its current cell, for example when it is
        // emptied.
        if (row >= 0 && col >= 0) emit CellSelected(row, col);
    });
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A cell's editor is a descendant of the table, so moving between the two is neither
        // leaving nor entering. A null widget, as when the whole application loses the focus,
        // gives no signal either.
        const auto inTable = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (inTable(old) && now && !inTable(now) && now->window() == window()) emit Left();
        if (old && !inTable(old) && inTable(now) && old->window() == window()) emit Entered();
    });
}

// The base destructors can still move the focus while they delete the child widgets. Without this
// the handler would then run on a table whose own part is already gone.
TEditGrid::~TEditGrid() { disconnect(focusWatch_); }

void TEditGrid::SetCell(int Row, int Col, const QString& Text)
{
    QTableWidgetItem* it = item(Row, Col);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(Row, Col, it);
    }
    it->setText(Text);
}

QString TEditGrid::Cell(int Row, int Col) const
{
    const QTableWidgetItem* it = item(Row, Col);
    return it ? it->text() : QString();
}

void TEditGrid::SetFixedCell(int Row, int Col, bool Editable)
{
    if (!item(Row, Col)) SetCell(Row, Col, QString());
    QTableWidgetItem* it = item(Row, Col);
    QFont bold = font();
    bold.setBold(true);
    it->setFont(bold);
    it->setBackground(palette().button());
    it->setForeground(palette().buttonText());
    if (!Editable) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
}

std::pair<int, int> TEditGrid::PasteOrigin() const
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (!ranges.isEmpty()) {
        int top = ranges.front().topRow(), left = ranges.front().leftColumn();
        // Top and left are taken separately: ranges starting at (2, 3) and (4, 1) give (2, 1).
        for (const QTableWidgetSelectionRange& r : ranges) {
            top = std::min(top, r.topRow());
            left = std::min(left, r.leftColumn());
        }
        return {top, left};
    }
    // With no current cell both are -1, which becomes the first cell.
    return {std::max(currentRow(), 0), std::max(currentColumn(), 0)};
}

bool TEditGrid::IsCommandKey(QKeyEvent* Key)
{
    if (!(Key->modifiers() & Qt::ControlModifier)) return false;
    const int k = Key->key();
    const bool record = recordKeys_ && (k == Qt::Key_Insert || k == Qt::Key_Delete);
    if (k != Qt::Key_V && !record) return false;
    // From a cell's editor: close it first, so that the table shows the result.
    if (!hasFocus()) setFocus();
    if (k == Qt::Key_V) emit PasteKey();
    else if (k == Qt::Key_Insert) emit InsertKey();
    else emit DeleteKey();
    return true;
}

bool TEditGrid::eventFilter(QObject* Watched, QEvent* Event)
{
    // True swallows the key; false lets the editor handle it as usual.
    if (Event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(Watched))
        return IsCommandKey(static_cast<QKeyEvent*>(Event));
    return QTableWidget::eventFilter(Watched, Event);
}

void TEditGrid::keyPressEvent(QKeyEvent* Key)
{
    if (!IsCommandKey(Key)) QTableWidget::keyPressEvent(Key);
}

}  // namespace quelm

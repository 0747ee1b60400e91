#pragma once
// The table of the model's editors: cells that a spreadsheet user types into,
// whose window commits each edit itself (on leaving the cell, on leaving the
// table, on a paste) by the rules of its model. The table reports what the
// user does; it stores nothing in any model.
#include <utility>

#include <QMetaObject>
#include <QString>
#include <QTableWidget>

class QKeyEvent;

namespace quelm {

class TEditGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TEditGrid(QWidget* parent = nullptr);
    ~TEditGrid() override;

    // The text of cell (Row, Col), making the cell when it has none.
    void SetCell(int Row, int Col, const QString& Text);
    QString Cell(int Row, int Col) const;
    // Fixed cells are drawn on the button face in bold and, unless Editable,
    // cannot be typed into.
    void SetFixedCell(int Row, int Col, bool Editable = false);
    // Where a paste starts: the top-left cell of the selection, else the
    // current cell, else the first cell; as (row, column).
    std::pair<int, int> PasteOrigin() const;
    // Series tables: Ctrl+Ins and Ctrl+Del become the record keys below (off
    // by default, so that other tables keep the editor's own Ctrl+Del).
    void SetRecordKeys(bool On) { recordKeys_ = On; }

signals:
    // Every change the user makes to the text in a cell's editor.
    void CellTextEdited(int Row, int Col, const QString& Text);
    // Another cell became the current one.
    void CellSelected(int Row, int Col);
    // The focus went from the table to another control of its window (a box
    // of another window, such as a message, does not count: the edit goes on).
    void Left();
    // Escape in a cell's editor: what was typed there is taken back.
    void EditReverted();
    // Ctrl+V in the table or in a cell's editor; the key goes no further.
    void PasteKey();
    // With record keys: Ctrl+Ins and Ctrl+Del, likewise consumed.
    void InsertKey();
    void DeleteKey();
    // The focus came to the table from another control of its window.
    void Entered();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Key) override;

private:
    // Emits the signal of a command key (paste, and the record keys when on);
    // false for any other key.
    bool IsCommandKey(QKeyEvent* Key);
    QMetaObject::Connection focusWatch_;
    bool recordKeys_ = false;
};

}  // namespace quelm

/*
 * Edits a list of sea level rise series in place, showing one at a time by the index TSSLRshowing.
 * Text typed in the table waits in ValStr for the cell in EditRow and EditCol until SLREditExit
 * parses and stores it; choosing a cell, switching series, pasting, saving, loading and OK call
 * that commit first. UpdateScreen copies the shown series into the controls, with IsUpdating set
 * so that their signals do not write back. EditCustomSLRs stores the list in a memory stream
 * before the modal session and reads it back when the window is not accepted.
 */
#include "shell/custom_slr_form.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/grid_paste.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"
#include "core/slr_series_edits.h"
#include "core/slr_series_file.h"
#include "core/stream.h"
#include "core/user_messages.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"
#include "shell/file_chooser.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

TCustomSLRForm* TheForm = nullptr;

const char* const SLRFileFilter = "QUELM SLR Scenarios File (*.QUELMSLR)|*.QUELMSLR";
const char* const SLRFileExtension = ".QUELMSLR";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A file dialog's request, offering the last file again.
template <typename Request>
Request SLRFileRequest(const char* Title, const std::string& LastFile)
{
    Request request;
    request.Title = Title;
    request.Filter = SLRFileFilter;
    request.FileName = LastFile;
    // For a last file "data/rise.QUELMSLR" the dialog starts in "data"; a bare file name gives an
    // empty folder.
    request.InitialDir = fs::path(LastFile).parent_path().string();
    return request;
}

// "rise" becomes "rise.QUELMSLR", while "rise.txt" stays as it is. A dot inside the name counts
// too: "rise.v2" has the extension ".v2" and gets nothing added.
std::string WithDefaultExtension(const std::string& FileN)
{
    return fs::path(FileN).extension().empty() ? FileN + SLRFileExtension : FileN;
}

// Reports every keystroke of a cell's editor to the window, which keeps the
// pending text, and lets the window see the editor's keys first.
class SeriesCellDelegate final : public QStyledItemDelegate {
public:
    SeriesCellDelegate(TCustomSLRForm* form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The window must see Ctrl+V and Ctrl+Del before the line edit, which has its own use
            // for them inside the text.
            line->installEventFilter(form_);
            // The position is captured when the editor opens and passed with each keystroke; the
            // +1 turns the model's row 0 into row 1, the first record.
            const int32_t row = index.row() + 1, col = index.column();
            TCustomSLRForm* form = form_;
            // textEdited reports typing but not setText, so loading a cell's present value into
            // its editor does not make it pending text.
            QObject::connect(line, &QLineEdit::textEdited, form,
                             [form, row, col](const QString& text) { form->SLREditSetEditText(row, col, text); });
        }
        return editor;
    }

private:
    // Not owned. The delegate is a child of SLREdit, itself a member of the window, so it is gone
    // before the window is.
    TCustomSLRForm* form_;
};

}  // namespace

TCustomSLRForm& CustomSLRForm()
{
    if (!TheForm) throw std::logic_error("The custom SLR window is used before the program made it");
    return *TheForm;
}

TCustomSLRForm::TCustomSLRForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("CustomSLRForm");
    setWindowTitle("Custom SLR");
    setModal(true);
    BuildControls();
    if (!TheForm) TheForm = this;
}

TCustomSLRForm::~TCustomSLRForm()
{
    // The controls go before the window: their focus changes must not reach it.
    disconnect(focusWatch_);
    if (TheForm == this) TheForm = nullptr;
}

void TCustomSLRForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&Label3, "Label3"},       {&SLRBox, "SLRBox"},         {&NewButton, "NewButton"},
             {&DelButt, "DelButt"},     {&Panel1, "Panel1"},         {&RunNowBox, "RunNowBox"},
             {&NameLabel, "NameLabel"}, {&NameEdit, "NameEdit"},     {&YearLabel, "YearLabel"},
             {&BaseYearEdit, "BaseYearEdit"}, {&SLRLabel, "SLRLabel"}, {&SLREdit, "SLREdit"},
             {&Label9, "Label9"},       {&SaveButton, "SaveButton"}, {&LoadButton, "LoadButton"},
             {&OKBtn, "OKBtn"},         {&CancelBtn, "CancelBtn"}})
        w->setObjectName(name);

    Label3.setText("Select Custom SLR Scenario:");
    NewButton.setText("New");
    DelButt.setText("Delete");
    RunNowBox.setText(" Run In Current Simulation");
    NameLabel.setText("Name:");
    YearLabel.setText("Base Year");
    SLRLabel.setText("Sea Level Rise Data");
    Label9.setText("To delete a record, click on record and  press <Ctrl> <Del>   To insert, click on table and press "
                   "<Ctrl><Ins>                   Data may be pasted from Excel.  Select cell then <Ctrl><V>.");
    Label9.setWordWrap(true);
    Label9.setStyleSheet("color: rgb(128, 0, 0);");
    SaveButton.setText("&Save");
    LoadButton.setText("&Load");
    OKBtn.setText("OK");
    CancelBtn.setText("Cancel");
    // Otherwise Enter, which ends a cell's or a field's editing, could also press one of these
    // buttons.
    for (QPushButton* b : {&NewButton, &DelButt, &SaveButton, &LoadButton, &OKBtn, &CancelBtn}) b->setAutoDefault(false);
    // A longer name could not go into a simulation file.
    NameEdit.setMaxLength(MaxBinaryStringLength);

    SLREdit.setColumnCount(2);
    SLREdit.setHorizontalHeaderLabels({"Year", "SLR (m)"});
    SLREdit.verticalHeader()->hide();
    SLREdit.setSelectionMode(QAbstractItemView::SingleSelection);
    SLREdit.setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed);
    // setItemDelegate takes no ownership; the delegate is freed through its parent, SLREdit.
    auto* delegate = new SeriesCellDelegate(this, &SLREdit);
    SLREdit.setItemDelegate(delegate);
    // Escape in a cell's editor takes back what was typed there.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::RevertModelCache) ValStr = "~";
            });
    // The same filter as on the cell editors, so that the Ctrl keys work whether or not an editor
    // is open.
    SLREdit.installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(&Label3);
    top->addWidget(&SLRBox, 1);
    top->addWidget(&NewButton);
    top->addWidget(&DelButt);

    auto* panel = new QGridLayout(&Panel1);
    panel->addWidget(&RunNowBox, 0, 0, 1, 2);
    panel->addWidget(&NameLabel, 1, 0);
    panel->addWidget(&NameEdit, 1, 1);
    panel->addWidget(&YearLabel, 2, 0);
    panel->addWidget(&BaseYearEdit, 2, 1);
    panel->addWidget(&SLRLabel, 3, 0, 1, 2);
    panel->addWidget(&SLREdit, 4, 0, 1, 2);
    panel->addWidget(&Label9, 5, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&SaveButton);
    buttons->addWidget(&LoadButton);
    buttons->addStretch(1);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(&Panel1, 1);
    layout->addLayout(buttons);

    connect(&SLRBox, &QComboBox::currentIndexChanged, this, [this](int i) { SLRBoxChange(i); });
    connect(&NewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    connect(&DelButt, &QPushButton::clicked, this, [this] { DelButtClick(); });
    connect(&RunNowBox, &QCheckBox::clicked, this, [this] { RunNowBoxClick(); });
    connect(&NameEdit, &QLineEdit::textChanged, this, [this] { NameEditChange(); });
    // The year is read when editing ends and not at each keystroke, so a half-typed number raises
    // no error message.
    connect(&BaseYearEdit, &QLineEdit::editingFinished, this, [this] { BaseYearEditExit(); });
    // The signal gives -1 when no cell is current; such a change selects nothing and commits
    // nothing.
    connect(&SLREdit, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (row >= 0 && col >= 0) SLREditSelectCell(row + 1, col);
    });
    // Leaving the table for another control of this window commits the pending
    // text; a focus that goes to another window (a message box, another
    // program) comes back to the editor, so the text stays pending.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A cell's editor is a descendant of the table, so moving the focus between the two does
        // not count as leaving it.
        const auto inTable = [this](QWidget* w) { return w && (w == &SLREdit || SLREdit.isAncestorOf(w)); };
        if (inTable(old) && now && !inTable(now) && now->window() == this) SLREditExit();
    });
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(&LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

// Without a list the count is 0, so Shown returns null and the handlers that rely on it do
// nothing.
int32_t TCustomSLRForm::NumTSSLRs() const { return TSSLRs ? static_cast<int32_t>(TSSLRs->size()) : 0; }

// The pointer goes into the vector: adding, erasing or loading series can make it dangle, so it
// has to be fetched again after those. An index of -1, left when the list is empty, gives null.
TTimeSerSLR* TCustomSLRForm::Shown()
{
    if (TSSLRshowing < 0 || TSSLRshowing >= NumTSSLRs()) return nullptr;
    return &(*TSSLRs)[static_cast<size_t>(TSSLRshowing)];
}

void TCustomSLRForm::EditCustomSLRs(std::vector<TTimeSerSLR>& InSLRs)
{
    TSSLRs = &InSLRs;
    TSSLRshowing = 0;
    ValStr = "~";
    EditRow = EditCol = -1;
    // The stream holds the series one after another without their number, and the session can
    // change the size of the list, so the count is kept to know how many to read back.
    const size_t entryCount = InSLRs.size();
    SaveStream = std::make_unique<TMemoryStream>();
    try {
        ItemStreamScope scope(*SaveStream);
        for (const TTimeSerSLR& s : InSLRs) s.Store(SaveStream.get());
    } catch (const QuelmError& e) {
        // Without a snapshot Cancel could not undo the edits.
        Messages().Show(MsgKind::Error, e.what());
        SaveStream.reset();
        TSSLRs = nullptr;
        return;
    }
    UpdateScreen();
    // Storing left the position at the end; reading back has to start at the first series.
    SaveStream->SetPosition(0);
    if (exec() == QDialog::Accepted) {
        for (TTimeSerSLR& s : InSLRs) SortSeriesByYear(s);
    } else {
        try {
            // The series are read into a list of their own and moved over at the end, so a read
            // that throws half way does not leave InSLRs with part of its series. The move
            // replaces the elements: pointers to the edited ones do not survive it.
            std::vector<TTimeSerSLR> restored;
            restored.reserve(entryCount);
            ItemStreamScope scope(*SaveStream);
            for (size_t i = 0; i < entryCount; ++i) restored.emplace_back(VersionNum, SaveStream.get());
            InSLRs = std::move(restored);
        } catch (const QuelmError& e) {
            Messages().Show(MsgKind::Error, e.what());
        }
    }
    SaveStream.reset();
    TSSLRs = nullptr;
}

void TCustomSLRForm::UpdateScreen()
{
    {
        // IsUpdating is not set yet at this point, so the blocker is what keeps the refill from
        // calling SLRBoxChange.
        const QSignalBlocker block(SLRBox);
        SLRBox.clear();
        for (int32_t i = 0; i < NumTSSLRs(); ++i) SLRBox.addItem(Q((*TSSLRs)[static_cast<size_t>(i)].Name));
        SLRBox.setCurrentIndex(Shown() ? TSSLRshowing : -1);
    }
    // Setting NameEdit's text emits textChanged; without the flag NameEditChange would store the
    // text again and call back into this method.
    IsUpdating = true;
    if (const TTimeSerSLR* s = Shown()) {
        // Only a changed text is put back, so that the cursor stays where the user types.
        if (NameEdit.text() != Q(s->Name)) NameEdit.setText(Q(s->Name));
        RunNowBox.setChecked(s->RunNow);
        // The run flag dims the three labels here; the fields beside them are not disabled with
        // them.
        for (QLabel* l : {&NameLabel, &YearLabel, &SLRLabel}) l->setEnabled(s->RunNow);
        const QString year = QString::number(s->BaseYear);
        if (BaseYearEdit.text() != year) BaseYearEdit.setText(year);
        UpdateGrids();
        Panel1.show();
    } else {
        Panel1.hide();
    }
    IsUpdating = false;
}

void TCustomSLRForm::UpdateGrids()
{
    const TTimeSerSLR* s = Shown();
    if (!s) return;
    const QSignalBlocker block(SLREdit);
    // A series without records still gets one blank row, as there would otherwise be no cell to
    // type the first record into.
    SLREdit.setRowCount(std::max(s->NYears(), 1));
    for (int r = 0; r < SLREdit.rowCount(); ++r) {
        const bool record = r < s->NYears();
        const TSRecord rec = record ? s->SLRArr[static_cast<size_t>(r)] : TSRecord{};
        const QString texts[2] = {record ? QString::number(rec.Year) : QString(),
                                  record ? LocaleNumber(rec.Value) : QString()};
        for (int c = 0; c < 2; ++c) {
            QTableWidgetItem* item = SLREdit.item(r, c);
            // A row that setRowCount has just added has no items; existing ones are reused and get
            // new text.
            if (!item) {
                item = new QTableWidgetItem;
                SLREdit.setItem(r, c, item);
            }
            item->setText(texts[c]);
        }
    }
}

void TCustomSLRForm::SLRBoxChange(int Index)
{
    if (IsUpdating) return;
    // The commit must come before the index changes, or the pending text would go into the newly
    // chosen series. Its redraw sets the box back to the old series, but Index still holds the
    // user's choice and the last call here shows it.
    SLREditExit();
    if (Index >= 0 && Index < NumTSSLRs()) TSSLRshowing = Index;
    UpdateScreen();
}

void TCustomSLRForm::NewButtonClick()
{
    if (!TSSLRs) return;
    // Pending text belongs to the series shown so far and is stored there before the new one takes
    // its place.
    SLREditExit();
    TSSLRs->emplace_back();
    TSSLRshowing = NumTSSLRs() - 1;
    // Set by hand, because the blocker below also holds back the signal by which setCurrentCell
    // would report the chosen cell.
    EditRow = 1;
    EditCol = 0;
    UpdateScreen();
    const QSignalBlocker block(SLREdit);
    SLREdit.setCurrentCell(0, 0);
}

void TCustomSLRForm::DelButtClick()
{
    const TTimeSerSLR* s = Shown();
    if (!s) return;
    // This can change the records of the series but not the list itself, so s stays valid for the
    // question below.
    SLREditExit();
    if (Messages().Ask(MsgKind::Confirmation, "Delete Scenario " + s->Name + "?", MsgButtons::YesNo,
                       MsgAnswer::No) != MsgAnswer::Yes)
        return;
    TSSLRs->erase(TSSLRs->begin() + TSSLRshowing);
    // The last remaining series is shown next: deleting one of three leaves index 1. Deleting the
    // sole one gives -1, and UpdateScreen hides the panel.
    TSSLRshowing = NumTSSLRs() - 1;
    EditRow = EditCol = -1;
    UpdateScreen();
}

void TCustomSLRForm::RunNowBoxClick()
{
    if (IsUpdating) return;
    if (TTimeSerSLR* s = Shown()) s->RunNow = RunNowBox.isChecked();
    UpdateScreen();
}

void TCustomSLRForm::NameEditChange()
{
    if (IsUpdating) return;
    if (TTimeSerSLR* s = Shown()) s->Name = NameEdit.text().toStdString();
    // The redraw carries the new name into the selection list while the user types; NameEdit
    // already holds the same text and is left alone.
    UpdateScreen();
}

void TCustomSLRForm::BaseYearEditExit()
{
    if (IsUpdating) return;
    TTimeSerSLR* s = Shown();
    if (!s) return;
    bool ok = false;
    // A fraction is cut off toward zero: "2000.7" gives 2000 and "-3.9" gives -3.
    const double v = std::trunc(BaseYearEdit.text().trimmed().toDouble(&ok));  // a point, whatever the locale
    // The range is tested before the cast, as converting a double outside int32_t is undefined.
    // "3e9" is a valid number but is refused here.
    if (!ok || !std::isfinite(v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
    else
        s->BaseYear = static_cast<int32_t>(v);
    // After a refused entry this puts the stored year back into the field.
    UpdateScreen();
}

void TCustomSLRForm::SLREditSelectCell(int32_t Row, int32_t Col)
{
    // Writes the pending text to the old cell while EditRow and EditCol still point there.
    SLREditExit();
    EditRow = Row;
    EditCol = Col;
}

void TCustomSLRForm::SLREditSetEditText(int32_t Row, int32_t Col, const QString& Value)
{
    // A cell typed into before any was chosen (the table's first cell when the
    // window opens, or the same cell again after a commit) becomes the chosen one.
    if (EditRow == -1 && EditCol == -1) {
        EditRow = Row;
        EditCol = Col;
    }
    // Text reported for a cell other than the chosen one is ignored.
    if (Row == EditRow && Col == EditCol) ValStr = Value.toStdString();
}

void TCustomSLRForm::SLREditExit()
{
    // Unlike the titles in row 0, column 0 is editable here, as it holds the year, so the row
    // alone is tested. A tilde means that nothing is pending.
    if (EditRow <= 0 || Trim(ValStr) == "~") return;
    const std::string text = Trim(ValStr);
    const int32_t row = EditRow, col = EditCol;
    // Cleared before the series is changed and redrawn, so that a nested call finds nothing
    // pending and the text is stored once.
    EditRow = EditCol = -1;
    ValStr = "~";
    TTimeSerSLR* s = Shown();
    if (!s) return;
    // The table of a series without records shows one empty row: typing into
    // it makes the first record.
    if (s->SLRArr.empty()) s->SLRArr.push_back({});
    // Emptying a cell does not erase its value: nothing is stored, and the redraw shows the old
    // number again.
    if (!text.empty()) {
        bool ok = false;
        // Read in the user's locale, unlike the base year: with a decimal comma "0,5" gives 0.5.
        const double v = QLocale().toDouble(Q(text), &ok);
        if (ok) SetSeriesCell(*s, row, col, v);  // text that is no number is dropped
    }
    UpdateScreen();
}

// Sends a pasted value down the same path as typed text, with the same number format and the same
// dropping of what is no number.
void TCustomSLRForm::CommitCell(int32_t Row, int32_t Col, const std::string& Text)
{
    ValStr = Text;
    EditRow = Row;
    EditCol = Col;
    SLREditExit();
}

void TCustomSLRForm::CommitKeepingCell()
{
    // SLREditExit forgets the cell when it commits, but the delete and insert keys still need its
    // row afterwards.
    const int32_t row = EditRow, col = EditCol;
    SLREditExit();
    EditRow = row;
    EditCol = col;
}

void TCustomSLRForm::DeleteRecordKey()
{
    CommitKeepingCell();
    TTimeSerSLR* s = Shown();
    // Without a chosen row, or in a series without records, the key does nothing.
    if (!s || EditRow < 1 || s->NYears() < 1) return;
    DeleteSeriesRecord(*s, EditRow);
    UpdateScreen();
}

void TCustomSLRForm::InsertRecordKey()
{
    CommitKeepingCell();
    TTimeSerSLR* s = Shown();
    if (!s) return;
    // With no cell chosen the record goes in at row 1.
    if (EditRow <= 0) EditRow = 1;
    InsertSeriesRecord(*s, EditRow);
    UpdateScreen();
}

void TCustomSLRForm::PasteKey()
{
    if (!Shown()) return;
    SLREditExit();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a current cell Qt gives -1, which becomes row 1 and, below, column 0.
    const int32_t firstRow = std::max(SLREdit.currentRow(), 0) + 1;
    const int32_t firstCol = std::max(SLREdit.currentColumn(), 0);
    const auto rows = PastedRows(clipboard->text().toStdString());
    for (size_t i = 0; i < rows.size(); ++i) {
        TTimeSerSLR* s = Shown();
        const int32_t row = firstRow + static_cast<int32_t>(i);
        // A pasted row of two or more cells past the end adds a record to fill. With 3 records and
        // two such rows pasted at row 3, the first overwrites record 3 and the second becomes
        // record 4. A row of one cell adds none here.
        if (rows[i].size() > 1 && row > s->NYears()) s->SLRArr.push_back({});
        for (size_t j = 0; j < rows[i].size(); ++j) {
            const int32_t col = firstCol + static_cast<int32_t>(j);
            // The table has columns 0 and 1: of two cells pasted from column 1 on, the second
            // would be column 2 and is skipped.
            if (col <= 1) CommitCell(row, col, rows[i][j]);
        }
    }
    const QMimeData* data = clipboard->mimeData();
    if (data && data->hasText()) clipboard->clear();
}

bool TCustomSLRForm::HandleTableKey(QKeyEvent* Key)
{
    if (!(Key->modifiers() & Qt::ControlModifier)) return false;
    const int k = Key->key();
    // Other Ctrl keys go on to the table or the editor, so copying with Ctrl+C still works there.
    if (k != Qt::Key_Delete && k != Qt::Key_Insert && k != Qt::Key_V) return false;
    // From a cell's editor: close it first, so that the table shows the result.
    if (!SLREdit.hasFocus()) SLREdit.setFocus();
    if (k == Qt::Key_Delete) DeleteRecordKey();
    else if (k == Qt::Key_Insert) InsertRecordKey();
    else PasteKey();
    // True ends the handling of the key; otherwise the line edit or the table would act on it as
    // well.
    return true;
}

bool TCustomSLRForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && (Watched == &SLREdit || qobject_cast<QLineEdit*>(Watched)))
        return HandleTableKey(static_cast<QKeyEvent*>(Event));
    return QDialog::eventFilter(Watched, Event);
}

void TCustomSLRForm::SaveButtonClick()
{
    if (!TSSLRs) return;
    // Text still pending in a cell has to be in the series before they are written to the file.
    SLREditExit();
    const auto answer =
        Chooser().SaveFile(this, SLRFileRequest<SaveFileRequest>("Select File to Save SLR Scenarios To", lastFile_));
    if (!answer) return;
    const std::string name = WithDefaultExtension(answer->FileName);
    try {
        SaveSLRSeriesFile(name, *TSSLRs);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());
        return;
    }
    // Remembered after a successful save, so a failed one leaves the former file as the next
    // suggestion.
    lastFile_ = name;
    ShowMessage("SLR Scenarios saved to " + name);
}

void TCustomSLRForm::LoadButtonClick()
{
    if (!TSSLRs) return;
    SLREditExit();
    const auto chosen =
        Chooser().OpenFile(this, SLRFileRequest<OpenFileRequest>("Select File to Load SLR Scenarios From", lastFile_));
    if (!chosen) return;
    std::error_code ec;
    // An existing file is opened under exactly the name chosen, even without an extension;
    // otherwise "rise" is tried as "rise.QUELMSLR".
    const std::string name = fs::exists(*chosen, ec) ? *chosen : WithDefaultExtension(*chosen);
    // The list is replaced once the whole file has been read, so an exception leaves the present
    // series as they were. Cancel still goes back to the snapshot taken when the window opened.
    try {
        *TSSLRs = LoadSLRSeriesFile(name);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());
        return;
    }
    lastFile_ = name;
    // The same place in the list when the file has it, else its last series.
    if (TSSLRshowing < 0) TSSLRshowing = 0;
    // With index 4 shown and 2 series loaded this gives 1; an empty file gives -1, which hides the
    // panel.
    if (TSSLRshowing >= NumTSSLRs()) TSSLRshowing = NumTSSLRs() - 1;
    // The chosen cell belonged to the replaced list.
    EditRow = EditCol = -1;
    UpdateScreen();
}

void TCustomSLRForm::OKBtnClick()
{
    // Stored before accept, because EditCustomSLRs sorts the series as soon as exec returns.
    SLREditExit();
    accept();
}

void TCustomSLRForm::CancelBtnClick()
{
    // The series are read back in EditCustomSLRs after exec returns without acceptance, not here.
    CancelAllChanges(*this);
}

}  // namespace quelm

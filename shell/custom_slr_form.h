#pragma once
// "Custom SLR": the simulation's custom sea-level-rise time series, each a
// name, a base year, a run flag and a table of years with the rise in m. The
// window edits the list in place; Cancel puts back the series as they were
// when it opened, read anew from a snapshot taken then. The list can be saved
// to and loaded from a ".QUELMSLR" file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/slr_time_series.h"

namespace quelm {

class TMemoryStream;

class TCustomSLRForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCustomSLRForm(QWidget* parent = nullptr);
    ~TCustomSLRForm() override;

    // Shows the window modally on InSLRs (the list's length is the number of
    // series). OK keeps the edits, each series' records sorted by year;
    // Cancel or the close box puts back the series of the window's start.
    void EditCustomSLRs(std::vector<TTimeSerSLR>& InSLRs);
    void UpdateScreen();
    void UpdateGrids();

    // Handlers, public so that tests can drive them as the user does. Table
    // rows are numbered as the grid shows them: 1 is the first record.
    void SLRBoxChange(int Index);
    void NewButtonClick();
    void DelButtClick();
    void RunNowBoxClick();
    void NameEditChange();
    void BaseYearEditExit();
    void SLREditSelectCell(int32_t Row, int32_t Col);
    void SLREditSetEditText(int32_t Row, int32_t Col, const QString& Value);
    void SLREditExit();
    void DeleteRecordKey();  // Ctrl+Del
    void InsertRecordKey();  // Ctrl+Ins
    void PasteKey();         // Ctrl+V
    void SaveButtonClick();
    void LoadButtonClick();
    void OKBtnClick();
    void CancelBtnClick();

    // The text typed into the table cell EditRow, EditCol; "~" (and -1, -1)
    // while nothing is pending.
    std::string ValStr = "~";
    int32_t EditRow = -1, EditCol = -1;
    // The series as they were when the window opened, while it is open.
    std::unique_ptr<TMemoryStream> SaveStream;

    QLabel Label3;
    QComboBox SLRBox;
    QPushButton NewButton, DelButt;
    QFrame Panel1;  // before the controls it holds, which go first
    QCheckBox RunNowBox;
    QLabel NameLabel;
    QLineEdit NameEdit;
    QLabel YearLabel;
    QLineEdit BaseYearEdit;
    QLabel SLRLabel;
    QTableWidget SLREdit;
    QLabel Label9;
    QPushButton SaveButton, LoadButton, OKBtn, CancelBtn;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    bool HandleTableKey(QKeyEvent* Key);
    void CommitCell(int32_t Row, int32_t Col, const std::string& Text);
    // Commits the pending text and keeps its cell chosen: text still pending
    // goes into its record before Ctrl+Del or Ctrl+Ins move the records.
    void CommitKeepingCell();
    TTimeSerSLR* Shown();
    int32_t NumTSSLRs() const;

    bool IsUpdating = false;
    std::vector<TTimeSerSLR>* TSSLRs = nullptr;
    int32_t TSSLRshowing = 0;
    std::string lastFile_;  // the last file saved or loaded, offered again
    QMetaObject::Connection focusWatch_;
};

// The program's one series editor: the first TCustomSLRForm made (the program
// makes it at start-up), for as long as it lives.
TCustomSLRForm& CustomSLRForm();

}  // namespace quelm

#pragma once
// "Edit Freshwater Flow Characteristics": the parameters and the two yearly
// series (turbidity factors, mean flows) of the simulation's fresh-water
// flows, edited in place. It neither adds nor removes flows (the map window
// draws and deletes them). Cancel puts every flow back as it was when the
// window opened, from a snapshot taken then; OK sorts every series by year.
//
// The two series tables share one set of rules (core/series_edits.h) but
// never an edit position: what is typed, inserted or deleted goes into the
// series of the table where the user did it.
#include <cstdint>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/grid_edit_state.h"
#include "core/ts_record.h"
#include "platform/qt/edit_grid.h"

namespace quelm {

class TFWFlow;
class TMemoryStream;
class TQUELM_Simulation;

class TFWFlowEdit final : public QDialog {
    Q_OBJECT
public:
    // The two series tables, as the edit position names them.
    enum SeriesGrid : int { TurbidityGrid = 0, MeanFlowGrid = 1 };

    explicit TFWFlowEdit(QWidget* parent = nullptr);
    ~TFWFlowEdit() override;

    // Shows the window modally over the first NFwFs flows of FWFs, flow
    // StartIndex on screen. FSS is the simulation that owns them (its salinity
    // file decides what can be edited); set it first. The array and its flow
    // objects stay the same; on Cancel every flow holds what it held before.
    // FSS is marked changed when OK changed a flow.
    void EditFWFlow(std::vector<std::unique_ptr<TFWFlow>>& FWFs, int32_t NFwFs, int32_t StartIndex);
    // What EditFWFlow does before the window shows, but the snapshot; false
    // when there is no flow to show.
    bool ShowOn(std::vector<std::unique_ptr<TFWFlow>>& FWFs, int32_t NFwFs, int32_t StartIndex);
    void UpdateScreen();
    void UpdateGrids();

    // Handlers, public so that tests can drive them as the user does. Table
    // rows are numbered as the grid shows them: 1 is the first record.
    void FWFlowBoxChange(int Index);
    void NameEditChange();
    void NumberBoxExit(QLineEdit& Box);  // any of the five number boxes
    void UseTurbidityboxClick();
    void GridSelectCell(int Grid, int32_t Row, int32_t Col);
    void GridSetEditText(int Grid, int32_t Row, int32_t Col, const QString& Text);
    void GridExit(int Grid);
    void DeleteRecordKey(int Grid);  // Ctrl+Del
    void InsertRecordKey(int Grid);  // Ctrl+Ins
    void PasteKey(int Grid);         // Ctrl+V
    void CancelBtnClick();
    void HelpButtonClick();

    // The simulation whose flows are edited.
    TQUELM_Simulation* FSS = nullptr;
    // The typed text and the table cell it belongs to.
    GridEditState Edit;
    // The flows as they were when the window opened, while it is open.
    std::unique_ptr<TMemoryStream> SaveStream;
    int32_t FWFShowing = 0;

    QLabel FlowLabel;
    QComboBox FWFlowBox;
    QLabel ExtentOnlyWarning;
    QFrame Panel1;  // before the controls it holds, which go first
    QLabel NameLabel;
    QLineEdit NameEdit;
    QLabel Label1, Label2, Label5, Label4, OriginLabel, OriginNote;
    QLineEdit TSwampEdit, PPTEdit, ASaltSalinEdit, SaltWedgeSlopeEdit, OriginEdit;
    QCheckBox UseTurbiditybox;
    QLabel TurbLabel, MeanFlowLabel;
    TEditGrid TurbEdit, MeanFlowEdit;
    QLabel Label9;
    QPushButton OKBtn, CancelBtn, HelpButton;

private:
    void BuildControls();
    TFWFlow* Shown();
    TEditGrid& GridOf(int Grid);
    TSRArray* SeriesOf(int Grid);
    void WriteTimeSeries(const TSRArray& Series, TEditGrid& Grid);
    // Commits the pending text into the series of its own table.
    void Commit();
    // The same, keeping the cell entered, before a key command moves records.
    void CommitKeepingCell();
    void StoreCell(const PendingCellText& Cell);

    bool IsUpdating = false;
    std::vector<std::unique_ptr<TFWFlow>>* TFWFs = nullptr;
    int32_t NumFWFs = 0;
};

}  // namespace quelm

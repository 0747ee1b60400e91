#pragma once
// "Salinity Statistics by Wetland Category": how the salinities of the cells,
// as the engine aggregated them (TCategory::SalinityStats), spread over each
// land category, so that the salinity model can be calibrated against what is
// known of the site: a table of counts, percentiles and means, and a
// histogram line per category. It opens the salinity rule editor, exports the
// table, and with the map in memory aggregates the statistics again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "core/table_sort.h"
#include "platform/qt/axis_options.h"
#include "platform/qt/chart_view.h"
#include "shell/table_export.h"

namespace quelm {

class TQUELM_Simulation;
class TSalRuleForm;

class TSalinityForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSalinityForm(QWidget* parent = nullptr);
    ~TSalinityForm() override;

    // Refreshes the whole window for SS (controls, histogram, table, rule
    // count); the caller has set SS and MapLoaded and shows the window
    // modally afterwards. The statistics are not changed.
    void ShowSalinityAnalysis();
    // Shows the window modally for Sim, whose cells are in memory when
    // MapInMemory (the map window's road), after the refresh above; the
    // progress window is cleared up on the way.
    void ShowFor(TQUELM_Simulation& Sim, bool MapInMemory);
    void UpdateScreen();
    void GraphSalinities();
    void UpdateGrid();
    void UpdateRuleLabel();
    void SortGrid();

    // Handlers, public so that tests can drive them as the user does.
    void SalGridDblClick(int Col);  // a double-click on the header of column Col
    void Chart1ClickSeries(int Series, int Point);
    void RunSalinityAnalysisClick();
    void DefineSalinityRulesClick();
    void ExcelExportClick();
    void CopyGraphClick();
    void HelpButtonClick();

    // The category shown in each data row of the table, in the order shown.
    const std::vector<size_t>& RowCategories() const { return order_; }

    TQUELM_Simulation* SS = nullptr;
    // The simulation's cells are in memory (opened from the map window), so
    // the statistics can be aggregated again.
    bool MapLoaded = false;
    int32_t SortCol = -1;
    bool SortUp = true;

    // The salinity rule editor; not owned, bound by the program.
    TSalRuleForm* SalRuleForm = nullptr;
    TableExport Export;

    QTableWidget SalGrid;
    QPushButton ExcelExport;
    TChartView Chart1;
    QCheckBox SuppressZeroBox;
    QLabel BinsLabel;
    QComboBox ComboBox2;  // histogram bins
    QComboBox ComboBox1;  // tide level; always hidden, so its default applies
    TAxisOptions XAxis{"Horizontal Axis Options", 'X'};
    QPushButton CopyGraph;
    // Category boxes of an earlier version: always disabled, they filter nothing.
    std::vector<QCheckBox*> CategoryBoxes;
    QPushButton DefineSalinityRules;
    QLabel SalNumLabel;
    QPushButton RunSalinityAnalysis;
    QLabel RunLabelWarning;
    QPushButton DoneButton, HelpButton;

private:
    void BuildControls();
    bool HasSalinityFile() const;
    void ShowRows(const TableRows& Rows);

    std::vector<std::string> header_;
    TableRows rows_;            // the data rows as shown
    std::vector<size_t> order_; // the category of each row shown
};

}  // namespace quelm

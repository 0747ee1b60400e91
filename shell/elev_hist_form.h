#pragma once
// "ElevHist": for the categories the user ticks, how the cell elevations that
// the elevation analysis stored (TCategory::ElevationStats) spread, in one
// statistics area, in half-tide units or metres above a chosen datum, as a
// fraction of the category's cells or as cell counts. It copies the chart and
// saves the full 500-bin distributions of every category to a workbook. The
// elevation analysis window prepares and opens it.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include "platform/qt/axis_options.h"
#include "platform/qt/chart_view.h"

namespace quelm {

class TQUELM_Simulation;

// The unit and datum lists of the elevation windows with their labels:
// "Units:" "HTU" or "m", "Zero: " "MTL", "MHHW", "MLLW" or "NAVD88".
void SetUpUnitAndDatum(QLabel& UnitsLabel, QComboBox& Units, QLabel& ZeroLabel, QComboBox& Zero);

class TElevHist final : public QDialog {
    Q_OBJECT
public:
    explicit TElevHist(QWidget* parent = nullptr);
    ~TElevHist() override;

    // Makes the window show Sim: one check box per category (unchecked,
    // captioned with its name, enabled when it has cells in the whole study
    // area), no series, the areas Areas with Area selected.
    void Prepare(TQUELM_Simulation& Sim, const QStringList& Areas, int Area);
    // Redraws the chart from the current choices.
    void PlotElevHist();

    // Handlers, public so that tests can drive them as the user does.
    void CopyGraphButton1Click();
    void SaveExcelButton1Click();

    TQUELM_Simulation* SS = nullptr;
    // How the copy is made: nothing when the user cancels the "Copy Results
    // Image" dialog, else true for a bitmap. Shows the dialog by default.
    std::function<std::optional<bool>()> AskCopyKind;

    TChartView Chart1;
    QScrollArea CategoryScroll;  // before the panel it shows, which goes first
    QWidget Panel2;  // the category boxes, in two columns
    std::vector<QCheckBox*> cbWetland;  // the box of category c at c
    QLabel UnitsLabel, ZeroLabel, AreaLabel, BinsLabel;
    QComboBox ElevUnitsBox, ElevZeroBox, AreaBox, ElevBinsBox;
    QCheckBox CellCountBox;
    TAxisOptions XAxis{"Horizontal Axis Options", 'X'};
    TAxisOptions YAxis{"Vertical Axis Options", 'Y'};
    QPushButton CopyGraphButton1, SaveExcelButton1;

private:
    void BuildControls();
    int32_t Combination() const;
};

}  // namespace quelm

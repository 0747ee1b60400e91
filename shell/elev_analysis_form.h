#pragma once
// "Elevation Inputs and Analysis": each land category's elevation range, as
// stored and converted to a chosen unit and datum, beside the statistics of
// the elevations its cells really have in a chosen area (the whole site, a
// subsite, a raster output site, an output site), so that ranges that do not
// fit the site can be mended before a run. The ranges are edited in place;
// Cancel puts back the site and the ranges of the window's start (statistics
// computed meanwhile stay). With the map in memory it runs the engine's
// elevation analysis; it opens the histograms and exports its table.
#include <cstdint>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "core/grid_edit_state.h"
#include "core/table_sort.h"
#include "platform/qt/edit_grid.h"
#include "shell/table_export.h"

namespace quelm {

class TElevHist;
class TMemoryStream;
class TQUELM_Simulation;

class TElevAnalysisForm final : public QDialog {
    Q_OBJECT
public:
    explicit TElevAnalysisForm(QWidget* parent = nullptr);
    ~TElevAnalysisForm() override;

    // Shows the window modally (maximised) for PSS; the caller sets MapLoaded
    // first. PSS is marked changed when OK keeps edited ranges or an analysis
    // ran (the statistics go into the simulation file).
    void ElevationAnalysis(TQUELM_Simulation& PSS);
    // What ElevationAnalysis does before the window shows.
    void ShowOn(TQUELM_Simulation& PSS);
    void UpdateScreen();
    void UpdateTSGrid();
    void UpdateElevAreasList();
    void SortTSGrid();

    // Handlers, public so that tests can drive them as the user does. Table
    // rows are numbered as the grid shows them: 1 is the first category row.
    void TSGridDblClick(int Col);  // a double-click on the header of column Col
    void TSGridSelectCell(int32_t Row, int32_t Col);
    void TSGridSetEditText(int32_t Row, int32_t Col, const QString& Text);
    void TSGridExit();
    void PasteKey();
    void ElevAnalysisClick(bool OneArea);
    void HistFormButtonClick();
    void ExcelExportClick();
    void Button4Click();  // Cancel
    void HelpButtonClick();

    TQUELM_Simulation* SS = nullptr;
    // The simulation's cells are in memory, so the analysis can run.
    bool MapLoaded = false;
    int32_t SortCol = -1;
    bool SortUp = true;
    // The category shown in each data row (row 1 at index 0).
    std::vector<int32_t> WhichRow;
    GridEditState Edit;
    // The site and ranges as they were when the window opened, while it is open.
    std::unique_ptr<TMemoryStream> SaveStream;

    // The histogram window; not owned, bound by the program.
    TElevHist* ElevHist = nullptr;
    TableExport Export;

    QLabel Label1, HTULabel, Label2;
    QLabel UnitsLabel, ZeroLabel, AreasLabel;
    QComboBox ElevUnitsBox, ElevZeroBox, ElevAreasBox;
    TEditGrid TSGrid;
    QLabel ElevAnalysisLabel;
    QPushButton ElevAnalysis, ElevAll;
    QLabel RunElevWarning;
    QPushButton HistFormButton, ExcelExport, Button3, Button4, HelpButton;

private:
    void BuildControls();
    void ShowRows();
    void Commit();
    int32_t Unit() const { return ElevUnitsBox.currentIndex(); }
    int32_t Datum() const { return ElevZeroBox.currentIndex() + 1; }

    std::vector<std::string> header_;
    TableRows rows_;
    bool statsRun_ = false;
};

}  // namespace quelm

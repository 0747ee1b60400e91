#pragma once
// "Edit Sites and Subsites": every parameter of the global subsite and of each
// subsite in one table, one row per parameter (core/site_param_table.h) and
// one column per parameter set. Edits go straight into the site; Cancel reads
// the site back, in place, from a snapshot taken when the window opened.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

#include "core/site_param_table.h"
#include "core/table_workbook.h"
#include "platform/qt/locale_numbers.h"

class QKeyEvent;

namespace quelm {

class TQUELM_Simulation;
class TSite;
class TMemoryStream;

class TSiteEditForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSiteEditForm(QWidget* parent = nullptr);
    ~TSiteEditForm() override;

    // Shows the window modally on PSS's site. The simulation is marked as
    // changed when its site differs from what it was when the window opened
    // (or was last saved from it), whatever closed the window.
    void EditSubSites(TQUELM_Simulation& PSS);
    void UpdateTSGrid();
    void UpdateScreen() { UpdateTSGrid(); }
    // The row table the grid shows now.
    SiteParamTable Table() const;

    // Handlers, public so that tests drive them as the user does. Rows and
    // columns count as the table does: row 0 the titles, column 0 the labels.
    void TSGridSetEditText(int Row, int Col, const QString& Value);
    void TSGridSelectCell(int Row, int Col);
    void TSGridExit();
    void PasteKey();
    void ShowWindEditsClick();
    void CancelBtnClick();
    void SaveButtonClick();
    void WindRoseButtonClick();
    void AccrGraphButtonClick();
    void ExcelExportClick();
    void HelpButtonClick();

    // The main window's save of the current simulation; true when it was saved.
    std::function<bool()> SaveSimulation;
    // The wind rose editor and the accretion graphs on the simulation; until
    // they are bound their buttons say they are not part of this version.
    std::function<void(TQUELM_Simulation&)> EditWindRose;
    std::function<void(TQUELM_Simulation&)> ShowAccretionGraphs;
    // Writes the cells, row by row, as the one worksheet SheetName of a new
    // workbook FileN, replacing FileN only once complete, and returns the name
    // saved under; throws a QuelmError with the reason when it cannot
    // (core/table_workbook.h).
    using WorkbookWriter = std::function<std::string(const std::vector<std::vector<std::string>>& Cells,
                                                     const std::string& SheetName, const std::string& FileN)>;
    WorkbookWriter WriteWorkbook = SaveAsExcelFile;
    // Shows a file the user asked to see (the desktop's viewer).
    std::function<void(const std::string&)> ViewFile;

    TQUELM_Simulation* PSim = nullptr;
    TSite* TS = nullptr;
    std::string ValStr = "~";
    int EditRow = -1;
    int EditCol = -1;
    std::unique_ptr<TMemoryStream> SaveStream;

    // The table: its header row holds the column titles and its header column
    // the row labels, so table cell (r, c) is row r + 1, column c + 1.
    QTableWidget TSGrid;
    QCheckBox ShowWindEdits{"Show Lagoon / Wind Erosion Parameters"};
    QCheckBox ShowAccr{"Show Accretion Parameters"};
    QPushButton OKBtn{"OK"};
    QPushButton CancelBtn{"Cancel"};
    QPushButton ExcelExport{"Export to Excel"};
    QPushButton SaveButton{"Save Simulation"};
    QPushButton WindRoseButton{"&Wind Rose"};
    QPushButton AccrGraphButton{"Accretion Graphs"};
    QPushButton HelpButton{"?"};

    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    bool HandleTableKey(QKeyEvent* Key);
    void RestoreSnapshot();
    std::vector<uint8_t> reference_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace quelm

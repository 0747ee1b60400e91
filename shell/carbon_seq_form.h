#pragma once
// "Carbon Sequestration Inputs": for every land category of the simulation
// the three coefficients of the carbon sequestration estimate (aboveground
// biomass, soil carbon storage, methane emission) and the reference they come
// from. The window edits the categories in place; Cancel puts back the values
// they had when it opened, in the same category objects, so that whatever
// refers to the list or a category (the map window, its legend, the colour
// file) stays valid.
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "core/carbon_seq_edits.h"
#include "platform/qt/edit_grid.h"

namespace quelm {

class TQUELM_Simulation;
class TCategories;

class TCarbonSeqForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCarbonSeqForm(QWidget* parent = nullptr);
    ~TCarbonSeqForm() override;

    // Shows the window modally on the categories of SS. OK keeps the edits
    // and marks the simulation changed when a value differs from before.
    void EditCarbonSeqs(TQUELM_Simulation& SS);
    void UpdateScreen();

    // Handlers, public so that tests can drive them as the user does. Rows as
    // the table shows them: row 1 is the first category (row 0 the titles).
    void CSEditSelectCell(int32_t Row, int32_t Col);
    void CSEditSetEditText(int32_t Row, int32_t Col, const QString& Value);
    void CSEditExit();
    void PasteKey();  // Ctrl+V
    void LoadDefaultsClick();
    void CancelBtnClick();

    // The categories being edited (the simulation's own list), while open.
    TCategories* PCats = nullptr;
    std::string ValStr = "~";
    int32_t EditRow = -1, EditCol = -1;
    // The values of every category when the window opened, while it is open.
    std::vector<CarbonSeqValues> Snapshot;

    QLabel Image1;
    TEditGrid CSEdit;
    QLabel Label1;
    QPushButton Button1, CancelBtn, OKBtn;

private:
    void BuildControls();
    void UpdateGrids();
    void CommitCell(int32_t Row, int32_t Col, const std::string& Text);

    bool IsUpdating = false;
};

// The program's one carbon sequestration editor: the first TCarbonSeqForm
// made (the program makes it at start-up), for as long as it lives.
TCarbonSeqForm& CarbonSeqForm();

}  // namespace quelm

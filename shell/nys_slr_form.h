#pragma once
// "NYS SLR Scenario": the eight regional sea-level projections (New York
// State and Eastern Shore of Virginia sets, fixed scenarios 4 to 11). OK
// proposes the set's default output years in the execution options window
// when the last click left boxes of one set only checked.
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include <array>

namespace quelm {

class TQUELM_Simulation;
class TExecuteOptionForm;

class TNYSSLRForm final : public QDialog {
    Q_OBJECT

public:
    explicit TNYSSLRForm(QWidget* parent = nullptr);

    // The options window whose specific years OK sets.
    void Bind(TExecuteOptionForm& Options) { ExecuteOptionForm = &Options; }

    // Fills the boxes from Fixed_Scenarios entries 3 to 10 of ESS.
    void UpdateScreen();
    // Stores the eight boxes and notes which sets have a box checked.
    void NYSSLRClick();
    // Proposes the default years of the one set checked, then closes.
    void OKButtonClick();

    // The simulation being edited, set by the caller before each opening.
    TQUELM_Simulation* ESS = nullptr;

    QCheckBox NYS_GCM_Max{"NYS GCM Max"};
    QCheckBox NYS_1M_2100{"NYS 1M 2100"};
    QCheckBox NYS_RIM_Min{"NYS RIM Min"};
    QCheckBox NYS_RIM_Max{"NYS RIM Max"};
    QCheckBox ESVA_Hist{"ESVA Historic"};
    QCheckBox ESVA_Low{"ESVA Low"};
    QCheckBox ESVA_High{"ESVA High"};
    QCheckBox ESVA_Highest{"ESVA Highest"};
    QPushButton OKButton{"&OK"};

    // The first Fixed_Scenarios entry these boxes show, in box order.
    static constexpr std::size_t FirstEntry = 3;

private:
    std::array<QCheckBox*, 8> Boxes();
    TExecuteOptionForm* ExecuteOptionForm = nullptr;
    bool Updating = false;
    // At the last click, at least one box of the set was checked; kept
    // between openings.
    bool NYS_Checked = false;
    bool ESVA_Checked = false;
};

}  // namespace quelm

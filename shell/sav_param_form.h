#pragma once
// "Edit Parameters for Probability of SAV": the eight coefficients with which
// the engine estimates the probability of submerged aquatic vegetation in a
// cell. The window edits a copy; OK writes it back and Cancel, after asking,
// leaves the record as it was.
#include <array>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/simulation.h"

namespace quelm {

class TSAVParamForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSAVParamForm(QWidget* parent = nullptr);
    ~TSAVParamForm() override;

    // Shows the window modally on SAVParams. True when OK changed the record.
    bool EditSAVParams(SAVParamsRec& SAVParams);
    // The same on the simulation's record, marking the simulation changed
    // when OK changed it.
    void EditSAVParams(TQUELM_Simulation& SS);
    // Writes every coefficient of EditParams into its box.
    void UpdateScreen();

    // Handlers, public so that tests can drive them as the user does.
    void EditExit(QLineEdit& Box);
    void DefaultsButtClick();  // "Zero All"
    void CancelBtnClick();

    SAVParamsRec EditParams;

    // EditA to EditH, in the order of the record's fields, and their labels.
    std::array<QLineEdit, 8> Edits;
    std::array<QLabel, 8> Labels;
    QPushButton DefaultsButt, CancelBtn, OKBtn;

private:
    // The field of EditParams that box i edits.
    double& Field(size_t i);
    bool exiting_ = false;
};

// The program's one SAV coefficient editor: the first TSAVParamForm made (the
// program makes it at start-up), for as long as it lives.
TSAVParamForm& SAVParamForm();

}  // namespace quelm

#pragma once
// "Edit Salinity Rules": the simulation's salinity rules, each converting the
// cells of one land category into another when their salinity at a tide
// level exceeds, or falls below, a threshold. The list is edited in place;
// Cancel puts back the rules it held when the window opened, read anew from a
// snapshot taken then.
#include <cstdint>
#include <memory>
#include <string>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quelm {

class TMemoryStream;
class TQUELM_Simulation;
class TSalinityRule;
class TSalinityRules;

class TSalRuleForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSalRuleForm(QWidget* parent = nullptr);
    ~TSalRuleForm() override;

    // Shows the window modally over SRs, the rule list of SS (set SS first:
    // its categories name the rules' categories, and with a salinity input
    // file the tide level cannot be chosen). SS is marked changed when OK
    // changed the list.
    void EditRules(TSalinityRules& SRs);
    // What EditRules does before the window shows, but the snapshot.
    void ShowOn(TSalinityRules& SRs);
    void UpdateScreen();
    // The line of a rule in the rule list: "<from> to <to>".
    std::string RuleLine(const TSalinityRule& R) const;

    // Handlers, public so that tests can drive them as the user does.
    void NewButtonClick();
    void DelButtClick();
    void RuleBoxChange(int Index);
    void FromBoxChange(int Index);
    void ToBoxChange(int Index);
    void GreaterThanBoxChange(int Index);
    void TideBoxChange(int Index);
    void PPTEditExit();
    void NotesEditChange();
    void CancelBtnClick();
    void HelpButtonClick();

    TQUELM_Simulation* SS = nullptr;
    int32_t RuleShowing = 0;
    // The list as it was when the window opened, while it is open.
    std::unique_ptr<TMemoryStream> SaveStream;

    QLabel RuleLabel;
    QComboBox RuleBox;
    QPushButton NewButton, DelButt;
    QLabel FromLabel;
    QComboBox FromBox, GreaterThanBox;
    QLabel Label2;
    QLineEdit PPTEdit;
    QLabel Label5;
    QComboBox TideBox;
    QLabel Label4;
    QComboBox ToBox;
    QLabel NotesLabel;
    QLineEdit NotesEdit;
    QPushButton OKBtn, CancelBtn, HelpButton;

private:
    void BuildControls();
    // The name of category index Cat: "Blank" for none, "(invalid category
    // <Cat>)" for an index the simulation's list does not hold.
    std::string CategoryName(int32_t Cat) const;
    TSalinityRule* Shown();
    int32_t NumRules() const;

    bool IsUpdating = false;
    TSalinityRules* SalRules = nullptr;
};

}  // namespace quelm

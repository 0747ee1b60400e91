#pragma once
// "QUELM Uncertainty Analysis" / "QUELM Sensitivity Analysis": the modal
// window in which the user builds the analysis set-up of the current
// simulation: the list of uncertain parameters with their distributions (or
// of the sensitivity parameters), the run settings, the set-up file and the
// export of the list. It edits the simulation's set-up in place and has no
// Cancel of its own: the execution options window that opens it puts the
// whole set-up back when the user cancels there.
//
// The rules live in core/uncert_setup_list.h and core/uncert_shell_file.h;
// this is their view.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace quelm {

class TQUELM_Simulation;
class TQUELM_Uncertainty;
class TInputDist;
class TSelInput;
class TDistributionForm;

class TUncertForm final : public QDialog {
    Q_OBJECT
public:
    explicit TUncertForm(QWidget* parent = nullptr);
    ~TUncertForm() override;

    // Shows the window modally on TSS's set-up, in sensitivity mode when
    // SensMode is set. Marks the simulation changed, and returns true, when
    // the set-up differs from what it was when the window opened.
    bool EditUncertSetup(TQUELM_Simulation& TSS);
    // Rebuilds every control from the mode and the set-up.
    void UpdateScreen();
    // A new set-up with the defaults in place of the simulation's.
    void NewShell();
    void SaveShell();
    void LoadShell();

    // The parameter picker and the distribution editor this window opens;
    // not owned. RunSelection and RunEditor show them (modally, unless a test
    // answers for them).
    TSelInput* SelInput = nullptr;
    TDistributionForm* DistributionForm = nullptr;
    std::function<bool(TSelInput&)> RunSelection;
    std::function<bool(TDistributionForm&, std::unique_ptr<TInputDist>&, TQUELM_Uncertainty&)> RunEditor;

    // Handlers, public so that tests drive them as the user does.
    void AddDistClick();
    void EditDistClick();
    void CopyButtonClick();
    void RemoveDistClick();
    void UpBtnClick();
    void DownBtnClick();
    void UseSeedBoxClick();
    void ConvInt(QLineEdit* Sender);
    void SEGTCheckboxClick();
    void SEGTSlopeEditExit();
    void HelpButtonClick();
    void ExportExcelButtonClick();
    void Load1Click();
    void SaveAs1Click();
    void Close1Click();

    // The selected entries of the edited array (list rows from the third on).
    std::vector<bool> SelectedEntries() const;
    // Selects the rows of the entries marked.
    void SelectEntries(const std::vector<bool>& Entries);

    TQUELM_Simulation* Sim = nullptr;
    bool SensMode = false;
    std::string ShellPath;

    QLabel Label1{"Creates a latin-hypercube uncertainty or parameter sensitivity shell around QUELM 6."};
    QLabel Label4;
    QPushButton AddDist, CopyButton{"Copy"}, RemoveDist, EditDist{"Edit Input Distribution"};
    QPushButton UpBtn, DownBtn;
    QPushButton ExportExcelButton{"Export List to Excel"};
    QListWidget DistBox;
    QWidget Panel1, SensPanel;
    QLabel Label2{"Run                   Iterations"};
    QLineEdit IterEdit;
    QRadioButton UseRandomSeed{"Use Random Seed"}, UseSeedBox{"Use Non Random Seed"};
    QLabel SeedLabel{"Seed for Pseudo   Random Generator"};
    QLineEdit SeedEdit;
    QLabel Label6{"Optional: start GIS output at number:"};
    QLineEdit GISNumEdit;
    QLabel Label5{"Percent to Vary:  "};
    QLineEdit PctVaryEdit;
    QCheckBox SEGTCheckbox{" Calculate Salt Elevation as a Function of Tide (GT)"};
    QLabel SEGTSlopeLabel{"Slope (delta S.E./delta GT)"};
    QLineEdit SEGTSlopeEdit;
    QPushButton HelpButton{"?"};
    QPushButton ExecuteButton{"Return to E&xecute Window"};
    QMenuBar MenuBar;
    QAction* Load1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* Close1 = nullptr;

    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    TQUELM_Uncertainty& Setup() const;
    bool EditWithEditor(std::unique_ptr<TInputDist>& Dist);
    // The selected entries one place up or down, still selected.
    void MoveSelected(bool Up);
    // True when an entry is selected; else says that none is.
    bool SaysWhenNothingIsSelected(const std::vector<bool>& Selected) const;
    bool updating_ = false;
};

}  // namespace quelm

#pragma once
// The execution options window: opened modally before every run, it edits on
// the current simulation the scenarios, estimates and protection options to
// run, the years, the maps and files to write, the model options and the kind
// of run. Cancel puts back every option from a snapshot taken when the window
// opened, into the same simulation object, so that windows holding it keep a
// valid reference.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quelm {

class TQUELM_Simulation;
class TMemoryStream;
class TNYSSLRForm;
class TExtraMapsForm;

// The number of time steps of a run: with specific years the commas of the
// list plus 3, else (MaxYear - T0) / TimeStep + 2 (truncating division).
int32_t CountTimeSteps(bool RunSpecificYears, const std::string& YearsString, int32_t MaxYear, int32_t T0,
                       int32_t TimeStep);

// Puts back into To every option this window and the windows it opens edit,
// as From holds them (From: the simulation read back from the snapshot). The
// analysis set-up moves over from From, bound to To.
void RestoreRunOptions(TQUELM_Simulation& From, TQUELM_Simulation& To);

// Why an uncertainty (Uncertainty) or sensitivity run of SS cannot go ahead
// on its one scenario: the sea-level rise by 2100 (parameter 1) scales the
// custom rise, so a run of any other scenario with that parameter selected
// is refused. Empty when the run may go ahead.
std::string CustomSLRRefusal(const TQUELM_Simulation& SS, bool Uncertainty, bool Sensitivity);

class TExecuteOptionForm final : public QDialog {
    Q_OBJECT
public:
    explicit TExecuteOptionForm(QWidget* parent = nullptr);
    ~TExecuteOptionForm() override;

    // Shows the window modally on SS; true = run now.
    bool EditOptions(TQUELM_Simulation& SS);
    // What the main window's Execute road sets before the window opens.
    void PrepareForRun(TQUELM_Simulation& SS);
    void UpdateScreen();

    // Saves the simulation being edited (the main window's Save command).
    std::function<void()> SaveSimulation;
    // The uncertainty and sensitivity set-up window on the simulation, in
    // sensitivity mode when Sensitivity is set; true when it changed the
    // set-up. Until it is bound, the button says the window is not there.
    std::function<bool(TQUELM_Simulation&, bool Sensitivity)> EditUncertSetup;

    // The regional projection and extra-map windows opened from here; they
    // are bound to this window in turn.
    void BindScenarioWindows(TNYSSLRForm& NYS, TExtraMapsForm& ExtraMaps);

    TQUELM_Simulation* LSS = nullptr;
    // The result of "Return to Main Menu".
    static constexpr int ReturnToMainMenu = 2;

    // Handlers, public so that tests can drive them like the user does.
    void A1BClick(QObject* Sender);
    // Checks Box as the user's click would, so that A1BClick stores it.
    void CheckAsClicked(QCheckBox& Box);
    void CustomButtonClick();
    void UncertaintySetupButtonClick();
    void ExtraMapsOptButtonClick();
    void CustomEditExit();
    void TimeStepEditExit(QLineEdit* Sender);
    void CellSizeBoxChange(int index);
    void ExecuteButtonClick();
    void SaveButtonClick();
    void CancelButtonClick();

    QCheckBox A1B, A1T, A1F1, A2, B1, B2, Min, Mean, Max, fix1, fix15, fix2, CustomMeters;
    QLineEdit CustomEdit;
    QPushButton CustomButton, CustomSLR;
    QLabel CustomSLRLabel;
    QCheckBox DontProtectBox, ProtectDevBox, ProtectAllBox;
    QLabel TimeStepLabel, LastYearLabel;
    QLineEdit TimeStepEdit, LastYearEdit;
    QCheckBox RunSpecificYearsBox;
    QLineEdit SpecificYearsEdit;
    QLabel SpecificYearsLabel;
    QRadioButton displaymaps, NoMaps;
    QCheckBox QABox, AutoPasteMaps, SaveToGIF;
    QComboBox ROSResize;
    QPushButton ExtraMapsOptButton;
    QCheckBox DikeBox, SoilSatBox, NoDataBlanksBox, UseBruunBox, ConnectivityBox;
    QComboBox MinElevConnectBOx, EightNearConnectBox;
    QCheckBox UseFloodDevDryLandBox, UseFloodForestBox;
    QRadioButton SaveTabular, SaveGIS;
    QPushButton GISOptions;
    QCheckBox RunRecordBox;
    QLabel Label8;
    QRadioButton SaveAllArea, SaveROSArea;
    QCheckBox RunLHCheckBox, RunSensBox;
    QPushButton UncertaintySetupButton;
    QComboBox CellSizeBox;
    QPushButton ExecuteButton, SaveButton, Button1, CancelButton, HelpButton;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void StoreBoxes();
    std::vector<QCheckBox*> IPCCBoxes();
    // An edit changed the simulation: Cancel has something to undo again.
    void Edited();
    std::unique_ptr<TMemoryStream> SaveStream;
    TNYSSLRForm* NYSSLRForm = nullptr;
    TExtraMapsForm* ExtraMapsForm = nullptr;
    bool Updating = false;
    bool fitted_ = false;  // sized to the screen at the first opening
};

}  // namespace quelm

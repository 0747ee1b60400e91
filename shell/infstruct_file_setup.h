#pragma once
// "QUELM Infrastucture Files Setup": a modal window that edits a simulation's
// dike raster name and kind and its stored road file name, on buffers that OK
// writes back. Its only opener is the input file set-up's "Infrastructure
// Setup" button, which stays hidden; that window's grid check fills this
// window's dike note all the same.
#include <functional>
#include <string>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quelm {

class TQUELM_Simulation;
class TFileSetupForm;

class TInfStructFileSetup final : public QDialog {
    Q_OBJECT
public:
    explicit TInfStructFileSetup(QWidget* parent = nullptr);

    // Shows the window modally on SS. OK writes the three buffers back and
    // marks the simulation as changed when one of them differs from it.
    void EditFileInfo(TQUELM_Simulation& SS);
    void UpdateScreen();
    // The grid check's result for the dike name: the box's colour and the note.
    void ShowDikeNote(bool Failed, const std::string& Text);

    // Handlers, public so that tests drive them as the user does.
    void DikeFileEditChange(QLineEdit* Sender);
    void DikeBrowseButtonClick(QObject* Sender);
    void DikeCaseRadioButtonClick();
    void RoadElevCheckBoxClick();
    void CheckValidityButtonClick();
    void SaveButtonClick();
    void CancelButtonClick();

    // The main window's save of the current simulation; true when it was saved.
    std::function<bool()> SaveSimulation;
    // The input file set-up, whose grid check this window runs.
    TFileSetupForm* FileSetupForm = nullptr;

    TQUELM_Simulation* ISS = nullptr;
    bool Updating = false;
    bool BClassicDike = true;
    bool BUseRoadElev = true;
    std::string BDikFileN;
    std::string BOldRoadFileN;

    QGroupBox DikePanel{"Dike and Levee File (optional)"};
    QLineEdit DikeFileEdit;
    QPushButton DikeBrowseButton{"Browse"};
    QLabel FN1{"File Note1"};
    QRadioButton ClassicDikeButton{"Classic dike raster (protected areas)"};
    QRadioButton LocationDikeButton{"Dike location raster (dike locations and height)"};
    QGroupBox RoadPanel{"Road File(s) (optional)"};
    QLineEdit RoadFileEdit;
    QPushButton RoadBrowseButton{"Browse"};
    QLabel RoadFN{"File Note1"};
    QCheckBox RoadElevCheckBox{"Assign road elevations from road file"};
    QGroupBox DevPanel{"Development Footprint (optional)"};
    QLineEdit DevFileEdit;
    QPushButton DevBrowseButton{"Browse"};
    QLabel DevFN{"File Note1"};
    QGroupBox RestorePanel{"Restoration Areas (optional)"};
    QLineEdit RestoreFileEdit;
    QPushButton RestoreBrowseButton{"Browse"};
    QLabel RestoreFN{"File Note1"};
    QPushButton CheckValidityButton{"Re-check Files' Validity"};
    QPushButton OKButton{"&OK"};
    QPushButton CancelButton{"&Cancel"};
    QPushButton HelpButton{"?"};
    QPushButton SaveButton{"Save simulation"};

private:
    void BuildControls();
    QButtonGroup dikeKind_;
};

}  // namespace quelm

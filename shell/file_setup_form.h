#pragma once
// "QUELM File Setup": the modal window in which the user names the input
// rasters of the current simulation and its base output name, chooses how the
// dike raster is read and which cells a run keeps in memory, checks that the
// rasters describe one grid, counts the cells to track and converts rasters to
// the binary format. It edits buffered copies (engine/file_setup.h) that OK
// writes back; its grid check sets the site's read geometry from the first
// readable raster at once.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "engine/file_setup.h"

class QScrollArea;

namespace quelm {

class TQUELM_Simulation;
class TInfStructFileSetup;

// The colour of an edit box whose file fails the check: a light red.
QColor FailedFileColour();
// Gives Edit the colour of a failed file, or the normal window colour.
void MarkFileEdit(QLineEdit& Edit, bool Failed);

class TFileSetupForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFileSetupForm(QWidget* parent = nullptr);
    ~TFileSetupForm() override;

    // The window's entry: shows it modally on SS (the main window's current
    // simulation). OK writes the buffers back. The simulation is marked as
    // changed when it differs from what it was when the window opened (or was
    // last saved from it), whatever closed the window.
    void EditFileInfo(TQUELM_Simulation& SS);
    // Copies every buffer into PSS.
    void UpdateFileN(TQUELM_Simulation& Sim);
    void UpdateScreen();

    // Handlers, public so that tests drive them as the user does.
    void CheckValidityButtonClick();
    void FileEditChange(int Row);  // every edit box's change
    void Opt0Click();              // the tracking-level buttons
    void DikeCaseRadioButtonClick();
    void Button1Click(QObject* Sender);  // every "Browse"
    void Binary1Click(QObject* Sender);  // every "Binary"
    void CountButtonClick();
    void SaveButtonClick();
    void CancelButtonClick();
    void Button10Click();
    void SAVParametersButtonClick();
    void InfStructButtonClick();
    void HelpButtonClick();

    // The main window's save of the current simulation; true when it was saved.
    std::function<bool()> SaveSimulation;
    // The raster converter window, shown modally.
    std::function<void()> ShowRasterConverter;
    // The SAV coefficient editor on the simulation; until it is bound the
    // button says it is not part of this version.
    std::function<void(TQUELM_Simulation&)> EditSAVParameters;
    // The infrastructure set-up, whose dike row the grid check fills too.
    TInfStructFileSetup* InfStructFileSetup = nullptr;
    // How a salinity-station workbook is read for the check.
    SalinityWorkbookCheck SalinityCheck = ReadSalinityWorkbook;

    bool Updating = false;
    FileSetupBuffers Buffers;
    TQUELM_Simulation* PSS = nullptr;

    // One file row: caption, marker, edit box, "Browse", "Binary" and note.
    struct FileRowControls {
        QLabel Caption, Marker;
        QLineEdit Edit;
        QPushButton Browse, Binary;
        QLabel Note;
    };
    std::array<FileRowControls, NumFileSetupRows> Rows;
    QLineEdit& FileEdit(int Row) { return Rows[static_cast<size_t>(Row)].Edit; }
    QLabel& Note(int Row) { return Rows[static_cast<size_t>(Row)].Note; }

    QRadioButton ClassicDikeButton{"Classic dike raster (protected areas)"};
    QRadioButton LocationDikeButton{"Dike location raster (dike locations and height)"};
    QRadioButton Opt0{"Track All Cells"};
    QRadioButton Opt1{"Do not Track \"Blank\""};
    QRadioButton Opt2{"Do not Track High Elevations and Open Water"};
    QPushButton CountButton{"Count"};
    QLabel countlabel{"Cells to Track: Unknown"};
    QLabel memlabel{"Cells to Track: Unknown"};
    QLabel CANote{"Using California Categories and Decision Tree"};
    QPushButton CheckValidityButton{"Re-check Files' Validity"};
    QPushButton OKButton{"&OK"};
    QPushButton CancelButton{"&Cancel"};
    QPushButton SaveButton{"Save simulation"};
    QPushButton Button10{"Conv. Binary Files to ASCII"};
    QPushButton SAVParametersButton{"SAV Parameters"};
    QPushButton HelpButton{"?"};
    QPushButton InfStructButton{"Infrastructure Setup"};
    QScrollArea* FileRowsArea = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    int RowOfButton(QObject* Sender, const char* Prefix) const;
    // What the simulation's model is in binary form (nothing when it cannot
    // be written): the state that "changed" is measured against.
    std::optional<std::vector<uint8_t>> ModelState();
    std::optional<std::vector<uint8_t>> reference_;
    QButtonGroup dikeKind_, level_;
};

}  // namespace quelm

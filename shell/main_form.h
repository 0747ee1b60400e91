#pragma once
// The main window: it owns the one current simulation (SS, or none), creates,
// loads, saves and closes simulations, edits the simulation's name and
// description, starts a run through the execution options window and hands
// the simulation to the editors. It keeps the recent files and its placement
// in the settings file "QUELM6.INI" and loads one simulation file dropped on it.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>

class QAction;
class QStackedWidget;

namespace quelm {

class TQUELM_Simulation;
class TGridForm;

inline constexpr int NumRecentFiles = 9;

// Display name of file FN in folder DR: a long folder is shortened to its
// root, "..." and its tail from the leftmost separator among its last 25
// characters; a separator is put between folder and name. Empty when DR is.
std::string CompressFileN(const std::string& FN, const std::string& DR);

// Where the settings file lives: beside the program when that folder can be
// written, else in the user's configuration folder.
std::string DefaultSettingsFileName();

// The recent files with FileName first: moved up when it is on the list (names
// compared without regard to case), else added; at most NumRecentFiles.
std::vector<std::string> WithRecentFileOnTop(std::vector<std::string> Files, const std::string& FileName);
// The recent files kept in the settings file IniFileName, and writing them back.
std::vector<std::string> ReadRecentFiles(const std::string& IniFileName);
void WriteRecentFiles(const std::string& IniFileName, const std::vector<std::string>& Files);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // IniFileName: the settings file (DefaultSettingsFileName() when empty).
    explicit TMainForm(std::string IniFileName = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The current simulation; null when none is held.
    std::unique_ptr<TQUELM_Simulation> SS;
    // The first command-line argument, loaded when the window is first shown
    // (unless the program entry handed the simulation over already).
    std::string incomingfile;

    // True means: abandon the action. Asks "Save <name> before <action>?"
    // when there are unsaved changes.
    bool Check_Save_and_Cancel(const std::string& ActionGerund);
    // Brings every control in line with SS.
    void UpdateScreen();

    void NewButtonClick();
    void LoadSimulationClick();
    void SaveSimClick();
    void SaveAsClick();
    void Close1Click();
    void ExecuteButtonClick();
    // The map window in edit mode on the simulation's rasters.
    void SetMapClick();
    void LargeRasterButtonClick();
    // "File Setup", "Site Parameters" and "Export Subsite Geometry".
    void FileSetupClick();
    void SiteParmsClick();
    void ElevationButtonClick();
    void SalinityButtonClick();
    void SalAnalysisClick();
    void Button1Click();
    void About1Click();
    // The command-line load of incomingfile, done once at the first showing.
    void FormShow();
    // Takes a simulation the program entry loaded from the command line.
    void AdoptSimulation(std::unique_ptr<TQUELM_Simulation> Sim);

    // True when the last save command wrote no file.
    bool SaveCancel() const { return saveCancel_; }
    // True while the Execute road runs: nothing may then replace or free SS.
    bool Running() const { return running_; }

    // Settings file, recent files and dropped files.
    void ReadIniFileData();
    void WriteIniFileData();
    void UpdateRecentlyUsed();
    void RecentlyUsedClick(int n);  // n = 1..9
    void AcceptFiles(const QStringList& FileNames);
    const std::string& IniFileName() const { return iniFileName_; }
    std::array<std::string, NumRecentFiles> RecentFiles;
    std::array<QAction*, NumRecentFiles> FileMenus{};

    // The execution options window's EditOptions: true means run. The
    // program binds the options window; until then the stored settings run.
    std::function<bool(TQUELM_Simulation&)> EditOptions;
    // Prepares the options window before it opens (connectivity box, IPCC
    // estimate boxes).
    std::function<void(TQUELM_Simulation&)> PrepareOptions;
    // The run itself (the engine's ExecuteRun; tests put in their own). The
    // uncertainty and sensitivity runs call it for each of their engine runs.
    std::function<void(TQUELM_Simulation&)> RunSimulation;
    // The About box (the splash window, modally).
    std::function<void()> ShowAbout;
    // The input file set-up and the site and subsite table on a simulation;
    // until the program binds them their buttons say they are not built.
    std::function<void(TQUELM_Simulation&)> EditFileInfo;
    std::function<void(TQUELM_Simulation&)> EditSubSites;
    // The fresh-water flow editor, the elevation analysis window and the
    // salinity statistics window on a simulation (told that its cells are not
    // in memory); until the program binds them their buttons say they are
    // not built.
    std::function<void(TQUELM_Simulation&)> EditFWFlows, ElevationAnalysis, SalinityAnalysis;
    // The map window: the display of runs and the map editor; none in tests
    // that do without it. Not owned.
    TGridForm* GridForm = nullptr;

    // Controls, with their object names.
    QPushButton LoadSimulation, SaveSim, SaveAs, NewButton;
    QLabel Label2, Label1;
    QLineEdit SimNameEdit, DescripEdit;
    QLabel ModifiedLabel;
    QPushButton ExecuteButton, SetMap, FileSetup, SiteParms, ElevationButton, CarbonSeq, Button1;
    QLabel Label11;
    QComboBox ZoomBox;
    QWidget Panel6;
    QLabel Label9;
    QPushButton SalinityButton, SalAnalysis, HelpButton, LargeRasterButton;
    QWidget* Panel2 = nullptr;  // covers the working area while no simulation is held
    QAction *New1 = nullptr, *Open1 = nullptr, *Close1 = nullptr, *Save1 = nullptr, *SaveAs1 = nullptr,
            *Exit1 = nullptr, *Contents1 = nullptr, *About1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void SimNameEditChange(const QString& text);
    void DescripEditChange(const QString& text);
    void ZoomBoxChange(int index);
    void NotBuiltYet(const std::string& what);
    void ReplaceSimulation(std::unique_ptr<TQUELM_Simulation> Sim);
    // Frees the simulation, after the map window let go of it.
    void DropSimulation();
    void EditMapAttributes(bool LargeRaster);
    std::unique_ptr<TQUELM_Simulation> LoadFile(const std::string& FN);
    bool Busy();  // a run is under way: tells the user and refuses
    void SetRecentItem(int n, const std::string& FileName, bool Visible);
    int LastVisibleRecent() const;

    std::string iniFileName_;
    QStackedWidget* stack_ = nullptr;
    QWidget* workArea_ = nullptr;
    bool saveCancel_ = true;
    bool running_ = false;
    bool shownOnce_ = false;
    bool updating_ = false;  // UpdateScreen is filling the boxes
};

}  // namespace quelm

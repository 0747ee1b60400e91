/*
 * Drives the main window, which holds one simulation at a time in SS, null while the cover page
 * shows, and hands it to the editors, analyses and runs behind the buttons. A typical handler
 * tests SS and Busy, asks about unsaved changes before replacing the simulation, does its work and
 * ends in UpdateScreen, which copies the simulation to the controls with updating_ set so that the
 * edit handlers ignore it. Runs and map edits change shared state such as the cell store and the
 * run grid; local guard objects put it back when they go out of scope.
 */
#include "shell/main_form.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "core/subsite_geometry.h"
#include "core/user_messages.h"
#include "engine/analysis_host.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/run_map_display.h"
#include "platform/qt/window_fit.h"
#include "shell/carbon_seq_form.h"
#include "shell/file_chooser.h"
#include "shell/help_file.h"
#include "shell/qt_analysis_host.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// Pairs of label and pattern parted by bars. Their order matters: SaveAsClick counts the pairs
// from 1, so index 1 is .QUELM6 and index 2 is .txt.
constexpr const char* SimFilter = "QUELM6 files (*.QUELM6)|*.QUELM6|Text Parameters (*.txt)|*.txt";
constexpr const char* NoSimCaption = "QUELM v6.7.2 ZIRKO, June 2021, 64-bit";
// These match ZoomBox's entries index for index, so both lists must change together: entry 3,
// "100%", is factor 1. All the values are exact in binary, which lets UpdateScreen compare them
// with ==.
constexpr std::array<double, 5> ZoomFactors{0.125, 0.25, 0.5, 1, 2};

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Lower(std::string s)
{
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127; hence the unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string LowerExtension(const std::string& FN) { return Lower(fs::path(FN).extension().string()); }

// Compares the text alone, ignoring case. Two spellings of one path, such as a relative and an
// absolute one, count as different files.
bool SameFileName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The ampersand makes the digit the item's shortcut key: marsh.QUELM6 in /data as second file
// gives "&2: /data/marsh.QUELM6".
std::string RecentCaption(int n, const std::string& FileName)
{
    const fs::path p(FileName);
    return "&" + std::to_string(n) + ": " + CompressFileN(p.filename().string(), p.parent_path().string());
}

// The locale's short date and long time, as the run record's closing line shows them.
std::string NowForRunRecord()
{
    const QLocale locale;
    return (locale.toString(QDate::currentDate(), QLocale::ShortFormat) + " " +
            locale.toString(QTime::currentTime(), QLocale::LongFormat))
        .toStdString();
}

}  // namespace

// Shortens a long folder from the middle and appends the file name. The 33 characters of
// "/home/user/projects/wetlands/site" are searched from position 9 on; the leftmost separator
// there is at 11, so the result is "/.../projects/wetlands/site/" and the name. In a short folder
// such as "/data" the search reaches position 2, right after the root, and the folder is kept
// whole.
std::string CompressFileN(const std::string& FN, const std::string& DR)
{
    if (DR.empty()) return {};
    constexpr char Sep = '/';
    // The root part that is always kept: the leading separator of an absolute
    // folder, else the first character.
    const std::size_t head = 1;
    const std::size_t len = DR.size();
    std::string text = DR.substr(0, head);
    // 1-based positions: the cut is the leftmost position after the root and
    // within the last 25 characters that holds a separator or directly
    // follows the root.
    std::size_t cut = len + 1;
    // Never below 2, so the downward loop on an unsigned position cannot wrap past zero. For the
    // root folder "/" the loop does not run, cut stays at 2, and neither dots nor a tail are
    // added.
    const std::size_t first = std::max<std::size_t>(head + 1, len > 25 ? len - 25 + 1 : 1);
    for (std::size_t pos = len; pos >= first; --pos) {
        if (DR[pos - 1] == Sep || pos == head + 1) cut = pos;
    }
    // With no separator within reach, cut is still len + 1: the folder shrinks to its first
    // character and the dots, and the tail below is skipped.
    if (cut > head + 1) text += "...";
    if (cut <= len) text += DR.substr(cut - 1);
    if (text.back() != Sep) text += Sep;
    return text + FN;
}

// Prefers a settings file beside the program, which needs a writable folder and a file that is
// either absent or writable itself. Otherwise the user's own configuration folder is used and
// created when it does not exist, since QSettings has to be able to write there.
std::string DefaultSettingsFileName()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = QDir(dir).filePath("QUELM6.INI");
    const QFileInfo besideInfo(beside);
    if (!dir.isEmpty() && QFileInfo(dir).isWritable() && (!besideInfo.exists() || besideInfo.isWritable()))
        return beside.toStdString();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return QDir(config).filePath("QUELM6.INI").toStdString();
}

std::vector<std::string> WithRecentFileOnTop(std::vector<std::string> Files, const std::string& FileName)
{
    // The old entry goes before the new one is added and before the list is cut, so reopening a
    // listed file moves it up and pushes nothing off the end: A, B, C with "b" becomes b, A, C.
    // The spelling just given replaces the old one.
    std::erase_if(Files, [&](const std::string& f) { return SameFileName(f, FileName); });
    Files.insert(Files.begin(), FileName);
    if (Files.size() > NumRecentFiles) Files.resize(NumRecentFiles);
    return Files;
}

std::vector<std::string> ReadRecentFiles(const std::string& IniFileName)
{
    QSettings ini(Q(IniFileName), QSettings::IniFormat);
    std::vector<std::string> files;
    for (int n = 1; n <= NumRecentFiles; ++n) {
        const std::string file = ini.value(QString("RecentFiles/File%1").arg(n)).toString().toStdString();
        // The list ends at the first empty slot; entries behind a gap are not returned.
        if (file.empty()) break;
        files.push_back(file);
    }
    return files;
}

void WriteRecentFiles(const std::string& IniFileName, const std::vector<std::string>& Files)
{
    QSettings ini(Q(IniFileName), QSettings::IniFormat);
    // Every slot is written, the unused ones with an empty string, so that entries of a longer
    // list saved earlier do not survive behind the new ones.
    for (int n = 1; n <= NumRecentFiles; ++n)
        ini.setValue(QString("RecentFiles/File%1").arg(n),
                     n <= static_cast<int>(Files.size()) ? Q(Files[static_cast<size_t>(n - 1)]) : QString());
    ini.sync();
}

// The order matters: ReadIniFileData looks up the recent file items that BuildMenu creates, and
// UpdateScreen writes to the controls that BuildControls sets up. SS is still null here, so the
// window opens on its cover page.
TMainForm::TMainForm(std::string IniFileName, QWidget* parent)
    : QMainWindow(parent), iniFileName_(IniFileName.empty() ? DefaultSettingsFileName() : std::move(IniFileName))
{
    setObjectName("MainForm");
    // The default way to run; it can be replaced from outside. ExecuteButtonClick uses the same
    // function for a plain run and hands it to the analysis host for the others.
    RunSimulation = [](TQUELM_Simulation& sim) { sim.ExecuteRun(); };
    BuildControls();
    BuildMenu();
    setAcceptDrops(true);
    ZoomBox.setCurrentIndex(3);
    ReadIniFileData();
    UpdateScreen();
    UncAnalysis = false;
    SensAnalysis = false;
}

TMainForm::~TMainForm()
{
    // Must come before the simulation is dropped: the settings are written with the loaded
    // simulation's file at the top of the recent list.
    WriteIniFileData();
    DropSimulation();
}

void TMainForm::BuildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);

    auto named = [](QWidget& w, const char* name) { w.setObjectName(name); };
    named(LoadSimulation, "LoadSimulation");
    LoadSimulation.setText("&Load Simulation");
    named(SaveSim, "SaveSim");
    SaveSim.setText("Save Simulation");
    named(SaveAs, "SaveAs");
    SaveAs.setText("Save As");
    named(NewButton, "NewButton");
    NewButton.setText("New Simulation");
    named(ModifiedLabel, "ModifiedLabel");
    ModifiedLabel.setText("Modified");
    ModifiedLabel.setStyleSheet("color: maroon; font-weight: bold;");
    ModifiedLabel.hide();

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(&ModifiedLabel);
    fileRow->addStretch();
    for (QPushButton* b : {&LoadSimulation, &SaveSim, &SaveAs, &NewButton}) fileRow->addWidget(b);
    outer->addLayout(fileRow);

    // Two pages share this space: the work area while a simulation is loaded and the cover while
    // there is none. UpdateScreen switches between them.
    stack_ = new QStackedWidget(central);
    outer->addWidget(stack_, 1);
    workArea_ = new QWidget(stack_);
    workArea_->setObjectName("WorkArea");
    auto* grid = new QGridLayout(workArea_);

    named(Label2, "Label2");
    Label2.setText("QUELM Simulation Name");
    named(SimNameEdit, "SimNameEdit");
    named(Label1, "Label1");
    Label1.setText("Description");
    named(DescripEdit, "DescripEdit");
    Label2.setBuddy(&SimNameEdit);
    Label1.setBuddy(&DescripEdit);
    grid->addWidget(&Label2, 0, 0);
    grid->addWidget(&SimNameEdit, 0, 1, 1, 3);
    grid->addWidget(&Label1, 1, 0);
    grid->addWidget(&DescripEdit, 1, 1, 1, 3);

    named(ExecuteButton, "ExecuteButton");
    ExecuteButton.setText("&Execute");
    ExecuteButton.setStyleSheet("font-weight: bold;");
    named(SetMap, "SetMap");
    SetMap.setText("Set &Map Attributes");
    named(FileSetup, "FileSetup");
    FileSetup.setText("File &Setup");
    named(SiteParms, "SiteParms");
    SiteParms.setText("Site &Parameters");
    named(ElevationButton, "ElevationButton");
    ElevationButton.setText("Elev. Statistics");
    named(CarbonSeq, "CarbonSeq");
    CarbonSeq.setText("Carbon Sequestration");
    named(Button1, "Button1");
    Button1.setText("Export Subsite Geometry");
    grid->addWidget(&FileSetup, 2, 0);
    grid->addWidget(&SiteParms, 2, 1);
    grid->addWidget(&SetMap, 2, 2);
    grid->addWidget(&ElevationButton, 3, 0);
    grid->addWidget(&CarbonSeq, 3, 1);
    grid->addWidget(&Button1, 3, 2);
    grid->addWidget(&ExecuteButton, 2, 3, 2, 1);

    named(Label11, "Label11");
    Label11.setText("Initial Map Zoom:");
    named(ZoomBox, "ZoomBox");
    // Entries in the order of ZoomFactors; ZoomBoxChange uses the index directly to find the
    // factor.
    ZoomBox.addItems({"12.5%", "25%", "50%", "100%", "200%"});
    Label11.setBuddy(&ZoomBox);
    grid->addWidget(&Label11, 4, 0);
    grid->addWidget(&ZoomBox, 4, 1);

    named(Panel6, "Panel6");
    named(Label9, "Label9");
    Label9.setText("For Sites with Salt-Wedge Estuaries");
    named(SalinityButton, "SalinityButton");
    SalinityButton.setText("Freshwater Flow Parameters");
    SalinityButton.setEnabled(false);
    named(SalAnalysis, "SalAnalysis");
    SalAnalysis.setText("Salinity Analysis");
    SalAnalysis.setEnabled(false);
    auto* panel6 = new QHBoxLayout(&Panel6);
    panel6->addWidget(&Label9);
    panel6->addWidget(&SalinityButton);
    panel6->addWidget(&SalAnalysis);
    grid->addWidget(&Panel6, 5, 0, 1, 4);

    named(HelpButton, "HelpButton");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    named(LargeRasterButton, "LargeRasterButton");
    LargeRasterButton.setText("Large Raster Edit");
    // Hidden, yet connected below like the other buttons, so showing it is enough to make it work.
    LargeRasterButton.setVisible(false);
    grid->addWidget(&HelpButton, 4, 3, Qt::AlignRight);
    stack_->addWidget(workArea_);

    auto* cover = new QLabel(stack_);
    cover->setObjectName("Panel2");
    cover->setAlignment(Qt::AlignCenter);
    cover->setText("<div style='font-size:28pt; font-weight:bold; color:#1f4e79'>QUELM 6.7 beta</div>"
                   "<div style='font-size:11pt; color:#1f4e79'>Sea-level rise and coastal wetlands</div>"
                   "<div style='font-size:10pt'>Load a simulation or start a new one.</div>");
    cover->setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d8ecf7, stop:1 #9cc9a0);");
    Panel2 = cover;
    stack_->addWidget(Panel2);

    connect(&LoadSimulation, &QPushButton::clicked, this, [this] { LoadSimulationClick(); });
    connect(&SaveSim, &QPushButton::clicked, this, [this] { SaveSimClick(); });
    connect(&SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
    connect(&NewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    connect(&ExecuteButton, &QPushButton::clicked, this, [this] { ExecuteButtonClick(); });
    // Both edit boxes and the zoom box also signal when code changes them, not only the user.
    // Their handlers therefore test updating_, which UpdateScreen sets around its own changes.
    connect(&SimNameEdit, &QLineEdit::textChanged, this, [this](const QString& t) { SimNameEditChange(t); });
    connect(&DescripEdit, &QLineEdit::textChanged, this, [this](const QString& t) { DescripEditChange(t); });
    connect(&ZoomBox, &QComboBox::currentIndexChanged, this, [this](int i) { ZoomBoxChange(i); });
    connect(&SetMap, &QPushButton::clicked, this, [this] { SetMapClick(); });
    connect(&LargeRasterButton, &QPushButton::clicked, this, [this] { LargeRasterButtonClick(); });
    connect(&FileSetup, &QPushButton::clicked, this, [this] { FileSetupClick(); });
    connect(&SiteParms, &QPushButton::clicked, this, [this] { SiteParmsClick(); });
    connect(&ElevationButton, &QPushButton::clicked, this, [this] { ElevationButtonClick(); });
    connect(&CarbonSeq, &QPushButton::clicked, this, [this] {
        if (!SS || Busy()) return;
        CarbonSeqForm().EditCarbonSeqs(*SS);
        UpdateScreen();
    });
    connect(&Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(&SalinityButton, &QPushButton::clicked, this, [this] { SalinityButtonClick(); });
    connect(&SalAnalysis, &QPushButton::clicked, this, [this] { SalAnalysisClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [] { ShowHelp(HelpId::MainWindow); });
    resize(719, 400);
}

void TMainForm::BuildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("File1");
    New1 = file->addAction("&New ", this, [this] { NewButtonClick(); });
    New1->setObjectName("New1");
    Open1 = file->addAction("&Open...", this, [this] { LoadSimulationClick(); });
    Open1->setObjectName("Open1");
    Close1 = file->addAction("&Close", this, [this] { Close1Click(); });
    Close1->setObjectName("Close1");
    Save1 = file->addAction("&Save", this, [this] { SaveSimClick(); });
    Save1->setObjectName("Save1");
    SaveAs1 = file->addAction("Save &As...", this, [this] { SaveAsClick(); });
    SaveAs1->setObjectName("SaveAs1");
    file->addSeparator();
    // Leaving goes through close(), so that closeEvent can still refuse it during a run or ask
    // about unsaved changes.
    Exit1 = file->addAction("E&xit", this, [this] { close(); });
    Exit1->setObjectName("Exit1");
    file->addSeparator();
    // The items are made once, hidden and without text. ReadIniFileData finds them again by the
    // names RF1, RF2 and so on, and SetRecentItem fills and shows them. The number is captured by
    // value, since the loop variable is gone by the time an item is clicked.
    for (int n = 1; n <= NumRecentFiles; ++n) {
        QAction* item = file->addAction(QString(), this, [this, n] { RecentlyUsedClick(n); });
        item->setObjectName(QString("RF%1").arg(n));
        item->setVisible(false);
    }
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("Help1");
    Contents1 = help->addAction("&Contents", this, [] { ShowHelp(HelpId::Contents); });
    Contents1->setObjectName("Contents1");
    help->addSeparator();
    About1 = help->addAction("&About", this, [this] { About1Click(); });
    About1->setObjectName("About1");
}

void TMainForm::NotBuiltYet(const std::string& what)
{
    Messages().Show(MsgKind::Information, what + " is not part of this version of QUELM yet.");
}

// Tells the user as well as the caller, who then only has to return. Handlers test for a missing
// simulation first, so that the message appears only when the action could otherwise go ahead.
bool TMainForm::Busy()
{
    if (!running_) return false;
    Messages().Show(MsgKind::Information,
                    "A simulation is running. Wait for it to end or stop it with \"Halt Execution\" first.");
    return true;
}

// Brings the controls in line with SS and can be called at any time, also without a simulation.
// Both ways out must clear updating_, or the edit handlers would go on ignoring what the user
// types.
void TMainForm::UpdateScreen()
{
    updating_ = true;
    if (!SS) {
        SimNameEdit.clear();
        DescripEdit.clear();
        ZoomBox.setCurrentIndex(3);
        stack_->setCurrentWidget(Panel2);
        SalinityButton.setEnabled(false);
        SalAnalysis.setEnabled(false);
        ModifiedLabel.hide();
        setWindowTitle(NoSimCaption);
        updating_ = false;
        return;
    }
    stack_->setCurrentWidget(workArea_);
    // A factor that is not in the table matches nothing and leaves the box on its previous entry.
    for (std::size_t i = 0; i < ZoomFactors.size(); ++i)
        if (SS->InitZoomFactor == ZoomFactors[i]) ZoomBox.setCurrentIndex(static_cast<int>(i));
    // Unchanged text is not set again, because setText moves the cursor to the end of the box.
    if (SimNameEdit.text() != Q(SS->SimName)) SimNameEdit.setText(Q(SS->SimName));
    if (DescripEdit.text() != Q(SS->Descrip)) DescripEdit.setText(Q(SS->Descrip));
    ModifiedLabel.setVisible(SS->Changed);
    setWindowTitle(Q("QUELM v6.7 beta -- " + SS->FileN));
    std::string sal = SS->SalFileN;
    // For a name of blanks only, the search finds nothing and its result, the largest size value,
    // makes this erase everything. The next line then gets the same result plus one, which is 0,
    // and erases nothing more from the empty string.
    sal.erase(0, sal.find_first_not_of(" \t"));
    sal.erase(sal.find_last_not_of(" \t") + 1);
    // The flow editor needs at least one freshwater flow, and either no salinity file or one with
    // ".xls" in its name, which also covers ".xlsx". With a salinity file of another kind the
    // button stays disabled, while the analysis button next to it is enabled.
    SalinityButton.setEnabled(SS->NumFwFlows() >= 1 && (sal.empty() || Lower(sal).find(".xls") != std::string::npos));
    SalAnalysis.setEnabled(SS->NumFwFlows() >= 1 || !sal.empty() || SS->Init_SalStats);
    updating_ = false;
}

void TMainForm::SimNameEditChange(const QString& text)
{
    if (!SS || updating_) return;
    const std::string t = text.toStdString();
    // Compared before it is stored, so that setting the same text again does not mark the
    // simulation as changed.
    if (t != SS->SimName) SS->Changed = true;
    SS->SimName = t;
}

void TMainForm::DescripEditChange(const QString& text)
{
    if (!SS || updating_) return;
    const std::string t = text.toStdString();
    if (t != SS->Descrip) SS->Changed = true;
    SS->Descrip = t;
}

void TMainForm::ZoomBoxChange(int index)
{
    // A combo box reports index -1 when it has no current entry, so the range is tested before the
    // table is read.
    if (!SS || updating_ || index < 0 || index >= static_cast<int>(ZoomFactors.size())) return;
    SS->InitZoomFactor = ZoomFactors[static_cast<std::size_t>(index)];
}

// Returns true when the caller must give up its action. Yes saves and goes on only if the save
// succeeded, No goes on without saving, and any other answer stops. An unchanged simulation is
// passed without a question.
bool TMainForm::Check_Save_and_Cancel(const std::string& ActionGerund)
{
    if (!SS) return false;
    UpdateScreen();
    const std::string name = SS->FileN.empty() ? "current simulation" : fs::path(SS->FileN).filename().string();
    bool cancel = false;
    if (SS->Changed) {
        switch (Messages().Ask(MsgKind::Confirmation, "Save " + name + " before " + ActionGerund + "?",
                               MsgButtons::YesNoCancel, MsgAnswer::Cancel)) {
            case MsgAnswer::Yes:
                SaveSimClick();
                // SaveSimClick returns nothing; it leaves saveCancel_ true when the save failed or
                // the file chooser was cancelled, and the simulation must not be dropped then.
                cancel = saveCancel_;
                break;
            case MsgAnswer::No:
                cancel = false;
                break;
            default:
                cancel = true;
                break;
        }
    }
    UpdateScreen();
    return cancel;
}

// Reports a failed load itself and returns null. The callers have dropped the previous simulation
// by then, so a failure takes the window back to its cover page.
std::unique_ptr<TQUELM_Simulation> TMainForm::LoadFile(const std::string& FN)
{
    try {
        return TQUELM_Simulation::Load(FN);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return nullptr;
    }
}

void TMainForm::ReplaceSimulation(std::unique_ptr<TQUELM_Simulation> Sim)
{
    DropSimulation();
    SS = std::move(Sim);
}

void TMainForm::DropSimulation()
{
    // The map window may still show the simulation: it lets go first.
    if (GridForm && SS) GridForm->Release(*SS);
    SS.reset();
}

void TMainForm::NewButtonClick()
{
    if (Busy()) return;
    if (SS && Check_Save_and_Cancel("creating a new file")) return;
    // Asked before the old simulation is dropped, because the answer goes into the constructor of
    // the new one.
    const bool california =
        Messages().Ask(MsgKind::Confirmation,
                       "Use California Categories?  (As opposed to \"Classic\" QUELM Categories)", MsgButtons::YesNo,
                       MsgAnswer::No) == MsgAnswer::Yes;
    DropSimulation();
    SS = std::make_unique<TQUELM_Simulation>(california);
    UpdateScreen();
}

void TMainForm::LoadSimulationClick()
{
    if (Busy()) return;
    if (SS && Check_Save_and_Cancel("loading a new file")) return;
    OpenFileRequest request;
    request.Title = "Select QUELM6 File to Load";
    request.Filter = SimFilter;
    const auto chosen = Chooser().OpenFile(this, request);
    if (!chosen) return;
    DropSimulation();
    // The old simulation is released before the new one is read, so the two are never in memory
    // together. When the load fails SS is null, and the settings are written with the recent list
    // as it was.
    SS = LoadFile(*chosen);
    WriteIniFileData();
    UpdateScreen();
    if (SS) SS->NElevStats = 0;
}

void TMainForm::SaveSimClick()
{
    // Assumes failure until Save has returned, so an exception, a cancelled chooser or a missing
    // simulation all leave the flag true for Check_Save_and_Cancel.
    saveCancel_ = true;
    if (SS) {
        if (!SS->FileN.empty()) {
            try {
                SS->Save(SS->FileN);
                saveCancel_ = false;
                WriteIniFileData();
            } catch (const QuelmError& e) {
                ShowError(e.what());
            }
        } else {
            SaveAsClick();
        }
    }
    UpdateScreen();
}

void TMainForm::SaveAsClick()
{
    if (!SS) return;
    SaveFileRequest request;
    // Filter indexes count from 1; a simulation that came from a text file is offered the text
    // filter again.
    request.FilterIndex = LowerExtension(SS->FileN) == ".txt" ? 2 : 1;
    request.InitialDir = fs::path(SS->FileN).parent_path().string();
    saveCancel_ = true;
    request.Title = "Select QUELM6 File to Save";
    request.Filter = SimFilter;
    request.FileName = SS->FileN;
    const auto answer = Chooser().SaveFile(this, request);
    // A cancelled chooser leaves saveCancel_ true, which also stops a close or load that was
    // waiting for this save.
    if (!answer) return;
    std::string name = answer->FileName;
    const std::string ext = LowerExtension(name);
    // The two known extensions are kept in whatever case they were typed, so "marsh.TXT" stays.
    // Any other extension, or none, gives way to that of the chosen filter.
    if (ext != ".txt" && ext != ".quelm6") name = ReplaceExtension(name, answer->FilterIndex == 2 ? ".txt" : ".QUELM6");
    try {
        SS->Save(name);
        saveCancel_ = false;
        WriteIniFileData();
    } catch (const QuelmError& e) {
        ShowError(e.what());
    }
    UpdateScreen();
}

void TMainForm::Close1Click()
{
    if (!SS || Busy()) return;
    if (Check_Save_and_Cancel("closing")) return;
    DropSimulation();
    UpdateScreen();
}

void TMainForm::About1Click()
{
    if (ShowAbout) ShowAbout();
}

void TMainForm::ExecuteButtonClick()
{
    Large_Raster_Edit = false;
    if (!SS || Busy()) return;
    TQUELM_Simulation& sim = *SS;
    if (PrepareOptions) PrepareOptions(sim);

    // Set before the options window opens, so that Busy turns down other actions from that moment
    // on. RoadEnd clears it again, also when the options are cancelled.
    running_ = true;
    // The cell store belongs to the run now: closing a map window left open
    // by an earlier run must not free it under this one.
    if (GridForm) GridForm->DisposeWhenClosed = false;
    // Whatever happens below, the run state is left and the cell store freed
    // (when the map window still shows it, as that window closes).
    struct RoadEnd {
        TMainForm& form;
        TQUELM_Simulation& sim;
        ~RoadEnd()
        {
            // The cell store has one owner at a time. A visible map still draws from it, so the
            // freeing is handed to that window; otherwise it is done right here.
            if (form.GridForm && form.GridForm->isVisible())
                form.GridForm->DisposeWhenClosed = true;
            else
                sim.DisposeMem();
            ProgForm().Hide();
            form.setEnabled(true);
            form.running_ = false;
            form.UpdateScreen();
        }
    } roadEnd{*this, sim};

    bool run = true;
    try {
        run = EditOptions ? EditOptions(sim) : true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        run = false;
    }
    if (!run) return;

    // Read only after EditOptions has had the simulation, since the options may change which
    // analyses are asked for.
    const bool plainRun = !sim.RunUncertainty && !sim.RunSensitivity;
    // A run that fails before it creates its run record must not append to
    // the record of an earlier run.
    sim.RunRecordFileName.clear();
    setEnabled(false);
    if (GridForm) GridForm->GraphBox.setCurrentIndex(0);
    // Optional because there may be no map window. Declared after roadEnd and so destroyed before
    // it: the map display ends before the cell store is freed or handed over.
    std::optional<ScopedMapDisplay> mapDisplay;
    if (GridForm) mapDisplay.emplace(*GridForm, sim);
    try {
        // The run reads the rasters once, growing the store as it goes: no
        // counting pass first.
        if (plainRun) {
            RunSimulation(sim);
        } else {
            // The uncertainty and sensitivity analyses repeat the model through the host, which
            // gets the same run function as a plain run.
            QtAnalysisHost host(this, RunSimulation);
            RunSelectedAnalysis(sim, host);
        }
    } catch (const std::exception& e) {
        // A failure counts as a stop, so that the run record's closing line and the choice of
        // message below do not report a completed run.
        sim.UserStop = true;
        ShowError(e.what());
    }
    ProgForm().Cleanup();
    ProgForm().UncertStatusLabel.Visible = false;

    // An empty name means that the run created no record, so there is nothing to close. Analyses
    // do not get this closing line here.
    if (plainRun && !sim.RunRecordFileName.empty()) {
        sim.AppendRunRecord({"",
                             (sim.UserStop ? "USER STOP OR PROGRAM ERROR AT " : "Simulations Completed at ") +
                                 NowForRunRecord(),
                             "", " -----------------   END OF RUN RECORD LOG  ----------------------"});
    }
    if (sim.UserStop)
        sim.Display->Hide();
    else
        Messages().Show(MsgKind::Information, "Your simulations have been completed.");
}

void TMainForm::FileSetupClick()
{
    if (!SS || Busy()) return;
    // The editors are functions set from outside. One that was never set leads to a message in
    // place of the window.
    if (!EditFileInfo) return NotBuiltYet("The input file set-up window");
    // The set-up may change the grid that the cells of the last run were read
    // for: a map that still shows them closes first, freeing them.
    if (GridForm && GridForm->isVisible() && GridForm->SS == SS.get()) GridForm->close();
    EditFileInfo(*SS);
    UpdateScreen();
}

void TMainForm::SiteParmsClick()
{
    if (!SS || Busy()) return;
    if (!EditSubSites) return NotBuiltYet("The site parameter table");
    EditSubSites(*SS);
    UpdateScreen();
}

namespace {

// The analysis windows read the statistics of the grid as read: the run grid
// is made the read grid while they are open.
class ReadGridScale {
public:
    // Keeps the scale before changing it, and the destructor puts it back. An object whose
    // constructor throws is never destroyed, so a failing ScaleCalcs has to be answered here by
    // restoring the value by hand and passing the error on.
    explicit ReadGridScale(TQUELM_Simulation& Sim) : sim_(Sim), kept_(Sim.RescaleMap)
    {
        sim_.RescaleMap = 1;
        try {
            sim_.ScaleCalcs();
        } catch (...) {
            sim_.RescaleMap = kept_;
            throw;
        }
    }
    ~ReadGridScale() { sim_.RescaleMap = kept_; }
    // A copy would restore the scale a second time, at a moment of its own.
    ReadGridScale(const ReadGridScale&) = delete;
    ReadGridScale& operator=(const ReadGridScale&) = delete;

private:
    TQUELM_Simulation& sim_;
    int32_t kept_;
};

}  // namespace

void TMainForm::ElevationButtonClick()
{
    if (!SS || Busy()) return;
    if (!ElevationAnalysis) return NotBuiltYet("The elevation analysis window");
    try {
        // Declared inside the try block so that the kept scale is back before an error is shown
        // and before UpdateScreen runs.
        const ReadGridScale scale(*SS);
        Large_Raster_Edit = false;
        SS->Site.InitElevVars();
        ElevationAnalysis(*SS);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());
    }
    UpdateScreen();
}

void TMainForm::SalinityButtonClick()
{
    if (!SS || Busy()) return;
    // UpdateScreen disables the button in this case too; the test here covers calls that do not
    // come from the button.
    if (SS->NumFwFlows() <= 0) {
        Messages().Show(MsgKind::Error, "You must first define freshwater flows after loading the map");
        return;
    }
    if (!EditFWFlows) return NotBuiltYet("The freshwater flow editor");
    EditFWFlows(*SS);
    UpdateScreen();
}

void TMainForm::SalAnalysisClick()
{
    if (!SS || Busy()) return;
    // What is missing is said first; some of it still leaves a window to see.
    const SalinityCalibration check = SS->CalibrateSalinity();
    // An error and the permission to open are separate answers: the message may be followed by the
    // window, or it may be all the user gets. Without an error only the second test counts.
    if (!check.Error.empty()) Messages().Show(MsgKind::Error, check.Error);
    if (!check.OpenWindow) return;
    if (!SalinityAnalysis) return NotBuiltYet("The salinity analysis window");
    try {
        const ReadGridScale scale(*SS);
        SalinityAnalysis(*SS);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());
    }
    UpdateScreen();
}

void TMainForm::Button1Click()
{
    if (!SS) return;
    SaveFileRequest request;
    request.Title = "Select CSV to Save WKT results to ";
    request.Filter = "CSV files (*.CSV)|*.csv";
    request.InitialDir = fs::path(SS->FileN).parent_path().string();
    // The simulation's own name with the table's extension: never the
    // simulation file itself, which the table would overwrite.
    request.FileName = SS->FileN.empty() ? std::string() : ReplaceExtension(SS->FileN, ".csv");
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer) return;
    const std::string name = answer->FileName;
    // The proposed name differs from the simulation file, but the user can still pick or type that
    // file in the chooser, so the answer is tested as well.
    if (!SS->FileN.empty() && SameFile(name, SS->FileN)) {
        ShowError("The subsite geometry cannot be saved over the simulation file \"" + SS->FileN +
                  "\": choose another name.");
        return;
    }
    try {
        ExportSubsiteGeometry(SS->Site, name);
    } catch (const QuelmError& e) {
        ShowError(e.what());
        return;
    }
    // OK is the only button offered, so the answer carries nothing and is ignored.
    Messages().Ask(MsgKind::Confirmation, "Saved to " + name, MsgButtons::OK, MsgAnswer::OK);
    UpdateScreen();
}

void TMainForm::SetMapClick() { EditMapAttributes(false); }

void TMainForm::LargeRasterButtonClick() { EditMapAttributes(true); }

// Serves both map buttons. They differ in the large-raster switch and in the counting of cells,
// which a large raster skips.
void TMainForm::EditMapAttributes(bool LargeRaster)
{
    if (!SS || Busy()) return;
    TQUELM_Simulation& sim = *SS;
    // EditEnd frees the cell store when the edit is over, so a map window closed in the meantime
    // must not free it as well.
    if (GridForm) GridForm->DisposeWhenClosed = false;
    // The map is edited at the resolution of its rasters; the run grid, the
    // large-raster switch and the cell store are put back however it ends.
    struct EditEnd {
        TMainForm& form;
        TQUELM_Simulation& sim;
        int32_t rescale;
        ~EditEnd()
        {
            sim.DisposeMem();
            Large_Raster_Edit = false;
            sim.RescaleMap = rescale;
            ProgForm().Hide();
            // The scale is taken when editEnd is created, before the code below sets it to 1. The
            // simulation is back at its own scale by the time the screen is refreshed.
            form.UpdateScreen();
        }
    } editEnd{*this, sim, sim.RescaleMap};

    try {
        sim.CPUs = GetLogicalCpuCount();
        sim.RescaleMap = 1;
        sim.ScaleCalcs();
        Large_Raster_Edit = LargeRaster;
        // Cells are counted only when no count exists yet. If the counting reports false the edit
        // is given up, and editEnd still restores everything on this return.
        if (!LargeRaster && sim.NumMMEntries <= 0 && !sim.Count_MMEntries()) return;
        sim.IncludeDikes = true;
        // Set before the editor opens, so the user is asked about saving later even if nothing was
        // altered in the map.
        sim.Changed = true;
        // Lives inside the try block: the display ends before an error is shown and before editEnd
        // frees the cells it draws from.
        std::optional<ScopedMapDisplay> mapDisplay;
        if (GridForm) mapDisplay.emplace(*GridForm, sim);
        sim.SetMapAttributes();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TMainForm::AdoptSimulation(std::unique_ptr<TQUELM_Simulation> Sim)
{
    ReplaceSimulation(std::move(Sim));
    // A file still waiting from the start of the program would otherwise be loaded by FormShow and
    // replace the simulation just adopted.
    incomingfile.clear();
    WriteIniFileData();
    UpdateScreen();
}

void TMainForm::FormShow()
{
    // Cleared before the load and tested after it, so the unattended run below starts only when
    // loading has raised the flag.
    DRIVE_EXTERNALLY = false;
    if (incomingfile.empty()) return;
    // The name is taken and emptied in one step, so a second call finds nothing to load.
    const std::string fn = std::exchange(incomingfile, std::string());
    DropSimulation();
    SS = LoadFile(fn);
    if (SS && DRIVE_EXTERNALLY) {
        try {
            RunSelectedAnalysis(*SS, HeadlessAnalysisHost());
        } catch (const std::exception& e) {
            ShowError(e.what());
        }
        // Taken before the simulation is dropped: 1 for a stopped run, 0 otherwise. The timer's
        // function holds a copy, as SS is null by the time it runs.
        const int code = SS->UserStop ? 1 : 0;
        WriteIniFileData();  // with the file run at the top of the recent list, as the program's end does
        DropSimulation();
        // Posted rather than called, because QCoreApplication::exit has an effect only while the
        // event loop is running.
        QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
        return;
    }
    WriteIniFileData();
    UpdateScreen();
}

void TMainForm::showEvent(QShowEvent* event)
{
    // Placed before the window manager maps it, so that it never jumps.
    if (!shownOnce_) CentreOnScreen(*this);
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The load waits for the event loop, so the show event is finished first. shownOnce_ keeps a
    // later hide and show from centring the window or loading again.
    if (!incomingfile.empty()) QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The order spares the user a question about saving while a run is going on, when the window
    // cannot close anyway.
    if (Busy() || (SS && Check_Save_and_Cancel("quitting"))) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// Settings file and recent files

int TMainForm::LastVisibleRecent() const
{
    int k = 0;
    for (int n = 1; n <= NumRecentFiles; ++n)
        if (FileMenus[n - 1] && FileMenus[n - 1]->isVisible()) k = n;
    return k;
}

void TMainForm::SetRecentItem(int n, const std::string& FileName, bool Visible)
{
    // The name is kept even when no menu item was found for the slot; only the display is skipped
    // then.
    RecentFiles[n - 1] = FileName;
    QAction* item = FileMenus[n - 1];
    if (!item) return;
    item->setText(Visible ? Q(RecentCaption(n, FileName)) : QString());
    item->setVisible(Visible);
}

void TMainForm::ReadIniFileData()
{
    for (int n = 1; n <= NumRecentFiles; ++n)
        FileMenus[n - 1] = findChild<QAction*>(QString("RF%1").arg(n));
    QSettings ini(Q(iniFileName_), QSettings::IniFormat);
    for (int n = 1; n <= NumRecentFiles; ++n) {
        const std::string file = ini.value(QString("RecentFiles/File%1").arg(n)).toString().toStdString();
        // Each slot is judged by itself: an empty one is hidden and the reading goes on to the
        // next.
        SetRecentItem(n, file, !file.empty());
    }
    // The placement is read for its defaults' sake only: the window always
    // opens centred at its designed size.
    (void)ini.value("WindowState/Maximized", true);
    UpdateRecentlyUsed();
}

void TMainForm::UpdateRecentlyUsed()
{
    // A simulation never saved has no file to reopen.
    if (!SS || SS->FileN.empty()) return;
    const int k = LastVisibleRecent();
    // Already on top, so the items stay untouched. The test of k keeps an empty list from being
    // compared.
    if (k >= 1 && SameFileName(RecentFiles[0], SS->FileN)) return;
    // Only the visible part of the list is passed on. With a, b, c listed and c loaded the result
    // is c, a, b, and the loop below rewrites all slots and hides those beyond the end.
    const std::vector<std::string> files =
        WithRecentFileOnTop(std::vector<std::string>(RecentFiles.begin(), RecentFiles.begin() + k), SS->FileN);
    for (int n = 1; n <= NumRecentFiles; ++n) {
        const bool used = n <= static_cast<int>(files.size());
        SetRecentItem(n, used ? files[n - 1] : std::string(), used);
    }
    update();
}

// Puts the loaded file on top of the list before writing, so callers have to call this while SS
// still holds the simulation whose name should be remembered.
void TMainForm::WriteIniFileData()
{
    UpdateRecentlyUsed();
    const int k = LastVisibleRecent();
    WriteRecentFiles(iniFileName_, std::vector<std::string>(RecentFiles.begin(), RecentFiles.begin() + k));
    QSettings ini(Q(iniFileName_), QSettings::IniFormat);
    // For a maximized window fixed numbers are stored in place of its real position and size.
    const bool maximized = isMaximized();
    ini.setValue("WindowState/Maximized", maximized ? 1 : 0);
    ini.setValue("WindowState/Top", maximized ? 25 : y());
    ini.setValue("WindowState/Left", maximized ? 25 : x());
    ini.setValue("WindowState/Height", maximized ? 545 : height());
    ini.setValue("WindowState/Width", maximized ? 642 : width());
    ini.sync();
}

void TMainForm::RecentlyUsedClick(int n)
{
    if (n < 1 || n > NumRecentFiles || Busy()) return;
    if (SS && Check_Save_and_Cancel("Opening New Simulation")) return;
    // A copy, because the slot itself may be overwritten further down when the entry is removed.
    const std::string file = RecentFiles[n - 1];
    bool failed = false;
    // A missing file is noticed before the current simulation is dropped, which therefore stays
    // loaded. A file that exists but cannot be read costs the user the current simulation.
    if (!QFileInfo::exists(Q(file))) {
        ShowMessage("File Not Found: " + file);
        failed = true;
    } else {
        DropSimulation();
        SS = LoadFile(file);
        if (!SS) {
            ShowMessage("File not loaded successfully.");
            failed = true;
        }
    }
    if (failed) {
        // Removes the failed entry by moving the later ones up. With a, b, c and n = 2, slot 2
        // takes c from slot 3 and slot 3 takes the empty slot 4. Going upwards, each slot is read
        // before it is overwritten, and the last one is cleared after the loop.
        for (int m = n; m < NumRecentFiles; ++m) {
            const bool visible = FileMenus[m] && FileMenus[m]->isVisible();
            SetRecentItem(m, RecentFiles[m], visible);
        }
        SetRecentItem(NumRecentFiles, std::string(), false);
    }
    WriteIniFileData();
    UpdateScreen();
}

// Two or more files are refused as a whole rather than the first being picked. An empty list, as
// left by a drop without local files, only refreshes the screen.
void TMainForm::AcceptFiles(const QStringList& FileNames)
{
    if (Busy()) return;
    if (FileNames.size() >= 2) {
        Messages().Show(MsgKind::Information, "Only one file may be dragged to QUELM at one time.");
    } else if (FileNames.size() == 1) {
        if (!(SS && Check_Save_and_Cancel("loading a new file"))) {
            DropSimulation();
            SS = LoadFile(FileNames.front().toStdString());
        }
    }
    UpdateScreen();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->acceptProposedAction();
    // Loading may show message boxes: leave the drag-and-drop handler first.
    QTimer::singleShot(0, this, [this, files] { AcceptFiles(files); });
}

}  // namespace quelm

/*
 * Runs the modal window in which scenarios, years, maps, outputs and model options are chosen
 * before a run, editing the caller's simulation in place through LSS. EditOptions saves the
 * simulation to a memory stream, then shows the window; handlers write the controls into LSS, and
 * UpdateScreen writes LSS back into the controls with Updating set, so that this does not count as
 * an edit. Execute checks the settings before it accepts, the main menu button keeps the edits
 * without a run, and Cancel reloads the stream and copies the options back through
 * RestoreRunOptions. LSS is null again once EditOptions returns.
 */
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"
#include "shell/gis_form.h"
#include "shell/nys_slr_form.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/shared_routines.h"
#include "core/stream.h"
#include "core/uncertainty_setup.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "platform/qt/window_fit.h"
#include "shell/custom_slr_form.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

// CustomEditExit keeps this many rises from the typed list and warns once about the rest.
constexpr std::size_t MaxCustomSLR = 20;
constexpr int HelpContext = 1005;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// A list of years gives its commas plus 3, so "2050,2075,2100" has 2 commas and gives 5. Otherwise
// the whole steps between T0 and MaxYear are counted and 2 added: 2000 to 2100 by 25 gives 4 + 2 =
// 6, and by 30 it gives 3 + 2 = 5, since the division drops the remainder. The list itself is not
// checked here.
int32_t CountTimeSteps(bool RunSpecificYears, const std::string& YearsString, int32_t MaxYear, int32_t T0,
                       int32_t TimeStep)
{
    if (RunSpecificYears) return static_cast<int32_t>(std::count(YearsString.begin(), YearsString.end(), ',')) + 3;
    // Guards the division below against a step of 0, and a negative step would make no sensible
    // count.
    if (TimeStep < 1) throw QuelmError("The time step must be a whole number of years, 1 or more.");
    return (MaxYear - T0) / TimeStep + 2;
}

// Returns the text to show the user, or an empty string when nothing stands in the way. Under
// Custom SLR nothing is refused. Otherwise the parameter with IDNum 1 may not be in the set-up of
// an analysis that is switched on; a set-up whose analysis is off is not looked at.
std::string CustomSLRRefusal(const TQUELM_Simulation& SS, bool Uncertainty, bool Sensitivity)
{
    if (SS.RunCustomSLR) return {};
    // Generic, so that it serves both arrays; their elements only need to point to something with
    // an IDNum.
    auto scalesSLR = [](const auto& params) {
        return std::any_of(params.begin(), params.end(), [](const auto& p) { return p->IDNum == 1; });
    };
    const std::string start =
        "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 (multiplier)\" ";
    if (Uncertainty && scalesSLR(SS.UncertSetup->DistArray)) return start + "as an uncertainty distribution.";
    if (Sensitivity && scalesSLR(SS.UncertSetup->SensArray)) return start + "as a sensitivity parameter.";
    return {};
}

// Copies the options one by one instead of replacing To, so that everything not listed stays as it
// is in the running program. An option added to this window must be added here as well, or Cancel
// would leave the edit standing. From is not const because its uncertainty set-up is moved out of
// it.
void RestoreRunOptions(TQUELM_Simulation& From, TQUELM_Simulation& To)
{
    To.TimeStep = From.TimeStep;
    To.MaxYear = From.MaxYear;
    To.RunSpecificYears = From.RunSpecificYears;
    To.YearsString = From.YearsString;
    To.RunUncertainty = From.RunUncertainty;
    To.RunSensitivity = From.RunSensitivity;
    To.CustomSLRArray = From.CustomSLRArray;
    To.Fixed_Scenarios = From.Fixed_Scenarios;
    To.IPCC_Scenarios = From.IPCC_Scenarios;
    To.IPCC_Estimates = From.IPCC_Estimates;
    To.RunCustomSLR = From.RunCustomSLR;
    To.Prot_To_Run = From.Prot_To_Run;
    To.TimeSerSLRs = From.TimeSerSLRs;
    To.Make_Data_File = From.Make_Data_File;
    To.Display_Screen_Maps = From.Display_Screen_Maps;
    To.QA_Tools = From.QA_Tools;
    To.RunFirstYear = From.RunFirstYear;
    To.Maps_to_MSWord = From.Maps_to_MSWord;
    To.Maps_to_GIF = From.Maps_to_GIF;
    To.Complete_RunRec = From.Complete_RunRec;
    To.SalinityMaps = From.SalinityMaps;
    To.AccretionMaps = From.AccretionMaps;
    To.VornsMaps = From.VornsMaps;
    To.SAVMaps = From.SAVMaps;
    To.ConnectMaps = From.ConnectMaps;
    To.InundMaps = From.InundMaps;
    To.RoadInundMaps = From.RoadInundMaps;
    To.SaveGIS = From.SaveGIS;
    To.SaveROSArea = From.SaveROSArea;
    To.SaveElevsGIS = From.SaveElevsGIS;
    To.SaveSalinityGIS = From.SaveSalinityGIS;
    To.SaveInundGIS = From.SaveInundGIS;
    To.SaveElevGISMTL = From.SaveElevGISMTL;
    To.SaveBinaryGIS = From.SaveBinaryGIS;
    To.BatchMode = From.BatchMode;
    To.GISOptions = From.GISOptions;
    To.CheckConnectivity = From.CheckConnectivity;
    To.ConnectMinElev = From.ConnectMinElev;
    To.ConnectNearEight = From.ConnectNearEight;
    To.UseSoilSaturation = From.UseSoilSaturation;
    To.LoadBlankIfNoElev = From.LoadBlankIfNoElev;
    To.UseBruun = From.UseBruun;
    To.UseFloodForest = From.UseFloodForest;
    To.UseFloodDevDryLand = From.UseFloodDevDryLand;
    To.IncludeDikes = From.IncludeDikes;
    To.NumMMEntries = From.NumMMEntries;
    To.ROS_Resize = From.ROS_Resize;
    To.RescaleMap = From.RescaleMap;
    To.NTimeSteps = From.NTimeSteps;
    // The set-up window edits the set-up in place and leaves its Cancel to
    // this window. What the last runs left in it (their output names) is no
    // option and stays.
    From.UncertSetup->CSV_Path = To.UncertSetup->CSV_Path;
    From.UncertSetup->XLS_Path = To.UncertSetup->XLS_Path;
    To.UncertSetup = std::move(From.UncertSetup);
    // The move left From without a set-up; a fresh one keeps its pointer from being null for as
    // long as From lives.
    From.UncertSetup = std::make_unique<TQUELM_Uncertainty>();
    // The set-up came from From, so it is tied to To's own UncertModel, which lives on after
    // EditOptions drops the reloaded simulation.
    To.UncertSetup->Bind(&To.UncertModel);
}

// The flags leave out the close button, in line with closeEvent and keyPressEvent, which keep the
// window from ending other than through its own buttons.
TExecuteOptionForm::TExecuteOptionForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint)
{
    setObjectName("ExecuteOptionForm");
    setWindowTitle("QUELM Execution Options");
    setModal(true);
    BuildControls();
}

TExecuteOptionForm::~TExecuteOptionForm() = default;

// The order is that of IPCC_Scenarios: UpdateScreen and StoreBoxes pair box i with entry i, so
// swapping two boxes here would run the wrong scenarios.
std::vector<QCheckBox*> TExecuteOptionForm::IPCCBoxes() { return {&A1B, &A1T, &A1F1, &A2, &B1, &B2}; }

void TExecuteOptionForm::BuildControls()
{
    // Check boxes made here share one handler, A1BClick, which gets the box as its sender. The
    // signal clicked is not sent by setChecked, so UpdateScreen can set the boxes without calling
    // the handler.
    auto box = [this](QCheckBox& b, const char* name, const char* text) {
        b.setObjectName(name);
        b.setText(text);
        connect(&b, &QCheckBox::clicked, this, [this, &b] { A1BClick(&b); });
    };
    auto radio = [](QRadioButton& b, const char* name, const char* text) {
        b.setObjectName(name);
        b.setText(text);
    };
    // With autoDefault off, pressing Enter in an edit box finishes that edit and does not press a
    // button such as Execute.
    auto button = [](QPushButton& b, const char* name, const char* text) {
        b.setObjectName(name);
        b.setText(text);
        b.setAutoDefault(false);
    };
    auto named = [](QWidget& w, const char* name) { w.setObjectName(name); };

    box(A1B, "A1B", "A1B");
    box(A1T, "A1T", "A1T");
    box(A1F1, "A1F1", "A1F1");
    box(A2, "A2", "A2");
    box(B1, "B1", "B1");
    box(B2, "B2", "B2");
    box(Min, "Min", "Min");
    box(Mean, "Mean", "Mean");
    box(Max, "Max", "Max");
    box(fix1, "fix1", "1 meter");
    box(fix15, "fix15", "1.5 meters");
    box(fix2, "fix2", "2 meters");
    box(CustomMeters, "CustomMeters", "Custom");
    named(CustomEdit, "CustomEdit");
    button(CustomButton, "CustomButton", "NYS/ESVA SLR Scenarios");
    button(CustomSLR, "CustomSLR", "Custom SLR Time Series");
    named(CustomSLRLabel, "CustomSLRLabel");
    box(DontProtectBox, "DontProtectBox", "  Don't Protect");
    box(ProtectDevBox, "ProtectDevBox", "  Protect Developed Dry Land");
    box(ProtectAllBox, "ProtectAllBox", "  Protect All Dry Land");
    named(TimeStepLabel, "TimeStepLabel");
    TimeStepLabel.setText("Time Step (years)");
    // TimeStepEditExit tells its two edit boxes apart by the first letter of this name, T or L, so
    // renaming either one can break it.
    named(TimeStepEdit, "TimeStepEdit");
    named(LastYearLabel, "LastYearLabel");
    LastYearLabel.setText("Last Year of Simulation");
    named(LastYearEdit, "LastYearEdit");
    box(RunSpecificYearsBox, "RunSpecificYearsBox", " Run Model for Specific Years");
    named(SpecificYearsEdit, "SpecificYearsEdit");
    named(SpecificYearsLabel, "SpecificYearsLabel");
    SpecificYearsLabel.setText("e.g. 2050,2075,2100");
    radio(displaymaps, "displaymaps", " Display Maps on screen");
    radio(NoMaps, "NoMaps", " No Maps (Quicker Execution)");
    box(QABox, "QABox", "Pause with Examination Tools");
    box(AutoPasteMaps, "AutoPasteMaps", "Automatically Paste Maps to Word");
    box(SaveToGIF, "SaveToGIF", "Save Maps to GIF Files");
    named(ROSResize, "ROSResize");
    // Stored as index + 1: "0.25 x Output" is 1 and "1x Output" is 3. UpdateScreen takes the 1 off
    // again, so items can only be added at the end without changing the meaning of saved values.
    ROSResize.addItems({"0.25 x Output", "0.50 x Output", "1x Output", "2x Output", "3x Output", "4x Output"});
    button(ExtraMapsOptButton, "ExtraMapsOptButton", "Extra maps to save");
    box(DikeBox, "DikeBox", "Include Dikes");
    box(SoilSatBox, "SoilSatBox", "Use Soil Saturation");
    box(NoDataBlanksBox, "NoDataBlanksBox", "No-Data Elevs Loaded as Blanks");
    box(UseBruunBox, "UseBruunBox", "Use Bruun Rule for \"Ocean Beach\" Erosion");
    box(ConnectivityBox, "ConnectivityBox", "Use Connectivity Algorithm");
    named(MinElevConnectBOx, "MinElevConnectBOx");
    // Here and in the neighbour list below the bare index is stored: 0 for the first item, 1 for
    // the second.
    MinElevConnectBOx.addItems({"Average cell elevation", "Minimum cell elevation"});
    named(EightNearConnectBox, "EightNearConnectBox");
    EightNearConnectBox.addItems({"4 nearest neighbors", "8 nearest neighbors"});
    box(UseFloodDevDryLandBox, "UseFloodDevDryLandBox", " Flooded Developed Dry Land");
    box(UseFloodForestBox, "UseFloodForestBox", " Flooded Forest");
    radio(SaveTabular, "SaveTabular", "Save Tabular Data Only");
    radio(SaveGIS, "SaveGIS", "Save Output for GIS");
    button(GISOptions, "GISOptions", "GIS File Options");
    box(RunRecordBox, "RunRecordBox", " Save Comprehensive Run Record File");
    named(Label8, "Label8");
    Label8.setText("Area to Save (Tabular and/or GIS)");
    radio(SaveAllArea, "SaveAllArea", "Save entire study area");
    radio(SaveROSArea, "SaveROSArea", "Save only ROS area");
    box(RunLHCheckBox, "RunLHCheckBox", "Run Latin-Hypercube Analysis");
    box(RunSensBox, "RunSensBox", "Run Sensitivity Analysis");
    button(UncertaintySetupButton, "UncertaintySetupButton", "Uncertainty / Sensitivity Setup");
    named(CellSizeBox, "CellSizeBox");
    // CellSizeBoxChange stores index + 1, so RescaleMap is the factor named in the item.
    CellSizeBox.addItems({"1x Cell Size", "2x Cell Size (400% faster)", "3x Cell Size (900% faster)"});
    button(ExecuteButton, "ExecuteButton", "&Execute");
    button(SaveButton, "SaveButton", "Save simulation");
    button(Button1, "Button1", "Return to Main Menu");
    button(CancelButton, "CancelButton", "Cancel");
    button(HelpButton, "HelpButton", "?");
    HelpButton.setToolTip("Context Sensitive Help");

    // Radio pairs live in their own groups so that each pair excludes only itself.
    auto pair = [](QRadioButton& a, QRadioButton& b, const char* title) {
        // The box has no parent yet; it gets one when the caller puts it into a layout. Callers
        // can add further widgets through layout().
        auto* g = new QGroupBox(title);
        auto* l = new QVBoxLayout(g);
        l->addWidget(&a);
        l->addWidget(&b);
        return g;
    };

    auto* slr = new QGroupBox("SLR scenarios to Run");
    auto* sl = new QGridLayout(slr);
    sl->addWidget(new QLabel("IPCC 2001"), 0, 0);
    int r = 1;
    for (QCheckBox* b : IPCCBoxes()) sl->addWidget(b, r++, 0);
    sl->addWidget(new QLabel("Estimates"), 0, 1);
    sl->addWidget(&Min, 1, 1);
    sl->addWidget(&Mean, 2, 1);
    sl->addWidget(&Max, 3, 1);
    sl->addWidget(new QLabel("Fixed Rise by 2100 (base year 1990)"), 0, 2);
    sl->addWidget(&fix1, 1, 2);
    sl->addWidget(&fix15, 2, 2);
    sl->addWidget(&fix2, 3, 2);
    sl->addWidget(&CustomMeters, 4, 2);
    sl->addWidget(&CustomEdit, 5, 2);
    sl->addWidget(new QLabel("m  by 2100"), 5, 3);
    sl->addWidget(new QLabel("One or more levels e.g. 0.5, 1.4, 1.8"), 6, 2, 1, 2);
    sl->addWidget(&CustomButton, 7, 0, 1, 2);
    sl->addWidget(&CustomSLR, 7, 2);
    sl->addWidget(&CustomSLRLabel, 7, 3);

    auto* prot = new QGroupBox("Protection Scenarios to Run");
    auto* pl = new QVBoxLayout(prot);
    pl->addWidget(&DontProtectBox);
    pl->addWidget(&ProtectDevBox);
    pl->addWidget(&ProtectAllBox);

    auto* years = new QGroupBox;
    auto* yl = new QGridLayout(years);
    yl->addWidget(&TimeStepLabel, 0, 0);
    yl->addWidget(&TimeStepEdit, 0, 1);
    yl->addWidget(&LastYearLabel, 1, 0);
    yl->addWidget(&LastYearEdit, 1, 1);
    yl->addWidget(&RunSpecificYearsBox, 2, 0, 1, 2);
    yl->addWidget(&SpecificYearsEdit, 3, 0, 1, 2);
    yl->addWidget(&SpecificYearsLabel, 4, 0, 1, 2);
    yl->setRowStretch(5, 1);

    auto* maps = new QGroupBox;
    auto* ml = new QVBoxLayout(maps);
    ml->addWidget(pair(displaymaps, NoMaps, ""));
    for (QWidget* w : {static_cast<QWidget*>(&QABox), static_cast<QWidget*>(&AutoPasteMaps),
                       static_cast<QWidget*>(&SaveToGIF), static_cast<QWidget*>(&ROSResize),
                       static_cast<QWidget*>(&ExtraMapsOptButton)})
        ml->addWidget(w);

    auto* model = new QGroupBox;
    auto* mo = new QVBoxLayout(model);
    for (QWidget* w : {static_cast<QWidget*>(&DikeBox), static_cast<QWidget*>(&SoilSatBox),
                       static_cast<QWidget*>(&NoDataBlanksBox), static_cast<QWidget*>(&UseBruunBox),
                       static_cast<QWidget*>(&ConnectivityBox), static_cast<QWidget*>(&MinElevConnectBOx),
                       static_cast<QWidget*>(&EightNearConnectBox)})
        mo->addWidget(w);
    auto* covers = new QGroupBox("Optional Land Covers");
    auto* cl = new QVBoxLayout(covers);
    cl->addWidget(&UseFloodDevDryLandBox);
    cl->addWidget(&UseFloodForestBox);
    mo->addWidget(covers);

    auto* data = pair(SaveTabular, SaveGIS, "Data to Save");
    data->layout()->addWidget(&GISOptions);
    data->layout()->addWidget(&RunRecordBox);
    auto* area = pair(SaveAllArea, SaveROSArea, "");
    area->layout()->addWidget(&Label8);

    auto* analysis = new QGroupBox;
    auto* al = new QVBoxLayout(analysis);
    for (QWidget* w : {static_cast<QWidget*>(&RunLHCheckBox), static_cast<QWidget*>(&RunSensBox),
                       static_cast<QWidget*>(&UncertaintySetupButton), static_cast<QWidget*>(&CellSizeBox)})
        al->addWidget(w);

    // Scenarios, years, maps and outputs on the left; protection, model
    // options and the analyses on the right. On a screen too small for them
    // all, the options scroll and the buttons stay in view.
    auto* options = new QWidget;
    options->setObjectName("OptionsPage");
    auto* grid = new QGridLayout(options);
    grid->addWidget(slr, 0, 0, 1, 2);
    grid->addWidget(years, 1, 0);
    grid->addWidget(maps, 1, 1);
    grid->addWidget(data, 2, 0);
    grid->addWidget(area, 2, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(prot);
    right->addWidget(model);
    right->addWidget(analysis);
    right->addStretch();
    grid->addLayout(right, 0, 2, 3, 1);
    // The empty row below the groups takes the spare height, so the groups stay together at the
    // top.
    grid->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&HelpButton);
    buttons->addStretch();
    for (QPushButton* b : {&SaveButton, &Button1, &CancelButton, &ExecuteButton}) buttons->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    auto* page = new ScrollingPage(options);
    page->setObjectName("OptionsScroll");
    outer->addWidget(page, 1);
    outer->addLayout(buttons);

    // Both buttons of a pair get the same store function, which reads one of them. That works
    // because the pair has already switched when clicked arrives: a click on NoMaps has unticked
    // displaymaps, so false is stored. The function is captured by value since it must outlive
    // BuildControls.
    auto radioClick = [this](QRadioButton& b, std::function<void()> store) {
        connect(&b, &QRadioButton::clicked, this, [this, store] {
            if (Updating || !LSS) return;
            store();
            Edited();
            UpdateScreen();
        });
    };
    for (QRadioButton* b : {&displaymaps, &NoMaps})
        radioClick(*b, [this] { LSS->Display_Screen_Maps = displaymaps.isChecked(); });
    for (QRadioButton* b : {&SaveTabular, &SaveGIS}) radioClick(*b, [this] { LSS->SaveGIS = SaveGIS.isChecked(); });
    for (QRadioButton* b : {&SaveAllArea, &SaveROSArea})
        radioClick(*b, [this] { LSS->SaveROSArea = SaveROSArea.isChecked(); });

    // A list box stores its item index (plus Offset) into Field.
    auto listBox = [this](QComboBox& box, int32_t TQUELM_Simulation::*Field, int32_t Offset) {
        // This signal also comes when the program sets the index, so the Updating test is what
        // keeps UpdateScreen from counting as an edit. Index -1, no selection, is passed over, and
        // choosing the value already stored changes nothing.
        connect(&box, &QComboBox::currentIndexChanged, this, [this, Field, Offset](int i) {
            if (Updating || !LSS || i < 0 || LSS->*Field == i + Offset) return;
            LSS->*Field = i + Offset;
            Edited();
        });
    };
    listBox(ROSResize, &TQUELM_Simulation::ROS_Resize, 1);
    listBox(MinElevConnectBOx, &TQUELM_Simulation::ConnectMinElev, 0);
    listBox(EightNearConnectBox, &TQUELM_Simulation::ConnectNearEight, 0);
    // Not done through listBox, because a new cell size must also clear data held for the old one.
    connect(&CellSizeBox, &QComboBox::currentIndexChanged, this, [this](int i) { CellSizeBoxChange(i); });
    connect(&CustomEdit, &QLineEdit::editingFinished, this, [this] { CustomEditExit(); });
    connect(&TimeStepEdit, &QLineEdit::editingFinished, this, [this] { TimeStepEditExit(&TimeStepEdit); });
    connect(&LastYearEdit, &QLineEdit::editingFinished, this, [this] { TimeStepEditExit(&LastYearEdit); });
    connect(&SpecificYearsEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { SpecificYearsEdit.setToolTip(t); });
    // The text is stored as typed, without a check; ExecuteButtonClick judges it, and only when
    // the run is for specific years.
    connect(&SpecificYearsEdit, &QLineEdit::editingFinished, this, [this] {
        if (Updating || !LSS) return;
        const std::string years = SpecificYearsEdit.text().toStdString();
        if (years == LSS->YearsString) return;
        LSS->YearsString = years;
        Edited();
    });

    connect(&CustomButton, &QPushButton::clicked, this, [this] { CustomButtonClick(); });
    connect(&ExtraMapsOptButton, &QPushButton::clicked, this, [this] { ExtraMapsOptButtonClick(); });
    connect(&CustomSLR, &QPushButton::clicked, this, [this] {
        if (!LSS) return;
        // The window gets the simulation's own list of time series; the UpdateScreen after it
        // renews the count of those selected to run.
        CustomSLRForm().EditCustomSLRs(LSS->TimeSerSLRs);
        UpdateScreen();
    });
    connect(&GISOptions, &QPushButton::clicked, this, [this] {
        if (!LSS) return;
        TGISForm form(this);
        if (form.Edit(*LSS)) LSS->Changed = true;
        UpdateScreen();
    });
    connect(&UncertaintySetupButton, &QPushButton::clicked, this, [this] { UncertaintySetupButtonClick(); });

    connect(&ExecuteButton, &QPushButton::clicked, this, [this] { ExecuteButtonClick(); });
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    // A third result beside Accepted and Rejected: EditOptions then keeps the edits but reports
    // that no run is wanted.
    connect(&Button1, &QPushButton::clicked, this, [this] { done(ReturnToMainMenu); });
    connect(&CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext); });
}

// EditUncertSetup is a hook that the program sets; without it the user only gets a message. It
// changes the set-up in place and is told whether the sensitivity box is ticked. Its own result
// only says whether something was edited; undoing is left to this window's Cancel.
void TExecuteOptionForm::UncertaintySetupButtonClick()
{
    if (!LSS) return;
    if (!EditUncertSetup) {
        Messages().Show(MsgKind::Information,
                        "The Uncertainty / Sensitivity Setup window is not part of this version of QUELM yet.");
        return;
    }
    if (EditUncertSetup(*LSS, RunSensBox.isChecked())) Edited();
    UpdateScreen();
}

void TExecuteOptionForm::PrepareForRun(TQUELM_Simulation& SS)
{
    // Without the classic dike model, or with road infrastructure in the site, connectivity is
    // forced on and the box is locked.
    if (!SS.ClassicDike || SS.NRoadInf() > 0) {
        ConnectivityBox.setChecked(true);
        ConnectivityBox.setEnabled(false);
        // The field must be set along with the box: setChecked does not run A1BClick, and
        // UpdateScreen would load the old value back into the box.
        SS.CheckConnectivity = true;
    } else {
        ConnectivityBox.setEnabled(true);
    }
    SaveAllArea.setEnabled(true);
    SaveROSArea.setEnabled(true);
    Label8.setEnabled(true);
    const bool anyIPCC = std::any_of(SS.IPCC_Scenarios.begin(), SS.IPCC_Scenarios.end(), [](bool b) { return b; });
    // The estimates only count together with an IPCC scenario. UpdateScreen does not set this
    // state; it is set here, and by A1BClick after each click.
    for (QCheckBox* b : {&Min, &Mean, &Max}) b->setEnabled(anyIPCC);
}

// Returns true only when Execute accepted the settings. SS must stay alive throughout, as the
// handlers work on it directly through LSS. The saved stream is a copy of the simulation at
// opening, so Cancel goes back to that state even if the simulation was saved to file in between.
bool TExecuteOptionForm::EditOptions(TQUELM_Simulation& SS)
{
    LSS = &SS;
    // RestoreRunOptions copies neither the changed mark nor the file name, so both are kept aside
    // for Cancel.
    const bool changedBefore = SS.Changed;
    const std::string fileBefore = SS.FileN;
    SaveStream = std::make_unique<TMemoryStream>();
    {
        ItemStreamScope scope(*SaveStream);
        SS.Save(SaveStream.get());
    }
    // The window object may be used again, and a save in an earlier session can have left the
    // button off.
    CancelButton.setEnabled(true);
    UpdateScreen();
    // Fitted on the first opening only; later ones leave the window's size alone.
    if (!fitted_) {
        fitted_ = true;
        FitToScreen(*this);
    }
    const int result = exec();
    bool run = false;
    if (result == QDialog::Accepted) {
        // Marked as changed even if no option was touched; the same holds for the return to the
        // main menu.
        SS.Changed = true;
        run = true;
    } else if (result == ReturnToMainMenu) {
        SS.Changed = true;
    } else {
        try {
            // Saving left the position at the end of the stream, so reading has to start again
            // from the beginning.
            SaveStream->Seek(0, SeekOrigin::Beginning);
            ItemStreamScope scope(*SaveStream);
            // Loaded into a separate simulation first. If loading throws, SS has not been half
            // overwritten, and the user sees the message.
            auto restored = TQUELM_Simulation::Load(SaveStream.get());
            RestoreRunOptions(*restored, SS);
        } catch (const std::exception& e) {
            Messages().Show(MsgKind::Error, e.what());
        }
        SS.FileN = fileBefore;
        SS.Changed = changedBefore;
    }
    SaveStream.reset();
    // From here on the handlers do nothing, so a late signal cannot reach a simulation that may be
    // gone.
    LSS = nullptr;
    return run;
}

void TExecuteOptionForm::UpdateScreen()
{
    if (!LSS) return;
    TQUELM_Simulation& s = *LSS;
    // Keeps the handlers quiet while the controls are set. Without it a value outside its list
    // would be overwritten: a RescaleMap of 5 is shown as index 2, and CellSizeBoxChange would
    // then store 3 and clear the arrays.
    Updating = true;
    const auto ipcc = IPCCBoxes();
    for (std::size_t i = 0; i < ipcc.size(); ++i) ipcc[i]->setChecked(s.IPCC_Scenarios[i]);
    Min.setChecked(s.IPCC_Estimates[0]);
    Mean.setChecked(s.IPCC_Estimates[1]);
    Max.setChecked(s.IPCC_Estimates[2]);
    fix1.setChecked(s.Fixed_Scenarios[0]);
    fix15.setChecked(s.Fixed_Scenarios[1]);
    fix2.setChecked(s.Fixed_Scenarios[2]);
    CustomMeters.setChecked(s.RunCustomSLR);
    DontProtectBox.setChecked(s.Prot_To_Run[0]);
    ProtectDevBox.setChecked(s.Prot_To_Run[1]);
    ProtectAllBox.setChecked(s.Prot_To_Run[2]);
    RunSpecificYearsBox.setChecked(s.RunSpecificYears);
    displaymaps.setChecked(s.Display_Screen_Maps);
    // Both buttons of a pair are set because Qt ignores setChecked(false) on the checked button of
    // an exclusive pair; only checking the other one switches it.
    NoMaps.setChecked(!s.Display_Screen_Maps);
    QABox.setChecked(s.QA_Tools);
    AutoPasteMaps.setChecked(s.Maps_to_MSWord);
    SaveToGIF.setChecked(s.Maps_to_GIF);
    // Clamped for display only: 3 selects index 2, "1x Output", while 0 or 9 shows the nearest
    // item and leaves the stored value as it is.
    ROSResize.setCurrentIndex(std::clamp(s.ROS_Resize - 1, 0, ROSResize.count() - 1));
    // The size matters only with output sites, so the list is hidden when there is neither a
    // raster file for them nor a site drawn by hand.
    ROSResize.setVisible(!Trim(s.ROSFileN).empty() || s.Site.NOutputSites() > 0);
    DikeBox.setChecked(s.IncludeDikes);
    SoilSatBox.setChecked(s.UseSoilSaturation);
    NoDataBlanksBox.setChecked(s.LoadBlankIfNoElev);
    UseBruunBox.setChecked(s.UseBruun);
    ConnectivityBox.setChecked(s.CheckConnectivity);
    MinElevConnectBOx.setCurrentIndex(std::clamp(s.ConnectMinElev, 0, 1));
    EightNearConnectBox.setCurrentIndex(std::clamp(s.ConnectNearEight, 0, 1));
    UseFloodDevDryLandBox.setChecked(s.UseFloodDevDryLand);
    UseFloodForestBox.setChecked(s.UseFloodForest);
    SaveGIS.setChecked(s.SaveGIS);
    SaveTabular.setChecked(!s.SaveGIS);
    RunRecordBox.setChecked(s.Complete_RunRec);
    SaveROSArea.setChecked(s.SaveROSArea);
    SaveAllArea.setChecked(!s.SaveROSArea);
    RunLHCheckBox.setChecked(s.RunUncertainty);
    RunSensBox.setChecked(s.RunSensitivity);
    CellSizeBox.setCurrentIndex(std::clamp(s.RescaleMap - 1, 0, CellSizeBox.count() - 1));

    const QLocale locale;
    QStringList custom;
    // Fifteen significant digits show 1.4 as 1.4; more would bring out the rounding of the binary
    // number.
    for (double v : s.CustomSLRArray) custom << locale.toString(v, 'g', 15);
    CustomEdit.setText(custom.join(", "));

    for (QWidget* w : {static_cast<QWidget*>(&QABox), static_cast<QWidget*>(&AutoPasteMaps),
                       static_cast<QWidget*>(&SaveToGIF), static_cast<QWidget*>(&ExtraMapsOptButton)})
        w->setEnabled(s.Display_Screen_Maps);
    TimeStepEdit.setText(QString::number(s.TimeStep));
    LastYearEdit.setText(QString::number(s.MaxYear));
    SpecificYearsEdit.setText(Q(s.YearsString));
    Updating = false;
    SpecificYearsEdit.setEnabled(s.RunSpecificYears);
    TimeStepLabel.setEnabled(!s.RunSpecificYears);
    TimeStepEdit.setEnabled(!s.RunSpecificYears);
    LastYearLabel.setEnabled(true);
    LastYearEdit.setEnabled(true);
    // Uncertainty comes first should both be set; A1BClick sees to it that ticking one clears the
    // other.
    ExecuteButton.setText(RunLHCheckBox.isChecked() ? "Run &Uncertainty"
                          : RunSensBox.isChecked()  ? "Run &Sensitivity"
                                                    : "&Execute");
    const auto running = std::count_if(s.TimeSerSLRs.begin(), s.TimeSerSLRs.end(),
                                       [](const TTimeSerSLR& t) { return t.RunNow; });
    CustomSLRLabel.setText(running == 0 ? QString("(none selected to run)")
                                        : QString("(%1 selected to run)").arg(running));
}

// The reverse of the check box part of UpdateScreen, so a new check box needs a line in both. It
// stores the whole set on each click, which means the boxes must match LSS beforehand. Radio
// buttons, lists and edit boxes are stored by their own handlers. LSS must not be null.
void TExecuteOptionForm::StoreBoxes()
{
    TQUELM_Simulation& s = *LSS;
    const auto ipcc = IPCCBoxes();
    for (std::size_t i = 0; i < ipcc.size(); ++i) s.IPCC_Scenarios[i] = ipcc[i]->isChecked();
    s.IPCC_Estimates = {Min.isChecked(), Mean.isChecked(), Max.isChecked()};
    s.Fixed_Scenarios[0] = fix1.isChecked();
    s.Fixed_Scenarios[1] = fix15.isChecked();
    s.Fixed_Scenarios[2] = fix2.isChecked();
    s.RunCustomSLR = CustomMeters.isChecked();
    s.Prot_To_Run = {DontProtectBox.isChecked(), ProtectDevBox.isChecked(), ProtectAllBox.isChecked()};
    s.RunSpecificYears = RunSpecificYearsBox.isChecked();
    s.QA_Tools = QABox.isChecked();
    s.Maps_to_MSWord = AutoPasteMaps.isChecked();
    s.Maps_to_GIF = SaveToGIF.isChecked();
    s.IncludeDikes = DikeBox.isChecked();
    s.UseSoilSaturation = SoilSatBox.isChecked();
    s.LoadBlankIfNoElev = NoDataBlanksBox.isChecked();
    s.UseBruun = UseBruunBox.isChecked();
    s.CheckConnectivity = ConnectivityBox.isChecked();
    s.UseFloodDevDryLand = UseFloodDevDryLandBox.isChecked();
    s.UseFloodForest = UseFloodForestBox.isChecked();
    s.Complete_RunRec = RunRecordBox.isChecked();
    s.RunUncertainty = RunLHCheckBox.isChecked();
    s.RunSensitivity = RunSensBox.isChecked();
    // No control of this window switches the first year off, so it is put back on with each click.
    s.RunFirstYear = true;
}

// Sender is the box that was clicked. With a null Sender the boxes are stored, but it does not
// count as an edit and the screen is not redrawn.
void TExecuteOptionForm::A1BClick(QObject* Sender)
{
    if (Updating || !LSS) return;
    const auto ipcc = IPCCBoxes();
    const bool any = std::any_of(ipcc.begin(), ipcc.end(), [](QCheckBox* b) { return b->isChecked(); });
    for (QCheckBox* b : {&Min, &Mean, &Max}) b->setEnabled(any);
    StoreBoxes();
    // The two analyses exclude each other and the box ticked last wins. With uncertainty on,
    // ticking sensitivity makes StoreBoxes store both as true; this line clears RunUncertainty,
    // and UpdateScreen below unticks its box. It must therefore come after StoreBoxes.
    if (Sender == &RunSensBox && RunSensBox.isChecked()) LSS->RunUncertainty = false;
    if (Sender == &RunLHCheckBox && RunLHCheckBox.isChecked()) LSS->RunSensitivity = false;
    if (!Sender) return;
    // These three boxes change other controls, such as the years edit or the caption of the
    // Execute button; the rest need no redraw.
    if (Sender == &RunSpecificYearsBox || Sender == &RunLHCheckBox || Sender == &RunSensBox) UpdateScreen();
    Edited();
}

// Makes Cancel available again after SaveButtonClick turned it off. It does not mark the
// simulation as changed; EditOptions does that when the window ends.
void TExecuteOptionForm::Edited() { CancelButton.setEnabled(true); }

// Lets another window tick a box as the user would. Since setChecked sends no clicked signal, the
// handler is called by hand; a box already ticked is left alone, so no edit is noted.
void TExecuteOptionForm::CheckAsClicked(QCheckBox& Box)
{
    if (Box.isChecked()) return;
    Box.setChecked(true);
    A1BClick(&Box);
}

// Only the addresses are kept, so both windows must live as long as their buttons can be used.
// Each is also given this form to work with.
void TExecuteOptionForm::BindScenarioWindows(TNYSSLRForm& NYS, TExtraMapsForm& ExtraMaps)
{
    NYSSLRForm = &NYS;
    ExtraMapsForm = &ExtraMaps;
    NYS.Bind(*this);
    ExtraMaps.Bind(*this);
}

namespace {

// Shows one of the windows that edit the simulation directly, holding it
// only while the window is open.
template <class Window>
void ShowOn(Window* window, TQUELM_Simulation* sim)
{
    if (!window || !sim) return;
    window->ESS = sim;
    window->UpdateScreen();
    window->exec();
    window->ESS = nullptr;
}

}  // namespace

void TExecuteOptionForm::CustomButtonClick()
{
    ShowOn(NYSSLRForm, LSS);
    // The window may have changed fields that are shown here, so the controls are loaded again.
    UpdateScreen();
}

void TExecuteOptionForm::ExtraMapsOptButtonClick()
{
    ShowOn(ExtraMapsForm, LSS);
    UpdateScreen();
}

// Reads the list item by item and stores what it could read. "0.5, x, 1.8" warns about x and keeps
// 0.5 and 1.8. A blank item ends the reading, so an empty box gives an empty list.
void TExecuteOptionForm::CustomEditExit()
{
    if (Updating || !LSS) return;
    const QLocale locale;
    std::string text = CustomEdit.text().toStdString();
    std::vector<double> values;
    bool tooMany = false;
    while (true) {
        const auto comma = text.find(',');
        // For the last item comma is npos, and substr then takes the rest of the text.
        const std::string item = Trim(text.substr(0, comma));
        if (item.empty()) break;
        bool ok = false;
        const double v = locale.toDouble(Q(item), &ok);
        if (ok && std::isfinite(v)) {
            if (values.size() < MaxCustomSLR)
                values.push_back(v);
            else
                tooMany = true;
        } else {
            Messages().Show(MsgKind::Warning, "Warning: SLR of \"" + item + "\" is not a number");
        }
        if (comma == std::string::npos) break;
        text.erase(0, comma + 1);
        // A comma at the very end leaves nothing behind it and ends the list without a warning.
        if (text.empty()) break;
    }
    if (tooMany)
        Messages().Show(MsgKind::Warning, "Only " + std::to_string(MaxCustomSLR) +
                                              " custom sea-level rises can be run; the first " +
                                              std::to_string(MaxCustomSLR) + " are kept.");
    // Leaving the box (or Execute) with the list unchanged is no edit: after
    // "Save simulation" Cancel stays off.
    if (values != LSS->CustomSLRArray) {
        LSS->CustomSLRArray = values;
        Edited();
    }
    // Writes the list back in its usual form, which removes rejected items from the box.
    UpdateScreen();
}

void TExecuteOptionForm::TimeStepEditExit(QLineEdit* Sender)
{
    if (Updating || !LSS || !Sender) return;
    bool ok = false;
    const double v = Sender->text().trimmed().toDouble(&ok);  // a point, whatever the locale
    // The bound of 1e9 keeps the conversion to int32_t below within range, where a larger value
    // would be undefined. Empty text fails the conversion and ends here too.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e9) {
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
    } else if (Sender->objectName().startsWith('L')) {
        // Fractions are cut off, so 2075.9 becomes 2075.
        const auto year = static_cast<int32_t>(std::trunc(v));
        // Years from 1901 to 2100 are taken. Any other is dropped without a message, and
        // UpdateScreen below puts the stored year back in the box.
        if (year > 1900 && year <= 2100 && year != LSS->MaxYear) {
            LSS->MaxYear = year;
            Edited();
        }
    } else if (Sender->objectName().startsWith('T')) {
        const auto step = static_cast<int32_t>(std::trunc(v));
        // Tested after the fraction is cut, so 0.5 becomes 0 and is refused.
        if (step < 1) {
            Messages().Show(MsgKind::Error, "The time step must be a whole number of years, 1 or more.");
        } else if (step != LSS->TimeStep) {
            LSS->TimeStep = step;
            Edited();
        }
    }
    UpdateScreen();
}

void TExecuteOptionForm::CellSizeBoxChange(int index)
{
    if (Updating || !LSS || index < 0 || index + 1 == LSS->RescaleMap) return;
    LSS->RescaleMap = index + 1;
    Edited();
    // What was held for the old cell size goes with it: the entry count is set to -1, and the
    // connectivity and inundation arrays and the output site bounds are emptied.
    LSS->NumMMEntries = -1;
    LSS->Connect_Arr.clear();
    LSS->Inund_Arr.clear();
    LSS->Site.ROSBounds.clear();
}

// Counts the chosen scenarios, stops at the first objection with its message, and closes the
// window only if there is none. A refusal leaves the window open with the edits in place.
void TExecuteOptionForm::ExecuteButtonClick()
{
    if (!LSS) return;
    TQUELM_Simulation& s = *LSS;
    // Edits not yet left still count.
    CustomEditExit();
    s.YearsString = SpecificYearsEdit.text().toStdString();

    const int ipcc = static_cast<int>(std::count(s.IPCC_Scenarios.begin(), s.IPCC_Scenarios.end(), true));
    const int est = static_cast<int>(std::count(s.IPCC_Estimates.begin(), s.IPCC_Estimates.end(), true));
    // Each IPCC scenario runs once per estimate: 2 scenarios with 3 estimates make 6, and one
    // fixed rise makes 7. Scenarios without an estimate add nothing. Below, each selected time
    // series adds one, and so does Custom.
    int S = ipcc * est + static_cast<int>(std::count(s.Fixed_Scenarios.begin(), s.Fixed_Scenarios.end(), true));
    S += static_cast<int>(
        std::count_if(s.TimeSerSLRs.begin(), s.TimeSerSLRs.end(), [](const TTimeSerSLR& t) { return t.RunNow; }));
    if (s.RunCustomSLR) ++S;
    const int P = static_cast<int>(std::count(s.Prot_To_Run.begin(), s.Prot_To_Run.end(), true));

    bool accept = false;
    // Asked only when an uncertainty run would write GIS files that are not yet binary. A Yes is
    // stored, so the next Execute does not ask again; after a No it does.
    if (RunLHCheckBox.isChecked() && s.SaveGIS && !s.SaveBinaryGIS)
        s.SaveBinaryGIS = Messages().Ask(MsgKind::Confirmation, "Write Compressed QUB files rather than ASC files?",
                                         MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
    if (S == 0 && P >= 1) {
        Messages().Show(MsgKind::Warning, "Warning! No SLR Scenarios to Run selected");
    } else if (S == 0 && P == 0) {
        Messages().Show(MsgKind::Warning, "Warning! No SLR and Protection Scenarios to Run selected");
    } else if (P == 0) {
        Messages().Show(MsgKind::Warning, "Warning! No Protection Scenarios to Run selected");
    } else if (RunLHCheckBox.isChecked() && (S > 1 || P > 1)) {
        // S and P are at least 1 by now, so this leaves exactly one of each for an analysis.
        Messages().Show(MsgKind::Warning,
                        "Uncertainty runs must be set up to run one SLR scenario / Protection Scenario only.");
    } else if (RunSensBox.isChecked() && (S > 1 || P > 1)) {
        Messages().Show(MsgKind::Warning,
                        "Sensitivity runs must be set up to run one SLR scenario / Protection Scenario only.");
    } else if (const std::string refusal = CustomSLRRefusal(s, RunLHCheckBox.isChecked(), RunSensBox.isChecked());
               !refusal.empty()) {
        Messages().Show(MsgKind::Warning, refusal);
        // Leaves at once, before NTimeSteps is worked out, unlike the warnings above, which go on
        // with accept false.
        return;
    } else {
        accept = true;
    }
    // Settings a run cannot take keep the window open here rather than fail
    // after the rasters are read.
    if (accept && !s.RunSpecificYears && s.TimeStep < 1) {
        Messages().Show(MsgKind::Error, "The time step must be a whole number of years, 1 or more.");
        accept = false;
    }
    if (accept && s.RunSpecificYears) {
        bool valid = false;
        try {
            // Blank text is ruled out first. Should the check throw on what was typed, that counts
            // as not valid, and the user gets the same message.
            valid = !Trim(s.YearsString).empty() && StringListValid(s.YearsString);
        } catch (const std::exception&) {
            valid = false;
        }
        if (!valid) {
            Messages().Show(MsgKind::Error, "The specific years \"" + s.YearsString +
                                                "\" are not a comma-separated list of whole years.");
            accept = false;
        }
    }
    // CountTimeSteps throws for such a step, so the method leaves before calling it.
    if (!s.RunSpecificYears && s.TimeStep < 1) return;
    s.NTimeSteps = CountTimeSteps(s.RunSpecificYears, s.YearsString, s.MaxYear, s.Site.T0(), s.TimeStep);
    // The qualified name is needed because the local variable accept hides the method.
    if (accept) QDialog::accept();
}

void TExecuteOptionForm::SaveButtonClick()
{
    if (SaveSimulation) SaveSimulation();
    // Cancel stays off until Edited notes the next change.
    CancelButton.setEnabled(false);
}

// The default answer is No, so a hasty Enter keeps the edits. Rejected is the result on which
// EditOptions restores the saved options.
void TExecuteOptionForm::CancelButtonClick()
{
    if (Messages().Ask(MsgKind::Confirmation, "Discard all changes and return to the main menu?", MsgButtons::YesNo,
                       MsgAnswer::No) == MsgAnswer::Yes)
        done(QDialog::Rejected);
}

// QDialog would take a close request as a rejection, and EditOptions would then undo the edits
// without the question that CancelButtonClick asks.
void TExecuteOptionForm::closeEvent(QCloseEvent* event) { event->ignore(); }

void TExecuteOptionForm::keyPressEvent(QKeyEvent* event)
{
    // Escape would end the window without its buttons.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quelm

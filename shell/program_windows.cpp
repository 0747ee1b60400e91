/*
 * Builds the program's windows, keeps each in an owning pointer, and links them with raw pointers
 * and with lambdas that capture this object. Start-up calls CreateFirst, ShowSplash, CreateRest
 * and HideSplashAt in that order, because the later steps use windows made by the earlier ones
 * without testing for null. Afterwards a command given in the main or map window runs through a
 * hook to the window that does the work, with the simulation passed by reference. The destructor
 * takes the links apart in an order that matters.
 */
#include "shell/program_windows.h"

#include <QCoreApplication>

#include "analysis/dist_edit_form.h"
#include "analysis/select_input_form.h"
#include "analysis/uncert_form.h"
#include "core/progress.h"
#include "core/raster_convert.h"
#include "map/grid_form.h"
#include "map/legend_form.h"
#include "map/picture_legends.h"
#include "map/plexa3d_form.h"
#include "map/profile_form.h"
#include "shell/accr_graph_form.h"
#include "shell/carbon_seq_form.h"
#include "shell/custom_slr_form.h"
#include "shell/elev_analysis_form.h"
#include "shell/elev_hist_form.h"
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"
#include "shell/file_setup_form.h"
#include "shell/fw_flow_form.h"
#include "shell/infstruct_file_setup.h"
#include "shell/help_window.h"
#include "shell/main_form.h"
#include "shell/nys_slr_form.h"
#include "shell/progress_form.h"
#include "shell/raster_convert_form.h"
#include "shell/sal_rule_form.h"
#include "shell/salinity_form.h"
#include "shell/sav_param_form.h"
#include "shell/site_edit_form.h"
#include "shell/splash_form.h"
#include "shell/wind_form.h"

namespace quelm {

void NameApplication() { QCoreApplication::setApplicationName("QUELM 6.7 beta"); }

// Defined here, where the window types are complete, because the header only declares them. The
// pointers stay null until CreateFirst and CreateRest fill them, and the accessors dereference
// them unchecked.
ProgramWindows::ProgramWindows() = default;

// The resets are spelled out because the members' reverse declaration order would not respect the
// links. A window that holds a raw pointer to another goes before it, or has that pointer cleared
// first. The null tests cover an object on which CreateRest, or even CreateFirst, never ran.
ProgramWindows::~ProgramWindows()
{
    // The help window is not held by a pointer of this class, so the resets below would not close
    // it.
    CloseHelpWindow();
    // The progress window detaches from the shared progress when it goes; the
    // main window goes last, writing the settings file.
    if (fileSetup_) fileSetup_->EditSAVParameters = nullptr;
    if (grid_) {
        grid_->Links.EditWindRose = nullptr;
        grid_->Links.EditFWFlows = nullptr;
        grid_->Links.ElevationAnalysis = nullptr;
        grid_->Links.SalinityAnalysis = nullptr;
    }
    if (main_) {
        main_->EditFWFlows = nullptr;
        main_->ElevationAnalysis = nullptr;
        main_->SalinityAnalysis = nullptr;
    }
    // elevAnalysis_ points at elevHist_, and salinity_ at salRule_, so the holder goes first in
    // both pairs.
    elevAnalysis_.reset();
    elevHist_.reset();
    salinity_.reset();
    salRule_.reset();
    fwFlow_.reset();
    // The site window outlives the wind and accretion windows, so its hooks to them are emptied
    // before those two are reset.
    if (siteEdit_) {
        siteEdit_->EditWindRose = nullptr;
        siteEdit_->ShowAccretionGraphs = nullptr;
    }
    carbonSeq_.reset();
    savParams_.reset();
    accrGraph_.reset();
    wind_.reset();
    if (main_) {
        main_->EditFileInfo = nullptr;
        main_->EditSubSites = nullptr;
    }
    if (grid_) {
        grid_->Links.EditSubSites = nullptr;
        grid_->Links.ShowProfile = nullptr;
        grid_->Links.Graph3D = nullptr;
        grid_->Links.ChooseRoadClassField = nullptr;
    }
    siteEdit_.reset();
    // execute_ is still alive when uncert_ goes, so its hook is dropped first. uncert_ in turn
    // precedes distribution_ and selInput_, which it points at.
    if (execute_) execute_->EditUncertSetup = nullptr;
    uncert_.reset();
    distribution_.reset();
    selInput_.reset();
    // These two windows point at each other. Clearing the pointer in the survivor and then
    // resetting infStruct_ leaves neither with a dangling one.
    if (fileSetup_) fileSetup_->InfStructFileSetup = nullptr;
    infStruct_.reset();
    fileSetup_.reset();
    execute_.reset();
    // The map window is destroyed after both legends, so it must forget them first.
    if (grid_) {
        grid_->LegendForm = nullptr;
        grid_->Legend2form = nullptr;
        grid_->RoadInundLegendForm = nullptr;
    }
    profile_.reset();
    legend2_.reset();
    legend_.reset();
    if (main_) main_->GridForm = nullptr;
    grid_.reset();
    selectList_.reset();
    convert_.reset();
    nysSLR_.reset();
    customSLR_.reset();
    roadLegend_.reset();
    extraMaps_.reset();
    progress_.reset();
    splash_.reset();
    main_.reset();
}

// The main window has to come first, since several constructors here and in CreateRest are handed
// its address.
void ProgramWindows::CreateFirst()
{
    main_ = std::make_unique<TMainForm>();
    splash_ = std::make_unique<TSplashForm>();
    // The constructor registers the window as the view of the shared progress and leaves it
    // hidden, so later operations can show it without further binding.
    progress_ = std::make_unique<TProgForm>(ProgForm());
    extraMaps_ = std::make_unique<TExtraMapsForm>(main_.get());
    roadLegend_ = std::make_unique<TRoadInundLegendForm>();
    customSLR_ = std::make_unique<TCustomSLRForm>(main_.get());
    nysSLR_ = std::make_unique<TNYSSLRForm>(main_.get());
    InstallRasterFileNameChooser();
    convert_ = std::make_unique<TBinary_Conv_Form>(ProgressWindowConversion());
    selectList_ = std::make_unique<TSelectListForm>();
    main_->ShowAbout = [this] { splash_->ShowAbout(); };
}

void ProgramWindows::ShowSplash() { splash_->ShowAsSplash(); }

// Needs CreateFirst: main_, roadLegend_, nysSLR_ and extraMaps_ are used at once, while
// selectList_ and convert_ are reached later, when their hooks run.
void ProgramWindows::CreateRest()
{
    grid_ = std::make_unique<TGridForm>();
    main_->GridForm = grid_.get();
    legend_ = std::make_unique<TLegendForm>();
    legend2_ = std::make_unique<TLegend2form>();
    grid_->LegendForm = legend_.get();
    grid_->Legend2form = legend2_.get();
    grid_->RoadInundLegendForm = roadLegend_.get();
    profile_ = std::make_unique<TProfileForm>(main_.get());
    // Without a simulation in the map window the request does nothing; the 3D graph hook below
    // keeps the same rule.
    grid_->Links.ShowProfile = [this](const TRectangle& cells) {
        if (grid_->SS) profile_->ShowProfile(*grid_->SS, cells, grid_->GridScale);
    };
    grid_->Links.Graph3D = [this](const TRectangle& cells) {
        if (grid_->SS) Graph3D(grid_.get(), *grid_->SS, cells);
    };
    // The list is refilled on each request in the order of fields, so the index returned is a
    // position in that vector: choosing the second of three names gives 1. Rejecting the dialog
    // gives nullopt.
    grid_->Links.ChooseRoadClassField = [this](const std::vector<std::string>& fields) -> std::optional<int> {
        selectList_->ComboBox1->clear();
        for (const std::string& f : fields) selectList_->ComboBox1->addItem(QString::fromStdString(f));
        if (selectList_->exec() == QDialog::Rejected) return std::nullopt;
        return selectList_->ComboBox1->currentIndex();
    };
    grid_->Links.SaveSimulation = [this] { main_->SaveSimClick(); };
    grid_->Links.SaveSimulationAs = [this] { main_->SaveAsClick(); };
    execute_ = std::make_unique<TExecuteOptionForm>(main_.get());
    execute_->SaveSimulation = [this] { main_->SaveSimClick(); };
    // Both windows are passed by reference, which is why the destructor resets execute_ before
    // them.
    execute_->BindScenarioWindows(*nysSLR_, *extraMaps_);
    main_->PrepareOptions = [this](TQUELM_Simulation& sim) { execute_->PrepareForRun(sim); };
    main_->EditOptions = [this](TQUELM_Simulation& sim) { return execute_->EditOptions(sim); };
    wind_ = std::make_unique<TWindForm>(main_.get());
    accrGraph_ = std::make_unique<TAccrGraphForm>(main_.get());
    savParams_ = std::make_unique<TSAVParamForm>(main_.get());
    carbonSeq_ = std::make_unique<TCarbonSeqForm>(main_.get());

    // SaveCancel is read after the save has been tried, so true means that this save was not
    // cancelled. Three windows receive a copy of the lambda.
    const auto save = [this] {
        main_->SaveSimClick();
        return !main_->SaveCancel();
    };
    fileSetup_ = std::make_unique<TFileSetupForm>(main_.get());
    infStruct_ = std::make_unique<TInfStructFileSetup>(main_.get());
    fileSetup_->InfStructFileSetup = infStruct_.get();
    infStruct_->FileSetupForm = fileSetup_.get();
    fileSetup_->SaveSimulation = save;
    infStruct_->SaveSimulation = save;
    fileSetup_->ShowRasterConverter = [this] { convert_->exec(); };
    main_->EditFileInfo = [this](TQUELM_Simulation& sim) { fileSetup_->EditFileInfo(sim); };
    siteEdit_ = std::make_unique<TSiteEditForm>(main_.get());
    siteEdit_->SaveSimulation = save;
    // The main window and the map window open the same site window, so there is one set of hooks
    // to maintain.
    main_->EditSubSites = [this](TQUELM_Simulation& sim) { siteEdit_->EditSubSites(sim); };
    grid_->Links.EditSubSites = [this](TQUELM_Simulation& sim) { siteEdit_->EditSubSites(sim); };
    fileSetup_->EditSAVParameters = [this](TQUELM_Simulation& sim) { savParams_->EditSAVParams(sim); };
    siteEdit_->EditWindRose = [this](TQUELM_Simulation& sim) { wind_->EditWindRose(sim); };
    siteEdit_->ShowAccretionGraphs = [this](TQUELM_Simulation& sim) { accrGraph_->ShowAccrGraphs(sim); };
    grid_->Links.EditWindRose = [this](TQUELM_Simulation& sim) { wind_->EditWindRose(sim); };

    fwFlow_ = std::make_unique<TFWFlowEdit>(main_.get());
    salRule_ = std::make_unique<TSalRuleForm>(main_.get());
    salinity_ = std::make_unique<TSalinityForm>(main_.get());
    elevHist_ = std::make_unique<TElevHist>(main_.get());
    elevAnalysis_ = std::make_unique<TElevAnalysisForm>(main_.get());
    salinity_->SalRuleForm = salRule_.get();
    elevAnalysis_->ElevHist = elevHist_.get();
    // Takes the flows and their number from the same simulation that FSS is pointed at; set FSS
    // before the call, as here. The main window starts at index 0, the map window passes its own
    // start.
    const auto editFlows = [this](TQUELM_Simulation& sim, int32_t start) {
        fwFlow_->FSS = &sim;
        fwFlow_->EditFWFlow(sim.FWFlows, sim.NumFwFlows(), start);
    };
    main_->EditFWFlows = [editFlows](TQUELM_Simulation& sim) { editFlows(sim, 0); };
    grid_->Links.EditFWFlows = editFlows;
    // One window serves both callers, so each sets MapLoaded before opening it; otherwise the
    // value from the previous caller would remain. The salinity hooks below pass the same
    // distinction as an argument.
    main_->ElevationAnalysis = [this](TQUELM_Simulation& sim) {
        elevAnalysis_->MapLoaded = false;
        elevAnalysis_->ElevationAnalysis(sim);
    };
    grid_->Links.ElevationAnalysis = [this](TQUELM_Simulation& sim) {
        elevAnalysis_->MapLoaded = true;
        elevAnalysis_->ElevationAnalysis(sim);
    };
    main_->SalinityAnalysis = [this](TQUELM_Simulation& sim) { salinity_->ShowFor(sim, false); };
    grid_->Links.SalinityAnalysis = [this](TQUELM_Simulation& sim) { salinity_->ShowFor(sim, true); };

    uncert_ = std::make_unique<TUncertForm>(main_.get());
    distribution_ = std::make_unique<TDistributionForm>(main_.get());
    selInput_ = std::make_unique<TSelInput>(main_.get());
    uncert_->DistributionForm = distribution_.get();
    uncert_->SelInput = selInput_.get();
    // The mode is set on each call because the same window serves both kinds of setup.
    execute_->EditUncertSetup = [this](TQUELM_Simulation& sim, bool sensitivity) {
        uncert_->SensMode = sensitivity;
        return uncert_->EditUncertSetup(sim);
    };
}

// Until is a point in time, not a duration, so the time spent in CreateRest counts: if that took
// 1000 ms of 2420, 1420 ms are left.
void ProgramWindows::HideSplashAt(std::chrono::steady_clock::time_point Until) { splash_->KeepUpUntil(Until); }

}  // namespace quelm

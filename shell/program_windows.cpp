#include "shell/program_windows.h"

#include "core/progress.h"
#include "core/raster_convert.h"
#include "shell/custom_slr_form.h"
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"
#include "shell/main_form.h"
#include "shell/nys_slr_form.h"
#include "shell/progress_form.h"
#include "shell/raster_convert_form.h"
#include "shell/splash_form.h"

namespace quelm {

ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows()
{
    // The progress window detaches from the shared progress when it goes; the
    // main window goes last, writing the settings file.
    execute_.reset();
    selectList_.reset();
    convert_.reset();
    nysSLR_.reset();
    customSLR_.reset();
    extraMaps_.reset();
    progress_.reset();
    splash_.reset();
    main_.reset();
}

void ProgramWindows::CreateFirst()
{
    main_ = std::make_unique<TMainForm>();
    splash_ = std::make_unique<TSplashForm>();
    progress_ = std::make_unique<TProgForm>(ProgForm());
    extraMaps_ = std::make_unique<TExtraMapsForm>(main_.get());
    customSLR_ = std::make_unique<TCustomSLRForm>(main_.get());
    nysSLR_ = std::make_unique<TNYSSLRForm>(main_.get());
    InstallRasterFileNameChooser();
    convert_ = std::make_unique<TBinary_Conv_Form>(ProgressWindowConversion());
    selectList_ = std::make_unique<TSelectListForm>();
    main_->ShowAbout = [this] { splash_->ShowAbout(); };
}

void ProgramWindows::ShowSplash() { splash_->ShowAsSplash(); }

void ProgramWindows::CreateRest()
{
    execute_ = std::make_unique<TExecuteOptionForm>(main_.get());
    execute_->SaveSimulation = [this] { main_->SaveSimClick(); };
    execute_->BindScenarioWindows(*nysSLR_, *extraMaps_);
    main_->PrepareOptions = [this](TQUELM_Simulation& sim) { execute_->PrepareForRun(sim); };
    main_->EditOptions = [this](TQUELM_Simulation& sim) { return execute_->EditOptions(sim); };
}

void ProgramWindows::HideSplash() { splash_->hide(); }

}  // namespace quelm

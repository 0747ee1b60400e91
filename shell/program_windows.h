#pragma once
// The windows of the program, each created once in the program's start-up
// order and bound to one another: the main window first (it is the main
// window of the application), then the splash and the windows that follow it.
#include <chrono>
#include <memory>

namespace quelm {

class TMainForm;
class TSplashForm;
class TProgForm;
class TExtraMapsForm;
class TNYSSLRForm;
class TBinary_Conv_Form;
class TSelectListForm;
class TExecuteOptionForm;
class TCustomSLRForm;
class TGridForm;
class TLegendForm;
class TLegend2form;
class TRoadInundLegendForm;
class TFileSetupForm;
class TInfStructFileSetup;
class TSiteEditForm;
class TUncertForm;
class TDistributionForm;
class TSelInput;
class TWindForm;
class TAccrGraphForm;
class TSAVParamForm;
class TCarbonSeqForm;
class TFWFlowEdit;
class TSalRuleForm;
class TSalinityForm;
class TElevHist;
class TElevAnalysisForm;
class TProfileForm;

// Names the application "QUELM 6.7 beta". Window captions stay exactly the
// windows' own: no display name is set, which Qt would append to every one.
void NameApplication();

class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The main window, the splash and the windows created before the splash shows.
    void CreateFirst();
    void ShowSplash();
    // The windows created while the splash is up; binds the main window to them.
    void CreateRest();
    // Keeps the splash up and painted until Until, then hides it.
    void HideSplashAt(std::chrono::steady_clock::time_point Until);

    TMainForm& Main() { return *main_; }
    TSplashForm& Splash() { return *splash_; }
    TExecuteOptionForm& ExecuteOptions() { return *execute_; }
    TExtraMapsForm& ExtraMaps() { return *extraMaps_; }
    TNYSSLRForm& NYSSLR() { return *nysSLR_; }
    TGridForm& GridForm() { return *grid_; }
    TFileSetupForm& FileSetup() { return *fileSetup_; }
    TInfStructFileSetup& InfStructFileSetup() { return *infStruct_; }
    TSiteEditForm& SiteEdit() { return *siteEdit_; }
    TUncertForm& UncertSetup() { return *uncert_; }

private:
    std::unique_ptr<TMainForm> main_;
    std::unique_ptr<TSplashForm> splash_;
    std::unique_ptr<TProgForm> progress_;
    std::unique_ptr<TExtraMapsForm> extraMaps_;
    std::unique_ptr<TRoadInundLegendForm> roadLegend_;
    std::unique_ptr<TCustomSLRForm> customSLR_;
    std::unique_ptr<TNYSSLRForm> nysSLR_;
    std::unique_ptr<TBinary_Conv_Form> convert_;
    std::unique_ptr<TSelectListForm> selectList_;
    std::unique_ptr<TGridForm> grid_;
    std::unique_ptr<TLegendForm> legend_;
    std::unique_ptr<TLegend2form> legend2_;
    std::unique_ptr<TProfileForm> profile_;
    std::unique_ptr<TExecuteOptionForm> execute_;
    std::unique_ptr<TFileSetupForm> fileSetup_;
    std::unique_ptr<TInfStructFileSetup> infStruct_;
    std::unique_ptr<TSiteEditForm> siteEdit_;
    std::unique_ptr<TUncertForm> uncert_;
    std::unique_ptr<TDistributionForm> distribution_;
    std::unique_ptr<TSelInput> selInput_;
    std::unique_ptr<TWindForm> wind_;
    std::unique_ptr<TAccrGraphForm> accrGraph_;
    std::unique_ptr<TSAVParamForm> savParams_;
    std::unique_ptr<TCarbonSeqForm> carbonSeq_;
    std::unique_ptr<TFWFlowEdit> fwFlow_;
    std::unique_ptr<TSalRuleForm> salRule_;
    std::unique_ptr<TSalinityForm> salinity_;
    std::unique_ptr<TElevHist> elevHist_;
    std::unique_ptr<TElevAnalysisForm> elevAnalysis_;
};

}  // namespace quelm

// The run driver: every selected combination of sea-level scenario and
// protection becomes one run; each run checks the set-up, reads the input
// rasters, prepares the initial condition and time zero, then steps year by
// year to the last year. Any failure ends all remaining runs with UserStop set,
// and every run puts the site back as it was before it started.
#include <algorithm>
#include <charconv>
#include <malloc.h>
#include <new>

#include "core/errors.h"
#include "core/shared_routines.h"
#include "core/item_stream.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/user_messages.h"
#include "engine/cell_array_pages.h"
#include "engine/pass_memory.h"
#include "engine/sea_level.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// Formats with at most four significant digits and no trailing zeros, so 1.5 gives "1.5" and
// 1.23456 gives "1.235". std::to_chars ignores the locale, so the decimal mark is a point
// everywhere.
std::string GeneralFormat4(double v)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    // After a failed conversion the range is empty, so the caller gets an empty string rather than
    // unset bytes of buf.
    return std::string(buf, ec == std::errc() ? end : buf);
}

// Puts the site back from its snapshot when a run ends, however it ends.
class SiteSnapshot {
public:
    // Stores the whole site in memory at once, so the object must be made before anything in the
    // run changes the site. It keeps a reference, and the site must outlive it.
    explicit SiteSnapshot(TSite& site) : site_(site)
    {
        ItemStreamScope scope(stream_);
        site_.Store(&stream_);
    }
    // Runs on normal return and during stack unwinding alike. An exception leaving a destructor
    // would end the program, which is why a failed load becomes a message here.
    ~SiteSnapshot()
    {
        try {
            // Storing left the position behind the data, so loading has to start again from the
            // beginning.
            stream_.SetPosition(0);
            ItemStreamScope scope(stream_);
            site_.Load(VersionNum, &stream_);
        } catch (const std::exception& e) {
            // The snapshot was written by this program a moment ago; a failure
            // here leaves the site as the run left it, and the user must know.
            ShowError(std::string("The site could not be restored after the run: ") + e.what());
        }
    }
    // A copy would load the same site a second time when it is destroyed, so copying is ruled out.
    SiteSnapshot(const SiteSnapshot&) = delete;
    SiteSnapshot& operator=(const SiteSnapshot&) = delete;

private:
    TSite& site_;
    TMemoryStream stream_;
};

}  // namespace

// Area 0 is the whole site, then come the output sites, then the raster areas. With 2 output sites
// and MaxROS 3 there are 6 areas: 0, 1 to 2, and 3 to 5, the last three labelled "Raster 1" to
// "Raster 3".
int32_t TQUELM_Simulation::NumOutputAreas() const { return Site.NOutputSites() + Site.MaxROS + 1; }

// Sizes the summary before any step has run. Row 0 is the initial condition and row 1 time zero,
// so the result must cover these two as well as every later step; CSV_file_save refuses to write
// more rows than were made here.
int32_t TQUELM_Simulation::ComputeNumRows() const
{
    // Commas number one fewer than years: "2025,2050,2100" has 2, which gives 5 rows, one for each
    // year plus the initial condition and time zero.
    if (RunSpecificYears) return static_cast<int32_t>(std::count(YearsString.begin(), YearsString.end(), ',')) + 3;
    // Reached only for regular steps, and needed before the division below, which a step of 0
    // would break. As an example of that division, MaxYear 2100 and TimeStep 25 give 100 / 25 + 4
    // = 8 rows.
    if (TimeStep < 1)
        throw QuelmError("Invalid Time Step (TimeStep) of " + std::to_string(TimeStep) +
                         " years: the time step must be at least 1 year.");
    if (MaxYear < FirstLastYear)
        throw QuelmError("Invalid last year (MaxYear) " + std::to_string(MaxYear) + ": the last year must be " +
                         std::to_string(FirstLastYear) + " or later.");
    // No step goes beyond 2100, so no row does either.
    return (std::min(MaxYear, LastScenarioYear) - 2000) / TimeStep + 4;
}

// The labels are matched to the summary values by position alone, so this order must stay that of
// the summary rows. For n categories, column 0 is the sea level, 1 to n the categories, n + 1 to n
// + 9 the aggregates and n + 10 to n + 20 the roads. These ends agree with the n + 10 and n + 21
// columns of WrittenColumnCount.
void TQUELM_Simulation::FillColLabels()
{
    const int32_t n = Categories.NCats();
    ColLabel[0] = "SLR (eustatic)";
    for (int32_t c = 0; c < n; ++c) ColLabel[static_cast<size_t>(c + 1)] = Categories.GetCat(c).TextName;
    static const char* const kAggregates[] = {"SAV (sq.km)",   "Aggregated Non Tidal", "Freshwater Non-Tidal",
                                              "Open Water",    "Low Tidal",            "Saltmarsh",
                                              "Transitional",  "Freshwater Tidal",     "GHG (10^3 Kg)"};
    static const char* const kRoads[] = {"total road length (km)",
                                         "inundated roads elev<H1 (km)",
                                         "inundated roads elev<H2 (km)",
                                         "inundated roads elev<H3 (km)",
                                         "inundated roads elev<H4 (km)",
                                         "inundated roads elev<H5 (km)",
                                         "inundated roads elev>H5 (km)",
                                         "km roads below MTL and connected",
                                         "km roads open water",
                                         "km roads blank/diked",
                                         "km roads irrelevant"};
    for (size_t k = 0; k < std::size(kAggregates); ++k) ColLabel[static_cast<size_t>(n) + 1 + k] = kAggregates[k];
    // Without road layers the labels from n + 10 on are left as they are; the tables then stop at
    // column n + 9 and do not read them.
    if (NRoadInf() > 0)
        for (size_t k = 0; k < std::size(kRoads); ++k) ColLabel[static_cast<size_t>(n) + 10 + k] = kRoads[k];
}

// Called before each RunOneYear, so that the sums of one step do not run into the next.
void TQUELM_Simulation::ZeroSums()
{
    const size_t n = static_cast<size_t>(Categories.NCats());
    for (auto& r : RoadSums) r.fill(0);
    // Only the first NCats entries of each area are cleared; whatever lies behind them keeps its
    // value.
    for (auto& c : CatSums) std::fill(c.begin(), c.begin() + static_cast<long>(n), 0.0);
}

void TQUELM_Simulation::InitSubSite(TSubSite& PSS)
{
    PSS.Norm = 0;
    PSS.SLRise = 0;
    PSS.OldSL = 0;
    PSS.NewSL = 0;
    PSS.T0SLR = 0;
    PSS.DeltaT = 0;
}

// A scenario calls this twice, before the salinity is computed and again in InitYearQUELM, so that
// time zero starts without values left by the preparation.
void TQUELM_Simulation::InitAllSubSites()
{
    InitSubSite(Site.GlobalSite);
    for (int32_t i = 0; i < Site.NSubSites(); ++i) InitSubSite(Site.SubSite(i));
}

// Checks each output site and also clips it to the grid, so it changes the site; the snapshot in
// ExecuteQUELM undoes that after the run. std::clamp needs RunCols and RunRows to be at least 1
// here. The messages count sites from 1, the site list from 0.
bool TQUELM_Simulation::ValidateOutputSites()
{
    for (int32_t n = 1; n <= Site.NOutputSites(); ++n) {
        TOutputSite2& os = Site.OutputSite(n - 1);
        if (os.UsePolygon) {
            if (!os.ScalePoly || os.ScalePoly->NumPts() <= 1) {
                Messages().Show(MsgKind::Error, "Boundary of polygon output site " + std::to_string(n) +
                                                    " not properly defined.");
                return false;
            }
            os.ScalePoly->EditPoints([&](std::vector<TPoint>& pts) {
                for (TPoint& p : pts) {
                    // With 500 columns an X of 512 becomes 499 and an X of -3 becomes 0, so every
                    // vertex names an existing cell.
                    p.X = std::clamp(p.X, 0, Site.RunCols - 1);
                    p.Y = std::clamp(p.Y, 0, Site.RunRows - 1);
                }
            });
        } else {
            TRectangle& r = os.ScaleRec;
            // A rectangle with no coordinate above 0, such as one left at 0, 0, 0, 0, counts as
            // not drawn. One positive coordinate is enough to pass.
            if (!(r.X1 > 0 || r.Y1 > 0 || r.X2 > 0 || r.Y2 > 0)) {
                Messages().Show(MsgKind::Error, "Boundary of output site " + std::to_string(n) + " not properly defined.");
                return false;
            }
            r.X1 = std::clamp(r.X1, 0, Site.RunCols - 1);
            r.X2 = std::clamp(r.X2, 0, Site.RunCols - 1);
            r.Y1 = std::clamp(r.Y1, 0, Site.RunRows - 1);
            r.Y2 = std::clamp(r.Y2, 0, Site.RunRows - 1);
        }
    }
    return true;
}

// Stops at the first problem and shows just that one, so the user meets several problems one run
// at a time. A false result makes ExecuteQUELM set UserStop, which ends the remaining runs too.
bool TQUELM_Simulation::CheckValidQUELM()
{
    if (!ValidateOutputSites()) return false;
    for (const auto& f : FWFlows) {
        if (!f->ScalePoly || f->ScalePoly->NumPts() < 3) {
            Messages().Show(MsgKind::Error, "Error, Migrating Island \"" + f->Name + "\" extent is not defined.");
            return false;
        }
        // A flow marked ExtentOnly needs its polygon but no segments.
        if (!f->ExtentOnly && f->NumSegments() == 0) {
            Messages().Show(MsgKind::Error, "Error, Fresh water flow \"" + f->Name + "\" origin, mouth is not defined.");
            return false;
        }
    }
    if (IsSpreadsheetName(SalFileN) && FWFlows.empty()) {
        Messages().Show(MsgKind::Error, "The salinity stations \"" + Trim(SalFileN) +
                                            "\" need a fresh-water flow: its mean flow selects the station "
                                            "salinities and its extent holds the cells they reach. Define a flow "
                                            "(\"Set Map Attributes\") or choose another salinity file.");
        return false;
    }
    // Both lists are built before the loop starts, so SeaLevelProblems is evaluated even when the
    // model already has a problem to report.
    for (const auto& problems : {ModelProblems(), SeaLevelProblems()})
        if (!problems.empty()) {
            Messages().Show(MsgKind::Error, problems.front());
            return false;
        }
    return true;
}

// ---------------------------------------------------------------------------

void TQUELM_Simulation::ExecuteRun()
{
    // The maps of every run of this ExecuteRun go into one document, which
    // is complete when the last run has ended, however it ended.
    struct MapExportsEnd {
        TQUELM_Simulation& s;
        ~MapExportsEnd() { s.EndMapExports(); }
    } mapExportsEnd{*this};
    // Closes a document still open from earlier, so that the maps of these runs begin a new one.
    EndMapExports();
    CPUs = GetLogicalCpuCount();
    // Set in advance, so that leaving early because of the infrastructure layers reads as a stop.
    // It is cleared only once that check has passed.
    UserStop = true;
    ScenIter = 0;
    WriteRunRecordFile();
    if (!CheckInfrastructureLayers()) return;
    UserStop = false;

    // Each ticked scenario, estimate and protection combine into one run: 2 scenarios, 1 estimate
    // and 2 protections make 4. The first run that returns false ends the whole series, including
    // the kinds of scenario further down.
    for (int32_t scen = 0; scen < 6; ++scen)
        for (int32_t est = 0; est < 3; ++est)
            for (int32_t prot = 0; prot < 3; ++prot)
                if (IPCC_Scenarios[static_cast<size_t>(scen)] && IPCC_Estimates[static_cast<size_t>(est)] &&
                    Prot_To_Run[static_cast<size_t>(prot)])
                    if (!ExecuteQUELM(prot, scen, est, 0, 0)) return;

    // Fixed scenarios count from 1 because a FixNum of 0 means that the run has none.
    for (int32_t prot = 0; prot < 3; ++prot)
        for (int32_t fixed = 1; fixed <= NumFixedScenarios; ++fixed)
            if (Fixed_Scenarios[static_cast<size_t>(fixed - 1)] && Prot_To_Run[static_cast<size_t>(prot)])
                if (!ExecuteQUELM(prot, 0, 0, fixed, 0)) return;

    // The loop walks a copy of the list, so a change to CustomSLRArray during a run cannot
    // invalidate the iteration.
    if (RunCustomSLR)
        for (const double value : std::vector<double>(CustomSLRArray)) {
            // The value travels in this member, not as an argument; the 9999 passed below only
            // makes SetRunScenario choose the custom kind.
            Current_Custom_SLR = value;
            for (int32_t prot = 0; prot < 3; ++prot)
                if (Prot_To_Run[static_cast<size_t>(prot)])
                    if (!ExecuteQUELM(prot, 0, 0, 9999, 0)) return;
        }

    // The series is passed as i + 1, since 0 stands for no time series.
    for (int32_t i = 0; i < NTimeSerSLR(); ++i)
        if (TimeSerSLRs[static_cast<size_t>(i)].RunNow)
            for (int32_t prot = 0; prot < 3; ++prot)
                if (Prot_To_Run[static_cast<size_t>(prot)])
                    if (!ExecuteQUELM(prot, 0, 0, 0, i + 1)) return;

    ProgForm().Cleanup();
}

// Turns every way a run can fail into a false result with UserStop set, so ExecuteRun needs to
// test only the return value.
bool TQUELM_Simulation::ExecuteQUELM(int32_t ProtScen, int32_t IPCCScen, int32_t IPCCEst, int32_t FixNum,
                                     int32_t TSSLRi)
{
    // Declared outside the try block, so the site is put back after any error message has been
    // shown, just before the function returns.
    SiteSnapshot snapshot(Site);
    ++ScenIter;
    try {
        if (RunOneScenario(ProtScen, IPCCScen, IPCCEst, FixNum, TSSLRi)) return true;
    } catch (const QuelmError& e) {
        // A pass that failed with a message: the run ends as a stop, never as
        // a completed run.
        ShowError(e.what());
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one to give this message.
        ShowError("There is not enough memory for this run; it was stopped.");
    } catch (const std::exception& e) {
        ShowError(std::string("The run was stopped by an error: ") + e.what());
    }
    // Reached after a caught exception and also when RunOneScenario returned false without one.
    UserStop = true;
    return false;
}

// False means that the caller must end the run. Choosing to stop pausing clears QA_Tools, which
// callers test before they come here, so later steps go on without a pause.
bool TQUELM_Simulation::StepPauseAndGoOn(const std::string& Title)
{
    switch (Display->StepPause(Title)) {
    case StepPauseResult::NextStep: return true;
    case StepPauseResult::StopPausing: QA_Tools = false; return true;
    case StepPauseResult::Stop: break;
    }
    UserStop = true;
    return false;
}

bool TQUELM_Simulation::RunOneScenario(int32_t ProtScen, int32_t IPCCScen, int32_t IPCCEst, int32_t FixNum,
                                       int32_t TSSLRi)
{
    EnterStage(Stages, RunStage::Reading);
    // The passes' room (the transfer's views and sweeps, the connectivity's
    // facts, the distances' marks) is kept from pass to pass until the
    // scenario ends: each step's stages take it in turn.
    const TPassMemoryKeep passRoom;
    // Each step's transfer gives its cell views back as it ends; a step
    // ended by an exception leaves them held, so the scenario's end gives
    // them back however it ends.
    struct ViewsEnd {
        TCellViews& Views;
        ~ViewsEnd() { Views.Release(); }
    } viewsEnd{transferViews_};
    // Must precede CheckValidQUELM, which clips the output sites to the run's grid.
    ScaleCalcs();
    if (!CheckValidQUELM()) return false;
    Display->PrepareDisplayList(!IsBlankName(D2MFileN));
    if (!MakeDataFile(false, "", "")) return false;
    InitializeInfrastructure();
    EnterStage(Stages, RunStage::SetUp);
    // ScenIter is 1 only in the first run of an ExecuteRun, so the note is not repeated for every
    // scenario.
    if (ScenIter == 1) NoteCategoryCodesLeftOut();
    Site.InitElevVars();

    if (Display_Screen_Maps) {
        // Set here ahead of the regular place below because ShowMap is handed the simulation and
        // may read which scenario it is showing.
        SetRunScenario(FixNum, IPCCScen, IPCCEst, TSSLRi);
        // Protection is cumulative: 0 sets neither flag, 1 sets ProtectDeveloped, 2 sets both.
        ProtectDeveloped = ProtScen >= 1;
        ProtectAll = ProtScen == 2;
        if (!Display->ShowMap(Site.RunRows, Site.RunCols, *this) || UserStop) return false;
        Year = 0;
        Display->ShowRunPanel();
    }

    if (!PreprocessWetlands()) return false;
    Year = Site.GlobalSite.NWI_Photo_Date;
    InitAllSubSites();

    StartScenarioArrays();

    EnterStage(Stages, RunStage::Salinity);
    if (SalinityComputed())
        if (!CalcSalinity(true, true)) return false;

    // The maps of the initial condition are the codes of step 0, however
    // many steps the previous run took.
    TStepIter = 0;
    if (!PrepareStepMaps()) return false;

    if (Display->IsVisible() && QA_Tools) {
        ProgForm().YearLabel = {"Init.Cond", true};
        ProgForm().Show();
        if (!StepPauseAndGoOn("NWI Processed Elevations Over NED")) return false;
    }
    EnterStage(Stages, RunStage::Outputs);
    // The maps of the initial condition carry its name.
    Year = 0;
    if (!ExportStepMaps()) return false;
    // The 0 served only to name the exported maps; the photo date is the real year of the initial
    // condition.
    Year = Site.GlobalSite.NWI_Photo_Date;
    if (Display->IsVisible()) Display->ShowRunPanel();

    // Repeated because the earlier call happens only with screen maps. It must come before the
    // caption is chosen, which reads the Running flags it sets.
    SetRunScenario(FixNum, IPCCScen, IPCCEst, TSSLRi);
    ProgForm().YearLabel.Visible = false;
    ProgForm().SLRLabel.Visible = true;
    ProgForm().ProtectionLabel.Visible = true;
    // FixNum and TSSLRi count from 1 and the lists from 0, hence the - 1. A run of none of the
    // three kinds is an IPCC run.
    if (Running_Fixed) ProgForm().SLRLabel.Caption = LabelFixed[static_cast<size_t>(FixNum - 1)];
    else if (Running_Custom) ProgForm().SLRLabel.Caption = GeneralFormat4(Current_Custom_SLR) + " meters ";
    else if (Running_TSSLR) ProgForm().SLRLabel.Caption = TimeSerSLRs[static_cast<size_t>(TSSLRi - 1)].Name;
    else
        ProgForm().SLRLabel.Caption =
            LabelIPCC[static_cast<size_t>(IPCCScen)] + " " + LabelIPCCEst[static_cast<size_t>(IPCCEst)];
    ProgForm().ProtectionLabel.Caption = LabelProtect[static_cast<size_t>(ProtScen)];
    ProgForm().Show();

    if (!InitYearQUELM(ProtScen)) return false;

    // The scenarios end in 2100: a stored last year beyond it ends the run
    // there. With specific years every step sets MaxYear to the list's last
    // year, so the test reads it as it stands.
    const auto lastYear = [this] { return std::min(MaxYear, LastScenarioYear); };
    // No step is taken when time zero is already the last year. The second test covers a list
    // holding just that year: MaxYear is not yet set from the list at this point, so it could
    // still call for more steps.
    if (Year < lastYear() && !(RunSpecificYears && Trim(YearsString) == std::to_string(Year))) {
        do {
            // InitYearQUELM left this at 1 for time zero, so the first pass through the loop is
            // step 2 and fills summary row 2.
            ++TStepIter;
            ZeroSums();
            // Year moves on inside this call, and the loop's end depends on it.
            if (!RunOneYear(false)) return false;
            EnterStage(Stages, RunStage::Outputs);
            if (SaveGIS && GISOptions.OutputYear(Year) && !Save_GIS_Files()) return false;
            if (Display->IsVisible()) {
                if (QA_Tools && !StepPauseAndGoOn("Map at Year " + std::to_string(Year))) return false;
                Display->ShowRunPanel();
            }
            if (!ExportStepMaps()) return false;
        } while (Year < lastYear());
    }

    EnterStage(Stages, RunStage::Outputs);
    // Writes TStepIter + 1 rows, so the counter must still stand at the last step. A table that
    // cannot be written ends the remaining runs as well.
    if (!Save_CSV_File()) return false;
    if (!WriteInfrastructureColumns()) return false;
    ProgForm().Hide();
    Display->HideRunPanel();
    return true;
}

// The cell count is formed in 64 bits, since a grid of 50000 by 50000 cells exceeds a 32-bit
// integer; negative dimensions count as 0.
void TQUELM_Simulation::StartScenarioArrays()
{
    // At 10^8 cells the fresh pages of the erosion words held one thread for
    // a third of a second: on several threads the pages are made, and the
    // flags written, in pieces on all of them.
    const int64_t cells = int64_t{std::max(Site.RunRows, 0)} * std::max(Site.RunCols, 0);
    // With one processor the work is done in place. BMatrix is cleared whole for each scenario,
    // while ErodeMatrix gets zeros only in the cells added to it.
    if (CPUs < 2) {
        if (BMatrix.size() < static_cast<uint64_t>(cells)) BMatrix.resize(static_cast<size_t>(cells));
        std::fill(BMatrix.begin(), BMatrix.end(), uint8_t{0});
        if (ErodeMatrix.size() < static_cast<uint64_t>(cells)) ErodeMatrix.resize(static_cast<size_t>(cells), 0);
        return;
    }
    EnlargeWithPagesMade(BMatrix, cells, uint8_t{0}, CPUs);
    FillCellArray(BMatrix, uint8_t{0}, CPUs);
    EnlargeWithPagesMade(ErodeMatrix, cells, uint16_t{0}, CPUs);
}

// Fixed numbers from 1 to NumFixedScenarios select a fixed scenario, and those from 12 up, such as
// the 9999 of ExecuteRun, a custom one. The IPCC values are stored in every case, as 0 when the
// run is of another kind.
void TQUELM_Simulation::SetRunScenario(int32_t FixNum, int32_t IPCCScen, int32_t IPCCEst, int32_t TSSLRi)
{
    Running_Fixed = FixNum >= 1 && FixNum <= NumFixedScenarios;
    Running_Custom = FixNum >= 12;
    TSSLRIndex = TSSLRi;
    Running_TSSLR = TSSLRi > 0;
    FixedScen = FixNum;
    IPCCSLRate = static_cast<IPCCScenarios>(IPCCScen);
    IPCCSLEst = static_cast<IPCCEstimates>(IPCCEst);
}

// Makes the tables, records the initial condition as row 0 and runs time zero as step 1. The step
// loop in RunOneScenario relies on the step count, year and tables left here.
bool TQUELM_Simulation::InitYearQUELM(int32_t ProtScen)
{
    EnterStage(Stages, RunStage::Outputs);
    // Year 0 marks the files of the initial condition; the real starting year follows once they
    // are saved.
    Year = 0;
    if (SaveGIS && GISOptions.OutputYear(0) && !Save_GIS_Files()) return false;
    EnterStage(Stages, RunStage::SetUp);
    Year = Site.T0();

    const size_t areas = static_cast<size_t>(NumOutputAreas());
    CatSums.assign(areas, {});
    RoadSums.assign(areas, {});
    // Throws a QuelmError for an unusable time step or last year, which ExecuteQUELM shows to the
    // user.
    NumRows = ComputeNumRows();
    Summary.assign(areas, std::vector<SummaryRow>(static_cast<size_t>(NumRows), SummaryRow{}));
    RowLabel.assign(areas * static_cast<size_t>(NumRows), "");

    ProtectDeveloped = ProtScen >= 1;
    ProtectAll = ProtScen == 2;
    InitAllSubSites();
    TStepIter = 0;
    FillColLabels();

    if (!ProgForm().Update2Gages(0, 0)) return false;
    ProgForm().YearLabel = {std::to_string(Year), true};
    ProgForm().Show();

    EnterStage(Stages, RunStage::Summaries);
    if (!SumInitialCondition()) return false;
    UpdateAllRoadSums();

    ProgForm().ProgressLabel.Caption = "Running First Year";
    // Row 0 has to be taken from the sums before ZeroSums clears them for time zero.
    Summarize(0);
    ++TStepIter;
    ZeroSums();

    if (!RunOneYear(true)) return false;
    EnterStage(Stages, RunStage::Outputs);
    if (SaveGIS && GISOptions.OutputYear(Year) && !Save_GIS_Files()) return false;

    if (Display->IsVisible() && QA_Tools && !StepPauseAndGoOn("Map at Year " + std::to_string(Year))) return false;
    if (!ExportStepMaps()) return false;
    if (Display->IsVisible()) {
        Display->ShowRunPanel();
        // Applies only with a visible window: the run then ends as a stop after time zero, so no
        // results table is written and no further scenario starts.
        if (!RunFirstYear) {
            UserStop = true;
            return false;
        }
    }
    return true;
}

// With no raster of areas every cell is saved; otherwise a cell is saved when its entry is not 0.
// CellIndex takes the row first, so Y goes before X.
bool TQUELM_Simulation::In_Area_to_Save(int32_t X, int32_t Y, bool SaveAll) const
{
    if (SaveAll || ROSArray.empty()) return true;
    return ROSArray[CellIndex(Y, X)] != 0;
}

int64_t MemoryUsed()
{
    const struct mallinfo2 mi = mallinfo2();
    // glibc counts large blocks mapped directly from the system apart from those in its arenas, so
    // both figures are needed. Memory obtained without malloc is not included.
    return static_cast<int64_t>(mi.uordblks + mi.hblkhd);
}

}  // namespace quelm

/*
 * Carries out a Latin hypercube uncertainty analysis: one deterministic model run, then one run
 * per iteration with the inputs multiplied by that iteration's draws. UncertRun builds a
 * TLatinHypercubeRun and calls Run, which first asks VerifyUncertSetup whether the set-up can
 * work. Within an iteration the order is fixed: draws are applied, the model runs, the inputs are
 * restored, and the outputs go to one table per area. Input values are recorded in scaled_ before
 * they change, which is what lets RestoreVals undo them. Finish appends the statistics and closes
 * the files, and SS_.UserStop tells the caller that the run ended early.
 */
#include "engine/uncert_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/rand_num.h"
#include "core/raster_files.h"
#include "core/shared_routines.h"
#include "core/text_file.h"
#include "core/user_messages.h"
#include "engine/analysis_host.h"
#include "engine/analysis_common.h"
#include "engine/simulation.h"
#include "engine/uncert_map.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

// These two parameters are linked when UseSEGTSlope is on: a change in the tide range shifts the
// salt elevation of the same site.
constexpr int32_t SaltElevID = 7;
constexpr int32_t TideRangeID = 6;

// A draw or an output value in the tables: 12 significant digits, an exponent
// of at least two digits ("1.48915267243E+00").
std::string TableNumber(double v) { return FormatExponent(v, 12, 2); }

// A number of the statistics lines: 23 characters, a blank or minus sign, one
// digit, the point, 14 digits, "E", the sign and four exponent digits.
std::string StatisticsNumber(double v)
{
    std::string s = FormatExponent(v, 15, 4);
    return s.front() == '-' ? s : " " + s;
}

// The engine runs that ExecuteRun would make, the sea-level time series aside.
struct RunCount {
    int32_t Runs = 0;
    // True only if custom sea-level runs are part of Runs; VerifyUncertSetup needs it for
    // distributions with IDNum 1.
    bool CustomCounted = false;
    bool SeriesSelected = false;
};

// Multiplies each selected scenario and estimate pair by the number of protection choices: two
// scenarios, one estimate and three protections count as 6 runs. VerifyUncertSetup accepts exactly
// 1. A selected time series is only flagged, not added to Runs.
RunCount CountEngineRuns(const TQUELM_Simulation& SS)
{
    RunCount n;
    int32_t prot = 0;
    for (bool p : SS.Prot_To_Run) prot += p ? 1 : 0;
    for (bool scen : SS.IPCC_Scenarios)
        for (bool est : SS.IPCC_Estimates)
            if (scen && est) n.Runs += prot;
    for (bool fixed : SS.Fixed_Scenarios)
        if (fixed) n.Runs += prot;
    if (SS.RunCustomSLR && SS.N_CustomSLR() > 0 && prot > 0) {
        n.Runs += SS.N_CustomSLR() * prot;
        n.CustomCounted = true;
    }
    for (const TTimeSerSLR& t : SS.TimeSerSLRs) n.SeriesSelected = n.SeriesSelected || (t.RunNow && prot > 0);
    return n;
}

// Looks for another entry with the same parameter and site number. With CheckAllSubSites the
// AllSubSites flags must match as well, so the set-up check lets an all-sites entry stand beside
// an entry for one site. ApplyDraws passes false, which makes the all-sites entry give way at that
// site.
bool ConflictingDistribution(const TQUELM_Uncertainty& U, size_t InDist, bool CheckAllSubSites)
{
    const TInputDist& d = *U.DistArray[InDist];
    for (size_t j = 0; j < U.DistArray.size(); ++j) {
        const TInputDist& o = *U.DistArray[j];
        if (j != InDist && o.IDNum == d.IDNum && o.SubSiteNum == d.SubSiteNum &&
            (!CheckAllSubSites || o.AllSubSites == d.AllSubSites))
            return true;
    }
    return false;
}

// Serves one analysis and one call of Run, since results such as deterministic_ are appended and
// not reset. It keeps references to the simulation and the host, so both must outlive it.
class TLatinHypercubeRun {
public:
    TLatinHypercubeRun(TQUELM_Simulation& SS, AnalysisHost& Host)
        : SS_(SS), U_(*SS.UncertSetup), Host_(Host), state_(SS, UncAnalysis)
    {
    }
    void Run();

private:
    using Outputs = AnalysisOutputs;

    bool InitTextResults();
    bool ChooseTableBase();
    void Log(const std::string& line) { log_->WriteLine(line); }
    void DistToText(const TInputDist& d);
    void FillVariableDraws(TInputDist& d);
    double CalculateDraw(const TInputDist& d, int32_t Interval, int32_t N);
    void SaveGT0GT1();
    bool ApplyDraws(int32_t n);
    void CallSetValues(TInputDist& d, double DrawValue);
    void ModifyRemainingSEs();
    // Needed on every way out of an iteration, including failures; otherwise the next draw would
    // multiply an already scaled value.
    void RestoreVals() { scaled_.RestoreAll(); }
    // Closes the log of a run that ends before its iterations.
    void CloseLog();
    void IterationFailed(const std::exception& e);
    void Accumulate_Uncertainty_Results(int32_t n);
    void WriteDistSummaries();
    void Finish();
    // Site 0 is the global site and site s is SubSite(s - 1), the same numbering as in GT0_, GT1_,
    // SE0_ and DeltaSE_.
    TSubSite& SiteParams(int32_t s) { return s == 0 ? SS_.Site.GlobalSite : SS_.Site.SubSite(s - 1); }

    TQUELM_Simulation& SS_;
    TQUELM_Uncertainty& U_;
    AnalysisHost& Host_;
    AnalysisRunState state_;
    TScaledValues scaled_;

    std::unique_ptr<TextWriter> log_;
    std::string tableBase_;
    // One writer per output area, opened by the first completed iteration and kept open until
    // Finish.
    std::vector<std::unique_ptr<TextWriter>> tables_;
    int32_t areas_ = 0;
    std::vector<Outputs> deterministic_;
    // Every collected value, by area, column and iteration: the statistics are
    // computed from them at the end.
    std::vector<std::array<std::vector<double>, NumAnalysisOutputs>> values_;
    // Zero means that no iteration was fully written, and Finish then leaves out the statistics.
    int32_t IterationsDone = 0;
    // Set by errors as well as by a halt; it keeps the success line out of the log.
    bool UserInterrupt = false;

    // Salt-elevation bookkeeping by site number (0 the global site).
    std::vector<double> GT0_, GT1_, SE0_;
    // True for a site whose salt elevation was set from a draw in this iteration, so that
    // ModifyRemainingSEs leaves it alone.
    std::vector<bool> DeltaSE_;
};

void TLatinHypercubeRun::Run()
{
    U_.UncSens_Iter = 0;
    SS_.UserStop = false;
    if (const std::string problem = VerifyUncertSetup(SS_); !problem.empty()) {
        ShowError(problem);
        SS_.UserStop = true;
        return;
    }
    if (!InitTextResults() || !ChooseTableBase()) {
        SS_.UserStop = true;
        return;
    }
    // Seeded once, ahead of all draws and error maps. A fixed seed repeats a run only if the order
    // of the distributions and the number of iterations stay the same, since all draws come from
    // one random stream.
    SetSeed(U_.UseSeed ? U_.Seed : -1);

    TProgress& prog = ProgForm();
    // A value left from an earlier run would end the loop below after its first iteration.
    prog.ModalResult = 0;
    prog.Gauge = 0;
    prog.Show();
    prog.UncertStatusLabel = {"Deterministic Run...", true};

    ClearErrorMaps(U_);
    try {
        Host_.ExecuteRun(SS_);
        if (!SS_.UserStop) {
            // The outputs are copied now, before the first iteration runs the model again; they
            // fill the Deterministic column of the statistics.
            areas_ = SS_.NumOutputAreas();
            for (int32_t area = 0; area < areas_; ++area) deterministic_.push_back(LastSummaryOutputs(SS_, area));
        }
    } catch (const std::exception& e) {
        ShowError("Model Execution Error.");
        ShowError(e.what());
        SS_.UserStop = true;
    }
    if (SS_.UserStop) {
        // Finish is not reached from here, so the log has to be closed on this path.
        CloseLog();
        prog.Hide();
        return;
    }
    values_.assign(static_cast<size_t>(areas_), {});

    try {
        prog.UncertStatusLabel.Caption = "Calculating Latin Hypercube Draws...";
        prog.Update();
        // The draws for all iterations are made before the first one starts. Elevation maps get no
        // draws here; ApplyDraws builds a new map for them in each iteration.
        for (const auto& d : U_.DistArray) {
            if (d->DistType != TDistType::ElevMap) FillVariableDraws(*d);
            DistToText(*d);
        }
        Log(AnalysisSeparator);
        ClearErrorMaps(U_);

        for (int32_t n = 1; n <= U_.Iterations; ++n) {
            // The caption counts from GIS_Start_Num: with a start of 101 and 50 iterations the
            // first reads "Iteration 101 of 150", while n itself still runs from 1.
            const std::string caption = "Iteration " + std::to_string(n + U_.GIS_Start_Num - 1) + " of " +
                                        std::to_string(U_.Iterations + U_.GIS_Start_Num - 1);
            prog.UncertStatusLabel.Caption = caption;
            prog.Update();
            Log(caption);
            Log("");
            // Must come before ApplyDraws, because it records the unscaled tide ranges and salt
            // elevations. ModifyRemainingSEs must come after, when all scaled tide ranges are
            // known.
            if (U_.UseSEGTSlope) SaveGT0GT1();
            const bool applied = ApplyDraws(n);
            if (applied && U_.UseSEGTSlope) ModifyRemainingSEs();
            // Raised before the model runs, so the counter is 0 during the deterministic run and n
            // during iteration n.
            ++U_.UncSens_Iter;

            if (applied) {
                try {
                    Host_.ExecuteRun(SS_);
                } catch (const std::exception& e) {
                    // The inputs are put back before anything is reported. The break skips the
                    // tables for this iteration, but Finish still summarises those completed
                    // earlier.
                    RestoreVals();
                    UserInterrupt = SS_.UserStop = true;
                    Log("Execute Model Error at " + AnalysisTimeNow());
                    ShowError("Model Execution Error.");
                    ShowError(e.what());
                    ClearErrorMaps(U_);
                    break;
                }
            }
            // Also needed when ApplyDraws stopped part way, because distributions earlier in the
            // list have already changed their values.
            RestoreVals();
            prog.Gauge = static_cast<int>(std::lround(100.0 * n / U_.Iterations));
            prog.Update();
            Host_.ProcessEvents();
            Host_.SetTitle("QUELM6 - " + std::to_string(n) + " of " + std::to_string(U_.Iterations));
            // A halt during an error map ends the run like one during the engine's run.
            if (!applied || SS_.UserStop || prog.ModalResult != 0) {
                // The loop ends before Accumulate_Uncertainty_Results, so a halted iteration adds
                // no row and no value to the statistics.
                UserInterrupt = SS_.UserStop = true;
                Log("Run Terminated at " + AnalysisTimeNow());
                break;
            }
            Accumulate_Uncertainty_Results(n);
        }
    } catch (const std::exception& e) {
        IterationFailed(e);
    }
    // Reached after success, a halt and an iteration error alike, so the tables and the log are
    // closed in one place.
    Finish();
}

// Restores the inputs before reporting. The log lines have their own handler because the failure
// may be the log itself, and an exception thrown from here would keep Run from reaching Finish.
void TLatinHypercubeRun::IterationFailed(const std::exception& e)
{
    RestoreVals();
    ClearErrorMaps(U_);
    ProgForm().ModalResult = 1;
    ShowError("Run-Time Error During Uncertainty Iteration");
    ShowError(e.what());
    try {
        Log("Run Terminated at " + AnalysisTimeNow());
        Log(std::string("    Due to ") + e.what());
    } catch (const std::exception&) {
        ShowError("No Data Written");
    }
    UserInterrupt = SS_.UserStop = true;
}

void TLatinHypercubeRun::CloseLog()
{
    try {
        log_->Close();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    log_.reset();
}

// An interrupted run still gets statistics if at least one iteration was completed. They go into
// the open tables, so they must precede the closing. A write error is shown and stops the run, but
// the writers are released in either case.
void TLatinHypercubeRun::Finish()
{
    Host_.SetTitle("QUELM 6 beta");
    try {
        if (!UserInterrupt) {
            Log("Run Successfully Completed At " + AnalysisTimeNow());
            Log(AnalysisSeparator);
        }
        ClearErrorMaps(U_);
        if (IterationsDone > 0) WriteDistSummaries();
        for (auto& t : tables_) t->Close();
        log_->Close();
    } catch (const std::exception& e) {
        ProgForm().ModalResult = 1;
        ShowError("Run-Time Error Writing to File After Uncertainty Run");
        ShowError(e.what());
        SS_.UserStop = true;
    }
    tables_.clear();
    log_.reset();
    ProgForm().Hide();
}

// ---------------------------------------------------------------------------
// Files

bool TLatinHypercubeRun::InitTextResults()
{
    log_ = OpenAnalysisLog(SS_, Host_, U_.CSV_Path, "CSV File (*.csv)|*.csv", ".csv", "_uncertlog.txt",
                           "        Uncertainty Run for QUELM                        ");
    if (!log_) return false;
    // The "~" lines below are read back by other programs, so their names and order are part of
    // the file format.
    Log("        Technical Details for Uncert Viewer              ");
    Log("~FILENAME=" + fs::path(U_.CSV_Path).filename().string());
    Log("~NUM_ITER=" + std::to_string(U_.Iterations));
    Log("~TIME_ZERO=" + std::to_string(SS_.Site.T0()));
    // The number of the first iteration's outputs, for the per-polygon
    // extraction (readers of the three lines above read no further).
    Log("~GIS_START=" + std::to_string(U_.GIS_Start_Num));
    Log("");
    Log(AnalysisSeparator);
    Log("        ** DISTRIBUTIONS SUMMARY **");
    Log("     All Distributions are Multipliers");
    Log("");
    return true;
}

bool TLatinHypercubeRun::ChooseTableBase()
{
    tableBase_ = SS_.ResolvePath(U_.CSV_Path);
    const std::string whole = SingleBackslashes(ChangeFileExt(tableBase_, "_alldata.csv"));
    std::error_code ec;
    if (fs::exists(whole, ec) &&
        Messages().Ask(MsgKind::Confirmation, "Overwrite " + whole + "?", MsgButtons::YesNo, MsgAnswer::Yes) ==
            MsgAnswer::No) {
        AnalysisFileDialog dialog;
        dialog.Title = "Select AllData Output File";
        dialog.Filter = "CSV File (*.csv)|*.csv";
        dialog.DefaultExt = ".csv";
        dialog.FileName = whole;
        const std::optional<std::string> chosen = Host_.ChooseSaveFile(dialog);
        // The log is already open when the user cancels this dialog, so it is closed before Run is
        // told to stop.
        if (!chosen) {
            CloseLog();
            return false;
        }
        tableBase_ = SS_.ResolvePath(*chosen);
    }
    return true;
}

void TLatinHypercubeRun::DistToText(const TInputDist& d)
{
    Log(d.GetName(true));
    Log("Initial Point Estimate :" + FormatGeneral(d.GetValue(), 4));
    Log(d.SummarizeDist());
    Log("");
}

void TLatinHypercubeRun::Accumulate_Uncertainty_Results(int32_t n)
{
    // Tables are created only once an iteration has finished, so a run that ends sooner creates
    // none. Commas are taken out of the names because they separate the columns.
    if (n == 1) {
        std::string header;
        for (const auto& d : U_.DistArray) header += "\"Mult. " + NoCommas(d->GetName(true)) + "\", ";
        for (int32_t j = 0; j < NumAnalysisOutputs; ++j)
            header += "\"" + NoCommas(SS_.ColLabel[static_cast<size_t>(j)]) + "\", ";
        for (int32_t area = 0; area < areas_; ++area) {
            tables_.push_back(std::make_unique<TextWriter>(
                SingleBackslashes(ChangeFileExt(tableBase_, AnalysisAreaSuffix(SS_, area) + "_alldata.csv"))));
            tables_.back()->WriteLine(header);
        }
    }
    std::string draws;
    // Iteration n uses element n - 1 of each distribution. An elevation map has no draw, so its
    // name fills the column and the row stays in line with the header.
    for (const auto& d : U_.DistArray)
        draws += d->DistType == TDistType::ElevMap ? NoCommas(d->GetName(true)) + " , "
                                                   : TableNumber(d->Draws.at(static_cast<size_t>(n - 1)).Value) + ", ";
    for (int32_t area = 0; area < areas_; ++area) {
        const Outputs out = LastSummaryOutputs(SS_, area);
        std::string row = draws;
        for (int32_t j = 0; j < NumAnalysisOutputs; ++j) {
            row += TableNumber(out[static_cast<size_t>(j)]) + ", ";
            values_[static_cast<size_t>(area)][static_cast<size_t>(j)].push_back(out[static_cast<size_t>(j)]);
        }
        tables_[static_cast<size_t>(area)]->WriteLine(row);
    }
    // Set only after every area has its row. If a table cannot be opened in iteration 1 this stays
    // 0, and WriteDistSummaries, which needs a table for each area, is not called.
    IterationsDone = n;
    Log("");
    Log("Iteration " + std::to_string(n) + " Completed.");
    Log(AnalysisSeparator);
}

void TLatinHypercubeRun::WriteDistSummaries()
{
    for (int32_t area = 0; area < areas_; ++area) {
        TextWriter& t = *tables_[static_cast<size_t>(area)];
        t.WriteLine("");
        t.WriteLine("Variable Name, Min, Mean, Max, Std. Dev., Deterministic");
        for (int32_t j = 0; j < NumAnalysisOutputs; ++j) {
            const std::vector<double>& v = values_[static_cast<size_t>(area)][static_cast<size_t>(j)];
            // Covers completed iterations only: a run halted during iteration 41 is summarised
            // from 40 values.
            const SampleStatistics st = Statistics(v);
            t.WriteLine(NoCommas(SS_.ColLabel[static_cast<size_t>(j)]) + "," + StatisticsNumber(st.Min) + "," +
                        StatisticsNumber(st.Mean) + "," + StatisticsNumber(st.Max) + "," +
                        StatisticsNumber(st.StdDev) + "," +
                        StatisticsNumber(deterministic_[static_cast<size_t>(area)][static_cast<size_t>(j)]));
        }
    }
}

// ---------------------------------------------------------------------------
// Draws

void TLatinHypercubeRun::FillVariableDraws(TInputDist& d)
{
    const int32_t N = U_.Iterations;
    d.Draws.clear();
    d.Draws.reserve(static_cast<size_t>(std::max(N, 0)));
    // The random keys decide which iteration gets which stratum. With N = 3 and keys 0.7, 0.1,
    // 0.4, stratum 1 goes to iteration 2, stratum 2 to iteration 3 and stratum 3 to iteration 1.
    // Each stratum is used exactly once, and the strata of different distributions are paired at
    // random.
    for (int32_t i = 0; i < N; ++i) d.Draws.emplace_back(0.0, RandUniform(), 0);
    for (int32_t Interval = 1; Interval <= N; ++Interval) {
        // The smallest key; among equal keys the last one.
        double best = 99;
        size_t pick = 0;
        for (size_t j = 0; j < d.Draws.size(); ++j)
            if (d.Draws[j].RandomDraw <= best) {
                best = d.Draws[j].RandomDraw;
                pick = j;
            }
        TUncertDraw& draw = d.Draws[pick];
        // Marks the entry as used. The keys are uniform numbers far below 99, so an unused entry
        // beats a used one in later passes.
        draw.RandomDraw = 99;
        draw.IntervalNum = Interval;
        draw.Value = CalculateDraw(d, Interval, N);
    }
}

double TLatinHypercubeRun::CalculateDraw(const TInputDist& d, int32_t Interval, int32_t N)
{
    // Stratum Interval of the distribution truncated at zero, one uniform
    // within it.
    const double c = d.ProbabilityBelowZero();
    // Splits the probability above zero into N equal parts. With c = 0.2 and N = 4, w is 0.2, and
    // interval 2 covers 0.6 - 0.2 * u, that is 0.4 to 0.6. The four intervals together span 0.2 to
    // 1, so no draw comes from the part below zero.
    const double w = (1 - c) / N;
    return d.ICDFAboveZero(c + w * Interval - w * RandUniform());
}

// ---------------------------------------------------------------------------
// Setting and restoring the values of an iteration

void TLatinHypercubeRun::SaveGT0GT1()
{
    const size_t sites = static_cast<size_t>(SS_.Site.NSubSites()) + 1;
    GT0_.assign(sites, 0);
    GT1_.assign(sites, 0);
    SE0_.assign(sites, 0);
    DeltaSE_.assign(sites, false);
    for (size_t s = 0; s < sites; ++s) {
        const TSubSite& p = SiteParams(static_cast<int32_t>(s));
        // Both start equal, so a site whose tide range is not drawn has a difference of 0 and its
        // salt elevation gets no shift.
        GT0_[s] = GT1_[s] = p.GTideRange;
        SE0_[s] = p.SaltElev;
    }
}

bool TLatinHypercubeRun::ApplyDraws(int32_t n)
{
    // List order matters: a tide range must be scaled before the salt elevation that depends on
    // it, which VerifyUncertSetup enforces.
    for (size_t i = 0; i < U_.DistArray.size(); ++i) {
        TInputDist& d = *U_.DistArray[i];
        if (d.DistType == TDistType::ElevMap) {
            // False means the user halted the build. Values scaled so far stay changed until Run
            // calls RestoreVals.
            if (!MakeUncertMap(U_, d.ZMapIndex(), SS_.Site.RunRows, SS_.Site.RunCols, d.Parm[1], d.Parm[2]))
                return false;
            Log(d.GetName(true) + "  RMSE " + FormatGeneral(d.Parm[1], 6));
            continue;
        }
        const double DrawValue = d.Draws.at(static_cast<size_t>(n - 1)).Value;
        if (d.IsSubSiteParameter && d.AllSubSites) {
            // A distribution for one site takes precedence there.
            const SubSiteNumScope keep(d);
            for (int32_t s = 0; s <= SS_.Site.NSubSites(); ++s) {
                // Both ConflictingDistribution and CallSetValues take the site from d, so the
                // number is set here for each site in turn.
                d.SubSiteNum = s;
                if (!ConflictingDistribution(U_, i, false)) CallSetValues(d, DrawValue);
            }
        } else {
            const SubSiteNumScope keep(d);
            CallSetValues(d, DrawValue);
        }
        Log(d.GetName(true) + " (Multiplied by) " + FormatGeneral(DrawValue, 6));
    }
    return true;
}

void TLatinHypercubeRun::CallSetValues(TInputDist& d, double DrawValue)
{
    // A negative site number, and any parameter that does not belong to a subsite, is treated as
    // site 0.
    const int32_t a = d.IsSubSiteParameter ? std::max(d.SubSiteNum, 0) : 0;
    if (d.IDNum == SaltElevID && U_.UseSEGTSlope) {
        scaled_.Keep(d, a);
        double& value = *d.GetValuePointer(a);
        const double S = value;
        // Shifts the original value by the slope times the change in tide range, then adds the
        // draw's effect on the original value. With S = 1.5, a slope of 0.6 and a tide range going
        // from 1.0 to 1.2, V is 1.62; a draw of 1.1 adds 0.1 * 1.5 and gives 1.77. A draw of 1
        // leaves V.
        const double V = S + U_.SEGTSlope * (GT1_.at(static_cast<size_t>(a)) - GT0_.at(static_cast<size_t>(a)));
        Log(d.GetName(true) + " calculated as a function of GT as " + FormatGeneral(V, 6));
        value = V + (DrawValue - 1) * S;
        DeltaSE_.at(static_cast<size_t>(a)) = true;
        return;
    }
    scaled_.Scale(d, DrawValue);
    // Read after scaling, so that salt elevations set later in this iteration see the new tide
    // range.
    if (d.IDNum == TideRangeID && U_.UseSEGTSlope) GT1_.at(static_cast<size_t>(a)) = *d.GetValuePointer(a);
}

// Gives the tide-range shift to sites whose salt elevation had no draw. It starts from the saved
// SE0_, and Keep comes before the assignment so that RestoreVals can bring the old value back.
void TLatinHypercubeRun::ModifyRemainingSEs()
{
    for (int32_t s = 0; s <= SS_.Site.NSubSites(); ++s) {
        const size_t k = static_cast<size_t>(s);
        if (DeltaSE_.at(k)) continue;
        const double SE = SE0_[k] + U_.SEGTSlope * (GT1_[k] - GT0_[k]);
        Log("SaltElev for subsite[" + (s == 0 ? std::string("Global") : std::to_string(s)) +
            "] calculated as a function of GT as " + FormatGeneral(SE, 6));
        scaled_.Keep(SS_.UncertModel, SaltElevID, s);
        SiteParams(s).SaltElev = SE;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string VerifyUncertSetup(TQUELM_Simulation& SS)
{
    // An empty result means the set-up can run. Each check overwrites the message of the one
    // before, so with several problems the last one found is reported.
    const TQUELM_Uncertainty& U = *SS.UncertSetup;
    std::string message;
    const RunCount count = CountEngineRuns(SS);
    // A selected sea-level series is one more run, whose results would
    // replace those of the scenario counted.
    if (count.Runs != 1 || count.SeriesSelected)
        message = "Uncertainty runs must be set up to run one SLR scenario / Protection Scenario only.";
    if (!count.CustomCounted)
        for (const auto& d : U.DistArray)
            if (d->IDNum == 1)
                message = "You must run QUELM under \"Custom SLR\" if you are selecting the \"Sea Level Rise by 2100 "
                          "(multiplier)\" as an uncertainty distribution.";
    for (size_t i = 0; i < U.DistArray.size(); ++i)
        if (ConflictingDistribution(U, i, true))
            message = "Distribution " + U.DistArray[i]->GetName(true) + " conflicts with another distribution.";
    if (U.UseSEGTSlope) {
        bool seenSE = false;
        for (const auto& d : U.DistArray) {
            // Remembers that a salt elevation has been passed; a tide range after it would be
            // scaled too late for CallSetValues to use.
            if (d->IDNum == SaltElevID) seenSE = true;
            if (d->IDNum == TideRangeID && seenSE)
                message = "Uncertainty setup error: When using GT to calculate salt elevations, all GT distributions "
                          "must be above SE distributions in the list so they are calculated first.";
        }
    }
    // Checks that keep a run from failing after its deterministic run.
    for (const auto& d : U.DistArray) {
        // Applies the limits of MakeUncertMap to Parm[1], the RMSE, and Parm[2], the correlation
        // q. The negated comparisons refuse NaN as well.
        if (d->DistType != TDistType::ElevMap) continue;
        if (!(d->Parm[1] > 0) || !std::isfinite(d->Parm[1]))
            message = "Distribution " + d->GetName(true) + " has an RMSE of " + FormatGeneral(d->Parm[1], 6) +
                      " m; an elevation uncertainty map needs an RMSE above 0.";
        else if (!(d->Parm[2] >= 0 && d->Parm[2] < 0.25))
            message = "Distribution " + d->GetName(true) +
                      ": Spatial Correlation Q must be less than 0.25 and greater than or equal to 0";
    }
    if (std::string problem = U.UncertScalingProblem(); !problem.empty()) message = problem;
    return message;
}

void UncertRun(TQUELM_Simulation& SS, AnalysisHost& Host)
{
    try {
        TLatinHypercubeRun run(SS, Host);
        run.Run();
    } catch (const std::exception& e) {
        // What the run's own handlers did not catch; the run has put its
        // values back on the way here.
        ShowError(e.what());
        // The exception goes no further, so this flag is how the caller learns that the run did
        // not finish.
        SS.UserStop = true;
    }
}

}  // namespace quelm

// The infrastructure layers in a run: before the first scenario each layer is
// checked and its table copied for the run's output; at the start of every
// scenario run its per-step arrays are sized; in every step each road piece
// and point gets an inundation code from the simulation's inundation-
// frequency map and the road lengths are summed per output area and code; at
// the end of every scenario run one numeric column per step is added to the
// output table.
//
// Main thread only. Reads the run grid, the output sites, ROSArray and
// Inund_Arr of the simulation; writes only the layers, RoadSums (through
// UpdateRoadSums) and the output tables.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/infrastructure.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "platform/dbase/dbase_table.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

TQUELM_Simulation& Owner(TQUELM_Simulation* SS)
{
    if (!SS) throw QuelmError("The infrastructure layer belongs to no simulation.");
    return *SS;
}

bool IsFile(const std::string& FileN)
{
    std::error_code ec;
    return fs::is_regular_file(FileN, ec);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool AnalysisRun() { return UncAnalysis || SensAnalysis; }

// The run grid that ScaleCalcs will derive from the read grid, so that the
// layers can be checked before the first scenario run scales the site.
std::pair<int64_t, int64_t> RunGrid(const TQUELM_Simulation& s)
{
    const int64_t k = std::max(s.RescaleMap, 1);
    return {(int64_t{s.Site.ReadRows} + k - 1) / k, (int64_t{s.Site.ReadCols} + k - 1) / k};
}

}  // namespace

// ---------------------------------------------------------------------------
// Both kinds of layer

int32_t TInfrastructure::StepCount() const
{
    // The execution options store the number of steps; a run started at
    // once from a parameter file has only the stored default, so the run's
    // own row count bounds the arrays as well.
    const TQUELM_Simulation& s = Owner(PSS);
    return std::max({s.NTimeSteps, s.ComputeNumRows(), int32_t{1}});
}

uint8_t TInfrastructure::CalculateCellInundation(int32_t Row, int32_t Col) const
{
    const TQUELM_Simulation& s = Owner(PSS);
    if (s.Inund_Arr.empty()) return 0;
    return InundationCode(s.Inund_Arr[static_cast<size_t>(s.CellIndex(s.Inund_Arr, Row, Col, "Inund_Arr"))]);
}

bool TInfrastructure::UpdateInundFreq()
{
    TQUELM_Simulation& s = Owner(PSS);
    if (s.InundFreqCheck) return true;
    const bool ok = s.Calc_Inund_Freq();
    if (!ok) s.Inund_Arr.clear();
    s.InundFreqCheck = ok;
    return ok;
}

bool TInfrastructure::CreateOutputDBF()
{
    if (AnalysisRun()) return true;
    TQUELM_Simulation& s = Owner(PSS);
    const std::string input = s.ResolvePath(InputFName);
    const std::string stem = ChangeFileExt(input, "") + "_" + s.RunTime;
    // A run started in the same second as an earlier one keeps that run's
    // table. The name is taken by creating the file exclusively: runs that
    // start together in one folder each get a table of their own.
    bool claimed = false;
    for (int n = 1; n < 1000 && !claimed; ++n) {
        OutputFName = n == 1 ? stem + ".dbf" : stem + "_" + std::to_string(n) + ".dbf";
        const int fd = ::open(OutputFName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        claimed = fd >= 0;
        if (claimed) ::close(fd);
        else if (errno != EEXIST) break;  // any other reason is the copy's to report
    }
    try {
        if (!claimed && IsFile(OutputFName)) throw QuelmError("File Copy Error:  " + OutputFName + " exists");
        CopyFile(ChangeFileExt(input, ".dbf"), OutputFName);
    } catch (const QuelmError& e) {
        if (claimed) ::unlink(OutputFName.c_str());
        ShowError("Error creating the output table of Infrastructure Layer " + Quoted(IDName) + ": " + e.what());
        return false;
    }
    s.AppendFileInfo("Output DBF Written", OutputFName);
    // The shape files make the output table a layer that a GIS opens; the
    // code page file keeps its texts readable.
    for (const char* ext : {".shp", ".shx", ".prj", ".qpj", ".cpg"}) {
        const std::string from = ChangeFileExt(input, ext);
        if (!IsFile(from)) continue;
        const std::string to = ChangeFileExt(OutputFName, ext);
        try {
            CopyFile(from, to);
        } catch (const QuelmError& e) {
            ShowError(std::string(e.what()) + "\nThe output table " + OutputFName + " of Infrastructure Layer " +
                      Quoted(IDName) + " is written without it.");
            s.AppendRunRecord({"\"Output file not copied:\" " + from + " to " + to});
        }
    }
    return true;
}

template <class Element>
bool TInfrastructure::CheckElements(const std::vector<Element>& Elements, const std::string& LayerKind,
                                    const std::string& Noun, const std::string& NoDataMessage)
{
    TQUELM_Simulation& s = Owner(PSS);
    if (Elements.empty()) {
        ShowError(NoDataMessage);
        return false;
    }
    for (;;) {
        const std::string dbf = ChangeFileExt(s.ResolvePath(InputFName), ".dbf");
        if (IsFile(dbf)) break;
        OpenFileQuestion q;
        q.Title = fs::path(dbf).filename().string() + " does not exist, please locate this dbf file.";
        q.Filter = "dbf files (*.dbf)|*.dbf";
        q.InitialDir = fs::path(dbf).parent_path().string();
        const std::optional<std::string> picked = Messages().AskOpenFileName(q);
        if (!picked) {
            ShowError("Error, Data File for Infrastructure Layer " + Quoted(IDName) + " does not exist. (" +
                      InputFName + ")");
            return false;
        }
        InputFName = *picked;
        s.Changed = true;
    }
    // Record i of the table belongs to element i: a table of another layer
    // would put every code on the wrong element.
    const std::string dbf = ChangeFileExt(s.ResolvePath(InputFName), ".dbf");
    const int32_t n = static_cast<int32_t>(Elements.size());
    try {
        const int live = DbfTable::Open(dbf).LiveRecordCount();
        if (live != 0 && live != n) {
            ShowError("Error, the table " + dbf + " of " + LayerKind + " " + Quoted(IDName) + " holds " +
                      std::to_string(live) + " records, but the layer has " + std::to_string(n) + " " + Noun +
                      "s: the table must hold one record per " + Noun + ", or none.");
            return false;
        }
    } catch (const QuelmError& e) {
        ShowError("Error, " + LayerKind + " " + Quoted(IDName) + ": " + e.what());
        return false;
    }
    // Rows and columns come from the file: a layer made for another grid
    // must not read beyond this one's maps. A grid that cannot be read is
    // refused by the run with its own message.
    if (!s.GridProblems().empty()) return true;
    const auto [rows, cols] = RunGrid(s);
    for (int32_t i = 0; i < n; ++i) {
        const Element& e = Elements[static_cast<size_t>(i)];
        if (e.Row >= 0 && e.Row < rows && e.Col >= 0 && e.Col < cols) continue;
        ShowError("Error, " + LayerKind + " " + Quoted(IDName) + ": " + Noun + " " + std::to_string(i + 1) + " (row " +
                  std::to_string(e.Row) + ", column " + std::to_string(e.Col) + ") lies outside the run grid of " +
                  std::to_string(rows) + " rows and " + std::to_string(cols) + " columns.");
        return false;
    }
    return true;
}

template <class Element>
bool TInfrastructure::CalcElementCodes(std::vector<Element>& Elements)
{
    if (!UpdateInundFreq()) return false;
    const TQUELM_Simulation& s = Owner(PSS);
    const int32_t t = s.TStepIter;
    const auto outOfRange = [&](size_t held) {
        return RangeError("Range check error: time step " + std::to_string(t) + " of the infrastructure layer " +
                          Quoted(IDName) + ", which holds " + std::to_string(held) + " steps.");
    };
    if (t < 0 || t >= static_cast<int32_t>(ProjRunStrArr.size())) throw outOfRange(ProjRunStrArr.size());
    ProjRunStrArr[static_cast<size_t>(t)] = s.ShortProjRun;
    for (Element& e : Elements) {
        if (t >= static_cast<int32_t>(e.InundFreq.size())) throw outOfRange(e.InundFreq.size());
        const uint8_t code = CalculateCellInundation(e.Row, e.Col);
        e.InundFreq[static_cast<size_t>(t)] = code;
        if (s.TimeZero && code == 30) e.Omit = true;
    }
    return true;
}

template <class Element>
bool TInfrastructure::WriteStepColumns(int32_t CountTS, const std::vector<Element>& Elements)
{
    if (AnalysisRun()) return true;
    TQUELM_Simulation& s = Owner(PSS);
    if (!IsFile(OutputFName)) {
        ShowError("Error:  DBF File " + OutputFName + " does not exist");
        return false;
    }
    try {
        std::vector<std::string> taken;
        for (const DbfField& f : DbfTable::Open(OutputFName).Fields()) taken.push_back(f.Name);
        std::vector<std::string> names;
        std::vector<std::string> renamed;
        for (int32_t i = 1; i < CountTS; ++i) {
            for (const Element& e : Elements)
                if (i >= static_cast<int32_t>(e.InundFreq.size()) || i >= static_cast<int32_t>(ProjRunStrArr.size()))
                    throw RangeError("Range check error: time step " + std::to_string(i) +
                                     " of the infrastructure layer " + Quoted(IDName));
            const std::string& label = ProjRunStrArr[static_cast<size_t>(i)];
            const std::string name = DbfFieldName(label, taken);
            if (name != label) renamed.push_back("  step " + Quoted(label) + " in field " + Quoted(name));
            taken.push_back(name);
            names.push_back(name);
        }
        AddNumericFields(OutputFName, names, 3, static_cast<int>(Elements.size()), [&](int r, int k) {
            const Element& e = Elements[static_cast<size_t>(r)];
            return e.Omit ? -99 : int{e.InundFreq[static_cast<size_t>(k + 1)]};
        });
        if (!renamed.empty()) {
            renamed.insert(renamed.begin(), "\"Output DBF fields renamed:\" " + OutputFName +
                                                " (a dBase field name holds at most 10 characters)");
            s.AppendRunRecord(renamed);
        }
    } catch (const QuelmError& e) {
        ShowError("Error writing the time steps of Infrastructure Layer " + Quoted(IDName) + ": " + e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Road layers

bool TRoadInfrastructure::CheckValid()
{
    return CheckElements(RoadData, "Roads Layer", "road piece",
                         "Error, Roads Layer " + Quoted(IDName) + " has no attached roads data.");
}

void TRoadInfrastructure::InitializeRoadVars()
{
    TQUELM_Simulation& s = Owner(PSS);
    const int32_t steps = StepCount();
    const int32_t nOut = s.Site.NOutputSites();
    const int32_t maxROS = s.Site.MaxROS;
    ProjRunStrArr.resize(static_cast<size_t>(steps));
    for (LineRec& r : RoadData) {
        r.InundFreq.resize(static_cast<size_t>(steps), 0);
        r.Omit = false;
        r.OutSites.assign(static_cast<size_t>(nOut + maxROS + 1), false);
        r.OutSites[0] = s.In_Area_to_Save(r.Col, r.Row, !s.SaveROSArea);
        for (int32_t o = 1; o <= nOut; ++o) r.OutSites[static_cast<size_t>(o)] = s.Site.InOutSite(r.Col, r.Row, o);
        if (!s.ROSArray.empty()) {
            const int32_t ros = s.ROSArray[static_cast<size_t>(s.CellIndex(s.ROSArray, r.Row, r.Col, "ROSArray"))];
            if (ros >= 1 && ros <= maxROS) r.OutSites[static_cast<size_t>(nOut + ros)] = true;
        }
    }
}

bool TRoadInfrastructure::CalcAllRoadsInundation() { return CalcElementCodes(RoadData); }

void TRoadInfrastructure::UpdateRoadSums(int32_t CountProj, std::vector<RoadArray>& RoadOutSum, int32_t NOutSites) const
{
    if (NOutSites > static_cast<int32_t>(RoadOutSum.size()))
        throw RangeError("Range check error: road sums of " + std::to_string(NOutSites) + " output areas, of " +
                         std::to_string(RoadOutSum.size()));
    for (int32_t area = 0; area < NOutSites; ++area) {
        RoadArray& sums = RoadOutSum[static_cast<size_t>(area)];
        for (const LineRec& r : RoadData) {
            if (!(r.LineLength > 0)) continue;
            if (area >= static_cast<int32_t>(r.OutSites.size()) || CountProj < 0 ||
                CountProj >= static_cast<int32_t>(r.InundFreq.size()))
                throw RangeError("Range check error: road sums of step " + std::to_string(CountProj) +
                                 " and output area " + std::to_string(area) + " of the roads layer " + Quoted(IDName));
            if (!r.OutSites[static_cast<size_t>(area)]) continue;
            const double km = r.LineLength / 1000;
            sums[0] += km;
            sums[static_cast<size_t>(RoadSumIndex(r.InundFreq[static_cast<size_t>(CountProj)]))] += km;
        }
    }
}

bool TRoadInfrastructure::WriteRoadDBF(int32_t CountTS) { return WriteStepColumns(CountTS, RoadData); }

void TRoadInfrastructure::ReadRoadCSVFile(const std::string&) { ShowError("CSV File import Disabled"); }

void TRoadInfrastructure::Overwrite_Elevs()
{
    if (HasSpecificElevs) ShowError("Overwriting elevations disabled");
}

// ---------------------------------------------------------------------------
// Point layers

bool TPointInfrastructure::CheckValid()
{
    return CheckElements(InfPointData, "Infrastructure Layer", "point",
                         "Error, Infrastructure Layer " + Quoted(IDName) + " has no attached data.");
}

void TPointInfrastructure::InitializePointVars()
{
    const int32_t steps = StepCount();
    ProjRunStrArr.resize(static_cast<size_t>(steps));
    for (PointRec& p : InfPointData) {
        p.InundFreq.resize(static_cast<size_t>(steps), 0);
        p.Omit = false;
    }
}

bool TPointInfrastructure::CalcAllPointInfInundation() { return CalcElementCodes(InfPointData); }

bool TPointInfrastructure::WritePointDBF(int32_t CountTS) { return WriteStepColumns(CountTS, InfPointData); }

// ---------------------------------------------------------------------------
// The simulation's side

bool TQUELM_Simulation::CheckInfrastructureLayers()
{
    const int32_t layers = NRoadInf() + NPointInf();
    if (layers == 0) return true;
    if (!AnalysisRun()) {
        ProgForm().Setup("Creating Infrastructure Output DBFs", "", "", "", false);
        if (ProgForm().View()) ProgForm().View()->ProcessEvents();
    }
    int32_t done = 0;
    const auto prepared = [&](TInfrastructure& layer, bool valid) {
        if (!valid || !layer.CreateOutputDBF()) return false;
        ++done;
        if (!AnalysisRun()) ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * done / layers)), 0);
        return true;
    };
    for (const auto& r : RoadsInf)
        if (!prepared(*r, r->CheckValid())) return false;
    for (const auto& p : PointInf)
        if (!prepared(*p, p->CheckValid())) return false;
    return true;
}

void TQUELM_Simulation::InitializeInfrastructure()
{
    for (const auto& r : RoadsInf) {
        r->InitializeRoadVars();
        r->Overwrite_Elevs();
    }
    for (const auto& p : PointInf) p->InitializePointVars();
}

bool TQUELM_Simulation::CalcInfrastructureInundation()
{
    // The first layer stopped ends the step: a stop is never outvoted by the
    // layers after it.
    RoadInundCheck = false;
    for (const auto& r : RoadsInf)
        if (!(RoadInundCheck = r->CalcAllRoadsInundation())) return false;
    for (const auto& p : PointInf)
        if (!p->CalcAllPointInfInundation()) return false;
    return true;
}

void TQUELM_Simulation::UpdateAllRoadSums()
{
    for (const auto& r : RoadsInf) r->UpdateRoadSums(TStepIter, RoadSums, NumOutputAreas());
}

bool TQUELM_Simulation::WriteInfrastructureColumns()
{
    bool ok = true;
    for (const auto& r : RoadsInf) ok = r->WriteRoadDBF(TStepIter + 1) && ok;
    for (const auto& p : PointInf) ok = p->WritePointDBF(TStepIter + 1) && ok;
    return ok;
}

}  // namespace quelm

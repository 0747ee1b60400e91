/*
 * Carries the file set-up between a simulation and its edit buffers, and checks the buffered names
 * against the files on disk. One table pairs each name buffer with its simulation field through
 * member pointers, so reading and writing back run off the same rows. The raster checks share one
 * object that remembers whether a grid has been taken, which makes their order matter. Edited
 * names wait in the buffers for UpdateFileN, but the grid check writes the site's read geometry
 * straight into the simulation.
 */
#include "engine/file_setup.h"

#include <filesystem>
#include <memory>

#include "core/errors.h"
#include "core/raster_files.h"
#include "core/rounding.h"
#include "core/sal_array.h"
#include "core/shared_routines.h"
#include "engine/input_names.h"
#include "engine/simulation.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

using B = FileSetupBuffers;
using S = TQUELM_Simulation;

constexpr const char* SalinityRasterSuffix =
    "  This base name is the initial condition.  For other years add the year before the file extension.";

// Rounds both corner coordinates to integers before comparing, so small differences in the
// fractions need not count: 1000.2 and 999.9 both give 1000 and match.
bool SameWhole(double a, double b)
{
    try {
        return Round(a) == Round(b);
    } catch (const RangeError&) {
        return false;  // a corner no integer holds matches nothing
    }
}

// CheckValidity and the state it shares across one grid check.
class GridCheck {
public:
    GridCheck(TQUELM_Simulation& Sim, FileSetupBuffers& Buffers) : sim_(Sim), b_(Buffers) {}

    // Returns at the first failure with the reason in LabelStr. The site is touched only after
    // PrepareFileForReading succeeds, so a missing or unreadable raster leaves NRows_ negative and
    // the next row can still supply the grid.
    bool CheckValidity(const std::string& FileN, bool StormSurge, std::string& LabelStr)
    {
        if (IsBlankName(FileN)) {
            LabelStr = "File Name is Empty.";
            return false;
        }
        const std::string path = sim_.ResolvePath(FileN);
        std::error_code ec;
        // With an error_code this call returns false where the other overload would throw, so a
        // folder, a missing file and a path that cannot be queried all end in the same note.
        if (!fs::is_regular_file(path, ec)) {
            LabelStr = "Invalid Filename";
            return false;
        }
        LabelStr.clear();
        TQUELMInputFile file(path);
        std::string reason;
        if (!file.PrepareFileForReading(reason)) {
            LabelStr = reason;
            return false;
        }
        TSite& site = sim_.Site;
        std::string message;
        // Negative means that no raster has set the grid yet in this check. If the elevation file
        // is missing and the category raster has 400 rows and 300 columns, the site becomes 400 by
        // 300 and the slope raster is compared with that.
        if (NRows_ < 0) {
            NRows_ = file.fRow;
            // The old size has to be compared before it is overwritten. A raster of the same size
            // keeps the buffered count, even when its corners or cell size differ.
            if (file.fRow != site.ReadRows || file.fCol != site.ReadCols) {
                b_.BNumMMEntries = 0;
                site.ReadRows = file.fRow;
                site.ReadCols = file.fCol;
            }
            site.LLXCorner = file.fXLLCorner;
            site.LLYCorner = file.fYLLCorner;
            site.ReadScale = file.fCellSize;
        } else if (file.fRow != site.ReadRows) {
            message = "File Num Rows is different.";
        } else if (file.fCol != site.ReadCols) {
            message = "File Num Cols. is different.";
        } else if (!SameWhole(file.fXLLCorner, site.LLXCorner)) {
            message = "File Lower Left Corner X is different.";
        } else if (!SameWhole(file.fYLLCorner, site.LLYCorner)) {
            // Cell sizes are compared exactly, unlike the corners: 30 against 30.001 is a
            // mismatch.
            message = "File Lower Left Corner Y is different.";
        } else if (file.fCellSize != site.ReadScale) {
            message = "File Cell Size is different.";
        }
        bool result = message.empty();
        // The size is shown for a match and a mismatch alike; message holds just the first
        // difference found by the chain above.
        LabelStr = "NRows: " + std::to_string(file.fRow) + ", NCols: " + std::to_string(file.fCol) + ". " + message;
        if (StormSurge && result) {
            // Tested once the grid fits, so a grid mismatch is reported first; a name problem
            // replaces the size text.
            const std::string problem = StormSurgeNameProblem(FileN);
            if (!problem.empty()) {
                LabelStr = problem;
                result = false;
            }
        }
        return result;
    }

    // A row checked even when blank (the required rasters).
    FileNote Check(const std::string& FileN, bool StormSurge = false)
    {
        FileNote note;
        note.Failed = !CheckValidity(FileN, StormSurge, note.Text);
        return note;
    }

    // A row whose blank name has a note of its own.
    FileNote CheckOptional(const std::string& FileN, const char* BlankNote, bool StormSurge = false)
    {
        // A blank name passes here, while CheckValidity would fail it. BlankNote must not be null,
        // because it becomes a std::string; the required rows carry null and go through Check
        // instead.
        if (IsBlankName(FileN)) return {false, BlankNote};
        return Check(FileN, StormSurge);
    }

private:
    TQUELM_Simulation& sim_;
    FileSetupBuffers& b_;
    double NRows_ = -1;
};

}  // namespace

const std::array<FileSetupRow, NumFileSetupRows>& FileSetupRows()
{
    using M = FileRowMarker;
    // The order must follow FileSetupRowIndex, because CheckInputFiles picks names and notes by
    // those enumerators.
    static const std::array<FileSetupRow, NumFileSetupRows> rows = {{
        {"DEM File (elevation):", M::Required, "FileEdit1", "FN1", '1', &B::BElevFileN, &S::ElevFileN, true,
         nullptr},
        {"QUELM Categories (NWI):", M::Required, "FileEdit2", "FN2", '2', &B::BNWIFileN, &S::NWIFileN, true,
         nullptr},
        {"SLOPE File:", M::Required, "FileEdit3", "FN3", '3', &B::BSLPFileN, &S::SLPFileN, true, nullptr},
        {"Dike File:", M::Optional, "FileEdit4", "FN4", '4', &B::BDikFileN, &S::DikFileN, true, NoDikeFileNote},
        {"Shoreline Protection", M::Optional, "FileEdit5", "FN5", '5', &B::BIMPFileN, &S::IMPFileN, true,
         "No Percent Impervious File Selected, using assigned quelm category for dev./undev. land"},
        {"Raster Output Sites File:", M::Optional, "FileEdit6", "FN6", '6', &B::BROSFileN, &S::ROSFileN, true,
         "No Raster Output File Selected, outputs will not be summarized by raster coverage"},
        {"VDATUM File:", M::Optional, "FileEdit7", "FN7", '7', &B::BVDFileN, &S::VDFileN, true,
         "No VDATUM Correction File Selected, using MTL-NAVD corrections in site/subsite records."},
        {" Uplift, Subidence File:", M::Optional, "FileEdit8", "FN8", '8', &B::BUpliftFileN, &S::UpliftFileN, false,
         "No Raster Uplift/Subsidence Map Selected, using Historic Trend to estimate land movement."},
        {"Salinity File (base):", M::Optional, "SalRaster", "SalFN", 'S', &B::BSalFileN, &S::SalFileN, false,
         "No Salinity Raster File Selected.  The initial condition file should be specified here.  "},
        {"Storm Surge Raster (base):", M::Optional, "SSEdit", "SSnote", 'Z', &B::BStormFileN, &S::StormFileN, false,
         "No Storm Surge File Selected: Storm Levels taken from Subsite Data.  FileN should end with _00_010.ASC or "
         "_00_100.ASC"},
        {"Distance To Mouth:", M::Optional, "D2MRaster", "D2MFN", 'D', &B::BD2MFileN, &S::D2MFileN, false,
         "No D2Mouth Map Selected; SAV estimates will not be calculated."},
        {"Base Output File Name:", M::None, "FileEdit9", "FN9", '9', &B::BOutputFileN, &S::OutputFileN, false,
         nullptr},
    }};
    return rows;
}

std::string ShownFileName(const TQUELM_Simulation& Sim, const std::string& Stored)
{
    return Stored.find('\\') != std::string::npos ? Sim.ResolvePath(Stored) : Stored;
}

FileSetupBuffers ReadFileSetup(const TQUELM_Simulation& Sim)
{
    FileSetupBuffers b;
    // Names are buffered as shown, so a round trip through UpdateFileN replaces a stored name that
    // contains backslashes with its resolved path.
    for (const FileSetupRow& row : FileSetupRows()) b.*row.Buffer = ShownFileName(Sim, Sim.*row.SimField);
    b.BClassicDike = Sim.ClassicDike;
    b.BOptimizeLevel = Sim.OptimizeLevel;
    b.BNumMMEntries = Sim.NumMMEntries;
    b.BInit_ElevStats = Sim.Init_ElevStats;
    return b;
}

void UpdateFileN(const FileSetupBuffers& B, TQUELM_Simulation& Sim)
{
    for (const FileSetupRow& row : FileSetupRows()) Sim.*row.SimField = B.*row.Buffer;
    Sim.ClassicDike = B.BClassicDike;
    Sim.OptimizeLevel = B.BOptimizeLevel;
    Sim.NumMMEntries = B.BNumMMEntries;
    Sim.Init_ElevStats = B.BInit_ElevStats;
    if (IsBlankName(B.BD2MFileN)) Sim.SAVMaps = false;
}

void ReadSalinityWorkbook(TQUELM_Simulation& Sim, const std::string& Path)
{
    Sim.ScaleCalcs();
    TSalArray::ReadSalArrayfromExcel(Path, Sim.Site);
}

FileSetupCheck CheckInputFiles(TQUELM_Simulation& Sim, FileSetupBuffers& Buffers, const std::string& InfraDikFileN,
                               const SalinityWorkbookCheck& SalinityCheck)
{
    const auto& rows = FileSetupRows();
    FileSetupCheck result;
    // One checker serves all the rows, so that later rasters are compared with the first; a new
    // one per call takes the grid afresh.
    GridCheck check(Sim, Buffers);
    auto name = [&Buffers, &rows](int r) -> const std::string& { return Buffers.*rows[r].Buffer; };

    for (int r : {RowElev, RowNWI, RowSLP}) result.Rows[r] = check.Check(name(r));
    for (int r : {RowDike, RowIMP, RowROS, RowVD, RowUplift})
        result.Rows[r] = check.CheckOptional(name(r), rows[r].BlankNote);

    // A workbook is read against the site, so this step has to follow the rasters that normally
    // set the grid.
    const std::string& sal = name(RowSal);
    FileNote& salNote = result.Rows[RowSal];
    if (IsBlankName(sal)) {
        salNote = {false, rows[RowSal].BlankNote};
    } else if (IsSpreadsheetName(sal)) {
        const std::string path = Sim.ResolvePath(sal);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            salNote = {true, "Excel Salinity File not found"};
        } else {
            // A workbook that cannot be read must not keep the user from the
            // window that corrects its name: its row says why.
            try {
                SalinityCheck(Sim, path);
                salNote = {false, "Excel Salinity File Appears Readable."};
            } catch (const std::exception& e) {
                salNote = {true, e.what()};
            }
        }
    } else {
        salNote = check.Check(sal);
        salNote.Text += SalinityRasterSuffix;
    }

    result.Rows[RowD2M] = check.CheckOptional(name(RowD2M), rows[RowD2M].BlankNote);
    result.InfraDike = check.CheckOptional(InfraDikFileN, NoDikeFileNote);
    result.Rows[RowStorm] = check.CheckOptional(name(RowStorm), rows[RowStorm].BlankNote, true);
    return result;
}

bool CountCellsToTrack(TQUELM_Simulation& Sim, FileSetupBuffers& B)
{
    // The count reads the simulation's own names and level: lend it the
    // buffered ones and take them back on every road out.
    struct Lent {
        // The braces below fill these members by position, so both orders must agree. The copies
        // are taken before the assignments that follow.
        TQUELM_Simulation& sim;
        std::string elev, nwi, slp;
        uint16_t level;
        int32_t count;
        ~Lent()
        {
            sim.ElevFileN = std::move(elev);
            sim.NWIFileN = std::move(nwi);
            sim.SLPFileN = std::move(slp);
            sim.OptimizeLevel = level;
            sim.NumMMEntries = count;
        }
    } lent{Sim, Sim.ElevFileN, Sim.NWIFileN, Sim.SLPFileN, Sim.OptimizeLevel, Sim.NumMMEntries};
    Sim.ElevFileN = B.BElevFileN;
    Sim.NWIFileN = B.BNWIFileN;
    Sim.SLPFileN = B.BSLPFileN;
    Sim.OptimizeLevel = B.BOptimizeLevel;
    if (!Sim.Count_MMEntries()) return false;
    // The count must be copied out before the return, when the destructor of lent puts the old one
    // back.
    B.BNumMMEntries = Sim.NumMMEntries;
    return true;
}

double TrackedCellsGB(int64_t Count)
{
    // Both factors become doubles first, so the product cannot overflow an integer. For 10,000,000
    // cells it is 1,120,000,000 bytes, about 1.04 GB.
    return static_cast<double>(Count) * static_cast<double>(TrackedCellBytes) / 1073741824.0;
}

}  // namespace quelm

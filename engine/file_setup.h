#pragma once
// The input file set-up of a simulation, without its window: the buffered
// copies of the input raster names and cell-store settings that the set-up
// window edits, the twelve file rows it shows, the grid check that tells per
// row whether its raster is there and describes the site's grid (setting the
// site's read geometry from the first readable raster), and the count of the
// cells to track.
//
// Names are checked where the engine's loader looks for them
// (TQUELM_Simulation::ResolvePath): relative to the simulation file's folder,
// backslashes of files made on Windows read as separators.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/input_names.h"  // StormSurgeNameProblem

namespace quelm {

class TQUELM_Simulation;

// The window's buffers: the simulation's twelve file names and four settings.
struct FileSetupBuffers {
    std::string BElevFileN, BNWIFileN, BSLPFileN, BIMPFileN, BROSFileN, BDikFileN;
    bool BClassicDike = true;
    std::string BStormFileN, BVDFileN, BUpliftFileN, BSalFileN, BD2MFileN, BOutputFileN;
    uint16_t BOptimizeLevel = 1;
    int32_t BNumMMEntries = 0;  // 1 or less: not yet counted
    bool BInit_ElevStats = false;
};

enum class FileRowMarker { Required, Optional, None };

// The file rows, top to bottom.
enum FileSetupRowIndex : int {
    RowElev, RowNWI, RowSLP, RowDike, RowIMP, RowROS, RowVD, RowUplift, RowSal, RowStorm, RowD2M, RowOutput
};
inline constexpr int NumFileSetupRows = 12;

struct FileSetupRow {
    const char* Caption;
    FileRowMarker Marker;
    const char* EditName;  // object names of the row's edit box and note
    const char* NoteName;
    char ButtonKey;        // the character after "Button" and "Binary" in its buttons' names
    std::string FileSetupBuffers::*Buffer;
    std::string TQUELM_Simulation::*SimField;
    bool ClearsElevStats;  // editing the name makes the stored elevation statistics stale
    const char* BlankNote; // the note of a blank name; null: checked anyway (or never)
};
const std::array<FileSetupRow, NumFileSetupRows>& FileSetupRows();

// The note of the dike row when no dike raster is named (also shown by the
// infrastructure set-up).
inline constexpr const char* NoDikeFileNote = "No Dike File Selected, assuming no dikes or levees present";

// The name the set-up shows for a stored one: a name written on Windows (with
// backslashes) as the loader resolves it, any other as stored.
std::string ShownFileName(const TQUELM_Simulation& Sim, const std::string& Stored);

// The buffers of Sim (names as ShownFileName shows them).
FileSetupBuffers ReadFileSetup(const TQUELM_Simulation& Sim);
// Writes every buffer back into Sim; a blank distance-to-mouth name also turns
// the SAV maps off, since SAV probabilities need that raster.
void UpdateFileN(const FileSetupBuffers& B, TQUELM_Simulation& Sim);


// Reads a salinity-station workbook against Sim's site as a run would and
// discards the table; throws a QuelmError with the reason when it cannot.
using SalinityWorkbookCheck = std::function<void(TQUELM_Simulation& Sim, const std::string& Path)>;
// The check of the spreadsheet layer: the run grid of Sim, then the station table.
void ReadSalinityWorkbook(TQUELM_Simulation& Sim, const std::string& Path);

struct FileNote {
    bool Failed = false;  // the edit box is coloured
    std::string Text;
};

struct FileSetupCheck {
    std::array<FileNote, NumFileSetupRows> Rows;  // the output row is never checked
    FileNote InfraDike;                           // the infrastructure set-up's dike row
};

// The grid check over the buffered names, in the order that decides which
// raster sets the grid: elevation, categories, slope, dikes, shoreline
// protection, raster output sites, vertical datum, uplift, salinity, distance
// to the mouth, the infrastructure set-up's dike name, storm surge. The first
// readable raster sets the site's rows, columns, corners and cell size at once
// (and makes the count unknown when its size differs); every later one is
// compared with them. A salinity workbook that cannot be read colours its row
// with the reason and the check goes on.
FileSetupCheck CheckInputFiles(TQUELM_Simulation& Sim, FileSetupBuffers& B, const std::string& InfraDikFileN,
                               const SalinityWorkbookCheck& SalinityCheck = ReadSalinityWorkbook);

// Counts the cells to track of the buffered elevation, category and slope
// rasters at the buffered level into BNumMMEntries. Sim keeps its own names,
// level and count whatever happens: a failure is thrown after they are put
// back. False (BNumMMEntries unchanged) when the user stopped the count.
bool CountCellsToTrack(TQUELM_Simulation& Sim, FileSetupBuffers& B);

// Bytes per tracked cell (one packed cell record) and what Count of them take
// in gigabytes of 2^30 bytes.
inline constexpr int64_t TrackedCellBytes = 112;
double TrackedCellsGB(int64_t Count);

}  // namespace quelm

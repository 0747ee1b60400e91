#pragma once
// Small routines and constant tables that many parts of the model share: the
// processor count behind the worker threads, string and comma-list helpers,
// straight-line interpolation, the in-place sort of the statistics, the file
// copy of the infrastructure layers, the inundation classes of the output
// rasters, the labels of the interface and the result tables, and the four
// process-wide flags.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelm {

// ---------------------------------------------------------------------------
// Constant tables. They are initialised before main; do not read them from
// another file's static initialiser.

// The 16 wind directions in the order of the wind rose, counter-clockwise from
// east, and their compass bearings in degrees clockwise from north.
extern const std::array<std::string, 16> WindDirections;
inline constexpr std::array<int32_t, 16> WindDegrees = {90,  68,  45,  22,  0,   338, 315, 292,
                                                        270, 248, 225, 202, 180, 158, 135, 112};

// The four dynamic accretion models, in the order of a subsite's accretion arrays.
extern const std::array<std::string, 4> AccrNames;

// By protection option: no protection, protect developed land, protect all.
extern const std::array<std::string, 3> LabelProtect;

enum IPCCScenarios : int32_t { Scen_A1B, Scen_A1T, Scen_A1F1, Scen_A2, Scen_B1, Scen_B2 };
extern const std::array<std::string, 6> LabelIPCC;

enum IPCCEstimates : int32_t { Est_Min, Est_Mean, Est_Max };
extern const std::array<std::string, 3> LabelIPCCEst;

// Fixed sea-level scenarios 1 to 11 at indices 0 to 10.
extern const std::array<std::string, 11> LabelFixed;

// Default colours of the elevation display, copied into every new simulation.
// A colour is red in the low byte, then green, then blue (0x00BBGGRR).
inline constexpr std::array<uint32_t, 6> ElevationColors = {0x6644EE, 0x6655EE, 0x6666EE,
                                                            0x6677EE, 0x6688EE, 0x6699EE};

// The salinity range of the salinity histograms, ppt.
inline constexpr double MinHist = 0;
inline constexpr double MaxHist = 35;

// ---------------------------------------------------------------------------
// Process-wide flags, all false at start. Only the main thread writes them.

// The simulation loaded at start is to be run at once and the program ended.
extern bool DRIVE_EXTERNALLY;
// True only while the main window prepares and shows a map for cell editing at
// full resolution. Worker threads read it during a pass.
extern std::atomic<bool> Large_Raster_Edit;
// True for the duration of an uncertainty run, or of a sensitivity run.
extern bool UncAnalysis;
extern bool SensAnalysis;

// ---------------------------------------------------------------------------
// Routines.

// The number of worker threads to use: the logical processors of the machine,
// at least 1 and at most 100 (the progress has 100 worker slots). A count set
// with SetLogicalCpuCountOverride wins, then the environment variable
// QUELM_THREADS (a positive integer; anything else is ignored), then the
// hardware.
int32_t GetLogicalCpuCount();
// Forces the count that GetLogicalCpuCount reports (still capped at 100);
// 0 or less removes the override.
void SetLogicalCpuCountOverride(int32_t n);

// How many times c occurs in str.
int32_t CharOccurs(std::string_view str, char c);

// The text of InStr before the first DelimChar; all of InStr without one.
std::string AbbrString(std::string_view InStr, char DelimChar);

// The value at InterpTime on the straight line through (OldTime, OldVal) and
// (NewTime, NewVal). Unless Extrapolate is set, an InterpTime outside
// [OldTime, NewTime] fails with "Interpolation Timestamp Error"; equal times
// fail with "Interpolation Error: the two times are equal".
double LinearInterpolate(double OldVal, double NewVal, double OldTime, double NewTime,
                         double InterpTime, bool Extrapolate);

// Sorts Arr[iLo..iHi] ascending in place (a partition sort around the middle
// element). A range of fewer than two elements is left alone; a range that
// reaches outside Arr raises a RangeError.
void QuickSort(std::span<float> Arr, int32_t iLo, int32_t iHi);

// Copies the file Src to Dst (created or overwritten) in blocks of 64 KiB and
// returns true. Every failure, including Dst naming the same file as Src,
// raises a QuelmError "File Copy Error:  <Src>  to  <Dst>"; it never returns
// false.
bool CopyFile(const std::string& Src, const std::string& Dst);
// The two names reach one file (or would, once it exists): the same path
// spelled otherwise ("./a.shp", another spelling of the folder), a symbolic
// or a hard link.
bool SameFile(const std::string& a, const std::string& b);

// True when I is one of the integers of the comma-separated list Str (blanks
// around items ignored, empty items skipped). An item that is not an integer,
// reached before a match, raises a QuelmError naming it.
bool IntInString(int32_t I, std::string_view Str);
// True when every item of the comma-separated list Str is an integer; raises
// the same QuelmError as IntInString for the first item that is not.
bool StringListValid(std::string_view Str);

// The class written to output rasters for a code of the inundation byte map.
int32_t TranslateInundNum(int32_t InundIn);

// A file-name setting left empty (or only blanks): no such input.
bool IsBlankName(std::string_view Name);
// Text without the blanks and tabs at either end.
std::string Trim(std::string_view Text);
// Text with its ASCII letters in lower case.
std::string LowerCase(std::string_view Text);
// A salinity input whose name holds ".xls" in any letter case is a station
// spreadsheet, not a raster.
bool IsSpreadsheetName(std::string_view Name);

}  // namespace quelm

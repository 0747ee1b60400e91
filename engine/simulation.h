#pragma once
// The simulation: every setting of a study, the model records it owns for its
// whole life (land categories, site, flows, salinity rules, infrastructure
// layers, sea-level series, the uncertainty set-up) and, while a map is
// loaded, the cell store and all run state.
//
// One object at a time, owned by the main window (or a command-line run); the
// editors, the map window, the analyses and the worker threads hold it by
// reference, so it is neither copied nor moved.
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/categories.h"
#include "core/fw_flow.h"
#include "core/infrastructure.h"
#include "core/raster_files.h"
#include "core/sal_array.h"
#include "core/salinity_rules.h"
#include "core/shared_routines.h"
#include "core/site.h"
#include "core/site_uncert_model.h"
#include "core/slr_time_series.h"
#include "core/stream.h"
#include "core/text_file.h"
#include "core/uncertainty_setup.h"
#include "core/wind_rose.h"
#include "engine/cell_store.h"
#include "engine/elevation_bounds.h"
#include "engine/flow_cells.h"
#include "engine/gis_options.h"
#include "engine/gis_output.h"
#include "engine/map_pictures.h"
#include "engine/output_names.h"
#include "engine/run_display.h"
#include "engine/run_stages.h"
#include "engine/transfer.h"
#include "engine/water_flags.h"

namespace quelm {

class trunthread;
class TWorkerLink;
class TElevUpdatePlan;
class TRasterCommit;

// Bytes the allocator has handed out (the elevation statistics watch it grow).
int64_t MemoryUsed();

// What the salinity analysis command shows: an error first (empty for none),
// then the salinity statistics window when OpenWindow.
struct SalinityCalibration {
    std::string Error;
    bool OpenWindow = false;
};

enum ProtScenario : int32_t { NoProtect = 0, ProtDeveloped = 1, ProtAll = 2 };

inline constexpr int32_t NumFixedScenarios = 11;

// Coefficients of the SAV probability model.
struct SAVParamsRec {
    double Intcpt = 0, C_DEM = 0, C_DEM2 = 0, C_DEM3 = 0, C_D2MLLW = 0, C_D2MHHW = 0, C_D2M = 0, C_D2M2 = 0;
    friend bool operator==(const SAVParamsRec&, const SAVParamsRec&) = default;
};

class TQUELM_Simulation {
public:
    // Create: a new simulation with the California categories (28) or the
    // classic ones (24) and every default.
    explicit TQUELM_Simulation(bool California);
    virtual ~TQUELM_Simulation();
    TQUELM_Simulation(const TQUELM_Simulation&) = delete;
    TQUELM_Simulation& operator=(const TQUELM_Simulation&) = delete;

    // Load(FN): the simulation in file FN (text form when the extension is
    // ".txt" in any case, else binary). On failure the user is told why and
    // the result is null.
    static std::unique_ptr<TQUELM_Simulation> Load(const std::string& FN);
    // Load(TS): the body at the current position of the item stream, in the
    // mode the caller set (binary from TS, text from GlobalFile). Throws a
    // QuelmError with the user's message on failure.
    static std::unique_ptr<TQUELM_Simulation> Load(TStream* TS);

    // Save(FN): writes the simulation to FN and makes FN its file. The file is
    // written beside FN under a temporary name and renamed over FN only when
    // complete, so a failed save leaves the previous file as it was; the
    // failure is thrown as a QuelmError. Clears Changed.
    void Save(const std::string& FN);
    // Save(TS): writes the body to the item stream in the mode its caller set.
    // Does not clear Changed: snapshots and the run record are not saves.
    void Save(TStream* TS);

    // An input name as a path: absolute names as they are, relative ones
    // against the folder of the simulation file; backslashes of files made on
    // Windows are read as separators. Empty for an empty name.
    std::string ResolvePath(const std::string& name) const;
    // The folder that relative names resolve against: that of the simulation
    // file, else the process's current folder.
    std::string BaseFolder() const;

    // Run record.
    void WriteRunRecordFile();
    // One file line for FN into the open run record; nothing when FN does not exist.
    void SummarizeFileInfo(const std::string& Desc, const std::string& FN);
    // Reopens the run record, appends the lines and closes it; on failure
    // "Error appending to Run-Record File <name>" in an error box.
    bool AppendRunRecord(const std::vector<std::string>& lines);
    // The output writers' file line: appends the line of FN with its
    // description to the run record of a plain run.
    void AppendFileInfo(const std::string& Desc, const std::string& FN);
    // The cells of the land-category raster that no category took (and those
    // whose code was truncated), as the last reading found them, appended to
    // the run record of a plain run; nothing when every code was known.
    void NoteCategoryCodesLeftOut();
    // Rejects a model that a run cannot take (counts beyond what the result
    // tables hold, rule targets outside the list); empty when fine.
    std::vector<std::string> ModelProblems() const;

    // ---- Elevation bounds, cell classes and accretion ----------------------
    // Each forwards to the free function of the same name in
    // engine/elevation_bounds.h, engine/cell_classes.h or engine/accretion.h
    // over this simulation's categories; worker threads call those directly.
    // Lower and upper bound of category Cat in metres above MTL for subsite SS.
    double LowerBound(int32_t Cat, const TSubSite& SS) const;
    double UpperBound(int32_t Cat, const TSubSite& SS) const;
    bool ISOpenWater(const CompressedCell& Cl) const;
    bool ISDryLand(const CompressedCell& Cl) const;
    bool IsSalineWater(const CompressedCell& Cl) const;
    bool WaveErosionCat(const CompressedCell& Cl, double& MinElev, double& MrshWid) const;
    // Accretion rate (mm/yr) of category Cat in the cell under dynamic model
    // ModelNum (0..3) for subsite SS.
    double DynamicAccretion(const CompressedCell& Cell, int32_t Cat, const TSubSite& SS, int32_t ModelNum) const;
    // Stores the rescaled curve of model ModelNum for category Cat in SS.
    void RescaleAccretion(TSubSite& SS, int32_t Cat, int32_t ModelNum) const;
    // ---- end of elevation bounds, cell classes and accretion ---------------

    int32_t NumFwFlows() const { return static_cast<int32_t>(FWFlows.size()); }
    int32_t NRoadInf() const { return static_cast<int32_t>(RoadsInf.size()); }
    int32_t NPointInf() const { return static_cast<int32_t>(PointInf.size()); }
    int32_t NTimeSerSLR() const { return static_cast<int32_t>(TimeSerSLRs.size()); }
    int32_t N_CustomSLR() const { return static_cast<int32_t>(CustomSLRArray.size()); }

    // Identity. FileN is absolute once the simulation was loaded or saved.
    std::string FileN;
    std::string SimName;
    std::string Descrip;

    // Owned model records.
    TCategories Categories;
    TSite Site;
    std::vector<std::unique_ptr<TFWFlow>> FWFlows;
    TSalinityRules SalRules;
    TWindRose WindRose{};  // [d-1][s-1]
    std::vector<std::unique_ptr<TRoadInfrastructure>> RoadsInf;
    std::vector<std::unique_ptr<TPointInfrastructure>> PointInf;
    std::vector<TTimeSerSLR> TimeSerSLRs;

    // Time settings.
    int32_t TimeStep = 25;
    int32_t MaxYear = 2100;
    bool RunSpecificYears = false;
    std::string YearsString;

    // Analysis selection.
    bool RunUncertainty = false;
    bool RunSensitivity = false;
    std::vector<double> CustomSLRArray;  // before UncertModel, which refers to it
    TSiteUncertModel UncertModel{Site, CustomSLRArray};
    std::unique_ptr<TQUELM_Uncertainty> UncertSetup;  // never null

    // Scenario selection.
    std::array<bool, NumFixedScenarios> Fixed_Scenarios{};  // fixed scenario n at n-1
    std::array<bool, 6> IPCC_Scenarios{};                   // by IPCCScenarios
    std::array<bool, 3> IPCC_Estimates{};                   // by IPCCEstimates
    bool RunCustomSLR = false;
    double Current_Custom_SLR = 0;
    std::array<bool, 3> Prot_To_Run{};  // by ProtScenario

    // ---- Sea-level scenarios of the run under way (engine/sea_level.cpp) ----
    // The run driver sets the scenario before each run; none of the three
    // family flags set means an IPCC run.
    bool Running_Fixed = false, Running_Custom = false, Running_TSSLR = false;
    IPCCScenarios IPCCSLRate = Scen_A1B;
    IPCCEstimates IPCCSLEst = Est_Min;
    int32_t FixedScen = 0;   // 1..11 in a fixed run
    int32_t TSSLRIndex = 0;  // 1-based into TimeSerSLRs in a time-series run, 0 = none

    // Once per step, before the elevation update: advances Year by one step
    // (unless IsT0; at time zero Year is the site's T0) and sets Norm, OldSL,
    // NewSL, SLRise and DeltaT (and T0SLR at time zero) of the global subsite
    // and of every subsite. A failure throws a QuelmError with the user's
    // message; subsites already done keep their new values.
    void EustaticSLChange(TSite& Site, int32_t& Year, bool IsT0);
    // Advances Year by one step (by TimeStep, or to the next of the specific
    // years, which also sets MaxYear) and returns the step's length in years.
    int32_t CalcDT(int32_t& Year);
    int32_t GetNextYearFromString(int32_t& Year);
    // The running scenario's eustatic rise at Year in cm since its zero year.
    // In a custom run it first makes the run read the A1B maximum curve
    // (Running_Fixed false, IPCCSLRate Scen_A1B, IPCCSLEst Est_Max) and sets a
    // negative Current_Custom_SLR to 0.
    double ReturnNorm(int32_t Year);
    // The tabulated value of the running fixed or IPCC scenario for a table
    // year, cm.
    double Norm_Data_Year(int32_t Year) const;
    // The year from which the running scenario's rise counts: 1990, 2002 for
    // fixed scenarios 4..7, 1992 for 8..11, the series' BaseYear.
    int32_t ScenarioZeroYear() const;
    // Sea-level settings that would fail or do nothing in a run (a list of
    // specific years that does not parse, a time step below 1, a custom run
    // without values or with a value that is not a number, a series to run
    // whose years repeat or go backwards), one user message each; empty when
    // fine. Lets a run refuse them before reading any raster.
    std::vector<std::string> SeaLevelProblems() const;
    // ---- end of sea-level scenarios ----

    // Output switches.
    bool Make_Data_File = false, Display_Screen_Maps = true, QA_Tools = true, RunFirstYear = true;
    bool Maps_to_MSWord = false, Maps_to_GIF = false, Complete_RunRec = true;
    bool SalinityMaps = false, AccretionMaps = false, VornsMaps = false, SAVMaps = false, ConnectMaps = false;
    bool InundMaps = false, RoadInundMaps = false;
    bool SaveGIS = false, SaveROSArea = false, SaveElevsGIS = false, SaveSalinityGIS = false, SaveInundGIS = false;
    bool SaveElevGISMTL = false, SaveBinaryGIS = false, BatchMode = false;
    TGISOptions GISOptions;

    // Model options.
    bool CheckConnectivity = false;
    int32_t ConnectMinElev = 0, ConnectNearEight = 0;
    bool UseSoilSaturation = true, LoadBlankIfNoElev = true, UseBruun = false;
    double InitZoomFactor = 1.0;
    bool UseFloodForest = false, UseFloodDevDryLand = false;
    bool SaveMapsToDisk = false, MakeNewDiskMap = true;
    bool IncludeDikes = true, ClassicDike = true;

    // Elevation statistics (engine/elevation_stats.cpp).
    bool Init_ElevStats = false;
    int32_t NElevStats = 0;
    // When each statistics area's statistics were last computed.
    std::vector<std::chrono::system_clock::time_point> ElevStatsDerived;
    // Statistics areas: 0 the whole site, 1 the global subsite, 1 + k subsite
    // k, NSubSites + 1 + r raster output site r, NSubSites + MaxROS + 1 + o
    // output site o.
    int32_t NStatAreas() const;
    // The elevation statistics of every category for every statistics area,
    // or with OneArea only for area AreaIndex (the others keep theirs), on the
    // map read for editing. A QuelmError, nothing changed, for an area that
    // does not exist or a map not read at its own cell size. The user may
    // decline the memory the percentiles take above 1 GiB: the records of
    // the areas then hold the first pass's counts and sums.
    void Calc_Elev_Stats(bool OneArea, int32_t AreaIndex = 0);
    std::array<uint32_t, 6> ElevGridColors = ElevationColors;

    // Input and output file names.
    std::string BatchFileN, ElevFileN, NWIFileN, SLPFileN, OutputFileN, IMPFileN, ROSFileN, DikFileN;
    std::string VDFileN, UpliftFileN, SalFileN, OldRoadFileN, D2MFileN, StormFileN;

    // Cell store settings.
    uint16_t OptimizeLevel = 1;
    int32_t NumMMEntries = 0;

    SAVParamsRec SAVParams;

    bool Init_SalStats = false;
    bool Tropical = false;
    bool Changed = true;

    // Run counters and state.
    int32_t TStepIter = 0;
    int32_t NTimeSteps = 1;
    int32_t ScenIter = 0;
    std::string RunTime;
    double Hectares = 0;
    int32_t Year = 0;
    bool TimeZero = false;
    // Cells of the land-category raster as last read: per raster code that no
    // category holds, the cells left blank; and the cells whose code was not
    // whole (read as its whole part). Stated in the run record.
    std::map<int32_t, int64_t> UnknownCategoryCodes;
    int64_t FractionalCategoryCells = 0;
    std::string RunRecordFileName;
    std::unique_ptr<TextWriter> RunRecordFile;  // open only while lines are written
    double Max_WErode = 0;
    bool UserStop = false;
    double SAV_KM = -9999;
    int32_t ROS_Resize = 3;
    int32_t RescaleMap = 1;
    bool SAVProbCheck = false, ConnectCheck = false, InundFreqCheck = false, RoadInundCheck = false;
    int32_t CPUs = 1;

    // ---- Passes of a time step, each in its own file ------------------------
    // The wetland pre-processor over the cell store, on CPUs threads (the
    // scan lines ramped in blocks of about BlockCells cells).
    bool PreprocessWetlands(int64_t BlockCells = WetlandBlockCells);
    bool UpdateElevations();
    // The areas of time zero per output area and category, added to CatSums
    // (sized by the run driver) in row order. False when the user stopped it.
    bool SumInitialCondition();
    // The water flags of every run cell, then with CalcFetch the maximum
    // fetch, wave power and wave erosion (engine/water_flags.cpp,
    // engine/max_fetch.cpp), then with CalcGeometry the fresh-water flow
    // geometry of Year. False when the user stopped it. Max_WErode changes
    // only when the fetch is computed.
    bool ChngWater(bool CalcFetch, bool CalcGeometry);
    // The fetch walks of ChngWater test every cell they pass instead of
    // reading the open-water runs swept before them (the tests compare the two).
    bool FetchWalksCellByCell = false;
    // The longest run the sweeps note; a walk goes on cell by cell beyond it
    // (the tests make it short).
    uint16_t FetchRunLimit = MaxFetchRun;
    // The two phases of ChngWater over rows StartRow..EndRow, for the calling
    // worker (null on the main thread); only ChngWater prepares them. False
    // when stopped (checked at the start of each row). CalculateMaxFetch
    // raises LMaxEw to the largest wave erosion it writes.
    bool ThreadChngWater(int32_t StartRow, int32_t EndRow, trunthread* PRunThread);
    bool CalculateMaxFetch(int32_t StartRow, int32_t EndRow, trunthread* PRunThread, double& LMaxEw);
    // The fresh-water flow geometry of year Yr (engine/flow_geometry.cpp):
    // per flow with a channel, the river segment of its cells, the volume
    // tables, and at the four tide levels the retention times (the first
    // time only), water levels and cross-section salinities, smoothed along
    // the river. False when the user stopped it; a QuelmError for a flow
    // without a channel.
    bool CalculateFlowGeometry(int32_t Yr);
    void Smooth_XS_Salinity();
    // River kilometre of run cell (PR, PC) along the channel of flow FWNum;
    // D2C receives the cell's distance to the channel in metres (see
    // engine/flow_geometry.h). A RangeError for an index outside FWFlows.
    double RiverKM(int32_t PR, int32_t PC, int32_t FWNum, double& D2C) const;
    // Which cells each flow holds, in which river segment (engine/flow_cells.h):
    // found on the workers when first asked, and again once a flow changed.
    const TFlowCells& FlowCells() const;
    // After time zero (engine/annual_maps.cpp): the dike and salinity rasters
    // of Year where they exist (a salinity raster resets the flows'
    // retention), the question whether to go on with a constant salinity
    // raster, then the storm-surge rasters stepped up their series as the sea
    // rises. False when the user stopped it.
    bool CheckForAnnualMaps();
    // Reads raster SSFilen[RIi] (1 the 10-year, 2 the 100-year storm) into
    // slot SLRi (1, 2) of SSRasters, by run cell, less each read cell's datum
    // correction. False when stopped.
    bool ReadStormSurge(int32_t RIi, int32_t SLRi);
    // The cell salinities of Year (engine/salinity.cpp): from the station
    // spreadsheet when SalFileN names one (read again when IsT0), else from
    // the estuarine model over the flows, after the water-flag pass with the
    // flow geometry when RunChngwater. With IsT0 the salinity statistics
    // follow. False when the user stopped it; a faulty spreadsheet or a flow
    // without mean flows raises a QuelmError with the user's message.
    bool CalcSalinity(bool RunChngwater, bool IsT0);
    // The estuarine model's pieces, for one cell at run row FR, column FC and
    // tide level TideInt (1..4): the fresh-water height over the cell (m),
    // the fresh- and salt-water salinities weighted over the flows that
    // raised it, the salt-water height and the cross-section salinity of the
    // cell's river segment; at MLLW it sets the cell's SalHeightMLLW.
    double FreshWaterHeight(CompressedCell& ThisCell, int32_t FR, int32_t FC, double& FWSal, double& SWSal,
                            double& Salh, int32_t TideInt, double& SegSalin) const;
    // The salinity of a water column of SWHeight salt water under FWHeight
    // fresh water over the cell; -999 for none.
    double ColumnSalinity(const CompressedCell& Cell, double SWHeight, double FWHeight, double FWSal,
                          double SWSal) const;
    // All four salinities and SalHeightMLLW of the cell at (Row, Col).
    void CellSalinity(CompressedCell& Cell, int32_t Row, int32_t Col) const;
    // The cell is behind a dike that keeps the water out.
    bool CellDiked(const CompressedCell& Cell) const;
    // The station table of a spreadsheet run, read at its time zero.
    std::unique_ptr<TSalArray> SalArray;
    // The salinity statistics of every category (engine/salinity_stats.cpp);
    // sets Init_SalStats. False when the user stopped it.
    bool AggrSalinityStats();
    // The checks of the salinity analysis command.
    SalinityCalibration CalibrateSalinity() const;
    // Salinities come from the estuarine model or the station spreadsheet
    // (computed every step), not from a salinity raster.
    bool SalinityComputed() const { return IsBlankName(SalFileN) || IsSpreadsheetName(SalFileN); }
    // Connectivity and inundation frequency (engine/connectivity.cpp).
    // Classes the cells of PArr (sized for the run grid first when it is not)
    // against the water elevation ElevType (-1 the subsite's SaltElev, 0..4
    // its InundElev H1..H5): 2 at or above it, 3 below it and connected to
    // saline open water, 4 below it and not connected, 7 diked, 8 saline open
    // water, 9 blank. ClearArr examines every cell, else only those still at
    // 1. False when stopped (the map then holds partial codes).
    bool Calc_Inund_Connectivity(MapBoolean& PArr, bool ClearArr, int32_t ElevType);
    // The same on Connect_Arr against the salt elevation.
    bool Calc_Inund_Connectivity();
    // Inund_Arr: per cell the most frequent level that floods it, 30 (H1),
    // 60, 90, 120 (H4 or the 10-year storm), 150 (H5 or the 100-year storm),
    // else the code left by the passes (2, 4, 7, 8, 9). False when stopped.
    bool Calc_Inund_Freq();
    // A step's maps: Inund_Arr as Calc_Inund_Freq (InundFreq, else cleared),
    // then Connect_Arr as Calc_Inund_Connectivity (Connectivity, else
    // cleared), from one reading of the cells; sets InundFreqCheck and
    // ConnectCheck. False when stopped.
    bool CalcStepConnectivity(bool InundFreq, bool Connectivity);
    // Marks in PTA the cells below the level of storm Ri (1 the 10-year, 2 the
    // 100-year storm) at the current sea level: 120, or 150 for Ri 2.
    bool CalcSSRaster(int32_t Ri, MapBoolean& PTA);
    // Every cell's SAV probability after its distances, and SAV_KM, the
    // expected SAV area in km2; with ShowMsg the area in a message box. False
    // when stopped (engine/tide_distances.cpp).
    bool CalculateProbSAV(bool ShowMsg);
    // Every cell's distances to the low and high tide lines (D2MLLW, D2MHHW,
    // m; -9999 for cells that get none); false when stopped.
    bool CalculateEucDistances();
    // Releases the derived channel geometry and the retention times of every
    // flow; the next geometry pass builds them again.
    void ClearFlowGeometry();
    // The per-cell transfer of one cell in the inundation or the erosion pass,
    // between BeginTransfer(ErodeLoop) and EndTransfer; safe from the
    // workers of the pass, each on the cells of its own rows. The erosion
    // pass adds the cell's areas to the sums, through RowSums when given
    // (begun by BeginRowSums for the cell's row).
    void TRANSFER(CompressedCell& Cell, int32_t Row, int32_t Col, bool ErodeLoop, TRowAreaSums* RowSums = nullptr);
    // RowSums for the cells of Row in the erosion pass (nothing outside it).
    void BeginRowSums(TRowAreaSums& RowSums, int32_t Row);
    // ---- Run outputs (engine/summary.cpp, result_tables.cpp, gis_output.cpp,
    // output_names.cpp) ----------------------------------------------------
    // The summary row TStepIter of every output area, for Year (0 for the
    // initial condition); also sets Hectares and, outside the California
    // set, Tropical. A RangeError when the tables were not sized for the row.
    void Summarize(int32_t Year);
    // The GIS rasters of the current Year (categories always; elevations,
    // salinity and inundation frequency as selected). False when the user
    // stopped or a raster could not be written (after its message).
    bool Save_GIS_Files();
    // The run's results table and its lines in the master table, both noted
    // in the run record of a plain run; sets UncertSetup->UncSens_Row. False
    // when a table could not be written and the user gave up retrying (its
    // message named the file and the reason): the run then ends as a failure.
    bool Save_CSV_File();
    // The base name of the current run's outputs (folders and all): the output
    // name with the dots of its file-name part made "_" (or the elevation
    // raster's name without extension and "_OUT"), the year or ", Initial
    // Condition ", and in a plain run the scenario and protection.
    std::string MakeFileName();
    // The two parts of MakeFileName: the output name with its folder (before
    // the year), and the year, scenario and protection that follow it.
    std::string OutputNameBase() const;
    std::string OutputNameTail();
    // One raster of kind rasterType (RasterKind) over the run grid to FileN,
    // asking for a name when FileN is empty. True when it was written; false
    // after a cancel, a stop or a failure (with its message). A RangeError for
    // an unknown kind.
    bool SaveRaster(const std::string& FileN, int32_t rasterType);
    // SaveRaster for an edited input raster: the file it replaces is kept as
    // BackupName(FileN) (so no warning is shown); a stop or a failure leaves
    // both as they were.
    bool SaveEditedRaster(const std::string& FileN, int32_t rasterType);
    // The labels that the runs of the current ExecuteRun printed.
    TRunLabels OutputLabels;
    MapBoolean Connect_Arr, Inund_Arr;  // connectivity codes, inundation classes; see Calc_Inund_Connectivity

    // ---- Elevation update and the per-cell transfer (engine/transfer_passes.cpp)
    // The elevation update of rows StartRow..EndRow with the plan of the
    // step; PRunThread: the calling worker, null on the main thread. False
    // when stopped (checked at the start of each row).
    // Rows StartRow..EndRow of the elevation update; AtRow(row) at the start
    // of each row answers false for a stop.
    template <typename AtRowFn>
    bool UpdateElevRows(int32_t StartRow, int32_t EndRow, const TElevUpdatePlan& Plan, const AtRowFn& AtRow);
    void UpdateElevRow(int32_t Row, const TElevUpdatePlan& Plan);
    // The run cell lies inside the run-grid polygon of flow FWNum (a
    // RangeError for an index outside FWFlows), or of any flow.
    bool FWInfluenced(int32_t Row, int32_t Col, int32_t FWNum) const;
    bool FWInfluenced(int32_t Row, int32_t Col) const;
    // Main thread, while no pass runs. Before the inundation pass
    // (ErodeLoop false: clears the step's erosion words and the area sums)
    // and again before the erosion pass: takes the views of every cell that
    // the pass reads besides the cell it transfers, and fixes what the pass
    // reads of the simulation. A QuelmError when the transfer cannot run
    // (see TTransferPlan).
    void BeginTransfer(bool ErodeLoop);
    // After both passes: with Completed, the area sums of the erosion pass
    // are added to CatSums strip by strip in order. Returns Completed; the
    // views and sweeps give their memory back (kept for the next pass while
    // the scenario runs, see TPassMemoryKeep).
    bool EndTransfer(bool Completed);
    // The views of the pass under way, and how many of them its BeginTransfer
    // made: every one, or for the erosion pass after a whole inundation pass
    // through Inundate_Erode, those of the blocks of cells it changed (the
    // store is written by nothing else between the passes).
    const TCellViews& TransferViews() const { return transferViews_; }
    int64_t TransferViewsMade() const { return transferViewsMade_; }
    // The transfer of every cell in one go, row by row, for a site whose
    // walks all stay in their rows (WalksAlongRows): BeginTransferByRows,
    // then TransferRows over every row (on any number of threads, each row
    // by one), then EndTransfer. Each row is inundated and then eroded with
    // views of its own cells made just before, which are the views the two
    // passes would read: the same cells, erosion words and sums as
    // BeginTransfer(false), Inundate_Erode, BeginTransfer(true) and
    // Inundate_Erode over every row, with one read of each record instead of
    // three and no views of the grid. A QuelmError as BeginTransfer, or
    // when some walk leaves its row.
    void BeginTransferByRows();
    // Rows StartRow..EndRow of a transfer by rows; Worker: the calling
    // worker's link, null on the main thread. False when stopped (checked
    // at the start of each row).
    bool TransferRows(int32_t StartRow, int32_t EndRow, const std::string& ProgStr, TWorkerLink* Worker);
    // The step's transfer of every cell, on CPUs threads: by rows where the
    // walks allow it and ByRows is set, else the inundation pass over every
    // cell and then the erosion pass. False when stopped.
    bool TransferCells(const std::string& ProgStr, bool ByRows = true);

    // ---- Map exports (engine/map_exports.cpp) ------------------------------
    // A run asks for its maps as GIF files or in a Word document.
    bool MapExportsWanted() const;
    // When the run asks for them: the maps of the current step through the
    // installed RunMapPictures (made at the first call of an ExecuteRun), then
    // the picture released. False when a drawing was halted or the output
    // sites are invalid; a GIF that cannot be written throws its QuelmError.
    bool ExportStepMaps();
    // Every map of the step: the whole area in each chosen display mode, then
    // every output site and every raster output site (those never as GIF).
    bool CopyMapsToMSWord();
    // The end of an ExecuteRun: the pictures and their document go.
    void EndMapExports();

    // ---- Map editing entry (engine/map_editing.cpp) ----------------------
    // Reads the input rasters into the cell store and shows them in the map's
    // edit mode (Display->EditAttributes) until the user closes it; then asks
    // whether to write the edited dike and land-category rasters over their
    // input files. Returns at once when the reading is stopped. The caller
    // sets the run grid to the read grid before and frees the store after.
    void SetMapAttributes();

    // ---- Run driver and time step ----------------------------------------
    // Runs every selected scenario; UserStop tells whether the last run ended
    // early. Never throws: a failing pass is reported and ends the runs.
    void ExecuteRun();
    // One run; false stops all remaining runs.
    bool ExecuteQUELM(int32_t ProtScen, int32_t IPCCScen, int32_t IPCCEst, int32_t FixNum, int32_t TSSLRi);
    bool CheckValidQUELM();
    bool ValidateOutputSites();
    bool InitYearQUELM(int32_t ProtScen);
    void ZeroSums();
    void InitSubSite(TSubSite& PSS);
    // One time step, or time zero.
    bool RunOneYear(bool IsT0);
    // The per-cell transfer over rows StartRow..EndRow: the inundation pass, or
    // with ErodeLoop the erosion pass. PRunThread: the calling worker, null on
    // the main thread.
    bool Inundate_Erode(int32_t StartRow, int32_t EndRow, const std::string& ProgStr, trunthread* PRunThread,
                        bool ErodeLoop);
    void UpdateProjRunString();
    // Whether a cell counts for the whole-map area: every cell, or with a
    // raster output-site map only its cells (unless SaveAll).
    bool In_Area_to_Save(int32_t X, int32_t Y, bool SaveAll) const;
    int32_t NumOutputAreas() const;
    int32_t ComputeNumRows() const;

    // ---- Infrastructure layers in a run (engine/infrastructure_run.cpp) ---
    // Before the first scenario run: every road layer, then every point
    // layer, checked and its output table made; false (after the layer's
    // message) ends the whole run before anything is computed.
    bool CheckInfrastructureLayers();
    // At the start of every scenario run, once the rasters are read.
    void InitializeInfrastructure();
    // The step's code of every element of every layer; false when stopped.
    bool CalcInfrastructureInundation();
    // The step's road lengths into RoadSums.
    void UpdateAllRoadSums();
    // The step columns of every layer at the end of a scenario run; false
    // when a table could not be written (after its message).
    bool WriteInfrastructureColumns();

    // What the run shows of itself; never null (NoRunDisplay when headless).
    RunDisplay* Display = &noDisplay_;
    // Told each stage a run enters (the benchmarks time them); none in runs.
    RunStageListener* Stages = nullptr;

    bool ProtectDeveloped = false, ProtectAll = false;
    std::string ShortProjRun;
    int32_t NumRows = 0;
    using SummaryRow = std::array<double, 61>;
    std::vector<std::vector<SummaryRow>> Summary;  // [area][row]
    std::array<std::string, 61> ColLabel;
    std::vector<std::string> RowLabel;
    bool FileStarted = false;
    std::vector<std::array<double, MaxCategories>> CatSums;  // m^2 per category, per output area
    std::vector<RoadArray> RoadSums;                         // km per inundation class, per output area

    // The simulation's one lock. The transfer does not take it: its area sums
    // go to one accumulator per strip, added to CatSums in strip order.
    std::mutex CriticalSection;

    // -----------------------------------------------------------------------
    // Cell store (engine/cell_store.cpp). Every part reads and writes cells
    // only through RetA and SetA, by run row and column, on its own copy.
    //
    // Worker threads call RetA, SetA, GetBit and SetBit at the same time on
    // the rows of their own bands: reads write nothing shared, a write to a
    // tracked cell writes only that cell's record, and the only index change
    // (an untracked estuarine cell recoded as ocean) touches only the written
    // cell's own entry. The store grows only inside the reading of the input
    // rasters, on the main thread.

    // Copies the cell at (Row, Col). A cell outside the run grid, a map read
    // for another grid or a slot beyond the store shows "QUELM Memory Read
    // Error. ..." (on the main thread) and raises a RangeError; so does an
    // index-map code that names no template cell.
    void RetA(int32_t Row, int32_t Col, CompressedCell& Cell) const;
    CompressedCell RetA(int32_t Row, int32_t Col) const;
    // The stored record of every cell of run row Row, for a pass that reads
    // and writes a row at a time: nullptr where RetA and SetA must be asked
    // (an untracked cell, large raster editing, an entry RetA would refuse).
    void TrackedCells(int32_t Row, std::vector<CompressedCell*>& Cells);
    // What RetA would copy for every cell of run row Row, for a pass that
    // only reads: the stored record of a tracked cell, the shared template of
    // an untracked one; nullptr where RetA must be asked (large raster
    // editing, an entry RetA would refuse). The pointers hold until the store
    // or the templates change.
    void StoredCells(int32_t Row, std::vector<const CompressedCell*>& Cells) const;
    // The index-map entries of run row Row, read as TrackedCells reads them
    // (atomically: LoadStoreCode), when the index map is the cell store's;
    // nullptr in large-raster edit mode, for a map of another grid or a row
    // outside it. An entry from 0 to StoreCapacity() - 1 is a tracked cell's
    // slot (StoredCell); any other is for RetA and SetA.
    int32_t* StoreRowCodes(int32_t Row);
    // The entry is a plain int32_t; the atomic view only keeps a concurrent
    // recode of the same entry from tearing the read.
    static int32_t LoadStoreCode(const int32_t& Entry)
    {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(Entry)).load(std::memory_order_relaxed);
    }
    // The record in slot Slot (0 to StoreCapacity() - 1, unchecked).
    CompressedCell& StoredCell(int32_t Slot)
    {
        return (*Map[static_cast<size_t>(Slot / CellsPerBlock)])[static_cast<size_t>(Slot % CellsPerBlock)];
    }
    const CompressedCell& StoredCell(int32_t Slot) const
    {
        return (*Map[static_cast<size_t>(Slot / CellsPerBlock)])[static_cast<size_t>(Slot % CellsPerBlock)];
    }
    // Stores Cell at (Row, Col). Writes to untracked cells are dropped, except
    // that an estuarine-water cell written with more open ocean than estuarine
    // water reads as the ocean template from then on. A RangeError outside the
    // run grid, beyond the store, or for an unknown template code.
    void SetA(int32_t Row, int32_t Col, const CompressedCell& Cell);
    // An untracked cell: true with its template copy in Cell; false for a
    // tracked cell. In large-raster edit mode every cell is the blank template
    // holding the category that its index-map code names.
    bool RetCellMatrix(int64_t Row, int64_t Col, CompressedCell& Cell) const;
    // Sizes the block list for NumMMEntries cells (counting them first when no
    // count is stored) and fills those blocks with Cell. A list long enough
    // from an earlier run is kept; with BatchMode a new list has a 20 % reserve.
    // False when the user stopped the count. Memory exhaustion is thrown as
    // std::bad_alloc.
    bool MakeMem(const CompressedCell& Cell);
    // Frees every block; harmless when there is none.
    void DisposeMem();
    // Water flags: any bit of mask N set in the cell's byte; sets or clears
    // the bits of N. A RangeError outside the run grid or beyond BMatrix.
    bool GetBit(uint8_t N, int32_t Row, int32_t Col) const;
    void SetBit(uint8_t N, int32_t Row, int32_t Col, bool SetTrue);
    // The index of run cell (Row, Col) in every per-cell array of the run
    // grid: Row x RunCols + Col in 64 bits; a RangeError outside the grid.
    int64_t CellIndex(int64_t Row, int64_t Col) const;
    // The same, also checked against the length of the array it indexes.
    template <typename T>
    int64_t CellIndex(const std::vector<T>& arr, int64_t Row, int64_t Col, std::string_view arrayName) const
    {
        const int64_t i = CellIndex(Row, Col);
        CheckCellArray(arr, i, arrayName);
        return i;
    }
    // Cells the allocated blocks hold (a multiple of 10000).
    int64_t StoreCapacity() const { return static_cast<int64_t>(Map.size()) * CellsPerBlock; }
    // The template cell of a negative index-map code; a RangeError for a code
    // that names none (FindTemplateCell: nullptr).
    const CompressedCell& TemplateCell(int32_t Code) const;
    const CompressedCell* FindTemplateCell(int32_t Code) const;

    MSArray Map;         // the blocks of tracked cells
    MapDisk MapMatrix;   // slot number (>= 0) or template code per run cell
    MapBoolean BMatrix;  // water flags per run cell
    MapWord ErodeMatrix;  // erosion of the step under way per run cell, cm
    // A scenario's start of the two: every water flag 0, however the last
    // scenario ended, and erosion words for every run cell, 0 where they are
    // new. The words of a later scenario stay as the last one left them:
    // every step's water-flag pass clears those of the grid before the
    // transfer reads them. The same values on any number of CPUs.
    void StartScenarioArrays();
    // Template cells of the untracked cells, set by the reading of the input rasters.
    CompressedCell BlankCell, UndDryCell, DevDryCell, OceanCell, EOWCell;

    // -----------------------------------------------------------------------
    // Grid scaling (engine/grid_scaling.cpp). The run grid is the read grid
    // coarsened RescaleMap times along each side.

    // Derives the run grid and the run-grid geometry of output sites, flows
    // and subsites. A RangeError when RescaleMap is below 1.
    void ScaleCalcs();
    // Run column of read column X, run row of read row Y (after ScaleCalcs).
    int32_t ScaledX(int32_t X) const;
    int32_t ScaledY(int32_t Y) const;
    // ScaleCalcs, then the counting pass of the input rasters, which leaves
    // the number of cells to track in NumMMEntries. False when stopped.
    bool Count_MMEntries();
    // What keeps the grid from being read into cells: a rescale factor, rows,
    // columns or cell size below 1. One message per problem.
    std::vector<std::string> GridProblems() const;

    // -----------------------------------------------------------------------
    // Reading the input rasters into cells (engine/read_inputs.cpp). Main
    // thread only.

    // Storing pass (CountOnly false, no yearly names), counting pass
    // (CountOnly), or yearly replacement of the dike flags or the first
    // salinity with the named rasters. False when the user stopped it; failures
    // raise a QuelmError with the user's message, the rasters closed.
    bool MakeDataFile(bool CountOnly, const std::string& YearDikeFName, const std::string& YearSalFName);
    // Opens raster FN (a stored name, resolved against the simulation's
    // folder) and reads its header, which must describe the site's read grid.
    // False and nothing opened for an empty name. Raises "File Setup Error,
    // Cannot find file "FN"", "Error Reading Headers for "FN"" or a grid
    // mismatch message naming FN.
    bool PrepareFileForReading(const std::string& FN, std::unique_ptr<TQUELMInputFile>& TFile);
    // The next value of RF (stored name FN) at read cell (ER, EC), 0-based;
    // raises "Error Reading FN File.  Row:r; Col:c." with 1-based numbers.
    static float GetNextNumber(TQUELMInputFile& RF, const std::string& FN, int32_t ER, int32_t EC);

    MapWord DataElev;     // encoded cell elevations (FloatToWord), OptimizeLevel 2 and large-raster editing
    MapWord MaxFetchArr;  // maximum fetch, m
    MapBoolean ROSArray;  // raster output site number, 0 none
    float MaxMTL = 0, MinMTL = 0;  // largest and smallest datum correction met
    // Storm-surge state; return interval RI (1 the 10-year, 2 the 100-year
    // storm) at RI - 1, slot k at k - 1.
    std::array<bool, 2> UseSSRaster{};
    std::array<bool, 2> SS_Raster_SLR{};
    std::array<std::string, 2> SSFilen;
    std::array<std::array<double, 2>, 2> SS_SLR{};    // m of rise the raster in a slot stands for; -1 empty
    std::array<std::array<MapWord, 2>, 2> SSRasters;  // storm-surge levels, FloatToWord

private:
    // Run outputs.
    enum class RasterResult { Written, Stopped, Failed };
    // RowValues, where given, makes the values of a whole row at once (on any
    // thread), the same as ValueAt makes them one by one; a row it fails is
    // left to ValueAt.
    RasterResult WriteRunGridRaster(const std::string& FileN, const std::function<float(int32_t, int32_t)>& ValueAt,
                                    bool ProgressAtRowEnd, bool KeepBackup = false,
                                    const std::function<void(int32_t, float*)>& RowValues = {},
                                    TRasterCommit* Commit = nullptr);
    bool SaveRasterFile(const std::string& FileN, int32_t rasterType, bool KeepBackup);
    float GISValue(GISKind Kind, int32_t Row, int32_t Col);
    // GISValue of every cell of a row, the records read where they are stored.
    void GISRowValues(GISKind Kind, int32_t Row, float* Values);
    // GISValue of a cell in the area to save, from the record RetA gives.
    float StoredGISValue(GISKind Kind, int32_t Row, int32_t Col, const CompressedCell& Cell) const;
    float ExportValue(int32_t Kind, int32_t Row, int32_t Col);
    float CategoryGISValue(const CompressedCell& Cell) const;
    // The cell's MTL minus NAVD88 in m; NaN when it is not known.
    float NAVD88Correction(int32_t Row, int32_t Col, CompressedCell& Cell) const;
    bool CSV_file_save(int32_t numrow, int32_t numcol, const std::string& fnm);
    bool WriteSecondaryFile(int32_t numrow, int32_t columns, const std::string& scenarioFields,
                            const std::string& protField);
    std::string AreaField(int32_t Area) const;
    // Outputs of this run go into the run record.
    bool PlainRunRecord() const;

    bool SalinityFromExcel(bool IsT0);
    bool RunOneScenario(int32_t ProtScen, int32_t IPCCScen, int32_t IPCCEst, int32_t FixNum, int32_t TSSLRi);
    void SetRunScenario(int32_t FixNum, int32_t IPCCScen, int32_t IPCCEst, int32_t TSSLRi);
    bool StepPauseAndGoOn(const std::string& Title);
    void InitAllSubSites();
    void FillColLabels();
    bool PrepareStepMaps();
    bool Parallel_Execute(const std::string& ProgStr);
    NoRunDisplay noDisplay_;
    // The map exports of the ExecuteRun under way.
    bool CopyAreaMaps(int32_t OutSite, bool ROS, const std::string& Desc);
    void CopyCurrentMap(const std::string& Desc, bool ROS);
    std::unique_ptr<RunMapPictures> mapPictures_;
    bool mapPicturesMissingNoted_ = false;
    // The transfer of the step under way (BeginTransfer .. EndTransfer).
    TCellViews transferViews_;
    TChangedBlocks transferChanged_;  // where the inundation pass changed cells
    int64_t transferViewsMade_ = 0;
    TOffshoreSweeps transferSweeps_;  // what the walks find, for the pass under way
    TStripAreaSums transferSums_;
    std::unique_ptr<TTransferPlan> transferPlan_;
    bool transferErosionViews_ = false;
    // The plan of a pass (BeginTransfer) or of a transfer by rows.
    std::unique_ptr<TTransferPlan> MakeTransferPlan(bool ByRows);
    // Reads every cell and makes its view, as BeginTransfer does, raising
    // the failure of the first cell in row order that fails.
    void CheckTransferViews();
    // The water-flag and fetch pass: kept from step to step, so that its
    // per-cell arrays are allocated once per map.
    std::unique_ptr<TWaterPassState> waterPass_;
    mutable std::unique_ptr<TFlowCells> flowCells_;
    // The distance passes, with the SAV probability when Sav is given
    // (engine/tide_distances.cpp).
    bool DistancePasses(struct TSAVGather* Sav);
    TWaterPassState& PreparedWaterPass(bool Fetch, const char* Phase);
    void PrepareWaterPass(bool CalcFetch);
    void ApplyErosionSpreads();
    // The water flags of rows StartRow..EndRow (engine/water_flags.cpp).
    bool FlagRows(int32_t StartRow, int32_t EndRow, const std::function<bool(int32_t Row)>& AtRow);
    // The fetch of rows StartRow..EndRow, the erosion they pass on going to
    // Spreads; AtRow is asked before each row whether to go on.
    bool FetchRows(int32_t StartRow, int32_t EndRow, double& LMaxEw, std::vector<TErosionSpread>& Spreads,
                   const std::function<bool(int32_t Row)>& AtRow);

    struct EmptyTag {};
    explicit TQUELM_Simulation(EmptyTag);
    void LoadBody(TStream* TS);
    void SaveBody(TStream* TS);
    std::string folder_;  // folder of the simulation file, for relative input names

    // Cell store and reading of the input rasters: private state.
    const std::thread::id ownerThread_ = std::this_thread::get_id();  // shows the store's messages, grows it
    int32_t storeRows_ = 0, storeCols_ = 0;  // run grid that MapMatrix was filled for
    // Where run row Row begins in MapMatrix when the map is the store's and
    // holds the row (not while large rasters are edited); -1 otherwise.
    int64_t StoreRowStart(int32_t Row) const;
    int64_t StoreIndex(int64_t Row, int64_t Col) const;
    [[noreturn]] void MemoryReadFailure(const std::string& detail) const;
    void GrowStoreFor(int64_t slot);
    bool ReadYearlyRasters(const std::string& YearDikeFName, const std::string& YearSalFName);
    void PrepareStormFiles(std::array<std::unique_ptr<TQUELMInputFile>, 2>& storm);
    void SetTemplateCells();
};

// The run record's name pattern, "yyyy-M-dd_(hh.nn.ss)", of a local time.
std::string RunTimeStamp(const std::tm& t);

}  // namespace quelm

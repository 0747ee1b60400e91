#pragma once
// Road and point infrastructure layers: pieces of roads and infrastructure
// points tied to run-grid cells, with an inundation code per time step.
// This unit holds the layers and their stored form; their run operations
// (checks, codes, road sums and the output tables) are in
// engine/infrastructure_run.cpp, over the simulation that owns them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"

namespace quelm {

class TQUELM_Simulation;

// The text of an inundation code: "every 30 days", "Open Water", ...
std::string InundText(int32_t i_f);

// The inundation code of a cell from its value in the inundation-frequency
// map (frequency classes and connectivity codes): the classes 0, 30, 60, 90,
// 120 and 150 as they are, saline open water (8) 30, a dike (7) 253, 5 252,
// any other value 255 (not inundated).
uint8_t InundationCode(uint8_t InundFreqValue);

// The road sums of one output area, km: the total, then the lengths with the
// codes 30, 60, 90, 120, 150, 255, 0, 254, 253 and any other code.
inline constexpr int32_t RoadSumCount = 11;
using RoadArray = std::array<double, RoadSumCount>;
// The element of RoadArray that a code adds to (1..10).
int RoadSumIndex(uint8_t Code);

// One road piece inside one cell.
struct LineRec {
    int32_t Row = 0;
    int32_t Col = 0;
    int32_t ShpIndex = 0;
    int32_t RoadClass = 0;
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;  // ends of the piece, in cells
    double Elev = -999;                      // m; -999 when the layer has no elevations of its own
    bool Omit = false;                       // written as -99 in this run's table
    double LineLength = 0;                   // m
    std::vector<uint8_t> InundFreq{255};     // code per time step
    std::vector<bool> OutSites;              // output areas that contain the cell
};

struct PointRec {
    int32_t Row = 0;
    int32_t Col = 0;
    int32_t ShpIndex = 0;
    double X = 0, Y = 0;
    double Elev = 0;
    bool Omit = false;
    int32_t InfPointClass = 0;
    std::vector<uint8_t> InundFreq{255};
};

class TInfrastructure {
public:
    explicit TInfrastructure(TQUELM_Simulation* SS, std::string idName);
    virtual ~TInfrastructure() = default;

    std::string InputFName;  // the layer's shapefile; its table is the same name with ".dbf"
    std::string IDName;
    bool HasSpecificElevs = false;
    TQUELM_Simulation* PSS = nullptr;
    std::vector<std::string> ProjRunStrArr{""};  // run label of each time step
    std::string OutputFName;

    // ---- In a run (engine/infrastructure_run.cpp) ------------------------
    // The code of run cell (Row, Col) from the simulation's inundation-
    // frequency map; 0 (not initialized) while the map has not been made.
    uint8_t CalculateCellInundation(int32_t Row, int32_t Col) const;
    // Makes sure the simulation's inundation-frequency map is current; false
    // when the user stopped its computation.
    bool UpdateInundFreq();
    // Copies the input table (and the shape files beside it) to this run's
    // output table, named after the input with "_" and the run's date and
    // time (and "_2", "_3", ... when a run of the same second took that
    // name), and notes it in the run record. False, after a message, when the
    // table could not be copied; a shape file that could not be copied is
    // reported and the run goes on. Nothing in uncertainty and sensitivity runs.
    bool CreateOutputDBF();

protected:
    // The three items every layer writes last.
    void LoadBase();
    void SaveBase() const;

    // (The element templates below are defined, and used only, in
    // engine/infrastructure_run.cpp.)

    // CheckValid of both kinds: the layer has elements, its dBase table
    // exists (or the user locates it) and holds one record per element or
    // none, and every element's cell lies inside the run grid. LayerKind and
    // Noun name the layer and its elements in the messages.
    template <class Element>
    bool CheckElements(const std::vector<Element>& Elements, const std::string& LayerKind, const std::string& Noun,
                       const std::string& NoDataMessage);
    // This step's code of every element; at time zero an element flooded
    // every 30 days is omitted for the run. False when stopped.
    template <class Element>
    bool CalcElementCodes(std::vector<Element>& Elements);
    // One numeric column per step 1..CountTS-1 added to the output table,
    // each named by its step's label (shortened to a unique field name when
    // too long, the run record telling which): the elements' codes, -99 for
    // an omitted one. False after a message when the table is missing or
    // cannot be written.
    template <class Element>
    bool WriteStepColumns(int32_t CountTS, const std::vector<Element>& Elements);
    // The number of steps the per-step arrays hold in a run.
    int32_t StepCount() const;
};

class TRoadInfrastructure final : public TInfrastructure {
public:
    // Create: "New Roads Layer", no pieces.
    explicit TRoadInfrastructure(TQUELM_Simulation* SS);
    // Loading constructor.
    TRoadInfrastructure(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS);
    // Replaces the content with the layer read; unchanged when the load fails.
    void Load(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS);
    // Clears RoadsChanged.
    void Save(TStream* TS);

    int32_t NRoadCl() const { return static_cast<int32_t>(RoadClasses.size()); }
    int32_t NRoads() const { return static_cast<int32_t>(RoadData.size()); }

    std::vector<int32_t> RoadClasses;
    std::vector<LineRec> RoadData;
    bool RoadsLoaded = false;
    bool RoadsChanged = false;

    // ---- In a run (engine/infrastructure_run.cpp) ------------------------
    // The layer has pieces, lying inside the run grid, and its table.
    bool CheckValid();
    // At the start of every scenario run: the per-step arrays sized, Omit
    // cleared, the output areas of every piece's cell.
    void InitializeRoadVars();
    // This step's code of every piece; at time zero a piece flooded every 30
    // days is left out of the output table for the run. False when stopped.
    bool CalcAllRoadsInundation();
    // Adds the lengths of step CountProj to RoadOutSum[0..NOutSites-1].
    void UpdateRoadSums(int32_t CountProj, std::vector<RoadArray>& RoadOutSum, int32_t NOutSites) const;
    // The step columns 1..CountTS-1 of the output table (-99 for an omitted
    // piece). False after a message when they could not be written.
    bool WriteRoadDBF(int32_t CountTS);
    // Reading roads from a CSV file is disabled: says so.
    void ReadRoadCSVFile(const std::string& FN);
    // Overwriting cell elevations with the layer's is disabled: says so
    // when the layer has elevations of its own.
    void Overwrite_Elevs();
};

class TPointInfrastructure final : public TInfrastructure {
public:
    // Create: "New Infr. Layer", no points.
    explicit TPointInfrastructure(TQUELM_Simulation* SS);
    TPointInfrastructure(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS);
    void Load(double ReadVersionNum, TStream* TS, TQUELM_Simulation* SS);
    void Save(TStream* TS) const;

    int32_t NPoints() const { return static_cast<int32_t>(InfPointData.size()); }

    std::vector<PointRec> InfPointData;

    // ---- In a run (engine/infrastructure_run.cpp), as the road layer's ----
    bool CheckValid();
    void InitializePointVars();
    bool CalcAllPointInfInundation();
    bool WritePointDBF(int32_t CountTS);
};

}  // namespace quelm

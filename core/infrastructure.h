#pragma once
// Road and point infrastructure layers: pieces of roads and infrastructure
// points tied to run-grid cells, with an inundation code per time step.
// This unit holds the layers and their stored form; the run computes the codes
// and writes them to the layers' dBase tables.
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"

namespace quelm {

class TQUELM_Simulation;

// The text of an inundation code: "every 30 days", "Open Water", ...
std::string InundText(int32_t i_f);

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

protected:
    // The three items every layer writes last.
    void LoadBase();
    void SaveBase() const;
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
};

}  // namespace quelm

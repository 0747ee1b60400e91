#pragma once
// The stages of a run, for whoever measures them (the whole-run benchmark):
// the run names each stage as it enters it, on the main thread, and a stage
// lasts until the next one begins. Runs without a listener pay one test per
// stage entered.
#include <array>
#include <cstdint>
#include <string_view>

namespace quelm {

enum class RunStage : uint8_t {
    Reading,       // the inputs into the cell store
    SetUp,         // the wetlands' initial elevations, subsites, first maps
    Elevations,    // sea level and the elevation update
    WaterFlags,    // water flags, maximum fetch, wave erosion, flow geometry
    Connectivity,  // inundation frequency and connectivity
    Distances,     // distances to tide lines and SAV probability
    Infrastructure,  // the roads' and points' inundation
    Salinity,      // the estuarine salinity model
    Transfer,      // the per-cell transfer's two passes and their views
    Summaries,     // the sums per output site
    Outputs,       // GIS rasters, map exports and the tables
};
inline constexpr int RunStageCount = 11;

inline constexpr std::array<std::string_view, RunStageCount> RunStageNames{
    "reading", "set-up", "elevations", "water flags", "connectivity",
    "distances", "infrastructure", "salinity", "transfer", "summaries", "outputs"};

class RunStageListener {
public:
    virtual ~RunStageListener() = default;
    virtual void Enter(RunStage Stage) = 0;
};

inline void EnterStage(RunStageListener* Listener, RunStage Stage)
{
    if (Listener) Listener->Enter(Stage);
}

}  // namespace quelm

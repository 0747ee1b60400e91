#pragma once
// A run display that pauses at every step the run offers (with QA_Tools) and
// lets a test look at the simulation there: after the initial elevations
// ("NWI Processed Elevations Over NED"), after time zero and after every
// step ("Map at Year N"). It also keeps, per pause, every byte a run's
// outcome consists of, so that two runs can be compared exactly.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/run_display.h"
#include "engine/simulation.h"

namespace quelm::test {

// Everything a step left: every cell record as RetA gives it, the area sums,
// the per-cell arrays the transfer reads or writes and the largest wave
// erosion.
inline std::string StepBytes(const TQUELM_Simulation& s)
{
    std::string out;
    const auto put = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    for (int32_t r = 0; r < s.Site.RunRows; ++r)
        for (int32_t c = 0; c < s.Site.RunCols; ++c) {
            const CompressedCell cell = s.RetA(r, c);
            put(&cell, sizeof cell);
        }
    for (const auto& area : s.CatSums) put(area.data(), sizeof(double) * area.size());
    put(s.ErodeMatrix.data(), s.ErodeMatrix.size() * sizeof(uint16_t));
    put(s.DataElev.data(), s.DataElev.size() * sizeof(uint16_t));
    put(s.BMatrix.data(), s.BMatrix.size());
    put(s.MaxFetchArr.data(), s.MaxFetchArr.size() * sizeof(uint16_t));
    put(s.MapMatrix.data(), s.MapMatrix.size() * sizeof(int32_t));
    put(&s.Max_WErode, sizeof s.Max_WErode);
    return out;
}

class StepRecorder final : public RunDisplay {
public:
    explicit StepRecorder(TQUELM_Simulation& sim) : sim_(sim), previous_(sim.Display)
    {
        sim.Display = this;
        sim.QA_Tools = true;
        sim.Display_Screen_Maps = false;
    }
    ~StepRecorder() override { sim_.Display = previous_; }
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // Called at every pause with its title, before the bytes are kept.
    std::function<void(TQUELM_Simulation&, const std::string& Title)> OnPause;
    std::vector<std::string> Titles;
    std::vector<std::string> Bytes;

    bool IsVisible() const override { return true; }
    bool ShowMap(int32_t, int32_t, TQUELM_Simulation&) override { return true; }
    void ShowRunPanel() override {}
    void HideRunPanel() override {}
    void Hide() override {}
    void DrawCell(const CompressedCell&, int32_t, int32_t) override {}
    bool DrawEntireMap() override { return true; }
    StepPauseResult StepPause(const std::string& Title) override
    {
        if (OnPause) OnPause(sim_, Title);
        Titles.push_back(Title);
        Bytes.push_back(StepBytes(sim_));
        return StepPauseResult::NextStep;
    }
    void PrepareDisplayList(bool) override {}

private:
    TQUELM_Simulation& sim_;
    RunDisplay* previous_;
};

}  // namespace quelm::test

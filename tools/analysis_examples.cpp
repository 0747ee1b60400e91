// Writes the example's uncertainty and sensitivity set-ups beside its plain
// simulation:
//   quelm_analysis_examples EXAMPLE_FOLDER
// reads EXAMPLE_FOLDER/bay.txt and writes bay_uncert.txt (a Latin hypercube
// run of five iterations with a fixed seed: three multipliers and an
// elevation-error map) and bay_sens.txt (three parameters varied by 15 %),
// both text parameter files that run at once, and bay_uncert_shell.txt, the
// uncertainty set-up alone as the set-up window's "Open Shell" reads it.
// Needs no display.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/text_file.h"
#include "core/uncert_shell_file.h"
#include "engine/simulation.h"

namespace fs = std::filesystem;
using namespace quelm;

namespace {

void AddDist(TQUELM_Simulation& s, int32_t id, TDistType type, std::array<double, 4> parms, const std::string& notes)
{
    auto d = std::make_unique<TInputDist>(id, &s.UncertModel, id != 2, 0);
    d->DistType = type;
    d->Parm.Values = parms;
    d->Notes = notes;
    s.UncertSetup->DistArray.push_back(std::move(d));
}

// Saves the simulation as a text parameter file that runs at once.
void SaveRunAtOnce(TQUELM_Simulation& s, const fs::path& file)
{
    s.Save(file.string());
    std::string text;
    {
        TextReader in(file.string());
        for (std::string line; in.ReadLine(line);) {
            if (line == "ExecuteImmediately:FALSE") line = "ExecuteImmediately:TRUE";
            text += line + "\r\n";
        }
    }
    TextWriter out(file.string());
    out.Write(text);
    out.Close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quelm_analysis_examples EXAMPLE_FOLDER\n");
        return 2;
    }
    const fs::path folder(argv[1]);
    try {
        std::unique_ptr<TQUELM_Simulation> uncert = TQUELM_Simulation::Load((folder / "bay.txt").string());
        std::unique_ptr<TQUELM_Simulation> sens = TQUELM_Simulation::Load((folder / "bay.txt").string());
        if (!uncert || !sens) return 1;

        uncert->SimName = "Bay, uncertainty";
        uncert->RunUncertainty = true;
        TQUELM_Uncertainty& u = *uncert->UncertSetup;
        u.Iterations = 5;
        u.Seed = 20;
        u.UseSeed = true;
        u.UseSEGTSlope = true;
        AddDist(*uncert, 6, TDistType::Normal, {1, 0.1, 0, 0}, "tide range known to about 10 %");
        AddDist(*uncert, 3, TDistType::Triangular, {1, 0.7, 1.5, 0}, "historic trend: most likely as measured");
        AddDist(*uncert, 11, TDistType::Uniform, {0.8, 1.2, 0, 0}, "regularly-flooded marsh accretion");
        AddDist(*uncert, 2, TDistType::ElevMap, {0.1, 0.2, 0, 0}, "DEM error of 10 cm RMSE");
        SaveRunAtOnce(*uncert, folder / "bay_uncert.txt");
        SaveUncertShell((folder / "bay_uncert_shell.txt").string(), u);

        sens->SimName = "Bay, sensitivity";
        sens->RunSensitivity = true;
        sens->SaveGIS = false;
        TQUELM_Uncertainty& v = *sens->UncertSetup;
        v.PctToVary = 15;
        for (const int32_t id : {3, 11, 8})
            v.SensArray.push_back(std::make_unique<TSensParam>(id, &sens->UncertModel, true, 0));
        SaveRunAtOnce(*sens, folder / "bay_sens.txt");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

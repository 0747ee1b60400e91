// Draws the initial map of a simulation in five display modes as PNG files:
//   quelm_render_maps SIMULATION OUTPUT_FOLDER [ZOOM]
// reads the simulation's input rasters into the cell store and computes the
// salinities of time zero as a run does before its first map, classes the
// cells by connectivity and inundation frequency as the map window does when
// those modes are chosen, and writes map-categories.png, map-elevations.png,
// map-salinity.png (salinity at high tide, MHHW), map-connectivity.png and
// map-inundation.png into OUTPUT_FOLDER, each at ZOOM pixels per cell (1 to
// 4, default 4). Needs no display.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "core/errors.h"
#include "engine/simulation.h"
#include "map/map_renderer.h"
#include "tools/time_zero_map.h"

namespace fs = std::filesystem;
using namespace quelm;

namespace {

// Written beside its final name and renamed over it when complete.
bool SavePicture(const QImage& picture, const fs::path& file)
{
    const fs::path partial = file.string() + ".partial";
    if (!picture.save(QString::fromStdString(partial.string()), "PNG")) {
        std::fprintf(stderr, "Cannot write %s\n", partial.c_str());
        return false;
    }
    std::error_code ec;
    fs::rename(partial, file, ec);
    if (ec) {
        std::fprintf(stderr, "Cannot write %s: %s\n", file.c_str(), ec.message().c_str());
        fs::remove(partial, ec);
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s SIMULATION OUTPUT_FOLDER [ZOOM 1..4]\n", argv[0]);
        return 2;
    }
    const int zoom = argc == 4 ? std::atoi(argv[3]) : 4;
    if (zoom < 1 || zoom > 4) {
        std::fprintf(stderr, "The zoom must be 1, 2, 3 or 4 pixels per cell.\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    try {
        const std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(argv[1]);
        if (!sim) return 1;  // the loader has said why
        if (!ReadTimeZeroMap(*sim)) return 1;
        if (!sim->Calc_Inund_Connectivity() || !sim->Calc_Inund_Freq()) return 1;

        MapRenderer r;
        r.SS = sim.get();
        r.MapNR = sim->Site.RunRows;
        r.MapNC = sim->Site.RunCols;
        r.ZoomFactor = zoom;
        r.GridScale = sim->Site.RunScale;
        const fs::path folder(argv[2]);
        fs::create_directories(folder);
        struct Map {
            int mode;
            const char* file;
        };
        for (const Map m : {Map{MapMode::Categories, "map-categories.png"},
                            Map{MapMode::Elevations, "map-elevations.png"},
                            Map{MapMode::SalinityMHHW, "map-salinity.png"},
                            Map{MapMode::Connectivity, "map-connectivity.png"},
                            Map{MapMode::InundFreq, "map-inundation.png"}}) {
            if (r.DrawMap(0, false, m.mode) != MapRenderer::DrawResult::Drawn) {
                std::fprintf(stderr, "This map is too large to show in that dimension.\n");
                return 1;
            }
            if (!SavePicture(r.Picture(), folder / m.file)) return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

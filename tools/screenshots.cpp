// Takes the README's pictures of the main window, the execution options
// window and the editors with the bundled example loaded. Run it under a real X server
// (scripts/screenshots starts Xvfb) so that fonts and style are the ones a
// user sees.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <QApplication>
#include <QTimer>

#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "shell/accr_graph_form.h"
#include "shell/carbon_seq_form.h"
#include "shell/execute_options_form.h"
#include "shell/main_form.h"
#include "shell/program_windows.h"
#include "shell/wind_form.h"

namespace {

bool SavePicture(QWidget& w, const std::filesystem::path& file)
{
    QApplication::processEvents();
    if (!w.grab().save(QString::fromStdString(file.string()), "PNG")) {
        std::cerr << "Cannot write " << file << "\n";
        return false;
    }
    std::cout << "wrote " << file.string() << "\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace quelm;
    if (argc != 3) {
        std::cerr << "usage: quelm_screenshots <simulation file> <output folder>\n";
        return 2;
    }
    const std::filesystem::path simFile = argv[1], outDir = argv[2];
    QApplication app(argc, argv);
    NameApplication();

    std::unique_ptr<TQUELM_Simulation> sim;
    try {
        sim = TQUELM_Simulation::Load(simFile.string());
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    DRIVE_EXTERNALLY = false;

    // A settings file of its own, so that the pictures show no one's recent files.
    const auto ini = std::filesystem::temp_directory_path() / "quelm-screenshots.ini";
    std::filesystem::remove(ini);
    TMainForm main(ini.string());
    main.AdoptSimulation(std::move(sim));
    main.resize(main.sizeHint().expandedTo(QSize(760, 520)));
    main.show();
    bool ok = SavePicture(main, outDir / "main-window.png");

    TExecuteOptionForm options;
    options.PrepareForRun(*main.SS);
    QTimer::singleShot(300, &options, [&] {
        ok = SavePicture(options, outDir / "execution-options.png") && ok;
        options.reject();
    });
    options.EditOptions(*main.SS);

    // The example keeps fixed accretion rates and has no wind data: the
    // pictures show what a user would type into the site table and the rose.
    TQUELM_Simulation& shown = *main.SS;
    shown.WindRose[0] = {0.5, 3, 5, 4, 2, 1, 0.5};   // E
    shown.WindRose[1] = {0.5, 2, 3, 2, 1, 0.5, 0};   // ENE
    shown.WindRose[4] = {0.5, 2, 2, 1, 0.5, 0, 0};   // N
    shown.WindRose[8] = {1, 4, 6, 5, 3, 1.5, 1};     // W
    shown.WindRose[9] = {0.5, 3, 4, 3, 2, 1, 0.5};   // WSW
    shown.WindRose[10] = {0.5, 2, 3, 2, 1, 0.5, 0};  // SW
    shown.WindRose[12] = {0.5, 1.5, 2, 1, 0.5, 0, 0};  // S
    TWindForm wind(&main);
    QTimer::singleShot(300, &wind, [&] {
        ok = SavePicture(wind, outDir / "wind-rose.png") && ok;
        wind.reject();
    });
    wind.EditWindRose(shown);

    TSubSite& bay = shown.Site.GlobalSite;
    bay.UseAccrModel[0] = true;
    bay.MaxAccr[0] = 8.5;
    bay.MinAccr[0] = 2;
    bay.AccrA[0] = -2.5;
    bay.AccrB[0] = 2;
    bay.AccrC[0] = 4;
    bay.AccrD[0] = 3;
    TAccrGraphForm graphs(&main);
    QTimer::singleShot(300, &graphs, [&] {
        graphs.SubSiteBox.setCurrentIndex(1);
        ok = SavePicture(graphs, outDir / "accretion-graphs.png") && ok;
        graphs.accept();
    });
    graphs.ShowAccrGraphs(shown);

    TCarbonSeqForm carbon(&main);
    QTimer::singleShot(300, &carbon, [&] {
        ok = SavePicture(carbon, outDir / "carbon-sequestration.png") && ok;
        carbon.reject();
    });
    carbon.EditCarbonSeqs(shown);
    std::filesystem::remove(ini);
    return ok ? 0 : 1;
}

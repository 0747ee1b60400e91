// Takes the README's pictures of the main window, the execution options
// window, the input file set-up, the site table and the editors with the
// bundled example loaded. Run it under a real X server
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
#include "shell/file_setup_form.h"
#include "shell/main_form.h"
#include "shell/program_windows.h"
#include "shell/site_edit_form.h"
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

// Takes the README's pictures of the main window, the execution options
// window, the input file set-up, the site table and the editors with the
// bundled example loaded. Run it under a real X server
    std::filesystem::remove(ini);
    return ok ? 0 : 1;
}

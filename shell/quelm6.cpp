// The program entry. A simulation named as the first argument is loaded; a
// text parameter file whose "ExecuteImmediately" item is TRUE is run at once
// and the program ends. That road needs no display: messages and progress go
// to standard error. Otherwise the windows are created and the main window
// takes the simulation loaded (or, when the load failed, tries it again so
// that the user sees why in a message box).
#include <chrono>
#include <iostream>
#include <memory>

#include <sys/resource.h>

#include <QApplication>

#include "core/headless_progress.h"
#include "core/progress.h"
#include "core/user_messages.h"
#include "engine/command_line.h"
#include "engine/simulation.h"
#include "map/run_map_pictures.h"
#include "platform/qt/qt_messages.h"
#include "shell/main_form.h"
#include "shell/program_windows.h"

int main(int argc, char** argv)
{
    using namespace quelm;
    // Runs draw the maps they export themselves, window or not.
    InstallRunMapPictures();
    CommandLineResult loaded;
    if (argc > 1) {
        HeadlessProgressView progressBar;
        ProgForm().SetView(&progressBar);
        loaded = LoadFromCommandLine(argv[1]);
        ProgForm().SetView(nullptr);
        if (loaded.Ran) {
            std::cerr << (loaded.ExitCode == 0 ? "Your simulations have been completed.\n"
                                               : "The simulation was stopped or failed.\n");
            return loaded.ExitCode;
        }
    }

    QApplication app(argc, argv);
    NameApplication();
    // Runs take long; the desktop should stay responsive meanwhile.
    setpriority(PRIO_PROCESS, 0, 5);
    SetMessages(std::make_unique<QtMessages>());

    ProgramWindows windows;
    windows.CreateFirst();
    windows.ShowSplash();
    const auto shown = std::chrono::steady_clock::now();
    windows.CreateRest();
    // The splash stays up about 2.42 s (2.8e-5 day) from its showing.
    windows.HideSplashAt(shown + std::chrono::milliseconds(2420));

    TMainForm& main = windows.Main();
    if (loaded.Simulation)
        main.AdoptSimulation(std::move(loaded.Simulation));
    else if (argc > 1)
        main.incomingfile = argv[1];
    main.show();
    return QApplication::exec();
}

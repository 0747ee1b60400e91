// The program entry. A simulation named as the first argument is loaded; a
// text parameter file whose "ExecuteImmediately" item is TRUE is run at once
// and the program ends. That road needs no display: messages and progress go
// to standard error. Otherwise the windows are created (or, without a display,
// the program says so and ends) and the main window takes the simulation
// loaded (or, when the load failed, tries it again so that the user sees why
// in a message box). "--help" says all this and where the user guide is.
#include <chrono>
#include <iostream>
#include <memory>
#include <string_view>

#include <sys/resource.h>

#include <QApplication>

#include "core/user_messages.h"
#include "engine/simulation.h"
#include "map/run_map_pictures.h"
#include "platform/qt/qt_messages.h"
#include "shell/help_file.h"
#include "shell/main_form.h"
#include "shell/program_start.h"
#include "shell/program_windows.h"
#include "shell/quelm_application.h"

int main(int argc, char** argv)
try {
    using namespace quelm;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        QCoreApplication program(argc, argv);
        std::cout << CommandLineUsage();
        return 0;
    }
    // Runs draw the maps they export themselves, window or not.
    InstallRunMapPictures();
    ProgramStart start = StartProgram(argc, argv);
    if (start.Ended) return start.ExitCode;

    const auto app = CreateApplication(argc, argv);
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
    if (start.Simulation)
        main.AdoptSimulation(std::move(start.Simulation));
    else if (argc > 1)
        main.incomingfile = argv[1];
    main.show();
    return QApplication::exec();
} catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << '\n';
    return quelm::ExitFailed;
}

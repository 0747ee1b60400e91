#pragma once
// The program's start before any window exists: the command-line road (a
// simulation named as the first argument is loaded, and run at once when its
// text parameter file asks) and the check that the windows have a display.
// Nothing here ends the process by abort: every failure is a message on
// standard error and an exit code.
#include <memory>

namespace quelm {

class TQUELM_Simulation;
class QuelmApplication;

// The program's exit codes besides 0.
inline constexpr int ExitFailed = 1;     // a load error, or a run that was stopped or failed
inline constexpr int ExitNoDisplay = 2;  // the windows were needed and there is no display

struct ProgramStart {
    bool Ended = false;  // the program ends now with ExitCode: no window opens
    int ExitCode = 0;
    std::unique_ptr<TQUELM_Simulation> Simulation;  // loaded, for the main window
};

// argv[1], when given, names the simulation to load. A run at once records
// the file at the top of the recent files of the settings file, as the
// program's end does after the windows.
ProgramStart StartProgram(int argc, char** argv);

// True when a window platform can be expected: QT_QPA_PLATFORM chooses one,
// or DISPLAY or WAYLAND_DISPLAY names a display.
bool DisplayAvailable();

// The application object. A platform that cannot start (a display that is
// named but does not answer) ends the program with Qt's reason, a word on the
// display and ExitNoDisplay, never with an abort.
std::unique_ptr<QuelmApplication> CreateApplication(int& argc, char** argv);

}  // namespace quelm

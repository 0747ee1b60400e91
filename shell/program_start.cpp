/*
 * Decides, before any window exists, whether the program ends or goes on to its windows.
 * StartProgram loads the file named on the command line; a completed or failed immediate run ends
 * there, while a simulation that did not run is handed on if a display is configured.
 * CreateApplication then builds the Qt application under a temporary message handler that turns a
 * fatal platform error into an exit code.
 */
#include "shell/program_start.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <QCoreApplication>

#include "core/headless_progress.h"
#include "core/progress.h"
#include "engine/command_line.h"
#include "engine/simulation.h"
#include "shell/main_form.h"
#include "shell/quelm_application.h"

namespace quelm {
namespace {

// The settings file's folder follows the application's name.
const char* const kApplicationName = "QUELM 6.7 beta";

const char* const kNeedsDisplay =
    "QUELM's windows need a display, and there is none: neither DISPLAY nor WAYLAND_DISPLAY is set.\n"
    "Without a display QUELM runs a text parameter file (.txt) whose \"ExecuteImmediately\" item is TRUE.\n";

// A variable set to an empty string counts as unset.
bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// The progress bar on standard error while the command-line road works.
class HeadlessProgressScope {
public:
    HeadlessProgressScope() { ProgForm().SetView(&bar_); }
    ~HeadlessProgressScope() { ProgForm().SetView(nullptr); }
    HeadlessProgressScope(const HeadlessProgressScope&) = delete;
    HeadlessProgressScope& operator=(const HeadlessProgressScope&) = delete;

private:
    HeadlessProgressView bar_;
};

void RecordRecentFile(int argc, char** argv, const std::string& FileN)
{
    if (FileN.empty()) return;
    int n = argc;
    // A short-lived application object lets the settings path be worked out without windows. It
    // gets a copy of argc because Qt keeps a reference to it and may change it. The name must be
    // set before DefaultSettingsFileName is called.
    QCoreApplication core(n, argv);
    QCoreApplication::setApplicationName(kApplicationName);
    const std::string ini = DefaultSettingsFileName();
    WriteRecentFiles(ini, WithRecentFileOnTop(ReadRecentFiles(ini), FileN));
}

QtMessageHandler previousHandler = nullptr;

// Messages below fatal go to the handler that was installed before, or to standard error if there
// is none.
void PlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        else std::cerr << message.toStdString() << '\n';
        return;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::cerr << message.toStdString() << "\nQUELM could not open its windows: they need a display that answers"
              << " (DISPLAY is \"" << (display ? display : "") << "\", WAYLAND_DISPLAY is \""
              << (wayland ? wayland : "") << "\").\n"
              << "Without a display QUELM runs a text parameter file (.txt) whose \"ExecuteImmediately\" item is "
                 "TRUE.\n";
    std::cerr.flush();
    // Qt aborts when a fatal-message handler returns, so the process leaves here, skipping
    // destructors and exit handlers.
    std::_Exit(ExitNoDisplay);
}

}  // namespace

// Tests only that a variable is set, not that the display answers; PlatformFailure covers that
// case.
bool DisplayAvailable() { return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

ProgramStart StartProgram(int argc, char** argv)
{
    ProgramStart start;
    const std::string fileName = argc > 1 ? argv[1] : "";
    if (!fileName.empty()) {
        CommandLineResult loaded;
        try {
            // Declared inside the try block, so the bar is detached before the catch block prints
            // its error.
            HeadlessProgressScope progress;
            loaded = LoadFromCommandLine(fileName);
        } catch (const std::exception& e) {
            std::cerr << "Error: " << e.what() << "\nThe simulation was stopped or failed.\n";
            start.Ended = true;
            start.ExitCode = ExitFailed;
            return start;
        }
        if (loaded.Ran) {
            std::cerr << (loaded.ExitCode == 0 ? "Your simulations have been completed.\n"
                                               : "The simulation was stopped or failed.\n");
            // A failed run is recorded too; without a simulation the empty name makes the call do
            // nothing.
            RecordRecentFile(argc, argv, loaded.Simulation ? loaded.Simulation->FileN : std::string());
            start.Ended = true;
            start.ExitCode = loaded.ExitCode == 0 ? 0 : ExitFailed;
            return start;
        }
        start.Simulation = std::move(loaded.Simulation);
    }
    // With a display, a load that gave no simulation still continues to the windows, with
    // Simulation null.
    if (DisplayAvailable()) return start;

    start.Ended = true;
    // A failed load outranks the missing display: it gives exit code 1, while a loaded file or no
    // file at all gives 2.
    if (!fileName.empty() && !start.Simulation) {
        std::cerr << "QUELM could not load \"" << fileName << "\" (the reason is above).\n" << kNeedsDisplay;
        start.ExitCode = ExitFailed;
    } else {
        if (!fileName.empty())
            std::cerr << "\"" << fileName << "\" was loaded, but it does not ask to be run at once, so QUELM would "
                      << "open its windows.\n";
        std::cerr << kNeedsDisplay;
        start.ExitCode = ExitNoDisplay;
    }
    start.Simulation.reset();
    return start;
}

std::unique_ptr<QuelmApplication> CreateApplication(int& argc, char** argv)
{
    previousHandler = qInstallMessageHandler(PlatformFailure);
    auto application = std::make_unique<QuelmApplication>(argc, argv);
    // The handler covers only the constructor, where the platform starts; later fatal messages
    // take the previous route.
    qInstallMessageHandler(previousHandler);
    QCoreApplication::setApplicationName(kApplicationName);
    return application;
}

}  // namespace quelm

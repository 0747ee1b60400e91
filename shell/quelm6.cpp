// The program entry. A simulation named as the first argument is loaded; a
// text parameter file whose "ExecuteImmediately" item is TRUE is run at once
// and the program ends. That road needs no display: messages and progress go
// to standard error.
#include <iostream>

#include "core/headless_progress.h"
#include "core/progress.h"
#include "engine/command_line.h"
#include "engine/simulation.h"

int main(int argc, char** argv)
{
    using namespace quelm;
    if (argc > 1) {
        HeadlessProgressView progressBar;
        ProgForm().SetView(&progressBar);
        CommandLineResult r = LoadFromCommandLine(argv[1]);
        ProgForm().SetView(nullptr);
        if (!r.Simulation) return 1;
        if (r.Ran) {
            std::cerr << (r.ExitCode == 0 ? "Your simulations have been completed.\n"
                                          : "The simulation was stopped or failed.\n");
            return r.ExitCode;
        }
    }
    std::cerr << "Usage: quelm SIMULATION\n"
                 "  Runs a text parameter file (.txt) whose ExecuteImmediately item is TRUE.\n";
    return 2;
}

#pragma once
// The program's command-line road: a simulation named as the first argument is
// loaded; a text parameter file whose "ExecuteImmediately" item is TRUE runs at
// once with its stored settings (the uncertainty or sensitivity run when it
// selects one), and the program ends when the run returns.
// Needs no display: messages and progress go to standard error.
#include <memory>
#include <string>

namespace quelm {

class TQUELM_Simulation;

struct CommandLineResult {
    std::unique_ptr<TQUELM_Simulation> Simulation;  // null when the load failed
    bool Ran = false;                               // the simulation was run and the program should end
    int ExitCode = 0;                               // for a run: 0 completed, 1 stopped or failed
};

// Loads FileName (clearing DRIVE_EXTERNALLY first) and runs it when the file
// asks to be run at once.
CommandLineResult LoadFromCommandLine(const std::string& FileName);

}  // namespace quelm

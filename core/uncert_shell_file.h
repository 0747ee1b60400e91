#pragma once
// The set-up file of the uncertainty and sensitivity set-up window: a text
// file of named items, "ReadVersionNum" and then the set-up block as the
// simulation's text parameter file holds it, so that one set-up can serve
// several simulations.
#include <memory>
#include <string>

#include "core/uncertainty_setup.h"

namespace quelm {

// The dialogs' filters.
inline constexpr const char* UncertShellSaveFilter = "QUELM UncertShell file (*.txt)|*.txt";
inline constexpr const char* UncertShellOpenFilter = "QUELM UncertShell files (*.txt)|*.txt";

// Writes U to FileN. The file is written beside FileN under a temporary name
// and renamed over it only when complete, so a failed save leaves an existing
// file as it was. A QuelmError naming the file and the reason when it cannot
// be written.
void SaveUncertShell(const std::string& FileN, const TQUELM_Uncertainty& U);

// Reads the set-up of FileN, its parameters bound to Model, older layouts
// brought up to date. A QuelmError naming the file when it cannot be opened
// or read (the reader's message names the line and the item), and for a file
// of a later version than this program's: "File Version (7) is Greater than
// Executable Version: Unreadable."
std::unique_ptr<TQUELM_Uncertainty> LoadUncertShell(const std::string& FileN, TUncertModel* Model);

}  // namespace quelm

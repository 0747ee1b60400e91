#pragma once
// The custom sea-level scenario file (".QUELMSLR"): text item lines,
// "ReadVersionNum" with the program's file version, "NTimeSerSLR" with the
// number of series, then each series as TTimeSerSLR::Store writes it.
#include <string>
#include <vector>

#include "core/slr_time_series.h"

namespace quelm {

// Writes Series to FileN. The file is written beside FileN under a temporary
// name and renamed over it only when complete, so that a failure, thrown as a
// QuelmError, leaves a file of that name as it was.
void SaveSLRSeriesFile(const std::string& FileN, const std::vector<TTimeSerSLR>& Series);

// The series of FileN. A file that cannot be read throws a QuelmError with the
// reader's message (the item and its line) followed by the file's name; a count
// the file cannot hold is refused before anything is allocated.
std::vector<TTimeSerSLR> LoadSLRSeriesFile(const std::string& FileN);

}  // namespace quelm

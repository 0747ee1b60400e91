#pragma once
// The workbook harnesses' common walk: every cell of every sheet a reader
// gave, read as the program reads cells (as text and as a number), then the
// file read again as a salinity-station table placed on a small run grid.
#include <string>
#include <vector>

#include "platform/spreadsheet/workbook.h"

namespace quelm::fuzz {

void UseWorkbook(const std::vector<Worksheet>& Sheets, const std::string& FileN);

}  // namespace quelm::fuzz

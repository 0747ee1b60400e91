#pragma once
// A window's table of texts saved as a spreadsheet: one worksheet in a new
// workbook, each cell as a user typing its text would leave it (texts that
// read as numbers with a point become numbers, so the sheet sorts and sums).
#include <string>
#include <vector>

namespace quelm {

// Writes Cells (row by row, from A1) as the worksheet SheetName of a new
// workbook FileN, in the format its extension names (".xls" the 97-2003
// format, any other OOXML, ".xlsx" appended to a name of another extension).
// The file is written beside FileN and renamed over it once complete, so a
// failure leaves an existing file as it was. Returns the name saved under; a
// failure throws a QuelmError naming the file and the reason.
std::string SaveAsExcelFile(const std::vector<std::vector<std::string>>& Cells, const std::string& SheetName,
                            const std::string& FileN);

}  // namespace quelm

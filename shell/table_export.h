#pragma once
// "Export to Excel" of the windows' tables (the site table, the salinity
// statistics, the elevation analysis): the user chooses a file, the table is
// written as one worksheet of a new workbook, and only once it is saved is
// the user offered to see it. The old file is replaced only by a complete new
// one, so a failed export leaves it as it was.
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace quelm {

struct TableExport {
    // Writes the cells, row by row, as the worksheet SheetName of a new
    // workbook FileN and returns the name saved under; throws a QuelmError
    // with the reason when it cannot (core/table_workbook.h by default).
    using Writer = std::function<std::string(const std::vector<std::vector<std::string>>& Cells,
                                             const std::string& SheetName, const std::string& FileN)>;
    Writer Write;
    // Shows a saved file to the user; none: the desktop's program for it.
    std::function<void(const std::string&)> View;
};

// Asks for the file ("Please Specify an Excel File into which to Save this
// Table:", Excel files of Extension, asking before an existing file is
// replaced) and writes Cells there. A file that cannot be replaced (read-only,
// or in a folder that cannot be written) is refused before anything is
// written: "Cannot gain exclusive access to the file to overwrite it.". A
// failed write says "Data could not be saved to <file>: <reason>". After a
// save the question "Data Saved to <file>.  View now?". True when saved.
bool ExportTableToExcel(QWidget* Parent, const std::vector<std::vector<std::string>>& Cells,
                        const std::string& SheetName, const std::string& Extension, const TableExport& How);

}  // namespace quelm

/*
 * Reads each stored cell of the given sheets as text and as a number, then loads the file again as
 * a station table and samples salinities across a fixed grid.
 */
#include "workbook_reading.h"

#include "core/errors.h"
#include "core/sal_array.h"
#include "core/site.h"

namespace quelm::fuzz {

void UseWorkbook(const std::vector<Worksheet>& Sheets, const std::string& FileN)
{
    size_t touched = 0;
    for (const Worksheet& sheet : Sheets) {
        touched += sheet.Name().size();
        for (const auto& [at, entry] : sheet.Cells()) {
            const CellValue& v = sheet.Cell(at.first, at.second);
            double number = 0;
            touched += v.AsText().size() + (v.ToNumber(number, ',') ? 1 : 0) + (entry.Bold ? 1 : 0);
        }
        touched += static_cast<size_t>(sheet.LastRow()) + static_cast<size_t>(sheet.LastCol());
    }
    // Sheets with no names, cells or extent end here, before the second read.
    if (touched == 0) return;

    // The station table reads the same file by its content: its sheets, its
    // station count and its records, whatever they hold.
    static TSite site;
    // With cells of 10, the grid covers x 1000 to 1600 and y 2000 to 2500, so the seed stations at
    // (1100, 2300) and (1400.5, 2250) lie inside it.
    site.LLXCorner = 1000;
    site.LLYCorner = 2000;
    site.RunScale = 10;
    site.RunRows = 50;
    site.RunCols = 60;
    try {
        const auto table = TSalArray::ReadSalArrayfromExcel(FileN, site);
        // Guards SalRecs[0], as a table may load without records.
        if (table->NSalRecs > 0) {
            const TDoubleArray sal = table->ExtractSalinityRecord(table->SalRecs[0].RSLR, table->SalRecs[0].Q);
            for (int32_t y = 0; y < 50; y += 7)
                for (int32_t x = 0; x < 60; x += 7) table->GetSalinity(x, y, sal);
        }
    } catch (const QuelmError&) {
    }
}

}  // namespace quelm::fuzz

/*
 * Fills one worksheet through TExcelOutput in a fixed order, from opening and naming to filling,
 * fitting, saving and closing, and turns a failed save into an exception.
 */
#include "core/table_workbook.h"

#include "core/errors.h"
#include "platform/spreadsheet/excel_output.h"

namespace quelm {

std::string SaveAsExcelFile(const std::vector<std::vector<std::string>>& Cells, const std::string& SheetName,
                            const std::string& FileN)
{
    TExcelOutput excel(true);  // the caller tells the user
    excel.FileN = FileN;
    excel.OpenFiles();
    Worksheet& ws = excel.WS();
    ws.SetName(SheetName);
    // Sheet positions count from 1, so Cells[0][0] lands in row 1, column 1; rows may differ in
    // length.
    for (size_t r = 0; r < Cells.size(); ++r)
        for (size_t c = 0; c < Cells[r].size(); ++c)
            ws.SetTyped(static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1), Cells[r][c]);
    ws.AutoFitColumns(1, ws.LastCol());
    if (!excel.Save()) throw QuelmError(excel.LastError());
    excel.CloseFiles();
    return excel.FileN;
}

}  // namespace quelm

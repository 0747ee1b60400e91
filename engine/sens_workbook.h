#pragma once
// One workbook of the sensitivity output: a single sheet whose cells the run
// writes by 1-based row and column, saved under FileN after every test, so
// that a stopped run keeps the rows of the tests it finished.
#include <cstdint>
#include <memory>
#include <string>

namespace quelm {

class SensWorkbook {
public:
    virtual ~SensWorkbook() = default;

    virtual void SetSheetName(const std::string& Name) = 0;
    virtual void SetText(int32_t Row, int32_t Col, const std::string& Text) = 0;
    virtual void SetNumber(int32_t Row, int32_t Col, double Value) = 0;
    // Column Col as wide as its longest text.
    virtual void FitColumn(int32_t Col) = 0;
    // Writes the workbook as it stands to FileN, replacing the file there
    // only once the new one is complete. A QuelmError naming the file when
    // it cannot be written.
    virtual void Save() = 0;
    // The last save, then the workbook is handed to the user: opened with the
    // desktop's spreadsheet program when someone sits at a desktop, else only
    // closed. A QuelmError, as Save, when it cannot be written.
    virtual void SaveAndClose() = 0;

    std::string FileN;
};

// A new, empty one-sheet workbook of the spreadsheet layer, written in the
// 97-2003 format under an ".xls" name; null when none can be made.
std::unique_ptr<SensWorkbook> MakeSensWorkbook();

}  // namespace quelm

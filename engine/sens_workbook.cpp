/*
 * Puts the sensitivity run's workbook over one spreadsheet output object. Cell writes go straight
 * to its current sheet, and both kinds of save turn a failure into a QuelmError carrying the
 * layer's own error text.
 */
#include "engine/sens_workbook.h"

#include "core/errors.h"
#include "platform/spreadsheet/excel_output.h"

namespace quelm {
namespace {

// Over the spreadsheet layer's wrapper, which shows nothing and asks nothing
// (the run goes on unattended).
class ExcelSensWorkbook final : public SensWorkbook {
public:
    ExcelSensWorkbook() : ex_(true) { ex_.OpenFiles(); }

    void SetSheetName(const std::string& Name) override { ex_.WS().SetName(Name); }
    void SetText(int32_t Row, int32_t Col, const std::string& Text) override { ex_.WS().SetCell(Row, Col, Text); }
    void SetNumber(int32_t Row, int32_t Col, double Value) override { ex_.WS().SetCell(Row, Col, Value); }
    void FitColumn(int32_t Col) override { ex_.WS().AutoFitColumns(Col, Col); }
    void Save() override
    {
        // Handed over at each save, because FileN is a plain public member that its owner may set
        // or change after construction.
        ex_.FileN = FileN;
        if (!ex_.Save()) throw QuelmError(ex_.LastError());
    }
    void SaveAndClose() override
    {
        ex_.FileN = FileN;
        if (!ex_.SaveandClose()) throw QuelmError(ex_.LastError());
    }

private:
    TExcelOutput ex_;
};

}  // namespace

std::unique_ptr<SensWorkbook> MakeSensWorkbook() { return std::make_unique<ExcelSensWorkbook>(); }

}  // namespace quelm

#pragma once
// The readers and writers behind Workbook, one per format. Each fails with a
// SpreadsheetError whose text is the reason alone; Workbook adds the file name.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spreadsheet/workbook.h"

namespace quelm::spreadsheet {

// An OOXML package (.xlsx, .xlsm) given as the file's bytes: the worksheets in
// the workbook's tab order.
std::vector<Worksheet> ReadXlsx(std::string_view Bytes);
// A BIFF5 or BIFF8 compound file (.xls) on disk (the library reads files
// only), read in a child process, so that a file the library cannot cope with
// ends in a SpreadsheetError and never takes the program down: an
// XlsReaderFailure when the child died or did not finish.
class XlsReaderFailure : public SpreadsheetError {
public:
    using SpreadsheetError::SpreadsheetError;
};
std::vector<Worksheet> ReadXls(const std::string& FileN);
// The same in this process, for the child and for the fuzzing harness.
std::vector<Worksheet> ReadXlsHere(const std::string& FileN);

// Writes a new file FileN (which must not matter if left half-written: the
// caller renames it into place only on success). An .xlsx says it was made at
// Created, or when it is written for 0.
void WriteXlsx(const std::vector<Worksheet>& Sheets, const std::string& FileN, bool MacroEnabled,
               std::time_t Created = 0);
void WriteXls(const std::vector<Worksheet>& Sheets, const std::string& FileN);

// Text as valid UTF-8: a text that is not (as from an old Windows file) is
// taken as Windows-1252.
std::string ValidUtf8(const std::string& Text);

// A sheet read from a file under its own name, or "Sheet<Index + 1>" where that
// name is one the program could not give (a file made elsewhere may hold one).
Worksheet ReadSheet(const std::string& Name, size_t Index);

}  // namespace quelm::spreadsheet

#include "engine/sens_workbook.h"

namespace quelm {

std::unique_ptr<SensWorkbook> MakeSensWorkbook() { return nullptr; }

}  // namespace quelm

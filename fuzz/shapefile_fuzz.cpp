// Shapefiles with their index and attribute table, read as the imports read
// them: the shapes, the table's fields and values, and the shapes' cells on a
// small map (the road cutting and the polygons' cells).
//
// The input is the three files one after the other: two 32-bit little-endian
// lengths (of the .shp and the .shx, cut to what follows), the .shp, the .shx
// and the rest as the .dbf.
#include <cstring>
#include <filesystem>

#include "core/errors.h"
#include "engine/infrastructure_import.h"
#include "engine/polygon_results.h"
#include "fuzz_input.h"
#include "platform/dbase/shape_file.h"

namespace {

uint32_t Length(const uint8_t* Data, size_t Size, size_t At)
{
    uint32_t v = 0;
    if (At + 4 <= Size) std::memcpy(&v, Data + At, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    using namespace quelm;
    fuzz::Quiet();
    const size_t head = std::min<size_t>(Size, 8);
    size_t rest = Size - head;
    const size_t shpSize = std::min<size_t>(Length(Data, Size, 0), rest);
    rest -= shpSize;
    const size_t shxSize = std::min<size_t>(Length(Data, Size, 4), rest);
    const uint8_t* shp = Data + head;
    const uint8_t* shx = shp + shpSize;
    const uint8_t* dbf = shx + shxSize;
    const size_t dbfSize = rest - shxSize;

    const std::string shpN = fuzz::InputFile(shp, shpSize, ".shp");
    fuzz::InputFile(shx, shxSize, ".shx");
    const std::string dbfN = fuzz::InputFile(dbf, dbfSize, ".dbf");
    try {
        const DbfTable table = DbfTable::Open(dbfN);
        for (int r = -1; r <= std::min(table.RecordCount(), 64); ++r)
            for (int f = -1; f <= table.FieldCount(); ++f) table.WholeNumber(r, f);
    } catch (const QuelmError&) {
    }
    try {
        const ShapeList shapes = ReadShapefile(shpN);
        SkippedRecordsText(shpN, shapes);
        // A map of 40 x 30 cells of 10 m from (0, 0): the shapes' own
        // coordinates land anywhere around it.
        const RunGrid grid{30, 40, 0, 0, 10};
        CellsInPolygons(grid, shapes);
        for (const ShapeRecord& s : shapes.Shapes)
            for (const auto& part : s.Parts)
                for (size_t k = 0; k + 1 < part.size() && k < 256; ++k) {
                    DPoint a = MapToCell(grid, part[k].X, part[k].Y);
                    DPoint b = MapToCell(grid, part[k + 1].X, part[k + 1].Y);
                    if (ClipToGrid(a, b, grid.Cols, grid.Rows)) LineSegmentLengthPerCell(a, b);
                }
    } catch (const QuelmError&) {
    }
    return 0;
}

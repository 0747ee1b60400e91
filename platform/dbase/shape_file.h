#pragma once
// ESRI shapefiles (.shp with its index .shx) over shapelib: the geometry of
// the infrastructure layers (points and lines) and of the polygons that the
// map window reads results for. The attribute table beside a shapefile is a
// dBase table (platform/dbase/dbase_table.h). Qt-free.
#include <string>
#include <vector>

#include "platform/dbase/dbase_table.h"

namespace quelm {

enum class ShapeKind { Point, Line, Polygon };

struct ShapeVertex {
    double X = 0, Y = 0;
    friend bool operator==(const ShapeVertex&, const ShapeVertex&) = default;
};

// One shape: a point is one part of one vertex; a line or polygon has one
// vertex list per part.
struct Shape {
    std::vector<std::vector<ShapeVertex>> Parts;
};

// Writes FileN (.shp) and its index (.shx) with the shapes in order, in two
// dimensions. A DbfError naming the file when it cannot be written or a shape
// does not suit the kind.
void WriteShapeFile(const std::string& FileN, ShapeKind Kind, const std::vector<Shape>& Shapes);

struct ShapeFileContent {
    ShapeKind Kind = ShapeKind::Point;
    std::vector<Shape> Shapes;
};
// Reads every shape of FileN (.shp, with its .shx); only points, lines and
// polygons (Z and M values dropped). A DbfError naming the file otherwise.
ShapeFileContent ReadShapeFile(const std::string& FileN);

}  // namespace quelm

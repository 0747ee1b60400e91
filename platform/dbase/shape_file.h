#pragma once
// ESRI shapefiles (.shp with its index .shx) over shapelib, without Qt: the
// geometry of the infrastructure layers (points and lines) and of the
// polygons whose uncertainty results the map window summarises. The
// attribute table beside a shapefile is a dBase table
// (platform/dbase/dbase_table.h), written here with the shapes.
//
// Reading takes a file from anywhere: a record that shapelib cannot read, a
// shape of another kind than the file's, part ranges outside the record's
// vertices or a coordinate that is not a finite number leave that record out,
// with a line in ShapeList::Skipped; nothing is read past a record. A file
// whose header or index cannot be read is refused with a ShapefileError
// naming it.
//
// Writing puts the .shp, .shx and .dbf (and the projection files copied
// along) under temporary names beside the target and renames each into place
// only when all of them are whole, so a failure never leaves a torn set or
// spoils the files of that name.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dbase/dbase_table.h"

namespace quelm {

// A shapefile that cannot be read or written; the message names the file.
class ShapefileError : public DbfError {
public:
    using DbfError::DbfError;
};

// Shape kinds as the shapefile format numbers them.
namespace ShapeKind {
inline constexpr int Null = 0, Point = 1, Line = 3, Polygon = 5;
}
// "Point", "Arc", "Polygon", "PointZ", ...; the number for a kind the format
// does not have.
std::string ShapeKindName(int Kind);

struct ShapeVertex {
    double X = 0, Y = 0;
    friend bool operator==(const ShapeVertex&, const ShapeVertex&) = default;
};

struct ShapeRecord {
    int32_t Index = 0;  // the record's number in the file, from 0
    // Lines and polygons: one vertex list per part (a polygon's rings); a
    // point: one part of one vertex.
    std::vector<std::vector<ShapeVertex>> Parts;
};

struct ShapeList {
    int Kind = ShapeKind::Null;  // the file's shape kind
    int32_t Records = 0;         // records in the file, read or not
    int32_t NullShapes = 0;      // records without a shape (deleted features), left out
    std::vector<ShapeRecord> Shapes;   // the records read, in file order
    std::vector<std::string> Skipped;  // one line per record left out for a fault
};

// Reads FileN (its .shx beside it) into a shape list; Progress, when given,
// hears the percentage of records read. A ShapefileError naming the file when
// it cannot be opened or its header or index is damaged.
ShapeList ReadShapefile(const std::string& FileN, const std::function<void(int Percent)>& Progress = {});

// A field's value in a written table: a number or a text, as the field is.
using AttributeValue = std::variant<double, std::string>;

struct ShapeToWrite {
    // A point: one part of one vertex; a line: its parts; a polygon: its
    // rings (written clockwise for outer rings, as the format wants).
    std::vector<std::vector<ShapeVertex>> Parts;
    std::vector<AttributeValue> Values;  // one per field, in field order, of the field's kind
};

// The .shp a set written under FileN is named: FileN, or FileN with ".shp"
// added when it ends otherwise.
std::string ShapefileMainName(const std::string& FileN);

// Writes FileN (the .shp; the .shx and .dbf beside it) as a point, line or
// polygon shapefile of one record per shape with a table of Fields (texts
// 'C', numbers 'N'); the files of CopyAlong (full names, such as a source's
// ".prj") are copied beside it under FileN's name with their own extension. Progress hears the percentage
// of shapes written. Everything lands together, or a ShapefileError or
// SaveError naming the file says why and nothing of that name has changed.
// Returns the .shp written (ShapefileMainName).
std::string WriteShapefile(const std::string& FileN, int Kind, const std::vector<DbfField>& Fields,
                           const std::vector<ShapeToWrite>& Shapes, const std::vector<std::string>& CopyAlong = {},
                           const std::function<void(int Percent)>& Progress = {});

// FileN with its extension replaced by Ext (".dbf", ".prj"), or Ext added.
std::string ShapefileCompanion(const std::string& FileN, const std::string& Ext);

}  // namespace quelm

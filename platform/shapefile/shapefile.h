#pragma once
// ESRI shapefiles and their dBase attribute tables, over shapelib, without
// Qt: the engine's infrastructure layers and the map window's imports read
// and write them through this unit alone.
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
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/errors.h"

namespace quelm {

class ShapefileError : public QuelmError {
public:
    using QuelmError::QuelmError;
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

// The attribute table of a shapefile (the .dbf of the same name), read only.
class AttributeTable {
public:
    // A ShapefileError naming the file when it cannot be opened as a table.
    explicit AttributeTable(const std::string& FileN);
    ~AttributeTable();
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // The field names in table order.
    const std::vector<std::string>& FieldNames() const { return fields_; }
    int32_t RecordCount() const { return records_; }
    // The value of Field in Record as an integer: a whole number in a
    // numeric field (a decimal one rounds half to even) or a text that is one.
    // Nothing for a null value, a text that is not a number, a value beyond
    // 32 bits, or a record or field the table does not have.
    std::optional<int32_t> IntegerValue(int32_t Record, int Field) const;

private:
    void* handle_ = nullptr;  // DBFHandle
    std::vector<std::string> fields_;
    std::vector<char> types_;
    int32_t records_ = 0;
};

// A field of a written table: a number (an integer without decimals) or a text.
struct AttributeField {
    std::string Name;  // up to 10 characters
    int Width = 10;
    int Decimals = 0;  // 0: an integer field
    bool Text = false;
};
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
// polygon shapefile of one record per shape with a table of Fields; the files of
// CopyAlong (full names, such as a source's ".prj") are copied beside it
// under FileN's name with their own extension. Progress hears the percentage
// of shapes written. Everything lands together, or a ShapefileError or
// SaveError naming the file says why and nothing of that name has changed.
// Returns the .shp written (ShapefileMainName).
std::string WriteShapefile(const std::string& FileN, int Kind, const std::vector<AttributeField>& Fields,
                    const std::vector<ShapeToWrite>& Shapes, const std::vector<std::string>& CopyAlong = {},
                    const std::function<void(int Percent)>& Progress = {});

// FileN with its extension replaced by Ext (".dbf", ".prj"), or Ext added.
std::string ShapefileCompanion(const std::string& FileN, const std::string& Ext);

}  // namespace quelm

#include "platform/dbase/shape_file.h"

#include "platform/dbase/shapelib_hooks.h"

#include <shapefil.h>

#include <algorithm>
#include <memory>

namespace quelm {
namespace {

struct CloseShp {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct DestroyObject {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShpHandle = std::unique_ptr<SHPInfo, CloseShp>;
using ShpObject = std::unique_ptr<SHPObject, DestroyObject>;

int ShapelibType(ShapeKind k)
{
    switch (k) {
        case ShapeKind::Point: return SHPT_POINT;
        case ShapeKind::Line: return SHPT_ARC;
        case ShapeKind::Polygon: return SHPT_POLYGON;
    }
    return SHPT_NULL;
}

}  // namespace

void WriteShapeFile(const std::string& FileN, ShapeKind Kind, const std::vector<Shape>& Shapes)
{
    SAHooks hooks = QuietShapelibHooks();
    LastShapelibMessage().clear();
    ShpHandle shp(SHPCreateLL(FileN.c_str(), ShapelibType(Kind), &hooks));
    if (!shp) throw DbfError(WithShapelibReason("Cannot create the shapefile \"" + FileN + "\"") + ".");
    for (size_t i = 0; i < Shapes.size(); ++i) {
        const Shape& s = Shapes[i];
        std::vector<int> starts;
        std::vector<double> xs, ys;
        for (const auto& part : s.Parts) {
            starts.push_back(static_cast<int>(xs.size()));
            for (const ShapeVertex& v : part) {
                xs.push_back(v.X);
                ys.push_back(v.Y);
            }
        }
        const bool fits = Kind == ShapeKind::Point ? xs.size() == 1 : !xs.empty();
        if (!fits)
            throw DbfError("Shape " + std::to_string(i + 1) + " of the shapefile \"" + FileN +
                           "\" has no vertex, or a point more than one.");
        ShpObject obj(SHPCreateObject(ShapelibType(Kind), -1, static_cast<int>(starts.size()), starts.data(), nullptr,
                                      static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, nullptr));
        if (!obj || SHPWriteObject(shp.get(), -1, obj.get()) < 0)
            throw DbfError(WithShapelibReason("Cannot write shape " + std::to_string(i + 1) + " to the shapefile \"" +
                                              FileN + "\"") +
                           ".");
    }
    LastShapelibMessage().clear();
    shp.reset();
    if (!LastShapelibMessage().empty())
        throw DbfError(WithShapelibReason("Cannot write the shapefile \"" + FileN + "\"") + ".");
}

ShapeFileContent ReadShapeFile(const std::string& FileN)
{
    SAHooks hooks = QuietShapelibHooks();
    LastShapelibMessage().clear();
    ShpHandle shp(SHPOpenLL(FileN.c_str(), "rb", &hooks));
    if (!shp) throw DbfError(WithShapelibReason("Cannot open the shapefile \"" + FileN + "\"") + ".");
    int count = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(shp.get(), &count, &type, lo, hi);
    ShapeFileContent content;
    switch (type) {
        case SHPT_POINT:
        case SHPT_POINTZ:
        case SHPT_POINTM: content.Kind = ShapeKind::Point; break;
        case SHPT_ARC:
        case SHPT_ARCZ:
        case SHPT_ARCM: content.Kind = ShapeKind::Line; break;
        case SHPT_POLYGON:
        case SHPT_POLYGONZ:
        case SHPT_POLYGONM: content.Kind = ShapeKind::Polygon; break;
        default:
            throw DbfError("The shapefile \"" + FileN + "\" holds shapes of type " + std::to_string(type) +
                           ", not points, lines or polygons.");
    }
    content.Shapes.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        ShpObject obj(SHPReadObject(shp.get(), i));
        if (!obj)
            throw DbfError(WithShapelibReason("Cannot read shape " + std::to_string(i + 1) + " of the shapefile \"" +
                                              FileN + "\"") +
                           ".");
        Shape s;
        for (int p = 0; p < obj->nParts || (p == 0 && obj->nParts == 0 && obj->nVertices > 0); ++p) {
            const int from = obj->nParts == 0 ? 0 : obj->panPartStart[p];
            const int to = obj->nParts == 0 || p + 1 >= obj->nParts ? obj->nVertices : obj->panPartStart[p + 1];
            std::vector<ShapeVertex> part;
            for (int v = std::max(from, 0); v < to && v < obj->nVertices; ++v)
                part.push_back({obj->padfX[v], obj->padfY[v]});
            s.Parts.push_back(std::move(part));
        }
        content.Shapes.push_back(std::move(s));
    }
    return content;
}

}  // namespace quelm

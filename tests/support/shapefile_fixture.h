#pragma once
// Small shapefiles for tests, written with shapelib's own calls (not the
// program's writer): shapes of any kind with parts, null records, and an
// attribute table of integer, decimal and text fields.
#include <shapefil.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quelm::test {

using XY = std::pair<double, double>;
// A shape: its parts, each a list of vertices; no parts is a null record.
using FixtureShape = std::vector<std::vector<XY>>;

struct FixtureField {
    std::string Name;
    char Type;  // 'N' integer, 'F' decimal (3 places), 'C' text
    // One value per record as text; nothing is a null value.
    std::vector<std::optional<std::string>> Values;
};

// Writes Base.shp, Base.shx and (with fields) Base.dbf.
inline void WriteFixtureShapefile(const std::string& Base, int Kind, const std::vector<FixtureShape>& Shapes,
                                  const std::vector<FixtureField>& Fields = {})
{
    SHPHandle shp = SHPCreate(Base.c_str(), Kind);
    if (!shp) throw std::runtime_error("cannot create " + Base);
    for (const FixtureShape& s : Shapes) {
        std::vector<double> x, y;
        std::vector<int> starts;
        for (const auto& part : s) {
            starts.push_back(static_cast<int>(x.size()));
            for (const auto& [px, py] : part) {
                x.push_back(px);
                y.push_back(py);
            }
        }
        SHPObject* o = s.empty() ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                                 : SHPCreateObject(Kind, -1, Kind == SHPT_POINT ? 0 : static_cast<int>(starts.size()),
                                                   starts.data(), nullptr, static_cast<int>(x.size()), x.data(),
                                                   y.data(), nullptr, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFHandle dbf = DBFCreate((Base + ".dbf").c_str());
    if (!dbf) throw std::runtime_error("cannot create " + Base + ".dbf");
    for (const FixtureField& f : Fields)
        DBFAddNativeFieldType(dbf, f.Name.c_str(), f.Type, f.Type == 'C' ? 20 : 12, f.Type == 'F' ? 3 : 0);
    for (int r = 0; r < static_cast<int>(Shapes.size()); ++r)
        for (int k = 0; k < static_cast<int>(Fields.size()); ++k) {
            const auto& v = Fields[static_cast<size_t>(k)].Values;
            if (r >= static_cast<int>(v.size()) || !v[static_cast<size_t>(r)])
                DBFWriteNULLAttribute(dbf, r, k);
            else
                DBFWriteAttributeDirectly(dbf, r, k, const_cast<char*>(v[static_cast<size_t>(r)]->c_str()));
        }
    // A table without fields keeps its records: shapelib writes none then.
    DBFClose(dbf);
}

}  // namespace quelm::test

/*
 * Turns the subsites' polygons from grid columns and rows into map coordinates and lays them out
 * as comma-separated rows of well-known text. The whole table is composed in memory first, each
 * polygon vertex by vertex, and only then handed to the replacing writer, so an error while
 * composing happens before any file is touched.
 */
#include "core/subsite_geometry.h"

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/replace_file.h"
#include "core/site.h"
#include "core/text_file.h"

namespace quelm {
namespace {

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Vertex(const TSite& Site, const TPoint& p)
{
    return DoubleToItemText(CRSX(Site, p.X)) + " " + DoubleToItemText(CRSY(Site, p.Y));
}

std::string MultiPolygon(const TSite& Site, const TPolygon& Poly)
{
    const std::vector<TPoint>& pts = Poly.TPoints();
    const bool closed = pts.size() > 1 && pts.front() == pts.back();
    // The repeated closing vertex does not count: A, B, C, A has three corners and is written,
    // while A, B, A has two and is empty.
    if (pts.size() - (closed ? 1 : 0) < 3) return "MULTIPOLYGON EMPTY";
    std::string wkt = "MULTIPOLYGON (((";
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) wkt += ",";
        wkt += Vertex(Site, pts[i]);
    }
    if (!closed) wkt += "," + Vertex(Site, pts.front());
    return wkt + ")))";
}

}  // namespace

double CRSX(const TSite& Site, double inx) { return inx * Site.ReadScale + Site.LLXCorner; }

// Rows count down from the top while map Y grows upward, hence the subtraction: with 100 rows,
// scale 10 and a lower corner at 5000, row 0 gives 6000 and row 100 gives 5000.
double CRSY(const TSite& Site, double iny) { return Site.LLYCorner + (Site.ReadRows - iny) * Site.ReadScale; }

std::string SubsiteGeometryTable(const TSite& Site)
{
    std::string table = "WKT,Num,Name\r\n";
    for (int32_t n = 1; n <= Site.NSubSites(); ++n) {
        const TSubSite& ss = Site.SubSite(n - 1);
        // The polygon text is quoted because commas separate its vertices. The number written
        // starts at 1, the index passed to SubSite at 0.
        table += "\"" + MultiPolygon(Site, *ss.SavePoly) + "\"," + std::to_string(n) + "," + Quoted(ss.Description) +
                 "\r\n";
    }
    return table;
}

void ExportSubsiteGeometry(const TSite& Site, const std::string& FileN)
{
    const std::string table = SubsiteGeometryTable(Site);
    try {
        WriteReplacing(FileN, [&table](const std::string& temp) {
            TextWriter w(temp);
            w.Write(table);
            w.Close();
        });
    } catch (const QuelmError& e) {
        throw QuelmError("The subsite geometry was not saved to \"" + FileN + "\": " + e.what());
    }
}

}  // namespace quelm

/*
 * Reads shapefiles into memory and writes point, line and polygon shapefiles with their attribute
 * tables. Reading is tolerant: a record that cannot be used is listed with its reason and the rest
 * goes on. Writing is strict: the first bad shape or value throws. All output is first made in a
 * work folder beside the target, closed, and only then moved to its final names, the .shp last.
 * Shapelib's last message is shared state that must be cleared before a call and taken right after
 * its failure.
 */
#include "platform/dbase/shape_file.h"

#include <shapefil.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/replace_file.h"
#include "core/shared_routines.h"
#include "platform/dbase/shapelib_hooks.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// The library's complaint about the last call, or Otherwise.
std::string TakeMessage(const std::string& Otherwise)
{
    std::string m = LastShapelibMessage().empty() ? Otherwise : LastShapelibMessage();
    // Cleared once taken, so that a later failure without a message of its own does not repeat
    // this one.
    LastShapelibMessage().clear();
    return m;
}

// Together with the deleter below, this lets shapelib's handles and objects be released by
// unique_ptr, also when an exception leaves the function.
struct ShpCloser {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct ObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShpHandle = std::unique_ptr<SHPInfo, ShpCloser>;
using ObjectPtr = std::unique_ptr<SHPObject, ObjectDeleter>;

// Checks the half-open range from..to. The coordinate arrays must exist unless the range is empty,
// which is why TakeParts tests them first.
bool Finite(const SHPObject& o, int from, int to)
{
    for (int v = from; v < to; ++v)
        if (!std::isfinite(o.padfX[v]) || !std::isfinite(o.padfY[v])) return false;
    return true;
}

// The record's parts, or the reason it is left out.
std::string TakeParts(const SHPObject& o, int FileKind, ShapeRecord& Shape)
{
    if (o.nVertices < 0 || o.nParts < 0) return "its vertex or part count is negative";
    if (o.nVertices > 0 && (!o.padfX || !o.padfY)) return "its vertices cannot be read";
    if (!Finite(o, 0, o.nVertices)) return "a coordinate is not a finite number";
    // Points carry no part table, so the single vertex becomes a part of its own.
    if (FileKind == ShapeKind::Point) {
        if (o.nVertices != 1) return "a point with " + std::to_string(o.nVertices) + " vertices";
        Shape.Parts.push_back({{o.padfX[0], o.padfY[0]}});
        return {};
    }
    if (o.nParts > 0 && !o.panPartStart) return "its parts cannot be read";
    for (int k = 0; k < o.nParts; ++k) {
        const int from = o.panPartStart[k];
        // A part ends where the next one starts, the last at the vertex count: starts 0 and 6 with
        // 10 vertices give the vertices 0 to 5 and 6 to 9.
        const int to = k + 1 < o.nParts ? o.panPartStart[k + 1] : o.nVertices;
        // Start values come from the file, so they are checked before they index the arrays;
        // descending starts are caught by from > to. Parts stored before a refusal do no harm, as
        // the caller drops the whole shape.
        if (from < 0 || from > to || to > o.nVertices)
            return "part " + std::to_string(k + 1) + " reaches outside the record's " + std::to_string(o.nVertices) +
                   " vertices";
        std::vector<ShapeVertex> part;
        part.reserve(static_cast<size_t>(to - from));
        for (int v = from; v < to; ++v) part.push_back({o.padfX[v], o.padfY[v]});
        Shape.Parts.push_back(std::move(part));
    }
    return {};
}

bool UpperExtension(const std::string& FileN)
{
    const std::string ext = fs::path(FileN).extension().string();
    // The extension includes its dot, so fewer than 2 characters means there is none. ".SHP"
    // counts as upper case, ".Shp" does not.
    if (ext.size() < 2) return false;
    return std::none_of(ext.begin(), ext.end(), [](unsigned char c) { return std::islower(c); });
}

}  // namespace

std::string ShapeKindName(int Kind)
{
    switch (Kind) {
    case SHPT_NULL: return "Null";
    case SHPT_POINT: return "Point";
    case SHPT_ARC: return "Arc";
    case SHPT_POLYGON: return "Polygon";
    case SHPT_MULTIPOINT: return "MultiPoint";
    case SHPT_POINTZ: return "PointZ";
    case SHPT_ARCZ: return "ArcZ";
    case SHPT_POLYGONZ: return "PolygonZ";
    case SHPT_MULTIPOINTZ: return "MultiPointZ";
    case SHPT_POINTM: return "PointM";
    case SHPT_ARCM: return "ArcM";
    case SHPT_POLYGONM: return "PolygonM";
    case SHPT_MULTIPOINTM: return "MultiPointM";
    case SHPT_MULTIPATCH: return "MultiPatch";
    // An unknown kind is shown as its number, so messages can still name it.
    default: return std::to_string(Kind);
    }
}

// Follows the case of the main file, which matters where file names are case-sensitive:
// "ROADS.SHP" with ".dbf" gives "ROADS.DBF", and "roads.shp" gives "roads.dbf".
std::string ShapefileCompanion(const std::string& FileN, const std::string& Ext)
{
    std::string ext = Ext;
    if (UpperExtension(FileN))
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return fs::path(FileN).replace_extension(ext).string();
}

ShapeList ReadShapefile(const std::string& FileN, const std::function<void(int)>& Progress)
{
    SAHooks hooks = QuietShapelibHooks();
    LastShapelibMessage().clear();
    ShpHandle h(SHPOpenLL(FileN.c_str(), "rb", &hooks));
    if (!h)
        throw ShapefileError("Cannot read the shapefile \"" + FileN + "\": " +
                             TakeMessage("it or its index (.shx) is missing or damaged"));
    ShapeList list;
    int records = 0, kind = 0;
    SHPGetInfo(h.get(), &records, &kind, nullptr, nullptr);
    list.Kind = kind;
    list.Records = std::max(records, 0);
    // No percentage equals -1, so the first one is reported even when it is 0.
    int lastPercent = -1;
    for (int i = 0; i < list.Records; ++i) {
        LastShapelibMessage().clear();
        const ObjectPtr o(SHPReadObject(h.get(), i));
        std::string why;
        if (!o) {
            why = TakeMessage("it cannot be read");
        } else if (o->nSHPType == SHPT_NULL) {
            // Null shapes are a regular way to leave a record without geometry, so they are
            // counted and not listed as skipped.
            ++list.NullShapes;
        } else if (o->nSHPType != kind) {
            why = "a shape of kind " + ShapeKindName(o->nSHPType) + " in a " + ShapeKindName(kind) + " shapefile";
        } else {
            ShapeRecord shape;
            // Left-out records make the position in Shapes differ from the record number; this
            // index still leads to the matching row of the attribute table.
            shape.Index = i;
            why = TakeParts(*o, kind, shape);
            if (why.empty()) list.Shapes.push_back(std::move(shape));
        }
        if (!why.empty()) list.Skipped.push_back("record " + std::to_string(i + 1) + ": " + why);
        // Widened to 64 bits, because the product would overflow an int beyond about 21 million
        // records. With 1000 records the value changes every 10 records, and only a change calls
        // Progress.
        const int percent = static_cast<int>((static_cast<int64_t>(i) + 1) * 100 / list.Records);
        if (Progress && percent != lastPercent) Progress(percent);
        lastPercent = percent;
    }
    LastShapelibMessage().clear();
    return list;
}

// ---------------------------------------------------------------------------
// Writing

std::string ShapefileMainName(const std::string& FileN)
{
    fs::path target(FileN);
    // The extension is appended, not replaced: "roads.v2" becomes "roads.v2.shp", while
    // "ROADS.SHP" stays as it is.
    if (LowerCase(target.extension().string()) != ".shp") target += ".shp";
    return target.string();
}

std::string WriteShapefile(const std::string& FileN, int Kind, const std::vector<DbfField>& Fields,
                           const std::vector<ShapeToWrite>& Shapes, const std::vector<std::string>& CopyAlong,
                           const std::function<void(int)>& Progress)
{
    if (Kind != ShapeKind::Point && Kind != ShapeKind::Line && Kind != ShapeKind::Polygon)
        throw ShapefileError("Cannot write \"" + FileN + "\": only point, line and polygon shapefiles are written");
    const fs::path target(ShapefileMainName(FileN));
    const std::string shpN = target.string();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string stem = target.stem().string();

    // The work folder lies in the target's own folder, hence on the same file system, and its
    // leading dot hides it on Unix.
    std::string pattern = (folder / ("." + stem + ".saving-XXXXXX")).string();
    // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
    // name afterwards. errno is read at once, before another call can change it.
    if (!mkdtemp(pattern.data())) {
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        throw SaveError("Cannot write \"" + shpN + "\": " + reason, reason);
    }
    const fs::path work(pattern);
    const fs::path base = work / stem;
    // Removes the work folder with all that is left in it on every way out. It is declared outside
    // the block below, so the table and the shapefile are closed before it runs.
    struct Cleanup {
        fs::path dir;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } cleanup{work};

    // What the written files become: (file in the work folder, its final name).
    std::vector<std::pair<fs::path, std::string>> files;
    {
        // The block ends the life of both open files before anything is moved. This helper names
        // the offending shape, counted from 1, while fail further down adds shapelib's own reason.
        const auto refuse = [&](size_t shape, const std::string& what) {
            throw ShapefileError("Cannot write \"" + shpN + "\": shape " + std::to_string(shape + 1) + " " + what);
        };
        for (const DbfField& f : Fields)
            if (f.Type != 'C' && f.Type != 'N')
                throw ShapefileError("Cannot write \"" + shpN + "\": its field " + f.Name +
                                     " is neither a text nor a number");
        // The table first: a refused value or field names the target, and the
        // table's own messages the file in the work folder.
        DbfTable table = [&] {
            try {
                return DbfTable::Create(base.string() + ".dbf", Fields);
            } catch (const DbfError& e) {
                throw ShapefileError("Cannot write \"" + shpN + "\": " + e.what());
            }
        }();
        SAHooks hooks = QuietShapelibHooks();
        LastShapelibMessage().clear();
        const auto fail = [&](const std::string& what) {
            throw ShapefileError("Cannot write \"" + shpN + "\": " + TakeMessage(what));
        };
        ShpHandle shp(SHPCreateLL(base.string().c_str(), Kind, &hooks));
        if (!shp) fail("the file cannot be created");

        int lastPercent = -1;
        for (size_t i = 0; i < Shapes.size(); ++i) {
            const ShapeToWrite& s = Shapes[i];
            std::vector<double> xs, ys;
            std::vector<int> starts;
            for (const std::vector<ShapeVertex>& part : s.Parts) {
                // Each part's start is the number of vertices gathered so far: parts of 4 and 5
                // vertices give the starts 0 and 4 in one list of 9.
                starts.push_back(static_cast<int>(xs.size()));
                for (const ShapeVertex& v : part) {
                    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) refuse(i, "has a coordinate that is not a finite number");
                    xs.push_back(v.X);
                    ys.push_back(v.Y);
                }
            }
            if (Kind == ShapeKind::Point && xs.size() != 1) refuse(i, "is a point without one vertex");
            // The -1 marks a new shape, the null pointers stand for absent part types, Z and M
            // values, and a point is passed with 0 parts.
            const ObjectPtr o(SHPCreateObject(Kind, -1, Kind == ShapeKind::Point ? 0 : static_cast<int>(starts.size()),
                                              starts.data(), nullptr, static_cast<int>(xs.size()), xs.data(),
                                              ys.data(), nullptr, nullptr));
            // Puts the rings into the direction the format asks for, outer ones clockwise and
            // holes the other way; this has to happen before the shape is written.
            if (o && Kind == ShapeKind::Polygon) SHPRewindObject(shp.get(), o.get());
            // Writing with -1 appends, so shape i becomes record i, the same number its attributes
            // get in the table.
            if (!o || SHPWriteObject(shp.get(), -1, o.get()) < 0) fail("shape " + std::to_string(i + 1) + " cannot be written");
            const int record = static_cast<int>(i);
            for (size_t f = 0; f < Fields.size(); ++f) {
                const DbfField& field = Fields[f];
                const AttributeValue v = f < s.Values.size() ? s.Values[f] : AttributeValue{};
                try {
                    if (field.Type == 'C') {
                        const std::string* t = std::get_if<std::string>(&v);
                        const std::string text = t ? *t : std::string();
                        // Checked here in bytes, so that an overlong text is refused and not cut.
                        if (static_cast<int>(text.size()) > field.Width)
                            refuse(i, "has a text longer than its field " + field.Name);
                        table.WriteString(record, static_cast<int>(f), text);
                    } else {
                        const double* n = std::get_if<double>(&v);
                        if (!n) refuse(i, "has a text for its number field " + field.Name);
                        table.WriteDouble(record, static_cast<int>(f), *n);
                    }
                } catch (const ShapefileError&) {
                    // Raised by refuse within this try block; it already names the target and the
                    // shape, so it passes on unchanged.
                    throw;
                } catch (const DbfError& e) {
                    refuse(i, std::string("cannot be written into its table: ") + e.what());
                }
            }
            const int percent = static_cast<int>((static_cast<int64_t>(i) + 1) * 100 / static_cast<int64_t>(Shapes.size()));
            if (Progress && percent != lastPercent) Progress(percent);
            lastPercent = percent;
        }
        LastShapelibMessage().clear();
        // Closing completes the header and the index and returns no result, so the message cleared
        // just before is the only way to notice a failure.
        shp.reset();
        if (!LastShapelibMessage().empty()) fail("");
        try {
            // Closed explicitly, because the destructor would keep a write failure to itself.
            table.Close();
        } catch (const DbfError& e) {
            throw ShapefileError("Cannot write \"" + shpN + "\": " + e.what());
        }
    }
    files.emplace_back(base.string() + ".dbf", ShapefileCompanion(shpN, ".dbf"));
    files.emplace_back(base.string() + ".shx", ShapefileCompanion(shpN, ".shx"));
    std::vector<std::string> companions;
    for (const std::string& src : CopyAlong) {
        std::error_code ec;
        // Files to copy along are optional: one that does not exist is passed over. Those found
        // are copied into the work folder first, so a failed copy leaves the target untouched.
        if (!fs::exists(src, ec)) continue;
        const std::string ext = fs::path(src).extension().string();
        const fs::path copy = base.string() + ext;
        CopyFile(src, copy.string());
        files.emplace_back(copy, ShapefileCompanion(shpN, ext));
        companions.push_back(ext);
    }
    // The .shp goes last: whoever sees it sees its index and table.
    files.emplace_back(base.string() + ".shp", shpN);
    // The first step that changes the target's files, reached only when all parts are complete and
    // closed.
    for (const auto& [from, to] : files) CommitTemporary(from.string(), to);

    // A spatial index or projection left from earlier files of this name would
    // describe other shapes.
    for (const char* ext : {".qix", ".sbn", ".sbx", ".prj", ".qpj"}) {
        const bool written = std::any_of(companions.begin(), companions.end(), [&](const std::string& e) {
            // Compared in lower case, so a copied ".PRJ" counts as the new projection and is not
            // removed.
            return LowerCase(e) == ext;
        });
        if (written) continue;
        std::error_code ignored;
        // Usually there is no such file, and a failed removal does not undo the finished save, so
        // the error is ignored.
        fs::remove(ShapefileCompanion(shpN, ext), ignored);
    }
    return shpN;
}

}  // namespace quelm

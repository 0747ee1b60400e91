/*
 * Shapefile sets are read and written through shapelib, whose file access runs through the stdio
 * hooks defined first. What those hooks notice lands in two thread-local variables, which the
 * operations below clear, so that one call's complaint is not taken for another's, and turn into a
 * ShapefileError or a line of ShapeList::Skipped. Reading goes record by record and keeps a fault
 * to the record that has it. Writing builds the set in a fresh work folder beside the target,
 * closes it, checks for failed writes and only then moves the files to their final names.
 */
#include "platform/shapefile/shapefile.h"

#include <shapefil.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/replace_file.h"
#include "core/rounding.h"
#include "core/shared_routines.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The file hooks of shapelib: plain stdio, with the library's complaints and
// any failed write or close kept for the message of the call under way
// (shapelib reports neither on its own), and numbers read with a point
// whatever the locale.

thread_local std::string hookMessage;
// The write, flush and close hooks only ever set this. WriteShapefile clears it before creating
// its files and looks at it once, after closing them.
thread_local bool hookWriteFailed = false;

// Undoes the cast made in HookOpen, so it may only be given handles that came from there.
FILE* File(SAFile f) { return reinterpret_cast<FILE*>(f); }

SAFile HookOpen(const char* name, const char* access)
{
    return reinterpret_cast<SAFile>(std::fopen(name, access));
}
SAOffset HookRead(void* p, SAOffset size, SAOffset n, SAFile f)
{
    if (size == 0 || n == 0) return 0;
    return std::fread(p, size, n, File(f));
}
SAOffset HookWrite(void* p, SAOffset size, SAOffset n, SAFile f)
{
    // shapelib writes nothing from no buffer for a record without fields.
    if (size == 0 || n == 0) return n;
    const SAOffset written = std::fwrite(p, size, n, File(f));
    // A short count means that part of the data was not taken. The flag keeps that known even if
    // the caller passes over the returned count.
    if (written != n) hookWriteFailed = true;
    return written;
}
SAOffset HookSeek(SAFile f, SAOffset offset, int whence)
{
    // A failing fseek gives a nonzero result, which stays nonzero through the cast, so the caller
    // can still tell it from the 0 of success.
    return static_cast<SAOffset>(std::fseek(File(f), static_cast<long>(offset), whence));
}
SAOffset HookTell(SAFile f) { return static_cast<SAOffset>(std::ftell(File(f))); }
int HookFlush(SAFile f)
{
    const int r = std::fflush(File(f));
    if (r != 0) hookWriteFailed = true;
    return r;
}
int HookClose(SAFile f)
{
    // fclose first writes out what stdio still buffers, so a full disk may show only here, after
    // every fwrite has seemed to succeed.
    const int r = std::fclose(File(f));
    if (r != 0) hookWriteFailed = true;
    return r;
}
int HookRemove(const char* name) { return std::remove(name); }
void HookError(const char* message)
{
    // The first complaint is kept until hookMessage is cleared; later ones do not replace it.
    if (hookMessage.empty() && message) hookMessage = message;
}

// The whole of Text (blanks around it aside) as a number with a point.
bool ParseDouble(std::string_view text, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus sign, so a leading plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12.5" passes, "12.5x" stops at the x and fails, and
    // an empty text fails because it holds no number.
    return ec == std::errc() && end == text.data() + text.size();
}

// The number at the start of Text with a point as the decimal separator, 0
// when there is none (as atof gives).
double HookAtof(const char* text)
{
    double v = 0;
    if (!text) return 0;
    std::string_view s(text);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Unlike ParseDouble this ignores what follows the number, so "12.5 m" gives 12.5. A number
    // too large for a double gives 0, just as a text without one does.
    return ec == std::errc() ? v : 0;
}

SAHooks Hooks()
{
    SAHooks h;
    // The defaults must come first: they fill the whole structure and would overwrite the hooks
    // set below.
    SASetupDefaultHooks(&h);
    h.FOpen = HookOpen;
    h.FRead = HookRead;
    h.FWrite = HookWrite;
    h.FSeek = HookSeek;
    h.FTell = HookTell;
    h.FFlush = HookFlush;
    h.FClose = HookClose;
    h.Remove = HookRemove;
    h.Error = HookError;
    h.Atof = HookAtof;
    return h;
}

// The library's complaint about the last call, or Otherwise.
std::string TakeMessage(const std::string& Otherwise)
{
    // The message is taken out as it is read, so it is reported once and cannot turn up in the
    // error of a later call.
    std::string m = hookMessage.empty() ? Otherwise : hookMessage;
    hookMessage.clear();
    return m;
}

// unique_ptr does not call its deleter for a null pointer, so a failed open or create needs no
// check here.
struct ShpCloser {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
struct ObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShpHandle = std::unique_ptr<SHPInfo, ShpCloser>;
using ObjectPtr = std::unique_ptr<SHPObject, ObjectDeleter>;

// Checks the vertices from "from" up to but not including "to". Both coordinate arrays must exist
// when that range is not empty, which TakeParts makes sure of before calling.
bool Finite(const SHPObject& o, int from, int to)
{
    for (int v = from; v < to; ++v)
        if (!std::isfinite(o.padfX[v]) || !std::isfinite(o.padfY[v])) return false;
    return true;
}

// The record's parts, or the reason it is left out.
std::string TakeParts(const SHPObject& o, int FileKind, ShapeRecord& Shape)
{
    // The order of these checks matters: the counts must be known not to be negative, and the
    // arrays to exist, before Finite and the loops below index them.
    if (o.nVertices < 0 || o.nParts < 0) return "its vertex or part count is negative";
    if (o.nVertices > 0 && (!o.padfX || !o.padfY)) return "its vertices cannot be read";
    if (!Finite(o, 0, o.nVertices)) return "a coordinate is not a finite number";
    // A point has no use for the part table, so it is handled before panPartStart is looked at. An
    // empty string returned means the record is good.
    if (FileKind == ShapeKind::Point) {
        if (o.nVertices != 1) return "a point with " + std::to_string(o.nVertices) + " vertices";
        Shape.Parts.push_back({{o.padfX[0], o.padfY[0]}});
        return {};
    }
    if (o.nParts > 0 && !o.panPartStart) return "its parts cannot be read";
    for (int k = 0; k < o.nParts; ++k) {
        const int from = o.panPartStart[k];
        // A part ends where the next begins, and the last one ends with the record: starts 0 and 4
        // in a record of 10 vertices give vertices 0 to 3 and 4 to 9.
        const int to = k + 1 < o.nParts ? o.panPartStart[k + 1] : o.nVertices;
        // As "to" is the next part's start, this also catches starts that run backwards; an empty
        // part passes. Shape may already hold earlier parts when this refuses, so the caller must
        // drop it whenever a reason comes back.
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

// True when the extension has no lower-case letter: ".SHP" counts, ".Shp" does not. The extension
// includes its dot, so fewer than two characters means there is none to judge by.
bool UpperExtension(const std::string& FileN)
{
    const std::string ext = fs::path(FileN).extension().string();
    if (ext.size() < 2) return false;
    return std::none_of(ext.begin(), ext.end(), [](unsigned char c) { return std::islower(c); });
}

std::string FormatValue(double v)
{
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double,
    // with a point in any locale; that fits well within the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A number of a numeric field, right-aligned in Width characters with a point.
std::string FieldText(double Value, const AttributeField& Field, const std::string& FileN)
{
    char buf[64];
    // With 2 decimals 3.14159 becomes "3.14"; without decimals the value is rounded to a whole
    // number first. A fixed text longer than the buffer, as for 1e300, comes back as an error and
    // is refused below as not fitting.
    const auto r = Field.Decimals > 0
                       ? std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Field.Decimals)
                       : std::to_chars(buf, buf + sizeof buf, static_cast<long long>(Round(Value)));
    // After an error the buffer's content is unspecified, so the text is left empty rather than
    // built from it.
    std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
    if (r.ec != std::errc() || !std::isfinite(Value) || static_cast<int>(text.size()) > Field.Width)
        throw ShapefileError("Cannot write " + FormatValue(Value) + " into the field " + Field.Name + " of \"" +
                             FileN + "\": it does not fit its " + std::to_string(Field.Width) + " characters");
    // The subtraction cannot wrap, since a text longer than the field has been refused above.
    // "3.14" in a field of 8 gets four blanks in front.
    return std::string(static_cast<size_t>(Field.Width) - text.size(), ' ') + text;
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
    default: return std::to_string(Kind);
    }
}

std::string ShapefileCompanion(const std::string& FileN, const std::string& Ext)
{
    // The extension follows the case of the main file: ".dbf" for "ROADS.SHP" gives "ROADS.DBF",
    // for "roads.shp" "roads.dbf". Only the name decides; the disk is not consulted.
    std::string ext = Ext;
    if (UpperExtension(FileN))
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return fs::path(FileN).replace_extension(ext).string();
}

ShapeList ReadShapefile(const std::string& FileN, const std::function<void(int)>& Progress)
{
    SAHooks hooks = Hooks();
    hookMessage.clear();
    ShpHandle h(SHPOpenLL(FileN.c_str(), "rb", &hooks));
    if (!h)
        throw ShapefileError("Cannot read the shapefile \"" + FileN + "\": " +
                             TakeMessage("it or its index (.shx) is missing or damaged"));
    ShapeList list;
    int records = 0, kind = 0;
    SHPGetInfo(h.get(), &records, &kind, nullptr, nullptr);
    list.Kind = kind;
    // A negative count becomes 0, so the loop does not run and the percentage below never divides
    // by zero.
    list.Records = std::max(records, 0);
    int lastPercent = -1;
    for (int i = 0; i < list.Records; ++i) {
        // Cleared for each record, so that a complaint about an earlier one is not given as the
        // reason for this one.
        hookMessage.clear();
        const ObjectPtr o(SHPReadObject(h.get(), i));
        std::string why;
        if (!o) {
            why = TakeMessage("it cannot be read");
        } else if (o->nSHPType == SHPT_NULL) {
            // Tested before the kinds are compared, because a null shape may stand in a file of
            // any kind. It is counted but gets no line in Skipped.
            ++list.NullShapes;
        } else if (o->nSHPType != kind) {
            why = "a shape of kind " + ShapeKindName(o->nSHPType) + " in a " + ShapeKindName(kind) + " shapefile";
        } else {
            ShapeRecord shape;
            // Records left out make positions in list.Shapes differ from record numbers, so Index
            // is what finds the matching row of the attribute table.
            shape.Index = i;
            why = TakeParts(*o, kind, shape);
            if (why.empty()) list.Shapes.push_back(std::move(shape));
        }
        if (!why.empty()) list.Skipped.push_back("record " + std::to_string(i + 1) + ": " + why);
        // Computed in 64 bits, since a record number times 100 passes the 32-bit range beyond some
        // 21 million records. Progress is called only when the percentage changes: three records
        // give 33, 66 and 100.
        const int percent = static_cast<int>((static_cast<int64_t>(i) + 1) * 100 / list.Records);
        if (Progress && percent != lastPercent) Progress(percent);
        lastPercent = percent;
    }
    hookMessage.clear();
    return list;
}

// ---------------------------------------------------------------------------
// Attribute tables

AttributeTable::AttributeTable(const std::string& FileN)
{
    SAHooks hooks = Hooks();
    hookMessage.clear();
    DBFHandle h = DBFOpenLL(FileN.c_str(), "rb", &hooks);
    if (!h)
        throw ShapefileError("Cannot read the table \"" + FileN + "\": " +
                             TakeMessage("it is missing or not a dBase table"));
    handle_ = h;
    records_ = std::max(DBFGetRecordCount(h), 0);
    const int n = std::max(DBFGetFieldCount(h), 0);
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, i, name, &width, &decimals);
        fields_.emplace_back(name);
        // Filled in step with fields_, so one field index serves both. IntegerValue chooses its
        // way of reading by this type letter.
        types_.push_back(DBFGetNativeFieldType(h, i));
    }
    hookMessage.clear();
}

AttributeTable::~AttributeTable()
{
    if (handle_) DBFClose(static_cast<DBFHandle>(handle_));
}

std::optional<int32_t> AttributeTable::IntegerValue(int32_t Record, int Field) const
{
    if (Record < 0 || Record >= records_ || Field < 0 || Field >= FieldCount()) return std::nullopt;
    const auto h = static_cast<DBFHandle>(handle_);
    if (DBFIsAttributeNULL(h, Record, Field)) return std::nullopt;
    const char* raw = DBFReadStringAttribute(h, Record, Field);
    // A complaint about this read would otherwise stay behind and show up in the error of a later
    // call.
    hookMessage.clear();
    if (!raw) return std::nullopt;
    const std::string text = Trim(raw);
    const char type = types_[static_cast<size_t>(Field)];
    double value = 0;
    if (type == 'N' || type == 'F') {
        if (!ParseDouble(text, value) || !std::isfinite(value)) return std::nullopt;
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        value = std::nearbyint(value);
    } else {
        // A text must be a whole number as it stands.
        std::string_view s(text);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        long long n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        // The text must be used up to its end: "+12" gives 12, while "12.0" stops at the point and
        // gives nothing.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        value = static_cast<double>(n);
    }
    // The range is tested after rounding and before the cast, which would be undefined for a value
    // outside 32 bits. So 2147483647.4 still passes, but 2147483647.5 rounds up and is refused.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// Writing

std::string ShapefileMainName(const std::string& FileN)
{
    fs::path target(FileN);
    // The extension is added, not replaced: "roads.txt" becomes "roads.txt.shp", while "ROADS.SHP"
    // stays as it is.
    if (LowerCase(target.extension().string()) != ".shp") target += ".shp";
    return target.string();
}

std::string WriteShapefile(const std::string& FileN, int Kind, const std::vector<AttributeField>& Fields,
                           const std::vector<ShapeToWrite>& Shapes, const std::vector<std::string>& CopyAlong,
                           const std::function<void(int)>& Progress)
{
    if (Kind != ShapeKind::Point && Kind != ShapeKind::Line && Kind != ShapeKind::Polygon)
        throw ShapefileError("Cannot write \"" + FileN + "\": only point, line and polygon shapefiles are written");
    const fs::path target(ShapefileMainName(FileN));
    const std::string shpN = target.string();
    // A bare file name has no parent path, so the current folder stands in. The work folder must
    // lie in the target's own folder, so that finished files can be renamed into place without
    // crossing file systems.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string stem = target.stem().string();

    std::string pattern = (folder / ("." + stem + ".saving-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the folder's real name afterwards.
    if (!mkdtemp(pattern.data())) {
        const std::string reason = std::error_code(errno, std::generic_category()).message();
        throw SaveError("Cannot write \"" + shpN + "\": " + reason, reason);
    }
    const fs::path work(pattern);
    const fs::path base = work / stem;
    // Removes the work folder on every way out, by return or by exception. It is declared before
    // the shapelib handles and so destroyed after them, when their files are closed. Errors are
    // ignored, as a destructor must not throw.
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
        SAHooks hooks = Hooks();
        hookMessage.clear();
        hookWriteFailed = false;
        // Always throws, so the code after a call can rely on the condition tested. The argument
        // is used only when shapelib has left no message of its own.
        const auto fail = [&](const std::string& what) {
            const std::string reason = TakeMessage(what);
            hookWriteFailed = false;
            throw ShapefileError("Cannot write \"" + shpN + "\": " + reason);
        };
        // For faults in the caller's data rather than in the library or on the disk; it throws
        // too, and counts shapes from 1.
        const auto refuse = [&](size_t shape, const std::string& what) {
            throw ShapefileError("Cannot write \"" + shpN + "\": shape " + std::to_string(shape + 1) + " " + what);
        };
        ShpHandle shp(SHPCreateLL(base.string().c_str(), Kind, &hooks));
        if (!shp) fail("the file cannot be created");
        const std::string dbfN = base.string() + ".dbf";
        DBFHandle dbf = DBFCreateLL(dbfN.c_str(), "LDID/87", &hooks);
        if (!dbf) fail("its table cannot be created");
        struct DbfCloser {
            // A reference, not a copy: setting dbf to null after the explicit close below keeps
            // this destructor from closing the table a second time.
            DBFHandle& h;
            ~DbfCloser()
            {
                if (h) DBFClose(h);
            }
        } dbfCloser{dbf};
        // A fixed date: the same shapes give the same bytes.
        DBFSetLastModifiedDate(dbf, 95, 7, 26);
        // Fields are added in order, so the index f used below means the same field in Fields, in
        // a shape's Values and in the table. A number with decimals becomes FTDouble, one without
        // FTInteger.
        for (const AttributeField& f : Fields)
            if (DBFAddField(dbf, f.Name.c_str(), f.Text ? FTString : f.Decimals > 0 ? FTDouble : FTInteger, f.Width,
                            f.Text ? 0 : f.Decimals) < 0)
                fail("the field " + f.Name + " cannot be added to its table");

        int lastPercent = -1;
        for (size_t i = 0; i < Shapes.size(); ++i) {
            const ShapeToWrite& s = Shapes[i];
            std::vector<double> xs, ys;
            std::vector<int> starts;
            for (const std::vector<ShapeVertex>& part : s.Parts) {
                // A part starts at the number of vertices gathered so far: parts of 4 and 3
                // vertices give starts 0 and 4.
                starts.push_back(static_cast<int>(xs.size()));
                for (const ShapeVertex& v : part) {
                    if (!std::isfinite(v.X) || !std::isfinite(v.Y)) refuse(i, "has a coordinate that is not a finite number");
                    xs.push_back(v.X);
                    ys.push_back(v.Y);
                }
            }
            if (Kind == ShapeKind::Point && xs.size() != 1) refuse(i, "is a point without one vertex");
            // A point is created with no parts, although starts holds an entry for it.
            const ObjectPtr o(SHPCreateObject(Kind, -1, Kind == ShapeKind::Point ? 0 : static_cast<int>(starts.size()),
                                              starts.data(), nullptr, static_cast<int>(xs.size()), xs.data(),
                                              ys.data(), nullptr, nullptr));
            // Puts the rings into the direction the format wants, so callers need not order their
            // vertices; it must happen before the object is written.
            if (o && Kind == ShapeKind::Polygon) SHPRewindObject(shp.get(), o.get());
            // The -1 appends the shape, so its record number equals i, the number its table row is
            // written under.
            if (!o || SHPWriteObject(shp.get(), -1, o.get()) < 0) fail("shape " + std::to_string(i + 1) + " cannot be written");
            const int record = static_cast<int>(i);
            for (size_t f = 0; f < Fields.size(); ++f) {
                const AttributeField& field = Fields[f];
                // A missing value becomes a default AttributeValue, which holds the double 0: a
                // number field then gets 0 and a text field an empty text.
                const AttributeValue v = f < s.Values.size() ? s.Values[f] : AttributeValue{};
                std::string text;
                if (field.Text) {
                    const std::string* t = std::get_if<std::string>(&v);
                    text = t ? *t : std::string();
                    // The size is in bytes, so a character that takes two bytes in UTF-8 uses up
                    // two places of the field.
                    if (static_cast<int>(text.size()) > field.Width)
                        refuse(i, "has a text longer than its field " + field.Name);
                } else {
                    const double* n = std::get_if<double>(&v);
                    if (!n) refuse(i, "has a text for its number field " + field.Name);
                    text = FieldText(*n, field, shpN);
                }
                if (!DBFWriteAttributeDirectly(dbf, record, static_cast<int>(f), text.data()))
                    fail("record " + std::to_string(i + 1) + " of its table cannot be written");
            }
            const int percent = static_cast<int>((static_cast<int64_t>(i) + 1) * 100 / static_cast<int64_t>(Shapes.size()));
            if (Progress && percent != lastPercent) Progress(percent);
            lastPercent = percent;
        }
        // Both files must be closed before the flag is tested and before anything is moved,
        // because closing writes out data still held back.
        shp.reset();
        DBFClose(dbf);
        dbf = nullptr;
        // Nothing has been moved yet, so throwing here leaves the files at the target as they
        // were.
        if (hookWriteFailed) fail("the disk refused the data");
    }
    files.emplace_back(base.string() + ".dbf", ShapefileCompanion(shpN, ".dbf"));
    files.emplace_back(base.string() + ".shx", ShapefileCompanion(shpN, ".shx"));
    std::vector<std::string> companions;
    for (const std::string& src : CopyAlong) {
        std::error_code ec;
        // A source that does not exist is passed over without an error.
        if (!fs::exists(src, ec)) continue;
        const std::string ext = fs::path(src).extension().string();
        const fs::path copy = base.string() + ext;
        // The copy goes into the work folder first, so if it fails, none of the target's files has
        // been replaced.
        CopyFile(src, copy.string());
        files.emplace_back(copy, ShapefileCompanion(shpN, ext));
        companions.push_back(ext);
    }
    // The .shp goes last: whoever sees it sees its index and table.
    files.emplace_back(base.string() + ".shp", shpN);
    // The files are moved in list order, and only from here on do the files under the target's
    // name change.
    for (const auto& [from, to] : files) CommitTemporary(from.string(), to);

    // A spatial index or projection left from earlier files of this name would
    // describe other shapes.
    for (const char* ext : {".qix", ".sbn", ".sbx", ".prj", ".qpj"}) {
        // Compared in lower case, so a copied ".PRJ" counts as ".prj" and is not deleted just
        // after it was put in place.
        const bool written = std::any_of(companions.begin(), companions.end(), [&](const std::string& e) {
            return LowerCase(e) == ext;
        });
        if (written) continue;
        std::error_code ignored;
        // A file that is not there is no error, and one that cannot be removed does not fail the
        // call, since the new set is already in place.
        fs::remove(ShapefileCompanion(shpN, ext), ignored);
    }
    return shpN;
}

}  // namespace quelm

/*
 * Reads, writes and widens dBase tables through shapelib, turning its return codes and collected
 * messages into exceptions that name the table. Opening checks the raw header first and lets
 * shapelib touch the file only afterwards; from then on a table object owns the shapelib handle
 * and keeps its own copy of the field list. Typed reads start from the record's stored bytes, and
 * writes accept one record past the end, which appends. The last shapelib message is shared state,
 * so it is cleared before calls whose failure may be reported from it. Adding fields builds a
 * complete second table, which then takes the place of the first.
 */
#include "platform/dbase/dbase_table.h"

#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/replace_file.h"
#include "core/rounding.h"
#include "platform/dbase/shapelib_hooks.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

// A table starts with one fixed block of 32 bytes, followed by one 32-byte descriptor for each
// field and then the terminator.
constexpr int FileHeaderBytes = 32;
constexpr int FieldDescriptorBytes = 32;
constexpr unsigned char HeaderTerminator = 0x0D;

// The class holds its handle as void*, which keeps shapelib's types out of the header; the cast
// back is made here.
DBFHandle Handle(void* h) { return static_cast<DBFHandle>(h); }

// The casts to unsigned char are needed because toupper is undefined for negative char values,
// which bytes above 127 can be.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Strips blanks only, at both ends; a null pointer and a text of nothing but blanks both give an
// empty string.
std::string Trimmed(const char* s)
{
    std::string t = s ? s : "";
    const auto first = t.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return t.substr(first, t.find_last_not_of(' ') - first + 1);
}

// Puts the number together byte by byte, lowest first, so the result does not depend on the
// machine's byte order: 10 27 00 00 (hex) gives 0x2710, which is 10000.
uint32_t Le32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool KnownVersion(unsigned char v)
{
    // dBase III to 5 with or without memo files, FoxPro and Visual FoxPro.
    const int level = v & 0x07;
    // The mask drops the upper bits, so 0x03 and 0x83 both count as level 3. The values listed
    // singly include those whose low bits alone would not pass, such as 0x30, which masks to 0.
    return (level >= 2 && level <= 5) || v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5;
}

bool ValidFieldName(const std::string& name)
{
    // The test for an empty name has to stand on its own, since all_of is true for an empty range.
    if (name.empty() || name.size() > static_cast<size_t>(DbfMaxFieldName)) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

// ---------------------------------------------------------------------------

void CheckDbfFile(const std::string& FileN)
{
    std::ifstream in(FileN, std::ios::binary);
    if (!in) throw DbfError("Cannot open the dBase table \"" + FileN + "\".");
    std::error_code ec;
    const uintmax_t size = fs::file_size(FileN, ec);
    if (ec) throw DbfError("Cannot open the dBase table \"" + FileN + "\". " + ec.message());
    const auto bad = [&](const std::string& what) {
        return DbfError("\"" + FileN + "\" is not a readable dBase table: " + what + ".");
    };
    // The smallest header accepted is the fixed block and one byte more, for the terminator.
    if (size < static_cast<uintmax_t>(FileHeaderBytes) + 1) throw bad("the file is shorter than a table header");

    unsigned char head[FileHeaderBytes];
    in.read(reinterpret_cast<char*>(head), FileHeaderBytes);
    if (!in) throw bad("its header cannot be read");
    if (!KnownVersion(head[0])) throw bad("unknown table version " + std::to_string(head[0]));
    const uint32_t records = Le32(head + 4);
    const uint16_t headerLength = Le16(head + 8);
    const uint16_t recordLength = Le16(head + 10);
    if (headerLength < FileHeaderBytes + 1)
        throw bad("its header length " + std::to_string(headerLength) + " is too short");
    // This check and the next one also protect the last message below, which subtracts the header
    // length from the file size and divides by the record length.
    if (headerLength > size)
        throw bad("its header of " + std::to_string(headerLength) + " bytes is longer than the file");
    if (recordLength < 1) throw bad("its record length is 0");

    std::vector<unsigned char> fields(static_cast<size_t>(headerLength - FileHeaderBytes));
    in.read(reinterpret_cast<char*>(fields.data()), static_cast<std::streamsize>(fields.size()));
    if (!in) throw bad("its field descriptors cannot be read");
    int64_t used = 1;  // the deletion flag
    int nFields = 0;
    // Stops at the terminator or when fewer than 32 bytes are left, so a header without a
    // terminator ends the loop as well. Whatever follows the terminator is not taken for a
    // descriptor.
    for (size_t at = 0; at + FieldDescriptorBytes <= fields.size() && fields[at] != HeaderTerminator;
         at += FieldDescriptorBytes) {
        const unsigned char* d = fields.data() + at;
        const char type = static_cast<char>(d[11]);
        // Byte 17 holds the decimals of a number field, but is taken here as the high byte of the
        // width for other types: a text field with 44 and 1 in these bytes counts as 44 + 256 =
        // 300 wide.
        const int width = type == 'N' || type == 'F' ? d[16] : d[16] + 256 * d[17];
        used += width;
        ++nFields;
    }
    // Thrown as a type of its own, with the same wording, so that a caller can tell a table
    // without fields from a damaged one. It comes after the header checks but before the record
    // count is compared with the file size.
    if (nFields == 0) throw DbfWithoutFields(bad("it has no fields").what());
    if (used > recordLength)
        throw bad("its " + std::to_string(nFields) + " fields take " + std::to_string(used) +
                  " bytes, more than its records of " + std::to_string(recordLength));
    // Computed in the widest unsigned type, because a 32-bit count times a 16-bit length overflows
    // 32 bits. A header of 65 bytes and 3 records of 11 need 65 + 33 = 98 bytes; a longer file is
    // accepted.
    const uintmax_t needed = uintmax_t{headerLength} + uintmax_t{records} * recordLength;
    if (needed > size)
        throw bad("its header promises " + std::to_string(records) + " records of " + std::to_string(recordLength) +
                  " bytes, but the file ends after " + std::to_string((size - headerLength) / recordLength) +
                  " of them");
}

// ---------------------------------------------------------------------------

DbfTable::DbfTable(std::string FileN, void* handle) : handle_(handle), fileN_(std::move(FileN))
{
    // Takes over the handle and copies the field descriptions once, so names and widths stay
    // available after Close and offsets can be worked out without asking shapelib again.
    const int n = DBFGetFieldCount(Handle(handle_));
    fields_.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DbfField f;
        DBFGetFieldInfo(Handle(handle_), i, name, &f.Width, &f.Decimals);
        f.Name = name;
        f.Type = DBFGetNativeFieldType(Handle(handle_), i);
        fields_.push_back(std::move(f));
    }
}

DbfTable DbfTable::Open(const std::string& FileN, bool Writable)
{
    CheckDbfFile(FileN);
    SAHooks hooks = QuietShapelibHooks();
    // The message may still hold the complaint of an earlier call; cleared here, it can only
    // describe this opening.
    LastShapelibMessage().clear();
    DBFHandle h = DBFOpenLL(FileN.c_str(), Writable ? "rb+" : "rb", &hooks);
    if (!h) throw DbfError(WithShapelibReason("Cannot open the dBase table \"" + FileN + "\""));
    // From here on the table owns the handle, so the throw below closes the file through the
    // destructor.
    DbfTable table(FileN, h);
    // Every field must lie inside the record that shapelib reads.
    int64_t used = 1;
    for (const DbfField& f : table.fields_) used += f.Width;
    // CheckDbfFile added up the widths from the raw descriptors. This sum uses the widths that
    // shapelib reports, and those are the ones ReadString builds its offsets from.
    if (used > h->nRecordLength || table.fields_.empty())
        throw DbfError("\"" + FileN + "\" is not a readable dBase table: its fields do not fit its records.");
    return table;
}

DbfTable DbfTable::Create(const std::string& FileN, const std::vector<DbfField>& Fields)
{
    SAHooks hooks = QuietShapelibHooks();
    LastShapelibMessage().clear();
    DBFHandle h = DBFCreateLL(FileN.c_str(), nullptr, &hooks);
    if (!h) throw DbfError(WithShapelibReason("Cannot create the dBase table \"" + FileN + "\""));
    for (const DbfField& f : Fields) {
        if (!ValidFieldName(f.Name) || DBFAddNativeFieldType(h, f.Name.c_str(), f.Type, f.Width, f.Decimals) < 0) {
            // No table object owns the handle yet, so it has to be closed by hand before the
            // throw.
            DBFClose(h);
            throw DbfError(
                WithShapelibReason("Cannot add the field \"" + f.Name + "\" to the dBase table \"" + FileN + "\""));
        }
    }
    return DbfTable(FileN, h);
}

// The handle is exchanged for null, so the source's destructor no longer closes it; the source
// then behaves like a closed table with 0 records.
DbfTable::DbfTable(DbfTable&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), fileN_(std::move(other.fileN_)), fields_(std::move(other.fields_))
{
}

DbfTable& DbfTable::operator=(DbfTable&& other) noexcept
{
    if (this != &other) {
        // The table held so far is closed before its handle is overwritten, or it would stay open
        // for good. As in the destructor, a failure of that close is not reported.
        if (handle_) DBFClose(Handle(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        fileN_ = std::move(other.fileN_);
        fields_ = std::move(other.fields_);
    }
    return *this;
}

DbfTable::~DbfTable()
{
    if (handle_) DBFClose(Handle(handle_));
}

void DbfTable::Close()
{
    if (!handle_) return;
    LastShapelibMessage().clear();
    // The handle is set to null before the close runs, so when Fail throws, the destructor does
    // not close it a second time. DBFClose returns nothing, which leaves the message as the only
    // sign of a failed write.
    DBFClose(Handle(std::exchange(handle_, nullptr)));
    if (!LastShapelibMessage().empty()) Fail("cannot be written");
}

void DbfTable::Fail(const std::string& what) const
{
    throw DbfError(WithShapelibReason("The dBase table \"" + fileN_ + "\" " + what));
}

std::vector<std::string> DbfTable::FieldNames() const
{
    std::vector<std::string> names;
    names.reserve(fields_.size());
    for (const DbfField& f : fields_) names.push_back(f.Name);
    return names;
}

int DbfTable::FieldIndex(const std::string& Name) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (SameName(fields_[i].Name, Name)) return static_cast<int>(i);
    return -1;
}

// A closed or moved-from table counts 0 records instead of throwing, and LiveRecordCount therefore
// gives 0 for it too.
int DbfTable::RecordCount() const { return handle_ ? DBFGetRecordCount(Handle(handle_)) : 0; }

int DbfTable::LiveRecordCount() const
{
    int n = 0;
    for (int r = 0; r < RecordCount(); ++r)
        if (!IsDeleted(r)) ++n;
    return n;
}

// Reading allows records 0 to count - 1, writing one more: with 5 records, 5 can be written, which
// appends, but not read. Messages count from 1, so record 5 is named as 6.
void DbfTable::CheckRecord(int Record, bool ForWriting) const
{
    if (!handle_) Fail("is closed");
    const int limit = RecordCount() + (ForWriting ? 1 : 0);
    if (Record < 0 || Record >= limit)
        throw RangeError("Range check error: record " + std::to_string(Record + 1) + " of the dBase table \"" + fileN_ +
                         "\", which holds " + std::to_string(RecordCount()));
}

void DbfTable::CheckField(int Field) const
{
    if (Field < 0 || Field >= FieldCount())
        throw RangeError("Range check error: field " + std::to_string(Field + 1) + " of the dBase table \"" + fileN_ +
                         "\", which has " + std::to_string(FieldCount()));
}

bool DbfTable::IsDeleted(int Record) const
{
    CheckRecord(Record, false);
    return DBFIsRecordDeleted(Handle(handle_), Record) != 0;
}

bool DbfTable::IsNull(int Record, int Field) const
{
    CheckRecord(Record, false);
    CheckField(Field);
    return DBFIsAttributeNULL(Handle(handle_), Record, Field) != 0;
}

std::string DbfTable::ReadString(int Record, int Field) const
{
    CheckRecord(Record, false);
    CheckField(Field);
    LastShapelibMessage().clear();
    // Read raw: shapelib's text reading of a number field goes through a
    // number conversion of its own.
    const char* tuple = RawRecord(Record);
    // Offset 0 is the deletion flag, so the first field starts at 1. With widths 10, 5 and 8,
    // field 2 starts at 1 + 10 + 5 = 16.
    size_t offset = 1;
    for (int i = 0; i < Field; ++i) offset += static_cast<size_t>(fields_[static_cast<size_t>(i)].Width);
    const std::string raw(tuple + offset, static_cast<size_t>(fields_[static_cast<size_t>(Field)].Width));
    // Passing the text as a C string ends it at the first zero byte, so fields padded with zeros
    // lose that padding too.
    return Trimmed(raw.c_str());
}

const char* DbfTable::RawRecord(int Record) const
{
    CheckRecord(Record, false);
    LastShapelibMessage().clear();
    // The pointer leads into shapelib's own buffer, not to a copy, so callers must take what they
    // need before the next read.
    const char* tuple = DBFReadTuple(Handle(handle_), Record);
    if (!tuple) Fail("cannot be read at record " + std::to_string(Record + 1));
    return tuple;
}

std::string DbfTable::CodePage() const
{
    const char* cp = handle_ ? DBFGetCodePage(Handle(handle_)) : nullptr;
    return cp ? cp : "";
}

// Parses the trimmed text with from_chars, which expects a point in any locale. An empty field
// gives 0; callers that must tell empty from zero use IsNull or WholeNumber.
double DbfTable::ReadDouble(int Record, int Field) const
{
    const std::string text = ReadString(Record, Field);
    if (text.empty()) return 0;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end is compared because from_chars stops quietly at the first foreign character, as in
    // "12abc", and finiteness because it accepts "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        Fail("holds \"" + text + "\", which is not a number, in field \"" + fields_[static_cast<size_t>(Field)].Name +
             "\" of record " + std::to_string(Record + 1));
    return v;
}

int DbfTable::ReadInteger(int Record, int Field) const
{
    const double v = ReadDouble(Record, Field);
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. Decimals are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, while
    // WholeNumber rounds.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        Fail("holds " + ReadString(Record, Field) + ", beyond a whole number, in field \"" +
             fields_[static_cast<size_t>(Field)].Name + "\" of record " + std::to_string(Record + 1));
    return static_cast<int>(std::trunc(v));
}

std::optional<int32_t> DbfTable::WholeNumber(int Record, int Field) const
{
    // Positions outside the table are answered with nothing before IsNull and ReadString can throw
    // a range error for them.
    if (Record < 0 || Record >= RecordCount() || Field < 0 || Field >= FieldCount()) return std::nullopt;
    if (IsNull(Record, Field)) return std::nullopt;
    const std::string raw = ReadString(Record, Field);
    std::string_view text(raw);
    const char type = fields_[static_cast<size_t>(Field)].Type;
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    if (type == 'N' || type == 'F') {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        // A coarse limit that keeps the value well within the range of the rounding; the exact
        // 32-bit limits are checked below on the rounded value. Rounding to even gives 2 for 2.5
        // and 4 for 3.5.
        if (!(std::fabs(value) < 4e9)) return std::nullopt;
        value = static_cast<double>(Round(value));
    } else {
        long long n = 0;
        // Parsed as an integer, so a text such as "2.0" stops at the point and yields nothing,
        // although the same characters in a numeric field give 2.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        value = static_cast<double>(n);
    }
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

void DbfTable::WriteInteger(int Record, int Field, int Value)
{
    CheckRecord(Record, true);
    CheckField(Field);
    LastShapelibMessage().clear();
    if (!DBFWriteIntegerAttribute(Handle(handle_), Record, Field, Value))
        Fail("cannot hold " + std::to_string(Value) + " in field \"" + fields_[static_cast<size_t>(Field)].Name + "\"");
}

void DbfTable::WriteDouble(int Record, int Field, double Value)
{
    CheckRecord(Record, true);
    CheckField(Field);
    LastShapelibMessage().clear();
    // Formatted here: shapelib's own formatting takes the locale's decimal
    // separator.
    const DbfField& f = fields_[static_cast<size_t>(Field)];
    char buf[400];
    // Starts out as failed, so a value that is not finite, or one too large for the whole-number
    // branch, reaches the refusal below without a case of its own. The limit of 9e18 keeps the
    // rounded value inside a long long.
    std::to_chars_result r{buf, std::errc::value_too_large};
    if (std::isfinite(Value))
        r = f.Decimals > 0 ? std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, f.Decimals)
            : std::fabs(Value) < 9e18 ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(Round(Value)))
                                       : r;
    const std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
    // Compared with the width before anything is written: 1234.5 with 2 decimals becomes
    // "1234.50", 7 characters, and is refused by a field of width 6.
    if (r.ec != std::errc() || static_cast<int>(text.size()) > f.Width) {
        char shown[32];
        const auto s = std::to_chars(shown, shown + sizeof shown, Value);
        Fail("cannot hold " + std::string(shown, s.ptr) + " in field \"" + f.Name + "\" of " +
             std::to_string(f.Width) + " characters");
    }
    const bool numeric = f.Type == 'N' || f.Type == 'F';
    // Cannot wrap below zero, because a text longer than the width was refused above.
    const size_t pad = static_cast<size_t>(f.Width) - text.size();
    // The padding fills the whole width: numbers stand at the right, text at the left. With width
    // 6 and 2 decimals, 2.5 is stored as two blanks and "2.50".
    std::string field = numeric ? std::string(pad, ' ') + text : text + std::string(pad, ' ');
    if (!DBFWriteAttributeDirectly(Handle(handle_), Record, Field, field.data()))
        Fail("cannot hold the number in field \"" + f.Name + "\"");
}

void DbfTable::WriteString(int Record, int Field, const std::string& Value)
{
    CheckRecord(Record, true);
    CheckField(Field);
    LastShapelibMessage().clear();
    if (!DBFWriteStringAttribute(Handle(handle_), Record, Field, Value.c_str()))
        Fail("cannot hold \"" + Value + "\" in field \"" + fields_[static_cast<size_t>(Field)].Name + "\"");
}

// ---------------------------------------------------------------------------

std::string DbfFieldName(const std::string& Label, const std::vector<std::string>& Taken)
{
    std::string name;
    // Works byte by byte, so a character of several bytes can become several underscores.
    for (const char c : Label) name += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_';
    if (name.empty()) name = "STEP";
    if (name.size() > static_cast<size_t>(DbfMaxFieldName)) name.resize(static_cast<size_t>(DbfMaxFieldName));
    const auto taken = [&](const std::string& n) {
        return std::any_of(Taken.begin(), Taken.end(), [&](const std::string& t) { return SameName(t, n); });
    };
    if (!taken(name)) return name;
    for (int k = 2;; ++k) {
        const std::string suffix = "_" + std::to_string(k);
        // The suffix replaces the end of a long name, so the length stays within 10. If
        // "Year_2050_" is taken, the next try is "Year_205_2", and "_10" would leave 7 characters
        // of the name.
        const std::string candidate = name.substr(0, static_cast<size_t>(DbfMaxFieldName) - suffix.size()) + suffix;
        if (!taken(candidate)) return candidate;
    }
}

void AddNumericFields(const std::string& FileN, const std::vector<std::string>& Names, int Width, int Records,
                      const DbfNewValue& Value)
{
    // Stays open while the new table is written, because the records are copied straight out of
    // it. The checks up to the code page come before any writing, so a refusal there creates no
    // file.
    DbfTable source = DbfTable::Open(FileN);
    const int live = source.LiveRecordCount();
    // Only live records count, since the deleted ones are dropped: a table of 12 records with 2
    // deleted fits 10 values, not 12.
    if (live != 0 && live != Records)
        throw DbfError("The dBase table \"" + FileN + "\" holds " + std::to_string(live) + " records, but " +
                       std::to_string(Records) + " are to be written: it does not belong to these data.");

    std::vector<DbfField> fields = source.Fields();
    std::vector<std::string> names;
    for (const DbfField& f : fields) names.push_back(f.Name);
    for (const std::string& n : Names) {
        if (!ValidFieldName(n) ||
            std::any_of(names.begin(), names.end(), [&](const std::string& t) { return SameName(t, n); }))
            throw DbfError("The field name \"" + n + "\" cannot be added to the dBase table \"" + FileN + "\".");
        // Each accepted name joins the list that the next one is checked against, so duplicates
        // within Names are refused as well.
        names.push_back(n);
        fields.push_back(DbfField{n, 'N', Width, 0});
    }
    // Starts at 1 for the deletion flag. Old fields of 10 and 5 give 16, and two new ones of width
    // 6 make records of 28 bytes, with the new values at offsets 16 and 22.
    int64_t oldLength = 1;
    for (const DbfField& f : source.Fields()) oldLength += f.Width;
    const int64_t newLength = oldLength + int64_t{Width} * static_cast<int64_t>(Names.size());
    if (static_cast<int64_t>(fields.size()) > DbfMaxFields)
        throw DbfError("The dBase table \"" + FileN + "\" would have " + std::to_string(fields.size()) +
                       " fields, more than the " + std::to_string(DbfMaxFields) + " a table can hold.");
    if (newLength > DbfMaxRecordLength)
        throw DbfError("The records of the dBase table \"" + FileN + "\" would be " + std::to_string(newLength) +
                       " bytes long, more than the " + std::to_string(DbfMaxRecordLength) + " a table can hold.");

    const std::string cp = source.CodePage();
    WriteReplacing(FileN, [&](const std::string& temp) {
        SAHooks hooks = QuietShapelibHooks();
        LastShapelibMessage().clear();
        DBFHandle out = DBFCreateLL(temp.c_str(), cp.empty() ? nullptr : cp.c_str(), &hooks);
        // A code page that is not a language driver id goes to a .cpg file
        // beside the temporary table: the table's own one stays as it is.
        const std::string tempCpg = fs::path(temp).replace_extension(".cpg").string();
        // Declared before the guard that closes the table, so it is destroyed after it: the table
        // is closed first, then the .cpg file goes. It also runs when the creation itself failed.
        struct RemoveCpg {
            std::string name;
            ~RemoveCpg()
            {
                std::error_code ignored;
                fs::remove(name, ignored);
            }
        } removeCpg{tempCpg};
        if (!out) throw DbfError(WithShapelibReason("Cannot write the dBase table \"" + FileN + "\""));
        // Closes the new table when a throw leaves the function early; the normal path closes it
        // explicitly below and takes the handle away from this guard.
        struct CloseOut {
            DBFHandle h;
            ~CloseOut()
            {
                if (h) DBFClose(h);
            }
        } closeOut{out};
        for (const DbfField& f : fields)
            if (DBFAddNativeFieldType(out, f.Name.c_str(), f.Type, f.Width, f.Decimals) < 0)
                throw DbfError(WithShapelibReason("The field \"" + f.Name + "\" of the dBase table \"" + FileN +
                                                  "\" cannot be written"));

        std::vector<char> record(static_cast<size_t>(newLength), ' ');
        // The extra 32 bytes leave room for an int of any length, so a number wider than the field
        // is printed in full and noticed by its length.
        std::vector<char> number(static_cast<size_t>(Width) + 32);
        // Runs ahead of r by the deleted records passed so far. If record 0 is deleted, r = 0
        // copies source record 1. Since the live records equal Records, the search ends inside the
        // table.
        int sourceRecord = 0;
        for (int r = 0; r < Records; ++r) {
            // Blanks everything, including the deletion flag, where a blank means not deleted;
            // without old records the old fields stay blank, which is empty.
            std::fill(record.begin(), record.end(), ' ');
            if (live > 0) {
                while (source.IsDeleted(sourceRecord)) ++sourceRecord;
                const char* tuple = source.RawRecord(sourceRecord);
                // Copied as raw bytes, so old values keep their exact form without any conversion.
                // The source's flag is left out, and the copy happens before the next read reuses
                // the buffer.
                std::memcpy(record.data() + 1, tuple + 1, static_cast<size_t>(oldLength - 1));
                ++sourceRecord;
            }
            char* at = record.data() + oldLength;
            for (size_t k = 0; k < Names.size(); ++k, at += Width) {
                const int v = Value(r, static_cast<int>(k));
                // Pads on the left to the width but never cuts: 12345 with width 4 returns 5,
                // which is refused below.
                const int len = std::snprintf(number.data(), number.size(), "%*d", Width, v);
                if (len != Width)
                    throw DbfError("The value " + std::to_string(v) + " does not fit field \"" + Names[k] +
                                   "\" of the dBase table \"" + FileN + "\".");
                std::memcpy(at, number.data(), static_cast<size_t>(Width));
            }
            // Records are written in ascending order from 0, so each r is the current record count
            // and appends.
            if (!DBFWriteTuple(out, r, record.data()))
                throw DbfError(WithShapelibReason("The dBase table \"" + FileN + "\" cannot be written at record " +
                                                  std::to_string(r + 1)));
        }
        LastShapelibMessage().clear();
        // Closed here and not by the guard, so that a failure while the last data are written is
        // seen and throws before the new table replaces the old one.
        DBFClose(std::exchange(closeOut.h, nullptr));
        if (!LastShapelibMessage().empty())
            throw DbfError(WithShapelibReason("The dBase table \"" + FileN + "\" cannot be written"));
    });
}

}  // namespace quelm

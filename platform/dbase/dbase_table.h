#pragma once
// dBase tables (.dbf) over shapelib: the attribute tables of the
// infrastructure layers and of the shapefiles that the map window imports.
// Qt-free, so that the engine, the headless runs and the windows share it.
//
// A table is checked against its own header before shapelib reads a record
// (a header that promises more fields, records or bytes than the file holds is
// refused with a message naming the file), so a damaged or foreign file never
// leads to a read outside the file.
//
// Records and fields count from 0. A table's field names are at most 10
// characters (DbfMaxFieldName); a table holds at most DbfMaxFields fields and
// records of at most DbfMaxRecordLength bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace quelm {

// A table that cannot be opened, read or written; the message names the file.
class DbfError : public QuelmError {
public:
    explicit DbfError(const std::string& message) : QuelmError(message) {}
};

// A whole table without any field, which Open refuses: readers that only
// look for a field can take it as one without that field.
class DbfWithoutFields : public DbfError {
public:
    using DbfError::DbfError;
};

inline constexpr int DbfMaxFieldName = 10;
inline constexpr int DbfMaxFields = 255;
inline constexpr int DbfMaxRecordLength = 65535;

struct DbfField {
    std::string Name;
    char Type = 'C';  // the native type: 'C' text, 'N' and 'F' numbers, 'L' truth values, 'D' dates
    int Width = 0;
    int Decimals = 0;
    friend bool operator==(const DbfField&, const DbfField&) = default;
};

class DbfTable {
public:
    // Opens an existing table for reading, or for reading and writing.
    static DbfTable Open(const std::string& FileN, bool Writable = false);
    // Creates a new table with these fields (replacing a file of that name),
    // without code page.
    static DbfTable Create(const std::string& FileN, const std::vector<DbfField>& Fields);

    DbfTable(DbfTable&& other) noexcept;
    DbfTable& operator=(DbfTable&& other) noexcept;
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;
    // Closes the table; a failure of that close goes unreported: writers call Close.
    ~DbfTable();

    const std::string& FileName() const { return fileN_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const std::vector<DbfField>& Fields() const& { return fields_; }
    // A table opened for its fields alone hands them over.
    std::vector<DbfField> Fields() && { return std::move(fields_); }
    std::vector<std::string> FieldNames() const;
    // The index of the field of that name (letter case ignored), -1 when none.
    int FieldIndex(const std::string& Name) const;
    int RecordCount() const;
    // Records that are not marked deleted.
    int LiveRecordCount() const;
    bool IsDeleted(int Record) const;
    bool IsNull(int Record, int Field) const;
    // A field's value as its text, without the padding; numbers as numbers.
    std::string ReadString(int Record, int Field) const;
    int ReadInteger(int Record, int Field) const;
    double ReadDouble(int Record, int Field) const;
    // A value that has to be a whole number, as a road's class: a number of a
    // numeric field (a decimal one rounded half to even) or a text that is a
    // whole number as it stands. Nothing for an empty value, any other text, a
    // value beyond 32 bits, or a record or field the table does not have.
    std::optional<int32_t> WholeNumber(int Record, int Field) const;
    // The record's bytes as stored: the deletion flag, then every field's
    // width in field order (valid until the next read).
    const char* RawRecord(int Record) const;
    // The table's code page: "LDID/<n>" from its header, the text of its
    // .cpg file, or empty.
    std::string CodePage() const;

    // Writing; Record = RecordCount() appends a record (its other fields empty).
    // Numbers go in with a point whatever the locale, with the field's
    // decimals; one that does not fit the field's width is refused.
    void WriteInteger(int Record, int Field, int Value);
    void WriteDouble(int Record, int Field, double Value);
    void WriteString(int Record, int Field, const std::string& Value);
    // Writes the header and closes the file; throws when the file could not be written.
    void Close();

private:
    DbfTable(std::string FileN, void* handle);
    void* handle_ = nullptr;  // DBFHandle
    std::string fileN_;
    std::vector<DbfField> fields_;
    void CheckRecord(int Record, bool ForWriting) const;
    void CheckField(int Field) const;
    [[noreturn]] void Fail(const std::string& what) const;
};

// Checks the header of the table in FileN against the file: a known version,
// field descriptors that fit the header and the record length, records that
// the file holds. Throws a DbfError naming the file and the fault.
void CheckDbfFile(const std::string& FileN);

// The value of new field k (0-based) for live record r (0-based, counting
// only the records that are not deleted).
using DbfNewValue = std::function<int(int Record, int NewField)>;

// Adds numeric fields of width Width (no decimals) after the fields of the
// table in FileN and fills them, keeping the existing fields and records in
// order and dropping the records marked deleted (packing). Written under a
// temporary name and renamed over FileN when complete: a failure leaves FileN
// as it was. The table then holds Records records: a table without live
// records gets Records new ones (their old fields empty), a table with exactly
// Records live records keeps them, any other count is refused with both
// counts named. Names must be valid and unique (DbfFieldName), and the table
// must stay within DbfMaxFields and DbfMaxRecordLength.
void AddNumericFields(const std::string& FileN, const std::vector<std::string>& Names, int Width, int Records,
                      const DbfNewValue& Value);

// A name that a table can take for a field, from Label: letters, digits and
// "_" (any other character becomes "_"), at most DbfMaxFieldName characters,
// different (letter case ignored) from every name in Taken. A label that fits
// is kept; a longer one is cut, and a name already taken gets a numeric
// suffix ("S12_2050_P", "S12_2050_2", ...).
std::string DbfFieldName(const std::string& Label, const std::vector<std::string>& Taken);

}  // namespace quelm

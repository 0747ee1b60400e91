/*
 * Checks the dBase table code by writing small tables into a temporary folder, changing or
 * damaging the files, and reading them back. RoadsTable writes the known table that several tests
 * start from, and MarkDeleted edits such a file byte by byte, outside the table class. Results are
 * compared through DbfTable itself, through raw file bytes where a refused change must leave no
 * trace, and through pyshp as an independent reader. The pyshp comparison comes last in its tests,
 * because GTEST_SKIP leaves the test body and would drop the checks after it.
 */
#include "platform/dbase/dbase_table.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "support/dbf_tools.h"
#include "support/shapefile_fixture.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::HaveOgrinfo;
using test::HavePyshp;
using test::PyshpTable;
using test::ReadFileBytes;
using test::TempDir;

// A table of three roads, the second marked deleted.
std::string RoadsTable(const TempDir& dir, int records = 3)
{
    const std::string fn = dir.File("roads.dbf");
    // Records and fields count from 0. One record takes 1 + 12 + 4 + 8 = 25 bytes: the deletion
    // flag and then the three field widths.
    DbfTable t = DbfTable::Create(fn, {{"NAME", 'C', 12, 0}, {"CLASS", 'N', 4, 0}, {"LEN_M", 'N', 8, 2}});
    const char* names[] = {"Bay Road", "Old Ferry", "Dune Lane"};
    // The names repeat after three records while the numbers go on, so with four records the last
    // is "Bay Road" again, with class 13 and length 121. With none, the file holds only its header
    // and the field list.
    for (int r = 0; r < records; ++r) {
        t.WriteString(r, 0, names[r % 3]);
        t.WriteInteger(r, 1, 10 + r);
        t.WriteDouble(r, 2, 30.25 * (r + 1));
    }
    // The table is closed before the name goes out, as callers reopen the file or read its bytes
    // straight away.
    t.Close();
    return fn;
}

void MarkDeleted(const std::string& fn, int record)
{
    // The deletion flag is the first byte of a record.
    std::fstream f(fn, std::ios::in | std::ios::out | std::ios::binary);
    // Unsigned, because a length byte of 128 or more could turn negative as a plain char and spoil
    // the sum below.
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), 12);
    // Both lengths are stored low byte first: the header's in bytes 8 and 9, the record's in 10
    // and 11. The shift binds tighter than the bitwise or, so no brackets are needed.
    const int headerLength = head[8] | head[9] << 8, recordLength = head[10] | head[11] << 8;
    // Record 1 of the roads table starts 25 bytes after the header. The seek is also what allows a
    // stream that was just read from to be written to.
    f.seekp(headerLength + record * recordLength);
    f.put('*');
}

TEST(DbfTable, WrittenTablesReadBackHereAndInPyshp)
{
    TempDir dir;
    const std::string fn = RoadsTable(dir);
    const DbfTable t = DbfTable::Open(fn);
    ASSERT_EQ(t.FieldCount(), 3);
    EXPECT_EQ(t.Fields()[1], (DbfField{"CLASS", 'N', 4, 0}));
    // Field names are found whatever their letter case, and an unknown name gives -1 rather than
    // an exception.
    EXPECT_EQ(t.FieldIndex("len_m"), 2);
    EXPECT_EQ(t.FieldIndex("NONE"), -1);
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(t.ReadString(1, 0), "Old Ferry");
    EXPECT_EQ(t.ReadInteger(2, 1), 12);
    EXPECT_DOUBLE_EQ(t.ReadDouble(1, 2), 60.5);
    // Three records and three fields make index 3 the first one out of range in either direction.
    EXPECT_THROW(t.ReadString(3, 0), RangeError);
    EXPECT_THROW(t.ReadString(0, 3), RangeError);
    EXPECT_THROW(t.ReadInteger(0, 0), DbfError);  // "Bay Road" is no number
    if (!HavePyshp()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(PyshpTable(fn), (std::vector<std::string>{"NAME:C:12:0 CLASS:N:4:0 LEN_M:N:8:2", "Bay Road|10|30.25",
                                                        "Old Ferry|11|60.5", "Dune Lane|12|90.75"}));
}

TEST(DbfTable, NewFieldsFollowTheOldOnesAndDeletedRecordsGo)
{
    TempDir dir;
    const std::string fn = RoadsTable(dir, 4);
    MarkDeleted(fn, 1);
    // The callback gets the record number r and the position k in the list of new names. Numbering
    // runs over the records that remain: with "Old Ferry" gone, "Dune Lane" is r = 1, which the 1
    // in its S1_2010 column shows. The value -99 fills the width of 3 exactly, sign included.
    AddNumericFields(fn, {"S1_2010", "S1_2035"}, 3, 3, [](int r, int k) { return k == 0 ? r : -99; });
    // A second set after the first, as the next scenario run adds its own.
    AddNumericFields(fn, {"S2_2010"}, 3, 3, [](int r, int) { return 255 - r; });
    const DbfTable t = DbfTable::Open(fn);
    EXPECT_EQ(t.RecordCount(), 3);
    ASSERT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.Fields()[3], (DbfField{"S1_2010", 'N', 3, 0}));
    EXPECT_EQ(t.Fields()[5].Name, "S2_2010");
    if (!HavePyshp()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(PyshpTable(fn),
              (std::vector<std::string>{"NAME:C:12:0 CLASS:N:4:0 LEN_M:N:8:2 S1_2010:N:3:0 S1_2035:N:3:0 S2_2010:N:3:0",
                                        "Bay Road|10|30.25|0|-99|255", "Dune Lane|12|90.75|1|-99|254",
                                        "Bay Road|13|121.0|2|-99|253"}));
}

TEST(DbfTable, AnEmptyTableGetsOneRecordPerElement)
{
    TempDir dir;
    const std::string fn = RoadsTable(dir, 0);
    // A table without records accepts any element count here and grows to it, where a filled one
    // must match. The old fields of the new records stay blank, and the values are 30 and 60.
    AddNumericFields(fn, {"T0"}, 3, 2, [](int r, int) { return 30 * (r + 1); });
    const DbfTable t = DbfTable::Open(fn);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.ReadString(0, 0), "");
    EXPECT_EQ(t.ReadInteger(1, 3), 60);
}

TEST(DbfTable, RefusedChangesLeaveTheTableAsItWas)
{
    TempDir dir;
    const std::string fn = RoadsTable(dir);
    const std::string before = ReadFileBytes(fn);
    // Each refusal must name its reason and leave the file identical byte for byte, so that even a
    // rewritten header would be noticed.
    const auto refused = [&](const std::vector<std::string>& names, int records, const std::string& words) {
        try {
            AddNumericFields(fn, names, 3, records, [](int, int) { return 1; });
            ADD_FAILURE() << "accepted " << words;
        } catch (const DbfError& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFileBytes(fn), before) << words;
    };
    refused({"S1_2010"}, 5, "holds 3 records, but 5");
    refused({"class"}, 3, "\"class\" cannot be added");  // names ignore letter case
    refused({"S1_2010_TOO_LONG"}, 3, "cannot be added");
    // The clash here is within the new names themselves, not with a field of the table.
    refused({"A", "A"}, 3, "cannot be added");
    std::vector<std::string> many;
    for (int i = 0; i < DbfMaxFields; ++i) many.push_back("F" + std::to_string(i));
    // The 3 fields present and 255 new ones make 258.
    refused(many, 3, "258 fields, more than the 255");
    // This change succeeds, so the bytes saved in "before" no longer apply and the next refusal is
    // judged by the field count: 3 + 1 = 4.
    AddNumericFields(fn, {"BIG"}, 3, 3, [](int, int) { return 0; });
    try {
        AddNumericFields(fn, {"WIDE"}, 3, 3, [](int, int) { return 1000; });
        ADD_FAILURE() << "a value wider than its field was written";
    } catch (const DbfError& e) {
        EXPECT_NE(std::string(e.what()).find("does not fit"), std::string::npos);
    }
    EXPECT_EQ(DbfTable::Open(fn).FieldCount(), 4);
    // Neither a finished nor a refused change may leave a working file behind in the table's
    // folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
}

TEST(DbfTable, FieldNamesAreShortenedToUniqueNames)
{
    // Names hold at most 10 characters. A clash, judged without letter case, shortens the name
    // further to make room for a number from 2 up: "S12_2050_PD" is cut to "S12_2050_P", which is
    // taken, and so becomes "S12_2050" plus "_2".
    struct Case {
        std::string label;
        std::vector<std::string> taken;
        std::string name;
    } cases[] = {
        {"S1_2050", {}, "S1_2050"},
        {"S12_2050_PA", {}, "S12_2050_P"},
        {"S12_2050_PD", {"S12_2050_P"}, "S12_2050_2"},
        {"S12_2050_PA_ND", {"S12_2050_P", "s12_2050_2"}, "S12_2050_3"},
        {"T0", {"t0"}, "T0_2"},
        {"S1 2050-x", {}, "S1_2050_x"},
        {"", {}, "STEP"},
    };
    for (const Case& c : cases) EXPECT_EQ(DbfFieldName(c.label, c.taken), c.name) << c.label;
    std::vector<std::string> taken;
    for (int i = 0; i < 150; ++i) taken.push_back(DbfFieldName("S100_2100_PA_ND", taken));
    // The first name carries no number, so the one at index 149 gets 150. Its suffix "_150" takes
    // four characters and leaves six for "S100_2".
    EXPECT_EQ(taken[149], "S100_2_150");
    for (const std::string& n : taken) EXPECT_LE(n.size(), 10u);
}

TEST(DbfTable, DamagedHeadersAreRefusedWithTheirFault)
{
    TempDir dir;
    const std::string good = ReadFileBytes(RoadsTable(dir));
    // Each case spoils its own copy of a good file, and "words" is the part of the message that
    // tells this fault from the others.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* words;
    } cases[] = {
        {"truncated records", [](std::string& b) { b.resize(b.size() - 10); }, "ends after 2 of them"},
        {"short file", [](std::string& b) { b.resize(20); }, "shorter than a table header"},
        {"version", [](std::string& b) { b[0] = '\x07'; }, "unknown table version"},
        {"header beyond the file",
         [](std::string& b) {
             // Low byte first this reads 0x7fff, a header of 32767 bytes, far more than the file
             // holds.
             b[8] = '\xff';
             b[9] = '\x7f';
         },
         "longer than the file"},
        {"fields beyond the record",
         [](std::string& b) {
             // The fields need 25 bytes, so a record length of 5 cannot hold them.
             b[10] = 5;
             b[11] = 0;
         },
         "more than its records of 5"},
        {"no fields", [](std::string& b) { b[32] = '\x0d'; }, "it has no fields"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string fn = dir.File("damaged.dbf");
        test::WriteFileBytes(fn, bytes);
        try {
            DbfTable::Open(fn);
            ADD_FAILURE() << c.what << " was read";
        } catch (const DbfError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.words), std::string::npos) << c.what << ": " << m;
            EXPECT_NE(m.find(fn), std::string::npos) << m;
        }
    }
    EXPECT_THROW(DbfTable::Open(dir.File("missing.dbf")), DbfError);
}

TEST(DbfTable, WholeNumbersFromNumbersAndTexts)
{
    TempDir dir;
    // A table as other programs write them: integer, decimal and text fields.
    test::WriteFixtureShapefile(dir.File("t"), SHPT_POINT, {{{{0, 0}}}, {{{0, 0}}}, {{{0, 0}}}, {{{0, 0}}}},
                                {{"CLASS", 'N', {"3", std::nullopt, "-12", "99999999999"}},
                                 {"WIDTH", 'F', {"2.500", "3.500", "7.250", std::nullopt}},
                                 {"NAME", 'C', {"12", "abc", " 4 ", "1.5"}}});
    const DbfTable t = DbfTable::Open(dir.File("t.dbf"));
    EXPECT_EQ(t.FieldNames(), (std::vector<std::string>{"CLASS", "WIDTH", "NAME"}));
    EXPECT_EQ(t.RecordCount(), 4);
    // WholeNumber gives no value where ReadString would throw, for a bad index as well as for
    // unusable content. Decimal fields are rounded, but a text must itself be a whole number:
    // 7.250 gives 7, while "1.5" gives nothing. Blanks around a text are ignored.
    const struct {
        int record, field;
        std::optional<int32_t> value;
    } cases[] = {
        {0, 0, 3},  {1, 0, std::nullopt}, {2, 0, -12}, {3, 0, std::nullopt},  // beyond 32 bits
        {0, 1, 2},  {1, 1, 4},            {2, 1, 7},   {3, 1, std::nullopt},  // halves to even
        {0, 2, 12}, {1, 2, std::nullopt}, {2, 2, 4},   {3, 2, std::nullopt},
        {4, 0, std::nullopt}, {-1, 0, std::nullopt}, {0, 3, std::nullopt},    // no such record or field
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.WholeNumber(c.record, c.field), c.value) << c.record << "," << c.field;
}

TEST(DbfTable, NumbersAreWrittenWithAPointInEveryLocaleAndMustFitTheirField)
{
    TempDir dir;
    const std::string fn = dir.File("n.dbf");
    DbfTable t = DbfTable::Create(fn, {{"LEN_M", 'N', 8, 2}, {"COUNT", 'N', 4, 0}});
    // A null argument only asks for the current locale. The answer is copied, since a later
    // setlocale call may overwrite the text it points to.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    t.WriteDouble(0, 0, 1234.5);
    t.WriteDouble(0, 1, 2.5);  // half to even
    t.WriteDouble(1, 0, -0.125);
    t.WriteDouble(1, 1, 3.5);
    // The locale belongs to the whole process, so it is put back before the checks and the tests
    // that follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    // Five digits do not fit a width of 4. The values read back below also show that both refused
    // writes left the earlier cell contents alone.
    EXPECT_THROW(t.WriteDouble(1, 1, 12345), DbfError);
    EXPECT_THROW(t.WriteDouble(1, 0, std::numeric_limits<double>::infinity()), DbfError);
    t.Close();
    const DbfTable back = DbfTable::Open(fn);
    EXPECT_EQ(back.ReadString(0, 0), "1234.50");
    EXPECT_EQ(back.ReadString(0, 1), "2");
    // -0.125 is exact in binary, a true tie, and so goes to the even digit: -0.12, not -0.13.
    EXPECT_EQ(back.ReadString(1, 0), "-0.12");
    EXPECT_EQ(back.ReadString(1, 1), "4");
    if (!HavePyshp()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(PyshpTable(fn), (std::vector<std::string>{"LEN_M:N:8:2 COUNT:N:4:0", "1234.5|2", "-0.12|4"}));
}

TEST(DbfTable, ATableWithoutFieldsIsToldApart)
{
    TempDir dir;
    test::WriteFixtureShapefile(dir.File("none"), SHPT_POINT, {{{{0, 0}}}});
    EXPECT_THROW(DbfTable::Open(dir.File("none.dbf")), DbfWithoutFields);
    test::WriteFileBytes(dir.File("junk.dbf"), "not a table at all, but long enough for a header");
    // The handler for DbfWithoutFields comes first, so junk reported under that type fails the
    // test instead of passing as an ordinary DbfError.
    try {
        DbfTable::Open(dir.File("junk.dbf"));
        ADD_FAILURE() << "junk.dbf was read";
    } catch (const DbfWithoutFields&) {
        ADD_FAILURE() << "junk.dbf is no table without fields";
    } catch (const DbfError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("junk.dbf")), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace quelm

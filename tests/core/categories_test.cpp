// Land categories and their list: the blank category, the raw blocks, the
// stored form in both item forms, versions and the checks of loaded files.
#include "core/categories.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/salinity_rules.h"
#include "core/stream.h"
#include "core/text_file.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;

// Writes two lowercase digits per byte, high half first, in memory order. A little-endian -99
// therefore reads "9dffffff", the way the expected strings below are written.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t k = 0; k < n; ++k) {
        s.push_back(digits[p[k] >> 4]);
        s.push_back(digits[p[k] & 15]);
    }
    return s;
}

std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }

// Little-endian readers for checking offsets in the raw blocks.
int64_t I64At(const std::vector<uint8_t>& b, size_t at)
{
    // The loop starts at the highest byte and shifts it up, so b[at] ends as the lowest. The value
    // is built unsigned and gets its sign in the final cast. The caller must leave eight bytes
    // from `at` on.
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | b[at + k];
    return static_cast<int64_t>(v);
}
// The four-byte counterpart of I64At: the bytes fc ff ff ff give 0xFFFFFFFC, which the cast turns
// into -4.
int32_t I32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | b[at + k];
    return static_cast<int32_t>(v);
}
// Reads the eight bytes as a bit pattern and copies it into a double. A cast would convert the
// integer's value instead: the bytes 00 00 00 00 00 00 f0 3f have to give 1.0, not a huge number.
double F64At(const std::vector<uint8_t>& b, size_t at)
{
    const uint64_t bits = static_cast<uint64_t>(I64At(b, at));
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
}

// ---------------------------------------------------------------------------
// The blank category and GetCat

TEST(Categories, BlankCategoryHasTheNeutralValues)
{
    // Nothing is set here, so these are the values that a default-constructed category brings.
    // Lists grown with resize() and the byte test of the binary form below rely on them.
    const TCategory c;
    EXPECT_EQ(c.GISNumber, -99);
    EXPECT_EQ(c.TextName, "Blank");
    EXPECT_FALSE(c.IsOpenWater || c.IsTidal || c.IsNonTidalWetland || c.IsDryland || c.IsDeveloped);
    EXPECT_EQ(c.Color, 0xFFFFFFu);
    EXPECT_EQ(c.AggCat, AggCategories::AggBlank);
    EXPECT_FALSE(c.UseIFMCollapse || c.UseRFMCollapse || c.UseWaveErosion);
    EXPECT_EQ(c.ErodeModel, ErosionInputs::ENone);
    EXPECT_EQ(c.AccrModel, AccrModels::AccrNone);
    EXPECT_EQ(c.InundateTo, -99);
    EXPECT_EQ(c.NInundRules(), 0);
    EXPECT_EQ(c.ErodeTo, -99);
    EXPECT_EQ(c.ElevDat.MinUnit, ElevUnit::Meters);
    EXPECT_EQ(c.ElevDat.MinElev, 0);
    EXPECT_EQ(c.ElevDat.MaxUnit, ElevUnit::Meters);
    EXPECT_EQ(c.ElevDat.MaxElev, 0);
    EXPECT_TRUE(c.ElevationStats.empty());
    EXPECT_FALSE(c.SalRules);
    EXPECT_EQ(c.SalinityRules, nullptr);
    EXPECT_FALSE(c.HasSalStats);
    EXPECT_EQ(c.SalinityStats.Max[2], 0);
    EXPECT_EQ(c.mab + c.Rsc + c.ECH4, 0);
    EXPECT_EQ(c.CSeqNotes, "");
}

TEST(Categories, GetCatGivesTheBlankCategoryForEveryNegativeIndex)
{
    TCategories list;
    list.SetupQUELMDefault();
    // Addresses are compared, not just contents, so a copy of the blank category would fail.
    // INT_MIN is included because it has no positive counterpart, which would upset code that
    // negates the index.
    for (int32_t i : {-1, -99, -2, INT_MIN}) {
        EXPECT_EQ(&list.GetCat(i), &list.BlankCat) << i;
        EXPECT_EQ(list.GetCat(i).TextName, "Blank");
        EXPECT_EQ(list.GetCat(i).GISNumber, -99);
        EXPECT_EQ(list.GetCat(i).Color, 0xFFFFFFu);
    }
    EXPECT_EQ(&list.GetCat(0), &list.Cats[0]);
    EXPECT_EQ(&list.GetCat(23), &list.Cats[23]);
    // The classic set holds indices 0 to 23, so 24 is the first one refused. Unlike a negative
    // index, an index past the end throws instead of giving the blank category.
    for (int32_t i : {24, 25, INT_MAX}) {
        try {
            list.GetCat(i);
            FAIL() << i;
        } catch (const RangeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Category index " + std::to_string(i) + " is out of range: the list holds 24 categories");
        }
    }
    // A const list with no categories still has its blank category to hand out, while index 0 is
    // already past the end.
    const TCategories empty;
    EXPECT_EQ(&empty.GetCat(-5), &empty.BlankCat);
    EXPECT_THROW(empty.GetCat(0), RangeError);
}

// ---------------------------------------------------------------------------
// Raw blocks

TEST(CategoryBlocks, ElevationRangeIs18LittleEndianBytes)
{
    // The expected text is split like the block: one unit byte, eight bytes of double, one unit
    // byte, eight bytes of double, which makes 1 + 8 + 1 + 8 = 18.
    struct Case {
        ClassElev e;
        const char* hex;
    };
    const Case cases[] = {
        {{ElevUnit::HalfTide, -1.0, ElevUnit::SaltBound, 1.0},
         "00" "000000000000f0bf" "01" "000000000000f03f"},
        {{ElevUnit::SaltBound, 1.0, ElevUnit::Meters, 3.048},
         "01" "000000000000f03f" "02" "fca9f1d24d620840"},
        {{ElevUnit::Meters, 0.0, ElevUnit::HalfTide, 1.2},
         "02" "0000000000000000" "00" "333333333333f33f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = EncodeClassElev(c.e);
        EXPECT_EQ(Hex(bytes.data(), bytes.size()), c.hex);
        const ClassElev back = DecodeClassElev(bytes.data(), "test");
        EXPECT_EQ(back.MinUnit, c.e.MinUnit);
        EXPECT_EQ(back.MinElev, c.e.MinElev);
        EXPECT_EQ(back.MaxUnit, c.e.MaxUnit);
        EXPECT_EQ(back.MaxElev, c.e.MaxElev);
    }
}

TEST(CategoryBlocks, AnElevationRangeWithAnUnknownUnitIsRefused)
{
    TMemoryStream s;
    // The variable is not used by name, but while it lives the binary stream is the current one.
    // That is why the error ends in "Input File Corrupted"; with a text file the place is given as
    // a line number.
    ItemStreamScope binary(s);
    // Byte 0 holds the lower unit, and byte 9, after one unit byte and one double, the upper unit.
    // The code 3 is the first one past the valid 0 to 2.
    for (size_t at : {size_t{0}, size_t{9}}) {
        auto bytes = EncodeClassElev({});
        bytes[at] = 3;
        try {
            DecodeClassElev(bytes.data(), "land category 4 \"Marsh\"");
            FAIL();
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(),
                         "Error reading \"ElevDat\": the unit code 3 is not 0 (HalfTide), 1 (SaltBound) or 2 "
                         "(Meters), in land category 4 \"Marsh\", Input File Corrupted");
        }
    }
}

TEST(CategoryBlocks, ElevationStatisticsAre16664BytesAtFixedOffsets)
{
    // The block is N in 8 bytes, eight records of 72 bytes up to 584, two doubles up to 600, eight
    // histograms of 500 four-byte counts up to 16600, and 64 zero bytes up to 16664. Values are
    // set in the first and last places of these parts, so a shifted part is noticed.
    TElevStats s;
    // Every byte of N is different, so a wrong byte order cannot pass the hex comparison below.
    s.N = 0x0102030405060708LL;
    s.Stats[0].Min = -1.5;
    s.Stats[0].Max = 2.5;
    s.Stats[0].SumX2 = 4.0;
    s.Stats[0].p95 = 0.25;
    s.Stats[3].Mean = 7.0;
    s.Stats[7].Sum_e2 = 9.0;
    s.Stats[7].p95 = -3.0;
    s.pLowerMin = 12.5;
    s.pHigherMax = 87.5;
    s.Histogram[0][0] = 1;
    s.Histogram[0][499] = -2;
    s.Histogram[5][17] = 123456;
    s.Histogram[7][499] = 77;
    s.Values[2] = {1.0f, 2.0f};  // working arrays never reach the file

    // The buffer is filled with a non-zero byte first. Whatever the encoder left unwritten would
    // show in the zero checks, the unused tail included.
    std::vector<uint8_t> b(ElevStatsBytes, 0xCC);
    EncodeElevStats(s, b.data());
    EXPECT_EQ(Hex(b.data(), 8), "0807060504030201");
    EXPECT_EQ(F64At(b, 8), -1.5);             // Stats[1].Min
    EXPECT_EQ(F64At(b, 16), 2.5);             // Stats[1].Max
    EXPECT_EQ(F64At(b, 32), 4.0);             // Stats[1].SumX2
    EXPECT_EQ(F64At(b, 72), 0.25);            // Stats[1].p95
    // The comments at the right count the records from 1, the array from 0: index 3 starts at 8 +
    // 3 * 72 = 224, and Mean lies 40 bytes into its record, at 264.
    EXPECT_EQ(F64At(b, 8 + 3 * 72 + 40), 7.0);  // Stats[4].Mean
    EXPECT_EQ(F64At(b, 8 + 7 * 72 + 32), 9.0);  // Stats[8].Sum_e2
    EXPECT_EQ(F64At(b, 576), -3.0);           // Stats[8].p95, the last of the 576 bytes
    EXPECT_EQ(F64At(b, 584), 12.5);
    EXPECT_EQ(F64At(b, 592), 87.5);
    EXPECT_EQ(I32At(b, 600), 1);
    EXPECT_EQ(I32At(b, 600 + 499 * 4), -2);
    EXPECT_EQ(I32At(b, 600 + (5 * 500 + 17) * 4), 123456);
    // The last count of the last histogram: 600 + (7 * 500 + 499) * 4 = 16596, which ends exactly
    // where the zero tail begins.
    EXPECT_EQ(I32At(b, 16596), 77);
    for (size_t k = 16600; k < 16664; ++k) EXPECT_EQ(b[k], 0) << k;
    // Everything not set is zero.
    size_t nonZero = 0;
    // The comparison adds 1 for each byte that is not zero. Together with the values checked
    // above, the total shows that nothing was written at an unexpected place.
    for (uint8_t x : b) nonZero += x != 0;
    // N 8; seven doubles with two bytes each; 12.5 two, 87.5 three; the counts
    // 1, -2, 123456 and 77 one, four, three and one.
    EXPECT_EQ(nonZero, 8u + 7 * 2 + 2 + 3 + 1 + 4 + 3 + 1);

    const TElevStats back = DecodeElevStats(b.data());
    EXPECT_EQ(back.N, s.N);
    EXPECT_EQ(back.Stats[7].p95, -3.0);
    EXPECT_EQ(back.Stats[3].Mean, 7.0);
    EXPECT_EQ(back.pHigherMax, 87.5);
    EXPECT_EQ(back.Histogram, s.Histogram);
    // The decoder leaves the working arrays empty, although Values[2] held two numbers when the
    // block was written.
    for (const auto& v : back.Values) EXPECT_TRUE(v.empty());
}

TEST(CategoryBlocks, SalinityStatisticsAre1872BytesAtFixedOffsets)
{
    // The block starts with four 32-bit counts, 16 bytes. Eight groups of four doubles follow, 32
    // bytes each, up to 272, then four histograms of 100 counts up to 272 + 1600 = 1872.
    TSalStats s;
    s.N = {1, 2, 3, -4};
    s.Min[0] = 0.5;
    s.Max[0] = 1.0;
    s.Sum[1] = 2.0;
    s.Sum_e2[2] = -0.5;
    s.Mean[3] = 1.5;
    s.Stdev[0] = 0.25;
    s.p05[1] = 3.0;
    s.p95[3] = 4.0;
    s.Histogram[0][0] = 5;
    s.Histogram[1][50] = 6;
    s.Histogram[3][99] = 7;

    std::vector<uint8_t> b(SalStatsBytes, 0xCC);
    EncodeSalStats(s, b.data());
    EXPECT_EQ(I32At(b, 0), 1);
    EXPECT_EQ(I32At(b, 12), -4);
    EXPECT_EQ(F64At(b, 16), 0.5);
    // The groups are stored one after the other, all four Min before all four Max, so Max[0] is at
    // 16 + 32 = 48 and not next to Min[0].
    EXPECT_EQ(F64At(b, 48), 1.0);
    EXPECT_EQ(F64At(b, 80 + 8), 2.0);
    EXPECT_EQ(F64At(b, 112 + 16), -0.5);
    EXPECT_EQ(F64At(b, 144 + 24), 1.5);
    EXPECT_EQ(F64At(b, 176), 0.25);
    EXPECT_EQ(F64At(b, 208 + 8), 3.0);
    EXPECT_EQ(F64At(b, 264), 4.0);
    EXPECT_EQ(I32At(b, 272), 5);
    // Histogram 1 begins after the 100 counts of histogram 0, so its count 50 is number 150 and
    // lies at 272 + 600 = 872.
    EXPECT_EQ(I32At(b, 272 + 4 * (100 + 50)), 6);
    EXPECT_EQ(I32At(b, 1868), 7);
    EXPECT_EQ(Hex(b.data(), 16), "010000000200000003000000fcffffff");

    const TSalStats back = DecodeSalStats(b.data());
    EXPECT_EQ(back.N, s.N);
    EXPECT_EQ(back.p95, s.p95);
    EXPECT_EQ(back.Sum_e2, s.Sum_e2);
    EXPECT_EQ(back.Histogram, s.Histogram);
}

// ---------------------------------------------------------------------------
// Unit names

TEST(Categories, UnitTextsAreReadLeniently)
{
    // The word is looked for anywhere in the text and in any case. HalfTide wins over SaltBound
    // even when it comes second, and text with neither word, such as "half tide" with its blank or
    // an empty text, means Meters.
    struct Case {
        const char* text;
        ElevUnit unit;
    };
    const Case cases[] = {
        {"HalfTide", ElevUnit::HalfTide},   {"halftide", ElevUnit::HalfTide},
        {"xxHALFTIDEyy", ElevUnit::HalfTide}, {"SaltBound halftide", ElevUnit::HalfTide},
        {"SaltBound", ElevUnit::SaltBound}, {" saltBOUND.", ElevUnit::SaltBound},
        {"Meters", ElevUnit::Meters},       {"", ElevUnit::Meters},
        {"half tide", ElevUnit::Meters},    {"feet", ElevUnit::Meters},
    };
    for (const Case& c : cases) EXPECT_EQ(ElevUnitFromText(c.text), c.unit) << c.text;
    // Writing is strict where reading is lenient: each unit has one spelling, and that spelling
    // reads back as the same unit.
    EXPECT_EQ(ElevUnitText(ElevUnit::HalfTide), "HalfTide");
    EXPECT_EQ(ElevUnitText(ElevUnit::SaltBound), "SaltBound");
    EXPECT_EQ(ElevUnitText(ElevUnit::Meters), "Meters");
}

// ---------------------------------------------------------------------------
// Stored forms

class StoredCategories : public ::testing::Test {
protected:
    // Runs `items` with a text writer as the current item stream and returns the bytes of the
    // file. The callback gets a null stream, since text items go through the writer set by the
    // scope and not through the pointer.
    std::string StoreText(const std::function<void(TStream*)>& items)
    {
        const std::string fn = dir.File("cats.txt");
        TextWriter w(fn);
        {
            // The inner block ends the scope before the writer is closed, so a closed writer is
            // never the current item stream.
            ItemStreamScope scope(w);
            items(nullptr);
        }
        // The file has to be closed before it is read back, or buffered text could still be
        // missing.
        w.Close();
        return test::ReadFileBytes(fn);
    }
    // Reads `text` as a text file with the reader given.
    void LoadText(const std::string& text, const std::function<void(TStream*)>& reader)
    {
        const std::string fn = dir.File("in.txt");
        test::WriteFileBytes(fn, text);
        TextReader r(fn);
        ItemStreamScope scope(r);
        reader(nullptr);
        // Reached when the reader did not throw. It catches a loader that stops early and leaves
        // items unread, which comparing the fields alone might not show.
        EXPECT_TRUE(r.AtEnd()) << "everything stored is read back";
    }
    // In binary form the stream is both the current one and passed to the callback, because the
    // stored blocks need the pointer as well.
    std::vector<uint8_t> StoreBinary(const std::function<void(TStream*)>& items)
    {
        TMemoryStream s;
        ItemStreamScope scope(s);
        items(&s);
        return s.Bytes();
    }
    void LoadBinary(const std::vector<uint8_t>& bytes, const std::function<void(TStream*)>& reader)
    {
        TMemoryStream s;
        s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        // Writing leaves the position at the end, so it is set back for the reader to start at the
        // first byte.
        s.SetPosition(0);
        ItemStreamScope scope(s);
        reader(&s);
        EXPECT_EQ(s.Position(), s.GetSize()) << "everything stored is read back";
    }
    // Splits at CRLF and expects the last line to end with one too. Empty lines are kept, but
    // nothing is added after the final CRLF, so entry k is line k + 1 of the file. The tests that
    // replace lines or check line numbers count on this.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // Undoes Lines: every entry gets its CRLF back, so a list that was not changed gives the same
    // bytes again.
    static std::string Join(const std::vector<std::string>& lines)
    {
        std::string s;
        for (const auto& l : lines) s += l + "\r\n";
        return s;
    }
    // GoogleTest builds a new fixture for every test, so tests do not share a directory. Within
    // one test, cats.txt and in.txt are written anew by each call.
    TempDir dir;
};

TEST_F(StoredCategories, OneCategoryInTextFormLineByLine)
{
    TCategories list;
    list.SetupQUELMDefault();
    const std::string text = StoreText([&](TStream* ts) { list.Cats[7].Store(ts, {}); });
    // Enumerations are stored as ordinals, but the two elevation units as words. Doubles have a
    // leading blank, 15 significant digits and a four-digit exponent. The item name
    // "InundRules[i]" is literal and is repeated for each rule. The elevation comes before its
    // unit here, while the binary block has the unit first.
    const std::string expected =
        "GISNumber:8\r\n"
        "TextName:Regularly-Flooded Marsh\r\n"
        "IsOpenWater:FALSE\r\n"
        "IsTidal:TRUE\r\n"
        "IsNonTidalWetland:FALSE\r\n"
        "IsDryland:FALSE\r\n"
        "IsDeveloped:FALSE\r\n"
        "Color:10921472\r\n"
        "AggCat:4\r\n"
        "UseIFMCollapse:FALSE\r\n"
        "UseRFMCollapse:TRUE\r\n"
        "UseWaveErosion:TRUE\r\n"
        "ErodeModel:0\r\n"
        "AccrModel:0\r\n"
        "InundateTo:10\r\n"
        "NInundRules:1\r\n"
        "InundRules[i]:8\r\n"
        "ErodeTo:16\r\n"
        "MinElev: 0.00000000000000E+0000\r\n"
        "MinUnit:Meters\r\n"
        "MaxElev: 1.20000000000000E+0000\r\n"
        "MaxUnit:HalfTide\r\n"
        "SalRules:FALSE\r\n"
        "HasSalStats:FALSE\r\n"
        "mab: 5.50000000000000E+0000\r\n"
        "Rsc: 3.50000000000000E-0001\r\n"
        "ECH4: 0.00000000000000E+0000\r\n"
        "CSeqNotes:" + list.Cats[7].CSeqNotes + "\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(StoredCategories, ACategoryWithoutRulesWritesNoRuleItem)
{
    TCategory c;
    const auto lines = Lines(StoreText([&](TStream* ts) { c.Store(ts, {}); }));
    // Stops the test before the fixed indices below could reach past the end of a shorter result.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[15], "NInundRules:0");
    EXPECT_EQ(lines[16], "ErodeTo:-99");
    // With a count of 0 the next line is already ErodeTo. No placeholder stands for the missing
    // rule, so a reader must go by the count.
    for (const auto& l : lines) EXPECT_EQ(l.find("InundRules[i]"), std::string::npos);
}

TEST_F(StoredCategories, TheListInTextFormFramesItsCategories)
{
    TCategories list;
    list.SetupCADefault();
    const auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
    EXPECT_EQ(lines.front(), "NCats:28");
    EXPECT_EQ(lines[1], "GISNumber:101");
    // The five role indices come after all categories, where the loader can check them against a
    // list whose length it knows. With the count line and the categories they make 1 + 756 + 21 +
    // 5 = 783 lines.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"DevDryLand:0", "UndDryLand:1", "FloodDevDryLand:27", "OpenOcean:26",
                                              "EstuarineWater:25"}));
    // 27 items per category plus one per rule; the California set has 21 rules.
    EXPECT_EQ(lines.size(), 1u + 28 * 27 + 21 + 5);
}

TEST_F(StoredCategories, OneCategoryInBinaryFormByteByByte)
{
    TCategory c;  // blank, then a few fields that show their bytes
    c.InundRules = {3, 99};
    c.ElevDat = {ElevUnit::HalfTide, -1.0, ElevUnit::SaltBound, 1.0};
    c.mab = 1.0;
    c.CSeqNotes = "A";
    // Statistics are said to exist, but for 0 areas, so the range is followed directly by the
    // SalRules flag.
    const auto bytes = StoreBinary([&](TStream* ts) { c.Store(ts, {true, 0}); });
    // Strings have a four-byte count of characters and then two bytes for each, so "Blank" takes 4
    // + 10 bytes. Flags take one byte, enumerations and indices four. The rules follow their count
    // without any names between them.
    const std::string expected =
        "9dffffff"                          // GISNumber -99
        "05000000" "42006c0061006e006b00"   // "Blank"
        "0000000000"                        // five class flags
        "ffffff00"                          // Color
        "07000000"                          // AggCat AggBlank
        "000000"                            // collapse and wave flags
        "04000000" "08000000"               // ErodeModel ENone, AccrModel AccrNone
        "9dffffff"                          // InundateTo
        "02000000" "03000000" "63000000"    // two rules
        "9dffffff"                          // ErodeTo
        "00000000000000f0bf01000000000000f03f"  // elevation range
        "00" "00"                           // SalRules, HasSalStats
        "000000000000f03f" "0000000000000000" "0000000000000000"  // mab, Rsc, ECH4
        "01000000" "4100";                  // CSeqNotes
    EXPECT_EQ(Hex(bytes), expected);
}

TEST_F(StoredCategories, BinaryFormCarriesStatisticsAfterTheRange)
{
    TCategory c;
    c.ElevationStats.resize(2);
    c.ElevationStats[0].N = 5;
    c.ElevationStats[1].Histogram[7][499] = 9;
    c.HasSalStats = true;
    c.SalinityStats.N[0] = 11;
    const auto bytes = StoreBinary([&](TStream* ts) { c.Store(ts, {true, 2}); });
    // Up to the range: 4 + 14 + 5 + 4 + 4 + 3 + 4 + 4 + 4 + 4 + 4 = 54 bytes, range 18.
    const size_t stats = 54 + 18;
    // The terms after the records are the SalRules and HasSalStats flags, the salinity block,
    // three carbon doubles and the four-byte length of an empty note. Together this gives 35302
    // bytes.
    ASSERT_EQ(bytes.size(), stats + 2 * 16664 + 1 + 1 + 1872 + 24 + 4);
    EXPECT_EQ(I64At(bytes, stats), 5);
    EXPECT_EQ(I32At(bytes, stats + 16664 + 16596), 9);
    EXPECT_EQ(bytes[stats + 2 * 16664], 0);      // SalRules
    EXPECT_EQ(bytes[stats + 2 * 16664 + 1], 1);  // HasSalStats
    // The salinity block starts right after the two flags, and its first count is N[0].
    EXPECT_EQ(I32At(bytes, stats + 2 * 16664 + 2), 11);

    // Without stored statistics the records are left out; in text form the
    // salinity block is left out too.
    EXPECT_EQ(StoreBinary([&](TStream* ts) { c.Store(ts, {false, 2}); }).size(), stats + 2 + 1872 + 28);
    // The text form stays at its 27 items for a category without rules, even though two areas are
    // announced.
    const auto lines = Lines(StoreText([&](TStream* ts) { c.Store(ts, {true, 2}); }));
    EXPECT_EQ(lines.size(), 27u);
    // The flag keeps its value although no block follows it, and the carbon items come next. A
    // reader of text must not expect salinity statistics after TRUE.
    EXPECT_EQ(lines[22], "HasSalStats:TRUE");
    EXPECT_EQ(lines[23], "mab: 0.00000000000000E+0000");
}

TEST_F(StoredCategories, StatisticsRecordsAreWrittenExactlyAsManyAsAnnounced)
{
    TCategories list;
    list.SetupQUELMDefault();
    // Category 0 holds fewer records than the three announced, category 1 more, and the others
    // none. The binary form does not store a count for each category, so a deviating number of
    // records would shift everything behind it.
    list.Cats[0].ElevationStats.resize(1);
    list.Cats[0].ElevationStats[0].N = 4;
    list.Cats[1].ElevationStats.resize(5);
    ElevStatsState stats{true, 3};
    const auto bytes = StoreBinary([&](TStream* ts) { list.Store(ts, stats); });
    TCategories back;
    // The reader learns the number of records from the state passed in, so it must be the one used
    // for storing. The state is also an output: a text file resets it, a binary file leaves it as
    // it was.
    LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts, stats); });
    EXPECT_TRUE(stats.Init_ElevStats);
    EXPECT_EQ(stats.NElevStats, 3);
    // Missing records were filled with blank ones and surplus ones dropped, so category 1 comes
    // back with three of its five.
    for (const TCategory& c : back.Cats) EXPECT_EQ(c.ElevationStats.size(), 3u) << c.TextName;
    EXPECT_EQ(back.Cats[0].ElevationStats[0].N, 4);
    EXPECT_EQ(back.Cats[0].ElevationStats[1].N, 0);
}

// Every field of two categories, with or without the binary-only blocks.
void ExpectSameCategory(const TCategory& a, const TCategory& b, bool binaryBlocks)
{
    // The name is added to every failure below, which tells the categories apart when the helper
    // runs in a loop.
    SCOPED_TRACE(a.TextName);
    EXPECT_EQ(a.GISNumber, b.GISNumber);
    EXPECT_EQ(a.TextName, b.TextName);
    EXPECT_EQ(a.IsOpenWater, b.IsOpenWater);
    EXPECT_EQ(a.IsTidal, b.IsTidal);
    EXPECT_EQ(a.IsNonTidalWetland, b.IsNonTidalWetland);
    EXPECT_EQ(a.IsDryland, b.IsDryland);
    EXPECT_EQ(a.IsDeveloped, b.IsDeveloped);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.AggCat, b.AggCat);
    EXPECT_EQ(a.UseIFMCollapse, b.UseIFMCollapse);
    EXPECT_EQ(a.UseRFMCollapse, b.UseRFMCollapse);
    EXPECT_EQ(a.UseWaveErosion, b.UseWaveErosion);
    EXPECT_EQ(a.ErodeModel, b.ErodeModel);
    EXPECT_EQ(a.AccrModel, b.AccrModel);
    EXPECT_EQ(a.InundateTo, b.InundateTo);
    EXPECT_EQ(a.InundRules, b.InundRules);
    EXPECT_EQ(a.ErodeTo, b.ErodeTo);
    EXPECT_EQ(a.ElevDat.MinUnit, b.ElevDat.MinUnit);
    EXPECT_EQ(a.ElevDat.MinElev, b.ElevDat.MinElev);
    EXPECT_EQ(a.ElevDat.MaxUnit, b.ElevDat.MaxUnit);
    EXPECT_EQ(a.ElevDat.MaxElev, b.ElevDat.MaxElev);
    EXPECT_EQ(a.SalRules, b.SalRules);
    // Both pointers must be set or both null before they are dereferenced. A failed ASSERT leaves
    // this helper, not the test that called it.
    ASSERT_EQ(a.SalinityRules != nullptr, b.SalinityRules != nullptr);
    if (a.SalinityRules) {
        // The rules are compared by content, since a loaded category owns a list of its own at
        // another address.
        EXPECT_EQ(*a.SalinityRules, *b.SalinityRules);
    }
    EXPECT_EQ(a.HasSalStats, b.HasSalStats);
    EXPECT_EQ(a.mab, b.mab);
    EXPECT_EQ(a.Rsc, b.Rsc);
    EXPECT_EQ(a.ECH4, b.ECH4);
    EXPECT_EQ(a.CSeqNotes, b.CSeqNotes);
    // Text files do not carry these blocks, so callers pass false for them. Comparing the encoded
    // bytes covers all stored numbers at once and leaves out the working arrays, which are not
    // stored.
    if (binaryBlocks) {
        ASSERT_EQ(a.ElevationStats.size(), b.ElevationStats.size());
        for (size_t k = 0; k < a.ElevationStats.size(); ++k) {
            std::vector<uint8_t> ea(ElevStatsBytes), eb(ElevStatsBytes);
            EncodeElevStats(a.ElevationStats[k], ea.data());
            EncodeElevStats(b.ElevationStats[k], eb.data());
            EXPECT_EQ(ea, eb) << k;
        }
        std::vector<uint8_t> sa(SalStatsBytes), sb(SalStatsBytes);
        EncodeSalStats(a.SalinityStats, sa.data());
        EncodeSalStats(b.SalinityStats, sb.data());
        EXPECT_EQ(sa, sb);
    }
}

// The roles belong to the list and not to a category, so they need their own comparison beside
// ExpectSameCategory.
void ExpectSameRoles(const TCategories& a, const TCategories& b)
{
    EXPECT_EQ(a.DevDryLand, b.DevDryLand);
    EXPECT_EQ(a.UndDryLand, b.UndDryLand);
    EXPECT_EQ(a.FloodDevDryLand, b.FloodDevDryLand);
    EXPECT_EQ(a.OpenOcean, b.OpenOcean);
    EXPECT_EQ(a.EstuarineWater, b.EstuarineWater);
}

// A set with everything a file can carry: statistics, own salinity rules,
// salinity statistics, unusual values.
void Decorate(TCategories& list, int32_t nStats)
{
    for (size_t k = 0; k < list.Cats.size(); ++k) {
        TCategory& c = list.Cats[k];
        c.ElevationStats.resize(static_cast<size_t>(nStats));
        for (int32_t a = 0; a < nStats; ++a) {
            // The values depend on both category and area, so swapped records are noticed. For
            // category 5 and area 2, N is 502 and Histogram[5][5] is 7.
            TElevStats& s = c.ElevationStats[static_cast<size_t>(a)];
            s.N = static_cast<int64_t>(k * 100 + a);
            s.Stats[a % 8].Mean = 1.0 / 3.0 + static_cast<double>(k);
            s.pLowerMin = 0.1 * a;
            s.Histogram[7 - a % 8][k % 500] = static_cast<int32_t>(k) + a;
        }
        // A seventh has no finite binary or decimal form. The binary form must return it bit for
        // bit, while the text form rounds it.
        c.mab += 1.0 / 7.0;  // needs more than 15 digits
    }
    TCategory& c = list.Cats[3];
    c.SalRules = true;
    c.SalinityRules = std::make_unique<TSalinityRules>();
    TSalinityRule own;
    own.FromCat = 2;
    own.ToCat = 5;
    own.SalinityLevel = 12.5;
    own.GreaterThan = false;
    own.SalinityTide = 1;
    own.Descript = "own rule";
    // One rule has its fields set explicitly and the other is a default one, so a list of more
    // than one entry is tested along with the default values.
    c.SalinityRules->Rules = {own, TSalinityRule()};
    c.HasSalStats = true;
    c.SalinityStats.N = {4, 3, 2, 1};
    c.SalinityStats.Mean[1] = 12.25;
    c.SalinityStats.Histogram[2][40] = 17;
    list.Cats[5].InundRules.push_back(99);  // an unknown rule is kept
    // The lowest raster code the loader accepts; -32769 is refused in the checks further down.
    list.Cats[6].GISNumber = -32768;
    // All four bytes are set and different, so a colour cut to three bytes or stored in another
    // order would not survive.
    list.Cats[7].Color = 0x12345678;
}

TEST_F(StoredCategories, BothSetsRoundTripInBinaryFormWithEveryBlock)
{
    for (bool ca : {false, true}) {
        SCOPED_TRACE(ca ? "California" : "classic");
        TCategories list;
        ca ? list.SetupCADefault() : list.SetupQUELMDefault();
        Decorate(list, 3);
        ElevStatsState stats{true, 3};
        const auto bytes = StoreBinary([&](TStream* ts) { list.Store(ts, stats); });
        TCategories back;
        // The same state that was used for storing goes into Load, as the stream itself does not
        // say how many records to expect.
        LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts, stats); });
        EXPECT_TRUE(stats.Init_ElevStats);
        EXPECT_EQ(stats.NElevStats, 3);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(back.NCats(), list.NCats());
        for (int32_t k = 0; k < list.NCats(); ++k) ExpectSameCategory(list.Cats[k], back.Cats[k], true);
        ExpectSameRoles(list, back);
        // The kind of set is recognised from what was loaded; the new list was not told which set
        // it would receive.
        EXPECT_EQ(back.AreCalifornia(), ca);
        // Stored again, the bytes are the same.
        EXPECT_EQ(StoreBinary([&](TStream* ts) { back.Store(ts, stats); }), bytes);
    }
}

TEST_F(StoredCategories, BothSetsRoundTripInTextFormExceptTheBinaryOnlyBlocks)
{
    for (bool ca : {false, true}) {
        SCOPED_TRACE(ca ? "California" : "classic");
        TCategories list;
        ca ? list.SetupCADefault() : list.SetupQUELMDefault();
        Decorate(list, 2);
        ElevStatsState stats{true, 2};
        const std::string text = StoreText([&](TStream* ts) { list.Store(ts, stats); });
        TCategories back;
        LoadText(text, [&](TStream* ts) { back.Load(VersionNum, ts, stats); });
        // The statistics cannot come from a text file: they count as not computed.
        EXPECT_FALSE(stats.Init_ElevStats);
        EXPECT_EQ(stats.NElevStats, 0);
        ASSERT_EQ(back.NCats(), list.NCats());
        for (int32_t k = 0; k < list.NCats(); ++k) {
            TCategory& orig = list.Cats[k];
            // The text form keeps 15 significant digits.
            EXPECT_NEAR(back.Cats[k].mab, orig.mab, 1e-14 * std::fabs(orig.mab));
            // Rounding to 15 digits changes a value by at most 5e-15 of its size, within the
            // tolerance above. The original then takes the rounded value, because
            // ExpectSameCategory compares exactly. The text was stored before this, so the
            // comparison at the end still uses the unchanged one.
            orig.mab = back.Cats[k].mab;
            ExpectSameCategory(orig, back.Cats[k], false);
            EXPECT_TRUE(back.Cats[k].ElevationStats.empty());
            // Category 3 had salinity statistics when it was stored. They come back as zeros, as
            // the text form leaves the block out.
            EXPECT_EQ(back.Cats[k].SalinityStats.N, (std::array<int32_t, 4>{0, 0, 0, 0}));
            EXPECT_EQ(back.Cats[k].SalinityStats.Histogram[2][40], 0);
        }
        ExpectSameRoles(list, back);
        // The flag does survive the text form, so after such a load it can be true while the
        // statistics are all zero.
        EXPECT_TRUE(back.Cats[3].HasSalStats);
        EXPECT_EQ(back.Cats[5].InundRules.back(), 99);
        // Stored again in text form, the file is the same.
        EXPECT_EQ(StoreText([&](TStream* ts) { back.Store(ts, {}); }), text);
    }
}

TEST_F(StoredCategories, OwnSalinityRulesMustNameCategoriesOfTheList)
{
    TCategories list;
    list.SetupQUELMDefault();
    list.Cats[3].SalRules = true;
    list.Cats[3].SalinityRules = std::make_unique<TSalinityRules>();
    list.Cats[3].SalinityRules->Rules.resize(1);
    // A list of 24 ends at index 23, so 24 is the first category a rule may not name.
    list.Cats[3].SalinityRules->Rules[0].FromCat = 24;
    EXPECT_EQ(list.RunProblems(), (std::vector<std::string>{
                                      "Land category 3 \"Cypress Swamp\": Salinity rule 1: FromCat 24 is not one of "
                                      "the 24 land categories"}));
    // Storing does not check the rules, so the faulty list can be written. The same problem text
    // that RunProblems gives then appears when the file is loaded.
    const std::string text = StoreText([&](TStream* ts) { list.Store(ts, {}); });
    TCategories back;
    ElevStatsState stats;
    try {
        // Category 3 starts on line 97; its rule list is read from lines 121 to 127.
        LoadText(text, [&](TStream* ts) { back.Load(VersionNum, ts, stats); });
        FAIL() << "loaded";
    } catch (const QuelmError& e) {
        // The rules are checked once the whole list of them has been read, so the line given is
        // the last one of the rule list and not the line with FromCat.
        EXPECT_STREQ(e.what(),
                     "Error reading \"SalRules\": Salinity rule 1: FromCat 24 is not one of the 24 land categories, "
                     "in land category 3 \"Cypress Swamp\", Line 127");
    }
    // A category that says it has its own rules but holds none stores an empty list.
    list.Cats[3].SalinityRules.reset();
    const auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
    EXPECT_EQ(lines[119], "SalRules:TRUE");
    EXPECT_EQ(lines[120], "NRules:0");
    EXPECT_EQ(lines[121], "HasSalStats:FALSE");
}

TEST_F(StoredCategories, LoadingGivesANewBlankCategory)
{
    TCategories list;
    list.SetupQUELMDefault();
    // The blank category is not part of the stored list, so this edit can neither reach the file
    // nor outlive the load.
    list.BlankCat.TextName = "edited";
    const auto bytes = StoreBinary([&](TStream* ts) { list.Store(ts, {}); });
    ElevStatsState stats;
    // The list is loaded over itself. It must still hold 24 categories afterwards, as loading
    // replaces the contents and does not append to them.
    LoadBinary(bytes, [&](TStream* ts) { list.Load(VersionNum, ts, stats); });
    EXPECT_EQ(list.BlankCat.TextName, "Blank");
    EXPECT_EQ(list.NCats(), 24);
}

// ---------------------------------------------------------------------------
// Versions

TEST_F(StoredCategories, CarbonItemsAreReadAbove6975AndDefaultedUpToIt)
{
    // The limit itself belongs to the old side: a file of 6.975 has no carbon items, one of 6.98
    // has them. The version is passed to Load and decides both whether the items are read and
    // whether defaults are set.
    struct Case {
        double version;
        bool itemsInFile;
        bool defaults;  // the set's defaults, else the values in the file
    };
    const Case cases[] = {
        {6.97, false, true},
        {6.975, false, true},
        {6.98, true, false},
        {VersionNum, true, false},
    };
    for (bool ca : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.version) + (ca ? " California" : " classic"));
            TCategories list;
            ca ? list.SetupCADefault() : list.SetupQUELMDefault();
            // These values differ from the defaults checked below, so each result shows where it
            // came from.
            for (TCategory& cat : list.Cats) {
                cat.mab = 42;
                cat.Rsc = 43;
                cat.ECH4 = 44;
                cat.CSeqNotes = "from the file";
            }
            auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
            if (!c.itemsInFile) {
                // rfind with position 0 matches the start of the line only, so a note that
                // contains "mab:" would not be removed by mistake. Deleting the four items gives a
                // file as the old versions had it.
                std::erase_if(lines, [](const std::string& l) {
                    return l.rfind("mab:", 0) == 0 || l.rfind("Rsc:", 0) == 0 || l.rfind("ECH4:", 0) == 0 ||
                           l.rfind("CSeqNotes:", 0) == 0;
                });
            }
            TCategories back;
            ElevStatsState stats;
            LoadText(Join(lines), [&](TStream* ts) { back.Load(c.version, ts, stats); });
            ASSERT_EQ(back.NCats(), ca ? 28 : 24);
            if (c.defaults) {
                // Index 1 is undeveloped dry land in both sets; index 9 differs.
                EXPECT_EQ(back.Cats[1].mab, 1.6);
                EXPECT_EQ(back.Cats[1].Rsc, 0.09);
                EXPECT_EQ(back.Cats[1].ECH4, 0);
                // The expected values differ between the sets, so this also shows that the loader
                // recognised the set before it chose the defaults.
                EXPECT_EQ(back.Cats[9].mab, ca ? 1.6 : 0);
                EXPECT_EQ(back.Cats[9].ECH4, ca ? 0.1937 : 0);
                // An empty note shows that the defaults replace the notes as well as the three
                // numbers.
                EXPECT_EQ(back.Cats[0].CSeqNotes, "");
            } else {
                for (const TCategory& cat : back.Cats) {
                    EXPECT_EQ(cat.mab, 42);
                    EXPECT_EQ(cat.Rsc, 43);
                    EXPECT_EQ(cat.ECH4, 44);
                    EXPECT_EQ(cat.CSeqNotes, "from the file");
                }
            }
        }
    }
}

TEST_F(StoredCategories, AFileOf6975WithCarbonItemsDoesNotReadThem)
{
    TCategories list;
    list.SetupQUELMDefault();
    const std::string text = StoreText([&](TStream* ts) { list.Store(ts, {}); });
    TCategories back;
    ElevStatsState stats;
    // The recorder must exist before the load, because the name mismatch is shown as a message and
    // not thrown.
    test::MessageRecorder messages;
    try {
        LoadText(text, [&](TStream* ts) { back.Load(6.975, ts, stats); });
        FAIL();
    } catch (const QuelmError& e) {
        // After category 0 the reader expects the next category's GIS number.
        EXPECT_STREQ(e.what(), "Integer Conversion Error, Line 32");
    }
    // A wrong name alone does not stop the reader: it shows the message and goes on to the value.
    // The load ends when the value, written as a decimal number, cannot be read as an integer.
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text,
              "Text Read Name Mismatch, Line 32 Expecting Variable \"GISNumber\"; read variable \"mab\"");
}

TEST_F(StoredCategories, OldFileWithAShortListGetsTheDefaultsOfWhatItHas)
{
    TCategories list;
    list.SetupQUELMDefault();
    list.Cats.resize(5);
    // The classic roles reach past index 4, and the loader refuses roles outside the list. Index 0
    // is valid in any list that is not empty.
    list.DevDryLand = list.UndDryLand = list.FloodDevDryLand = list.OpenOcean = list.EstuarineWater = 0;
    for (TCategory& c : list.Cats) {
        c.mab = 42;
        c.InundateTo = c.ErodeTo = -99;  // the cut list holds none of their targets
    }
    auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
    std::erase_if(lines, [](const std::string& l) {
        return l.rfind("mab:", 0) == 0 || l.rfind("Rsc:", 0) == 0 || l.rfind("ECH4:", 0) == 0 ||
               l.rfind("CSeqNotes:", 0) == 0;
    });
    TCategories back;
    ElevStatsState stats;
    // The defaults are set by index. With five categories, the loader has to stop at the end of
    // the list and not go through the whole classic set.
    ASSERT_NO_THROW(LoadText(Join(lines), [&](TStream* ts) { back.Load(6.97, ts, stats); }));
    ASSERT_EQ(back.NCats(), 5);
    // Categories 1 and 4, the last one left, have the defaults of the classic set and not the 42
    // given above.
    EXPECT_EQ(back.Cats[1].mab, 1.6);
    EXPECT_EQ(back.Cats[4].mab, 5.5);
}

// ---------------------------------------------------------------------------
// Checks of loaded files

struct BadLine {
    size_t line;               // 1-based line of the file replaced
    const char* expectedItem;  // the line must hold this item before the change
    const char* replacement;
    const char* message;       // followed by ", Line <line>"
};

TEST_F(StoredCategories, IndicesAndOrdinalsOfATextFileAreCheckedWithTheItemNamed)
{
    // Classic set: line 1 "NCats"; category 0 (7 rules) on lines 2-35; category
    // 1 (5 rules) on lines 36-67; the role indices on the last five lines.
    TCategories list;
    list.SetupQUELMDefault();
    const auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
    const size_t last = lines.size();
    const std::string ddl = ", in land category 0 \"Developed Dry Land\"";
    const std::string notInList = " is not a category of this list (0 to 23, or -99 for none)";
    const std::vector<BadLine> cases = {
        {1, "NCats:", "NCats:-1", "Error reading \"NCats\": the count -1 is negative"},
        {1, "NCats:", "NCats:32", "Error reading \"NCats\": 32 categories are more than a list can hold (31)"},
        {2, "GISNumber:", "GISNumber:32768",
         "Error reading \"GISNumber\": 32768 is outside the raster codes -32768 to 32767, in land category 0"},
        {36, "GISNumber:", "GISNumber:-32769",
         "Error reading \"GISNumber\": -32769 is outside the raster codes -32768 to 32767, in land category 1"},
        {10, "AggCat:", "AggCat:8", "Error reading \"AggCat\": 8 is not an aggregation class (0 to 7)"},
        {10, "AggCat:", "AggCat:-1", "Error reading \"AggCat\": -1 is not an aggregation class (0 to 7)"},
        {14, "ErodeModel:", "ErodeModel:5", "Error reading \"ErodeModel\": 5 is not an erosion model (0 to 4)"},
        {15, "AccrModel:", "AccrModel:9", "Error reading \"AccrModel\": 9 is not an accretion model (0 to 8)"},
        {16, "InundateTo:", "InundateTo:24", "Error reading \"InundateTo\": 24"},
        {16, "InundateTo:", "InundateTo:-1", "Error reading \"InundateTo\": -1"},
        {17, "NInundRules:", "NInundRules:-1", "Error reading \"NInundRules\": the count -1 is negative"},
        {25, "ErodeTo:", "ErodeTo:30", "Error reading \"ErodeTo\": 30"},
        {50, "InundateTo:", "InundateTo:-98", "Error reading \"InundateTo\": -98"},
        {last - 4, "DevDryLand:", "DevDryLand:24", "Error reading \"DevDryLand\": 24"},
        {last, "EstuarineWater:", "EstuarineWater:-2", "Error reading \"EstuarineWater\": -2"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.replacement);
        auto changed = lines;
        // Makes sure that the line holds the item the case is about. If the stored form changes,
        // the test stops here and does not break some other item.
        ASSERT_EQ(changed[c.line - 1].rfind(c.expectedItem, 0), 0u) << changed[c.line - 1];
        changed[c.line - 1] = c.replacement;
        TCategories target;
        // The target starts as the other set, so that any part of the classic file left in it
        // after the failed load can be seen.
        target.SetupCADefault();
        ElevStatsState stats;
        try {
            LoadText(Join(changed), [&](TStream* ts) { target.Load(VersionNum, ts, stats); });
            FAIL() << "loaded";
        } catch (const QuelmError& e) {
            std::string expected = c.message;
            const std::string item = c.expectedItem;
            if (item == "InundateTo:" || item == "ErodeTo:" || item == "DevDryLand:" || item == "EstuarineWater:")
                expected += notInList;
            if (c.line >= 3 && c.line <= 35) expected += ddl;
            if (c.line == 50) expected += ", in land category 1 \"Undeveloped Dry Land\"";
            expected += ", Line " + std::to_string(c.line);
            EXPECT_EQ(e.what(), expected);
        }
        // A failed load leaves the list as it was.
        EXPECT_EQ(target.NCats(), 28);
        EXPECT_TRUE(target.AreCalifornia());
    }
}

TEST_F(StoredCategories, RolesMayBeNoneAndUnknownRulesAndUnitTextsLoad)
{
    TCategories list;
    list.SetupQUELMDefault();
    auto lines = Lines(StoreText([&](TStream* ts) { list.Store(ts, {}); }));
    ASSERT_EQ(lines[17], "InundRules[i]:1");
    lines[17] = "InundRules[i]:0";
    lines[18] = "InundRules[i]:22";
    ASSERT_EQ(lines[26], "MinUnit:SaltBound");
    lines[26] = "MinUnit:saltbound (salt elevation)";
    ASSERT_EQ(lines[28], "MaxUnit:Meters");
    // An empty unit is not an error and reads as Meters.
    lines[28] = "MaxUnit:";
    // The roles are the last five lines, and FloodDevDryLand is the third from the end. With -99
    // the list has no such category.
    lines[lines.size() - 3] = "FloodDevDryLand:-99";
    TCategories back;
    ElevStatsState stats;
    LoadText(Join(lines), [&](TStream* ts) { back.Load(VersionNum, ts, stats); });
    // The replaced rules 0 and 22 are loaded unchanged and in place. Unlike a category index, a
    // rule number is not checked when a file is loaded.
    EXPECT_EQ(back.Cats[0].InundRules, (std::vector<int32_t>{0, 22, 3, 4, 5, 6, 7}));
    EXPECT_EQ(back.Cats[0].ElevDat.MinUnit, ElevUnit::SaltBound);
    EXPECT_EQ(back.Cats[0].ElevDat.MaxUnit, ElevUnit::Meters);
    EXPECT_EQ(back.FloodDevDryLand, -99);
}

TEST_F(StoredCategories, BinaryFaultsAreRefusedBeforeAnythingIsSized)
{
    TCategories list;
    list.SetupQUELMDefault();
    const auto good = StoreBinary([&](TStream* ts) { list.Store(ts, {}); });
    // Category 0 starts at byte 4: GISNumber 4, TextName 4 + 2 * 18, flags 5,
    // Color 4, AggCat 4, flags 3, models 8, InundateTo 4, then NInundRules.
    const size_t nRulesAt = 4 + 4 + 40 + 5 + 4 + 4 + 3 + 8 + 4;
    // The offset comes to 76, and category 0 has seven rules there. This and the check of the unit
    // byte below prove the offsets before any byte is changed.
    ASSERT_EQ(I32At(good, nRulesAt), 7);
    const size_t rangeAt = nRulesAt + 4 + 7 * 4 + 4;
    ASSERT_EQ(good[rangeAt], 1);  // SaltBound
    // `bytes` replaces what the valid file has from `at` on. `stats` is what the caller tells Load
    // about the stored elevation statistics.
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
        ElevStatsState stats;
        std::string message;
    };
    const std::string ddl = ", in land category 0 \"Developed Dry Land\", Input File Corrupted";
    const std::string unit = " is not 0 (HalfTide), 1 (SaltBound) or 2 (Meters)";
    // The counts must be checked against a limit or the bytes left before memory is reserved for
    // them. The last two cases write the true count of 24 (0x18) back, so the file stays valid and
    // only the announced statistics are wrong.
    const Case cases[] = {
        {0, {0x00, 0xCA, 0x9A, 0x3B}, {},  // a billion categories
         "Error reading \"NCats\": 1000000000 categories are more than a list can hold (31), Input File "
         "Corrupted"},
        {nRulesAt, {0xFF, 0xFF, 0xFF, 0x7F}, {},
         "Error reading \"NInundRules\": the count 2147483647 is more than the file holds" + ddl},
        {rangeAt, {0x07}, {}, "Error reading \"ElevDat\": the unit code 7" + unit + ddl},
        {rangeAt + 9, {0xFF}, {}, "Error reading \"ElevDat\": the unit code 255" + unit + ddl},
        // The file says statistics exist for 100000 areas: 1.6 GB per category.
        {0, {0x18, 0x00, 0x00, 0x00}, {true, 100000},
         "Error reading \"NElevStats\": the count 100000 is more than the file holds" + ddl},
        {0, {0x18, 0x00, 0x00, 0x00}, {true, -1}, "Error reading \"NElevStats\": the count -1 is negative" + ddl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto bytes = good;
        // The bytes are overwritten in place, so the length of the file and all later offsets stay
        // the same.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        TMemoryStream s;
        s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        ItemStreamScope scope(s);
        TCategories back;
        ElevStatsState stats = c.stats;
        try {
            back.Load(VersionNum, &s, stats);
            FAIL() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The list was empty before and must be empty still, even where the fault came after
        // several items of category 0 had been read.
        EXPECT_EQ(back.NCats(), 0);
    }
}

TEST_F(StoredCategories, ATruncatedBinaryListFailsWithoutReadingPastTheEnd)
{
    TCategories list;
    list.SetupCADefault();
    auto bytes = StoreBinary([&](TStream* ts) { list.Store(ts, {}); });
    // The cuts fall inside the four-byte count, early in the categories, halfway, and one byte
    // before the end, inside the last role index.
    for (size_t keep : {size_t{3}, size_t{100}, bytes.size() / 2, bytes.size() - 1}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        TMemoryStream s;
        s.Write(cut.data(), static_cast<int64_t>(cut.size()));
        s.SetPosition(0);
        ItemStreamScope scope(s);
        TCategories back;
        ElevStatsState stats;
        EXPECT_THROW(back.Load(VersionNum, &s, stats), QuelmError) << keep;
        // The position may reach the end of the shortened data but not pass it, even when the item
        // being read is longer than what is left.
        EXPECT_LE(s.Position(), static_cast<int64_t>(keep));
    }
}

// ---------------------------------------------------------------------------
// The check before a run

TEST(CategoriesRunCheck, BuiltInSetsPass)
{
    TCategories list;
    list.SetupQUELMDefault();
    EXPECT_TRUE(list.RunProblems().empty());
    // CheckForRun throws what RunProblems lists, so an empty list of problems and no exception
    // belong together.
    EXPECT_NO_THROW(list.CheckForRun());
    list.SetupCADefault();
    EXPECT_TRUE(list.RunProblems().empty());
}

TEST(CategoriesRunCheck, TargetsOutsideTheListAreReported)
{
    // A classic list cut to 20 categories: rule 3 (to 22), rule 7 (to 21) and
    // rule 11 (to 19, within the list) of the first categories.
    TCategories list;
    list.SetupQUELMDefault();
    list.Cats.resize(20);
    // These two roles are moved to categories that are still in the list, while FloodDevDryLand
    // keeps pointing past index 19. Exactly one role is therefore reported.
    list.OpenOcean = 18;
    list.EstuarineWater = 16;
    list.FloodDevDryLand = 22;
    // The order is fixed: first the roles of the list, then the categories by index, each with its
    // rules. A category whose rules all stay inside the list does not appear.
    const std::vector<std::string> expected = {
        "Land categories: \"FloodDevDryLand\" names category 22, the list does not hold (it has 20 categories)",
        "Land category 0 \"Developed Dry Land\": inundation rule 3 converts to category 22, the list does not hold "
        "(it has 20 categories)",
        "Land category 0 \"Developed Dry Land\": inundation rule 7 converts to category 21, the list does not hold "
        "(it has 20 categories)",
        "Land category 1 \"Undeveloped Dry Land\": inundation rule 7 converts to category 21, the list does not "
        "hold (it has 20 categories)",
        "Land category 2 \"Swamp\": inundation rule 7 converts to category 21, the list does not hold (it has 20 "
        "categories)",
        "Land category 3 \"Cypress Swamp\": inundation rule 13 converts to category 23, the list does not hold (it "
        "has 20 categories)",
    };
    EXPECT_EQ(list.RunProblems(), expected);
    try {
        list.CheckForRun();
        FAIL();
    } catch (const QuelmError& e) {
        // The exception gathers all problems, one per line below a heading, so a user can correct
        // them in one go.
        std::string text = "The land categories cannot be used for a run:";
        for (const auto& p : expected) text += "\n" + p;
        EXPECT_EQ(e.what(), text);
    }
}

TEST(CategoriesRunCheck, CaliforniaRulesOnAClassicListAndEditedTargets)
{
    TCategories list;
    list.SetupQUELMDefault();
    // Of these five rules just 14 is reported. The others have targets within the 24 categories
    // or, like 99, are unknown and passed over.
    list.Cats[4].InundRules = {14, 18, 1, 0, 99};  // 14 targets 27; 18 targets and bounds 14
    list.Cats[5].InundateTo = 24;
    // Of the negative values only -99 means no target, so -5 is reported, although GetCat would
    // answer it with the blank category.
    list.Cats[5].ErodeTo = -5;
    const std::vector<std::string> expected = {
        "Land category 4 \"Inland-Fresh Marsh\": inundation rule 14 converts to category 27, the list does not "
        "hold (it has 24 categories)",
        "Land category 5 \"Tidal-Fresh Marsh\": \"InundateTo\" names category 24, the list does not hold (it has "
        "24 categories)",
        "Land category 5 \"Tidal-Fresh Marsh\": \"ErodeTo\" names category -5, the list does not hold (it has 24 "
        "categories)",
    };
    EXPECT_EQ(list.RunProblems(), expected);
}

TEST(CategoriesRunCheck, AnElevationRuleOutsideTheListIsReported)
{
    // Rule 12 converts to category 7 and compares with its lower bound; a list
    // of 7 categories does not hold it. Roles may all be none.
    TCategories list;
    // The new categories are default ones, with no rules and with -99 as targets. Apart from the
    // rule added below, they give nothing to report.
    list.Cats.resize(7);
    list.DevDryLand = list.UndDryLand = list.FloodDevDryLand = list.OpenOcean = list.EstuarineWater = -99;
    list.Cats[0].InundRules = {12};
    const std::vector<std::string> expected = {
        "Land category 0 \"Blank\": inundation rule 12 converts to category 7, the list does not hold (it has 7 "
        "categories)",
    };
    // The rule needs category 7 both as its target and for the bound, but the problem is listed
    // once. The roles set to -99 add nothing.
    EXPECT_EQ(list.RunProblems(), expected);
}

}  // namespace
}  // namespace quelm

/*
 * Checks how named items are saved and loaded in two forms: text lines of "name:value" ended by CR
 * LF, and raw binary values without names. A test opens a writer, reader or memory stream, puts an
 * ItemStreamScope over it, and then calls TSWrite or TSRead, which take no stream argument and
 * work on the one the scope made current. The scope must therefore be alive during these calls,
 * and scopes can nest. Binary data carries no names or types, so items must be read in the order
 * and with the types they were written. Failures arrive as QuelmError, and in text form some also
 * show a message box first.
 */
#include "core/item_stream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <variant>

#include "core/errors.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// The 23-character double

struct DoubleCase {
    // The text must match to the character, leading blanks included.
    double value;
    const char* text;
};

// The width is fixed: sign or blank, one digit, point, 14 decimals, E, exponent sign and four
// exponent digits make 1+1+1+14+1+1+4 = 23. Infinities and NaN are padded with blanks on the left
// to the same width.
TEST(ItemStreamText, DoublesAreWrittenIn23CharacterExponentForm)
{
    const double inf = std::numeric_limits<double>::infinity();
    // One digit plus 14 decimals gives 15 significant digits, so 9.999999999999999, which has 16,
    // rounds up and carries into the exponent as 1.00000000000000E+0001. Negative zero loses its
    // sign and is written like 0.0. The largest, smallest normal and smallest denormal values show
    // that three-digit exponents still take four places.
    const DoubleCase cases[] = {
        {6.991, " 6.99100000000000E+0000"},
        {-1234.5, "-1.23450000000000E+0003"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {9.999999999999999, " 1.00000000000000E+0001"},
        {0.5, " 5.00000000000000E-0001"},
        {1e-5, " 1.00000000000000E-0005"},
        {123456789012345678.0, " 1.23456789012346E+0017"},
        {std::numeric_limits<double>::max(), " 1.79769313486232E+0308"},
        {-std::numeric_limits<double>::min(), "-2.22507385850720E-0308"},
        {std::numeric_limits<double>::denorm_min(), " 4.94065645841247E-0324"},
        {inf, "                   +Inf"},
        {-inf, "                   -Inf"},
        {std::nan(""), "                    Nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = DoubleToItemText(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 23u);
    }
}

// Reading is looser than writing: blanks on either side, a leading plus and short forms such as
// "1e-3" are accepted. Empty or blank text, a decimal comma, trailing letters, a double sign and
// hexadecimal are refused through the return value, not by an exception.
TEST(ItemStreamText, DoubleTextsReadBack)
{
    struct ReadCase {
        const char* text;
        bool ok;
        double value;
    };
    const ReadCase cases[] = {
        {" 6.99100000000000E+0000", true, 6.991},
        {"-1.23450000000000E+0003", true, -1234.5},
        {"  12.5  ", true, 12.5},
        {"+3", true, 3.0},
        {"1e-3", true, 0.001},
        {"                   +Inf", true, std::numeric_limits<double>::infinity()},
        {"                   -Inf", true, -std::numeric_limits<double>::infinity()},
        {"", false, 0},
        {"   ", false, 0},
        {"1,5", false, 0},
        {"1.5x", false, 0},
        {"++1", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -777, so a successful return that stored nothing would show up as a
        // wrong value.
        double v = -777;
        EXPECT_EQ(ItemTextToDouble(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // NaN compares unequal even to itself, so it cannot go in the table above and is checked with
    // isnan.
    double nan = 0;
    ASSERT_TRUE(ItemTextToDouble("                    Nan", nan));
    EXPECT_TRUE(std::isnan(nan));
}

// ---------------------------------------------------------------------------
// Text files of items

class TextItems : public ::testing::Test {
protected:
    // Runs the given TSWrite calls against a new text file and returns the exact bytes that end up
    // in it. The inner braces end the scope before the writer is closed, and the writer is closed
    // before the file is read back.
    std::string Write(const std::function<void()>& items)
    {
        const std::string fn = dir.File("items.txt");
        TextWriter w(fn);
        {
            ItemStreamScope scope(w);
            items();
        }
        w.Close();
        return test::ReadFileBytes(fn);
    }
    // Stores the bytes unchanged as in.txt, so a test decides the line ends and encoding that the
    // reader meets.
    void Lines(const std::string& bytes) { test::WriteFileBytes(dir.File("in.txt"), bytes); }
    TempDir dir;
};

// The blank after the colon in the ReadVersionNum line is the sign place of a positive double, not
// a separator. The negative LLXCorner has its minus there, and integers have no such place.
TEST_F(TextItems, EachTypeIsOneNamedLineWithCrLf)
{
    const std::string bytes = Write([] {
        TSWrite("ReadVersionNum", VersionNum);
        TSWrite("NSubSites", 3);
        TSWrite("Neg", -42);
        TSWrite("LLXCorner", -1234.5);
        TSWrite("UseSoilSat", true);
        TSWrite("Flag", false);
        TSWrite("TPoints[i-1].x", 7);
        TSWrite("ElevFileN", std::string("C:\\data\\dem.asc"));
        // A plain literal has to be treated as a string here. In C++ a char pointer converts to
        // bool more readily than to std::string, which would give "Empty:TRUE".
        TSWrite("Empty", "");
    });
    EXPECT_EQ(bytes,
              "ReadVersionNum: 6.99100000000000E+0000\r\n"
              "NSubSites:3\r\n"
              "Neg:-42\r\n"
              "LLXCorner:-1.23450000000000E+0003\r\n"
              "UseSoilSat:TRUE\r\n"
              "Flag:FALSE\r\n"
              "TPoints[i-1].x:7\r\n"
              "ElevFileN:C:\\data\\dem.asc\r\n"
              "Empty:\r\n");
}

TEST_F(TextItems, LineBreaksInsideAStringAreWrittenAsBlanksSoTheFileReadsBack)
{
    // A CR LF pair becomes one blank, not two, and a lone CR or LF becomes one blank as well. Left
    // as they are, the breaks would split the value over several lines, and the read of "Next"
    // would meet "second" instead of its own line.
    const std::string bytes = Write([] {
        TSWrite("Description", std::string("first\r\nsecond\nthird\rfourth"));
        TSWrite("Next", 1);
    });
    EXPECT_EQ(bytes, "Description:first second third fourth\r\nNext:1\r\n");

    Lines(bytes);
    TextReader r(dir.File("in.txt"));
    ItemStreamScope scope(r);
    std::string s;
    int32_t n = 0;
    TSRead("Description", s);
    TSRead("Next", n);
    EXPECT_EQ(s, "first second third fourth");
    EXPECT_EQ(n, 1);
}

using ReadResult = std::variant<int32_t, double, bool, std::string>;

// One line of input and the outcome of reading it. The alternative held by expected selects the
// TSRead overload, so a case that should fail still needs a value of the right type there.
struct LineCase {
    const char* name;       // name asked for
    const char* line;       // the line in the file (line 1)
    ReadResult expected;    // type asked for, and the value when no error
    const char* error;      // expected failure message, or nullptr
    const char* boxShown;   // message box shown before the failure, or nullptr
};

// Names are compared with regard to case. For an integer the exception says only "Integer
// Conversion Error", and the actual cause goes to a message box beforehand. The other types report
// a wrong name or a missing colon directly in the exception. A double with bad text also says
// "Integer Conversion Error", but without a box.
TEST_F(TextItems, ReadingOneLineAsEachType)
{
    // Integers allow leading blanks and a plus but no trailing blank, and 2147483648 is one more
    // than int32_t can hold. A bool is true when the value contains "true" in any letter case, so
    // "xTRUEx" is true while "1", "yes" and an empty value are false without an error. Strings
    // keep their blanks.
    const LineCase cases[] = {
        {"Rows", "Rows:12", int32_t{12}, nullptr, nullptr},
        {"rows", "Rows:12", int32_t{0}, "Integer Conversion Error, Line 1",
         "Text Read Name Mismatch, Line 1 Expecting Variable \"rows\"; read variable \"Rows\""},
        {"rows", "Rows:12", std::string(), "Text Read Name Mismatch, Line 1 Expecting Variable \"rows\"; read variable \"Rows\"",
         nullptr},
        {"rows", "Rows:12", 0.0, "Text Read Name Mismatch, Line 1 Expecting Variable \"rows\"; read variable \"Rows\"",
         nullptr},
        {"rows", "Rows:12", false, "Text Read Name Mismatch, Line 1 Expecting Variable \"rows\"; read variable \"Rows\"",
         nullptr},
        {"Rows", "Rows:  -12", int32_t{-12}, nullptr, nullptr},
        {"Rows", "Rows:+12", int32_t{12}, nullptr, nullptr},
        {"Rows", "Rows:12 ", int32_t{0}, "Integer Conversion Error, Line 1", "'12 ' is not a valid integer value"},
        {"Rows", "Rows:2147483648", int32_t{0}, "Integer Conversion Error, Line 1",
         "'2147483648' is not a valid integer value"},
        {"Rows", "Rows:1.5", int32_t{0}, "Integer Conversion Error, Line 1", "'1.5' is not a valid integer value"},
        {"ElevFileN", "ElevFileN:C:\\data\\dem.asc", std::string("C:\\data\\dem.asc"), nullptr, nullptr},
        {"Name", "Name:", std::string(), nullptr, nullptr},
        {"Name", "Name:", false, nullptr, nullptr},
        {"Name", "Name:", int32_t{0}, "Integer Conversion Error, Line 1", "'' is not a valid integer value"},
        {"Name", "Name:", 0.0, "Integer Conversion Error, Line 1", nullptr},
        {"Name", "Name: keeps  blanks ", std::string(" keeps  blanks "), nullptr, nullptr},
        {"NSubSites", "NSubSites", std::string(),
         "No \":\" or blank after \":\", Reading Variable \"NSubSites\"  Line 1", nullptr},
        {"NSubSites", "NSubSites", int32_t{0}, "Integer Conversion Error, Line 1",
         "No \":\" or blank after \":\", Reading Variable \"NSubSites\"  Line 1"},
        {"NSubSites", "NSubSites", 0.0, "No \":\" or blank after \":\", Reading Variable \"NSubSites\"  Line 1", nullptr},
        {"NSubSites", "NSubSites", true, "No \":\" or blank after \":\", Reading Variable \"NSubSites\"  Line 1",
         nullptr},
        {"B", "B:true", true, nullptr, nullptr},
        {"B", "B:True", true, nullptr, nullptr},
        {"B", "B:xTRUEx", true, nullptr, nullptr},
        {"B", "B:1", false, nullptr, nullptr},
        {"B", "B:yes", false, nullptr, nullptr},
        {"B", "B:FALSE", false, nullptr, nullptr},
        {"V", "V: 6.99100000000000E+0000", 6.991, nullptr, nullptr},
        {"V", "V:abc", 0.0, "Integer Conversion Error, Line 1", nullptr},
    };
    for (const auto& c : cases) {
        // The index tells the cases for the same line apart: 0 is int32_t, 1 double, 2 bool and 3
        // string.
        SCOPED_TRACE(std::string(c.line) + " read as " + c.name + " type " + std::to_string(c.expected.index()));
        Lines(std::string(c.line) + "\r\n");
        test::MessageRecorder messages;
        TextReader r(dir.File("in.txt"));
        ItemStreamScope scope(r);
        // Starting from a copy makes the variant hold the wanted type, and visit then hands TSRead
        // a reference to that very type.
        ReadResult got = c.expected;
        try {
            std::visit([&](auto& v) { TSRead(c.name, v); }, got);
            EXPECT_EQ(c.error, nullptr) << "no failure";
            EXPECT_EQ(got, c.expected);
        } catch (const QuelmError& e) {
            // An exception in a case that expects none ends the test here with its message, before
            // the null pointer could reach the string comparison.
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
        if (c.boxShown) {
            ASSERT_EQ(messages.Shown.size(), 1u);
            EXPECT_EQ(messages.Shown[0].Kind, MsgKind::Error);
            EXPECT_EQ(messages.Shown[0].Text, c.boxShown);
        } else {
            EXPECT_TRUE(messages.Shown.empty());
        }
        // GlobalLN is shared by all cases, so finding 1 after each of them shows that the count
        // starts again for a new reader and that a failed read still counts its line.
        EXPECT_EQ(GlobalLN, 1);
    }
}

TEST_F(TextItems, LineNumbersCountEveryItemReadAndSurviveAFailure)
{
    Lines("A:1\r\nB:2\nC:3\rD:x\r\n");
    test::MessageRecorder messages;
    TextReader r(dir.File("in.txt"));
    int32_t a = 0, b = 0, c = 0;
    double d = 0;
    {
        ItemStreamScope scope(r);
        TSRead("A", a);
        TSRead("B", b);
        TSRead("C", c);
        // The inner handler checks the message and throws again, because EXPECT_THROW sees only
        // what leaves the statement.
        EXPECT_THROW(
            try { TSRead("D", d); } catch (const QuelmError& e) {
                EXPECT_STREQ(e.what(), "Integer Conversion Error, Line 4");
                throw;
            },
            QuelmError);
    }
    EXPECT_EQ(a + b + c, 6);
    // The count can still be read after the scope has ended, and after the failure.
    EXPECT_EQ(GlobalLN, 4);
}

TEST_F(TextItems, ReadingPastTheEndNamesTheFileAndTheItem)
{
    Lines("A:1\r\n");
    TextReader r(dir.File("in.txt"));
    ItemStreamScope scope(r);
    int32_t a = 0;
    TSRead("A", a);
    double d = 0;
    try {
        TSRead("B", d);
        FAIL() << "read past the end";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unexpected end of file \"" + dir.File("in.txt") + "\", Line 2 Expecting Variable \"B\"");
    }
}

TEST_F(TextItems, LineEndsAndEncodings)
{
    // CR LF, bare LF, bare CR; a UTF-8 line; a Windows-1252 line; a byte-order mark.
    Lines("\xEF\xBB\xBF" "A:caf\xC3\xA9\r\nB:caf\xE9 \x80\nC:\rD:last");
    TextReader r(dir.File("in.txt"));
    ItemStreamScope scope(r);
    std::string a, b, c, d;
    // The read by name succeeds only if the byte-order mark is not taken as part of the name "A".
    TSRead("A", a);
    TSRead("B", b);
    TSRead("C", c);
    TSRead("D", d);
    EXPECT_EQ(a, "caf\xC3\xA9");
    // A lone E9 byte followed by a blank is not valid UTF-8, so this line is taken as
    // Windows-1252: E9 becomes C3 A9 and 80 becomes the euro sign, E2 82 AC. The choice is made
    // line by line, since line A in the same file is read as UTF-8.
    EXPECT_EQ(b, "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(c, "");
    // The last line has no line end and still counts as a complete item.
    EXPECT_EQ(d, "last");
}

TEST_F(TextItems, DoublesComeBackRoundedTo15DigitsAndSpecialValuesRoundTrip)
{
    const double third = 1.0 / 3.0;
    // Write finishes and closes items.txt before Lines copies its bytes to in.txt, so no file is
    // open for both writing and reading.
    Lines(Write([&] {
        TSWrite("Third", third);
        TSWrite("Inf", std::numeric_limits<double>::infinity());
        TSWrite("NaN", std::nan(""));
    }));
    TextReader r(dir.File("in.txt"));
    ItemStreamScope scope(r);
    double t = 0, inf = 0, nan = 0;
    TSRead("Third", t);
    TSRead("Inf", inf);
    TSRead("NaN", nan);
    // The text form keeps 15 digits, so a double that needs more comes back slightly changed. The
    // binary form keeps every bit.
    EXPECT_EQ(t, 0.333333333333333);
    EXPECT_NE(t, third);
    EXPECT_EQ(inf, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(nan));
}

// On Linux, writes to /dev/full fail for lack of space. The error may come up in one of the writes
// or only in Close, so both stand inside the expectation, and the loop produces more than a
// megabyte.
TEST_F(TextItems, WritingToAFullDiskFails)
{
    TextWriter w("/dev/full");
    ItemStreamScope scope(w);
    EXPECT_THROW(
        {
            for (int k = 0; k < 100000; ++k) TSWrite("Item", k);
            w.Close();
        },
        QuelmError);
}

// A locale whose decimal separator is a comma must not change the files.
class DecimalCommaLocale : public ::testing::Test {
protected:
    // Builds the German locale in the temporary directory, so the machine needs only localedef and
    // its sources, not an installed de_DE. LOCPATH must be set before setlocale, because that is
    // where the C library looks for the result. If any of this is unavailable the test is skipped
    // rather than failed.
    void SetUp() override
    {
        const std::string locales = dir.File("locales");
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
        std::filesystem::create_directories(locales);
        if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
        setenv("LOCPATH", locales.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE locale not available";
        // The C++ global locale is set too, since streams take their format from it, while C
        // functions such as strtod follow setlocale.
        std::locale::global(std::locale("de_DE.UTF-8"));
        // Without a decimal comma in force the test would pass without proving anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    // The locale belongs to the whole process, so later tests would inherit the comma. GoogleTest
    // calls this after a skip in SetUp as well, which covers a setup that stopped halfway.
    void TearDown() override
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
        unsetenv("LOCPATH");
    }
    TempDir dir;
};

TEST_F(DecimalCommaLocale, DoublesAreWrittenAndReadWithAPoint)
{
    EXPECT_EQ(DoubleToItemText(6.991), " 6.99100000000000E+0000");
    double v = 0;
    ASSERT_TRUE(ItemTextToDouble(" 6.99100000000000E+0000", v));
    EXPECT_EQ(v, 6.991);
    // The comma stays refused even where it is the locale's own separator.
    EXPECT_FALSE(ItemTextToDouble("6,991", v));

    const std::string fn = dir.File("v.txt");
    {
        TextWriter w(fn);
        ItemStreamScope scope(w);
        TSWrite("X", -1234.5);
        w.Close();
    }
    EXPECT_EQ(test::ReadFileBytes(fn), "X:-1.23450000000000E+0003\r\n");
}

// ---------------------------------------------------------------------------
// Binary form

std::string Bytes(const TMemoryStream& s) { return {s.Bytes().begin(), s.Bytes().end()}; }

// An int32_t takes four bytes, a double eight and a bool one. A string is a four-byte count of
// UTF-16 units followed by two bytes for each unit: "Aé" has three UTF-8 bytes but two units,
// giving 02 00 00 00, 41 00, E9 00. An empty string is just a zero count.
TEST(ItemStreamBinary, ValuesAreRawLittleEndianWithoutNames)
{
    TMemoryStream s;
    ItemStreamScope scope(s);
    TSWrite("I", int32_t{-2});
    TSWrite("D", 1.0);
    TSWrite("B", true);
    TSWrite("F", false);
    TSWrite("S", std::string("A\xC3\xA9"));  // "Aé"
    TSWrite("E", "");
    // The lengths are passed explicitly because the data contains zero bytes, at which a string
    // built from a plain literal would stop.
    const std::string expected = std::string("\xFE\xFF\xFF\xFF", 4) + std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8) +
                                 std::string("\x01\x00", 2) + std::string("\x02\x00\x00\x00" "A\x00\xE9\x00", 8) +
                                 std::string("\x00\x00\x00\x00", 4);
    EXPECT_EQ(Bytes(s), expected);
}

TEST(ItemStreamBinary, EveryValueRoundTripsBitForBit)
{
    const std::string surrogatePair = "x\xF0\x9F\x8C\x8Ay";  // a wave emoji: two UTF-16 units
    const std::vector<double> doubles = {0.0, -0.0, 1.0 / 3.0, 6.991, std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::infinity(), std::nan("0x1234")};
    // The last two strings are at the limit of 9999 units. The second of them has 10000 UTF-8
    // bytes, so a limit counted in bytes would refuse it.
    const std::vector<std::string> strings = {"", "plain", "caf\xC3\xA9", surrogatePair, std::string(9999, 'z'),
                                              std::string(9998, 'q') + "\xC3\xA9"};
    TMemoryStream s;
    {
        ItemStreamScope scope(s);
        for (double d : doubles) TSWrite("D", d);
        for (const auto& str : strings) TSWrite("S", str);
        TSWrite("Min", std::numeric_limits<int32_t>::min());
        TSWrite("Max", std::numeric_limits<int32_t>::max());
    }
    // Writing leaves the position at the end, so the stream must be rewound before reading.
    s.SetPosition(0);
    ItemStreamScope scope(s);
    for (double d : doubles) {
        double got = 0;
        TSRead("D", got);
        // Bytes are compared because == would fail for NaN and would not tell -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(&got, &d, sizeof d), 0) << d;
    }
    for (const auto& str : strings) {
        std::string got;
        TSRead("S", got);
        EXPECT_EQ(got, str);
    }
    int32_t mn = 0, mx = 0;
    TSRead("Min", mn);
    TSRead("Max", mx);
    EXPECT_EQ(mn, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(mx, std::numeric_limits<int32_t>::max());
    // Nothing is left over, so the reads used exactly what the writes produced.
    EXPECT_EQ(s.Position(), s.GetSize());
}

// A lone surrogate has no valid UTF-8 form, yet the text in between must carry it so that writing
// gives the same units again. A proper pair is written as two units, here D83C and DF0A, with a
// count of 2.
TEST(ItemStreamBinary, SurrogatePairsCountTwoUnitsAndLoneSurrogatesSurviveARoundTrip)
{
    TMemoryStream in;
    // count 3: a lone high surrogate, 'a', a lone low surrogate
    const std::string raw = std::string("\x03\x00\x00\x00\x00\xD8" "a\x00\x00\xDC", 10);
    in.Write(raw.data(), static_cast<int64_t>(raw.size()));
    in.SetPosition(0);
    std::string text;
    {
        ItemStreamScope scope(in);
        TSRead("S", text);
    }
    TMemoryStream out;
    {
        ItemStreamScope scope(out);
        TSWrite("S", text);
        TSWrite("P", "\xF0\x9F\x8C\x8A");
    }
    EXPECT_EQ(Bytes(out), raw + std::string("\x02\x00\x00\x00\x3C\xD8\x0A\xDF", 8));
}

TEST(ItemStreamBinary, AStringOver9999UnitsIsRefusedWhenWritten)
{
    TMemoryStream s;
    ItemStreamScope scope(s);
    // 9999 units are fine even when the UTF-8 form is longer
    EXPECT_NO_THROW(TSWrite("Notes", std::string(9999, 'a')));
    // The size is compared after the failure to show that the length is checked before anything is
    // written. A count without its text would shift all later items.
    const int64_t before = s.GetSize();
    try {
        // The emoji adds four bytes but two units, and the message gives 10001, so units are what
        // is counted.
        TSWrite("Notes", std::string(9999, 'a') + "\xF0\x9F\x8C\x8A");  // 10001 units
        FAIL() << "written";
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot save \"Notes\": its text has 10001 characters, more than the 9999 that a file can hold");
    }
    EXPECT_EQ(s.GetSize(), before);
}

// A zero or negative count means an empty string and uses up only its own four bytes, so the next
// item is still read correctly. Counts from 10000 up are refused as corrupted.
TEST(ItemStreamBinary, ACountOver9999IsAnInputFileCorruptedError)
{
    struct CountCase {
        int32_t count;
        bool corrupted;
    };
    for (const CountCase c : {CountCase{10000, true}, CountCase{2147483647, true}, CountCase{0, false},
                              CountCase{-1, false}, CountCase{std::numeric_limits<int32_t>::min(), false}}) {
        SCOPED_TRACE(c.count);
        TMemoryStream s;
        {
            ItemStreamScope scope(s);
            // An integer has the same four-byte form as a string's count, so this plants any count
            // in front of the reader.
            TSWrite("n", c.count);
            TSWrite("after", 5);
        }
        s.SetPosition(0);
        ItemStreamScope scope(s);
        // The old text shows that an empty result replaces what the variable held.
        std::string text = "old";
        if (c.corrupted) {
            try {
                TSRead("Description", text);
                FAIL();
            } catch (const QuelmError& e) {
                EXPECT_STREQ(e.what(), "ReadStr Error reading \"Description\", Input File Corrupted");
            }
        } else {
            TSRead("Description", text);
            EXPECT_EQ(text, "");
            int32_t after = 0;
            TSRead("after", after);
            EXPECT_EQ(after, 5);
        }
    }
}

TEST(ItemStreamBinary, ATruncatedStreamNamesTheItemAndReadsNothingPastItsEnd)
{
    TMemoryStream full;
    {
        ItemStreamScope scope(full);
        TSWrite("ReadVersionNum", VersionNum);
        TSWrite("NRows", 12);
        TSWrite("Diked", true);
        TSWrite("SiteName", "Cape Cod");
    }
    const std::string bytes = Bytes(full);
    const char* names[] = {"ReadVersionNum", "NRows", "Diked", "SiteName"};
    // Offsets just after each item: 8 for the double, 4 more for the integer, 1 for the bool, then
    // 4 + 2*8 for the eight letters, 33 in all.
    const size_t ends[] = {8, 12, 13, bytes.size()};
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        TMemoryStream s;
        s.Write(bytes.data(), static_cast<int64_t>(cut));
        s.SetPosition(0);
        ItemStreamScope scope(s);
        // Finds the first item that does not fit in the cut stream, the one the error must name.
        // With cut = 10 the double is complete and NRows, ending at 12, is not. The loop stops
        // because cut stays below the last entry.
        size_t item = 0;
        while (ends[item] <= cut) ++item;
        try {
            double v = 0;
            int32_t n = 0;
            bool b = false;
            std::string str;
            TSRead("ReadVersionNum", v);
            TSRead("NRows", n);
            TSRead("Diked", b);
            TSRead("SiteName", str);
            FAIL() << "read a truncated stream";
        } catch (const QuelmError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Read Error reading \"") + names[item] + "\", Input File Truncated");
        }
        // A failed read must not leave the position beyond the data.
        EXPECT_LE(s.Position(), static_cast<int64_t>(cut));
    }
}

// A raw block has no count in front of it, so the caller must know its size. From position 2 only
// three of the five bytes remain, which is an error and not a short read.
TEST(ItemStreamBinary, RawBlocksAreCopiedAsTheyAreAndTruncationIsReported)
{
    TMemoryStream s;
    ItemStreamScope scope(s);
    const uint8_t block[5] = {1, 2, 3, 4, 5};
    WriteRawBlock(block, 5);
    s.SetPosition(0);
    uint8_t back[5] = {};
    ReadRawBlock("ClassElev", back, 5);
    EXPECT_EQ(std::memcmp(block, back, 5), 0);
    s.SetPosition(2);
    EXPECT_THROW(ReadRawBlock("ClassElev", back, 5), QuelmError);
}

TEST(ItemStreamBinary, AFileOnAFullDiskFailsWhenClosed)
{
    TFileStream f("/dev/full", TFileStream::Mode::OpenReadWrite);
    {
        ItemStreamScope scope(f);
        // The 204 bytes must be accepted here without an exception, as the failure is expected
        // only from Close.
        TSWrite("Name", std::string(100, 'x'));
    }
    EXPECT_THROW(f.Close(), QuelmError);
}

// A scope over a memory stream switches to binary mode and makes that stream current. On leaving,
// it restores both the mode and the stream that were in force before it.
TEST(ItemStreamScopes, PutThePreviousModeBack)
{
    TMemoryStream outer, inner;
    TSText = true;
    {
        ItemStreamScope a(outer);
        EXPECT_FALSE(TSText);
        EXPECT_EQ(GlobalTS, &outer);
        {
            ItemStreamScope b(inner);
            EXPECT_EQ(GlobalTS, &inner);
        }
        EXPECT_EQ(GlobalTS, &outer);
    }
    EXPECT_TRUE(TSText);
    EXPECT_EQ(GlobalTS, nullptr);
    // TSText is global, so it is set back for the tests that follow.
    TSText = false;
}

}  // namespace
}  // namespace quelm

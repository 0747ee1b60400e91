/*
 * Fills small simulations by hand, saves them with Save_CSV_File and compares the files it leaves
 * with expected text. Two kinds of table are covered: a results table with one line per area and
 * summary row, and a master table with one line per written column that later runs append to. The
 * ResultTables fixture supplies the run, kResultsTable holds its expected bytes, and tests change
 * a few fields before saving. The helpers below the saving, CsvNumber, CsvQuoted, AppendTableLines
 * and WriteTextFileWhole, are also tested directly. The locale and SensAnalysis outlive a single
 * test, so code that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <locale>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/shared_routines.h"
#include "engine/result_tables.h"
#include "engine/simulation.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A locale whose decimal separator is a comma, for the C library when one is
// installed and for the C++ streams always.
class CommaDecimalLocale {
public:
    // The C library locale is set first. The C++ locale installed afterwards has no name, because
    // it carries a custom facet, so installing it leaves the C library's choice alone. If none of
    // the names is installed, setlocale changes nothing and only the C++ side uses commas.
    CommaDecimalLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"})
            if (std::setlocale(LC_ALL, name)) break;
        // The new locale owns the facet and deletes it with its last reference. Only streams
        // created after this call pick the locale up; existing ones keep theirs.
        previous_ = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    }
    ~CommaDecimalLocale()
    {
        // The C++ locale goes back first, since installing a named locale also sets the C
        // library's. The setlocale call after it therefore decides the final C state.
        std::locale::global(previous_);
        std::setlocale(LC_ALL, "C");
    }

private:
    // Grouping is set as well as the decimal point, so a number that slips through with this
    // locale shows up twice over: 12345678.9 would become 12.345.678,9.
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale previous_;
};

// Pins down the field formats the tables are built from. The texts cover a plain word, a comma,
// inner quotes, a line break and an empty field.
TEST(CsvFormats, NumbersQuotesAndColumnCounts)
{
    // Numbers are padded on the left to ten characters with four decimals. A longer one widens its
    // field instead of being cut, as 12345678.9 does with 13 characters, and negative zero loses
    // its sign.
    const struct {
        double v;
        const char* text;
    } numbers[] = {
        {0, "    0.0000"},         {-0.0, "    0.0000"},        {12.3456, "   12.3456"},
        {-9999, "-9999.0000"},     {1.5, "    1.5000"},         {-172.33333333, " -172.3333"},
        {0.12345, "    0.1235"},   {12345678.9, "12345678.9000"}, {0.00004, "    0.0000"},
    };
    // Stays in force to the end of the test, so the number checks below fail if the formatting
    // follows either global locale.
    CommaDecimalLocale comma;
    for (const auto& n : numbers) EXPECT_EQ(CsvNumber(n.v), n.text) << n.v;

    // Inner quotes are doubled, and CR and LF each become one blank, which is why "two\r\nlines"
    // ends up with two blanks. The bare form adds quotes only where the text needs them, so Bay
    // and the empty text stay unquoted.
    const struct {
        const char* text;
        const char* quoted;
        const char* bare;
    } texts[] = {
        {"Bay", "\"Bay\"", "Bay"},
        {"Bay, north", "\"Bay, north\"", "\"Bay, north\""},
        {"the \"low\" marsh", "\"the \"\"low\"\" marsh\"", "\"the \"\"low\"\" marsh\""},
        {"two\r\nlines", "\"two  lines\"", "\"two  lines\""},
        {"", "\"\"", ""},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(CsvQuoted(t.text), t.quoted);
        EXPECT_EQ(CsvBareOrQuoted(t.text), t.bare);
    }
    // Ten columns come on top of the categories: the sea level column in front and nine more
    // behind, 24 + 10 = 34. The second argument adds eleven, giving 45. The fixture's two
    // categories give 12 by the same count.
    EXPECT_EQ(WrittenColumnCount(24, false), 34);
    EXPECT_EQ(WrittenColumnCount(24, true), 45);
}

// A run of two land categories over three areas (the whole map, one output
// site, one raster output site) and two summary rows, custom rise 1.23456 m,
// developed land protected, no dikes.
class ResultTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCategories& cats = s.Categories;
        cats.Cats.clear();
        cats.Cats.resize(2);
        cats.Cats[0].TextName = "Dry Land";
        cats.Cats[0].GISNumber = 2;
        cats.Cats[1].TextName = "Marsh \"low\"";
        cats.Cats[1].GISNumber = 8;
        // Both a comma and quotes are in the description, so each line of the whole map also tests
        // quoting and doubling.
        s.Site.GlobalSite.Description = "Bay, \"north\"";
        s.Site.AddOutputSite().Description = "Inlet";
        s.Site.MaxROS = 1;
        s.OutputFileN = dir.File("out.run");
        s.Running_Custom = true;
        s.FixedScen = 9999;
        // Three decimals are expected in names and fields, so 1.23456 appears as "1.235 meters".
        s.Current_Custom_SLR = 1.23456;
        s.ProtectDeveloped = true;
        s.IncludeDikes = false;
        s.ScenIter = 1;
        s.Year = 2010;
        s.Hectares = 864.5;
        // Index of the last summary row to write, not a count: 1 writes rows 0 and 1, and tests
        // that set it to 0 get one line per area.
        s.TStepIter = 1;
        s.RowLabel = {"0", "2010", "", "", "", ""};
        const char* labels[] = {"SLR (eustatic)", "Dry Land", "Marsh \"low\"", "SAV (sq.km)",
                                "Aggregated Non Tidal", "Freshwater Non-Tidal", "Open Water", "Low Tidal",
                                "Saltmarsh", "Transitional", "Freshwater Tidal", "GHG (10^3 Kg)"};
        for (size_t j = 0; j < std::size(labels); ++j) s.ColLabel[j] = labels[j];
        // Two categories give 12 written columns, 0 to 11. This label and the value 77 stored in
        // column 12 lie just past them, so a loop running one column too far changes the expected
        // bytes.
        s.ColLabel[12] = "never written";
        // First index is the area (0 the whole map, 1 the output site, 2 the raster site), second
        // the row, third the column. A test that adds or removes an area has to keep this in step
        // with the site lists.
        s.Summary.assign(3, std::vector<TQUELM_Simulation::SummaryRow>(2, TQUELM_Simulation::SummaryRow{}));
        // Takes area, row and pairs of column and value; columns not named keep the zero they were
        // assigned above.
        auto set = [this](int area, int row, std::initializer_list<std::pair<int, double>> values) {
            for (const auto& [col, v] : values)
                s.Summary[static_cast<size_t>(area)][static_cast<size_t>(row)][static_cast<size_t>(col)] = v;
        };
        set(0, 0, {{1, 12.5}, {2, 3.25}, {3, 0.5}, {4, 12.5}, {12, 77}});
        set(0, 1, {{0, 0.1234}, {1, 10}, {2, 5.75}, {3, 0.25}, {4, 10}, {11, -172.33333333}});
        set(1, 0, {{1, 1.5}, {3, -9999}});
        set(1, 1, {{0, 0.1234}, {1, 1.25}, {3, -9999}});
        set(2, 0, {{2, 12345678.9}, {3, -9999}});
        set(2, 1, {{0, 0.1234}, {2, -0.0}, {3, -9999}});
    }
    // The dot of out.run turns into an underscore here, while the master table keeps it as
    // out.run.CSV. The file name also says "Dry Land" where the Protection field says only "Dry".
    std::string ResultsName() const
    {
        return dir.File("out_run, 2010, 1.235 meters Protect Developed Dry Land No Dikes.CSV");
    }
    // Declared before the simulation, so the simulation is destroyed first, while the folder
    // object still exists.
    TempDir dir;
    TQUELM_Simulation s{false};
};

const std::string kResultsTable =
    "\"Sea Level Scenario: 1.235 meters \"Protect Developed Dry No Dikes\",\r\n"
    "\"Total Ha:\",       864\r\n"
    "\r\n"
    "\"Date\",\"Site Desc.\",\"Scenario\",\"Parameters\",\"Protection\",\"SLR (eustatic)\",\"Dry Land\","
    "\"Marsh \"\"low\"\"\",\"SAV (sq.km)\",\"Aggregated Non Tidal\",\"Freshwater Non-Tidal\",\"Open Water\","
    "\"Low Tidal\",\"Saltmarsh\",\"Transitional\",\"Freshwater Tidal\",\"GHG (10^3 Kg)\",\r\n"
    "\"0\",\"Bay, \"\"north\"\"\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.0000,   12.5000,    3.2500,    0.5000,   12.5000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000,    0.0000,\r\n"
    "\"2010\",\"Bay, \"\"north\"\"\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.1234,   10.0000,    5.7500,    0.2500,   10.0000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000, -172.3333,\r\n"
    "\"0\",\"Inlet\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.0000,    1.5000,    0.0000,-9999.0000,    0.0000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000,    0.0000,\r\n"
    "\"2010\",\"Inlet\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.1234,    1.2500,    0.0000,-9999.0000,    0.0000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000,    0.0000,\r\n"
    "\"0\",\"Raster 1\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.0000,    0.0000,12345678.9000,-9999.0000,    0.0000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000,    0.0000,\r\n"
    "\"2010\",\"Raster 1\",\"Custom\",\"1.235 meters \",\"Protect Developed Dry No Dikes\","
    "    0.1234,    0.0000,    0.0000,-9999.0000,    0.0000,    0.0000,    0.0000,    0.0000,    0.0000,"
    "    0.0000,    0.0000,    0.0000,\r\n";

// Compares the whole file at once, so a changed blank, line ending or decimal separator is enough
// to fail it.
TEST_F(ResultTables, ResultsTableBytesInACommaDecimalLocale)
{
    CommaDecimalLocale comma;
    EXPECT_TRUE(s.Save_CSV_File());
    EXPECT_EQ(ReadFileBytes(ResultsName()), kResultsTable);
    EXPECT_TRUE(s.FileStarted);
    EXPECT_EQ(s.UncertSetup->UncSens_Row, 2);
}

// "yyyy-mm-dd hh:mm:ss"
bool IsDateTime(const std::string& t)
{
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    if (t.size() != pattern.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != pattern[i]) return false;
    return true;
}

// The master table's lines end with the run date; the rest is fixed.
std::vector<std::string> SplitDates(const std::string& bytes, std::vector<std::string>& dates)
{
    std::vector<std::string> lines;
    for (std::string line : test::TextLines(bytes)) {
        const size_t comma = line.find_last_of(',');
        if (comma != std::string::npos && IsDateTime(line.substr(comma + 1))) {
            dates.push_back(line.substr(comma + 1));
            line.erase(comma + 1);
        }
        lines.push_back(line);
    }
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) lines.push_back("UNTERMINATED");
    return lines;
}

// One area and one row leave one line per column. Column 0, the sea level, gets no line of its own
// but is repeated in each of the others, so columns 1 to 11 give 11 lines. Category lines carry
// their GIS number and the rest carry NA.
TEST_F(ResultTables, MasterTableLinesOfOneAreaAndRow)
{
    s.Site.DelOutputSite(0);
    s.Site.MaxROS = 0;
    s.TStepIter = 0;
    CommaDecimalLocale comma;
    ASSERT_TRUE(s.Save_CSV_File());
    std::vector<std::string> dates;
    const auto lines = SplitDates(ReadFileBytes(dir.File("out.run.CSV")), dates);
    const std::string head = "\"Bay, \"\"north\"\"\",\"Custom\",\"1.235 meters \",\"0\",\"Protect Developed Dry No Dikes\",";
    const std::vector<std::string> expected = {
        "\"Site Desc.\",\"Scenario\",\"Parameters\",\"Year\",\"Protection\",\"GIS Num\",\"Hectares\","
        "\"QUELMText\",\"SLR (eustatic)\",\"RunDate\"",
        head + "2,   12.5000,\"Dry Land\",    0.0000,",
        head + "8,    3.2500,\"Marsh \"\"low\"\"\",    0.0000,",
        head + "NA,    0.5000,\"SAV (sq.km)\",    0.0000,",
        head + "NA,   12.5000,\"Aggregated Non Tidal\",    0.0000,",
        head + "NA,    0.0000,\"Freshwater Non-Tidal\",    0.0000,",
        head + "NA,    0.0000,\"Open Water\",    0.0000,",
        head + "NA,    0.0000,\"Low Tidal\",    0.0000,",
        head + "NA,    0.0000,\"Saltmarsh\",    0.0000,",
        head + "NA,    0.0000,\"Transitional\",    0.0000,",
        head + "NA,    0.0000,\"Freshwater Tidal\",    0.0000,",
        head + "NA,    0.0000,\"GHG (10^3 Kg)\",    0.0000,",
    };
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(dates.size(), 11u);
    for (const auto& d : dates) EXPECT_EQ(d, dates[0]) << "the run date is taken once";

    // A second run appends without a second header.
    s.Current_Custom_SLR = 2;
    s.ScenIter = 2;
    ASSERT_TRUE(s.Save_CSV_File());
    dates.clear();
    const auto after = SplitDates(ReadFileBytes(dir.File("out.run.CSV")), dates);
    // The first save left 12 lines, a header and 11 columns. The second adds 11 without a header,
    // 12 + 11 = 23, so its first line has index 12.
    ASSERT_EQ(after.size(), 23u);
    EXPECT_EQ(after[12], "\"Bay, \"\"north\"\"\",\"Custom\",\"2 meters \",\"0\",\"Protect Developed Dry No Dikes\","
                         "2,   12.5000,\"Dry Land\",    0.0000,");
}

// Here the names come from the elevation raster. The master table adds _OUT.CSV to the full name
// dem.asc, while the results table drops .asc before _OUT.
TEST_F(ResultTables, MasterTableBesideTheElevationRasterWithoutOutputName)
{
    s.OutputFileN = "";
    s.ElevFileN = dir.File("dem.asc");
    ASSERT_TRUE(s.Save_CSV_File());
    EXPECT_TRUE(std::filesystem::exists(dir.File("dem.asc_OUT.CSV")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("dem_OUT, 2010, 1.235 meters Protect Developed Dry Land No Dikes.CSV")));
}

TEST_F(ResultTables, BatchModeAppendsLaterRunsWithoutPreambleOrHeader)
{
    s.BatchMode = true;
    s.BatchFileN = dir.File("batch.csv");
    ASSERT_TRUE(s.Save_CSV_File());
    const std::string first = ReadFileBytes(dir.File("batch.csv"));
    // No preamble in batch mode: the header comes first.
    const size_t preamble = kResultsTable.find("\"Date\"");
    EXPECT_EQ(first, kResultsTable.substr(preamble));

    s.ScenIter = 2;
    s.Current_Custom_SLR = 2;
    ASSERT_TRUE(s.Save_CSV_File());
    const std::string both = ReadFileBytes(dir.File("batch.csv"));
    ASSERT_EQ(both.substr(0, first.size()), first);
    const std::string added = both.substr(first.size());
    // Start of the first data line: the header's line end is searched from the "Date" field on,
    // and 2 skips the CRLF itself.
    const size_t header = kResultsTable.find("\r\n", preamble) + 2;
    std::string expectedAdded = kResultsTable.substr(header);
    // The search text is 13 characters long. The loop ends because "2 meters " does not contain
    // it, so each pass leaves one match fewer. Only the Parameters field differs, since the
    // summary values are the same in both runs.
    for (size_t at; (at = expectedAdded.find("1.235 meters ")) != std::string::npos;)
        expectedAdded.replace(at, 13, "2 meters ");
    EXPECT_EQ(added, expectedAdded);
    // With a batch file the lines go there instead, and no results table of the run's own appears.
    EXPECT_FALSE(std::filesystem::exists(ResultsName()));
}

// Protecting all land wins over protecting developed land, and missing dikes add " No Dikes" to
// whichever text was chosen. The iteration number replaces the protection text only when a
// sensitivity run is on and the number is above 0.
TEST_F(ResultTables, ProtectionField)
{
    const struct {
        bool all, developed, dikes, sens;
        int32_t iter;
        const char* text;
    } cases[] = {
        {false, false, true, false, 0, "Protect None"},
        {false, true, true, false, 0, "Protect Developed Dry"},
        {true, true, true, false, 0, "Protect All Dry"},
        {false, true, false, false, 0, "Protect Developed Dry No Dikes"},
        {false, false, true, true, 3, "3"},
        {true, true, false, true, 3, "3 No Dikes"},
        {true, true, true, true, 0, "Protect All Dry"},  // the deterministic case of a sensitivity run
        {false, false, true, false, 3, "Protect None"},   // an iteration number outside a sensitivity run
    };
    s.Site.DelOutputSite(0);
    s.Site.MaxROS = 0;
    s.TStepIter = 0;
    for (const auto& c : cases) {
        s.ProtectAll = c.all;
        s.ProtectDeveloped = c.developed;
        s.IncludeDikes = c.dikes;
        s.UncertSetup->UncSens_Iter = c.iter;
        SensAnalysis = c.sens;
        s.BatchMode = true;  // one file for every case, no names from the protection
        s.FileStarted = false;
        s.BatchFileN = dir.File("p.csv");
        const bool ok = s.Save_CSV_File();
        // Put back before the assertion below, because a failing ASSERT leaves the test at once
        // and would keep the global set for later tests.
        SensAnalysis = false;
        ASSERT_TRUE(ok);
        const std::string bytes = ReadFileBytes(dir.File("p.csv"));
        // The quotes and the number after them tie the match to the whole field. Without them
        // "Protect Developed Dry" would also be found in "Protect Developed Dry No Dikes", and "3"
        // almost anywhere.
        const std::string expected = std::string(",\"") + c.text + "\",    0.0000,";
        EXPECT_NE(bytes.find(expected), std::string::npos) << c.text << "\n" << bytes;
    }
}

// Uses a simulation with its default 24 categories, once without and once with a road entry, which
// raises the written columns from 34 to 45. Labels are numbered by column, so a missing or shifted
// column can be told from the text.
TEST(ResultTables24, ColumnsAndGisNumbersOfTheClassicSet)
{
    for (const bool roads : {false, true}) {
        TempDir dir;
        TQUELM_Simulation s(false);
        if (roads) s.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&s));
        s.OutputFileN = dir.File("t");
        s.Year = 2010;
        s.ScenIter = 1;
        s.RowLabel = {"0"};
        s.Summary.assign(1, std::vector<TQUELM_Simulation::SummaryRow>(1));
        for (size_t j = 0; j < 61; ++j) s.ColLabel[j] = "c" + std::to_string(j);
        ASSERT_TRUE(s.Save_CSV_File());
        // Without protection the name has nothing after the scenario, so the blank that follows it
        // stays in front of .CSV.
        const std::string results = ReadFileBytes(dir.File("t, 2010, Scenario A1B Minimum .CSV"));
        const auto lines = test::TextLines(results);
        ASSERT_GE(lines.size(), 5u);
        const size_t n = roads ? 45 : 34;
        // Five text fields and n numbers, each followed by a comma, the last one included: 39
        // commas without roads and 50 with them.
        EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), ','), static_cast<long>(5 + n));
        EXPECT_NE(lines[3].find("\"c" + std::to_string(n - 1) + "\","), std::string::npos);
        EXPECT_EQ(lines[3].find("\"c" + std::to_string(n) + "\","), std::string::npos);
        EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), ','), static_cast<long>(5 + n));

        const auto master = test::TextLines(ReadFileBytes(dir.File("t.CSV")));
        // One header and a line for each of the columns 1 to n - 1, as column 0 is repeated inside
        // the lines: 34 lines without roads, 45 with them.
        ASSERT_EQ(master.size(), 1 + n - 1);
        for (size_t j = 1; j < n; ++j) {
            const std::string& line = master[j];
            // Column j belongs to category j - 1, because column 0 is the sea level. The comma at
            // the end keeps a GIS number of 2 from matching 26.
            const std::string gis =
                j <= 24 ? std::to_string(s.Categories.Cats[j - 1].GISNumber) + "," : std::string("NA,");
            EXPECT_NE(line.find("\"Protect None\"," + gis), std::string::npos) << line;
            EXPECT_NE(line.find(",\"c" + std::to_string(j) + "\","), std::string::npos) << line;
        }
        EXPECT_NE(master[24].find(",26,"), std::string::npos) << "the last classic category has GIS number 26";
    }
}

TEST_F(ResultTables, AreasInOrderWholeMapOutputSitesRasterSites)
{
    s.Site.AddOutputSite().Description = "Second";
    // The added output site makes four areas, so the summary is sized again. It goes in before the
    // raster site, which moves from index 2 to 3.
    s.Summary.assign(4, std::vector<TQUELM_Simulation::SummaryRow>(2));
    s.TStepIter = 0;
    ASSERT_TRUE(s.Save_CSV_File());
    const auto lines = test::TextLines(ReadFileBytes(ResultsName()));
    // Three preamble lines, the header and one row for each of the four areas. Each rfind from
    // position 0 tests how the line begins.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4].rfind("\"0\",\"Bay, \"\"north\"\"\",", 0), 0u);
    EXPECT_EQ(lines[5].rfind("\"0\",\"Inlet\",", 0), 0u);
    EXPECT_EQ(lines[6].rfind("\"0\",\"Second\",", 0), 0u);
    EXPECT_EQ(lines[7].rfind("\"0\",\"Raster 1\",", 0), 0u);
}

TEST_F(ResultTables, RunRecordLinesOfAPlainRun)
{
    s.RunRecordFileName = dir.File("record.txt");
    WriteFileBytes(s.RunRecordFileName, "");
    ASSERT_TRUE(s.Save_CSV_File());
    const auto lines = test::TextLines(ReadFileBytes(s.RunRecordFileName));
    ASSERT_EQ(lines.size(), 3u);
    // Compared only up to the opening bracket; what follows it is left open. The two blanks before
    // Results are the one that ends "1.235 meters " and the separator.
    EXPECT_EQ(lines[0].rfind("\"1.235 meters  Results:\" " + ResultsName() + "     (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("\"\"Custom\",\"1.235 meters \" appended to Master CSV:\" " + dir.File("out.run.CSV") +
                                 "     (",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(lines[2], "");

    // Analyses append nothing.
    WriteFileBytes(s.RunRecordFileName, "");
    s.RunUncertainty = true;
    ASSERT_TRUE(s.Save_CSV_File());
    EXPECT_EQ(ReadFileBytes(s.RunRecordFileName), "");
}

// The folder "missing" does not exist, so each attempt fails the same way. The first answer asks
// for another try and the second gives up, which is why the same message is expected exactly
// twice.
TEST_F(ResultTables, AFileThatCannotBeWrittenAsksToRetryThenGivesUp)
{
    MessageRecorder messages;
    messages.Answers = {MsgAnswer::Yes, MsgAnswer::No};
    s.OutputFileN = dir.File("missing/out.run");
    s.RunRecordFileName = dir.File("record.txt");
    WriteFileBytes(s.RunRecordFileName, "");
    EXPECT_FALSE(s.Save_CSV_File()) << "a run whose table was lost ends as a failure";
    const std::string name = dir.File("missing/out_run, 2010, 1.235 meters Protect Developed Dry Land No Dikes.CSV");
    ASSERT_EQ(messages.Shown.size(), 2u);
    for (const auto& m : messages.Shown)
        EXPECT_EQ(m.Text, "Error writing to file " + name + " (No such file or directory).  Retry?");
    EXPECT_FALSE(s.FileStarted);
    EXPECT_EQ(ReadFileBytes(s.RunRecordFileName), "") << "no run-record line and no master table";
    // Counts the entries of the folder: only record.txt, which the test itself wrote.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              1);
}

// Runs that append to one master table at once take turns under the table's
// lock: a run waits while another holds it, and one that waited on a table
// removed meanwhile appends to the table that now has the name.
TEST(MasterTableAppends, RunsTakeTurnsUnderTheTablesLock)
{
    TempDir dir;
    const std::string fn = dir.File("master.csv");
    AppendTableLines(fn, "H\r\n", "a\r\n");
    AppendTableLines(fn, "H\r\n", "b\r\n");
    EXPECT_EQ(ReadFileBytes(fn), "H\r\na\r\nb\r\n");

    const std::string empty = dir.File("empty.csv");
    WriteFileBytes(empty, "");
    AppendTableLines(empty, "H\r\n", "a\r\n");
    EXPECT_EQ(ReadFileBytes(empty), "H\r\na\r\n") << "an empty table starts with the header";

    // A flock lock belongs to the open file, not to the process, so this descriptor also blocks a
    // thread of the same process that opens the table itself. The lock is advisory, so the plain
    // read below still works while it is held.
    const int held = ::open(fn.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::thread other([&] { AppendTableLines(fn, "H\r\n", "c\r\n"); });
    // Gives the thread time to reach the lock. A slow start cannot fail the test, since nothing is
    // appended before the lock is released and the final bytes are the same either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFileBytes(fn), "H\r\na\r\nb\r\n") << "the other run waits for the lock";
    // What a run that failed on a new table does while it holds the lock.
    ASSERT_EQ(::unlink(fn.c_str()), 0);
    // The name now leads to a new file, while the waiting run may hold the removed one open.
    // Closing the descriptor releases the lock, and that run must then find the new table. Its
    // line c goes after x without a header, because the table is not empty.
    WriteFileBytes(fn, "H\r\nx\r\n");
    ::close(held);
    other.join();
    EXPECT_EQ(ReadFileBytes(fn), "H\r\nx\r\nc\r\n");
}

// The last argument chooses between appending (true) and replacing (false). Counting the folder's
// entries after a success and after a failure shows whether a temporary file stayed behind.
TEST(WholeTextFiles, ReplaceOnlyWhenCompleteAndAppendAllOrNothing)
{
    TempDir dir;
    const std::string fn = dir.File("t.csv");
    WriteTextFileWhole(fn, "one\r\n", false);
    EXPECT_EQ(ReadFileBytes(fn), "one\r\n");
    WriteTextFileWhole(fn, "two\r\n", true);
    EXPECT_EQ(ReadFileBytes(fn), "one\r\ntwo\r\n");
    WriteTextFileWhole(fn, "new\r\n", false);
    EXPECT_EQ(ReadFileBytes(fn), "new\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";

    // A folder under the final name: the new table cannot take its place.
    std::filesystem::create_directory(dir.File("busy.csv"));
    // A file inside keeps the folder from being empty, so it cannot be replaced by a rename. Its
    // content is checked afterwards to show the failed write left it alone.
    WriteFileBytes(dir.File("busy.csv/keep"), "x");
    EXPECT_THROW(WriteTextFileWhole(dir.File("busy.csv"), "data", false), QuelmError);
    EXPECT_EQ(ReadFileBytes(dir.File("busy.csv/keep")), "x");
    // The two entries are t.csv and the folder busy.csv; the count does not look inside the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left";

    // On Linux each write to this device fails as if the disk were full, which tests the error
    // path of appending. Systems without it skip the check.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(WriteTextFileWhole("/dev/full", std::string(100000, 'x'), true), QuelmError);
    }
}

}  // namespace
}  // namespace quelm

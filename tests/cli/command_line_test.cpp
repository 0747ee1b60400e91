// The program as a user starts it from a shell: the bundled example copied to a
// folder of the test, an item or a raster changed, then the program run without
// a display. Each case checks the exit code and what the program says.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/record_streams.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The tests only copy from this folder; the program runs on the copies, so its outputs do not land
// in the source tree.
const std::string kExample = std::string(QUELM_SOURCE_DIR) + "/examples/bay";
const std::string kCompleted = "Your simulations have been completed.";
const std::string kFailed = "The simulation was stopped or failed.";
// The spaces before "_GIS.ASC" and ".CSV" belong to the file names, which must match exactly.
const std::string kRaster = "bay, 2100, 1 meter _GIS.ASC";
const std::string kResults = "bay, 2100, 1 meter .CSV";

// The lines of a text with LF or CR LF line ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts, and a final line end adds no empty line:
        // "a\r\nb" and "a\r\nb\r\n" both give "a" and "b". Blank lines in between are kept.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Quotes a text as one shell word. Within single quotes only the quote itself is special, so each
// one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty text becomes '', which is still a word.
std::string Sh(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    // Stays -1 until a run has ended, a value no finished run gives.
    int ExitCode = -1;
    std::string Output;  // standard output and error
};

// Runs Command (the program and its arguments, shell-quoted) in Folder, with
// no display unless Env sets one; Env is put before the command as
// "NAME=value" words.
Outcome RunIn(const std::string& Folder, const std::string& Command, const std::string& Env = "")
{
    // A file of this run's own: runs made at once in one folder must not
    // write their outputs over each other's.
    static std::atomic<int> runs{0};
    // The name is the folder's path with a suffix, so the file lies beside the folder and not in
    // it. The checks that list the folder's files therefore do not meet it.
    const std::string output = Folder + ".output" + std::to_string(runs.fetch_add(1));
    // The display variables are unset before Env is applied, so a DISPLAY given in Env still
    // reaches the program. Env is not quoted, which lets the shell expand variables in it. Input
    // comes from /dev/null, so a program that asks a question reads end of file instead of waiting
    // for ever.
    const std::string line = "cd " + Sh(Folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Env +
                             " " + Command + " >" + Sh(output) + " 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    Outcome o;
    // A run ended by a signal gives 128 plus its number, as shells report it: an abort (signal 6)
    // gives 134, which cannot be mistaken for the exit codes 0, 1 and 2 the tests expect.
    o.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.Output = ReadFileBytes(output);
    fs::remove(output);
    return o;
}

Outcome RunQuelm(const std::string& Folder, const std::string& Argument, const std::string& Env = "")
{
    // An empty Argument means that no argument is passed at all, not an empty one.
    return RunIn(Folder, Sh(QUELM_EXE) + (Argument.empty() ? "" : " " + Sh(Argument)), Env);
}

// The bundled example in Folder (created).
void CopyExample(const fs::path& Folder)
{
    fs::create_directories(Folder);
    // Only the inputs are listed, so outputs that a run may have left in the example folder are
    // not copied. Each shapefile layer needs its .shp, .shx and .dbf together.
    for (const char* f : {"bay.txt", "dem.asc", "nwi.asc", "slope.asc", "d2m.asc", "roads.shp", "roads.shx",
                          "roads.dbf", "wells.shp", "wells.shx", "wells.dbf"})
        fs::copy_file(fs::path(kExample) / f, Folder / f, fs::copy_options::overwrite_existing);
}

// The item line "Item:..." of a text parameter file set to "Item:Value", or
// removed when Value is null.
void SetItem(const fs::path& File, const std::string& Item, const char* Value)
{
    auto lines = test::TextLines(ReadFileBytes(File.string()));
    // The colon is part of the search, so an item whose name merely begins with Item does not
    // match. Only the first matching line is changed, and it must start at the line's first
    // character.
    const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(Item + ":", 0) == 0; });
    // ASSERT returns from this helper only: the test is marked as failed but its caller carries
    // on.
    ASSERT_NE(at, lines.end()) << Item;
    if (Value) *at = Item + ":" + Value;
    else lines.erase(at);
    WriteFileBytes(File.string(), test::JoinLines(lines));
}

// Value number Index (0 = the top row's first) of an ASCII grid set to Text.
void SetRasterValue(const fs::path& File, size_t Index, const std::string& Text)
{
    auto lines = test::TextLines(ReadFileBytes(File.string()));
    size_t seen = 0;
    // The first six lines are the grid's header. Index counts on across the lines after it: with
    // 120 values to a line, Index 125 is reached on the second line with seen at 120, so values[5]
    // is replaced, which is row 2, column 6.
    for (size_t l = 6; l < lines.size(); ++l) {
        std::vector<std::string> values;
        std::string v;
        // The added blank ends the line's last value, and runs of blanks produce no empty values.
        for (const char c : lines[l] + " ") {
            if (c == ' ') {
                if (!v.empty()) values.push_back(v);
                v.clear();
            } else {
                v += c;
            }
        }
        if (Index < seen + values.size()) {
            values[Index - seen] = Text;
            std::string joined;
            // The changed line is joined again with single blanks; the other lines keep their
            // spacing.
            for (const auto& x : values) joined += (joined.empty() ? "" : " ") + x;
            lines[l] = joined;
            WriteFileBytes(File.string(), test::JoinLines(lines));
            return;
        }
        seen += values.size();
    }
    FAIL() << "no value " << Index << " in " << File;
}

std::vector<std::string> FilesMatching(const fs::path& Folder, const std::string& Pattern)
{
    std::vector<std::string> found;
    const std::regex re(Pattern);
    // The pattern has to match the whole name, not a part of it, and subfolders are not searched.
    for (const auto& e : fs::directory_iterator(Folder))
        if (std::regex_match(e.path().filename().string(), re)) found.push_back(e.path().string());
    // A directory is listed in no particular order, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// The exit code alone cannot tell a crash from a reported failure: AddressSanitizer ends a program
// with code 1 by default, the code many cases expect, and the undefined behaviour sanitizer by
// default prints its "runtime error:" and lets the program go on.
void ExpectNoFault(const Outcome& o)
{
    for (const char* fault : {"terminate called", "runtime error:", "Sanitizer", "Aborted", "core dumped"})
        EXPECT_EQ(o.Output.find(fault), std::string::npos) << o.Output;
}

// Looks for the marker that temporary names carry until they are renamed. It is used after failed
// runs too, since those must clean up as well.
void ExpectNoTemporaryFiles(const fs::path& Folder)
{
    for (const auto& e : fs::directory_iterator(Folder))
        EXPECT_EQ(e.path().filename().string().find(".saving-"), std::string::npos) << e.path();
}

// ---------------------------------------------------------------------------
// Malformed items, rasters and files: what the program says, and its exit code.

struct MalformedCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::function<void(const fs::path& folder)> change;
    int exitCode;
    std::vector<std::string> says;  // every text must appear in the output
    std::string argument = "bay.txt";
};

// Without this, GoogleTest would print a failing case as raw bytes. It is found through the
// argument's type and so has to stay in the namespace of MalformedCase.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedInput : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedInput, EndsWithItsMessageAndExitCode)
{
    const MalformedCase& c = GetParam();
    TempDir dir;
    const fs::path bay = dir.Path() / "bay";
    CopyExample(bay);
    c.change(bay);
    const Outcome o = RunQuelm(bay.string(), c.argument);
    EXPECT_EQ(o.ExitCode, c.exitCode) << o.Output;
    for (const std::string& text : c.says) {
        std::string expected = text;
        // The temporary folder is known only at run time, so the table writes "<folder>" (8
        // characters) where a message holds its path. Each occurrence is replaced before the
        // comparison.
        for (size_t at; (at = expected.find("<folder>")) != std::string::npos;) expected.replace(at, 8, bay.string());
        EXPECT_NE(o.Output.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << o.Output;
    }
    ExpectNoFault(o);
    ExpectNoTemporaryFiles(bay);
}

// Makes a change that runs later, inside the test, on that test's own copy. The parameters are
// captured by value because they are gone by then; a null value removes the item's line.
const auto item = [](const char* name, const char* value) {
    return [=](const fs::path& folder) { SetItem(folder / "bay.txt", name, value); };
};

// In this table exit code 0 means the value is accepted, 1 that loading or running failed, and 2
// that the file loaded but the windows it then needs have no display. A removed item makes the
// reader meet the next line in its place, so the expected message names both: without
// "InitZoomFactor" it finds "SaveMapsToDisk". Raster positions count from 0 here and from 1 in the
// messages: 125 is row 2, column 6.
const MalformedCase kMalformed[] = {
    {"LastYear1000", item("MaxYear", "1000"), 1,
     {"Error: Invalid last year (MaxYear) 1000: the last year must be 2000 or later", kFailed}},
    {"LastYearMaximum", item("MaxYear", "2147483647"), 0, {kCompleted}},
    {"TimeStep0", item("TimeStep", "0"), 1, {"Invalid Time Step (TimeStep) of 0 years", kFailed}},
    {"CellCountMaximum", item("NumMMEntries", "2147483647"), 0, {kCompleted}},
    {"VersionNaN", item("ReadVersionNum", "nan"), 1,
     {"Load Simulation Error: File Version Number (nan) is not a number", "QUELM could not load \"bay.txt\""}},
    {"MissingBoolean", item("RunSpecificYears", nullptr), 1,
     {"Text Read Name Mismatch, Line 1736 Expecting Variable \"RunSpecificYears\"; read variable \"YearsString\""}},
    {"MissingDouble", item("InitZoomFactor", nullptr), 1,
     {"Text Read Name Mismatch, Line 1795 Expecting Variable \"InitZoomFactor\"; read variable \"SaveMapsToDisk\""}},
    {"PhotoDateMinimum", item("NWI_Photo_Date", "-2147483648"), 1,
     {"Invalid year (NWI_Photo_Date) -2147483648 of the global subsite", kFailed}},
    {"ElevationDateMinimum", item("DEM_date", "-2147483648"), 1,
     {"Invalid year (DEM_date) -2147483648 of the global subsite", kFailed}},
    {"RescaleMaximum", item("RescaleMap", "2147483647"), 1,
     {"The rescale factor of the map (RescaleMap) is 2147483647: it cannot be larger than the site's grid", kFailed}},
    {"GISYearsNotANumber", item("GISYears", "2100, 20x0"), 1,
     {"Invalid list of GIS years (GISYears) \"2100, 20x0\": '20x0' is not a valid integer value", kFailed}},
    {"ElevationNaN", [](const fs::path& f) { SetRasterValue(f / "dem.asc", 0, "nan"); }, 1,
     {"Error Reading dem.asc File.  Row:1; Col:1.  The value \"nan\" is not a number.", kFailed}},
    {"ElevationInfinite", [](const fs::path& f) { SetRasterValue(f / "dem.asc", 125, "inf"); }, 1,
     {"Error Reading dem.asc File.  Row:2; Col:6.  The value \"inf\" is not a number.", kFailed}},
    {"Elevation1e39", [](const fs::path& f) { SetRasterValue(f / "dem.asc", 2, "1e39"); }, 1,
     {"Error Reading dem.asc File.  Row:1; Col:3.  The value 1E39 is beyond what a 32-bit value holds.", kFailed}},
    {"ElevationRasterIsAFolder",
     [](const fs::path& f) {
         fs::create_directory(f / "folder.asc");
         SetItem(f / "bay.txt", "ElevFileN", "folder.asc");
     },
     1, {"File Setup Error, \"folder.asc\" is a folder, not a raster file", kFailed}},
    {"SlopeRasterIsAPipe",
     [](const fs::path& f) {
         // Opening a pipe for reading waits until someone writes to it, and nobody does here. The
         // program has to look at the kind of file before opening it, or this case would hang.
         ASSERT_EQ(::mkfifo((f / "pipe.asc").c_str(), 0600), 0);
         SetItem(f / "bay.txt", "SLPFileN", "pipe.asc");
     },
     1, {"File Setup Error, \"pipe.asc\" is not a regular file (a pipe, device or socket)", kFailed}},
    {"UpliftRasterIsADevice", item("UpliftFileN", "/dev/zero"), 1,
     {"File Setup Error, \"/dev/zero\" is not a regular file (a pipe, device or socket)", kFailed}},
    {"MasterTableCannotBeWritten", [](const fs::path& f) { fs::create_directory(f / "bay.CSV"); }, 1,
     {"Error writing to file <folder>/bay.CSV (Is a directory).  Retry?", kFailed}},
    {"ParameterFileIsAFolder", [](const fs::path& f) { fs::create_directory(f / "folder.txt"); }, 1,
     {"Cannot open file \"folder.txt\". Is a directory", "QUELM could not load \"folder.txt\""}, "folder.txt"},
    {"NotRunAtOnce", item("ExecuteImmediately", "FALSE"), 2,
     {"\"bay.txt\" was loaded, but it does not ask to be run at once",
      "QUELM's windows need a display, and there is none: neither DISPLAY nor WAYLAND_DISPLAY is set."}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedInput, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Codes of no category are left out of the map, and the run record says so.
TEST(Program, CategoryCodesOfNoCategoryAreStatedInTheRunRecord)
{
    TempDir dir;
    const fs::path bay = dir.Path() / "bay";
    CopyExample(bay);
    // Two cells of 999 and one of -5 make the 3 cells of the first message. The cell with 2.5 is
    // not among them: it is read as 2 and reported by the second message.
    SetRasterValue(bay / "nwi.asc", 0, "999");
    SetRasterValue(bay / "nwi.asc", 1, "999");
    SetRasterValue(bay / "nwi.asc", 500, "-5");
    SetRasterValue(bay / "nwi.asc", 501, "2.5");
    const Outcome o = RunQuelm(bay.string(), "bay.txt");
    EXPECT_EQ(o.ExitCode, 0) << o.Output;
    // The underscore keeps bay.txt itself out, so just the run record matches.
    const auto records = FilesMatching(bay, R"(bay_.*\.txt)");
    ASSERT_EQ(records.size(), 1u) << o.Output;
    const std::string record = ReadFileBytes(records[0]);
    EXPECT_NE(record.find("3 cells hold codes that no land category has, left out of the map as blank cells: codes -5 "
                          "(1 cell), 999 (2 cells)."),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("1 cell holds a code that is not a whole number, read as its whole part."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Specific years: each step sets the last year to the list's last, so the run
// ends at that year whatever last year was stored.

TEST(Program, SpecificYearsRunToTheLastListedYear)
{
    struct Case {
        const char* storedLastYear;
        const char* years;
        const char* lastYear;
        std::vector<std::string> rows;
    };
    // The stored last year is wrong in both directions: 2100 lies after the list's end and 2040
    // before it. The first case also expects the rows "0" and "2010", which its list does not
    // name.
    for (const Case& c : {Case{"2100", "2030, 2050", "2050", {"\"0\"", "\"2010\"", "\"2030\"", "\"2050\""}},
                          Case{"2040", "2030, 2050, 2075", "2075", {"\"2030\"", "\"2050\"", "\"2075\""}}}) {
        SCOPED_TRACE(c.years);
        TempDir dir;
        const fs::path bay = dir.Path() / "bay";
        CopyExample(bay);
        SetItem(bay / "bay.txt", "RunSpecificYears", "TRUE");
        SetItem(bay / "bay.txt", "YearsString", c.years);
        SetItem(bay / "bay.txt", "MaxYear", c.storedLastYear);
        const Outcome o = RunQuelm(bay.string(), "bay.txt");
        EXPECT_EQ(o.ExitCode, 0) << o.Output;
        EXPECT_NE(o.Output.find(kCompleted), std::string::npos) << o.Output;
        ExpectNoFault(o);
        // The results table carries the last year in its name, so its mere existence under this
        // name shows where the run ended.
        const fs::path table = bay / ("bay, " + std::string(c.lastYear) + ", 1 meter .CSV");
        ASSERT_TRUE(fs::exists(table)) << o.Output;
        const std::string text = ReadFileBytes(table.string());
        // The line end before the year and the site name after it tie the match to the start of a
        // row, so the same number elsewhere in the table does not count.
        for (const std::string& row : c.rows) EXPECT_NE(text.find("\r\n" + row + ",\"Bay\""), std::string::npos) << row;
    }
}

// ---------------------------------------------------------------------------
// Files and paths.

// The README's own command: the simulation named by a relative path with a
// folder. Its run record goes beside it.
TEST(Program, ARelativePathRunWritesItsRecordBesideTheSimulation)
{
    TempDir dir;
    CopyExample(dir.Path() / "examples" / "bay");
    const Outcome o = RunQuelm(dir.Path().string(), "examples/bay/bay.txt");
    EXPECT_EQ(o.ExitCode, 0) << o.Output;
    EXPECT_EQ(o.Output.find("Error"), std::string::npos) << o.Output;
    const auto records = FilesMatching(dir.Path() / "examples" / "bay", R"(bay_.*\.txt)");
    ASSERT_EQ(records.size(), 1u) << o.Output;
    const std::string record = ReadFileBytes(records[0]);
    EXPECT_NE(record.find("Spatial Data Written"), std::string::npos) << record;
    EXPECT_NE(record.find("appended to Master CSV"), std::string::npos) << record;
    // This folder would appear if the relative path were applied a second time from within the
    // simulation's own folder.
    EXPECT_FALSE(fs::exists(dir.Path() / "examples" / "bay" / "examples"));
}

// Runs of one simulation in one folder at once (the same output names, the
// same second): each writes its own temporary files and its own run record,
// so every raster, table and record left is whole.
TEST(Program, RunsAtOnceWithOneOutputNameLeaveWholeFiles)
{
    TempDir dir;
    const fs::path alone = dir.Path() / "alone";
    CopyExample(alone);
    SetItem(alone / "bay.txt", "GISEachYear", "TRUE");
    ASSERT_EQ(RunQuelm(alone.string(), "bay.txt").ExitCode, 0);
    // One run by itself gives the reference: its files are compared with those of the runs made
    // together, and its line count includes the header.
    const size_t masterLines = Lines(ReadFileBytes((alone / "bay.CSV").string())).size();
    const auto rasters = FilesMatching(alone, R"(bay, .*_GIS\.ASC)");
    ASSERT_EQ(rasters.size(), 12u) << "categories and salinities: the initial condition, time zero and four steps";

    constexpr int kRuns = 4;
    const fs::path together = dir.Path() / "together";
    CopyExample(together);
    SetItem(together / "bay.txt", "GISEachYear", "TRUE");
    // Sized before the threads start, so each thread writes an element of its own and needs no
    // lock. The vector is read only after all of them are joined.
    std::vector<Outcome> outcomes(kRuns);
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.emplace_back([&, r] { outcomes[static_cast<size_t>(r)] = RunQuelm(together.string(), "bay.txt"); });
    for (std::thread& t : runs) t.join();
    for (const Outcome& o : outcomes) EXPECT_EQ(o.ExitCode, 0) << o.Output;

    // All runs compute the same result, so a whole file equals the reference byte for byte,
    // whichever run wrote it last. A mixture of two runs' writes would differ.
    for (const std::string& raster : rasters) {
        const std::string name = fs::path(raster).filename().string();
        EXPECT_EQ(ReadFileBytes((together / name).string()), ReadFileBytes(raster)) << name;
    }
    EXPECT_EQ(ReadFileBytes((together / kResults).string()), ReadFileBytes((alone / kResults).string()));
    const auto master = Lines(ReadFileBytes((together / "bay.CSV").string()));
    // Each run appends its lines but the header stands once: if a single run leaves 7 lines, four
    // runs must leave 4 * 6 + 1 = 25.
    EXPECT_EQ(master.size(), kRuns * (masterLines - 1) + 1) << "one header and every run's lines";
    EXPECT_EQ(std::count(master.begin(), master.end(), master.front()), 1);
    const auto records = FilesMatching(together, R"(bay_.*\.txt)");
    EXPECT_EQ(records.size(), static_cast<size_t>(kRuns));
    for (const std::string& record : records) {
        const std::string text = ReadFileBytes(record);
        const auto count = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
            return n;
        };
        // Each of these texts stands once in a whole record; a second one would mean that two runs
        // wrote into the same file.
        EXPECT_EQ(count("Run at "), 1u) << record;
        EXPECT_EQ(count("END OF PRE-MODEL-RUN LOG FILE"), 1u) << record;
        EXPECT_EQ(count("appended to Master CSV"), 1u) << record;
    }
    ExpectNoTemporaryFiles(together);
}

// A small file system of its own, mounted for the test (root only).
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at)
    {
        fs::create_directories(at_);
        // Mounting fails without the needed rights. The failure is only remembered here, so that
        // the test can skip itself.
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        // A lazy unmount succeeds even while something still uses the disk, so the mount does not
        // outlive the test.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Fills the disk but for Pages pages of 4 KiB.
    void LeaveFree(int64_t Pages)
    {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(at_.c_str(), &st), 0);
        // The space is counted in bytes. With 1000000 bytes free and Pages 3, the filler takes
        // 1000000 - 12288 = 987712. The free space must be at least Pages pages, as the size is
        // turned into an unsigned number.
        const int64_t free = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
        // The stream is a temporary and closes at the end of this statement, so the filler is
        // written out before the program starts.
        std::ofstream(at_ / "filler", std::ios::binary) << std::string(static_cast<size_t>(free - Pages * 4096), 'x');
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A disk that fills while the master table is written: the run ends as a
// failure that names the table and the reason, the table as it was.
TEST(Program, AFullDiskAtTheMasterTableEndsTheRunAsAFailure)
{
    TempDir dir;
    const fs::path inputs = dir.Path() / "inputs";
    CopyExample(inputs);
    // Declared after dir and therefore destroyed before it: the disk is unmounted before the
    // temporary folder is removed.
    SmallDisk disk(dir.Path() / "disk");
    if (!disk.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    const fs::path sim = dir.Path() / "disk" / "bay.txt";
    fs::copy_file(inputs / "bay.txt", sim);
    const std::pair<const char*, const char*> rasters[] = {
        {"ElevFileN", "dem.asc"}, {"NWIFileN", "nwi.asc"}, {"SLPFileN", "slope.asc"}, {"D2MFileN", "d2m.asc"}};
    // The rasters are named by absolute path and read from the ordinary disk, so the small one
    // holds just the parameter file and the outputs.
    for (const auto& [item, file] : rasters) SetItem(sim, item, (inputs / file).string().c_str());
    // The infrastructure layers and their output tables stay off the small disk.
    std::string text = ReadFileBytes(sim.string());
    // SetItem changes only the first line of an item, and "InputFName" occurs once per layer, so
    // each is found by its file name. The 11 is the length of "InputFName:", and whatever follows
    // the name on its line is kept.
    for (const std::string layer : {"roads.shp", "wells.shp"})
        text.replace(text.find("InputFName:" + layer), 11 + layer.size(), "InputFName:" + (inputs / layer).string());
    // This must be written back before the next SetItem, which reads the file again from the disk.
    // All changes to it also come before LeaveFree, while there is still room.
    WriteFileBytes(sim.string(), text);
    SetItem(sim, "SaveGIS", "FALSE");
    SetItem(sim, "Complete_RunRec", "FALSE");
    // The run record and the results table take a page each; the master
    // table needs six.
    disk.LeaveFree(3);
    const Outcome o = RunQuelm((dir.Path() / "disk").string(), "bay.txt");
    EXPECT_EQ(o.ExitCode, 1) << o.Output;
    EXPECT_NE(o.Output.find("Error writing to file " + (dir.Path() / "disk" / "bay.CSV").string() +
                            " (No space left on device).  Retry?"),
              std::string::npos)
        << o.Output;
    EXPECT_NE(o.Output.find(kFailed), std::string::npos) << o.Output;
    EXPECT_EQ(o.Output.find(kCompleted), std::string::npos) << o.Output;
    EXPECT_FALSE(fs::exists(dir.Path() / "disk" / "bay.CSV")) << "no part of a master table";
    // The results table did fit, which shows that the space ran out at the master table and not
    // earlier.
    EXPECT_TRUE(fs::exists(dir.Path() / "disk" / kResults));
    ExpectNoTemporaryFiles(dir.Path() / "disk");
}

// Every replacing save flushes its temporary file, renames it and flushes the
// folder (strace is the witness).
TEST(Program, OutputsAreFlushedToDiskBeforeAndAfterTheirRename)
{
    // Strace may not be installed, or tracing may be forbidden, as in some containers. Running it
    // on a trivial command finds out either way.
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
    TempDir dir;
    const fs::path bay = dir.Path() / "bay";
    CopyExample(bay);
    // The log lies outside the simulation's folder. The option -y makes strace print the path
    // behind each descriptor, as in fsync(5</folder/name>), and the searches below rely on that;
    // -f follows the program's threads and child processes.
    const std::string log = dir.File("trace");
    // LeakSanitizer cannot work under a tracer: a sanitized program runs without it.
    const Outcome o = RunIn(bay.string(),
                            "strace -f -y -qq -s 4096 -e trace=fsync,rename,renameat,renameat2 -o " + Sh(log) + " " +
                                Sh(QUELM_EXE) + " bay.txt",
                            "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"");
    ASSERT_EQ(o.ExitCode, 0) << o.Output;
    const auto lines = Lines(ReadFileBytes(log));
    for (const std::string& output : {kRaster, kResults}) {
        SCOPED_TRACE(output);
        const std::string final = (bay / output).string();
        // The rename of a temporary file onto the output.
        const auto renamed = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("rename") != std::string::npos && l.find(".saving-") != std::string::npos &&
                   l.find("\"" + final + "\"") != std::string::npos;
        });
        ASSERT_NE(renamed, lines.end());
        // The first quoted text on the line is the old name, for rename as well as for renameat,
        // whose folder arguments are not quoted.
        const size_t q1 = renamed->find('"');
        const std::string temp = renamed->substr(q1 + 1, renamed->find('"', q1 + 1) - q1 - 1);
        const std::string tempName = fs::path(temp).filename().string();
        // Only the lines before the rename are searched. The closing bracket ties the match to the
        // end of the descriptor's path.
        EXPECT_TRUE(std::any_of(lines.begin(), renamed, [&](const std::string& l) {
            return l.find("fsync(") != std::string::npos && l.find(tempName + ">") != std::string::npos;
        })) << "the temporary file is flushed before its rename";
        // Here the search starts at the rename. Both brackets surround the path, so only a flush
        // of the folder itself counts and not one of a file in it.
        EXPECT_TRUE(std::any_of(renamed, lines.end(), [&](const std::string& l) {
            return l.find("fsync(") != std::string::npos && l.find("<" + bay.string() + ">") != std::string::npos;
        })) << "the folder is flushed after the rename";
    }
}

// ---------------------------------------------------------------------------
// Without a display.

TEST(Program, WithoutADisplayTheProgramSaysSoAndExitsNonZero)
{
    TempDir dir;
    const fs::path bay = dir.Path() / "bay";
    CopyExample(bay);
    struct Case {
        std::string argument, env;
        int exitCode;
        std::vector<std::string> says;
    };
    // With no file to run the program goes on to its windows and ends with code 2. A file that
    // cannot be loaded ends it with code 1 and its own message, although there is no display in
    // that case either.
    const Case cases[] = {
        {"", "", 2, {"QUELM's windows need a display, and there is none"}},
        {"missing.txt", "", 1,
         {"Cannot open file \"missing.txt\". No such file or directory", "QUELM could not load \"missing.txt\""}},
        // A display that is named but does not answer.
        {"", "DISPLAY=:7311", 2, {"QUELM could not open its windows: they need a display that answers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument + " " + c.env);
        const Outcome o = RunQuelm(bay.string(), c.argument, c.env);
        EXPECT_EQ(o.ExitCode, c.exitCode) << o.Output;
        for (const std::string& text : c.says) EXPECT_NE(o.Output.find(text), std::string::npos) << o.Output;
        ExpectNoFault(o);
    }
}

// The run-at-once road ends as the program's end does: the settings file beside
// the program has the simulation, by its absolute name, at the top of the
// recent files.
TEST(Program, ARunAtOnceRecordsTheFileAtTheTopOfTheRecentFiles)
{
    TempDir dir;
    // The program gets a folder of its own because its settings file is looked for beside it; the
    // build folder's settings stay untouched.
    const fs::path program = dir.Path() / "program" / "quelm";
    fs::create_directories(program.parent_path());
    std::error_code ec;
    // A hard link saves copying the program but cannot cross file systems, so a copy is the way
    // out when it fails.
    fs::create_hard_link(QUELM_EXE, program, ec);
    if (ec) fs::copy_file(QUELM_EXE, program);
    WriteFileBytes((program.parent_path() / "QUELM6.INI").string(),
                   "[RecentFiles]\nFile1=/older/one.txt\nFile2=/older/two.txt\n");
    CopyExample(dir.Path() / "work" / "bay");
    const Outcome o = RunIn((dir.Path() / "work").string(), Sh(program.string()) + " bay/bay.txt");
    ASSERT_EQ(o.ExitCode, 0) << o.Output;
    const auto ini = Lines(ReadFileBytes((program.parent_path() / "QUELM6.INI").string()));
    const std::string absolute = (dir.Path() / "work" / "bay" / "bay.txt").string();
    // The new file goes in front by its absolute path although it was given as "bay/bay.txt", and
    // the older ones move down a place: what was File1 is now File2.
    EXPECT_NE(std::find(ini.begin(), ini.end(), "File1=" + absolute), ini.end()) << ReadFileBytes((program.parent_path() / "QUELM6.INI").string());
    EXPECT_NE(std::find(ini.begin(), ini.end(), "File2=/older/one.txt"), ini.end()) << ReadFileBytes((program.parent_path() / "QUELM6.INI").string());
    EXPECT_NE(std::find(ini.begin(), ini.end(), "File3=/older/two.txt"), ini.end()) << ReadFileBytes((program.parent_path() / "QUELM6.INI").string());
}

// The analyses run at once without a display: a fixed seed gives the same
// tables and rasters in separate processes and at any thread count, a set-up
// that cannot run ends with its message and exit code 1, and the sensitivity
// run writes its workbook.
TEST(Program, AnalysesRunAtOnceAndRepeatInEveryProcess)
{
    TempDir dir;
    // Holds the files of the single-threaded run, by name without folder, as the reference for the
    // runs with 8 and 3 threads.
    std::map<std::string, std::string> first;
    for (const char* threads : {"1", "8", "3"}) {
        SCOPED_TRACE(std::string("QUELM_THREADS=") + threads);
        const fs::path bay = dir.Path() / (std::string("t") + threads) / "bay";
        CopyExample(bay);
        fs::copy_file(fs::path(kExample) / "bay_uncert.txt", bay / "bay_uncert.txt");
        const Outcome o = RunQuelm(bay.string(), "bay_uncert.txt", std::string("QUELM_THREADS=") + threads);
        ASSERT_EQ(o.ExitCode, 0) << o.Output;
        EXPECT_NE(o.Output.find(kCompleted), std::string::npos) << o.Output;
        ExpectNoFault(o);
        std::map<std::string, std::string> files;
        // Besides the table of all data this matches names such as "1_bay_uncert.csv,
        // 2100,_GIS.ASC" and the like ending in ".CSV", with a single digit in front.
        for (const std::string& f : FilesMatching(bay, R"(bay_uncert_alldata\.csv|\d_bay_uncert\.csv, 2100,(_GIS\.ASC|\.CSV))"))
            files[fs::path(f).filename().string()] = ReadFileBytes(f);
        // One table of all data and six pairs of a raster and a table make 13. The count matters
        // because two equally incomplete sets would also compare as equal.
        EXPECT_EQ(files.size(), 1u + 2 * 6);
        if (first.empty())
            first = files;
        else
            EXPECT_TRUE(files == first) << "the tables or rasters differ";
    }

    // Two protection options: refused before any run.
    const fs::path refused = dir.Path() / "refused" / "bay";
    CopyExample(refused);
    fs::copy_file(fs::path(kExample) / "bay_uncert.txt", refused / "bay_uncert.txt");
    SetItem(refused / "bay_uncert.txt", "Prot_To_Run[ProtAll]", "TRUE");
    const Outcome no = RunQuelm(refused.string(), "bay_uncert.txt");
    EXPECT_EQ(no.ExitCode, 1) << no.Output;
    EXPECT_NE(no.Output.find("Uncertainty runs must be set up to run one SLR scenario / Protection Scenario only."),
              std::string::npos)
        << no.Output;
    // Neither a log nor a data table may exist, which shows that the refusal came before any of
    // the analysis was written.
    EXPECT_TRUE(FilesMatching(refused, R"(.*uncertlog.*|.*alldata.*)").empty());

    const fs::path sens = dir.Path() / "sens" / "bay";
    CopyExample(sens);
    fs::copy_file(fs::path(kExample) / "bay_sens.txt", sens / "bay_sens.txt");
    const Outcome o = RunQuelm(sens.string(), "bay_sens.txt");
    EXPECT_EQ(o.ExitCode, 0) << o.Output;
    ExpectNoFault(o);
    EXPECT_TRUE(fs::exists(sens / "bay_sens.xls"));
    EXPECT_TRUE(fs::exists(sens / "bay_sens_sensitivitylog.txt"));
}

}  // namespace
}  // namespace quelm

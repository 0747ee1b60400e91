// The run record: a text log beside the simulation file of which program ran
// when, with which input rasters, optionally the whole simulation in text form
// (which loads back as a parameter file), and a line for every output file.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/user_messages.h"
#include "engine/simulation.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

const char* const kMarkerLine =
    "---------------- ALL QUELM PARAMETERS SHOWN BELOW.  CLIP BELOW THIS LINE TO READ INTO QUELM AS TXT FILE  "
    "---------------- ";
const char* const kEndOfHeaderLine = "---------------- END OF PRE-MODEL-RUN LOG FILE  ---------------- ";

// localtime_r fills the struct given to it, whereas localtime hands back a buffer that calls on
// other threads would share.
std::tm LocalTime(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Dates and times in the record: the same numeric form on every machine.
std::string DateTimeText(const std::tm& tm)
{
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// to_chars ignores the locale, so the decimal mark is a point on every machine: 6.7 gives "6.70".
// A value too long for the buffer gives an empty string.
std::string FixedTwoDecimals(double v)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

// Made for file names, hence points instead of colons in the time. The month has no leading zero:
// 7 March 2024, 09:05:30 gives "2024-3-07_(09.05.30)".
std::string RunTimeStamp(const std::tm& t)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%d-%02d_(%02d.%02d.%02d)", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Writes through RunRecordFile, so it does nothing unless a caller has that writer open. A blank
// name, a missing file or a directory leaves no line; the time shown is the file's last
// modification.
void TQUELM_Simulation::SummarizeFileInfo(const std::string& Desc, const std::string& FN)
{
    if (FN.empty() || !RunRecordFile) return;
    const std::string path = ResolvePath(FN);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    RunRecordFile->WriteLine("\"" + Desc + ":\" " + path + "     (" + DateTimeText(LocalTime(st.st_mtime)) + ")");
}

void TQUELM_Simulation::WriteRunRecordFile()
{
    // Uncertainty and sensitivity runs leave here, with RunTime and RunRecordFileName still as
    // they were.
    if (RunUncertainty || RunSensitivity) return;
    // The clock is read once, so the stamp in the file name and the time in the first line agree.
    const std::tm now = LocalTime(std::time(nullptr));
    RunTime = RunTimeStamp(now);

    // Beside the simulation file; a simulation never saved keeps its record
    // beside its output files.
    std::string base = !FileN.empty() ? ResolvePath(FileN) : ResolvePath(OutputFileN);
    if (base.empty()) {
        // An empty name makes the append methods return at once, so this run's lines can't land in
        // an earlier run's record.
        RunRecordFileName.clear();
        Messages().Show(MsgKind::Error, "Error writing Run-Record File: the simulation has neither a file name "
                                        "nor an output file name to place it beside.");
        return;
    }
    // Only the last extension goes: "Bay.v2.txt" gives "Bay.v2_" and the stamp. The stamp itself
    // contains points, so ".txt" is joined on as text; replacing an extension after this would cut
    // the stamp.
    const std::string stem = fs::path(base).replace_extension().string() + "_" + RunTime;
    RunRecordFileName = stem + ".txt";

    try {
        // Another run of the simulation in the same second keeps its record:
        // this one takes the next free name.
        for (int n = 2;; ++n) {
            try {
                RunRecordFile = std::make_unique<TextWriter>(RunRecordFileName, TextWriter::Mode::CreateNew);
                break;
            } catch (const FileExistsError&) {
                // The plain name is tried at n = 2, and a clash there leads to "_2", tried at n =
                // 3. The last name tried is "_99", at n = 100; a clash on it is passed on.
                if (n > 99) throw;
                RunRecordFileName = stem + "_" + std::to_string(n) + ".txt";
            }
        }
        TextWriter& w = *RunRecordFile;
        w.WriteLine("QUELM 6.7.1 beta Run at " + DateTimeText(now));
        w.WriteLine("QUELM File Version " + FixedTwoDecimals(VersionNum) + " Build 6.7.0248");
        SummarizeFileInfo("QUELM6 File Name", FileN);
        w.WriteLine("");
        w.WriteLine("EXTERNAL DATA SUMMARY");
        const std::pair<const char*, const std::string*> inputs[] = {
            {"DEM File", &ElevFileN},          {"QUELM Categories", &NWIFileN},
            {"SLOPE File", &SLPFileN},         {"DIKE File", &DikFileN},
            {"Pct. Impervious", &IMPFileN},    {"Raster Output Sites", &ROSFileN},
            {"VDATUM", &VDFileN},              {"Uplift/Subsidence", &UpliftFileN},
            {"Salinity", &SalFileN},           {"Storm Surge", &StormFileN},
            {"Distance to Mouth", &D2MFileN}};
        for (const auto& [desc, name] : inputs) SummarizeFileInfo(desc, *name);
        w.WriteLine("");
        if (Complete_RunRec) {
            w.WriteLine(kMarkerLine);
            {
                // The inner braces end the scope before the blank line below is written directly
                // to the writer.
                ItemStreamScope scope(w);
                GlobalLN = 0;
                SaveBody(nullptr);
            }
            w.WriteLine("");
        }
        w.WriteLine(kEndOfHeaderLine);
        // Closed inside the try, so that a QuelmError raised while closing is reported like one
        // from writing.
        w.Close();
        RunRecordFile.reset();
    } catch (const QuelmError& e) {
        // The file name stays set: the message below needs it, and later appends still try that
        // file.
        RunRecordFile.reset();
        Messages().Show(MsgKind::Error, "Error writing Run-Record File " + RunRecordFileName);
        Messages().Show(MsgKind::Error, e.what());
    }
}

// Uses a writer of its own and leaves RunRecordFile alone. Without a record it returns false
// silently; a failed write also shows a message.
bool TQUELM_Simulation::AppendRunRecord(const std::vector<std::string>& lines)
{
    if (RunRecordFileName.empty()) return false;
    try {
        TextWriter w(RunRecordFileName, TextWriter::Mode::Append);
        for (const auto& l : lines) w.WriteLine(l);
        w.Close();
        return true;
    } catch (const QuelmError&) {
        Messages().Show(MsgKind::Error, "Error appending to Run-Record File " + RunRecordFileName);
        return false;
    }
}

void TQUELM_Simulation::AppendFileInfo(const std::string& Desc, const std::string& FN)
{
    if (UncAnalysis || SensAnalysis || RunRecordFileName.empty()) return;
    try {
        // The member is opened, not a local writer, because SummarizeFileInfo writes only through
        // RunRecordFile.
        RunRecordFile = std::make_unique<TextWriter>(RunRecordFileName, TextWriter::Mode::Append);
        SummarizeFileInfo(Desc, FN);
        RunRecordFile->Close();
    } catch (const QuelmError&) {
        Messages().Show(MsgKind::Error, "Error appending to Run-Record File " + RunRecordFileName);
    }
    // Reached after success and failure alike, so no writer stays open between calls.
    RunRecordFile.reset();
}

void TQUELM_Simulation::NoteCategoryCodesLeftOut()
{
    if (UncAnalysis || SensAnalysis || RunUncertainty || RunSensitivity) return;
    std::vector<std::string> lines;
    if (!UnknownCategoryCodes.empty()) {
        int64_t cells = 0;
        std::string codes;
        // With code 12 in 1 cell and code 40 in 3, cells becomes 4 and codes "12 (1 cell), 40 (3
        // cells)".
        for (const auto& [code, n] : UnknownCategoryCodes) {
            cells += n;
            codes += (codes.empty() ? "" : ", ") + std::to_string(code) + " (" + std::to_string(n) +
                     (n == 1 ? " cell)" : " cells)");
        }
        lines.push_back("\"Land-category raster:\" " + ResolvePath(NWIFileN) + ": " + std::to_string(cells) +
                        (cells == 1 ? " cell holds a code" : " cells hold codes") +
                        " that no land category has, left out of the map as blank cells: codes " + codes + ".");
    }
    // Independent of the unknown codes above: one raster can give both lines.
    if (FractionalCategoryCells > 0)
        lines.push_back("\"Land-category raster:\" " + ResolvePath(NWIFileN) + ": " +
                        std::to_string(FractionalCategoryCells) +
                        (FractionalCategoryCells == 1
                             ? " cell holds a code that is not a whole number, read as its whole part."
                             : " cells hold codes that are not whole numbers, read as their whole parts."));
    // With nothing to report the record isn't opened, and no stray blank line is added.
    if (lines.empty()) return;
    lines.emplace_back("");
    AppendRunRecord(lines);
}

}  // namespace quelm

// The results table of a run and the master table of the simulation.
#include "engine/result_tables.h"

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/replace_file.h"
#include "core/rounding.h"
#include "core/user_messages.h"
#include "engine/output_names.h"
#include "engine/simulation.h"
#include "engine/summary.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

std::string RightAligned(std::string text, size_t width)
{
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string NowText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Writes all of Text to the open file descriptor; the system's reason when it
// cannot.
std::string WriteAll(int fd, const std::string& Text)
{
    size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? std::strerror(errno) : std::string("nothing more could be written");
        done += static_cast<size_t>(n);
    }
    return {};
}

// "Error writing to file <name> (<reason>).  Retry?" until Write succeeds or
// the user gives up (headless runs give up at once): false then.
bool WriteWithRetry(const std::string& FileN, const std::function<void()>& Write)
{
    for (;;) {
        try {
            Write();
            return true;
        } catch (const SaveError& e) {
            if (Messages().Ask(MsgKind::Error, "Error writing to file " + FileN + " (" + e.Reason() + ").  Retry?",
                               MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes)
                return false;
        }
    }
}

}  // namespace

std::string CsvNumber(double Value)
{
    if (Value == 0) Value = 0;  // no "-0.0000"
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 4);
    std::string text = r.ec == std::errc() ? std::string(buf, r.ptr)
                       : std::isnan(Value)  ? std::string("NAN")
                       : Value < 0          ? std::string("-INF")
                                            : std::string("INF");
    return RightAligned(std::move(text), 10);
}

std::string CsvEscaped(std::string_view Text)
{
    std::string out;
    for (const char c : Text) {
        if (c == '"') out += "\"\"";
        else if (c == '\r' || c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string CsvQuoted(std::string_view Text) { return "\"" + CsvEscaped(Text) + "\""; }

std::string CsvBareOrQuoted(std::string_view Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(Text);
    return CsvQuoted(Text);
}

int32_t WrittenColumnCount(int32_t NCats, bool HasRoads) { return HasRoads ? NCats + 21 : NCats + 10; }

void WriteTextFileWhole(const std::string& FileN, const std::string& Text, bool Append)
{
    const auto fail = [&FileN](const std::string& why) { throw SaveError("Cannot write " + FileN + ": " + why, why); };
    if (!Append) {
        WriteReplacing(FileN, [&](const std::string& temp) {
            const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) fail(std::strerror(errno));
            const std::string why = WriteAll(fd, Text);
            const bool closed = ::close(fd) == 0;
            if (!why.empty()) fail(why);
            if (!closed) fail(std::strerror(errno));
        });
        return;
    }
    AppendTableLines(FileN, "", Text);
}

void AppendTableLines(const std::string& FileN, const std::string& Header, const std::string& Lines)
{
    const auto fail = [&FileN](const std::string& why) { throw SaveError("Cannot write " + FileN + ": " + why, why); };
    for (;;) {
        // Creating is exclusive, so a run knows whether the table is its own
        // to remove if its first lines cannot be written.
        int fd = ::open(FileN.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool created = fd >= 0;
        if (!created) {
            if (errno != EEXIST) fail(std::strerror(errno));
            fd = ::open(FileN.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) fail(std::strerror(errno));
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const std::string why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::string("not a regular file");
            ::close(fd);
            fail(why);
        }
        // Runs that append to one table at once take turns: without the lock
        // another run's lines could come before the header of the run that
        // created the table, and undoing a failed write could cut off lines
        // another run had appended meanwhile. Where the file system has no
        // locks, the runs append as they come.
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // A run that could not write a new table removed it while it held the
        // lock: a run that waited finds the name gone or given to another
        // file, and starts again.
        struct stat named {};
        if (locked == 0 && !created &&
            (::stat(FileN.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev)) {
            ::close(fd);
            continue;
        }
        if (::fstat(fd, &st) != 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            fail(why);
        }
        const off_t oldSize = st.st_size;
        // An empty table, new or left so by a run that failed, starts with
        // the header; one write of the whole text at the end of the file.
        std::string why = WriteAll(fd, oldSize == 0 ? Header + Lines : Lines);
        if (why.empty() && ::fsync(fd) != 0 && errno != EINVAL) why = std::strerror(errno);
        if (!why.empty()) {
            // Leave the table as it was: no half line for the next run to
            // follow. A run that came first into the table this run created
            // has lines in it, which stay.
            if (created && oldSize == 0) ::unlink(FileN.c_str());
            else (void)::ftruncate(fd, oldSize);
        }
        if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
        if (!why.empty()) fail(why);
        if (created) FlushToDisk(FileN);
        return;
    }
}

// ---------------------------------------------------------------------------

bool TQUELM_Simulation::Save_CSV_File()
{
    std::string fnm;
    if (BatchMode) {
        fnm = ResolvePath(BatchFileN);
        if (fnm.empty()) {
            Messages().Show(MsgKind::Error, "Batch mode is set but no batch file is named: the results table of "
                                            "this run was not written.");
            return false;
        }
    } else {
        fnm = MakeFileName() + ".CSV";
    }
    UncertSetup->UncSens_Row = TStepIter + 1;
    return CSV_file_save(TStepIter + 1, Categories.NCats() + 1, fnm);
}

bool TQUELM_Simulation::PlainRunRecord() const
{
    return !RunUncertainty && !RunSensitivity && !UncAnalysis && !SensAnalysis && !RunRecordFileName.empty();
}

std::string TQUELM_Simulation::AreaField(int32_t Area) const
{
    if (Area == 0) return CsvQuoted(Site.GlobalSite.Description) + ",";
    if (Area > Site.NOutputSites()) return CsvQuoted("Raster " + std::to_string(Area - Site.NOutputSites())) + ",";
    return CsvQuoted(Site.OutputSite(Area - 1).Description) + ",";
}

bool TQUELM_Simulation::CSV_file_save(int32_t numrow, int32_t numcol, const std::string& fnm)
{
    const int32_t NCats = numcol - 1;
    const int32_t columns = WrittenColumnCount(NCats, NRoadInf() > 0);
    if (columns > SummaryColumns)
        throw RangeError("The results table cannot hold " + std::to_string(NCats) + " land categories.");
    if (numrow < 1 || numrow > static_cast<int32_t>(RowLabel.size()))
        throw RangeError("The results table has " + std::to_string(RowLabel.size()) + " row labels, not " +
                         std::to_string(numrow) + ".");
    const int32_t areas = NumOutputAreas();
    if (static_cast<int32_t>(Summary.size()) < areas)
        throw RangeError("The summary table holds fewer areas than the run has.");
    for (int32_t i = 0; i < areas; ++i)
        if (static_cast<int32_t>(Summary[static_cast<size_t>(i)].size()) < numrow)
            throw RangeError("The summary table of area " + std::to_string(i) + " holds fewer rows than the run.");

    const std::string SLLabel = ScenarioLabel(*this);
    const auto [scen1, scen2] = ScenarioFields(*this);
    const std::string scenarioFields = CsvQuoted(scen1) + "," + CsvQuoted(scen2);
    const std::string protField = CsvQuoted(ProtectionText(*this)) + ",";
    const bool append = BatchMode && FileStarted;

    std::string out;
    if (!BatchMode) {
        // The protection field's opening quote closes the first field.
        out += "\"Sea Level Scenario: " + CsvEscaped(SLLabel) + protField + "\r\n";
        out += CsvQuoted("Total Ha:") + "," + RightAligned(std::to_string(Round(Hectares)), 10) + "\r\n";
        out += "\r\n";
    }
    if (!append) {
        for (const char* h : {"Date", "Site Desc.", "Scenario", "Parameters", "Protection"})
            out += CsvQuoted(h) + ",";
        for (int32_t j = 0; j < columns; ++j) out += CsvQuoted(ColLabel[static_cast<size_t>(j)]) + ",";
        out += "\r\n";
    }
    for (int32_t i = 0; i < areas; ++i) {
        const std::string area = AreaField(i);
        for (int32_t r = 0; r < numrow; ++r) {
            out += CsvQuoted(RowLabel[static_cast<size_t>(r)]) + "," + area + scenarioFields + "," + protField;
            const SummaryRow& row = Summary[static_cast<size_t>(i)][static_cast<size_t>(r)];
            for (int32_t j = 0; j < columns; ++j) out += CsvNumber(row[static_cast<size_t>(j)]) + ",";
            out += "\r\n";
        }
    }
    if (!WriteWithRetry(fnm, [&] { WriteTextFileWhole(fnm, out, append); })) return false;
    FileStarted = true;

    if (PlainRunRecord()) AppendFileInfo(SLLabel + " Results", fnm);
    return WriteSecondaryFile(numrow, columns, scenarioFields, protField);
}

bool TQUELM_Simulation::WriteSecondaryFile(int32_t numrow, int32_t columns, const std::string& scenarioFields,
                                           const std::string& protField)
{
    const std::string fnm =
        !IsBlankName(OutputFileN) ? ResolvePath(OutputFileN) + ".CSV" : ResolvePath(ElevFileN) + "_OUT.CSV";
    const std::string runDate = CsvBareOrQuoted(NowText());
    const int32_t NCats = Categories.NCats();

    std::string header;
    for (const char* h : {"Site Desc.", "Scenario", "Parameters", "Year", "Protection", "GIS Num", "Hectares",
                          "QUELMText", "SLR (eustatic)", "RunDate"}) {
        if (!header.empty()) header += ",";
        header += CsvQuoted(h);
    }
    header += "\r\n";
    std::string out;
    for (int32_t i = 0; i < NumOutputAreas(); ++i) {
        const std::string area = AreaField(i);
        for (int32_t r = 0; r < numrow; ++r) {
            const SummaryRow& row = Summary[static_cast<size_t>(i)][static_cast<size_t>(r)];
            const std::string head =
                area + scenarioFields + "," + CsvQuoted(RowLabel[static_cast<size_t>(r)]) + "," + protField;
            const std::string tail = CsvNumber(row[0]) + "," + runDate + "\r\n";
            for (int32_t j = 1; j < columns; ++j) {
                out += head;
                out += j <= NCats ? std::to_string(Categories.Cats[static_cast<size_t>(j - 1)].GISNumber) + ","
                                  : std::string("NA,");
                out += CsvNumber(row[static_cast<size_t>(j)]) + "," + CsvQuoted(ColLabel[static_cast<size_t>(j)]) +
                       "," + tail;
            }
        }
    }
    if (!WriteWithRetry(fnm, [&] { AppendTableLines(fnm, header, out); })) return false;

    if (PlainRunRecord()) {
        AppendFileInfo(scenarioFields + " appended to Master CSV", fnm);
        AppendRunRecord({""});
    }
    return true;
}

}  // namespace quelm

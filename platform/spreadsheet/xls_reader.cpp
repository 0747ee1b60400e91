// The 97-2003 workbook reader, over FreeXL (BIFF5 and BIFF8 in a compound
// file). FreeXL counts worksheets only, as sheet numbers must; it gives dates
// and times as their ISO texts.
//
// FreeXL 1.0.6 crashes on some damaged files (and reads past its buffers on
// others), so the program reads every .xls in a child process of its own: the
// child hands the cells back through a pipe, and a child that dies, or takes
// longer than any workbook needs, leaves the program running with a message.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/spreadsheet/workbook_formats.h"

namespace quelm::spreadsheet {
namespace {

std::string Reason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file does not exist or cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "its compound-file header is damaged";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "the file is truncated or damaged";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_INVALID_MINI_STREAM:
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "its sector tables are damaged";
    case FREEXL_BIFF_INVALID_BOF: return "it holds no valid 97-2003 workbook records";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "its table of texts is damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it holds no workbook (is it a 97-2003 Excel file?)";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "it holds text in a character set that cannot be read";
    case FREEXL_ILLEGAL_RK_VALUE: return "it holds a damaged number";
    case FREEXL_CRAFTED_FILE: return "the file is severely damaged";
    default: break;
    }
    return "the workbook cannot be read (error " + std::to_string(code) + ")";
}

struct HandleCloser {
    void operator()(const void* handle) const { freexl_close(handle); }
};

void Check(int code)
{
    if (code != FREEXL_OK) throw SpreadsheetError(Reason(code));
}

}  // namespace

std::vector<Worksheet> ReadXlsHere(const std::string& FileN)
{
    const void* raw = nullptr;
    const int opened = freexl_open(FileN.c_str(), &raw);
    // FreeXL wants its handle closed even when opening failed.
    const std::unique_ptr<const void, HandleCloser> handle(raw);
    Check(opened);
    // FreeXL reports success without a workbook when its table of texts
    // defeats it (texts of many thousand characters).
    if (!handle) throw SpreadsheetError("its table of texts cannot be read");

    unsigned int info = 0;
    Check(freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info));
    if (info == FREEXL_BIFF_OBFUSCATED) throw SpreadsheetError("the workbook is protected by a password");
    unsigned int count = 0;
    Check(freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &count));

    std::vector<Worksheet> sheets;
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        Check(freexl_get_worksheet_name(handle.get(), i, &name));
        Worksheet sheet = ReadSheet(name ? name : "", i);
        Check(freexl_select_active_worksheet(handle.get(), i));
        unsigned int rows = 0;
        unsigned short cols = 0;
        Check(freexl_worksheet_dimensions(handle.get(), &rows, &cols));
        for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(Worksheet::MaxRows); ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell{};
                Check(freexl_get_cell_value(handle.get(), r, c, &cell));
                const int32_t row = static_cast<int32_t>(r) + 1, col = c + 1;
                switch (cell.type) {
                case FREEXL_CELL_INT: sheet.SetCell(row, col, CellValue(static_cast<double>(cell.value.int_value))); break;
                case FREEXL_CELL_DOUBLE: sheet.SetCell(row, col, CellValue(cell.value.double_value)); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) sheet.SetCell(row, col, CellValue(ValidUtf8(cell.value.text_value)));
                    break;
                default: break;
                }
            }
        }
        sheets.push_back(std::move(sheet));
    }
    if (sheets.empty()) throw SpreadsheetError("the workbook has no worksheet");
    return sheets;
}

// ---------------------------------------------------------------------------
// The child's answer: 'E' and the reason, or 'S' and the sheets, each its
// name and its cells (row, column, then 'N' and a double or 'T' and a text);
// counts and lengths as 64-bit numbers in the machine's own order, which the
// parent shares.

namespace {

void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
void PutSize(std::string& out, uint64_t n) { Put(out, &n, sizeof n); }
void PutText(std::string& out, const std::string& t)
{
    PutSize(out, t.size());
    out += t;
}

std::string Encode(const std::vector<Worksheet>& Sheets)
{
    std::string out = "S";
    PutSize(out, Sheets.size());
    for (const Worksheet& sheet : Sheets) {
        PutText(out, sheet.Name());
        PutSize(out, sheet.Cells().size());
        for (const auto& [at, entry] : sheet.Cells()) {
            Put(out, &at.first, sizeof at.first);
            Put(out, &at.second, sizeof at.second);
            if (entry.Value.IsNumber()) {
                out += 'N';
                const double v = entry.Value.Number();
                Put(out, &v, sizeof v);
            } else {
                out += 'T';
                PutText(out, entry.Value.AsText());
            }
        }
    }
    return out;
}

class Decoder {
public:
    explicit Decoder(const std::string& In) : in_(In) {}
    void Get(void* p, size_t n)
    {
        if (in_.size() - at_ < n) throw SpreadsheetError("its reader gave back an incomplete answer");
        std::memcpy(p, in_.data() + at_, n);
        at_ += n;
    }
    uint64_t Size()
    {
        uint64_t n = 0;
        Get(&n, sizeof n);
        if (n > in_.size()) throw SpreadsheetError("its reader gave back a damaged answer");
        return n;
    }
    std::string Text()
    {
        const uint64_t n = Size();
        std::string t(static_cast<size_t>(n), '\0');
        Get(t.data(), t.size());
        return t;
    }
    char Byte()
    {
        char c = 0;
        Get(&c, 1);
        return c;
    }
    std::string Rest() const { return in_.substr(at_); }

private:
    const std::string& in_;
    size_t at_ = 0;
};

std::vector<Worksheet> Decode(const std::string& In)
{
    Decoder d(In);
    const char status = d.Byte();
    if (status == 'E') throw SpreadsheetError(d.Rest());
    if (status != 'S') throw SpreadsheetError("its reader gave back a damaged answer");
    std::vector<Worksheet> sheets;
    const uint64_t count = d.Size();
    for (uint64_t i = 0; i < count; ++i) {
        Worksheet sheet = ReadSheet(d.Text(), static_cast<size_t>(i));
        const uint64_t cells = d.Size();
        for (uint64_t k = 0; k < cells; ++k) {
            int32_t row = 0, col = 0;
            d.Get(&row, sizeof row);
            d.Get(&col, sizeof col);
            if (d.Byte() == 'N') {
                double v = 0;
                d.Get(&v, sizeof v);
                sheet.SetCell(row, col, CellValue(v));
            } else {
                sheet.SetCell(row, col, CellValue(d.Text()));
            }
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

void WriteAll(int fd, const std::string& Data)
{
    for (size_t done = 0; done < Data.size();) {
        const ssize_t n = ::write(fd, Data.data() + done, Data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// No workbook takes FreeXL this long; a child still at it is caught in a loop.
constexpr std::chrono::seconds ReaderTimeLimit{120};

}  // namespace

std::vector<Worksheet> ReadXls(const std::string& FileN)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return ReadXlsHere(FileN);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return ReadXlsHere(FileN);
    }
    if (pid == 0) {
        // The child: read, answer, and leave without running anything of the
        // parent's (no atexit handlers, no flush of its buffers).
        ::close(fds[0]);
        std::string answer;
        try {
            answer = Encode(ReadXlsHere(FileN));
        } catch (const std::exception& e) {
            answer = std::string("E") + e.what();
        } catch (...) {
            answer = "Ethe workbook cannot be read";
        }
        WriteAll(fds[1], answer);
        ::_exit(0);
    }

    ::close(fds[1]);
    std::string in;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + ReaderTimeLimit;
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) throw XlsReaderFailure("its reader did not finish with it: the file is damaged");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.empty())
        throw XlsReaderFailure("its reader broke down on it: the file is damaged");
    return Decode(in);
}

}  // namespace quelm::spreadsheet

#include "core/shared_routines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"

namespace quelm {

const std::array<std::string, 16> WindDirections = {"E", "ENE", "NE", "NNE", "N", "NNW", "NW", "WNW",
                                                    "W", "WSW", "SW", "SSW", "S", "SSE", "SE", "ESE"};

const std::array<std::string, 4> AccrNames = {"Reg Flood", "Irreg Flood", "T.Flat", "Tidal Fresh"};

const std::array<std::string, 3> LabelProtect = {"No Protect", "Protect Developed", "Protect All"};

const std::array<std::string, 6> LabelIPCC = {"Scenario A1B", "Scenario A1T", "Scenario A1F1",
                                              "Scenario A2",  "Scenario B1",  "Scenario B2"};

const std::array<std::string, 3> LabelIPCCEst = {"Minimum", "Mean", "Maximum"};

const std::array<std::string, 11> LabelFixed = {"1 meter",       "1.5 meter",     "2 meter",
                                                "NYS GCM Max",   "NYS 1M by 2100", "NYS RIM Min",
                                                "NYS RIM Max",   "ESVA Historic", "ESVA Low",
                                                "ESVA High",     "ESVA Highest"};

bool DRIVE_EXTERNALLY = false;
std::atomic<bool> Large_Raster_Edit{false};
bool UncAnalysis = false;
bool SensAnalysis = false;

// ---------------------------------------------------------------------------

namespace {

constexpr int32_t MaxWorkerCount = 100;

std::atomic<int32_t> cpuCountOverride{0};

int32_t ClampWorkerCount(long long n)
{
    return static_cast<int32_t>(std::clamp<long long>(n, 1, MaxWorkerCount));
}

// A positive decimal integer, or 0 when the text is anything else.
long long PositiveCount(std::string_view text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value <= 0) return 0;
    return value;
}

}  // namespace

int32_t GetLogicalCpuCount()
{
    if (const int32_t forced = cpuCountOverride.load(); forced > 0) return ClampWorkerCount(forced);
    if (const char* env = std::getenv("QUELM_THREADS"))
        if (const long long n = PositiveCount(env); n > 0) return ClampWorkerCount(n);
    // hardware_concurrency may report 0 when it cannot tell.
    return ClampWorkerCount(std::thread::hardware_concurrency());
}

void SetLogicalCpuCountOverride(int32_t n)
{
    cpuCountOverride.store(n > 0 ? n : 0);
}

// ---------------------------------------------------------------------------

int32_t CharOccurs(std::string_view str, char c)
{
    return static_cast<int32_t>(std::count(str.begin(), str.end(), c));
}

std::string AbbrString(std::string_view InStr, char DelimChar)
{
    return std::string(InStr.substr(0, InStr.find(DelimChar)));
}

double LinearInterpolate(double OldVal, double NewVal, double OldTime, double NewTime,
                         double InterpTime, bool Extrapolate)
{
    // Written so that a NaN time also counts as outside the interval.
    if (!Extrapolate && !(InterpTime >= OldTime && InterpTime <= NewTime))
        throw QuelmError("Interpolation Timestamp Error");
    // The callers never pass equal times; if one ever does, a clear error beats
    // an infinity or NaN travelling on into a run.
    if (NewTime == OldTime) throw QuelmError("Interpolation Error: the two times are equal");
    return OldVal + (NewVal - OldVal) / (NewTime - OldTime) * (InterpTime - OldTime);
}

// ---------------------------------------------------------------------------

namespace {

// The partition of each range is the classic one; only the order in which the
// two parts are finished differs (the smaller part first, by recursion, the
// larger by looping), which keeps the recursion depth logarithmic whatever the
// data. The parts are disjoint, so the result is the same.
void SortRange(float* a, int64_t iLo, int64_t iHi)
{
    while (iLo < iHi) {
        int64_t lo = iLo;
        int64_t hi = iHi;
        const double mid = a[(iLo + iHi) / 2];
        do {
            while (static_cast<double>(a[lo]) < mid) ++lo;
            while (static_cast<double>(a[hi]) > mid) --hi;
            if (lo <= hi) {
                std::swap(a[lo], a[hi]);
                ++lo;
                --hi;
            }
        } while (lo <= hi);

        if (hi - iLo < iHi - lo) {
            if (hi > iLo) SortRange(a, iLo, hi);
            iLo = lo;
        } else {
            if (lo < iHi) SortRange(a, lo, iHi);
            iHi = hi;
        }
    }
}

}  // namespace

void QuickSort(std::span<float> Arr, int32_t iLo, int32_t iHi)
{
    if (iLo >= iHi) return;
    if (iLo < 0 || static_cast<uint64_t>(iHi) >= Arr.size())
        throw RangeError("QuickSort: range " + std::to_string(iLo) + " to " + std::to_string(iHi) +
                         " is outside an array of " + std::to_string(Arr.size()) + " elements");
    SortRange(Arr.data(), iLo, iHi);
}

// ---------------------------------------------------------------------------

namespace {

// Closes a descriptor on every path; Close reports whether the close worked,
// which for the destination is the last chance to hear of a failed write.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    bool Close()
    {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    std::error_code eca, ecb;
    const fs::path ca = fs::weakly_canonical(a, eca), cb = fs::weakly_canonical(b, ecb);
    return !eca && !ecb && ca == cb;
}

bool CopyFile(const std::string& Src, const std::string& Dst)
{
    const auto fail = [&]() { return QuelmError("File Copy Error:  " + Src + "  to  " + Dst); };

    FileDescriptor in(::open(Src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) throw fail();
    struct stat srcInfo {};
    if (::fstat(in.Get(), &srcInfo) != 0 || S_ISDIR(srcInfo.st_mode)) throw fail();

    // Opened without truncation first: when Dst is the very file of Src (the
    // same path, a symbolic or hard link, another spelling of the folder),
    // truncating it would destroy the source before a byte is read.
    FileDescriptor out(::open(Dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!out.Valid()) throw fail();
    struct stat dstInfo {};
    if (::fstat(out.Get(), &dstInfo) != 0) throw fail();
    if (dstInfo.st_dev == srcInfo.st_dev && dstInfo.st_ino == srcInfo.st_ino) throw fail();
    if (S_ISREG(dstInfo.st_mode) && ::ftruncate(out.Get(), 0) != 0) throw fail();

    constexpr size_t BlockSize = 65536;
    std::vector<char> block(BlockSize);
    for (;;) {
        const ssize_t n = ::read(in.Get(), block.data(), BlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fail();
        if (n == 0) break;
        if (!WriteAll(out.Get(), block.data(), static_cast<size_t>(n))) throw fail();
    }
    if (!out.Close()) throw fail();
    in.Close();
    return true;
}

// ---------------------------------------------------------------------------

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal integer with an optional sign that fits 32 bits; anything else
// raises the conversion error naming the item.
int32_t ListItemToInt(std::string_view item)
{
    std::string_view digits = item;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int64_t magnitude = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude);
    // from_chars would take a second sign; the digits must be digits only.
    const bool digitsOnly = !digits.empty() && digits.front() >= '0' && digits.front() <= '9';
    const int64_t value = negative ? -magnitude : magnitude;
    if (!digitsOnly || ec != std::errc() || ptr != end || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        throw QuelmError("'" + std::string(item) + "' is not a valid integer value");
    return static_cast<int32_t>(value);
}

// Walks the items of a comma-separated list; visit returns true to stop the
// walk, and then so does WalkIntegerList.
bool WalkIntegerList(std::string_view Str, const std::function<bool(int32_t)>& visit)
{
    std::string_view rest = Str;
    while (!TrimBlanks(rest).empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = TrimBlanks(rest.substr(0, comma));
        if (!item.empty() && visit(ListItemToInt(item))) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool IntInString(int32_t I, std::string_view Str)
{
    return WalkIntegerList(Str, [I](int32_t item) { return item == I; });
}

bool StringListValid(std::string_view Str)
{
    WalkIntegerList(Str, [](int32_t) { return false; });
    return true;
}

int32_t TranslateInundNum(int32_t InundIn)
{
    switch (InundIn) {
    case 30: return 1;
    case 60: return 2;
    case 90: return 3;
    case 120: return 4;
    case 150: return 5;
    case 2: return 6;
    case 4: return 7;
    case 7: return 8;
    case 8: return 0;
    case 9: return -99;
    case 10: return 10;
    default: return 11;
    }
}

bool IsBlankName(std::string_view Name) { return Name.find_first_not_of(" \t") == std::string_view::npos; }

std::string Trim(std::string_view Text)
{
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(Text.substr(first, Text.find_last_not_of(" \t") - first + 1));
}

std::string LowerCase(std::string_view Text)
{
    std::string lower(Text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsSpreadsheetName(std::string_view Name) { return LowerCase(Name).find(".xls") != std::string::npos; }

}  // namespace quelm

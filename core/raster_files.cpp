#include "core/raster_files.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "core/replace_file.h"
#include "core/rounding.h"
#include "core/user_messages.h"

namespace quelm {
namespace {

// Header lines are short; anything longer is not an ASCII grid header, and
// the bound keeps a binary file given by mistake from being read whole.
constexpr size_t MaxHeaderLineLength = 4096;
// The longest value text taken: longer runs of characters are not numbers.
constexpr size_t MaxValueLength = 64;

const char* const AsciiKeys[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value"};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimBlanks(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlankByte(text[first])) ++first;
    while (last > first && IsBlankByte(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// The position after the folder part of a name.
size_t NameStart(const std::string& FileN)
{
    const auto slash = FileN.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The extension's point, or npos.
size_t ExtensionStart(const std::string& FileN)
{
    const auto dot = FileN.find_last_of('.');
    if (dot == std::string::npos || dot < NameStart(FileN)) return std::string::npos;
    return dot;
}

bool ParseInt32(const std::string& text, int32_t& value)
{
    const std::string t = TrimBlanks(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// A decimal number with a point; a leading '+' is taken, text that is not a
// finite number is refused.
bool ParseDouble(const char* first, const char* last, double& value)
{
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return ec == std::errc() && end == last && std::isfinite(value);
}

bool ParseDouble(const std::string& text, double& value)
{
    const std::string t = TrimBlanks(text);
    return ParseDouble(t.data(), t.data() + t.size(), value);
}

std::string SystemErrorText(int code)
{
    return code != 0 ? std::generic_category().message(code) : std::string();
}

// The message of a failure, with the system's reason where the stream knows it.
std::string Describe(const std::exception& error)
{
    std::string text = error.what();
    if (const auto* stream = dynamic_cast<const EStreamError*>(&error); stream && stream->SystemError() != 0)
        text += " (" + SystemErrorText(stream->SystemError()) + ")";
    return text;
}

// "d.ddde+XX" as std::to_chars writes it: the exponent.
int ExponentOf(const char* sci, const char* end)
{
    const char* e = std::find(sci, end, 'e');
    int exponent = 0;
    const char* first = e + 1;
    if (first < end && *first == '+') ++first;
    std::from_chars(first, end, exponent);
    return exponent;
}

// Significant digits[0..count) of a value with that decimal exponent, laid
// out in fixed notation (no trailing zeros after the point).
char* FixedNotation(char* out, const char* digits, int count, int exponent)
{
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i) *out++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *out++ = '.';
            out = std::copy(digits + exponent + 1, digits + count, out);
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -exponent - 1, '0');
    return std::copy(digits, digits + count, out);
}

// The general form with `precision` significant digits (at most 17): fixed
// notation while the exponent (after rounding) lies in -4 .. precision - 1,
// scientific otherwise, as "1.5E-5" with no plus sign and no leading exponent
// zeros; trailing zeros dropped. Writes into out (48 characters are enough)
// and returns the end. One conversion gives the rounded digits; both
// notations are laid out from them.
template <typename T>
char* GeneralChars(char* out, T value, int precision)
{
    char sci[48];
    char* const sciEnd =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, precision - 1).ptr;
    if (!std::isfinite(value)) return std::copy(sci, sciEnd, out);
    const char* p = sci;
    bool negative = *p == '-';
    if (negative) ++p;
    char digits[24];
    int count = 0;
    for (; p < sciEnd && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = ExponentOf(sci, sciEnd);
    while (count > 1 && digits[count - 1] == '0') --count;
    if (count == 1 && digits[0] == '0') negative = false;
    if (negative) *out++ = '-';
    if (exponent < -4 || exponent >= precision) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + count, out);
        }
        *out++ = 'E';
        if (exponent < 0) {
            *out++ = '-';
            exponent = -exponent;
        }
        return std::to_chars(out, out + 8, exponent).ptr;
    }
    return FixedNotation(out, digits, count, exponent);
}

std::string GeneralText(double value, int precision)
{
    char text[48];
    return {text, GeneralChars(text, value, precision)};
}

// The general form of a float with 6 significant digits where it is plain
// decimals (an exponent from -4 to 5 after rounding), without the conversion
// to scientific text: a float times 10^k for k <= 9 is exact in a double (24
// bits times 5^9 < 2^21), so its rounding to an integer of six digits is the
// correctly rounded one that the general form makes. nullptr for any other
// value and for an exact tie, which the general form decides.
char* PlainFloatChars(char* out, float Num)
{
    static constexpr double kPowersOfTen[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double magnitude = std::fabs(static_cast<double>(Num));
    if (!(magnitude < 1e6)) return nullptr;
    for (int k = 0; k < 10; ++k) {
        // Six digits before the point: the value's own exponent is 5 - k.
        const double scaled = magnitude * kPowersOfTen[k];
        if (scaled < 1e5) continue;
        const double below = std::floor(scaled);
        if (scaled - below == 0.5) return nullptr;
        auto digits = static_cast<int32_t>(scaled - below > 0.5 ? below + 1 : below);
        int exponent = 5 - k;
        if (digits == 1000000) {  // rounded up to the next power of ten
            if (exponent == 5) return nullptr;
            digits = 100000;
            ++exponent;
        }
        char text[6];
        for (int i = 5; i >= 0; --i, digits /= 10) text[i] = static_cast<char>('0' + digits % 10);
        int count = 6;
        while (count > 1 && text[count - 1] == '0') --count;
        if (Num < 0) *out++ = '-';
        return FixedNotation(out, text, count, exponent);
    }
    return nullptr;
}

// The value as an ASCII grid writes it, without the blank that follows.
char* GridValueChars(char* out, float Num)
{
    // Most values of a map are small whole numbers (category codes, the
    // no-data value): they take their digits without the rounding below,
    // whose text they would get all the same.
    if (std::fabs(Num) < 1e6f) {
        const auto whole = static_cast<int32_t>(Num);
        if (static_cast<float>(whole) == Num) {
            if (whole < 0) *out++ = '-';
            const auto u = static_cast<uint32_t>(whole < 0 ? -whole : whole);
            if (u < 10) {
                *out = static_cast<char>('0' + u);
                return out + 1;
            }
            if (u < 100) {
                out[0] = static_cast<char>('0' + u / 10);
                out[1] = static_cast<char>('0' + u % 10);
                return out + 2;
            }
            return std::to_chars(out, out + 12, u).ptr;
        }
    }
    const double value = Num;
    // Beyond 2^63 no integer type holds the value; every float there is a
    // whole number anyway and the general form writes it.
    if (std::fabs(value) < 9.0e18) {
        const int64_t whole = Round(value);
        if (std::fabs(value - static_cast<double>(whole)) < 1e-8) return std::to_chars(out, out + 24, whole).ptr;
    }
    if (char* end = PlainFloatChars(out, Num)) return end;
    // The float's own digits: the same exact value as its double, rounded alike.
    return GeneralChars(out, Num, 6);
}

template <typename T>
T FromLittleEndian(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        auto* b = reinterpret_cast<uint8_t*>(&value);
        std::reverse(b, b + sizeof value);
    }
    return value;
}

template <typename T>
void ToLittleEndian(T value, uint8_t* bytes)
{
    std::memcpy(bytes, &value, sizeof value);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof value);
}

// A value of the form [-]digits[.digits] at p, ended by a blank or by end,
// with at most 19 digits whose digits form an integer below 2^53, and at
// most 22 after the point: the integer and the power of ten are exact
// doubles, so one division rounds as from_chars rounds the text. Nearly
// every value of a grid is such a one, taken in the one scan that finds its
// end. Returns that end, or nullptr for any other text, which from_chars
// then decides.
const char* ParseShortDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    const char* const first = p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
    const auto whole = p - first;
    ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10)
            digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        fraction = p - point;
        if (fraction == 0) return nullptr;
    }
    if ((p != end && !IsBlankByte(*p)) || whole == 0 || whole + fraction > 19 || fraction > 22 ||
        digits > (uint64_t{1} << 53))
        return nullptr;
    double v = static_cast<double>(digits);
    if (fraction > 0) v /= kPowersOfTen[fraction];
    value = negative ? -v : v;
    return p;
}

// The plain values of [begin, end), a grid's text that starts and ends at
// blanks (or the text's end), into Out, which holds room for
// PlainValuesRoom(end - begin) values; Count says how many were given. The
// offset from begin of the first value that is not a plain number
// (GetNextNumber must read it), or -1. The rasters of a reading parse side by
// side on their threads: the values go through a pointer of this thread
// alone, not a vector whose end pointer each value would bump.
ptrdiff_t ParsePlainValues(const char* begin, const char* end, float noData, float* Out, size_t& Count)
{
    float* out = Out;
    const char* p = begin;
    for (;;) {
        while (p < end && IsBlankByte(*p)) ++p;
        if (p == end) break;
        const char* const first = p;
        double value = 0;
        if (const char* const stop = ParseShortDecimal(p, end, value)) {
            p = stop;
        } else {
            while (p < end && !IsBlankByte(*p)) ++p;
            if (static_cast<size_t>(p - first) > MaxValueLength || !ParseDouble(first, p, value) ||
                std::fabs(value) > std::numeric_limits<float>::max()) {
                Count = static_cast<size_t>(out - Out);
                return first - begin;
            }
        }
        const auto single = static_cast<float>(value);
        *out++ = single == noData ? static_cast<float>(NO_DATA) : single;
    }
    Count = static_cast<size_t>(out - Out);
    return -1;
}

// The most values Bytes of text can hold: every value but the last is
// followed by a blank.
size_t PlainValuesRoom(size_t Bytes) { return Bytes / 2 + 1; }

// The text parsed ahead at a time.
constexpr size_t TextAheadBytes = size_t{1} << 18;

RasterFileNameChooser& CurrentChooser()
{
    static RasterFileNameChooser chooser;
    return chooser;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and number texts

bool IsBinaryRasterName(const std::string& FileN)
{
    const auto dot = ExtensionStart(FileN);
    return dot != std::string::npos && Upper(FileN.substr(dot)).find("QUB") != std::string::npos;
}

std::string ChangeFileExt(const std::string& FileN, const std::string& Ext)
{
    const auto dot = ExtensionStart(FileN);
    return (dot == std::string::npos ? FileN : FileN.substr(0, dot)) + Ext;
}

std::string GridValueText(float Num)
{
    char text[48];
    return {text, GridValueChars(text, Num)};
}

std::string CornerText(double Value)
{
    char sci[64];
    const auto end = std::to_chars(sci, sci + sizeof sci, std::fabs(Value), std::chars_format::scientific, 14).ptr;
    const char* e = std::find(sci, end, 'e');
    const int exponent = ExponentOf(sci, end);
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return std::string(Value < 0 ? "-" : " ") + std::string(static_cast<const char*>(sci), e) + "E" +
           (exponent < 0 ? "-" : "+") + digits;
}

std::string CellSizeText(double Value)
{
    return GeneralText(Value, 15);
}

// ---------------------------------------------------------------------------

TQUELMFile::TQUELMFile(const std::string& FN) : FileN(FN), IsText(!IsBinaryRasterName(FN)) {}

// ---------------------------------------------------------------------------
// Reader

TQUELMInputFile::TQUELMInputFile(const std::string& FN) : TQUELMFile(FN) {}

TQUELMInputFile::~TQUELMInputFile() = default;

bool TQUELMInputFile::PrepareFileForReading(std::string& ErrMsg)
{
    ErrMsg.clear();
    ReadStream.reset();
    IsRepeat = false;
    IterToRead = 0;
    valuesRead_ = 0;
    readError_.clear();
    ForgetParsedAhead();
    const std::string general = "Error Reading Headers for data File " + Quoted(FileN);
    try {
        ReadStream = std::make_unique<TReadOnlyCachedFileStream>(FileN, RasterReadCacheSize);
    } catch (const EStreamError& e) {
        const bool empty = std::string(e.what()).starts_with("FileSize Returning Zero");
        ErrMsg = general + (empty ? ": the file is empty." : ": cannot open the file (" +
                                                                 SystemErrorText(e.SystemError()) + ").");
        return false;
    }
    bool ok = false;
    try {
        ok = IsText ? ReadAsciiHeader(ErrMsg) : ReadBinaryHeader(ErrMsg);
    } catch (const std::exception& e) {
        ErrMsg = general + ": " + e.what();
    }
    if (!ok) {
        ReadStream.reset();
        return false;
    }
    firstValueOffset_ = ReadStream->Position();
    return true;
}

bool TQUELMInputFile::PrepareFileForReading()
{
    std::string message;
    if (PrepareFileForReading(message)) return true;
    ShowMessage(message);
    return false;
}

void TQUELMInputFile::RestartValues()
{
    if (!ReadStream) return;
    ReadStream->Seek(firstValueOffset_, SeekOrigin::Beginning);
    IsRepeat = false;
    IterToRead = 0;
    valuesRead_ = 0;
    readError_.clear();
    ForgetParsedAhead();
}

void TQUELMInputFile::ForgetParsedAhead()
{
    partStarts_.clear();
    aheadCount_ = 0;
    pendingAt_ = 0;
    plainEnded_ = false;
}

const float* TQUELMInputFile::PendingValues()
{
    return pendingAt_ < aheadCount_ ? aheadValues_.data() + pendingAt_ : nullptr;
}

int64_t TQUELMInputFile::GetNextNumbers(float* Out, int64_t Count)
{
    if (!ReadStream || !IsText) return 0;
    Count = std::min(Count, CellCount() - valuesRead_);
    int64_t given = 0;
    while (given < Count) {
        const float* v = PendingValues();
        if (v == nullptr) {
            if (plainEnded_ || !ParseTextAhead()) break;
            continue;
        }
        const auto n = std::min<int64_t>(Count - given, static_cast<int64_t>(aheadCount_ - pendingAt_));
        std::copy_n(v, n, Out + given);
        pendingAt_ += static_cast<size_t>(n);
        valuesRead_ += n;
        given += n;
    }
    if (given > 0) readError_.clear();
    return given;
}

size_t TQUELMInputFile::ReadTextPiece(size_t Bytes, int64_t& Start, bool& AtEnd)
{
    text_.resize(Bytes);
    Start = ReadStream->Position();
    // Straight from the file into the text, past the stream's cache.
    ReadStream->DisableStreamReadCache();
    int64_t got = 0;
    try {
        got = std::max<int64_t>(ReadStream->Read(text_.data(), static_cast<int64_t>(text_.size())), 0);
    } catch (...) {
        ReadStream->EnableStreamReadCache();
        throw;
    }
    ReadStream->EnableStreamReadCache();
    // Short of what was asked, the data ends here (as the value-by-value
    // reading finds it); else the text is cut after its last blank and the
    // value running past it is read again with the next text.
    AtEnd = got < static_cast<int64_t>(text_.size());
    auto cut = static_cast<size_t>(got);
    if (!AtEnd) {
        while (cut > 0 && !IsBlankByte(text_[cut - 1])) --cut;
    }
    return cut;
}

bool TQUELMInputFile::ParseTextAhead()
{
    aheadCount_ = 0;
    pendingAt_ = 0;
    int64_t start = 0;
    bool atEnd = false;
    const size_t cut = ReadTextPiece(TextAheadBytes, start, atEnd);
    if (cut == 0) {
        plainEnded_ = true;
        ReadStream->Seek(start, SeekOrigin::Beginning);
        return false;
    }
    const size_t room = PlainValuesRoom(cut);
    if (aheadValues_.size() < room) aheadValues_.resize(room);
    size_t count = 0;
    const ptrdiff_t stop =
        ParsePlainValues(text_.data(), text_.data() + cut, static_cast<float>(FNoDat), aheadValues_.data(), count);
    aheadCount_ = count;
    int64_t resume = start + static_cast<int64_t>(cut);
    if (stop >= 0) {
        resume = start + stop;
        plainEnded_ = true;
    }
    if (atEnd) plainEnded_ = true;
    ReadStream->Seek(resume, SeekOrigin::Beginning);
    return count > 0;
}

int32_t TQUELMInputFile::ReadTextParts(int64_t Bytes, int32_t Parts)
{
    partStarts_.clear();
    if (!ReadStream || !IsText || plainEnded_ || Parts < 1) return 0;
    bool atEnd = false;
    const size_t cut = ReadTextPiece(static_cast<size_t>(std::max<int64_t>(Bytes, 1)), partsStart_, atEnd);
    partsAtEnd_ = atEnd;
    if (cut == 0) {
        plainEnded_ = true;
        ReadStream->Seek(partsStart_, SeekOrigin::Beginning);
        return 0;
    }
    const size_t n = std::min(static_cast<size_t>(Parts), cut);
    // Each piece ends at a blank, so no value is cut in two.
    partStarts_.push_back(0);
    for (size_t j = 1; j < n; ++j) {
        size_t at = std::max(cut / n * j, partStarts_.back());
        while (at < cut && !IsBlankByte(text_[at])) ++at;
        partStarts_.push_back(at);
    }
    partStarts_.push_back(cut);
    if (parts_.size() < n) parts_.resize(n);
    return static_cast<int32_t>(n);
}

void TQUELMInputFile::ParseTextPart(int32_t Part)
{
    const auto j = static_cast<size_t>(Part);
    TextPart& part = parts_[j];
    const char* const begin = text_.data() + partStarts_[j];
    const char* const end = text_.data() + partStarts_[j + 1];
    const size_t room = PlainValuesRoom(static_cast<size_t>(end - begin));
    if (part.Values.size() < room) part.Values.resize(room);
    part.Count = 0;
    part.Stop = ParsePlainValues(begin, end, static_cast<float>(FNoDat), part.Values.data(), part.Count);
}

void TQUELMInputFile::JoinTextParts()
{
    if (partStarts_.empty()) return;
    const size_t pieces = partStarts_.size() - 1;
    // The values still pending go first, then each piece's in order, up to
    // the first that is not plain: the values one parse of the whole text
    // would have given.
    const size_t pending = aheadCount_ - pendingAt_;
    std::copy(aheadValues_.begin() + static_cast<ptrdiff_t>(pendingAt_),
              aheadValues_.begin() + static_cast<ptrdiff_t>(aheadCount_), aheadValues_.begin());
    size_t total = pending;
    for (size_t j = 0; j < pieces; ++j) {
        total += parts_[j].Count;
        if (parts_[j].Stop >= 0) break;
    }
    if (aheadValues_.size() < total) aheadValues_.resize(total);
    size_t at = pending;
    int64_t resume = partsStart_ + static_cast<int64_t>(partStarts_[pieces]);
    for (size_t j = 0; j < pieces; ++j) {
        const TextPart& part = parts_[j];
        std::copy_n(part.Values.begin(), part.Count, aheadValues_.begin() + static_cast<ptrdiff_t>(at));
        at += part.Count;
        if (part.Stop >= 0) {
            resume = partsStart_ + static_cast<int64_t>(partStarts_[j]) + part.Stop;
            plainEnded_ = true;
            break;
        }
    }
    if (partsAtEnd_) plainEnded_ = true;
    aheadCount_ = at;
    pendingAt_ = 0;
    partStarts_.clear();
    ReadStream->Seek(resume, SeekOrigin::Beginning);
}

bool TQUELMInputFile::ReadHeaderLine(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        const auto bytes = ReadStream->CachedBytes();
        if (bytes.empty()) return any;
        any = true;
        const auto* begin = reinterpret_cast<const char*>(bytes.data());
        const auto* end = begin + bytes.size();
        const auto* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
        if (line.size() + static_cast<size_t>(stop - begin) > MaxHeaderLineLength)
            throw QuelmError("header line too long");
        line.append(begin, stop);
        ReadStream->Advance(stop - begin);
        if (stop == end) continue;
        ReadStream->Advance(1);
        if (*stop == '\r') {
            char next = 0;
            const int64_t here = ReadStream->Position();
            if (ReadStream->ReadCached(&next, 1) == 1 && next != '\n') ReadStream->Seek(here, SeekOrigin::Beginning);
        }
        return true;
    }
}

bool TQUELMInputFile::ReadAsciiHeader(std::string& ErrMsg)
{
    const std::string general = "Error Reading Headers for data File " + Quoted(FileN);
    for (int n = 0; n < 6; ++n) {
        const std::string key = AsciiKeys[n];
        const std::string lineNo = "line " + std::to_string(n + 1);
        std::string line;
        try {
            if (!ReadHeaderLine(line)) {
                ErrMsg = general + ": the file ends before header " + lineNo + " (" + Quoted(key) + ").";
                return false;
            }
        } catch (const QuelmError&) {
            ErrMsg = general + ": header " + lineNo + " is too long; this is not an ASCII grid.";
            return false;
        }
        std::string rest = line;
        const auto at = Lower(line).find(key);
        if (at != std::string::npos) {
            rest.erase(at, key.size());
        } else if (n == 0 || n == 5) {
            ErrMsg = "Data File " + Quoted(FileN) + " Does Not Include " + Quoted(key) + " identifier";
            return false;
        }
        const std::string shown = Quoted(TrimBlanks(rest).substr(0, 40));
        if (n == 0 || n == 1 || n == 5) {
            int32_t value = 0;
            if (!ParseInt32(rest, value)) {
                ErrMsg = general + ": " + lineNo + ", " + key + " " + shown +
                         " is not an integer that a 32-bit value holds.";
                return false;
            }
            if (n < 2 && value < 1) {
                ErrMsg = general + ": " + lineNo + ", " + key + " " + shown + " is not a positive count.";
                return false;
            }
            (n == 0 ? fCol : n == 1 ? fRow : FNoDat) = value;
        } else {
            double value = 0;
            if (!ParseDouble(rest, value)) {
                ErrMsg = general + ": " + lineNo + ", " + key + " " + shown + " is not a number.";
                return false;
            }
            if (n == 4 && !(value > 0)) {
                ErrMsg = general + ": " + lineNo + ", cellsize " + shown + " is not positive.";
                return false;
            }
            (n == 2 ? fXLLCorner : n == 3 ? fYLLCorner : fCellSize) = value;
        }
    }
    return true;
}

bool TQUELMInputFile::ReadBinaryHeader(std::string& ErrMsg)
{
    const std::string general = "Error Reading Headers for data File " + Quoted(FileN);
    uint8_t header[QUBHeaderSize];
    const int64_t got = ReadStream->Read(header, 8);
    if (got != 8) {
        ErrMsg = general + ": the file ends inside its " + std::to_string(QUBHeaderSize) + "-byte header.";
        return false;
    }
    ReadVersion = FromLittleEndian<double>(header);
    if (!(ReadVersion >= 0.999 && ReadVersion <= 9.999)) {
        ErrMsg = "Error Reading Version Number for data File " + Quoted(FileN);
        return false;
    }
    if (ReadStream->Read(header + 8, QUBHeaderSize - 8) != QUBHeaderSize - 8) {
        ErrMsg = general + ": the file ends inside its " + std::to_string(QUBHeaderSize) + "-byte header.";
        return false;
    }
    fCol = FromLittleEndian<int32_t>(header + 8);
    fRow = FromLittleEndian<int32_t>(header + 12);
    fXLLCorner = FromLittleEndian<double>(header + 16);
    fYLLCorner = FromLittleEndian<double>(header + 24);
    fCellSize = FromLittleEndian<double>(header + 32);
    if (fCol < 1 || fRow < 1) {
        ErrMsg = general + ": ncols " + std::to_string(fCol) + " and nrows " + std::to_string(fRow) +
                 " must both be positive.";
        return false;
    }
    if (!std::isfinite(fXLLCorner) || !std::isfinite(fYLLCorner) || !std::isfinite(fCellSize) || !(fCellSize > 0)) {
        ErrMsg = general + ": the corner or the cell size is not a valid number.";
        return false;
    }
    return true;
}

bool TQUELMInputFile::Fail(const std::string& reason)
{
    readError_ = reason;
    return false;
}

bool TQUELMInputFile::GetNextNumber(float& Num)
{
    if (!ReadStream) return Fail("The file has not been opened for reading.");
    if (valuesRead_ >= CellCount()) return Fail("The grid's " + std::to_string(CellCount()) + " values have all been read.");
    if (const float* v = PendingValues(); v != nullptr) {
        Num = *v;
        ++pendingAt_;
        ++valuesRead_;
        readError_.clear();
        return true;
    }
    const bool ok = IsText ? NextAsciiNumber(Num) : NextBinaryNumber(Num);
    if (ok) {
        ++valuesRead_;
        readError_.clear();
    }
    return ok;
}

bool TQUELMInputFile::NextAsciiNumber(float& Num)
{
    // Every byte at or below the blank (blank, tab, line ends) separates values.
    const char* first = nullptr;
    const char* end = nullptr;
    for (;;) {
        const auto bytes = ReadStream->CachedBytes();
        if (bytes.empty())
            return Fail("The file ends before the grid's last value (" + std::to_string(CellCount()) + " values).");
        const auto* begin = reinterpret_cast<const char*>(bytes.data());
        end = begin + bytes.size();
        first = std::find_if(begin, end, [](char c) { return !IsBlankByte(c); });
        ReadStream->Advance(first - begin);
        if (first != end) break;
    }
    // The value, most often whole inside the cache.
    const char* last = std::find_if(first, end, IsBlankByte);
    double value = 0;
    bool parsed = false;
    std::string text;
    if (last != end) {
        parsed = static_cast<size_t>(last - first) <= MaxValueLength && ParseDouble(first, last, value);
        ReadStream->Advance(last - first);
        if (!parsed) text.assign(first, std::min<size_t>(static_cast<size_t>(last - first), MaxValueLength));
    } else {
        // The value runs on into the next cache load.
        bool tooLong = false;
        for (;;) {
            const auto span = ReadStream->CachedBytes();
            if (span.empty()) break;
            const auto* b = reinterpret_cast<const char*>(span.data());
            const auto* e = b + span.size();
            const auto* stop = std::find_if(b, e, IsBlankByte);
            const size_t room = MaxValueLength + 1 - std::min(text.size(), MaxValueLength + 1);
            text.append(b, std::min<size_t>(static_cast<size_t>(stop - b), room));
            if (static_cast<size_t>(stop - b) > room) tooLong = true;
            ReadStream->Advance(stop - b);
            if (stop != e) break;
        }
        tooLong = tooLong || text.size() > MaxValueLength;
        parsed = !tooLong && ParseDouble(text.data(), text.data() + text.size(), value);
        if (tooLong) text.resize(MaxValueLength);
    }
    if (!parsed) return Fail("The value " + Quoted(text) + " is not a number.");
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return Fail("The value " + GeneralText(value, 6) + " is beyond what a 32-bit value holds.");
    const auto single = static_cast<float>(value);
    Num = single == static_cast<float>(FNoDat) ? static_cast<float>(NO_DATA) : single;
    return true;
}

bool TQUELMInputFile::ReadBytes(void* data, int64_t count)
{
    return ReadStream->ReadCached(data, count) == count;
}

bool TQUELMInputFile::NextBinaryNumber(float& Num)
{
    uint8_t bytes[4];
    if (IterToRead == 0) {
        uint8_t flag = 0;
        if (!ReadBytes(&flag, 1)) return Fail("The file ends where a chain of values should begin.");
        if (!ReadBytes(bytes, 2)) return Fail("The file ends inside a chain's header.");
        const auto count = FromLittleEndian<uint16_t>(bytes);
        if (count == 0) return Fail("A chain holds no values (its count is 0).");
        const int64_t left = CellCount() - valuesRead_;
        if (count > left)
            return Fail("A chain of " + std::to_string(count) + " values runs past the grid's last cell (" +
                        std::to_string(left) + " values left).");
        if (!ReadBytes(bytes, 4)) return Fail("The file ends inside a chain of values.");
        IsRepeat = flag != 0;
        IterToRead = count;
        Num = FromLittleEndian<float>(bytes);
        if (IsRepeat) RepeatNum = Num;
    } else if (IsRepeat) {
        Num = RepeatNum;
    } else {
        if (!ReadBytes(bytes, 4)) return Fail("The file ends inside a chain of values.");
        Num = FromLittleEndian<float>(bytes);
    }
    --IterToRead;
    return true;
}

// ---------------------------------------------------------------------------
// Writer

RasterFileNameChooser SetRasterFileNameChooser(RasterFileNameChooser chooser)
{
    auto previous = std::move(CurrentChooser());
    CurrentChooser() = std::move(chooser);
    return previous;
}

const RasterFileNameChooser& CurrentRasterFileNameChooser() { return CurrentChooser(); }

TQUELMOutputFile::TQUELMOutputFile(int32_t nc, int32_t nr, double xll, double yll, double sz, const std::string& FN)
    : TQUELMFile(FN)
{
    fCol = nc;
    fRow = nr;
    fXLLCorner = xll;
    fYLLCorner = yll;
    fCellSize = sz;
}

TQUELMOutputFile::~TQUELMOutputFile()
{
    if (closed_ || !WriteStream) return;
    // An unfinished raster never takes the name of one that is whole.
    if (!tempN_.empty()) {
        Discard();
        return;
    }
    try {
        if (!IsText && Numwritten > 0) WriteBuffer(Numwritten - 1);
        WriteStream->Close();
    } catch (...) {
    }
}

bool TQUELMOutputFile::WriteHeader(bool Prompt, std::string& ErrMsg)
{
    ErrMsg.clear();
    std::error_code ignored;
    if (Prompt && std::filesystem::exists(FileN, ignored)) {
        const MsgAnswer answer =
            Messages().Ask(MsgKind::Confirmation, "Overwrite " + FileN + "?", MsgButtons::YesNo, MsgAnswer::Yes);
        if (answer == MsgAnswer::No) {
            RasterSaveDialog dialog;
            dialog.Folder = std::filesystem::path(FileN).parent_path().string();
            if (IsText) {
                dialog.Filter = "ASCII RASTER File (*.ASC)|*.asc";
                dialog.DefaultExtension = ".asc";
                dialog.Title = "Select ASCII File name";
            } else {
                dialog.Filter = "QUELM Binary File (*.qub)|*.qub";
                dialog.DefaultExtension = ".qub";
                dialog.Title = "Select Binary File";
            }
            std::optional<std::string> chosen;
            if (CurrentChooser()) chosen = CurrentChooser()(dialog);
            if (!chosen || chosen->empty()) {
                ErrMsg = "No Alternative Filename Chosen";
                return false;
            }
            FileN = *chosen;
        }
    }
    if (!SourceFileN.empty() && std::filesystem::exists(FileN, ignored) &&
        std::filesystem::equivalent(FileN, SourceFileN, ignored)) {
        ErrMsg = "Error writing header for " + FileN + ": it is the file being converted.";
        return false;
    }
    try {
        if (fCol < 1 || fRow < 1) throw QuelmError("the grid must have at least one row and one column");
        if (!std::isfinite(fXLLCorner) || !std::isfinite(fYLLCorner) || !std::isfinite(fCellSize) ||
            !(fCellSize > 0))
            throw QuelmError("the corner or the cell size is not a valid number");
        if (ReplaceWhenClosed) tempN_ = CreateTemporaryBeside(FileN);
        writesTemporary_ = ReplaceWhenClosed;
        WriteStream = std::make_unique<TWriteCachedFileStream>(ReplaceWhenClosed ? tempN_ : FileN, RasterWriteCacheSize);
        // The temporary file is flushed to the disk before it takes FileN:
        // its write-back runs while the values are made.
        if (ReplaceWhenClosed) WriteStream->StartWriteBackEvery(RasterWriteBackBytes);
        if (IsText) {
            const std::string header = "ncols " + std::to_string(fCol) + "\r\n" +
                                       "nrows " + std::to_string(fRow) + "\r\n" +
                                       "xllcorner " + CornerText(fXLLCorner) + "\r\n" +
                                       "yllcorner " + CornerText(fYLLCorner) + "\r\n" +
                                       "cellsize " + CellSizeText(fCellSize) + "\r\n" +
                                       "nodata_value " + std::to_string(WRITE_NO_DATA) + "\r\n";
            WriteText(header.data(), header.size());
        } else {
            uint8_t header[QUBHeaderSize];
            ToLittleEndian(QUBVersion, header);
            ToLittleEndian(fCol, header + 8);
            ToLittleEndian(fRow, header + 12);
            ToLittleEndian(fXLLCorner, header + 16);
            ToLittleEndian(fYLLCorner, header + 24);
            ToLittleEndian(fCellSize, header + 32);
            WriteStream->WriteBuffer(header, QUBHeaderSize);
        }
    } catch (const std::exception& e) {
        WriteStream.reset();
        RemoveTemporary();
        ErrMsg = "Error writing header for " + FileN + ": " + WithFileName(Describe(e));
        return false;
    }
    Numwritten = 0;
    valuesWritten_ = 0;
    closed_ = false;
    return true;
}

bool TQUELMOutputFile::WriteHeader(bool Prompt)
{
    std::string message;
    if (WriteHeader(Prompt, message)) return true;
    ShowMessage(message);
    return false;
}

void TQUELMOutputFile::CheckOpen() const
{
    if (!WriteStream || closed_) throw QuelmError("The raster " + FileN + " is not open for writing.");
}

void TQUELMOutputFile::WriteText(const char* text, size_t length)
{
    if (WriteStream->WriteCached(text, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
        throw QuelmError("Stream write error");
}

bool TQUELMOutputFile::WriteNextNumber(float Num, bool LastNumber)
{
    CheckOpen();
    if (valuesWritten_ >= CellCount())
        throw RangeError("The raster " + FileN + " already holds all its " + std::to_string(CellCount()) + " values.");
    if (IsText) {
        if (!std::isfinite(Num))
            throw QuelmError("Cannot write a value that is not a finite number into " + FileN + " (row " +
                             std::to_string(valuesWritten_ / fCol + 1) + ", column " +
                             std::to_string(valuesWritten_ % fCol + 1) + ").");
        char text[48];
        char* end = GridValueChars(text, Num);
        *end++ = ' ';
        WriteText(text, static_cast<size_t>(end - text));
    } else {
        if (NumList.empty()) NumList.resize(QUBBufferValues);
        NumList[Numwritten] = Num;
        if (Numwritten == QUBBufferValues - 1 || LastNumber) {
            WriteBuffer(Numwritten);
        } else {
            ++Numwritten;
        }
    }
    ++valuesWritten_;
    return true;
}

int64_t TQUELMOutputFile::AppendValueTexts(std::string& Text, const float* Values, int64_t Count)
{
    // The texts gather on the stack and join Text a few kilobytes at a time:
    // threads making the rows of one block side by side would otherwise write
    // their neighbours' string objects' cache lines at every value.
    char chunk[4096];
    char* at = chunk;
    for (int64_t i = 0; i < Count; ++i) {
        if (!std::isfinite(Values[i])) {
            Text.append(chunk, at);
            return i;
        }
        if (chunk + sizeof chunk - at < 48) {
            Text.append(chunk, at);
            at = chunk;
        }
        at = GridValueChars(at, Values[i]);
        *at++ = ' ';
    }
    Text.append(chunk, at);
    return Count;
}

void TQUELMOutputFile::WriteValueTexts(const std::string& Text, int64_t Count)
{
    CheckOpen();
    if (!IsText) throw QuelmError("The raster " + FileN + " is binary: it takes no value texts.");
    if (Count > CellCount() - valuesWritten_)
        throw RangeError("The raster " + FileN + " already holds all its " + std::to_string(CellCount()) + " values.");
    WriteText(Text.data(), Text.size());
    valuesWritten_ += Count;
}

void TQUELMOutputFile::CR()
{
    CheckOpen();
    if (IsText) WriteText("\r\n", 2);
}

// Encodes NumList[0..N] into chains and empties the buffer. A chain
// opens at i as a repeat when v[i] = v[i+1], else as a literal; a repeat
// closes at the last value equal to its run, a literal before a repeat pair
// begins (or at the buffer's end). Equality is that of 32-bit floats.
void TQUELMOutputFile::WriteBuffer(int N)
{
    const float* v = NumList.data();
    bool inChain = false;
    bool readingRepeat = false;
    int chainSize = 0;
    for (int i = 0; i <= N; ++i) {
        if (!inChain) {
            inChain = true;
            readingRepeat = i < N && v[i] == v[i + 1];
            chainSize = 0;
        }
        const bool chainDone = readingRepeat ? (i == N || v[i] != v[i + 1])
                                             : (i == N || v[i] == v[i + 1] || (i < N - 1 && v[i + 1] == v[i + 2]));
        ++chainSize;
        if (!chainDone) continue;
        uint8_t head[7];
        head[0] = readingRepeat ? 1 : 0;
        ToLittleEndian(static_cast<uint16_t>(chainSize), head + 1);
        if (readingRepeat) {
            ToLittleEndian(v[i - 1], head + 3);
            WriteText(reinterpret_cast<const char*>(head), 7);
        } else {
            WriteText(reinterpret_cast<const char*>(head), 3);
            const float* run = v + (i - chainSize + 1);
            if constexpr (std::endian::native == std::endian::little) {
                WriteText(reinterpret_cast<const char*>(run), static_cast<size_t>(chainSize) * 4);
            } else {
                for (int k = 0; k < chainSize; ++k) {
                    uint8_t b[4];
                    ToLittleEndian(run[k], b);
                    WriteText(reinterpret_cast<const char*>(b), 4);
                }
            }
        }
        inChain = false;
    }
    // The buffer starts afresh after every encoding, also after a LastNumber
    // in mid-grid, so that no value is ever written twice.
    Numwritten = 0;
}

void TQUELMOutputFile::Close()
{
    if (closed_) return;
    if (const std::string temp = CloseUncommitted(); !temp.empty()) CommitTemporary(temp, FileN);
}

std::string TQUELMOutputFile::CloseUncommitted()
{
    if (closed_) return {};
    CheckOpen();
    try {
        if (!IsText && Numwritten > 0) WriteBuffer(Numwritten - 1);
        WriteStream->Close();
    } catch (const std::exception& e) {
        RemoveTemporary();
        closed_ = true;
        throw QuelmError("Error writing " + FileN + ": " + WithFileName(Describe(e)));
    }
    closed_ = true;
    if (valuesWritten_ != CellCount()) {
        RemoveTemporary();
        throw QuelmError("The raster " + FileN + " is incomplete: " + std::to_string(valuesWritten_) + " of its " +
                         std::to_string(CellCount()) + " values were written.");
    }
    return std::exchange(tempN_, std::string());
}

void TQUELMOutputFile::Discard()
{
    if (!WriteStream) return;
    try {
        WriteStream->Close();
    } catch (...) {
    }
    WriteStream.reset();
    closed_ = true;
    // A failed commit has removed the temporary file already; FileN is
    // then still the file it replaced.
    if (writesTemporary_) {
        RemoveTemporary();
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(FileN, ignored);
}

void TQUELMOutputFile::RemoveTemporary()
{
    if (tempN_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(tempN_, ignored);
    tempN_.clear();
}

std::string TQUELMOutputFile::WithFileName(std::string message) const
{
    if (tempN_.empty()) return message;
    for (size_t at = message.find(tempN_); at != std::string::npos; at = message.find(tempN_, at + FileN.size()))
        message.replace(at, tempN_.size(), FileN);
    return message;
}

}  // namespace quelm

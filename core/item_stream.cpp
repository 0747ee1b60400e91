/*
 * Moves single values between variables and a model file, as named text lines or as nameless
 * little-endian bytes, depending on TSText. The TSWrite and TSRead overloads branch on that flag:
 * the text branch goes through WriteTextItem or CheckName, the binary one through WriteBytes or
 * ReadBytes. Binary data carries no names, so reads must follow the order and types of the writes
 * exactly. The mode globals have to be set first, normally by an ItemStreamScope; without a
 * reader, writer or stream the helpers throw.
 */
#include "core/item_stream.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/errors.h"
#include "core/text_encoding.h"
#include "core/user_messages.h"

namespace quelm {

bool TSText = false;
TextItemFile GlobalFile;
int32_t GlobalLN = 0;
TStream* GlobalTS = nullptr;

namespace {

// The end of a text file where an item was expected. It passes through the
// typed readers unchanged: "Integer Conversion Error" on a line past the end
// would only puzzle the user.
class EndOfTextError : public QuelmError {
public:
    using QuelmError::QuelmError;
};

std::string LineText() { return std::to_string(GlobalLN); }

QuelmError ConversionError() { return QuelmError("Integer Conversion Error, Line " + LineText()); }

std::string TruncatedMessage(const std::string& nm)
{
    return "Read Error reading \"" + nm + "\", Input File Truncated";
}

TStream& BinaryStream()
{
    if (!GlobalTS) throw QuelmError("Item stream error: no binary stream is open");
    return *GlobalTS;
}

TextWriter& TextOut()
{
    if (!GlobalFile.Writer) throw QuelmError("Item stream error: no text file is open for writing");
    return *GlobalFile.Writer;
}

template <typename T>
void PutLittleEndian(T value, uint8_t* out)
{
    using U = std::make_unsigned_t<T>;
    // Working on the unsigned type makes the right shift bring in zeros for negative values too.
    // The lowest byte goes first whatever the machine's own order: 258 as an int32_t becomes 02 01
    // 00 00.
    U bits = static_cast<U>(value);
    for (size_t k = 0; k < sizeof(T); ++k) {
        out[k] = static_cast<uint8_t>(bits & 0xFF);
        bits = static_cast<U>(bits >> 8);
    }
}

template <typename T>
T GetLittleEndian(const uint8_t* in)
{
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 02 01 00 00
    // gives 258 again.
    for (size_t k = sizeof(T); k-- > 0;) bits = static_cast<U>((bits << 8) | in[k]);
    return static_cast<T>(bits);
}

void WriteBytes(const std::string& nm, const uint8_t* data, int64_t size)
{
    // A short write, as on a full disk, counts as a failure.
    if (BinaryStream().Write(data, size) != size)
        throw QuelmError("Error writing \"" + nm + "\": the file could not be written");
}

void ReadBytes(const std::string& nm, uint8_t* data, int64_t size)
{
    BinaryStream().ReadBuffer(data, size, TruncatedMessage(nm));
}

void WriteTextItem(const std::string& nm, const std::string& value)
{
    TextOut().WriteLine(nm + ":" + value);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal integer with optional leading blanks and sign, nothing after it.
bool ParseInt32(const std::string& text, int32_t& value)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // from_chars takes a minus sign but no plus, so the plus is stepped over here.
    if (i < text.size() && text[i] == '+') ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last) return false;
    int32_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(first, last, parsed);
    // Both tests are needed: ec catches text that is no number or overflows, such as 2147483648,
    // and ptr catches leftovers, as in "12x" or "12 ". The caller's value is still untouched at
    // this point.
    if (ec != std::errc() || ptr != last) return false;
    value = parsed;
    return true;
}

// Line breaks cannot live in a text item: the reader stops at the first one.
std::string OneLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(' ');
            // A CR LF pair counts as one break, so it leaves one blank instead of two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Doubles in text form

std::string DoubleToItemText(double value)
{
    // Padded to the same 23 characters as an ordinary number: 20 blanks and 3 letters here, 19 and
    // 4 for the infinities.
    if (std::isnan(value)) return std::string(20, ' ') + "Nan";
    if (std::isinf(value)) return std::string(19, ' ') + (value > 0 ? "+Inf" : "-Inf");

    // 15 significant digits, correctly rounded; to_chars ignores the locale.
    std::array<char, 64> buf{};
    // One digit before the point and 14 after it make the 15. The sign is left out because it gets
    // a column of its own below.
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value), std::chars_format::scientific, 14);
    if (ec != std::errc()) throw QuelmError("Cannot write the number " + std::to_string(value));
    const std::string digits(buf.data(), end);  // "d.dddddddddddddde+XX"
    const size_t e = digits.find('e');
    const int exponent = std::stoi(digits.substr(e + 1));

    std::string out;
    out.reserve(23);
    out.push_back(value < 0 ? '-' : ' ');  // negative zero is written as zero
    out.append(digits, 0, e);
    out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    const std::string exp = std::to_string(std::abs(exponent));
    // A double's decimal exponent has at most three digits, so the subtraction cannot wrap. For
    // 6.991 the parts are a blank, "6.99100000000000", "E", "+" and "0000": 1 + 16 + 1 + 1 + 4 =
    // 23 characters.
    out.append(4 - exp.size(), '0');
    out.append(exp);
    return out;
}

bool ItemTextToDouble(const std::string& text, double& value)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    // Once the blanks and the plus are gone, from_chars also reads "Inf", "-Inf" and "Nan" in any
    // letter case, so the special values written by DoubleToItemText come back.
    if (first < last && text[first] == '+') ++first;
    if (first == last) return false;
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + first, text.data() + last, parsed);
    if (ec != std::errc() || ptr != text.data() + last) return false;
    value = parsed;
    return true;
}

// ---------------------------------------------------------------------------
// Text form reading

std::string CheckName(const std::string& Nm)
{
    // Counted before the read, so that every message below names the line being attempted, the one
    // past the end included.
    ++GlobalLN;
    if (!GlobalFile.Reader) throw QuelmError("Item stream error: no text file is open for reading");
    std::string line;
    if (!GlobalFile.Reader->ReadLine(line))
        throw EndOfTextError("Unexpected end of file \"" + GlobalFile.Reader->FileName() + "\", Line " +
                             LineText() + " Expecting Variable \"" + Nm + "\"");
    // Splits at the first colon only: "Path:a:b" gives the value "a:b". An item name must
    // therefore hold no colon itself, or it could never match.
    const size_t colon = line.find(':');
    const std::string nameRead = colon == std::string::npos ? line : line.substr(0, colon);
    // Tested before the missing colon, so a line that is out of place is reported as a mismatch
    // even when it has no colon.
    if (nameRead != Nm)
        throw QuelmError("Text Read Name Mismatch, Line " + LineText() + " Expecting Variable \"" + Nm +
                         "\"; read variable \"" + nameRead + "\"");
    if (colon == std::string::npos)
        throw QuelmError("No \":\" or blank after \":\", Reading Variable \"" + Nm + "\"  Line " + LineText());
    return line.substr(colon + 1);
}

// ---------------------------------------------------------------------------
// Writers

void TSWrite(const std::string& nm, int32_t i)
{
    if (TSText) {
        WriteTextItem(nm, std::to_string(i));
        return;
    }
    std::array<uint8_t, 4> b{};
    PutLittleEndian(i, b.data());
    WriteBytes(nm, b.data(), 4);
}

void TSWrite(const std::string& nm, double i)
{
    if (TSText) {
        WriteTextItem(nm, DoubleToItemText(i));
        return;
    }
    std::array<uint8_t, 8> b{};
    uint64_t bits = 0;
    // Copies the bit pattern, not the numeric value, so a binary save loses no digits.
    std::memcpy(&bits, &i, sizeof bits);
    PutLittleEndian(bits, b.data());
    WriteBytes(nm, b.data(), 8);
}

void TSWrite(const std::string& nm, bool i)
{
    if (TSText) {
        WriteTextItem(nm, i ? "TRUE" : "FALSE");
        return;
    }
    const uint8_t b = i ? 1 : 0;
    WriteBytes(nm, &b, 1);
}

void TSWrite(const std::string& nm, const std::string& i)
{
    if (TSText) {
        WriteTextItem(nm, OneLine(i));
        return;
    }
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    const std::u16string units = Utf8ToUtf16(i);
    // Refused before anything is written, so the stream never holds half an item.
    if (units.size() > static_cast<size_t>(MaxBinaryStringLength))
        throw QuelmError("Cannot save \"" + nm + "\": its text has " + std::to_string(units.size()) +
                         " characters, more than the " + std::to_string(MaxBinaryStringLength) +
                         " that a file can hold");
    // Four bytes of length, then two per unit: "Hi" takes 4 + 2 * 2 = 8 bytes.
    std::vector<uint8_t> b(4 + 2 * units.size());
    PutLittleEndian(static_cast<int32_t>(units.size()), b.data());
    for (size_t k = 0; k < units.size(); ++k) PutLittleEndian(static_cast<uint16_t>(units[k]), &b[4 + 2 * k]);
    WriteBytes(nm, b.data(), static_cast<int64_t>(b.size()));
}

// ---------------------------------------------------------------------------
// Readers

void TSRead(const std::string& nm, int32_t& i)
{
    if (TSText) {
        try {
            const std::string text = CheckName(nm);
            if (!ParseInt32(text, i)) throw QuelmError("'" + text + "' is not a valid integer value");
        } catch (const EndOfTextError&) {
            // This handler must stand before the next one, which would otherwise catch the derived
            // class and turn the end of the file into a conversion error.
            throw;
        } catch (const QuelmError& e) {
            // The detail, such as a name mismatch, is shown here because the exception thrown next
            // carries only the line number.
            Messages().Show(MsgKind::Error, e.what());
            throw ConversionError();
        }
        return;
    }
    std::array<uint8_t, 4> b{};
    ReadBytes(nm, b.data(), 4);
    i = GetLittleEndian<int32_t>(b.data());
}

void TSRead(const std::string& nm, double& i)
{
    if (TSText) {
        // A missing or misplaced item, or a file that cannot be read, keeps
        // its own message; only a value that is no number is a conversion error.
        if (!ItemTextToDouble(CheckName(nm), i)) throw ConversionError();
        return;
    }
    std::array<uint8_t, 8> b{};
    ReadBytes(nm, b.data(), 8);
    const uint64_t bits = GetLittleEndian<uint64_t>(b.data());
    std::memcpy(&i, &bits, sizeof i);
}

void TSRead(const std::string& nm, bool& i)
{
    if (TSText) {
        std::string text = CheckName(nm);
        // toupper is undefined for negative values, hence the cast for bytes above 127.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A search, not a comparison: blanks around the word do no harm, and text without TRUE in
        // it reads as false, with no error.
        i = text.find("TRUE") != std::string::npos;
        return;
    }
    uint8_t b = 0;
    ReadBytes(nm, &b, 1);
    i = b != 0;
}

void TSRead(const std::string& nm, std::string& i)
{
    if (TSText) {
        i = CheckName(nm);
        return;
    }
    std::array<uint8_t, 4> b{};
    ReadBytes(nm, b.data(), 4);
    const int32_t n = GetLittleEndian<int32_t>(b.data());
    // Checked before the buffer is sized, so a corrupt length never asks for more than 2 * 9999
    // bytes.
    if (n > MaxBinaryStringLength) throw QuelmError("ReadStr Error reading \"" + nm + "\", Input File Corrupted");
    // A length of zero or less gives an empty string and reads nothing further.
    if (n <= 0) {
        i.clear();
        return;
    }
    std::vector<uint8_t> raw(2 * static_cast<size_t>(n));
    ReadBytes(nm, raw.data(), static_cast<int64_t>(raw.size()));
    std::u16string units(static_cast<size_t>(n), u'\0');
    for (size_t k = 0; k < units.size(); ++k) units[k] = static_cast<char16_t>(GetLittleEndian<uint16_t>(&raw[2 * k]));
    i = Utf16ToUtf8(units);
}

// ---------------------------------------------------------------------------

void WriteRawBlock(const void* data, int64_t size) { BinaryStream().WriteBuffer(data, size); }

// The bytes are handed over as they stand, without the byte-order conversion that single items
// get.
void ReadRawBlock(const std::string& nm, void* data, int64_t size)
{
    BinaryStream().ReadBuffer(data, size, TruncatedMessage(nm));
}

// The initialisers save the old mode before the body changes it. Scopes may nest, provided they
// end in reverse order.
ItemStreamScope::ItemStreamScope(TStream& binary)
    : text_(TSText), file_(GlobalFile), stream_(GlobalTS)
{
    TSText = false;
    GlobalTS = &binary;
}

ItemStreamScope::ItemStreamScope(TextReader& reader)
    : text_(TSText), file_(GlobalFile), stream_(GlobalTS)
{
    TSText = true;
    // Only the pointer is kept, so the reader must outlive the scope. The writer is cleared, which
    // makes a stray text write throw.
    GlobalFile = TextItemFile{&reader, nullptr};
    GlobalLN = 0;
}

ItemStreamScope::ItemStreamScope(TextWriter& writer)
    : text_(TSText), file_(GlobalFile), stream_(GlobalTS)
{
    TSText = true;
    // GlobalLN stays as it is, since it counts lines read, not written.
    GlobalFile = TextItemFile{nullptr, &writer};
}

// GlobalLN is left as it is: after a failed load it still names the last line read.
ItemStreamScope::~ItemStreamScope()
{
    TSText = text_;
    GlobalFile = file_;
    GlobalTS = stream_;
}

}  // namespace quelm

/*
 * Converts text between UTF-8, UTF-16 and Windows-1252 by way of code points, with one shared
 * UTF-8 decoder and one shared encoder. Validation is strict and refuses surrogates, while the
 * conversion to UTF-16 and the length count accept them and take an undecodable byte as one
 * character. Those two must treat input alike, or the length would not match the converted text.
 * Malformed input is never reported as an error by the conversions.
 */
#include "core/text_encoding.h"

#include <array>
#include <cstdint>

namespace quelm {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined ones map to themselves as
// C1 controls, as Windows does when it converts them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The lead byte's high bits tell the length and each further byte carries six bits: 0x20AC becomes
// E2 82 AC. Surrogates are not refused, which is how a lone one gets its three-byte form.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one sequence at text[i]; returns its length, 0 when it is not a
// well-formed sequence. allowSurrogates accepts the generalized form of lone
// surrogates that the binary reader produces.
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp, bool allowSurrogates)
{
    const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t c = b(0);
    size_t len = 0;
    if (c < 0x80) { cp = c; return 1; }
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upward would pass 0x10FFFF, so
    // these lead bytes are refused along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Refuses overlong forms: E0 80 80 would decode to 0. Two-byte forms need no such test because
    // their lead starts at C2. After a refusal cp may hold a partial value and must not be used.
    if (len == 3 && cp < 0x800) return 0;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    if (!allowSurrogates && cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return len;
}

}  // namespace

bool IsValidUtf8(std::string_view text)
{
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = DecodeUtf8(text, i, cp, false);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        // Only 0x80 to 0x9F need the table; the other bytes equal their code points. Byte 0x80
        // becomes 0x20AC, three bytes of UTF-8, so the output can outgrow the reserve.
        if (c >= 0x80 && c <= 0x9F) AppendUtf8(out, kCp1252High[c - 0x80]);
        else AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = DecodeUtf8(text, i, cp, true);
        if (n == 0) {  // not UTF-8: the byte stands for itself, as in Windows-1252
            const auto c = static_cast<uint8_t>(text[i]);
            out.push_back(c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c);
            // Only one byte is skipped, so a valid sequence starting right after a bad byte is
            // still recognised.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 leaves 0xF600, whose
            // upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        // A high surrogate is joined only with a low one directly after it, so D83D DE00 gives
        // 0x1F600; any other surrogate passes through as it is.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

size_t Utf16Length(std::string_view text)
{
    size_t units = 0;
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = DecodeUtf8(text, i, cp, true);
        if (n == 0) { ++units; ++i; continue; }
        // Code points from 0x10000 up take a surrogate pair, hence two units.
        units += cp >= 0x10000 ? 2 : 1;
        i += n;
    }
    return units;
}

}  // namespace quelm

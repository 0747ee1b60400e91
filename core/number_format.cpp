/*
 * Turns doubles into text with a point, for fixed or exponent notation. ToDecimal does the
 * rounding once and hands over digits and exponent, so the formatters only place the point and pad
 * with zeros, and never round again. NaN and the infinities are answered by Special beforehand,
 * because ToDecimal expects a finite value. FormatShown and FormatGeneralLocale run FormatGeneral
 * and then swap the point for another separator.
 */
#include "core/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <system_error>

#include "core/errors.h"

namespace quelm {
namespace {

// The value rounded to Precision significant digits: its digits without the
// point and its decimal exponent (value = d.ddd x 10^exponent).
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

int ClampPrecision(int Precision) { return std::clamp(Precision, 1, 15); }

Decimal ToDecimal(double value, int Precision)
{
    char buf[64];
    // Precision - 1 digits after the point give Precision digits in all. The exponent belongs to
    // the rounded value: 999.6 at 3 digits becomes "1.00e+03", exponent 3 instead of 2.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, Precision - 1);
    if (res.ec != std::errc()) throw QuelmError("Cannot format the number " + std::to_string(value));
    const std::string text(buf, res.ptr);
    Decimal d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i)
        if (text[i] != '.') d.digits += text[i];
    d.exponent = std::atoi(text.c_str() + e + 1);
    return d;
}

std::string ExponentText(int exponent, bool plusSign, int ExpDigits)
{
    std::string digits = std::to_string(std::abs(exponent));
    // Pads but never cuts: -5 with four digits gives "E-0005", and 120 with one digit stays
    // "E120".
    if (static_cast<int>(digits.size()) < ExpDigits) digits.insert(0, ExpDigits - digits.size(), '0');
    std::string sign = exponent < 0 ? "-" : (plusSign ? "+" : "");
    return "E" + sign + digits;
}

bool Special(double value, std::string& text)
{
    if (std::isnan(value)) {
        text = "NAN";
        return true;
    }
    if (std::isinf(value)) {
        text = value > 0 ? "INF" : "-INF";
        return true;
    }
    return false;
}

}  // namespace

std::string FormatGeneral(double value, int Precision, int ExpDigits)
{
    std::string text;
    if (Special(value, text)) return text;
    // Also catches negative zero, which would otherwise come out as "-0".
    if (value == 0) return "0";
    Decimal d = ToDecimal(value, ClampPrecision(Precision));
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    text = d.negative ? "-" : "";
    // 999.6 at 3 digits has exponent 3 after rounding, so it reads "1E3"; 0.0001, at exponent -4,
    // is still fixed.
    if (d.exponent >= ClampPrecision(Precision) || d.exponent < -4) {
        text += d.digits[0];
        if (d.digits.size() > 1) text += "." + d.digits.substr(1);
        return text + ExponentText(d.exponent, false, ExpDigits);
    }
    // 0.05 has exponent -2 and digit "5": one zero goes after the point.
    if (d.exponent < 0) return text + "0." + std::string(-d.exponent - 1, '0') + d.digits;
    const std::size_t whole = static_cast<std::size_t>(d.exponent) + 1;
    // Puts back zeros that were dropped as trailing but hold places before the point: 1200 has
    // digits "12" and needs four places.
    if (d.digits.size() <= whole) return text + d.digits + std::string(whole - d.digits.size(), '0');
    return text + d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}

std::string FormatShown(double value, int Precision, const std::string& DecimalPoint)
{
    std::string text = FormatGeneral(value, Precision, 4);
    if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, DecimalPoint);
    return text;
}

std::string FormatExponent(double value, int Precision, int ExpDigits)
{
    std::string text;
    if (Special(value, text)) return text;
    // Negative zero equals 0 and is replaced by plain zero, so no minus sign appears.
    const Decimal d = ToDecimal(value == 0 ? 0.0 : value, ClampPrecision(Precision));
    text = d.negative ? "-" : "";
    text += d.digits[0];
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    return text + ExponentText(d.exponent, true, ExpDigits);
}

std::string FormatGeneralLocale(double value, int Precision)
{
    std::string text = FormatGeneral(value, Precision);
    char point = '.';
    try {
        // The empty name selects the environment's locale; the constructor throws runtime_error
        // when the system lacks it.
        point = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
    } catch (const std::runtime_error&) {
        // A locale the system does not know: the point.
    }
    std::replace(text.begin(), text.end(), '.', point);
    return text;
}

}  // namespace quelm

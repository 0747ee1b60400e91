#pragma once
// Numbers as the analysis windows and reports show them, independent of the
// locale (always a point): the general format (the shortest of fixed and
// scientific notation at a given number of significant digits) and the
// exponent format.
#include <string>

namespace quelm {

// Precision significant digits (1..15), trailing zeros dropped. Fixed notation
// unless the decimal exponent of the rounded value is Precision or more or
// below -4; then one digit, the fraction, "E", "-" for a negative exponent and
// at least ExpDigits exponent digits: 0.4 -> "0.4", 1e20 -> "1E20",
// 0.00001 -> "1E-5". Infinities and NaN read "INF", "-INF" and "NAN".
std::string FormatGeneral(double value, int Precision, int ExpDigits = 0);

// FormatGeneral with the decimal separator of the user's locale (the
// environment's), for the numbers of the engine's messages.
std::string FormatGeneralLocale(double value, int Precision);

// A number as the windows show it: FormatGeneral with an exponent of at least
// four digits where fixed notation does not fit (1E-0005), the decimal point
// replaced by the user's separator.
std::string FormatShown(double value, int Precision, const std::string& DecimalPoint = ".");

// Precision significant digits (1..15) with trailing zeros kept, "E", the
// exponent's sign and at least ExpDigits digits: (1.5, 5, 1) -> "1.5000E+0".
std::string FormatExponent(double value, int Precision, int ExpDigits);

}  // namespace quelm

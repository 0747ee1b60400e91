#pragma once
// Numbers as the user's locale writes them, for the windows' edits and lists:
// the locale itself is the program's (Qt's) to know, so it comes in as a
// decimal point and a reader, and everything here stays free of Qt.
#include <functional>
#include <optional>
#include <string>

namespace quelm {

// How the user's locale writes numbers.
struct NumberLocale {
    std::string DecimalPoint = ".";
    // Reads typed text; nothing when it is no number. Null: the point form.
    std::function<std::optional<double>(const std::string&)> Parse;
};

// Text typed by the user, read by Locale (the point form when it has no
// reader); nothing when it is no number, and nothing for an infinity or a
// NaN, which would poison whatever reads the value.
std::optional<double> ParseLocaleNumber(const std::string& Text, const NumberLocale& Locale);

// FormatGeneral(v, Precision, ExpDigits) with the locale's decimal point.
std::string LocaleGeneral(double v, int Precision, int ExpDigits, const NumberLocale& Locale);

}  // namespace quelm

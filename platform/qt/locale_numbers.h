#pragma once
// Numbers as the editors' boxes and tables show and read them: in the user's
// locale (its decimal separator), where files and reports always use a point.
#include <optional>

#include <QString>

#include "core/number_locale.h"

namespace quelm {

// The general format (core/number_format.h) with the locale's decimal separator.
QString LocaleNumber(double v, int Precision = 6, int ExpDigits = 4);

// Text, without blanks at either end, read as a number in the user's locale;
// none when it is not a finite number.
std::optional<double> ReadLocaleNumber(const QString& Text);

// The user's locale for the Qt-free rules of the windows (core/number_locale.h):
// its decimal separator, and ReadLocaleNumber's reading.
NumberLocale UserNumberLocale();

}  // namespace quelm

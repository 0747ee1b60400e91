/*
 * Converts between typed or shown text and doubles, leaving the number work to the shared
 * point-form routines and the locale's own reader.
 */
#include "core/number_locale.h"

#include <cmath>

#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/shared_routines.h"

namespace quelm {

std::optional<double> ParseLocaleNumber(const std::string& Text, const NumberLocale& Locale)
{
    std::optional<double> v;
    if (Locale.Parse) {
        v = Locale.Parse(Text);
    } else {
        double d = 0;
        if (ItemTextToDouble(Trim(Text), d)) v = d;
    }
    // Needed for both readers: ItemTextToDouble itself accepts "inf" and "nan".
    if (v && !std::isfinite(*v)) v.reset();
    return v;
}

std::string LocaleGeneral(double v, int Precision, int ExpDigits, const NumberLocale& Locale)
{
    std::string text = FormatGeneral(v, Precision, ExpDigits);
    const auto point = text.find('.');
    // The separator may be longer than one character, as in UTF-8.
    if (point != std::string::npos) text.replace(point, 1, Locale.DecimalPoint);
    return text;
}

}  // namespace quelm

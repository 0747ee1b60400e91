/*
 * Converts between numbers and text in Qt's default locale, which is looked up at each call.
 */
#include "platform/qt/locale_numbers.h"

#include <cmath>

#include <QLocale>

#include "core/number_format.h"

namespace quelm {

QString LocaleNumber(double v, int Precision, int ExpDigits)
{
    QString text = QString::fromStdString(FormatGeneral(v, Precision, ExpDigits));
    return text.replace('.', QLocale().decimalPoint());
}

std::optional<double> ReadLocaleNumber(const QString& Text)
{
    const QString t = Text.trimmed();
    bool ok = false;
    const double v = QLocale().toDouble(t, &ok);
    // The second test keeps infinities and NaN from passing as numbers.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

NumberLocale UserNumberLocale()
{
    NumberLocale l;
    l.DecimalPoint = QString(QLocale().decimalPoint()).toStdString();
    // Parse follows a later change of the default locale; DecimalPoint keeps the one found here.
    l.Parse = [](const std::string& text) { return ReadLocaleNumber(QString::fromStdString(text)); };
    return l;
}

}  // namespace quelm

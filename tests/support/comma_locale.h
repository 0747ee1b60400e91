#pragma once
// The number locale of a user who writes a decimal comma, for the tests of
// what windows read and show.
#include <optional>
#include <stdexcept>
#include <string>

#include "core/number_locale.h"

namespace quelm::test {

inline NumberLocale CommaLocale()
{
    NumberLocale l;
    l.DecimalPoint = ",";
    l.Parse = [](const std::string& t) -> std::optional<double> {
        std::string s = t;
        for (char& c : s)
            if (c == ',') c = '.';
            else if (c == '.') return std::nullopt;
        try {
            size_t used = 0;
            const double v = std::stod(s, &used);
            if (used != s.size()) return std::nullopt;
            return v;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    return l;
}

}  // namespace quelm::test

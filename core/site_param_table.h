#pragma once
// The site editor's table of subsite parameters: one row per parameter, one
// column per parameter set (column 1 the global subsite, column k + 1 subsite
// k), row 0 the column titles and column 0 the row labels. It says what each
// row shows and how text typed into it is read back, so that the editor's
// grid, its paste and its spreadsheet export share one vocabulary.
//
// Rows: the 30 parameter rows; then, when shown, the 6 lagoon and wind-erosion
// rows; then, when shown, 8 rows per accretion model (in the order of
// AccrNames).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/number_locale.h"
#include "core/site.h"

namespace quelm {

enum class SiteParamKind { Text, Integer, Number, Boolean, Direction, Lagoon };

// Where a row's value lives in one subsite.
using SiteParamField = std::variant<std::string*, int32_t*, double*, bool*, WaveDirection*, TLagoonType*>;

struct SiteParamRow {
    std::string Label;
    SiteParamKind Kind = SiteParamKind::Number;
    int32_t AccrModel = -1;  // 0..3 on an accretion row, else -1
    std::function<SiteParamField(TSubSite&)> Field;
};

// The read-back rules of the typed text.
// Boolean: false when the lower-cased text starts with "f" or "0", else true
// (so "no" is true).
bool ParseSiteBoolean(const std::string& Text);
// Direction: a first letter "s" is Southerly; else a text holding "n"
// Northerly; else one without "w" Easterly; else Westerly.
WaveDirection ParseSiteDirection(const std::string& Text);
// Lagoon type by the first letter: c, d, n, o, t; any other: nothing.
std::optional<TLagoonType> ParseSiteLagoonType(const std::string& Text);
// "East", "West", "South", "North".
std::string SiteDirectionCaption(WaveDirection d);

class SiteParamTable {
public:
    static constexpr int32_t BaseRows = 30;
    static constexpr int32_t WindRows = 6;
    static constexpr int32_t AccrRowsPerModel = 8;

    SiteParamTable(bool ShowWindEdits, bool ShowAccr);

    // Rows including the title row, columns including the label column.
    int32_t RowCount() const { return 1 + static_cast<int32_t>(rows_.size()); }
    static int32_t ColCount(const TSite& Site) { return Site.NSubSites() + 2; }

    // Parameter row Row (1 .. RowCount() - 1); a RangeError outside.
    const SiteParamRow& Row(int32_t Row) const;

    // The text of any cell: titles, labels and values as the table shows them.
    // Empty outside the table.
    std::string Text(const TSite& Site, int32_t Row, int32_t Col, const NumberLocale& Locale) const;
    // Every cell, row by row.
    std::vector<std::vector<std::string>> Cells(const TSite& Site, const NumberLocale& Locale) const;

    // Reads Text back into the field of parameter row Row of column Col's
    // subsite by the row's rule. Empty (or blank) text changes nothing. An
    // edit of an accretion row first marks that model's curve for rescaling,
    // whether or not the text then converts. A text that does not convert, a
    // number that is not finite, a date beyond 32 bits or an unknown lagoon
    // letter leaves the field as it was. True when a value was stored; false
    // also for a cell outside the parameter cells.
    bool Store(TSite& Site, int32_t Row, int32_t Col, const std::string& Text, const NumberLocale& Locale) const;

private:
    std::vector<SiteParamRow> rows_;
};

}  // namespace quelm

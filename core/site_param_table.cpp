/*
 * Builds the list of parameter rows once, in the constructor: each row has a label, a kind and a
 * function that yields a typed pointer into whichever subsite it is given. Display and read-back
 * both go through that list. Text formats the pointed-to value by the row's kind, Cells calls Text
 * for the whole grid, and Store parses typed text by the same kind and writes through the pointer.
 * A row's kind must agree with the pointer type its function returns, since std::get throws on a
 * mismatch. Rows keep no address of a site, so one table serves different sites, and subsites may
 * come and go between calls.
 */
#include "core/site_param_table.h"

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/number_format.h"
#include "core/shared_routines.h"

namespace quelm {
namespace {

std::string NumberText(double v, const NumberLocale& Locale) { return LocaleGeneral(v, 8, 4, Locale); }

}  // namespace

bool ParseSiteBoolean(const std::string& Text)
{
    const std::string t = LowerCase(Text);
    // Only the first character decides: "0.5" is false, "10" is true. Empty text would count as
    // true, but Store turns blank text away before it gets here.
    return !(!t.empty() && (t[0] == 'f' || t[0] == '0'));
}

WaveDirection ParseSiteDirection(const std::string& Text)
{
    const std::string t = LowerCase(Text);
    // The order of the tests decides mixed words: "Southwest" stops here as Southerly, and
    // "Northwest" meets the n test before the w test. The four captions of SiteDirectionCaption
    // each read back as their own direction.
    if (!t.empty() && t[0] == 's') return WaveDirection::Southerly;
    if (t.find('n') != std::string::npos) return WaveDirection::Northerly;
    if (t.find('w') == std::string::npos) return WaveDirection::Easterly;
    return WaveDirection::Westerly;
}

std::optional<TLagoonType> ParseSiteLagoonType(const std::string& Text)
{
    const std::string t = LowerCase(Text);
    if (t.empty()) return std::nullopt;
    // The letters are those listed in the row's label, not the initials of a caption: o is
    // LtPredOpen and t is LtOpenTidal, while a text starting with "P" gives nothing.
    switch (t[0]) {
    case 'c': return TLagoonType::LtPredClosed;
    case 'd': return TLagoonType::LtDrainage;
    case 'n': return TLagoonType::LtNone;
    case 'o': return TLagoonType::LtPredOpen;
    case 't': return TLagoonType::LtOpenTidal;
    default: return std::nullopt;
    }
}

std::string SiteDirectionCaption(WaveDirection d)
{
    switch (d) {
    case WaveDirection::Easterly: return "East";
    case WaveDirection::Westerly: return "West";
    case WaveDirection::Southerly: return "South";
    case WaveDirection::Northerly: return "North";
    }
    // Reached only by an ordinal outside the four, which the enum's uint8_t can hold.
    return "East";
}

// The order of the calls is the row order of the table. Both flags shift what follows: the
// accretion rows start at row 37 with the wind rows shown and at row 31 without them. A row added
// or removed here must be matched in BaseRows, WindRows or AccrRowsPerModel.
SiteParamTable::SiteParamTable(bool ShowWindEdits, bool ShowAccr)
{
    using K = SiteParamKind;
    // The model number stays -1 unless given, and Store relies on that to tell accretion rows from
    // the others.
    auto add = [this](std::string label, K kind, std::function<SiteParamField(TSubSite&)> field, int32_t model = -1) {
        rows_.push_back({std::move(label), kind, model, std::move(field)});
    };
    // The three helpers turn a pointer to member into a row function. They may hold add by
    // reference because they run only inside this constructor; the inner function outlives it and
    // so captures the member pointer by value.
    auto number = [&add](std::string label, double TSubSite::*m) {
        add(std::move(label), K::Number, [m](TSubSite& s) -> SiteParamField { return &(s.*m); });
    };
    auto boolean = [&add](std::string label, bool TSubSite::*m) {
        add(std::move(label), K::Boolean, [m](TSubSite& s) -> SiteParamField { return &(s.*m); });
    };
    auto integer = [&add](std::string label, int32_t TSubSite::*m) {
        add(std::move(label), K::Integer, [m](TSubSite& s) -> SiteParamField { return &(s.*m); });
    };

    add("Description", K::Text, [](TSubSite& s) -> SiteParamField { return &s.Description; });
    integer("NWI Photo Date (YYYY)", &TSubSite::NWI_Photo_Date);
    integer("DEM Date (YYYY)", &TSubSite::DEM_date);
    add("Direction Offshore [n,s,e,w]", K::Direction,
        [](TSubSite& s) -> SiteParamField { return &s.Direction_OffShore; });
    number("Historic Trend (mm/yr)", &TSubSite::Historic_trend);
    number("Historic Eustatic Trend (mm/yr)", &TSubSite::Historic_Eustatic_trend);
    number("MTL-NAVD88 (m)", &TSubSite::NAVD88MTL_correction);
    number("GT Great Diurnal Tide Range (m)", &TSubSite::GTideRange);
    number("Salt Elev. (m above MTL)", &TSubSite::SaltElev);
    number("Marsh Erosion (horz. m /yr)", &TSubSite::MarshErosion);
    number("Marsh Erosion Fetch (km)", &TSubSite::MarshErodeFetch);
    number("Swamp Erosion (horz. m /yr)", &TSubSite::SwampErosion);
    number("T.Flat Erosion (horz. m /yr)", &TSubSite::TFlatErosion);
    number("Reg.-Flood Marsh Accr (mm/yr)", &TSubSite::FixedRegFloodAccr);
    number("Irreg.-Flood Marsh Accr (mm/yr)", &TSubSite::FixedIrregFloodAccr);
    number("Tidal-Fresh Marsh Accr (mm/yr)", &TSubSite::FixedTideFreshAccr);
    number("Inland-Fresh Marsh Accr (mm/yr)", &TSubSite::InlandFreshAccr);
    number("Mangrove Accr (mm/yr)", &TSubSite::MangroveAccr);
    number("Tidal Swamp Accr (mm/yr)", &TSubSite::TSwampAccr);
    number("Swamp Accretion (mm/yr)", &TSubSite::SwampAccr);
    number("Beach Sed. Rate (mm/yr)", &TSubSite::Fixed_TF_Beach_Sed);
    number("Irreg-Flood Collapse (m)", &TSubSite::IFM2RFM_Collapse);
    number("Reg-Flood Collapse (m)", &TSubSite::RFM2TF_Collapse);
    boolean("Use Wave Erosion Model [True,False]", &TSubSite::USE_Wave_Erosion);
    boolean("Use Elev Pre-processor [True,False]", &TSubSite::Use_Preprocessor);
    const char* const inund[5] = {"H1 inundation (m above MTL)", "H2 inundation (m above MTL; H2>H1)",
                                  "H3 inundation (m above MTL: H3>H2)", "H4 inundation (m above MTL; H4>H3)",
                                  "H5 inundation (m above MTL; H5>H4)"};
    // The index is captured by value, so each of the five functions keeps its own element after
    // the loop has ended.
    for (size_t i = 0; i < 5; ++i)
        add(inund[i], K::Number, [i](TSubSite& s) -> SiteParamField { return &s.InundElev[i]; });

    if (ShowWindEdits) {
        number("Wave Erosion Alpha (unitless)", &TSubSite::WE_Alpha);
        boolean("Site has Bathymetry [True,False]", &TSubSite::WE_Has_Bathymetry);
        number("Average Shallow Depth (m)", &TSubSite::WE_Avg_Shallow_Depth);
        add("Lagoon Type (\"N\",\"T\",\"O\",\"C\",\"D\")", K::Lagoon,
            [](TSubSite& s) -> SiteParamField { return &s.LagoonType; });
        number("Elev. Beach Crest (m above MSL)", &TSubSite::ZBeachCrest);
        number("Lagoon Beta Parameter (fraction)", &TSubSite::LBeta);
    }

    if (ShowAccr) {
        using Doubles = std::array<double, NumAccrModels> TSubSite::*;
        const std::pair<const char*, Doubles> curve[] = {
            {" Max. Accr. (mm/year)", &TSubSite::MaxAccr},     {" Min. Accr. (mm/year)", &TSubSite::MinAccr},
            {" Elev a (mm/(year HTU^3))", &TSubSite::AccrA},   {" Elev b (mm/(year HTU^2))", &TSubSite::AccrB},
            {" Elev c (mm/(year*HTU))", &TSubSite::AccrC},     {" Elev d (mm/year)", &TSubSite::AccrD}};
        // Each model gives its switch, six curve values and its notes, in that order. With the
        // wind rows shown, model index m starts at row 37 + 8m, so index 1 covers rows 45 to 52.
        for (int32_t m = 0; m < NumAccrModels; ++m) {
            const std::string name = AccrNames[static_cast<size_t>(m)];
            const auto i = static_cast<size_t>(m);
            add(name + " Use Model [True,False]", K::Boolean,
                [i](TSubSite& s) -> SiteParamField { return &s.UseAccrModel[i]; }, m);
            // The member pointer is copied into the function because curve is gone once the
            // constructor returns. The suffixes begin with a blank that separates them from the
            // model name.
            for (const auto& [suffix, field] : curve)
                add(name + suffix, K::Number, [i, f = field](TSubSite& s) -> SiteParamField { return &(s.*f)[i]; },
                    m);
            add(name + " Notes", K::Text, [i](TSubSite& s) -> SiteParamField { return &s.AccrNotes[i]; }, m);
        }
    }
}

const SiteParamRow& SiteParamTable::Row(int32_t Row) const
{
    // Row 0 holds the titles and has no entry in rows_, hence the lower bound of 1 and the shift
    // by one below. Text and Store test the row themselves first, so this error does not arise
    // through them.
    if (Row < 1 || Row >= RowCount())
        throw RangeError("Site table row " + std::to_string(Row) + " does not exist");
    return rows_[static_cast<size_t>(Row - 1)];
}

std::string SiteParamTable::Text(const TSite& Site, int32_t Row, int32_t Col, const NumberLocale& Locale) const
{
    // Testing the column here also keeps SubSite from being asked for an index that does not
    // exist.
    if (Row < 0 || Row >= RowCount() || Col < 0 || Col >= ColCount(Site)) return {};
    if (Row == 0) {
        if (Col == 0) return "Parameter";
        if (Col == 1) return "Global";
        // Columns run one ahead of the subsite number and two ahead of its index: column 4 is
        // titled "SubSite 3" and takes its values from SubSite(2).
        return "SubSite " + std::to_string(Col - 1);
    }
    // The parameter Row hides the method of the same name, so the call needs this->.
    const SiteParamRow& r = this->Row(Row);
    if (Col == 0) return r.Label;
    // Reading only: the accessor hands out a pointer into the subsite.
    TSubSite& ss = const_cast<TSubSite&>(Col == 1 ? Site.GlobalSite : Site.SubSite(Col - 2));
    const SiteParamField field = r.Field(ss);
    switch (r.Kind) {
    case SiteParamKind::Text: return *std::get<std::string*>(field);
    case SiteParamKind::Integer: return std::to_string(*std::get<int32_t*>(field));
    case SiteParamKind::Number: return NumberText(*std::get<double*>(field), Locale);
    case SiteParamKind::Boolean: return *std::get<bool*>(field) ? "True" : "False";
    case SiteParamKind::Direction: return SiteDirectionCaption(*std::get<WaveDirection*>(field));
    case SiteParamKind::Lagoon: return LagoonTypeCaption(*std::get<TLagoonType*>(field));
    }
    return {};
}

std::vector<std::vector<std::string>> SiteParamTable::Cells(const TSite& Site, const NumberLocale& Locale) const
{
    // Titles and labels are included, so cells[r][c] has the same row and column numbers as Text
    // and Store, and each row has the same length.
    std::vector<std::vector<std::string>> cells(static_cast<size_t>(RowCount()));
    for (int32_t r = 0; r < RowCount(); ++r)
        for (int32_t c = 0; c < ColCount(Site); ++c) cells[static_cast<size_t>(r)].push_back(Text(Site, r, c, Locale));
    return cells;
}

bool SiteParamTable::Store(TSite& Site, int32_t Row, int32_t Col, const std::string& Text,
                           const NumberLocale& Locale) const
{
    if (Row < 1 || Row >= RowCount() || Col < 1 || Col >= ColCount(Site)) return false;
    // This test comes before the rescaling mark, so blank text leaves the model's computed curve
    // valid as well as the field.
    if (IsBlankName(Text)) return false;
    const SiteParamRow& r = this->Row(Row);
    TSubSite& ss = Col == 1 ? Site.GlobalSite : Site.SubSite(Col - 2);
    // The rescaled coefficients derive from the stored ones, so they must not be taken as current
    // after an edit. Only this column's parameter set is marked. The switch and notes rows carry
    // the model number too and also clear the flag.
    if (r.AccrModel >= 0) ss.AccRescaled[static_cast<size_t>(r.AccrModel)] = false;
    const SiteParamField field = r.Field(ss);
    switch (r.Kind) {
    case SiteParamKind::Text:
        *std::get<std::string*>(field) = Text;
        return true;
    case SiteParamKind::Integer: {
        const auto v = ParseLocaleNumber(Text, Locale);
        if (!v) return false;
        // The fraction is cut towards zero, so 1999.9 is stored as 1999. The range is tested
        // before the cast, because converting a double that does not fit in int32_t is undefined.
        const double whole = std::trunc(*v);
        if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return false;
        *std::get<int32_t*>(field) = static_cast<int32_t>(whole);
        return true;
    }
    case SiteParamKind::Number: {
        // No range is applied to the number, and the order the inundation labels ask for, such as
        // H2>H1, is not checked here.
        const auto v = ParseLocaleNumber(Text, Locale);
        if (!v) return false;
        *std::get<double*>(field) = *v;
        return true;
    }
    // Boolean and direction rows have no failing text: "xyz" is stored as true in the one and as
    // Easterly in the other.
    case SiteParamKind::Boolean:
        *std::get<bool*>(field) = ParseSiteBoolean(Text);
        return true;
    case SiteParamKind::Direction:
        *std::get<WaveDirection*>(field) = ParseSiteDirection(Text);
        return true;
    case SiteParamKind::Lagoon: {
        const auto t = ParseSiteLagoonType(Text);
        if (!t) return false;
        *std::get<TLagoonType*>(field) = *t;
        return true;
    }
    }
    return false;
}

}  // namespace quelm

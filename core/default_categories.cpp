// The two built-in category sets and the carbon-sequestration defaults.
//
// A new simulation starts with one of them: the classic set of 24 categories
// (raster codes 1 to 26, without 21 and 24) or the California set of 28
// (raster codes 101 to 128). Each category starts blank and gets the fields of
// its row; the carbon parameters come last from SetCSeqDefaults, which the
// carbon editor's "Load Defaults" and the loader of old files also call.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/categories.h"

namespace quelm {
namespace {

using A = AggCategories;
using E = ErosionInputs;
using M = AccrModels;
using U = ElevUnit;

// Packs red into the low byte, as TCategory::Color expects: RGB(152, 3, 45) is 152 + 768 + 2949120
// = 2950040. Nothing is clamped, so a component above 255 would spill into the next colour.
constexpr uint32_t RGB(uint32_t r, uint32_t g, uint32_t b) { return r + 256 * g + 65536 * b; }

// Class flags.
enum : unsigned { O = 1, T = 2, N = 4, D = 8, V = 16 };
// Collapse and wave flags.
enum : unsigned { I = 1, R = 2, W = 4 };

// Each bound carries its own unit, so the two numbers can't be compared directly: 1 HalfTide to 1
// SaltBound is not an empty range. The value stands before its unit here, the reverse of
// ClassElev.
struct Range {
    double MinElev;
    U MinUnit;
    double MaxElev;
    U MaxUnit;
};
// Every non-tidal category has this range; so has the blank one for tidal
// categories that the set gives no range.
constexpr Range DryRange{1, U::SaltBound, 3.048, U::Meters};
constexpr Range BlankRange{0, U::Meters, 0, U::Meters};

// One category of a built-in set. The tables fill it by position, so a field added or moved here
// must be added or moved in every row of both tables.
struct CatRow {
    int16_t GIS;
    const char* Name;
    // An OR of O, T, N, D and V; 0 is allowed and leaves all five class flags false.
    unsigned Classes;
    uint32_t Color;
    A Agg;
    // An OR of I, R and W. These reuse the values 1, 2 and 4 of O, T and N, so a flag put in the
    // wrong column compiles and quietly means something else.
    unsigned Flags;
    E Erode;
    M Accr;
    // InundateTo and ErodeTo are 0-based places in the same table, not raster codes, with -99 for
    // none. In the classic set 6 means "Trans. Salt Marsh", whose raster code is 7.
    int32_t InundateTo;
    int32_t ErodeTo;
    // Evaluation order matters, so {7, 6} and {6, 7} are different lists.
    std::vector<int32_t> Rules;
    // Takes effect only in rows with the T flag; Build gives the others DryRange.
    Range Elev;
};

// The row order is the category index, on which the targets, the role indices in SetupQUELMDefault
// and the rows of ClassicCSeq all depend. Inserting or moving a row means renumbering all of them.
// Following InundateTo from "Undeveloped Dry Land" gives 1, 6, 7, 10, 16 and then -99:
// transitional marsh, regularly flooded marsh, tidal flat and estuarine open water.
const std::vector<CatRow>& ClassicRows()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<CatRow> rows = {
        {1, "Developed Dry Land", D | V, RGB(152, 3, 45), A::NonTidal, 0, E::ENone, M::AccrNone, 6, -99,
         {1, 2, 3, 4, 5, 6, 7}, DryRange},
        {2, "Undeveloped Dry Land", D, RGB(213, 43, 0), A::NonTidal, 0, E::ENone, M::AccrNone, 6, -99,
         {1, 4, 5, 6, 7}, DryRange},
        {3, "Swamp", N, RGB(0, 128, 0), A::FreshNonTidal, 0, E::ESwamp, M::Swamp, 6, 10, {7, 6}, DryRange},
        {4, "Cypress Swamp", N, RGB(0, 85, 0), A::FreshNonTidal, 0, E::ESwamp, M::Swamp, 16, 16, {13, 6}, DryRange},
        {5, "Inland-Fresh Marsh", N, RGB(0, 255, 0), A::FreshNonTidal, 0, E::ENone, M::InlandM, 6, -99, {10, 6},
         DryRange},
        {6, "Tidal-Fresh Marsh", T, RGB(164, 255, 164), A::FreshWaterTidal, W, E::EMarsh, M::TidalFM, 10, 16,
         {6, 11, 12}, BlankRange},
        {7, "Trans. Salt Marsh", T, RGB(128, 128, 0), A::Transitional, I | W, E::EMarsh, M::IrregFM, 7, 16, {8},
         {1, U::HalfTide, 1, U::SaltBound}},
        {8, "Regularly-Flooded Marsh", T, RGB(0, 166, 166), A::SaltMarsh, R | W, E::EMarsh, M::RegFM, 10, 16, {8},
         {0, U::Meters, 1.2, U::HalfTide}},
        {9, "Mangrove", T, RGB(128, 0, 128), A::Transitional, 0, E::ESwamp, M::Mangrove, 16, 10, {},
         {0, U::Meters, 1, U::SaltBound}},
        {10, "Estuarine Beach", T, RGB(255, 255, 179), A::LowTidal, 0, E::ETFlat, M::BeachTF, 16, 16, {},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {11, "Tidal Flat", T, RGB(192, 192, 192), A::LowTidal, 0, E::ETFlat, M::BeachTF, 16, 16, {},
         {-1, U::HalfTide, 0, U::Meters}},
        {12, "Ocean Beach", T, RGB(255, 255, 0), A::LowTidal, 0, E::EOcBeach, M::BeachTF, 18, 18, {},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {13, "Ocean Flat", T, RGB(179, 89, 0), A::LowTidal, 0, E::ETFlat, M::BeachTF, 18, 16, {},
         {-1, U::HalfTide, 0, U::Meters}},
        {14, "Rocky Intertidal", T, RGB(255, 128, 255), A::LowTidal, 0, E::ENone, M::AccrNone, 16, -99, {9},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {15, "Inland Open Water", O, RGB(168, 168, 255), A::OpenWater, 0, E::ENone, M::AccrNone, 16, -99, {},
         DryRange},
        {16, "Riverine Tidal", O | T, RGB(0, 0, 255), A::OpenWater, 0, E::ENone, M::AccrNone, 16, -99, {},
         BlankRange},
        {17, "Estuarine Open Water", O | T, RGB(0, 0, 255), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {},
         BlankRange},
        {18, "Tidal Creek", O | T, RGB(0, 0, 255), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {}, BlankRange},
        {19, "Open Ocean", O | T, RGB(0, 0, 128), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {}, BlankRange},
        {20, "Irreg.-Flooded Marsh", T, RGB(255, 128, 64), A::Transitional, I | W, E::EMarsh, M::IrregFM, 7, 16, {8},
         {0.5, U::HalfTide, 1, U::SaltBound}},
        {22, "Inland Shore", T, RGB(128, 64, 0), A::FreshNonTidal, 0, E::ENone, M::AccrNone, 16, -99, {9},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {23, "Tidal Swamp", T, RGB(0, 62, 0), A::FreshWaterTidal, 0, E::ESwamp, M::TSwamp, 19, 10, {10, 6},
         BlankRange},
        {25, "Flooded Developed Dry Land", T | V, RGB(177, 100, 255), A::NonTidal, 0, E::ENone, M::AccrNone, -99,
         -99, {}, BlankRange},
        {26, "Flooded Forest", T, RGB(255, 214, 117), A::Transitional, 0, E::ENone, M::AccrNone, -99, -99, {},
         BlankRange},
    };
    return rows;
}

// Here the index is the raster code less 101, with no gaps. The order is tied to the targets, the
// role indices in SetupCADefault and CaliforniaCSeq, and "Dunes" must stay at index 10 because
// AreCalifornia recognises the set by it. InundateTo leads from "Undeveloped Dry Land" through 14,
// 19 and 21 to 25, "Estuarine Open Water", which has no target.
const std::vector<CatRow>& CaliforniaRows()
{
    static const std::vector<CatRow> rows = {
        {101, "Developed Dry Land", D | V, RGB(152, 3, 45), A::NonTidal, 0, E::ENone, M::AccrNone, 14, -99,
         {1, 2, 14, 15, 16}, DryRange},
        {102, "Undeveloped Dry Land", D, RGB(213, 43, 0), A::NonTidal, 0, E::ENone, M::AccrNone, 14, -99,
         {1, 15, 16}, DryRange},
        {103, "Agriculture", D, RGB(0, 0, 0), A::NonTidal, 0, E::ENone, M::AccrNone, 14, -99, {1, 15, 16}, DryRange},
        {104, "Artificial Pond", 0, RGB(151, 151, 255), A::FreshNonTidal, 0, E::ENone, M::AccrNone, 25, -99, {},
         DryRange},
        {105, "Artificial Salt Pond", 0, RGB(132, 132, 255), A::OpenWater, 0, E::ENone, M::AccrNone, 25, -99, {},
         DryRange},
        {106, "Inland Open Water", 0, RGB(168, 168, 255), A::FreshNonTidal, 0, E::ENone, M::AccrNone, 25, -99, {},
         DryRange},
        {107, "Inland Shore", 0, RGB(128, 64, 0), A::FreshNonTidal, 0, E::ENone, M::AccrNone, 25, -99, {}, DryRange},
        {108, "Freshwater Marsh", N, RGB(0, 255, 0), A::FreshNonTidal, 0, E::ENone, M::InlandM, 14, -99, {17},
         DryRange},
        {109, "Seasonal Freshwater Marsh", N, RGB(187, 86, 202), A::FreshNonTidal, 0, E::ENone, M::InlandM, 14, -99,
         {17}, DryRange},
        {110, "Seasonally Flooded Agriculture", 0, RGB(72, 72, 72), A::FreshNonTidal, 0, E::ENone, M::AccrNone, 14,
         -99, {1, 15, 16}, DryRange},
        {111, "Dunes", 0, RGB(221, 221, 0), A::NonTidal, 0, E::ENone, M::AccrNone, 18, -99, {}, DryRange},
        {112, "Freshwater Forested/Shrub", N, RGB(29, 106, 34), A::FreshNonTidal, 0, E::ESwamp, M::Swamp, 15, 21,
         {16}, DryRange},
        {113, "Tidal Freshwater Forested/Shrub", T, RGB(125, 227, 52), A::FreshWaterTidal, 0, E::ESwamp, M::TSwamp,
         14, 21, {17}, {0, U::HalfTide, 1, U::SaltBound}},
        {114, "Tidal Fresh Marsh", T, RGB(165, 231, 205), A::FreshWaterTidal, W, E::EMarsh, M::TidalFM, 21, 25,
         {18, 19}, {0, U::HalfTide, 1, U::SaltBound}},
        {115, "Irreg.-Flooded Marsh", T, RGB(209, 92, 13), A::Transitional, I | W, E::EMarsh, M::IrregFM, 19, 25, {},
         {0.5, U::HalfTide, 1, U::SaltBound}},
        {116, "Estuarine forested/shrub wetland", T, RGB(136, 136, 0), A::Transitional, I, E::ESwamp, M::IrregFM, 19,
         21, {}, {1, U::HalfTide, 1, U::SaltBound}},
        {117, "Artificial reef", T, RGB(128, 0, 128), A::LowTidal, 0, E::ENone, M::AccrNone, 25, -99, {},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {118, "Invertebrate reef", T, RGB(128, 0, 128), A::LowTidal, 0, E::ENone, M::AccrNone, 25, -99, {},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {119, "Ocean Beach", T, RGB(255, 255, 0), A::LowTidal, 0, E::EOcBeach, M::BeachTF, 26, 26, {},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {120, "Regularly-flooded Marsh", T, RGB(0, 166, 166), A::SaltMarsh, R | W, E::EMarsh, M::RegFM, 21, 25, {},
         {0, U::Meters, 1.2, U::HalfTide}},
        {121, "Rocky Intertidal", T, RGB(255, 128, 255), A::LowTidal, 0, E::ENone, M::AccrNone, 25, -99, {20},
         {-1, U::HalfTide, 1, U::SaltBound}},
        {122, "Tidal Flat and Salt Panne", O | T, RGB(192, 192, 192), A::LowTidal, 0, E::ETFlat, M::BeachTF, 25, 25,
         {}, {-1, U::HalfTide, 0, U::Meters}},
        {123, "Riverine (open water)", O, RGB(19, 137, 255), A::OpenWater, 0, E::ENone, M::AccrNone, 23, -99, {},
         DryRange},
        {124, "Riverine Tidal", O | T, RGB(0, 0, 128), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {},
         BlankRange},
        {125, "Tidal Channel", O | T, RGB(0, 0, 128), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {},
         BlankRange},
        {126, "Estuarine Open Water", O | T, RGB(0, 0, 255), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {},
         BlankRange},
        {127, "Open Ocean", O | T, RGB(0, 0, 128), A::OpenWater, 0, E::ENone, M::AccrNone, -99, -99, {}, BlankRange},
        {128, "Flooded Developed", V, RGB(177, 100, 255), A::Transitional, 0, E::ENone, M::AccrNone, -99, -99, {},
         DryRange},
    };
    return rows;
}

// Turns the rows into categories, row k becoming index k. The role indices and the carbon
// parameters are left to the caller.
void Build(TCategories& list, const std::vector<CatRow>& rows)
{
    // Clearing first makes resize construct every category anew. Resizing alone would keep the
    // existing ones, and with them the salinity rules and statistics that no row overwrites.
    list.ClearCats();
    list.Cats.resize(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        const CatRow& r = rows[k];
        TCategory& c = list.Cats[k];  // blank as constructed
        c.GISNumber = r.GIS;
        c.TextName = r.Name;
        c.Color = r.Color;
        // The masked value becomes true for any nonzero result: D | V is 24, and 24 & V is 16, so
        // IsDeveloped is set.
        c.IsOpenWater = r.Classes & O;
        c.IsTidal = r.Classes & T;
        c.IsNonTidalWetland = r.Classes & N;
        c.IsDryland = r.Classes & D;
        c.IsDeveloped = r.Classes & V;
        c.AggCat = r.Agg;
        c.UseIFMCollapse = r.Flags & I;
        c.UseRFMCollapse = r.Flags & R;
        c.UseWaveErosion = r.Flags & W;
        c.ErodeModel = r.Erode;
        c.AccrModel = r.Accr;
        c.InundateTo = r.InundateTo;
        c.ErodeTo = r.ErodeTo;
        // A copy, so later edits to a category's rules don't reach the shared table.
        c.InundRules = r.Rules;
        // Non-tidal categories all share the dry-land range, whatever their row.
        const Range e = c.IsTidal ? r.Elev : DryRange;
        // The order changes here from value and unit to unit and value.
        c.ElevDat = {e.MinUnit, e.MinElev, e.MaxUnit, e.MaxElev};
    }
}

// Sources of the carbon parameters.
const std::string N1 =
    "mab: IPCC 2006 V4 Chap 6 - p6.29 & Table 6.4, for Warm Temperate - Dry Regions; "
    "Rsc: published 2006 value for non-rice annual cropland";
// Built from N1, which must therefore be defined above it; the same holds for N4 and N3.
const std::string N2 = N1 + "; Ech4: IPCC 2013 Table 4.14";
const std::string N3 =
    "mab: 1987 study of the mean biomass of salt marsh plants in a coastal lagoon (1977-1981); "
    "Rsc: 2012 study of carbon sequestration in tidal marsh soils; Ech4: IPCC 2013 Table 4.14";
const std::string N4 = N3 + " (0 for saline  conditions)";
const std::string N5 = "Ech4: IPCC 2013 Table 4.14";
const std::string N6 = "Assume 70% cover of regularly flooded salt marsh; Ech4: IPCC 2013 Table 4.14 (0 for saline  conditions)";
const std::string N7 =
    "Assume 70% cover of regularly flooded salt marsh; ; Ech4: IPCC 2013 Table 4.14 (0 for saline  conditions)";

// Carbon parameters of one category. Note points to one of the strings above, which live as long
// as the program, so rows can share a text.
struct CSeqRow {
    double mab, Rsc, ECH4;
    const std::string* Note;  // null: no note
};

// Must have one row for each row of ClassicRows, in the same order; the numbers at the line ends
// are the indices. Index 6 shows how the 70% cover in its note works out against the regularly
// flooded marsh at index 7: 0.7 x 5.5 = 3.85, entered as 3.9, and 0.7 x 0.35 = 0.245, entered as
// 0.25.
const std::vector<CSeqRow>& ClassicCSeq()
{
    static const std::vector<CSeqRow> rows = {
        {0, 0, 0, nullptr},         {1.6, 0.09, 0, &N1},        {5.5, 0.35, 0.1937, &N3},  // 0-2
        {0, 0, 0, nullptr},         {5.5, 0.35, 0.1937, &N3},   {5.5, 0.35, 0.1937, &N3},  // 3-5
        {3.9, 0.25, 0, &N7},        {5.5, 0.35, 0, &N4},        {0, 0, 0, nullptr},        // 6-8
        {0, 0, 0, nullptr},         {0, 0, 0, nullptr},         {0, 0, 0, nullptr},        // 9-11
        {0, 0, 0, nullptr},         {0, 0, 0, nullptr},         {0, 0, 0.1937, &N5},       // 12-14
        {0, 0, 0.1937, &N5},        {0, 0, 0, nullptr},         {0, 0, 0, nullptr},        // 15-17
        {0, 0, 0, nullptr},         {3.9, 0.25, 0, &N6},        {0, 0, 0, nullptr},        // 18-20
        {5.5, 0.35, 0.1937, &N3},   {0, 0, 0, nullptr},         {0, 0, 0, nullptr},        // 21-23
    };
    return rows;
}

// Parallel to CaliforniaRows in the same way, so index 9 belongs to raster code 110, "Seasonally
// Flooded Agriculture", the one row that uses N2.
const std::vector<CSeqRow>& CaliforniaCSeq()
{
    static const std::vector<CSeqRow> rows = {
        {0, 0, 0, nullptr},         {1.6, 0.09, 0, &N1},        {1.6, 0.09, 0, &N1},       // 0-2
        {0, 0, 0.1937, &N5},        {0, 0, 0, nullptr},         {0, 0, 0.1937, &N5},       // 3-5
        {0, 0, 0, nullptr},         {5.5, 0.35, 0.1937, &N3},   {5.5, 0.35, 0.1937, &N3},  // 6-8
        {1.6, 0.09, 0.1937, &N2},   {0, 0, 0, nullptr},         {5.5, 0.35, 0.1937, &N3},  // 9-11
        {5.5, 0.35, 0.1937, &N3},   {5.5, 0.35, 0.1937, &N3},   {3.9, 0.25, 0, &N6},       // 12-14
        {5.5, 0.35, 0, &N4},        {0, 0, 0, nullptr},         {0, 0, 0, nullptr},        // 15-17
        {0, 0, 0, nullptr},         {5.5, 0.35, 0, &N4},        {0, 0, 0, nullptr},        // 18-20
        {0, 0, 0, nullptr},         {0, 0, 0.1937, &N5},        {0, 0, 0.1937, &N5},       // 21-23
        {0, 0, 0, nullptr},         {0, 0, 0, nullptr},         {0, 0, 0, nullptr},        // 24-26
        {0, 0, 0, nullptr},                                                                // 27
    };
    return rows;
}

}  // namespace

void TCategories::SetupQUELMDefault()
{
    Build(*this, ClassicRows());
    // Role indices are places in ClassicRows. Because codes 21 and 24 are skipped, index 22 is
    // raster code 25, "Flooded Developed Dry Land".
    DevDryLand = 0;
    UndDryLand = 1;
    FloodDevDryLand = 22;
    OpenOcean = 18;
    EstuarineWater = 16;
    // Has to follow Build: it fills only categories that exist, and Build would blank its values
    // again.
    SetCSeqDefaults(false);
}

void TCategories::SetupCADefault()
{
    Build(*this, CaliforniaRows());
    DevDryLand = 0;
    UndDryLand = 1;
    // Raster code 128, the last row; open ocean and estuarine water are codes 127 and 126.
    FloodDevDryLand = 27;
    OpenOcean = 26;
    EstuarineWater = 25;
    SetCSeqDefaults(true);
}

// The caller chooses the set; the list itself is not examined to see whether it matches CA. Only
// these four fields are overwritten, including any values edited earlier.
void TCategories::SetCSeqDefaults(bool CA)
{
    const std::vector<CSeqRow>& rows = CA ? CaliforniaCSeq() : ClassicCSeq();
    // A list shorter than the set (a loaded file may hold one) gets the values
    // of the categories it has; the defaults are by index, not by name.
    const size_t n = std::min(rows.size(), Cats.size());
    // Categories beyond the last row keep the values they have.
    for (size_t k = 0; k < n; ++k) {
        Cats[k].mab = rows[k].mab;
        Cats[k].Rsc = rows[k].Rsc;
        Cats[k].ECH4 = rows[k].ECH4;
        // A null note clears the old text, so no reference stays behind beside values it doesn't
        // belong to.
        Cats[k].CSeqNotes = rows[k].Note ? *rows[k].Note : std::string();
    }
}

}  // namespace quelm

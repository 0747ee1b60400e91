// The two built-in category sets against hand-kept tables of every category.
//
// The tables below are kept in the form a planner reads them (classes as
// letters, models by name, colours as red, green, blue, ranges as "1 SB to
// 3.048 m"); the test parses them and compares every field of every category.
#include "core/categories.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"

namespace quelm {
namespace {

// Parses hand-kept text tables into rows of cells and compares them, field by field, with the two
// category sets that TCategories builds. CheckSet walks the names table and the models table in
// step, pairing row k of both with Cats[k], and gathers the first note text met for each note kind
// in a map owned by the test. CheckNotes then checks how those texts are built from one another,
// so it has to run after CheckSet. The remaining tests cover what the tables cannot show: swapping
// one set for the other, applying carbon defaults to lists of another length, and telling the sets
// apart.
const char* const kNone = "\xE2\x80\x94";  // the dash of an empty table cell

// Columns: index | GIS | name | classes | colour (R, G, B) | AggCat
const char* const kClassicNames = R"TABLE(
| 0 | 1 | "Developed Dry Land" | DV | 152, 3, 45 | NonTidal |
| 1 | 2 | "Undeveloped Dry Land" | D | 213, 43, 0 | NonTidal |
| 2 | 3 | "Swamp" | N | 0, 128, 0 | FreshNonTidal |
| 3 | 4 | "Cypress Swamp" | N | 0, 85, 0 | FreshNonTidal |
| 4 | 5 | "Inland-Fresh Marsh" | N | 0, 255, 0 | FreshNonTidal |
| 5 | 6 | "Tidal-Fresh Marsh" | T | 164, 255, 164 | FreshWaterTidal |
| 6 | 7 | "Trans. Salt Marsh" | T | 128, 128, 0 | Transitional |
| 7 | 8 | "Regularly-Flooded Marsh" | T | 0, 166, 166 | SaltMarsh |
| 8 | 9 | "Mangrove" | T | 128, 0, 128 | Transitional |
| 9 | 10 | "Estuarine Beach" | T | 255, 255, 179 | LowTidal |
| 10 | 11 | "Tidal Flat" | T | 192, 192, 192 | LowTidal |
| 11 | 12 | "Ocean Beach" | T | 255, 255, 0 | LowTidal |
| 12 | 13 | "Ocean Flat" | T | 179, 89, 0 | LowTidal |
| 13 | 14 | "Rocky Intertidal" | T | 255, 128, 255 | LowTidal |
| 14 | 15 | "Inland Open Water" | O | 168, 168, 255 | OpenWater |
| 15 | 16 | "Riverine Tidal" | OT | 0, 0, 255 | OpenWater |
| 16 | 17 | "Estuarine Open Water" | OT | 0, 0, 255 | OpenWater |
| 17 | 18 | "Tidal Creek" | OT | 0, 0, 255 | OpenWater |
| 18 | 19 | "Open Ocean" | OT | 0, 0, 128 | OpenWater |
| 19 | 20 | "Irreg.-Flooded Marsh" | T | 255, 128, 64 | Transitional |
| 20 | 22 | "Inland Shore" | T | 128, 64, 0 | FreshNonTidal |
| 21 | 23 | "Tidal Swamp" | T | 0, 62, 0 | FreshWaterTidal |
| 22 | 25 | "Flooded Developed Dry Land" | TV | 177, 100, 255 | NonTidal |
| 23 | 26 | "Flooded Forest" | T | 255, 214, 117 | Transitional |
)TABLE";

// Columns: index | I R W | ErodeModel | AccrModel | InundateTo | ErodeTo | rules |
//          elevation range | mab | Rsc | ECH4 | note
const char* const kClassicModels = R"TABLE(
| 0 | — | ENone | AccrNone | 6 | -99 | 1, 2, 3, 4, 5, 6, 7 | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 1 | — | ENone | AccrNone | 6 | -99 | 1, 4, 5, 6, 7 | 1 SB to 3.048 m | 1.6 | 0.09 | 0 | N1 |
| 2 | — | ESwamp | Swamp | 6 | 10 | 7, 6 | 1 SB to 3.048 m | 5.5 | 0.35 | 0.1937 | N3 |
| 3 | — | ESwamp | Swamp | 16 | 16 | 13, 6 | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 4 | — | ENone | InlandM | 6 | -99 | 10, 6 | 1 SB to 3.048 m | 5.5 | 0.35 | 0.1937 | N3 |
| 5 | W | EMarsh | TidalFM | 10 | 16 | 6, 11, 12 | 0 m to 0 m | 5.5 | 0.35 | 0.1937 | N3 |
| 6 | IW | EMarsh | IrregFM | 7 | 16 | 8 | 1 HT to 1 SB | 3.9 | 0.25 | 0 | N7 |
| 7 | RW | EMarsh | RegFM | 10 | 16 | 8 | 0 m to 1.2 HT | 5.5 | 0.35 | 0 | N4 |
| 8 | — | ESwamp | Mangrove | 16 | 10 | — | 0 m to 1 SB | 0 | 0 | 0 | — |
| 9 | — | ETFlat | BeachTF | 16 | 16 | — | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 10 | — | ETFlat | BeachTF | 16 | 16 | — | -1 HT to 0 m | 0 | 0 | 0 | — |
| 11 | — | EOcBeach | BeachTF | 18 | 18 | — | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 12 | — | ETFlat | BeachTF | 18 | 16 | — | -1 HT to 0 m | 0 | 0 | 0 | — |
| 13 | — | ENone | AccrNone | 16 | -99 | 9 | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 14 | — | ENone | AccrNone | 16 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0.1937 | N5 |
| 15 | — | ENone | AccrNone | 16 | -99 | — | 0 m to 0 m | 0 | 0 | 0.1937 | N5 |
| 16 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 17 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 18 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 19 | IW | EMarsh | IrregFM | 7 | 16 | 8 | 0.5 HT to 1 SB | 3.9 | 0.25 | 0 | N6 |
| 20 | — | ENone | AccrNone | 16 | -99 | 9 | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 21 | — | ESwamp | TSwamp | 19 | 10 | 10, 6 | 0 m to 0 m | 5.5 | 0.35 | 0.1937 | N3 |
| 22 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 23 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
)TABLE";

// Same columns as kClassicNames. The GIS numbers here run without a gap, 101 plus the index,
// unlike the classic ones. A dash in the classes column means that all five class flags must be
// false, as for the ponds and the dunes.
const char* const kCaliforniaNames = R"TABLE(
| 0 | 101 | "Developed Dry Land" | DV | 152, 3, 45 | NonTidal |
| 1 | 102 | "Undeveloped Dry Land" | D | 213, 43, 0 | NonTidal |
| 2 | 103 | "Agriculture" | D | 0, 0, 0 | NonTidal |
| 3 | 104 | "Artificial Pond" | — | 151, 151, 255 | FreshNonTidal |
| 4 | 105 | "Artificial Salt Pond" | — | 132, 132, 255 | OpenWater |
| 5 | 106 | "Inland Open Water" | — | 168, 168, 255 | FreshNonTidal |
| 6 | 107 | "Inland Shore" | — | 128, 64, 0 | FreshNonTidal |
| 7 | 108 | "Freshwater Marsh" | N | 0, 255, 0 | FreshNonTidal |
| 8 | 109 | "Seasonal Freshwater Marsh" | N | 187, 86, 202 | FreshNonTidal |
| 9 | 110 | "Seasonally Flooded Agriculture" | — | 72, 72, 72 | FreshNonTidal |
| 10 | 111 | "Dunes" | — | 221, 221, 0 | NonTidal |
| 11 | 112 | "Freshwater Forested/Shrub" | N | 29, 106, 34 | FreshNonTidal |
| 12 | 113 | "Tidal Freshwater Forested/Shrub" | T | 125, 227, 52 | FreshWaterTidal |
| 13 | 114 | "Tidal Fresh Marsh" | T | 165, 231, 205 | FreshWaterTidal |
| 14 | 115 | "Irreg.-Flooded Marsh" | T | 209, 92, 13 | Transitional |
| 15 | 116 | "Estuarine forested/shrub wetland" | T | 136, 136, 0 | Transitional |
| 16 | 117 | "Artificial reef" | T | 128, 0, 128 | LowTidal |
| 17 | 118 | "Invertebrate reef" | T | 128, 0, 128 | LowTidal |
| 18 | 119 | "Ocean Beach" | T | 255, 255, 0 | LowTidal |
| 19 | 120 | "Regularly-flooded Marsh" | T | 0, 166, 166 | SaltMarsh |
| 20 | 121 | "Rocky Intertidal" | T | 255, 128, 255 | LowTidal |
| 21 | 122 | "Tidal Flat and Salt Panne" | OT | 192, 192, 192 | LowTidal |
| 22 | 123 | "Riverine (open water)" | O | 19, 137, 255 | OpenWater |
| 23 | 124 | "Riverine Tidal" | OT | 0, 0, 128 | OpenWater |
| 24 | 125 | "Tidal Channel" | OT | 0, 0, 128 | OpenWater |
| 25 | 126 | "Estuarine Open Water" | OT | 0, 0, 255 | OpenWater |
| 26 | 127 | "Open Ocean" | OT | 0, 0, 128 | OpenWater |
| 27 | 128 | "Flooded Developed" | V | 177, 100, 255 | Transitional |
)TABLE";

// Same columns as kClassicModels. The targets in InundateTo and ErodeTo are positions in the
// California list and not GIS numbers, which start at 101 here: the 14 in row 0 is "Irreg.-Flooded
// Marsh". Inserting a category therefore shifts the targets in the other rows as well as the index
// column.
const char* const kCaliforniaModels = R"TABLE(
| 0 | — | ENone | AccrNone | 14 | -99 | 1, 2, 14, 15, 16 | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 1 | — | ENone | AccrNone | 14 | -99 | 1, 15, 16 | 1 SB to 3.048 m | 1.6 | 0.09 | 0 | N1 |
| 2 | — | ENone | AccrNone | 14 | -99 | 1, 15, 16 | 1 SB to 3.048 m | 1.6 | 0.09 | 0 | N1 |
| 3 | — | ENone | AccrNone | 25 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0.1937 | N5 |
| 4 | — | ENone | AccrNone | 25 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 5 | — | ENone | AccrNone | 25 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0.1937 | N5 |
| 6 | — | ENone | AccrNone | 25 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 7 | — | ENone | InlandM | 14 | -99 | 17 | 1 SB to 3.048 m | 5.5 | 0.35 | 0.1937 | N3 |
| 8 | — | ENone | InlandM | 14 | -99 | 17 | 1 SB to 3.048 m | 5.5 | 0.35 | 0.1937 | N3 |
| 9 | — | ENone | AccrNone | 14 | -99 | 1, 15, 16 | 1 SB to 3.048 m | 1.6 | 0.09 | 0.1937 | N2 |
| 10 | — | ENone | AccrNone | 18 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0 | — |
| 11 | — | ESwamp | Swamp | 15 | 21 | 16 | 1 SB to 3.048 m | 5.5 | 0.35 | 0.1937 | N3 |
| 12 | — | ESwamp | TSwamp | 14 | 21 | 17 | 0 HT to 1 SB | 5.5 | 0.35 | 0.1937 | N3 |
| 13 | W | EMarsh | TidalFM | 21 | 25 | 18, 19 | 0 HT to 1 SB | 5.5 | 0.35 | 0.1937 | N3 |
| 14 | IW | EMarsh | IrregFM | 19 | 25 | — | 0.5 HT to 1 SB | 3.9 | 0.25 | 0 | N6 |
| 15 | I | ESwamp | IrregFM | 19 | 21 | — | 1 HT to 1 SB | 5.5 | 0.35 | 0 | N4 |
| 16 | — | ENone | AccrNone | 25 | -99 | — | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 17 | — | ENone | AccrNone | 25 | -99 | — | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 18 | — | EOcBeach | BeachTF | 26 | 26 | — | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 19 | RW | EMarsh | RegFM | 21 | 25 | — | 0 m to 1.2 HT | 5.5 | 0.35 | 0 | N4 |
| 20 | — | ENone | AccrNone | 25 | -99 | 20 | -1 HT to 1 SB | 0 | 0 | 0 | — |
| 21 | — | ETFlat | BeachTF | 25 | 25 | — | -1 HT to 0 m | 0 | 0 | 0 | — |
| 22 | — | ENone | AccrNone | 23 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0.1937 | N5 |
| 23 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0.1937 | N5 |
| 24 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 25 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 26 | — | ENone | AccrNone | -99 | -99 | — | 0 m to 0 m | 0 | 0 | 0 | — |
| 27 | — | ENone | AccrNone | -99 | -99 | — | 1 SB to 3.048 m | 0 | 0 | 0 | — |
)TABLE";

// ---------------------------------------------------------------------------
// Reading the tables

std::string Trim(const std::string& s)
{
    // Strips spaces only; a tab would stay in the cell and make later comparisons fail.
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    // Cannot be npos here, because the search above has already found a character that is not a
    // space.
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Splits a table into one vector of trimmed cells per line, without the bars. Column positions are
// fixed, so a cell with nothing to say must hold the dash to keep its place.
std::vector<std::vector<std::string>> Rows(const char* table)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        // The raw string opens with a line break, so its first line is empty and must not count as
        // row 0.
        if (Trim(line).empty()) continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        std::string cell;
        // Each row starts with a bar, so this first piece is empty. Keeping it would shift all
        // columns by one and put the index in cell 1.
        std::getline(cellsIn, cell, '|');  // before the first bar
        while (std::getline(cellsIn, cell, '|')) cells.push_back(Trim(cell));
        // When a line ends right at its last bar, getline yields no further piece. Blanks after
        // that bar would yield one that trims to nothing, and it is dropped here so that the cell
        // count stays at 6 or 12.
        if (!cells.empty() && cells.back().empty()) cells.pop_back();
        rows.push_back(cells);
    }
    return rows;
}

// Reads a comma-separated list in the order it is written: "7, 6" gives {7, 6} and the dash gives
// an empty list. std::stod throws on text that does not start with a number, which fails the
// running test.
std::vector<double> Numbers(const std::string& list)
{
    std::vector<double> out;
    if (list == kNone) return out;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stod(Trim(item)));
    return out;
}

// Tests for one class or model letter in a cell. The comparison with kNone is by content, since
// letters is a std::string. "OT" has both 'O' and 'T', and the dash has no letter.
bool Has(const std::string& letters, char c) { return letters != kNone && letters.find(c) != std::string::npos; }

// Ordinals in the order the enumerations are declared.
const std::map<std::string, int> kAgg = {{"NonTidal", 0},     {"FreshNonTidal", 1}, {"OpenWater", 2},
                                         {"LowTidal", 3},     {"SaltMarsh", 4},     {"Transitional", 5},
                                         {"FreshWaterTidal", 6}, {"AggBlank", 7}};
// Looked up with at(), so a misspelt model name in a table throws and fails the test instead of
// quietly matching ordinal 0, as operator[] would on a map that could be changed.
const std::map<std::string, int> kErode = {{"EMarsh", 0}, {"ESwamp", 1}, {"ETFlat", 2}, {"EOcBeach", 3}, {"ENone", 4}};
const std::map<std::string, int> kAccr = {{"RegFM", 0},   {"IrregFM", 1}, {"BeachTF", 2},
                                          {"TidalFM", 3}, {"InlandM", 4}, {"Mangrove", 5},
                                          {"TSwamp", 6},  {"Swamp", 7},   {"AccrNone", 8}};
const std::map<std::string, int> kUnit = {{"HT", 0}, {"SB", 1}, {"m", 2}};

// Starts with "; " because it is appended to a text that already has content. N5, which consists
// of this source alone, is therefore compared with its own literal in CheckNotes.
const std::string kEch4 = "; Ech4: IPCC 2013 Table 4.14";
// The two spaces before "conditions" are part of the expected text; closing them up would break
// the checks of N4.
const std::string kSaline = " (0 for saline  conditions)";

// Compares every category of `list` with the two tables and collects the note
// text found for each note kind.
void CheckSet(const TCategories& list, const char* namesTable, const char* modelsTable,
              std::map<std::string, std::string>& notes)
{
    // The function has to return void because the ASSERT macros below leave it with a plain
    // return. They end CheckSet alone: the calling test goes on with the notes gathered so far.
    const auto names = Rows(namesTable);
    const auto models = Rows(modelsTable);
    EXPECT_EQ(names.size(), models.size());
    // A wrong length is reported here without stopping, and the loop bounds then keep the
    // comparison to categories that exist in the list.
    EXPECT_EQ(list.NCats(), static_cast<int32_t>(names.size()));
    for (size_t k = 0; k < names.size() && k < list.Cats.size(); ++k) {
        const auto& n = names[k];
        const auto& m = models[k];
        // A lost or extra bar would shift the cells after it, so the column counts are settled
        // before a cell is read by position.
        ASSERT_EQ(n.size(), 6u) << k;
        ASSERT_EQ(m.size(), 12u) << k;
        // The index column is there for the reader; checking it against k catches a row that was
        // left out, doubled or moved in one of the tables, which would pair the wrong names and
        // models.
        ASSERT_EQ(std::stoi(n[0]), static_cast<int>(k));
        ASSERT_EQ(std::stoi(m[0]), static_cast<int>(k));
        const TCategory& c = list.Cats[k];
        // Adds the index and name to each failure reported in the rest of this pass, since the
        // comparisons below do not say which category they belong to.
        SCOPED_TRACE("category " + std::to_string(k) + " " + n[2]);

        EXPECT_EQ(c.GISNumber, std::stoi(n[1]));
        // The table cells keep their quotes, so the quotes are added to the name. A stray space at
        // either end of a name then shows up, as Trim only reaches the spaces outside the quotes.
        EXPECT_EQ("\"" + c.TextName + "\"", n[2]);
        EXPECT_EQ(c.IsOpenWater, Has(n[3], 'O'));
        EXPECT_EQ(c.IsTidal, Has(n[3], 'T'));
        EXPECT_EQ(c.IsNonTidalWetland, Has(n[3], 'N'));
        EXPECT_EQ(c.IsDryland, Has(n[3], 'D'));
        EXPECT_EQ(c.IsDeveloped, Has(n[3], 'V'));
        const auto rgb = Numbers(n[4]);
        ASSERT_EQ(rgb.size(), 3u);
        // Red sits in the lowest byte, green in the second and blue in the third. For 152, 3, 45
        // that is 152 + 256 * 3 + 65536 * 45 = 2950040. The sum stays below 2^24, so double holds
        // it exactly.
        EXPECT_EQ(c.Color, static_cast<uint32_t>(rgb[0] + 256 * rgb[1] + 65536 * rgb[2]));
        EXPECT_EQ(static_cast<int>(c.AggCat), kAgg.at(n[5]));

        EXPECT_EQ(c.UseIFMCollapse, Has(m[1], 'I'));
        EXPECT_EQ(c.UseRFMCollapse, Has(m[1], 'R'));
        EXPECT_EQ(c.UseWaveErosion, Has(m[1], 'W'));
        EXPECT_EQ(static_cast<int>(c.ErodeModel), kErode.at(m[2]));
        EXPECT_EQ(static_cast<int>(c.AccrModel), kAccr.at(m[3]));
        EXPECT_EQ(c.InundateTo, std::stoi(m[4]));
        EXPECT_EQ(c.ErodeTo, std::stoi(m[5]));
        std::vector<int32_t> rules;
        for (double r : Numbers(m[6])) rules.push_back(static_cast<int32_t>(r));
        // Compares order as well as content: the swamp's rules must be 7 then 6, and {6, 7} would
        // fail.
        EXPECT_EQ(c.InundRules, rules);
        EXPECT_EQ(c.NInundRules(), static_cast<int32_t>(rules.size()));

        std::istringstream range(m[7]);
        double lo = 0, hi = 0;
        std::string loUnit, to, hiUnit;
        // The cell is read as five blank-separated words: "1 SB to 3.048 m" gives 1, SB, to, 3.048
        // and m. A unit written against its number would be read differently, so the blanks
        // matter.
        range >> lo >> loUnit >> to >> hi >> hiUnit;
        // The middle word shows whether the cell was split as expected; if not, the limits and
        // units below would be meaningless.
        ASSERT_EQ(to, "to");
        // The limits and the carbon values below are compared exactly, without a tolerance. A
        // default reached through arithmetic that rounds could differ in its last bit from the
        // parsed table text and fail.
        EXPECT_EQ(c.ElevDat.MinElev, lo);
        EXPECT_EQ(static_cast<int>(c.ElevDat.MinUnit), kUnit.at(loUnit));
        EXPECT_EQ(c.ElevDat.MaxElev, hi);
        EXPECT_EQ(static_cast<int>(c.ElevDat.MaxUnit), kUnit.at(hiUnit));

        EXPECT_EQ(c.mab, std::stod(m[8]));
        EXPECT_EQ(c.Rsc, std::stod(m[9]));
        EXPECT_EQ(c.ECH4, std::stod(m[10]));
        if (m[11] == kNone) {
            EXPECT_EQ(c.CSeqNotes, "");
        } else {
            EXPECT_FALSE(c.CSeqNotes.empty());
            // Every category of one note kind carries the same text.
            const auto [it, fresh] = notes.emplace(m[11], c.CSeqNotes);
            // emplace leaves an existing entry alone, so the first category of a kind sets the
            // reference text. In the classic set N3 is stored at index 2, and indices 4, 5 and 21
            // are then compared with it.
            if (!fresh) {
                EXPECT_EQ(c.CSeqNotes, it->second);
            }
        }

        // Nothing of a built-in category comes from a file.
        EXPECT_FALSE(c.SalRules);
        // A null pointer is expected here, not an empty set of rules.
        EXPECT_EQ(c.SalinityRules, nullptr);
        EXPECT_FALSE(c.HasSalStats);
        EXPECT_TRUE(c.ElevationStats.empty());
        EXPECT_EQ(c.SalinityStats.N, (std::array<int32_t, 4>{0, 0, 0, 0}));
        EXPECT_EQ(c.SalinityStats.Histogram[3][99], 0);
    }
}

// compare cuts the range to the length of s, so a text shorter than the prefix gives false and
// does not throw.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool EndsWith(const std::string& s, const std::string& p)
{
    // The length test must come first: with a shorter s the unsigned subtraction would wrap round
    // and compare would throw std::out_of_range.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Checks the note texts against each other and against fixed wording. A kind that did not occur is
// skipped, because the classic set has no N2 and the California set no N7. The number of kinds
// found is therefore checked by the tests themselves.
void CheckNotes(const std::map<std::string, std::string>& notes)
{
    // Gives an empty string for a kind that is not in the map, which is what the conditions below
    // test. Using find leaves the map unchanged; it is const, so operator[] would not compile.
    const auto note = [&](const char* kind) {
        const auto it = notes.find(kind);
        return it == notes.end() ? std::string() : it->second;
    };
    if (!note("N1").empty()) {
        EXPECT_TRUE(StartsWith(note("N1"), "mab: IPCC 2006 V4 Chap 6 - p6.29 & Table 6.4, for Warm Temperate - Dry "
                                           "Regions; Rsc:"))
            << note("N1");
        EXPECT_TRUE(EndsWith(note("N1"), "2006 value for non-rice annual cropland")) << note("N1");
    }
    if (!note("N2").empty()) {
        // N2 is N1 with the methane source added, just as its row has the mab and Rsc of N1 plus
        // an ECH4 value.
        EXPECT_EQ(note("N2"), note("N1") + kEch4);
    }
    if (!note("N3").empty()) {
        EXPECT_TRUE(EndsWith(note("N3"), kEch4)) << note("N3");
    }
    if (!note("N4").empty()) {
        // N4 goes with the same mab and Rsc as N3 but an ECH4 of 0, and the added words give the
        // reason. It inherits the ending of N3, so the methane source stands before the bracket.
        EXPECT_EQ(note("N4"), note("N3") + kSaline);
    }
    if (!note("N5").empty()) {
        EXPECT_EQ(note("N5"), "Ech4: IPCC 2013 Table 4.14");
    }
    if (!note("N6").empty()) {
        EXPECT_EQ(note("N6"),
                  "Assume 70% cover of regularly flooded salt marsh; Ech4: IPCC 2013 Table 4.14 (0 for saline  "
                  "conditions)");
    }
    if (!note("N7").empty()) {
        EXPECT_EQ(note("N7"),
                  "Assume 70% cover of regularly flooded salt marsh; ; Ech4: IPCC 2013 Table 4.14 (0 for saline  "
                  "conditions)");
    }
}

// ---------------------------------------------------------------------------

TEST(DefaultCategories, ClassicSetHasEveryFieldOfItsTable)
{
    TCategories list;
    list.SetupQUELMDefault();
    std::map<std::string, std::string> notes;
    // CheckSet fills notes, so the count and CheckNotes below have to follow it.
    CheckSet(list, kClassicNames, kClassicModels, notes);
    // Catches a note kind that vanished from the table, which CheckNotes would pass over.
    EXPECT_EQ(notes.size(), 6u);  // N1, N3, N4, N5, N6, N7
    CheckNotes(notes);
    // These members hold positions in Cats, not GIS numbers: 22 is "Flooded Developed Dry Land",
    // whose GIS number is 25.
    EXPECT_EQ(list.DevDryLand, 0);
    EXPECT_EQ(list.UndDryLand, 1);
    EXPECT_EQ(list.FloodDevDryLand, 22);
    EXPECT_EQ(list.OpenOcean, 18);
    EXPECT_EQ(list.EstuarineWater, 16);
    EXPECT_FALSE(list.AreCalifornia());
    // AreCalifornia decides by the name at index 10, so this name is what makes the answer above
    // false.
    EXPECT_EQ(list.Cats[10].TextName, "Tidal Flat");
}

TEST(DefaultCategories, CaliforniaSetHasEveryFieldOfItsTable)
{
    TCategories list;
    list.SetupCADefault();
    std::map<std::string, std::string> notes;
    CheckSet(list, kCaliforniaNames, kCaliforniaModels, notes);
    EXPECT_EQ(notes.size(), 6u);  // N1 to N6
    CheckNotes(notes);
    EXPECT_EQ(list.DevDryLand, 0);
    EXPECT_EQ(list.UndDryLand, 1);
    // The same members as in the classic test, at other positions: flooded developed land is last
    // here, at 27. Code that kept the classic 22 would get "Riverine (open water)".
    EXPECT_EQ(list.FloodDevDryLand, 27);
    EXPECT_EQ(list.OpenOcean, 26);
    EXPECT_EQ(list.EstuarineWater, 25);
    EXPECT_TRUE(list.AreCalifornia());
}

TEST(DefaultCategories, BothSetsShareTheirNoteTexts)
{
    TCategories classic, ca;
    classic.SetupQUELMDefault();
    ca.SetupCADefault();
    // N1, N3 and N4 need this comparison across the sets because CheckNotes fixes just parts of
    // their wording. N5 and N6 are compared there with a full literal in both sets.
    EXPECT_EQ(classic.Cats[1].CSeqNotes, ca.Cats[1].CSeqNotes);  // N1
    EXPECT_EQ(classic.Cats[2].CSeqNotes, ca.Cats[7].CSeqNotes);  // N3
    EXPECT_EQ(classic.Cats[7].CSeqNotes, ca.Cats[15].CSeqNotes);  // N4
    // The two classic transitional marshes differ only in the "; ;" of one note.
    EXPECT_EQ(classic.Cats[6].mab, classic.Cats[19].mab);
    EXPECT_EQ(classic.Cats[6].Rsc, classic.Cats[19].Rsc);
    EXPECT_EQ(classic.Cats[6].ECH4, classic.Cats[19].ECH4);
    std::string n7 = classic.Cats[6].CSeqNotes;
    // Removes the first "; " of the pair, turning "marsh; ; Ech4" into "marsh; Ech4", the wording
    // of N6. If the pair were absent, find would give npos and erase would throw, failing the
    // test.
    n7.erase(n7.find("; ;"), 2);
    EXPECT_EQ(n7, classic.Cats[19].CSeqNotes);
}

TEST(DefaultCategories, ClassicRasterCodes21And24BelongToNoCategory)
{
    TCategories list;
    list.SetupQUELMDefault();
    // GIS numbers equal index + 1 only up to index 19. Index 20 has 22 and index 22 has 25, so a
    // raster code cannot be turned into an index by subtracting 1.
    for (const TCategory& c : list.Cats) {
        EXPECT_NE(c.GISNumber, 21);
        EXPECT_NE(c.GISNumber, 24);
    }
}

TEST(DefaultCategories, ASetReplacesTheOtherAndKeepsTheBlankCategory)
{
    TCategories list;
    list.SetupQUELMDefault();
    // Index -1 yields BlankCat itself by reference. The address is kept to show that a later setup
    // neither moves nor replaces it.
    const TCategory* blank = &list.GetCat(-1);
    // A marked name reveals a setup that keeps the object but resets its contents, which the
    // address alone would not show.
    list.BlankCat.TextName = "still the same blank";
    list.SetupCADefault();
    // 28 and not 52: the classic entries must be gone before the California ones are added.
    EXPECT_EQ(list.NCats(), 28);
    EXPECT_EQ(&list.GetCat(-1), blank);
    EXPECT_EQ(list.GetCat(-1).TextName, "still the same blank");
    EXPECT_EQ(list.Cats[0].GISNumber, 101);
    EXPECT_EQ(list.Cats[27].TextName, "Flooded Developed");
    // Going back covers the shrinking case, where four entries of the longer list could be left
    // behind.
    list.SetupQUELMDefault();
    EXPECT_EQ(list.NCats(), 24);
    EXPECT_EQ(list.Cats[23].TextName, "Flooded Forest");
}

TEST(CarbonDefaults, AreSetByIndexWhateverTheNames)
{
    TCategories list;
    list.SetupQUELMDefault();
    for (TCategory& c : list.Cats) {
        // Values that no default uses, so a field that SetCSeqDefaults fails to write cannot pass
        // by still holding its setup value.
        c.mab = c.Rsc = c.ECH4 = -1;
        c.CSeqNotes = "edited";
        c.TextName = "renamed";
    }
    // The argument picks the value set: false for classic, true for California. The names play no
    // part, as they have just been overwritten.
    list.SetCSeqDefaults(false);
    EXPECT_EQ(list.Cats[2].mab, 5.5);
    EXPECT_EQ(list.Cats[2].Rsc, 0.35);
    EXPECT_EQ(list.Cats[2].ECH4, 0.1937);
    // A category without a note has its text cleared, not left as "edited".
    EXPECT_EQ(list.Cats[0].CSeqNotes, "");
    EXPECT_EQ(list.Cats[14].CSeqNotes, "Ech4: IPCC 2013 Table 4.14");
    EXPECT_EQ(list.Cats[14].TextName, "renamed");
}

TEST(CarbonDefaults, CaliforniaValuesOnAClassicListStopAtItsEnd)
{
    TCategories list;
    list.SetupQUELMDefault();
    const std::string gis23Name = list.Cats[23].TextName;
    // The California values cover 28 positions and this list has 24, so indices 24 to 27 must be
    // skipped without writing past the end or growing the list.
    ASSERT_NO_THROW(list.SetCSeqDefaults(true));
    EXPECT_EQ(list.NCats(), 24);
    // California values: index 3 is a pond with methane only, 9 the
    // seasonally flooded agriculture with all three.
    EXPECT_EQ(list.Cats[3].mab, 0);
    EXPECT_EQ(list.Cats[3].ECH4, 0.1937);
    EXPECT_EQ(list.Cats[9].mab, 1.6);
    EXPECT_EQ(list.Cats[9].Rsc, 0.09);
    EXPECT_EQ(list.Cats[9].ECH4, 0.1937);
    // Index 23 is the last position both share. The classic value there is 0 and the California
    // one 0.1937, so this shows that the loop does not stop one short.
    EXPECT_EQ(list.Cats[23].ECH4, 0.1937);
    EXPECT_EQ(list.Cats[23].TextName, gis23Name);
}

TEST(CarbonDefaults, ClassicValuesOnACaliforniaListLeaveItsLastFourAlone)
{
    TCategories list;
    list.SetupCADefault();
    // The classic values end at index 23. Marking 24 to 27 beforehand makes a write or a reset
    // beyond that visible.
    for (int k = 24; k < 28; ++k) {
        list.Cats[k].mab = 7;
        list.Cats[k].CSeqNotes = "mine";
    }
    list.SetCSeqDefaults(false);
    // The California setup had put 0.1937 here, so a default of 0 must be written too and not
    // treated as nothing to do.
    EXPECT_EQ(list.Cats[3].ECH4, 0);  // classic Cypress Swamp
    EXPECT_EQ(list.Cats[6].mab, 3.9);
    EXPECT_EQ(list.Cats[21].mab, 5.5);
    for (int k = 24; k < 28; ++k) {
        EXPECT_EQ(list.Cats[k].mab, 7);
        EXPECT_EQ(list.Cats[k].CSeqNotes, "mine");
    }
}

TEST(CarbonDefaults, ShortAndEmptyLists)
{
    TCategories list;
    // With an empty list there is no position to write to; the call must neither throw nor create
    // categories.
    ASSERT_NO_THROW(list.SetCSeqDefaults(true));
    EXPECT_EQ(list.NCats(), 0);
    EXPECT_FALSE(list.AreCalifornia());
    // Three freshly made categories without names are enough for indices 0 to 2, again because the
    // defaults go by position.
    list.Cats.resize(3);
    list.SetCSeqDefaults(false);
    EXPECT_EQ(list.Cats[1].mab, 1.6);
    EXPECT_EQ(list.Cats[2].ECH4, 0.1937);
}

TEST(Categories, AreCaliforniaLooksAtCategory10Only)
{
    TCategories list;
    // Ten entries end at index 9, so the length has to be checked before index 10 is read.
    list.Cats.resize(10);
    EXPECT_FALSE(list.AreCalifornia());
    list.Cats.resize(11);
    list.Cats[10].TextName = "Dunes";
    EXPECT_TRUE(list.AreCalifornia());
    // The name is compared exactly: another case or a trailing space is enough to make the answer
    // false, so renaming this category changes how the list is classified.
    list.Cats[10].TextName = "dunes";
    EXPECT_FALSE(list.AreCalifornia());
    list.Cats[10].TextName = "Dunes ";
    EXPECT_FALSE(list.AreCalifornia());
}

}  // namespace
}  // namespace quelm

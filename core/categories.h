#pragma once
// Land categories: what the model knows about each land-cover class (raster
// code, name, colour, class flags, accretion and erosion models, what it
// becomes when inundated or eroded, its inundation rules, its elevation range,
// statistics and carbon parameters), and the list that the simulation owns.
//
// Every category index stored anywhere (InundateTo, ErodeTo, the role indices,
// cell slots) is -99 for none or lies in 0..NCats()-1. Loading checks the
// indices and ordinals of a file against that; CheckForRun checks what the
// inundation rules would convert to before a run uses the list.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/salinity_rules.h"
#include "core/stream.h"

namespace quelm {

class InundSurroundings;
struct TInundContext;

// The no-category code of InundateTo, ErodeTo and the cell slots.
inline constexpr int32_t NoCategory = -99;

// The engine's per-category arrays (fractions lost, area sums, salinity
// aggregation) hold 31 entries, so no list may hold more categories.
inline constexpr int32_t MaxCategories = 31;

enum class ElevUnit : uint8_t { HalfTide = 0, SaltBound = 1, Meters = 2 };

enum class AccrModels : int32_t {
    RegFM = 0,     // regularly flooded marsh
    IrregFM = 1,   // irregularly flooded marsh
    BeachTF = 2,   // beach and tidal flat
    TidalFM = 3,   // tidal fresh marsh
    InlandM = 4,   // inland marsh
    Mangrove = 5,
    TSwamp = 6,    // tidal swamp
    Swamp = 7,
    AccrNone = 8,  // no accretion model
};

enum class ErosionInputs : int32_t { EMarsh = 0, ESwamp = 1, ETFlat = 2, EOcBeach = 3, ENone = 4 };

enum class AggCategories : int32_t {
    NonTidal = 0,
    FreshNonTidal = 1,
    OpenWater = 2,
    LowTidal = 3,
    SaltMarsh = 4,
    Transitional = 5,
    FreshWaterTidal = 6,
    AggBlank = 7,
};

// The elevation range of a category. Its binary form is an 18-byte raw block:
// unit byte, little-endian double, unit byte, little-endian double.
struct ClassElev {
    ElevUnit MinUnit = ElevUnit::Meters;
    double MinElev = 0;
    ElevUnit MaxUnit = ElevUnit::Meters;
    double MaxElev = 0;
};
inline constexpr int64_t ClassElevBytes = 18;
std::array<uint8_t, ClassElevBytes> EncodeClassElev(const ClassElev& e);
// Fails with a message on the item "ElevDat" when a unit byte is not 0, 1 or
// 2; `owner` (e.g. "land category 3 "Marsh"") is added to it.
ClassElev DecodeClassElev(const uint8_t* bytes, const std::string& owner = "");

// The text form's unit names, and the lenient reading of them: a text that
// contains "halftide" in any letter case is HalfTide, else one that contains
// "saltbound" is SaltBound, anything else Meters.
std::string ElevUnitText(ElevUnit u);
ElevUnit ElevUnitFromText(const std::string& text);

// Statistics of one unit/datum combination.
struct StatRecord {
    double Min = 0, Max = 0, Sum = 0, SumX2 = 0, Sum_e2 = 0, Mean = 0, Stdev = 0, p05 = 0, p95 = 0;
};

// Elevation statistics of one category in one statistics area. The eight
// combinations, 0-based here: elevation above MTL, MHHW, MLLW and NAVD88 in
// half-tide units, then the same four in metres.
inline constexpr int ElevCombinations = 8;
inline constexpr int ElevHistogramBins = 500;
struct TElevStats {
    int64_t N = 0;
    std::array<StatRecord, ElevCombinations> Stats{};
    double pLowerMin = 0;   // per cent of the cells below the category's lower bound
    double pHigherMax = 0;  // per cent of the cells above its upper bound
    std::array<std::array<int32_t, ElevHistogramBins>, ElevCombinations> Histogram{};
    // Working arrays of one computation; empty in every stored record.
    std::array<std::vector<float>, ElevCombinations> Values;
};
// Raw block of 16664 bytes: N (int64), the 8 x 9 statistics doubles, pLowerMin,
// pHigherMax, the 8 x 500 int32 histogram counts, and 64 bytes where the
// working arrays sit (written as zero, ignored on reading).
inline constexpr int64_t ElevStatsBytes = 16664;
void EncodeElevStats(const TElevStats& s, uint8_t* out);  // out holds ElevStatsBytes
TElevStats DecodeElevStats(const uint8_t* in);

// Salinity statistics of one category for the tide levels 1 to 4 (index t-1),
// 100 histogram bins each.
inline constexpr int SalTideLevels = 4;
inline constexpr int SalHistogramBins = 100;
struct TSalStats {
    std::array<int32_t, SalTideLevels> N{};
    std::array<double, SalTideLevels> Min{}, Max{}, Sum{}, Sum_e2{}, Mean{}, Stdev{}, p05{}, p95{};
    std::array<std::array<int32_t, SalHistogramBins>, SalTideLevels> Histogram{};
};
// Raw block of 1872 bytes, field after field, level-major histogram.
inline constexpr int64_t SalStatsBytes = 1872;
void EncodeSalStats(const TSalStats& s, uint8_t* out);  // out holds SalStatsBytes
TSalStats DecodeSalStats(const uint8_t* in);

// What the simulation knows of the stored elevation statistics; the category
// list reads and writes its records accordingly.
struct ElevStatsState {
    bool Init_ElevStats = false;  // statistics exist and are stored with the categories
    int32_t NElevStats = 0;       // number of statistics areas they were made for
};

class TCategory {
public:
    // A blank category: "Blank", GIS number -99, white, no classes, no models,
    // no targets, no rules, range 0 m to 0 m.
    TCategory();
    virtual ~TCategory();
    TCategory(TCategory&&) noexcept;
    TCategory& operator=(TCategory&&) noexcept;
    TCategory(const TCategory&) = delete;
    TCategory& operator=(const TCategory&) = delete;

    int16_t GISNumber = -99;
    std::string TextName = "Blank";
    bool IsOpenWater = false;
    bool IsTidal = false;
    bool IsNonTidalWetland = false;
    bool IsDryland = false;
    bool IsDeveloped = false;
    uint32_t Color = 0xFFFFFF;  // 0x00BBGGRR
    AggCategories AggCat = AggCategories::AggBlank;
    bool UseIFMCollapse = false;
    bool UseRFMCollapse = false;
    bool UseWaveErosion = false;
    ErosionInputs ErodeModel = ErosionInputs::ENone;
    AccrModels AccrModel = AccrModels::AccrNone;
    int32_t InundateTo = NoCategory;
    std::vector<int32_t> InundRules;  // rule codes in evaluation order
    int32_t ErodeTo = NoCategory;
    ClassElev ElevDat;
    std::vector<TElevStats> ElevationStats;  // one per statistics area; empty until computed
    bool SalRules = false;
    std::unique_ptr<TSalinityRules> SalinityRules;  // present exactly while SalRules is true
    bool HasSalStats = false;
    TSalStats SalinityStats;
    double mab = 0;   // "m ab"
    double Rsc = 0;   // "R sc"
    double ECH4 = 0;  // "E CH4"
    std::string CSeqNotes;  // "Reference"

    int32_t NInundRules() const { return static_cast<int32_t>(InundRules.size()); }

    // Writes the category through the item stream in the current form.
    void Store(TStream* TS, const ElevStatsState& stats) const;
    // Replaces the category with one written by Store; on failure it is
    // unchanged. `index` and `nCats` are its place in the list being read, so
    // that its targets can be checked and messages name it.
    void Load(double ReadVersionNum, TStream* TS, const ElevStatsState& stats, int32_t index, int32_t nCats);

    // The category that the inundated part of a slot of this category becomes;
    // -99 for no conversion.
    int32_t InundCat(const TInundContext& PIC, const InundSurroundings& env) const;
    // The description of the rule at 1-based position NR of InundRules; a
    // RangeError outside the list.
    std::string TextInundRule(int32_t NR) const;
};

class TCategories {
public:
    TCategories() = default;
    virtual ~TCategories() = default;
    // Snapshots go through Store and Load; a list is moved, never copied.
    TCategories(const TCategories&) = delete;
    TCategories& operator=(const TCategories&) = delete;
    TCategories(TCategories&&) noexcept = default;
    TCategories& operator=(TCategories&&) noexcept = default;

    std::vector<TCategory> Cats;  // addressed by 0-based index
    int32_t DevDryLand = 0;
    int32_t UndDryLand = 0;
    int32_t FloodDevDryLand = 0;
    int32_t OpenOcean = 0;
    int32_t EstuarineWater = 0;
    TCategory BlankCat;  // returned for every negative index; never stored

    int32_t NCats() const { return static_cast<int32_t>(Cats.size()); }
    // The RangeError of GetCat, out of line.
    [[noreturn]] void ThrowCategoryOutOfRange(int32_t Num) const;

    // Writes the list through the item stream in the current form.
    void Store(TStream* TS, const ElevStatsState& stats) const;
    // Replaces the list by the one stored in the current item stream. The
    // content is replaced only when the whole list was read and checked. After
    // a text-form load stored statistics cannot exist (they are binary only):
    // stats comes back with Init_ElevStats false and NElevStats 0. Files of
    // version 6.975 and older get the carbon defaults of their set.
    void Load(double ReadVersionNum, TStream* TS, ElevStatsState& stats);

    void ClearCats() { Cats.clear(); }

    // BlankCat for a negative index; a RangeError at NCats() and above.
    // Inline: the passes over the map ask it several times a cell.
    const TCategory& GetCat(int32_t Num) const
    {
        if (Num < 0) return BlankCat;
        if (Num >= NCats()) ThrowCategoryOutOfRange(Num);
        return Cats[static_cast<size_t>(Num)];
    }
    TCategory& GetCat(int32_t Num)
    {
        return const_cast<TCategory&>(static_cast<const TCategories&>(*this).GetCat(Num));
    }

    // The California set is recognised by its category 10, "Dunes"; a list of
    // fewer than 11 categories is not the California set.
    bool AreCalifornia() const;

    // The built-in sets (the classic set of 24 categories and the California set
    // of 28) replace the list's content; the blank category stays.
    void SetupQUELMDefault();
    void SetupCADefault();
    // Sets mab, Rsc, ECH4 and CSeqNotes of the categories, by index, to the
    // values of the California (CA) or classic set; a list shorter than the set
    // gets the values of the categories it has.
    void SetCSeqDefaults(bool CA);

    // What would make a run use an index that the list does not hold: a role
    // index, an InundateTo or ErodeTo, or the target or bound category of a
    // known inundation rule outside 0..NCats()-1. One message per problem.
    std::vector<std::string> RunProblems() const;
    // Throws a QuelmError listing the problems when there are any.
    void CheckForRun() const;
};

}  // namespace quelm

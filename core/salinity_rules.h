#pragma once
// Salinity rules: a rule converts one land category into another when the
// salinity of a cell at a given tide level is above, or below, a threshold.
// TSalinityRules is the ordered list the conversion applies.
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream.h"

namespace quelm {

// No category chosen.
inline constexpr int32_t NoRuleCategory = -99;

class TSalinityRule {
public:
    // Create: no categories, 30 ppt, "exceeds", at MHHW.
    TSalinityRule() = default;
    TSalinityRule(double ReadVersionNum, TStream* TS);
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    // 0-based indices into the category list; NoRuleCategory = none chosen. A
    // loaded rule holds NoRuleCategory or an index of 0 or more; whether the
    // index names a category is the category list's to check (CheckCategories).
    int32_t FromCat = NoRuleCategory;
    int32_t ToCat = NoRuleCategory;
    double SalinityLevel = 30;   // ppt
    bool GreaterThan = true;     // true: applies above the threshold, false: below
    // Tide level of the salinity compared: 1 MLLW, 2 MTL, 3 MHHW, 4 the salt
    // boundary ("30 day"); the cell's Sal[SalinityTide - 1].
    int32_t SalinityTide = 3;
    std::string Descript;

    friend bool operator==(const TSalinityRule&, const TSalinityRule&) = default;
};

class TSalinityRules {
public:
    TSalinityRules() = default;
    TSalinityRules(double ReadVersionNum, TStream* TS);
    // Replaces the list with the one read (the editor's restore on cancel); on
    // failure the list is unchanged.
    void Load(double ReadVersionNum, TStream* TS);
    void Store(TStream* TS) const;

    int32_t NRules() const { return static_cast<int32_t>(Rules.size()); }

    // Throws a QuelmError naming the rule when a category index is outside
    // 0..NCats-1 (NoRuleCategory passes).
    void CheckCategories(int32_t NCats) const;

    // In the order in which they are applied.
    std::vector<TSalinityRule> Rules;

    friend bool operator==(const TSalinityRules&, const TSalinityRules&) = default;
};

}  // namespace quelm

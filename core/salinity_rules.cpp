/*
 * Reads, writes and checks the list of salinity rules. A list is stored as its count followed by
 * the rules in order, and each rule's items are read in the same order as Store writes them, so a
 * change to one side needs the same change to the other. CheckCategories is a separate step,
 * because the number of categories is not known while reading.
 */
#include "core/salinity_rules.h"

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"

namespace quelm {

namespace {

// A category read from a file: none chosen, or an index.
int32_t ReadCategory(const std::string& nm)
{
    int32_t cat = 0;
    TSRead(nm, cat);
    // NoRuleCategory is the one negative value let through; an upper bound is left to
    // CheckCategories.
    if (cat < 0 && cat != NoRuleCategory)
        ThrowItemError(nm, std::to_string(cat) + " is not a category index");
    return cat;
}

// FromCat, ToCat, SalinityLevel, GreaterThan, SalinityTide, Descript.
constexpr int64_t RuleMinBinaryBytes = 4 + 4 + 8 + 1 + 4 + 4;

}  // namespace

TSalinityRule::TSalinityRule(double ReadVersionNum, TStream* TS)
{
    FromCat = ReadCategory("FromCat");
    ToCat = ReadCategory("ToCat");
    TSRead("SalinityLevel", SalinityLevel);
    TSRead("GreaterThan", GreaterThan);
    SalinityTide = ReadItemInRange("SalinityTide", 1, 4);
    TSRead("Descript", Descript);
}

// The new rule is read completely before the assignment, so an exception during reading leaves
// this one as it was.
void TSalinityRule::Load(double ReadVersionNum, TStream* TS) { *this = TSalinityRule(ReadVersionNum, TS); }

void TSalinityRule::Store(TStream* TS) const
{
    TSWrite("FromCat", FromCat);
    TSWrite("ToCat", ToCat);
    TSWrite("SalinityLevel", SalinityLevel);
    TSWrite("GreaterThan", GreaterThan);
    TSWrite("SalinityTide", SalinityTide);
    TSWrite("Descript", Descript);
}

TSalinityRules::TSalinityRules(double ReadVersionNum, TStream* TS)
{
    const int32_t n = ReadItemCount("NRules", RuleMinBinaryBytes);
    Rules.reserve(ReserveFor(n));
    for (int32_t i = 0; i < n; ++i) Rules.emplace_back(ReadVersionNum, TS);
}

void TSalinityRules::Load(double ReadVersionNum, TStream* TS) { *this = TSalinityRules(ReadVersionNum, TS); }

void TSalinityRules::Store(TStream* TS) const
{
    TSWrite("NRules", NRules());
    for (const TSalinityRule& rule : Rules) rule.Store(TS);
}

void TSalinityRules::CheckCategories(int32_t NCats) const
{
    auto check = [NCats](int32_t cat, size_t rule, const char* which) {
        // With 5 categories, 4 passes and 5 throws. The message counts rules from 1, the index
        // from 0.
        if (cat != NoRuleCategory && (cat < 0 || cat >= NCats))
            throw QuelmError("Salinity rule " + std::to_string(rule + 1) + ": " + which + " " +
                             std::to_string(cat) + " is not one of the " + std::to_string(NCats) +
                             " land categories");
    };
    for (size_t r = 0; r < Rules.size(); ++r) {
        check(Rules[r].FromCat, r, "FromCat");
        check(Rules[r].ToCat, r, "ToCat");
    }
}

}  // namespace quelm

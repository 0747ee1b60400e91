/*
 * Checks that salinity rules survive being stored and loaded, in the text form and the binary
 * form, and that bad values are refused. MakeRules builds the two-rule list that the list tests
 * store first; they then load the result, or a damaged copy of it, into a second object. Several
 * of those objects are filled with other content beforehand, so that anything a load leaves behind
 * shows up. A failed load has to throw QuelmError with the item's name and keep the old list.
 * CheckCategories is a separate step, because Load is given no category count.
 */
#include "core/salinity_rules.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::TempDir;

TEST(SalinityRule, NewRuleAndItsTextLines)
{
    TempDir dir;
    const TSalinityRule r;
    const std::string text = test::StoreText(dir, [&](TStream* ts) { r.Store(ts); });
    // A new rule has -99 in both category fields and a level of 30. The level is written with 15
    // significant digits and a four-digit exponent, which gives 3.00000000000000E+0001.
    EXPECT_EQ(text,
              "FromCat:-99\r\n"
              "ToCat:-99\r\n"
              "SalinityLevel: 3.00000000000000E+0001\r\n"
              "GreaterThan:TRUE\r\n"
              "SalinityTide:3\r\n"
              "Descript:\r\n");
    TSalinityRule back;
    // These two fields differ from the defaults, so the checks below fail if Load skips an item,
    // including the empty description.
    back.FromCat = 4;
    back.Descript = "x";
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    EXPECT_EQ(back.FromCat, -99);
    EXPECT_EQ(back.ToCat, -99);
    EXPECT_EQ(back.SalinityLevel, 30.0);
    EXPECT_TRUE(back.GreaterThan);
    EXPECT_EQ(back.SalinityTide, 3);
    EXPECT_EQ(back.Descript, "");
}

// The first rule sets every field to something other than its default. The second leaves the
// level, the flag and the description alone, so the lists also cover an empty string.
TSalinityRules MakeRules()
{
    TSalinityRules rules;
    TSalinityRule a;
    a.FromCat = 3;
    a.ToCat = 17;
    a.SalinityLevel = 0.1 + 0.2;  // not exact in 15 digits
    a.GreaterThan = false;
    a.SalinityTide = 1;
    a.Descript = "fresh marsh to swamp";
    TSalinityRule b;
    b.FromCat = 0;
    b.ToCat = 5;
    b.SalinityTide = 4;
    rules.Rules = {a, b};
    return rules;
}

TEST(SalinityRules, BinaryRoundTripIsBitForBit)
{
    const TSalinityRules rules = MakeRules();
    const auto bytes = test::StoreBinary([&](TStream* ts) { rules.Store(ts); });
    // NRules, then per rule 4 + 4 + 8 + 1 + 4 bytes and the string.
    EXPECT_EQ(bytes.size(), 4u + (21 + 4 + 2 * 20) + (21 + 4));
    TSalinityRules back;
    // Load must shrink the list to the stored count, not just overwrite the first two of these
    // seven rules.
    back.Rules.resize(7);
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts); }), 0);
    EXPECT_EQ(back, rules);
    EXPECT_EQ(back.NRules(), 2);
    EXPECT_EQ(test::StoreBinary([&](TStream* ts) { back.Store(ts); }), bytes);
}

TEST(SalinityRules, TextRoundTrip)
{
    TempDir dir;
    const TSalinityRules rules = MakeRules();
    const std::string text = test::StoreText(dir, [&](TStream* ts) { rules.Store(ts); });
    EXPECT_EQ(test::TextLines(text)[0], "NRules:2");
    EXPECT_EQ(test::TextLines(text)[3], "SalinityLevel: 3.00000000000000E-0001");
    TSalinityRules back;
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    // 0.1 + 0.2 is slightly more than 0.3 and the text keeps 15 digits, so the loaded level is
    // exactly 0.3. The lists are therefore not equal, and the next check compares the text of a
    // second store instead.
    EXPECT_EQ(back.Rules[0].SalinityLevel, 0.3);
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back.Store(ts); }), text);

    // No rules: one line, and no rule items are read.
    TSalinityRules none;
    EXPECT_TRUE(test::LoadText(dir, "NRules:0\r\n", [&](TStream* ts) { none.Load(VersionNum, ts); }));
    EXPECT_EQ(none.NRules(), 0);
}

TEST(SalinityRules, InvalidTideLevelsAndCategoriesFailNamingTheItemAndLine)
{
    TempDir dir;
    struct Case {
        const char* replacedLine;
        const char* by;
        const char* message;
    };
    // Line 1 is NRules; rule 1 takes lines 2 to 7, rule 2 lines 8 to 13.
    const Case cases[] = {
        {"SalinityTide:1", "SalinityTide:0", "Error reading \"SalinityTide\": 0 is not a valid value (1 to 4), Line 6"},
        {"SalinityTide:4", "SalinityTide:5", "Error reading \"SalinityTide\": 5 is not a valid value (1 to 4), Line 12"},
        {"FromCat:3", "FromCat:-1", "Error reading \"FromCat\": -1 is not a category index, Line 2"},
        {"ToCat:5", "ToCat:-100", "Error reading \"ToCat\": -100 is not a category index, Line 9"},
        {"NRules:2", "NRules:-3", "Error reading \"NRules\": the count -3 is negative, Line 1"},
    };
    const TSalinityRules good = MakeRules();
    const std::string text = test::StoreText(dir, [&](TStream* ts) { good.Store(ts); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by);
        auto lines = test::TextLines(text);
        // Whole lines are compared, and the values in the two rules differ, so each case changes
        // exactly one line.
        for (auto& l : lines)
            if (l == c.replacedLine) l = c.by;
        TSalinityRules rules;
        // One rule is put in first so that an untouched list can be told from one that was cleared
        // or partly filled.
        rules.Rules.resize(1);
        try {
            test::LoadText(dir, test::JoinLines(lines), [&](TStream* ts) { rules.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(rules.NRules(), 1);  // the list is unchanged
    }

    // Binary: the tide level right after the flag.
    auto bytes = test::StoreBinary([&](TStream* ts) { good.Store(ts); });
    // The count takes 4 bytes, then FromCat 4, ToCat 4, the level 8 and the flag 1, so the tide
    // level of rule 1 starts at byte 21. Its low byte comes first, which turns the stored 1 into
    // 9.
    bytes[4 + 17] = 9;
    TSalinityRules rules;
    try {
        test::LoadBinary(bytes, [&](TStream* ts) { rules.Load(VersionNum, ts); });
        ADD_FAILURE() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(),
                     "Error reading \"SalinityTide\": 9 is not a valid value (1 to 4), Input File Corrupted");
    }
    // A count that the file cannot hold.
    std::vector<uint8_t> huge{0xFF, 0xFF, 0xFF, 0x7F};
    // The four bytes read as 2147483647 with nothing after them; the load must end in a
    // QuelmError.
    EXPECT_THROW(test::LoadBinary(huge, [&](TStream* ts) { rules.Load(VersionNum, ts); }), QuelmError);
}

TEST(SalinityRules, CategoriesCheckedAgainstTheCategoryList)
{
    TSalinityRules rules = MakeRules();
    // The highest index used is 17, which needs 18 categories because indexes start at 0. With 17
    // categories the last valid index is 16.
    EXPECT_NO_THROW(rules.CheckCategories(18));
    try {
        rules.CheckCategories(17);
        ADD_FAILURE() << "passed";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Salinity rule 1: ToCat 17 is not one of the 17 land categories");
    }
    // NoRuleCategory is exempt from the check. The highest index left is then 5, in the second
    // rule, so 6 categories are enough.
    rules.Rules[0].ToCat = NoRuleCategory;
    EXPECT_NO_THROW(rules.CheckCategories(6));
}

}  // namespace
}  // namespace quelm

/*
 * Checks a last-in, first-out stack of points that starts with room for 300000, grows by half when
 * full, and answers a Pop on an empty stack with a point whose X is -99 instead of failing.
 */
#include "core/point_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace quelm {
namespace {

TEST(TPointStack, NewStackIsEmptyWithRoomFor300000)
{
    TPointStack s;
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Capacity(), 300000);
    // Repeated pops on an empty stack must not push the count below zero, or the next Push would
    // go astray.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.Pop().X, -99);
    EXPECT_EQ(s.Count(), 0);
}

TEST(TPointStack, LastInFirstOut)
{
    TPointStack s;
    s.Push({3, 4});
    s.Push({-1, 5});  // fills at the map's edge push points off the grid
    s.Push({7, -8});
    TPoint p = s.Pop();
    EXPECT_EQ(p.X, 7);
    EXPECT_EQ(p.Y, -8);
    s.Push({9, 9});
    p = s.Pop();
    EXPECT_EQ(p.X, 9);
    EXPECT_EQ(p.Y, 9);
    p = s.Pop();
    EXPECT_EQ(p.X, -1);
    EXPECT_EQ(p.Y, 5);
    p = s.Pop();
    EXPECT_EQ(p.X, 3);
    EXPECT_EQ(p.Y, 4);
    EXPECT_EQ(s.Pop().X, -99);
    EXPECT_EQ(s.Pop().X, -99);
    s.Push({1, 2});
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Pop().Y, 2);
}

TEST(TPointStack, GrowsByHalfAgainAndKeepsEveryPoint)
{
    TPointStack s;
    // Filling the last free place does not grow the stack; the push after it does.
    for (int32_t i = 0; i < 300000; ++i) s.Push({i, -i});
    EXPECT_EQ(s.Capacity(), 300000);
    s.Push({300000, -300000});
    EXPECT_EQ(s.Capacity(), 450000);
    EXPECT_EQ(s.Count(), 300001);
    for (int32_t i = 300001; i < 450001; ++i) s.Push({i, -i});
    EXPECT_EQ(s.Capacity(), 675000);

    // Popping from 450000 down to 0 passes both growth points, so a point lost in either move
    // would show.
    for (int32_t i = 450000; i >= 0; --i) {
        const TPoint p = s.Pop();
        ASSERT_EQ(p.X, i);
        ASSERT_EQ(p.Y, -i);
    }
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Pop().X, -99);
    // Emptying the stack does not give capacity back.
    EXPECT_EQ(s.Capacity(), 675000);
}

TEST(TPointStack, GrowthSteps)
{
    struct Case {
        int32_t from, to;
    };
    // Half is added and the fraction dropped: 3 gives 4, and 1431655765 gives exactly the int32_t
    // maximum. One more would overflow and throws RangeError.
    const Case cases[] = {{200000, 300000}, {300000, 450000}, {450000, 675000}, {675000, 1012500},
                          {3, 4},           {1, 1},           {1431655765, 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(TPointStack::GrownCapacity(c.from), c.to) << c.from;

    EXPECT_THROW(TPointStack::GrownCapacity(1431655766), RangeError);
    EXPECT_THROW(TPointStack::GrownCapacity(std::numeric_limits<int32_t>::max()), RangeError);
}

}  // namespace
}  // namespace quelm

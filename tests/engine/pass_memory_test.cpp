// The passes' room: given back to the system, or kept between passes while a
// keep is held, without ever holding more than one pass asks at once.
#include "engine/pass_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace quelm {
namespace {

constexpr size_t MiB = size_t{1} << 20;

TEST(PassMemoryTest, WithoutAKeepTheRoomGoesBackToTheSystem)
{
    const size_t before = pass_pages::MappedBytes();
    {
        TPassMemory<double> room;
        room.Fit(1000);
        ASSERT_NE(room.Data(), nullptr);
        EXPECT_EQ(room.Capacity(), 1000u);
        for (size_t i = 0; i < 1000; ++i) EXPECT_EQ(room[i], 0.0) << i;  // new pages read as zero
        room[999] = 1;
        room.Fit(10);  // large enough: kept as it is
        EXPECT_EQ(room[999], 1.0);
        EXPECT_GT(pass_pages::MappedBytes(), before);
    }
    EXPECT_EQ(pass_pages::MappedBytes(), before);
    EXPECT_EQ(pass_pages::KeptBytes(), 0u);
}

TEST(PassMemoryTest, AKeptRoomServesTheNextPassesAsTheyLeftIt)
{
    const size_t before = pass_pages::MappedBytes();
    {
        const TPassMemoryKeep keep;
        uint8_t* first = nullptr;
        {
            TPassMemory<uint8_t> views;
            views.Fit(6 * MiB);
            first = views.Data();
            std::memset(first, 7, 6 * MiB);
        }
        EXPECT_EQ(pass_pages::KeptBytes(), 6 * MiB);
        EXPECT_EQ(pass_pages::MappedBytes(), before + 6 * MiB);
        {
            // Two smaller arrays split the kept piece, not the system's pages.
            TPassMemory<uint32_t> labels;
            TPassMemory<uint8_t> kinds;
            labels.Fit(MiB / 2);  // 2 MiB
            kinds.Fit(3 * MiB);
            EXPECT_EQ(reinterpret_cast<uint8_t*>(labels.Data()), first);
            EXPECT_EQ(kinds.Data(), first + 2 * MiB);
            EXPECT_EQ(kinds[0], 7);  // not zeroed again
            EXPECT_EQ(pass_pages::MappedBytes(), before + 6 * MiB);
            EXPECT_EQ(pass_pages::KeptBytes(), MiB);
        }
        // Given back, the pieces join again and serve the large array.
        EXPECT_EQ(pass_pages::KeptBytes(), 6 * MiB);
        {
            TPassMemory<uint8_t> views;
            views.Fit(6 * MiB);
            EXPECT_EQ(views.Data(), first);
            EXPECT_EQ(pass_pages::KeptBytes(), 0u);
        }
        {
            // A nested keep ending keeps the room for the outer one.
            const TPassMemoryKeep inner;
        }
        EXPECT_EQ(pass_pages::KeptBytes(), 6 * MiB);
    }
    // The last keep ends: the kept room goes back.
    EXPECT_EQ(pass_pages::KeptBytes(), 0u);
    EXPECT_EQ(pass_pages::MappedBytes(), before);
}

TEST(PassMemoryTest, AKeptRoomTooSmallGoesBackBeforeALargerOneIsTaken)
{
    const size_t before = pass_pages::MappedBytes();
    const TPassMemoryKeep keep;
    {
        TPassMemory<uint8_t> facts;
        facts.Fit(2 * MiB);
    }
    EXPECT_EQ(pass_pages::MappedBytes(), before + 2 * MiB);
    {
        TPassMemory<uint8_t> views;
        views.Fit(8 * MiB);
        // The 2 MiB kept would only add to the 8 taken.
        EXPECT_EQ(pass_pages::MappedBytes(), before + 8 * MiB);
        EXPECT_EQ(pass_pages::KeptBytes(), 0u);
        // Nothing kept: new room again, a whole page however small.
        TPassMemory<uint8_t> more;
        more.Fit(1);
        EXPECT_GT(pass_pages::MappedBytes(), before + 8 * MiB);
        EXPECT_LT(pass_pages::MappedBytes(), before + 9 * MiB);
    }
    EXPECT_EQ(pass_pages::KeptBytes(), pass_pages::MappedBytes() - before);
}

TEST(PassMemoryTest, RoomHeldWhenTheLastKeepEndsGoesBackWhenGiven)
{
    const size_t before = pass_pages::MappedBytes();
    TPassMemory<uint8_t> held;
    {
        const TPassMemoryKeep keep;
        held.Fit(MiB);
    }
    EXPECT_EQ(pass_pages::MappedBytes(), before + MiB);
    held.Release();
    EXPECT_EQ(pass_pages::MappedBytes(), before);
    EXPECT_EQ(pass_pages::KeptBytes(), 0u);
}

}  // namespace
}  // namespace quelm

/*
 * Stores a sea-level time series and loads it back, as text and as binary, and damages both forms
 * to see that a refused load leaves its target alone. MakeSeries builds the three-record series
 * that the tests share. Store and Load take only a stream, so the same calls serve both formats
 * and the stream helper decides which is used.
 */
#include "core/slr_time_series.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::TempDir;

TEST(TimeSerSLR, NewSeriesHasRoomForFiveRecordsAndWritesOnlyItsHead)
{
    TempDir dir;
    const TTimeSerSLR s;
    EXPECT_EQ(s.Name, "New SLR Scenario");
    EXPECT_EQ(s.BaseYear, 1990);
    EXPECT_TRUE(s.RunNow);
    EXPECT_EQ(s.NYears(), 0);
    EXPECT_GE(s.SLRArr.capacity(), 5u);
    const std::string text = test::StoreText(dir, [&](TStream* ts) { s.Store(ts); });
    EXPECT_EQ(text, "Name:New SLR Scenario\r\nBaseYear:1990\r\nNYears:0\r\nRunNow:TRUE\r\n");
    TTimeSerSLR back;
    // The target starts with a record so that loading a count of 0 has something to clear.
    back.SLRArr = {{2000, 1}};
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    EXPECT_EQ(back.NYears(), 0);
    EXPECT_EQ(back, s);
}

TTimeSerSLR MakeSeries()
{
    TTimeSerSLR s;
    s.Name = "Regional high";
    s.BaseYear = 2000;
    s.RunNow = false;
    s.SLRArr = {{2025, 0.125}, {2050, 1.0 / 7.0}, {2100, 1.5}};
    return s;
}

TEST(TimeSerSLR, BinaryRoundTripIsBitForBit)
{
    const TTimeSerSLR s = MakeSeries();
    const auto bytes = test::StoreBinary([&](TStream* ts) { s.Store(ts); });
    // The name takes a 4-byte length and 2 bytes for each of its 13 characters, and a record takes
    // 12 bytes, which gives 30 + 9 + 36 = 75.
    EXPECT_EQ(bytes.size(), (4u + 2 * 13) + 4 + 4 + 1 + 3 * 12);
    TTimeSerSLR back;
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts); }), 0);
    EXPECT_EQ(back, s);
    EXPECT_EQ(test::StoreBinary([&](TStream* ts) { back.Store(ts); }), bytes);
}

TEST(TimeSerSLR, TextRoundTrip)
{
    TempDir dir;
    const TTimeSerSLR s = MakeSeries();
    const std::string text = test::StoreText(dir, [&](TStream* ts) { s.Store(ts); });
    EXPECT_EQ(text,
              "Name:Regional high\r\nBaseYear:2000\r\nNYears:3\r\nRunNow:FALSE\r\n"
              "SLRArr[i].Year:2025\r\nSLRArr[i].Value: 1.25000000000000E-0001\r\n"
              "SLRArr[i].Year:2050\r\nSLRArr[i].Value: 1.42857142857143E-0001\r\n"
              "SLRArr[i].Year:2100\r\nSLRArr[i].Value: 1.50000000000000E+0000\r\n");
    TTimeSerSLR back;
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    // Text keeps 15 significant digits, so 1/7 comes back rounded and the series is not compared
    // with the original. Storing it again must still give the same text.
    EXPECT_EQ(back.SLRArr[1].Value, 0.142857142857143);
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back.Store(ts); }), text);
}

TEST(TimeSerSLR, CorruptCountsFailAndLeaveTheSeries)
{
    TempDir dir;
    TTimeSerSLR s = MakeSeries();
    try {
        test::LoadText(dir, "Name:x\r\nBaseYear:1990\r\nNYears:-4\r\nRunNow:TRUE\r\n",
                       [&](TStream* ts) { s.Load(VersionNum, ts); });
        ADD_FAILURE() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Error reading \"NYears\": the count -4 is negative, Line 3");
    }
    // The name and base year precede the bad count in the text, so a load that assigned fields as
    // it read them would fail here.
    EXPECT_EQ(s, MakeSeries());

    auto bytes = test::StoreBinary([&](TStream* ts) { MakeSeries().Store(ts); });
    const size_t at = 4 + 2 * 13 + 4;  // after the name and the base year
    ASSERT_EQ(bytes[at], 3);
    // This is the high byte of a little-endian count, so the count stays positive and only the
    // comparison with the file's size can refuse it.
    bytes[at + 3] = 0x40;  // 2^30 + 3 records
    try {
        test::LoadBinary(bytes, [&](TStream* ts) { s.Load(VersionNum, ts); });
        ADD_FAILURE() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(),
                     "Error reading \"NYears\": the count 1073741827 is more than the file holds, Input File Corrupted");
    }
    EXPECT_EQ(s, MakeSeries());
}

}  // namespace
}  // namespace quelm

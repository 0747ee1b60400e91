/*
 * Exercises a fresh water flow from its yearly records to its stored form. The series tests set
 * records and ask for flow, turbidity, salt wedge slope and salt height by year, the last two
 * being worked out from the flow. The table tests go from elevation to volume and back through one
 * shared fixture. The file tests fill a flow, store it, load it into another flow that already
 * holds run-time data, and store that again. A load has to replace the stored items, empty the
 * run-time fields, and leave the flow as it was when it fails.
 */
#include "core/fw_flow.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// Yearly series

struct SeriesCase {
    // Used twice per case, once as the flow records and once as the turbidity records, because
    // both lookups follow the same rule.
    TSRArray records;
    int32_t year;
    double expected;
};

// Between two records the value runs linearly with the year; before the first and after the last
// it stays at that record's value. For 2019 in the three-record series, nine tenths of the way
// from 200 to 50 gives 200 - 0.9 * 150 = 65. A single record therefore answers for any year, as
// the 80 does for 1900 and 3000.
TEST(FWFlowSeries, LookupBeforeBetweenAndAfterRecords)
{
    const TSRArray two{{2000, 100}, {2010, 200}};
    const TSRArray three{{2000, 100}, {2010, 200}, {2020, 50}};
    const SeriesCase cases[] = {
        {two, 2005, 150},  {two, 1990, 100},   {two, 2000, 100},  {two, 2001, 110},
        {two, 2010, 200},  {two, 2050, 200},   {three, 2015, 125}, {three, 2020, 50},
        {three, 2019, 65}, {three, 2100, 50},  {{{2000, 80}}, 1900, 80}, {{{2000, 80}}, 2000, 80},
        {{{2000, 80}}, 3000, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        TFWFlow f;
        f.MeanFlow = c.records;
        EXPECT_DOUBLE_EQ(f.FlowByYear(c.year), c.expected);
        // Without this switch TurbidityByYear gives 1 whatever the records say, so the lookup
        // would not be reached.
        f.UseTurbidities = true;
        f.Turbidities = c.records;
        EXPECT_DOUBLE_EQ(f.TurbidityByYear(c.year), c.expected);
    }
}

// A series with no records raises an error that names the series instead of giving 0. ADD_FAILURE
// does not leave the test, so the turbidity half still runs when the flow half fails.
TEST(FWFlowSeries, EmptySeriesAndTurbiditiesOff)
{
    TFWFlow f;
    try {
        f.FlowByYear(2000);
        ADD_FAILURE() << "no failure";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Flow Time-Series Data Missing.");
    }
    // A new flow starts with one turbidity record (2000, 0), which has to go before the series
    // counts as empty.
    f.Turbidities.clear();
    EXPECT_EQ(f.TurbidityByYear(2000), 1.0);  // off: 1 even without records
    f.UseTurbidities = true;
    try {
        f.TurbidityByYear(2000);
        ADD_FAILURE() << "no failure";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(), "Turbidity Time-Series Data Missing.");
    }
}

// The slope is the initial slope plus 2.8e-7 for each unit of flow above the first record's flow.
// In 2005 the flow is 150, which is 50 above the first 100, so 50 * 2.8e-7 is added.
TEST(FWFlowSeries, SaltWedgeSlopeGrowsWithFlowAboveTheFirstRecord)
{
    TFWFlow f;
    f.InitSaltWedgeSlope = 0.001;
    f.MeanFlow = {{2000, 80}};
    // With one record the flow equals the first record in every year, so nothing is ever added to
    // the initial slope.
    for (int32_t yr : {1950, 2000, 2100}) EXPECT_EQ(f.SaltWedgeSlopeByYear(yr), 0.001);
    f.MeanFlow = {{2000, 100}, {2010, 200}};
    EXPECT_NEAR(f.SaltWedgeSlopeByYear(2005), 0.001 + 50 * 2.8e-7, 1e-15);
    EXPECT_NEAR(f.SaltWedgeSlopeByYear(2030), 0.001 + 100 * 2.8e-7, 1e-15);
    // Before the first record the flow is held at 100, so the excess is 0 and the initial slope
    // comes back exactly.
    EXPECT_EQ(f.SaltWedgeSlopeByYear(1990), 0.001);
}

// The height is the first argument less the distance from the segment to the toe, in metres, times
// the slope for the year. The single flow record keeps that slope at 0.001, so the two cases
// differ in origin and segment alone.
TEST(FWFlowSeries, SaltHeight)
{
    TFWFlow f;
    f.InitSaltWedgeSlope = 0.001;
    f.MeanFlow = {{2000, 80}};
    // Counts only for the first case, where the origin is replaced by the reach length: 30 * 0.1 =
    // 3 km.
    f.MaxRn = 30;
    // Origin below 0.05 km: the end of the reach, 30 segments of 0.1 km. The toe
    // is at (3 - 0.6 * 4.82) / 0.1 = 1.08 segments; 0.5 - 1.08 * 100 * 0.001.
    f.Origin_km = 0.04;
    EXPECT_NEAR(f.SaltHeight(0.5, 0.1, 0, 2000), 0.392, 1e-12);
    // 0.05 is taken as it is: toe (0.05 - 2.892) / 0.1 = -28.42; at segment 2
    // 0.5 - (-28.42 - 2) * 0.1.
    f.Origin_km = 0.05;
    EXPECT_NEAR(f.SaltHeight(0.5, 0.1, 2, 2000), 3.542, 1e-12);
}

// ---------------------------------------------------------------------------
// Volume tables

class FWFlowTables : public ::testing::Test {
protected:
    // Two tables over the same levels: table 0 holds no water at any level, table 1 holds 10 * k *
    // k at entry k. The last entry, k = 59, is 10 * 3481 = 34810, the full volume that the tests
    // below expect.
    void SetUp() override
    {
        f.TestMin = -2.5;
        f.TestRange = 5.1;
        TFTable t{};
        for (int k = 0; k < FTableSize; ++k) t[static_cast<size_t>(k)] = 10.0 * k * k;
        f.FTables = {TFTable{}, t};
    }
    // Elevation of table entry k. The 60 entries leave 59 steps, so E(0) is -2.5 and E(59) is 2.6,
    // the top of the range.
    double E(int k) const { return -2.5 + k * 5.1 / 59; }
    TFWFlow f;
};

// Levels below the range give no water and levels above it give the last entry, so the table is
// never extrapolated. In between, the volume is interpolated linearly.
TEST_F(FWFlowTables, VolumeByElev)
{
    EXPECT_EQ(f.VolumeByElev(f.TestMin - 1, 1), 0.0);
    EXPECT_EQ(f.VolumeByElev(f.TestMin, 1), 0.0);
    EXPECT_EQ(f.VolumeByElev(f.TestMin + f.TestRange, 1), 34810.0);
    EXPECT_EQ(f.VolumeByElev(100, 1), 34810.0);
    // Half way between E(3) and E(4): half way between 90 and 160.
    EXPECT_NEAR(f.VolumeByElev((E(3) + E(4)) / 2, 1), 125.0, 1e-9);
    EXPECT_NEAR(f.VolumeByElev(E(10), 1), 1000.0, 1e-9);
}

// Volumes outside the table are held at the two ends of the elevation range. 125 lies half way
// between the 90 of entry 3 and the 160 of entry 4, so the elevation is the middle of E(3) and
// E(4).
TEST_F(FWFlowTables, ElevByVolumeIsTheInverse)
{
    EXPECT_EQ(f.ElevByVolume(-1, 1), f.TestMin);
    EXPECT_EQ(f.ElevByVolume(34810, 1), f.TestMin + f.TestRange);
    EXPECT_EQ(f.ElevByVolume(1e12, 1), f.TestMin + f.TestRange);
    const double between = f.ElevByVolume(125, 1);
    EXPECT_GT(between, E(3));
    EXPECT_LT(between, E(4));
    EXPECT_NEAR(between, (E(3) + E(4)) / 2, 1e-12);
    EXPECT_NEAR(f.ElevByVolume(90, 1), E(3), 1e-12);
    // A table that holds no water at any level: the top of the range.
    EXPECT_NEAR(f.ElevByVolume(0, 0), f.TestMin + f.TestRange, 1e-12);
}

// The fixture has tables 0 and 1, so 2 is the first index past the end and -1 the first before the
// start. A new flow has no tables, and even segment 0 fails there.
TEST_F(FWFlowTables, SegmentsWithoutATableRaiseARangeError)
{
    EXPECT_THROW(f.VolumeByElev(0, 2), RangeError);
    EXPECT_THROW(f.ElevByVolume(0, -1), RangeError);
    TFWFlow empty;
    EXPECT_THROW(empty.VolumeByElev(0, 0), RangeError);
}

// ---------------------------------------------------------------------------
// File form

void FillFlow(TFWFlow& f)
{
    // Sets the stored items to values that differ from those of a new flow, so that an item lost
    // on the way shows up.
    f.Name = "Big River";
    f.UseTurbidities = true;
    f.SWPPT = 32.5;
    f.FWPPT = 0.25;
    f.Origin_km = 12.75;
    f.Turbidities = {{2000, 1.5}, {2050, 0.75}};
    // One third has no exact decimal form, which separates the binary form, where it survives bit
    // for bit, from the text form, where it is rounded.
    f.MeanFlow = {{1990, 120.125}, {2000, 1.0 / 3.0}, {2100, 80}};
    f.ManningsN = 0.035;
    f.FlWidth = 150;
    f.InitSaltWedgeSlope = 2.5e-5;
    f.ExtentOnly = false;
    f.TSElev = 1.2;
    f.SavePoly->SetPoints({{0, 0}, {40, 0}, {40, 30}});
    // AddSegment appends, so filling a flow that already has segments leaves it with more than
    // these two.
    f.AddSegment({5, 5}, {10, 12});
    f.AddSegment({10, 12}, {30, 20});
    f.SW_Z_Data = -1.5;
    f.SW_Z_Mouth = -2.25;
}

void FillRunTime(TFWFlow& f)
{
    // A separate copy of the polygon, so the run-time outline does not share its points with the
    // stored one.
    f.ScalePoly = std::make_shared<TPolygon>(f.SavePoly->CopyPolygon());
    for (auto& a : f.RetTime) a = {1, 2};
    for (auto& a : f.WaterZ) a = {1, 2};
    for (auto& a : f.XS_Salinity) a = {1, 2};
    f.FTables.resize(2);
    f.D2Origin = {0, 1};
    f.NumCells = {3, 4};
    f.EstuaryLength = 2.5;
    f.OriginLine = {TLine{}};
    f.PlumeLine = {TLine{}};
    f.Midpts = {TPoint{}};
    f.MaxRn = 7;
    f.TestMin = -1;
    f.TestRange = 3;
    f.RetentionInitialized = true;
}

// Holds for a new flow and for one just loaded: run-time data belongs to a prepared geometry and
// must not outlive a load that brings in other segments.
void ExpectRunTimeEmpty(const TFWFlow& f)
{
    EXPECT_FALSE(f.ScalePoly);
    for (int t = 0; t < 4; ++t) {
        EXPECT_TRUE(f.RetTime[t].empty());
        EXPECT_TRUE(f.WaterZ[t].empty());
        EXPECT_TRUE(f.XS_Salinity[t].empty());
    }
    EXPECT_TRUE(f.SubsiteArr.empty());
    EXPECT_TRUE(f.FTables.empty());
    EXPECT_TRUE(f.D2Origin.empty());
    EXPECT_TRUE(f.NumCells.empty());
    EXPECT_EQ(f.EstuaryLength, 0.0);
    EXPECT_TRUE(f.OriginLine.empty());
    EXPECT_TRUE(f.PlumeLine.empty());
    EXPECT_TRUE(f.Midpts.empty());
    EXPECT_EQ(f.MaxRn, 0);
    EXPECT_EQ(f.TestMin, 0.0);
    EXPECT_EQ(f.TestRange, 0.0);
    EXPECT_EQ(f.OceanSubsite, nullptr);
    EXPECT_FALSE(f.RetentionInitialized);
}

// A new flow has a turbidity record but no flow record, so FlowByYear fails on it until records
// are added.
TEST(FWFlowFile, CreateDefaults)
{
    const TFWFlow f;
    EXPECT_EQ(f.Name, "New Flow");
    EXPECT_FALSE(f.ExtentOnly);
    EXPECT_FALSE(f.UseTurbidities);
    EXPECT_EQ(f.SWPPT, 30.0);
    EXPECT_EQ(f.FWPPT, 0.0);
    EXPECT_EQ(f.Origin_km, 0.0);
    EXPECT_EQ(f.Turbidities, (TSRArray{{2000, 0}}));
    EXPECT_EQ(f.NTurbidities(), 1);
    EXPECT_EQ(f.NFlows(), 0);
    // Stops the test here when there is no polygon, since the next line dereferences it. FillFlow
    // relies on this polygon too.
    ASSERT_TRUE(f.SavePoly);
    EXPECT_EQ(f.SavePoly->NumPts(), 0);
    EXPECT_EQ(f.NumSegments(), 0);
    for (double v : {f.ManningsN, f.FlWidth, f.InitSaltWedgeSlope, f.TSElev, f.SW_Z_Mouth, f.SW_Z_Data})
        EXPECT_EQ(v, 0.0);
    ExpectRunTimeEmpty(f);
}

TEST(FWFlowFile, BinaryRoundTripIsBitForBitAndEmptiesTheRunTimeFields)
{
    TFWFlow f;
    FillFlow(f);
    const auto bytes = test::StoreBinary([&](TStream* ts) { f.Store(ts); });

    TFWFlow back;
    FillRunTime(back);  // a flow that the geometry had prepared
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts); }), 0);
    // Comparing the second store with the first covers the stored items together. An item that
    // Store and Load both left out would still pass, which is why single fields are compared as
    // well.
    EXPECT_EQ(test::StoreBinary([&](TStream* ts) { back.Store(ts); }), bytes);
    ExpectRunTimeEmpty(back);
    // Exact equality is right here, because the binary form keeps all the bits of the double.
    EXPECT_EQ(back.MeanFlow[1].Value, 1.0 / 3.0);
    EXPECT_EQ(back.ManningsN, 0.035);
    EXPECT_EQ(back.FlWidth, 150.0);
    EXPECT_EQ(back.TSElev, 1.2);
    EXPECT_EQ(back.SW_Z_Data, -1.5);
    EXPECT_EQ(back.SW_Z_Mouth, -2.25);
    ASSERT_EQ(back.NumSegments(), 2);
    EXPECT_EQ(back.OriginArr()[1], (TPoint{10, 12}));
    EXPECT_EQ(back.MouthArr()[1], (TPoint{30, 20}));
    EXPECT_EQ(*back.SavePoly, *f.SavePoly);
}

TEST(FWFlowFile, TextForm)
{
    TempDir dir;
    TFWFlow f;
    FillFlow(f);
    // One record, one point and one segment keep the expected text short while each kind of item
    // still appears. Reals take 15 significant digits, with a blank where a negative value has its
    // minus sign.
    f.Turbidities = {{2000, 1.5}};
    f.MeanFlow = {{1990, 120.125}};
    f.SavePoly->SetPoints({{7, 8}});
    // The two segments from FillFlow have to go first, or the new one would be the third.
    f.ClearSegments();
    f.AddSegment({5, 5}, {10, 12});
    const std::string text = test::StoreText(dir, [&](TStream* ts) { f.Store(ts); });
    EXPECT_EQ(text,
              "Name:Big River\r\n"
              "UseTurbidities:TRUE\r\n"
              "SWPPT: 3.25000000000000E+0001\r\n"
              "FWPPT: 2.50000000000000E-0001\r\n"
              "Origin_KM: 1.27500000000000E+0001\r\n"
              "NTurbidities:1\r\n"
              "Turbidities[i].Year:2000\r\n"
              "Turbidities[i].Value: 1.50000000000000E+0000\r\n"
              "NFlows:1\r\n"
              "MeanFlow[i].Year:1990\r\n"
              "MeanFlow[i].Value: 1.20125000000000E+0002\r\n"
              "ManningsN: 3.50000000000000E-0002\r\n"
              "FlWidth: 1.50000000000000E+0002\r\n"
              "SaltWedgeSlope: 2.50000000000000E-0005\r\n"
              "ExtentOnly:FALSE\r\n"
              "TSElev: 1.20000000000000E+0000\r\n"
              "Poly.NumPts:1\r\n"
              "TPoints[i-1].x:7\r\n"
              "TPoints[i-1].y:8\r\n"
              "NumSegments:1\r\n"
              "OriginArr[i-1].x:5\r\n"
              "OriginArr[i-1].y:5\r\n"
              "MouthArr[i-1].x:10\r\n"
              "MouthArr[i-1].y:12\r\n"
              "SW_Z_Data:-1.50000000000000E+0000\r\n"
              "SW_Z_Mouth:-2.25000000000000E+0000\r\n");

    TFWFlow back;
    FillRunTime(back);
    EXPECT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back.Store(ts); }), text);
    ExpectRunTimeEmpty(back);

    // The full flow comes back with its values rounded to 15 digits.
    FillFlow(f);
    const std::string full = test::StoreText(dir, [&](TStream* ts) { f.Store(ts); });
    EXPECT_TRUE(test::LoadText(dir, full, [&](TStream* ts) { back.Load(VersionNum, ts); }));
    // Rounding happens once: the value read back is the 15-digit decimal, and storing it again
    // gives the same text.
    EXPECT_EQ(back.MeanFlow[1].Value, 0.333333333333333);
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back.Store(ts); }), full);
}

TEST(FWFlowFile, CorruptCountsFailAndLeaveTheFlow)
{
    TempDir dir;
    TFWFlow good;
    FillFlow(good);
    const std::string text = test::StoreText(dir, [&](TStream* ts) { good.Store(ts); });
    struct Case {
        const char* line;     // the line replaced
        const char* replaced;
        const char* message;
    };
    const Case cases[] = {
        {"NFlows:3", "NFlows:-1", "Error reading \"NFlows\": the count -1 is negative, Line 11"},
        {"NTurbidities:2", "NTurbidities:-7", "Error reading \"NTurbidities\": the count -7 is negative, Line 6"},
        {"NumSegments:2", "NumSegments:-1", "Error reading \"NumSegments\": the count -1 is negative, Line 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        auto lines = test::TextLines(text);
        for (auto& l : lines)
            if (l == c.line) l = c.replaced;
        TFWFlow f;
        FillFlow(f);
        // The name is the first item in the file and is read well before the bad count. Had Load
        // written straight into the flow, it would now be "Big River".
        f.Name = "kept";
        try {
            test::LoadText(dir, test::JoinLines(lines), [&](TStream* ts) { f.Load(VersionNum, ts); });
            ADD_FAILURE() << "loaded";
        } catch (const QuelmError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(f.Name, "kept");
        EXPECT_EQ(f.NumSegments(), 2);
    }

    // Binary: a count of 2^31 - 1 segments in a short file.
    auto bytes = test::StoreBinary([&](TStream* ts) { good.Store(ts); });
    // NumSegments follows the polygon; find it from the end: two segments of
    // four integers and two doubles.
    const size_t at = bytes.size() - 2 * 16 - 16 - 4;
    // Confirms that the offset, 52 bytes from the end, really is the low byte of the count 2
    // before it is overwritten. A new item stored after the segments would shift it.
    ASSERT_EQ(bytes[at], 2);
    // Low byte first, FF FF FF 7F reads as 2147483647. It is not negative, so only a comparison
    // with what the file can hold refuses it.
    bytes[at] = 0xFF;
    bytes[at + 1] = 0xFF;
    bytes[at + 2] = 0xFF;
    bytes[at + 3] = 0x7F;
    TFWFlow f;
    try {
        test::LoadBinary(bytes, [&](TStream* ts) { f.Load(VersionNum, ts); });
        ADD_FAILURE() << "loaded";
    } catch (const QuelmError& e) {
        EXPECT_STREQ(e.what(),
                     "Error reading \"NumSegments\": the count 2147483647 is more than the file holds, Input File "
                     "Corrupted");
    }
    EXPECT_EQ(f.Name, "New Flow");
}

// Origins and mouths are kept in two parallel arrays, and a segment is the same index in both.
// Adding and clearing must therefore change them together.
TEST(FWFlowFile, SegmentsAreAddedAndClearedInPairs)
{
    TFWFlow f;
    f.AddSegment({0, 0}, {3, 4});
    f.AddSegment({3, 4}, {9, 9});
    EXPECT_EQ(f.NumSegments(), 2);
    EXPECT_EQ(f.OriginArr().size(), f.MouthArr().size());
    f.ClearSegments();
    EXPECT_EQ(f.NumSegments(), 0);
    EXPECT_TRUE(f.MouthArr().empty());
}

}  // namespace
}  // namespace quelm

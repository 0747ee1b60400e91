/*
 * Checks the texts of the inundation codes and the stored form of the road and point layers. A
 * sample layer is saved, loaded into another layer and saved again, and the two results must
 * agree. Loading sets up the run results afresh, since they are not stored, and a load that fails
 * leaves the target as it was.
 */
#include "core/infrastructure.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"

namespace quelm {
namespace {

using test::LoadBinary;
using test::LoadText;
using test::StoreBinary;
using test::StoreText;

// Codes are matched exactly, not by range: 1 lies below the 30-day code and still gives "unknown",
// as a negative code does.
TEST(Infrastructure, InundationCodeTexts)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "not initialized"}, {30, "every 30 days"}, {60, "every 60 days"},   {90, "every 90 days"},
        {120, "storm"},         {150, "large storm"},  {252, "irrelevant"},     {253, "Blank or Diked"},
        {254, "Open Water"},    {255, "not inundated"}, {1, "unknown"},         {-1, "unknown"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(InundText(code), text) << code;
}

TRoadInfrastructure SampleRoads()
{
    TRoadInfrastructure roads(nullptr);
    roads.InputFName = "/data/roads.shp";
    roads.IDName = "County roads";
    roads.HasSpecificElevs = true;
    roads.RoadClasses = {1, 4};
    LineRec a;
    a.Row = 3;
    a.Col = 7;
    a.ShpIndex = 12;
    a.RoadClass = 4;
    a.Elev = 1.25;
    a.Omit = true;
    a.LineLength = 30.5;
    // The second piece is a copy that differs in row, elevation and omit flag, so pieces that were
    // swapped or merged would show in the bytes.
    LineRec b = a;
    b.Row = 4;
    b.Elev = -999;
    b.Omit = false;
    roads.RoadData = {a, b};
    // Set so that the text test can see Save clear it.
    roads.RoadsChanged = true;
    return roads;
}

TEST(Infrastructure, RoadLayerStoresItsPiecesThenTheBaseItems)
{
    TRoadInfrastructure roads = SampleRoads();
    // Keeps only the first piece, which is enough to show the order of items: classes, pieces,
    // then the file name, layer name and elevation flag.
    roads.RoadData.resize(1);
    test::TempDir dir;
    const std::string text = StoreText(dir, [&](TStream* ts) { roads.Save(ts); });
    EXPECT_EQ(text,
              "NRoadCl:2\r\nRoadclasses[i]:1\r\nRoadclasses[i]:4\r\nNRoads:1\r\n"
              "Row:3\r\nCol:7\r\nShpIndex:12\r\nRoadClass:4\r\nElev: 1.25000000000000E+0000\r\n"
              "Omit:TRUE\r\nLineLength: 3.05000000000000E+0001\r\n"
              "InputFName:/data/roads.shp\r\nIDName:County roads\r\nHasElevs:TRUE\r\n");
    EXPECT_FALSE(roads.RoadsChanged);

    TRoadInfrastructure back(nullptr);
    ASSERT_TRUE(LoadText(dir, text, [&](TStream* ts) { back.Load(VersionNum, ts, nullptr); }));
    ASSERT_EQ(back.NRoads(), 1);
    EXPECT_EQ(back.RoadData[0].LineLength, 30.5);
    // The frequencies are not in the text; Load gives each piece a single entry of 255, the code
    // for "not inundated".
    EXPECT_EQ(back.RoadData[0].InundFreq, std::vector<uint8_t>{255});
    EXPECT_TRUE(back.RoadsLoaded);
}

TEST(Infrastructure, LayersRoundTripInBinaryForm)
{
    TRoadInfrastructure roads = SampleRoads();
    const auto bytes = StoreBinary([&](TStream* ts) { roads.Save(ts); });
    TRoadInfrastructure back(nullptr);
    EXPECT_EQ(LoadBinary(bytes, [&](TStream* ts) { back.Load(VersionNum, ts, nullptr); }), 0);
    EXPECT_EQ(StoreBinary([&](TStream* ts) { back.Save(ts); }), bytes);
    EXPECT_EQ(back.ProjRunStrArr, std::vector<std::string>{""});

    TPointInfrastructure points(nullptr);
    EXPECT_EQ(points.IDName, "New Infr. Layer");
    points.IDName = "Wells";
    PointRec p;
    p.Row = 2;
    p.Col = 9;
    p.ShpIndex = 1;
    p.Elev = 0.75;
    p.InfPointClass = 3;
    // Two equal points stay two records, as nothing is merged on the way.
    points.InfPointData = {p, p};
    const auto pbytes = StoreBinary([&](TStream* ts) { points.Save(ts); });
    TPointInfrastructure pback(nullptr);
    EXPECT_EQ(LoadBinary(pbytes, [&](TStream* ts) { pback.Load(VersionNum, ts, nullptr); }), 0);
    EXPECT_EQ(StoreBinary([&](TStream* ts) { pback.Save(ts); }), pbytes);
}

// The count becomes 2147483647, far more pieces than the bytes can hold. The target starts with
// two pieces, so a load that emptied or resized the list before checking the count would show.
TEST(Infrastructure, ACorruptCountIsRefusedAndTheLayerKept)
{
    TRoadInfrastructure roads = SampleRoads();
    auto bytes = StoreBinary([&](TStream* ts) { roads.Save(ts); });
    // NRoads follows NRoadCl (4 bytes) and its two classes (8 bytes).
    bytes[12] = 0xFF;
    bytes[13] = 0xFF;
    bytes[14] = 0xFF;
    bytes[15] = 0x7F;
    TRoadInfrastructure target = SampleRoads();
    try {
        LoadBinary(bytes, [&](TStream* ts) { target.Load(VersionNum, ts, nullptr); });
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // what the load raised.
        FAIL();
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("\"NRoads\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(target.NRoads(), 2);
    EXPECT_EQ(target.IDName, "County roads");
}

}  // namespace
}  // namespace quelm

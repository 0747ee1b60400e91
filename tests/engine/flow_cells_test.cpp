// The flow geometry's cell pass, the estuarine salinity of the cells and the
// salinity statistics on the worker bands, against the one-cell-at-a-time
// forms on small random maps with several flows (overlapping, reaching past
// the grid, an extent-only one, subsites, diked cells), at 1, 2, 3 and 8
// threads: the same tables, the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/flow_cells.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm {
namespace {

using test::MapCells;

std::shared_ptr<TPolygon> Poly(std::vector<TPoint> Points)
{
    auto p = std::make_shared<TPolygon>();
    p->SetPoints(std::move(Points));
    return p;
}

// A map of Rows x Cols cells of 30 m drawn from Seed: marsh and water cells
// at -2 to 2 m, some diked, two subsites, three flows with channels (one of
// them reaching past the grid's edges, one with a zero-length segment) and
// an extent-only flow.
struct RandomFlows {
    MapCells m;
    TQUELM_Simulation& sim = m.sim;

    RandomFlows(int Rows, int Cols, uint32_t Seed) : m(Rows, Cols, 30)
    {
        std::mt19937 rng(Seed);
        std::uniform_real_distribution<float> elev(-2, 2);
        std::uniform_int_distribution<int> pct(0, 99);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c) {
                CompressedCell cell = m.Cell(pct(rng) < 30 ? 17 : 7, elev(rng));
                cell.ProtDikes = pct(rng) < 8;
                cell.ElevDikes = cell.ProtDikes && pct(rng) < 50;
                m.Set(r, c, cell);
            }
        TSubSite& g = sim.Site.GlobalSite;
        g.MLLW = -0.5;
        g.MHHW = 0.6;
        g.SaltElev = 0.8;
        sim.Year = 2010;
        const auto rnd = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        for (int f = 0; f < 4; ++f) {
            auto F = std::make_unique<TFWFlow>();
            F->Name = "Flow " + std::to_string(f);
            F->ExtentOnly = f == 3;
            F->MeanFlow = {{2000, 5.0 + f}, {2100, 9.0}};
            F->FWPPT = f;
            F->SWPPT = 30 - f;
            F->InitSaltWedgeSlope = 0.0005 * (f + 1);
            const int x0 = rnd(Cols / 2) - (f == 1 ? 4 : 0), y0 = rnd(Rows / 2) - (f == 1 ? 4 : 0);
            const int x1 = Cols / 2 + rnd(Cols / 2) + (f == 1 ? 6 : 0), y1 = Rows / 2 + rnd(Rows / 2) + (f == 1 ? 6 : 0);
            F->SavePoly = Poly({{x0, y0}, {x1, y0 + rnd(3)}, {x1 - rnd(4), y1}, {(x0 + x1) / 2, y1 - rnd(5)}, {x0, y1}});
            TPoint p{rnd(Cols), rnd(Rows)};
            for (int s = 0; s < 3; ++s) {
                const TPoint q = f == 2 && s == 1 ? p : TPoint{rnd(Cols), rnd(Rows)};
                F->AddSegment(p, q);
                p = q;
            }
            sim.FWFlows.push_back(std::move(F));
        }
        for (int k = 0; k < 2; ++k) {
            TSubSite& ss = sim.Site.AddSubSite();
            ss.Description = "Part " + std::to_string(k);
            ss.MLLW = -0.4 - 0.1 * k;
            ss.MHHW = 0.5 + 0.1 * k;
            ss.SaltElev = 0.7;
            const int x = k * Cols / 2;
            ss.SavePoly = Poly({{x, 0}, {x + Cols / 2, Rows / 3}, {x + Cols / 3, Rows}, {x, Rows}});
        }
        sim.ScaleCalcs();
    }
};

// What the one-cell-at-a-time pass over the rows gives a flow.
struct SerialFlow {
    std::vector<TFTable> Tables;
    std::vector<int32_t> NumCells;
    std::vector<TSubSite*> SubsiteArr;
    int32_t MaxRn = 0;
    TSubSite* Ocean = nullptr;
};

SerialFlow SerialCellPass(TQUELM_Simulation& sim, const TFWFlow& F)
{
    SerialFlow s;
    s.Tables.assign(F.FTables.size(), TFTable{});
    s.NumCells.assign(F.FTables.size(), 0);
    s.SubsiteArr.assign(F.FTables.size(), nullptr);
    const double scale = sim.Site.RunScale, CellArea = scale * scale;
    const TPolygon& extent = *F.ScalePoly;
    for (int32_t r = 0; r < sim.Site.RunRows; ++r)
        for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
            if (!extent.InPoly(r, c)) continue;
            double D2C = 0;
            const auto Rn = static_cast<size_t>(RiverKM(F, {c, r}, scale, D2C) / RiverSegmentKM);
            if (s.Tables.size() < Rn + 1) {
                s.Tables.resize(Rn + 51, TFTable{});
                s.NumCells.resize(Rn + 51, 0);
                s.SubsiteArr.resize(Rn + 51, nullptr);
            }
            TSubSite& SS = sim.Site.GetSubSite(c, r);
            if (static_cast<int32_t>(Rn) > s.MaxRn) {
                s.MaxRn = static_cast<int32_t>(Rn);
                s.Ocean = &SS;
            }
            s.SubsiteArr[Rn] = &SS;
            ++s.NumCells[Rn];
            const CompressedCell cell = sim.RetA(r, c);
            if (sim.CellDiked(cell)) continue;
            const double CellElev = GetMinElev(cell);
            for (int32_t k = 0; k < FTableSize; ++k) {
                const double TestElev = F.TestMin + F.TestRange / (FTableSize - 1) * k;
                if (TestElev > CellElev) s.Tables[Rn][static_cast<size_t>(k)] += (TestElev - CellElev) * CellArea;
            }
        }
    return s;
}

TEST(FlowCellsOnBands, TheFlowGeometryIsThatOfTheSerialCellPass)
{
    for (const uint32_t seed : {1u, 2u, 3u}) {
        std::vector<std::vector<float>> reference;  // XS salinities on one thread
        for (const int32_t threads : {1, 2, 3, 8}) {
            RandomFlows site(37, 53, seed);
            TQUELM_Simulation& sim = site.sim;
            sim.CPUs = threads;
            for (auto& F : sim.FWFlows) BuildChannelGeometry(*F, sim.Site.RunScale);
            // The serial pass starts from the tables as the geometry sizes them.
            std::vector<SerialFlow> serial;
            for (auto& F : sim.FWFlows) {
                F->TestMin = sim.Site.GlobalSite.MLLW - 2;
                F->TestRange = sim.Site.GlobalSite.MHHW - F->TestMin + 2;
                serial.push_back(F->ExtentOnly ? SerialFlow{} : SerialCellPass(sim, *F));
            }
            ASSERT_TRUE(sim.CalculateFlowGeometry(2010));
            std::vector<std::vector<float>> xs;
            for (size_t f = 0; f < 3; ++f) {
                const TFWFlow& F = *sim.FWFlows[f];
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads, flow " +
                             std::to_string(f));
                ASSERT_EQ(F.FTables.size(), serial[f].Tables.size());
                EXPECT_EQ(F.NumCells, serial[f].NumCells);
                EXPECT_EQ(F.SubsiteArr, serial[f].SubsiteArr);
                EXPECT_EQ(F.MaxRn, serial[f].MaxRn);
                if (serial[f].Ocean) {
                    EXPECT_EQ(F.OceanSubsite, serial[f].Ocean);
                }
                for (size_t r = 0; r < F.FTables.size(); ++r)
                    EXPECT_EQ(std::memcmp(F.FTables[r].data(), serial[f].Tables[r].data(), sizeof(TFTable)), 0)
                        << "segment " << r;
                for (const auto& t : F.XS_Salinity) xs.push_back(t);
                for (const auto& t : F.WaterZ) xs.push_back(t);
            }
            if (threads == 1) reference = xs;
            else EXPECT_EQ(xs, reference) << threads << " threads, seed " << seed;
        }
    }
}

TEST(FlowCellsOnBands, TheCellSalinitiesAreThoseOfOneCellAtATime)
{
    for (const uint32_t seed : {4u, 5u}) {
        for (const int32_t threads : {1, 2, 3, 8}) {
            RandomFlows site(41, 29, seed);
            TQUELM_Simulation& sim = site.sim;
            sim.CPUs = threads;
            ASSERT_TRUE(sim.CalculateFlowGeometry(2010));
            // Each cell on its own, through the flows' extents and channels.
            std::vector<CompressedCell> expected;
            for (int32_t r = 0; r < sim.Site.RunRows; ++r)
                for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
                    CompressedCell cell = sim.RetA(r, c);
                    if (sim.FWInfluenced(r, c)) sim.CellSalinity(cell, r, c);
                    expected.push_back(cell);
                }
            ASSERT_TRUE(sim.CalcSalinity(false, false));
            size_t i = 0;
            for (int32_t r = 0; r < sim.Site.RunRows; ++r)
                for (int32_t c = 0; c < sim.Site.RunCols; ++c, ++i) {
                    const CompressedCell got = sim.RetA(r, c);
                    ASSERT_EQ(std::memcmp(got.Sal.data(), expected[i].Sal.data(), sizeof(got.Sal)), 0)
                        << "cell (" << r << ", " << c << "), " << threads << " threads, seed " << seed;
                    ASSERT_EQ(got.SalHeightMLLW, expected[i].SalHeightMLLW) << r << ", " << c;
                    // Nothing else of the record changes.
                    ASSERT_EQ(std::memcmp(&got, &expected[i], sizeof(got)), 0) << r << ", " << c;
                }
        }
    }
}

TEST(FlowCellsOnBands, TheSalinityStatisticsAreTheSameOnAnyNumberOfThreads)
{
    std::vector<uint8_t> reference;
    for (const int32_t threads : {1, 2, 3, 8}) {
        RandomFlows site(47, 31, 6);
        TQUELM_Simulation& sim = site.sim;
        sim.CPUs = threads;
        ASSERT_TRUE(sim.CalculateFlowGeometry(2010));
        ASSERT_TRUE(sim.CalcSalinity(false, true));
        std::vector<uint8_t> bytes;
        for (const TCategory& c : sim.Categories.Cats) {
            std::vector<uint8_t> b(SalStatsBytes);
            EncodeSalStats(c.SalinityStats, b.data());
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        if (threads == 1) {
            reference = bytes;
            EXPECT_GT(sim.Categories.Cats[7].SalinityStats.N[0], 100);
        } else {
            EXPECT_EQ(bytes, reference) << threads << " threads";
        }
    }
}

// The statistics against those of the cells taken one by one in row order,
// the values of each category and level summed as they come and sorted
// whole for the percentiles: what the pass by strips, with its lists per
// strip and its two ranks picked without a sort, must give on any number of
// threads.
TEST(FlowCellsOnBands, TheSalinityStatisticsAreThoseOfTheCellsInRowOrder)
{
    for (const uint32_t seed : {7u, 8u}) {
        for (const int32_t threads : {1, 2, 3, 8}) {
            RandomFlows site(43, 37, seed);
            TQUELM_Simulation& sim = site.sim;
            sim.CPUs = threads;
            ASSERT_TRUE(sim.CalculateFlowGeometry(2010));
            ASSERT_TRUE(sim.CalcSalinity(false, true));
            const int32_t nCats = sim.Categories.NCats();
            std::vector<std::vector<std::vector<float>>> values(4, std::vector<std::vector<float>>(nCats));
            for (int32_t r = 0; r < sim.Site.RunRows; ++r)
                for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
                    if (!sim.FWInfluenced(r, c)) continue;
                    const CompressedCell cell = sim.RetA(r, c);
                    const int32_t cat = GetCellCat(cell);
                    if (sim.CellDiked(cell) || cat < 0) continue;
                    for (size_t t = 0; t < 4; ++t)
                        if (HasSalinity(cell.Sal[t]))
                            values[t][cat].push_back(static_cast<float>(std::max(0.0, double{cell.Sal[t]})));
                }
            int32_t counted = 0;
            for (int32_t cat = 0; cat < nCats; ++cat)
                for (size_t t = 0; t < 4; ++t) {
                    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads, category " +
                                 std::to_string(cat) + ", level " + std::to_string(t));
                    const TSalStats& s = sim.Categories.Cats[static_cast<size_t>(cat)].SalinityStats;
                    std::vector<float>& v = values[t][static_cast<size_t>(cat)];
                    ASSERT_EQ(s.N[t], static_cast<int32_t>(v.size()));
                    counted += s.N[t];
                    double sum = 0, e2 = 0;
                    for (const float x : v) sum += x;
                    const double mean = v.empty() ? 0 : sum / static_cast<double>(v.size());
                    for (const float x : v) e2 += (x - mean) * (x - mean);
                    EXPECT_EQ(s.Sum[t], sum);
                    EXPECT_EQ(s.Mean[t], mean);
                    EXPECT_EQ(s.Sum_e2[t], e2);
                    if (v.size() < 2) continue;
                    std::sort(v.begin(), v.end());
                    const auto rank = [&](double f) {
                        return v[static_cast<size_t>(std::clamp<int64_t>(
                            Round(static_cast<double>(v.size() + 1) * f) - 1, 0, static_cast<int64_t>(v.size()) - 1))];
                    };
                    EXPECT_EQ(s.p05[t], rank(0.05));
                    EXPECT_EQ(s.p95[t], rank(0.95));
                    EXPECT_EQ(s.Min[t], v.front());
                    EXPECT_EQ(s.Max[t], v.back());
                }
            EXPECT_GT(counted, 1000);
        }
    }
}

// A channel whose distances from the origin were spoiled (negative) puts the
// cells along it at negative river kilometres, which the tables refuse. The
// error names the first such cell in the order of the serial pass: by row,
// then by flow, then by column.
TEST(FlowCellsOnBands, ARefusedRiverKilometreNamesTheFirstCellOfTheSerialPass)
{
    for (const int32_t threads : {1, 2, 3, 8}) {
        MapCells m(6, 8, 30);
        TQUELM_Simulation& sim = m.sim;
        sim.CPUs = threads;
        const auto add = [&](const std::string& Name, std::vector<TPoint> Extent) {
            auto F = std::make_unique<TFWFlow>();
            F->Name = Name;
            F->MeanFlow = {{2000, 1}};
            F->SavePoly = Poly(std::move(Extent));
            F->AddSegment({0, 0}, {8, 0});
            BuildChannelGeometry(*F, 30);
            F->D2Origin[0] = -1000;
            sim.FWFlows.push_back(std::move(F));
        };
        add("Late rows", {{3, 3}, {9, 3}, {9, 9}, {3, 9}});       // from row 4 of the file, column 4
        add("Late columns", {{5, 1}, {9, 1}, {9, 9}, {5, 9}});    // from row 2, column 6
        add("Same row", {{3, 1}, {9, 1}, {9, 9}, {3, 9}});        // from row 2, column 4: after "Late columns"
        sim.ScaleCalcs();
        // The serial pass's first refused cell.
        std::string expected;
        for (int32_t r = 0; r < 6 && expected.empty(); ++r)
            for (const auto& F : sim.FWFlows) {
                for (int32_t c = 0; c < 8 && expected.empty(); ++c) {
                    if (!F->ScalePoly->InPoly(r, c)) continue;
                    double D2C = 0;
                    const double km = RiverKM(*F, {c, r}, sim.Site.RunScale, D2C);
                    if (!(km >= 0) || km / RiverSegmentKM > 1e7)
                        expected = "cell (row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                                   ") lies at river km " + std::to_string(km) + " of the flow \"" + F->Name + "\"";
                }
                if (!expected.empty()) break;
            }
        EXPECT_EQ(expected.substr(0, 22), "cell (row 2, column 7)");
        EXPECT_NE(expected.find("\"Late columns\""), std::string::npos) << expected;
        try {
            sim.CalculateFlowGeometry(2010);
            ADD_FAILURE() << "no error on " << threads << " threads";
        } catch (const RangeError& e) {
            EXPECT_EQ(std::string(e.what()), "Range check error: " + expected) << threads << " threads";
        }
    }
}

// Two rows of a pass fail, in different strips on any number of threads, the
// higher one first where there are several: the pass ends with the error of
// the lower one, which a one-thread pass meets first, once every row above it
// has run. A halt still ends the pass with false.
TEST(FlowRowsPassTest, TheFirstFailingRowInRowOrderIsReportedOnAnyNumberOfThreads)
{
    constexpr int32_t gridRows = 300, first = 10, last = 249;
    for (const int32_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::atomic<int>> visits(gridRows);
        std::atomic<bool> higherFailed{false};
        try {
            FlowRowsPass(threads, gridRows, first, last, "Rows ", false, [&](int32_t ER, int32_t, const auto&) {
                if (ER == 103 && threads > 1)
                    for (int k = 0; k < 2000 && !higherFailed.load(); ++k)
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (ER == 103) throw RangeError("row 103");
                if (ER == 231) {
                    higherFailed = true;
                    throw RangeError("row 231");
                }
                ++visits[static_cast<size_t>(ER)];
                return true;
            });
            ADD_FAILURE() << "no error";
        } catch (const RangeError& e) {
            EXPECT_STREQ(e.what(), "row 103");
        }
        for (int32_t r = first; r < 103; ++r) EXPECT_EQ(visits[static_cast<size_t>(r)].load(), 1) << "row " << r;
        for (int32_t r = 103; r < gridRows; ++r) EXPECT_LE(visits[static_cast<size_t>(r)].load(), 1) << "row " << r;

        ProgForm().RequestHalt();
        EXPECT_FALSE(FlowRowsPass(threads, gridRows, first, last, "Rows ", false,
                                  [&](int32_t, int32_t, const auto& CellDone) { return CellDone(); }));
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
    }
}

// The refused cells keep their river kilometres from the finding on, so the
// salinity of each step reads what RiverKM gives instead of measuring again.
TEST(FlowCellsOnBands, TheRefusedCellsKeepTheKilometresRiverKMGives)
{
    for (const int32_t threads : {1, 2, 3, 8}) {
        MapCells m(9, 12, 30);
        TQUELM_Simulation& sim = m.sim;
        sim.CPUs = threads;
        for (int32_t f = 0; f < 2; ++f) {
            auto F = std::make_unique<TFWFlow>();
            F->Name = "Flow " + std::to_string(f);
            F->SavePoly = Poly({{1, 1 + f}, {12, 1}, {12, 10}, {1 + f, 10}});
            F->AddSegment({0, 2 + f}, {6, 4});
            F->AddSegment({6, 4}, {12, 8 - f});
            BuildChannelGeometry(*F, 30);
            // The second segment's cells lie at negative kilometres.
            F->D2Origin[1] = -500;
            sim.FWFlows.push_back(std::move(F));
        }
        sim.ScaleCalcs();
        const auto cells = TFlowCells::Find(sim);
        for (size_t f = 0; f < sim.FWFlows.size(); ++f) {
            const TFWFlow& F = *sim.FWFlows[f];
            const TFlowCellSet& set = cells->Flows()[f];
            size_t refused = 0;
            for (int32_t r = 0; r < 9; ++r)
                for (int32_t c = 0; c < 12; ++c) {
                    if (set.At(r, c) != TFlowCellSet::BadKm) continue;
                    ++refused;
                    double D2C = 0;
                    const double km = RiverKM(F, {c, r}, sim.Site.RunScale, D2C);
                    EXPECT_EQ(std::bit_cast<uint64_t>(set.RefusedKm(r, c)), std::bit_cast<uint64_t>(km))
                        << threads << " threads, flow " << f << ", cell " << r << ", " << c;
                }
            EXPECT_GT(refused, 5u) << f;
            EXPECT_EQ(set.Refused.size(), refused);
            EXPECT_TRUE(std::is_sorted(set.Refused.begin(), set.Refused.end()));
            EXPECT_THROW(set.RefusedKm(set.RowOf(set.First), set.ColOf(set.First)), RangeError);
        }
    }
}

}  // namespace
}  // namespace quelm

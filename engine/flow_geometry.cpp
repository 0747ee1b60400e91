// The fresh-water flow geometry of a time step: for every flow with a river
// channel, the river segment of each of its cells, per segment a table of
// water volume against water level, the retention time of fresh water, the
// water surface and the cross-section salinity at the four tide levels.
//
// Reads: every run cell inside a flow's extent (elevation, dike flags), the
// flows' channels, mean flows and salt-wedge models, the subsites' tide
// levels and sea level. Writes: the run-time fields of the flows only. Runs
// between the parallel passes; the volume tables are added up on the workers,
// one river segment of one flow per task, its cells in row order.
#include "engine/flow_geometry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// Products of cell coordinates exceed 32 bits on large grids and may come
// close to 64: they are formed in 128 bits.
__extension__ typedef __int128 Wide;

double SquaredCells(int64_t dX, int64_t dY)
{
    return static_cast<double>(static_cast<Wide>(dX) * dX + static_cast<Wide>(dY) * dY);
}

// Two doubles worked on at once, each lane as the same operation alone.
__extension__ typedef double TwoDoubles __attribute__((vector_size(16)));
__extension__ typedef int64_t TwoMasks __attribute__((vector_size(16)));

// What one cell adds to a segment's volume table: the water above it at each
// level, over its area. A level at or below the cell adds +0, which leaves
// every sum as it is (none is -0): the table is added to two entries at a
// time, without a branch.
void AddCellVolumes(TFTable& Table, const TFTable& Levels, double CellElev, double CellArea)
{
    static_assert(FTableSize % 2 == 0);
    const TwoDoubles elev = {CellElev, CellElev}, area = {CellArea, CellArea};
    for (size_t k = 0; k < Table.size(); k += 2) {
        TwoDoubles level, sum;
        std::memcpy(&level, &Levels[k], sizeof level);
        std::memcpy(&sum, &Table[k], sizeof sum);
        const TwoMasks above = level > elev;
        const TwoDoubles volume = (level - elev) * area;
        sum += std::bit_cast<TwoDoubles>(std::bit_cast<TwoMasks>(volume) & above);
        std::memcpy(&Table[k], &sum, sizeof sum);
    }
}

bool ZeroLength(const TFWFlow& F, int32_t j)
{
    return F.OriginArr()[static_cast<size_t>(j)] == F.MouthArr()[static_cast<size_t>(j)];
}

// The channel segments that take part in the river kilometre: the first, the
// next after j and the last of non-zero length; -1 when there is none.
int32_t NextSegment(const TFWFlow& F, int32_t j)
{
    for (int32_t k = j + 1; k < F.NumSegments(); ++k)
        if (!ZeroLength(F, k)) return k;
    return -1;
}

int32_t LastSegment(const TFWFlow& F)
{
    for (int32_t k = F.NumSegments() - 1; k >= 0; --k)
        if (!ZeroLength(F, k)) return k;
    return -1;
}

// Every per-river-segment array of the flow at n entries; new entries zero.
void SizeSegmentTables(TFWFlow& F, size_t n)
{
    F.FTables.resize(n, TFTable{});
    F.NumCells.resize(n, 0);
    F.SubsiteArr.resize(n, nullptr);
    for (size_t t = 0; t < static_cast<size_t>(NumTideLevels); ++t) {
        F.RetTime[t].resize(n, 0.0f);
        F.WaterZ[t].resize(n, 0.0f);
        F.XS_Salinity[t].resize(n, 0.0f);
    }
}

std::string SubsiteName(const TSite& Site, const TSubSite* SS)
{
    if (SS == &Site.GlobalSite) return "the global subsite";
    return "the subsite \"" + SS->Description + "\"";
}

// The salinity of a cross-section holding these volumes of fresh and salt
// water; 0 for an empty one.
double MixedSalinity(const TFWFlow& F, double VolFresh, double VolSalt)
{
    const double total = VolSalt + VolFresh;
    if (!(total > 1e-10)) return 0;
    return (VolFresh * F.FWPPT + VolSalt * F.SWPPT) / total;
}

}  // namespace

double Distance_Pt_2_Line(const TLine& L, const TPoint& P)
{
    const int64_t x1 = L.p1.X, y1 = L.p1.Y, x2 = L.p2.X, y2 = L.p2.Y;
    const Wide num = static_cast<Wide>(x1 - x2) * P.Y + static_cast<Wide>(y2 - y1) * P.X +
                     (static_cast<Wide>(x2) * y1 - static_cast<Wide>(x1) * y2);
    return static_cast<double>(num) / std::sqrt(SquaredCells(y2 - y1, x1 - x2));
}

double Distance_Pt_2_LineKM(const TLine& L, const TPoint& P, double Scale)
{
    return std::fabs(Distance_Pt_2_Line(L, P)) * Scale * 0.001;
}

bool CrossLine(const TPoint& P1, const TPoint& P2, const TLine& L)
{
    return Distance_Pt_2_Line(L, P1) * Distance_Pt_2_Line(L, P2) <= 0;
}

double Distance_2ptsKM(const TPoint& P1, const TPoint& P2, double Scale)
{
    return std::sqrt(SquaredCells(int64_t{P2.X} - P1.X, int64_t{P2.Y} - P1.Y)) * Scale * 0.001;
}

TLine PerpendicularLine(const TPoint& P, int32_t dX, int32_t dY)
{
    if (dX == 0) return {P, {P.X - 1, P.Y}};
    return {P, {P.X - dY, P.Y + dX}};
}

void BuildChannelGeometry(TFWFlow& F, double Scale)
{
    const auto n = static_cast<size_t>(F.NumSegments());
    F.Midpts.assign(n, {});
    F.OriginLine.assign(n, {});
    F.PlumeLine.assign(n, {});
    F.D2Origin.assign(n, 0.0f);
    F.EstuaryLength = 0;
    for (size_t j = 0; j < n; ++j) {
        const TPoint o = F.OriginArr()[j], m = F.MouthArr()[j];
        F.Midpts[j] = {(o.X + m.X) / 2, (o.Y + m.Y) / 2};
        const int32_t dX = m.X - o.X, dY = m.Y - o.Y;
        F.OriginLine[j] = PerpendicularLine(o, dX, dY);
        F.PlumeLine[j] = PerpendicularLine(m, dX, dY);
        F.D2Origin[j] = static_cast<float>(F.EstuaryLength);
        F.EstuaryLength += Distance_2ptsKM(o, m, Scale);
    }
    const int64_t segments = Trunc(F.EstuaryLength / RiverSegmentKM) + SpareRiverSegments;
    F.FTables.clear();
    F.NumCells.clear();
    F.SubsiteArr.clear();
    for (auto* v : {&F.RetTime, &F.WaterZ, &F.XS_Salinity})
        for (auto& t : *v) t.clear();
    SizeSegmentTables(F, static_cast<size_t>(segments));
    F.RetentionInitialized = false;
}

double RiverKM(const TFWFlow& F, const TPoint& P, double Scale, double& D2C)
{
    return TRiverChannel(F, Scale).RiverKM(P, D2C);
}

namespace {

// A narrow line's terms and a cell's coordinates below these bounds give
// numerators below 2^62.
constexpr int64_t NarrowTerm = int64_t{1} << 31;
constexpr int64_t NarrowConstant = int64_t{1} << 61;
constexpr int32_t NarrowCell = int32_t{1} << 29;

}  // namespace

TRiverChannel::TLineTerms TRiverChannel::Terms(const TLine& L)
{
    const int64_t x1 = L.p1.X, y1 = L.p1.Y, x2 = L.p2.X, y2 = L.p2.Y;
    TLineTerms t;
    t.A = x1 - x2;
    t.B = y2 - y1;
    t.C = static_cast<Wide>(x2) * y1 - static_cast<Wide>(x1) * y2;
    t.Length = std::sqrt(SquaredCells(y2 - y1, x1 - x2));
    return t;
}

double TRiverChannel::Distance(const TLineTerms& L, const TPoint& P) const
{
    // The numerator is a whole number, formed exactly either way: in 64 bits
    // when it fits, its double is the same.
    if (narrow_ && P.X < NarrowCell && P.X > -NarrowCell && P.Y < NarrowCell && P.Y > -NarrowCell)
        return static_cast<double>(L.A * P.Y + L.B * P.X + static_cast<int64_t>(L.C)) / L.Length;
    const Wide num = static_cast<Wide>(L.A) * P.Y + static_cast<Wide>(L.B) * P.X + L.C;
    return static_cast<double>(num) / L.Length;
}

TRiverChannel::TRiverChannel(const TFWFlow& F, double Scale) : scale_(Scale), estuaryLength_(F.EstuaryLength)
{
    const int32_t S = F.NumSegments();
    // No derived geometry: every cell lies at river km 0.
    if (F.Midpts.empty() || static_cast<int32_t>(F.Midpts.size()) != S) return;
    const auto at = [](const auto& v, int32_t j) -> const auto& { return v[static_cast<size_t>(j)]; };
    std::vector<int32_t> index(static_cast<size_t>(S), -1);
    for (int32_t i = 0; i < S; ++i) {
        // A segment whose ends coincide has no direction to measure along.
        if (ZeroLength(F, i)) continue;
        index[static_cast<size_t>(i)] = static_cast<int32_t>(segments_.size());
        TSegment& g = segments_.emplace_back();
        g.Origin = Terms(at(F.OriginLine, i));
        g.Plume = Terms(at(F.PlumeLine, i));
        g.OriginPt = at(F.OriginArr(), i);
        g.MouthPt = at(F.MouthArr(), i);
        g.Channel = Terms({g.OriginPt, g.MouthPt});
        g.MidOrigin = Distance_Pt_2_Line(at(F.OriginLine, i), at(F.Midpts, i));
        g.MidPlume = Distance_Pt_2_Line(at(F.PlumeLine, i), at(F.Midpts, i));
        g.D2Origin = at(F.D2Origin, i);
    }
    for (int32_t i = 0; i < S; ++i) {
        const int32_t k = index[static_cast<size_t>(i)];
        if (k < 0) continue;
        const int32_t next = NextSegment(F, i);
        segments_[static_cast<size_t>(k)].Next = next < 0 ? -1 : index[static_cast<size_t>(next)];
    }
    narrow_ = std::all_of(segments_.begin(), segments_.end(), [](const TSegment& g) {
        return std::ranges::all_of(std::array{&g.Origin, &g.Plume, &g.Channel}, [](const TLineTerms* t) {
            return t->A < NarrowTerm && t->A > -NarrowTerm && t->B < NarrowTerm && t->B > -NarrowTerm &&
                   t->C < NarrowConstant && t->C > -NarrowConstant;
        });
    });
}

double TRiverChannel::RiverKM(const TPoint& P, double& D2C) const
{
    if (segments_.empty()) return 0;
    // CrossLine(P, M, L): the product of the two distances from L.
    const auto crossOrigin = [&](const TSegment& g, double dP) { return dP * g.MidOrigin <= 0; };

    double FoundDistance = 1000000;
    double Result = 0;
    for (const TSegment& g : segments_) {
        const double dOrigin = Distance(g.Origin, P);
        const bool PlumeCross = Distance(g.Plume, P) * g.MidPlume <= 0;
        if (!crossOrigin(g, dOrigin) && !PlumeCross) {
            const double d = KM(Distance(g.Channel, P));
            if (FoundDistance > d) {
                Result = KM(dOrigin) + g.D2Origin;
                D2C = d * 1000;
                FoundDistance = d;
            }
        }
        // Past the end of the segment and before the start of the next: outside a bend.
        if (PlumeCross && g.Next >= 0) {
            const TSegment& n = segments_[static_cast<size_t>(g.Next)];
            if (crossOrigin(n, Distance(n.Origin, P))) {
                const double d = Distance_2ptsKM(n.OriginPt, P, scale_);
                if (FoundDistance > d) {
                    D2C = d * 1000;
                    FoundDistance = d;
                    Result = n.D2Origin;
                }
            }
        }
    }

    // Upstream of the channel.
    const TSegment& first = segments_.front();
    if (crossOrigin(first, Distance(first.Origin, P))) {
        const double d = Distance_2ptsKM(P, first.OriginPt, scale_);
        if (FoundDistance > d) {
            D2C = d * 1000;
            FoundDistance = d;
            Result = 0;
        }
    }

    // Beyond the mouth.
    const TSegment& last = segments_.back();
    const double dPlume = Distance(last.Plume, P);
    bool InPlume = dPlume * last.MidPlume <= 0;
    if (!InPlume) InPlume = FoundDistance > 1 && KM(dPlume) < 3;
    if (!InPlume) return Result;
    const double dM = Distance_2ptsKM(P, last.MouthPt, scale_);
    if (!(FoundDistance > dM) && !(FoundDistance > 1)) return Result;
    D2C = dM * 1000;
    return estuaryLength_ + dM;
}

double TideLevelElev(const TSubSite& SS, int32_t TideLevel)
{
    switch (TideLevel) {
    case TideMLLW: return SS.MLLW;
    case TideMTL: return 0;
    case TideMHHW: return SS.MHHW;
    case TideSaltBoundary: return SS.SaltElev;
    default: break;
    }
    throw RangeError("Tide level " + std::to_string(TideLevel) + " is not between 1 and 4");
}

// ---------------------------------------------------------------------------

double TQUELM_Simulation::RiverKM(int32_t PR, int32_t PC, int32_t FWNum, double& D2C) const
{
    if (FWNum < 0 || FWNum >= NumFwFlows())
        throw RangeError("Range check error: fresh-water flow " + std::to_string(FWNum) + " of " +
                         std::to_string(NumFwFlows()));
    return quelm::RiverKM(*FWFlows[static_cast<size_t>(FWNum)], {PC, PR}, Site.RunScale, D2C);
}

bool TQUELM_Simulation::CalculateFlowGeometry(int32_t Yr)
{
    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Calculating Flow Geometry: " + std::to_string(Yr);
    prog.Show();

    std::vector<TFWFlow*> flows;
    for (const auto& f : FWFlows)
        if (!f->ExtentOnly) flows.push_back(f.get());
    if (flows.empty()) return true;

    const double scale = Site.RunScale;
    const TSubSite& global = Site.GlobalSite;
    for (TFWFlow* F : flows) {
        if (F->NumSegments() == 0 || LastSegment(*F) < 0)
            throw QuelmError("Cannot run a site with freshwater flows in which the river channel is not defined.");
        F->MaxRn = 0;
        F->OceanSubsite = nullptr;
        if (F->Midpts.empty() || static_cast<int32_t>(F->Midpts.size()) != F->NumSegments())
            BuildChannelGeometry(*F, scale);
        else
            SizeSegmentTables(*F, F->FTables.size());  // every table as long as the volume tables
        // The tables span MLLW - 2 m to MHHW + 2 m of the global subsite.
        F->TestMin = global.MLLW - 2;
        F->TestRange = global.MHHW - F->TestMin + 2;
        std::fill(F->FTables.begin(), F->FTables.end(), TFTable{});
        std::fill(F->NumCells.begin(), F->NumCells.end(), 0);
        std::fill(F->SubsiteArr.begin(), F->SubsiteArr.end(), nullptr);
        for (size_t t = 0; t < static_cast<size_t>(NumTideLevels); ++t) {
            std::fill(F->WaterZ[t].begin(), F->WaterZ[t].end(), 0.0f);
            std::fill(F->XS_Salinity[t].begin(), F->XS_Salinity[t].end(), 0.0f);
        }
    }

    // The cell pass: per flow, the cells inside its extent in row-major order.
    // Which cells a flow holds and their segments come from FlowCells; what
    // follows from their order (the tables' growth, the first cell, the first
    // of the farthest segment, the last cell of each segment) from its lists.
    const TFlowCells& cells = FlowCells();
    std::vector<const TFlowCellSet*> sets;
    for (size_t f = 0; f < FWFlows.size(); ++f)
        if (!FWFlows[f]->ExtentOnly) sets.push_back(&cells.Flows()[f]);
    // A refused river kilometre names the first such cell in the order of the
    // pass: by row, then by flow, then by column.
    const TFlowCellSet* badSet = nullptr;
    size_t badFlow = 0;
    for (size_t f = 0; f < flows.size(); ++f) {
        const TFlowCellSet& set = *sets[f];
        if (set.HasBadKm && (!badSet || set.BadRow < badSet->BadRow)) {
            badSet = &set;
            badFlow = f;
        }
    }
    if (badSet)
        throw RangeError("Range check error: cell (row " + std::to_string(badSet->BadRow + 1) + ", column " +
                         std::to_string(badSet->BadCol + 1) + ") lies at river km " +
                         std::to_string(badSet->BadKmValue) + " of the flow \"" + flows[badFlow]->Name + "\"");

    std::vector<TSubSite*> firstCellSubsite(flows.size(), nullptr);
    // The volume tables' additions, one river segment of one flow at a time:
    // each adds its cells in row order, whichever thread takes it.
    struct SegmentWork {
        TFWFlow* Flow;
        size_t FlowIndex;
        const TFlowCellSet* Set;
        int32_t Rn;
    };
    std::vector<SegmentWork> work;
    for (size_t f = 0; f < flows.size(); ++f) {
        TFWFlow& F = *flows[f];
        const TFlowCellSet& set = *sets[f];
        if (set.First < 0) continue;
        const auto subsiteOf = [&](int64_t i) -> TSubSite& { return Site.GetSubSite(set.ColOf(i), set.RowOf(i)); };
        size_t size = F.FTables.size();
        for (const int64_t i : set.Records) {
            const auto Rn = static_cast<size_t>(set.Seg[static_cast<size_t>(i)]);
            if (size < Rn + 1) size = Rn + SpareRiverSegments + 1;
        }
        if (size != F.FTables.size()) SizeSegmentTables(F, size);
        firstCellSubsite[f] = &subsiteOf(set.First);
        const int64_t farthest = set.Records.back();
        if (const int32_t Rn = set.Seg[static_cast<size_t>(farthest)]; Rn > F.MaxRn) {
            F.MaxRn = Rn;
            F.OceanSubsite = &subsiteOf(farthest);
        }
        for (size_t r = 0; r + 1 < set.SegStart.size(); ++r) {
            const uint32_t from = set.SegStart[r], to = set.SegStart[r + 1];
            if (from == to) continue;
            F.NumCells[r] += static_cast<int32_t>(to - from);
            F.SubsiteArr[r] = &subsiteOf(set.SegCells[to - 1]);
            work.push_back({&F, f, &set, static_cast<int32_t>(r)});
        }
    }

    const double CellArea = scale * scale;
    // The tables' water levels, the same for every cell of a flow.
    std::vector<TFTable> testElevs(flows.size());
    for (size_t f = 0; f < flows.size(); ++f)
        for (int32_t k = 0; k < FTableSize; ++k)
            testElevs[f][static_cast<size_t>(k)] = flows[f]->TestMin + flows[f]->TestRange / (FTableSize - 1) * k;
    const int64_t capacity = StoreCapacity();
    const auto addSegment = [&](const SegmentWork& w) {
        TFWFlow& F = *w.Flow;
        const TFlowCellSet& set = *w.Set;
        const auto r = static_cast<size_t>(w.Rn);
        const TFTable& TestElev = testElevs[w.FlowIndex];
        // The segment's sums gather in a table of this thread's own, copied
        // out at the end: the tables of neighbouring segments, which other
        // threads fill at the same time, share cache lines, and each cell
        // writes every entry. Every sum starts from the cleared table's 0.
        TFTable table = F.FTables[r];
        CompressedCell copy;
        // The cells lie all over the map: the records of a block of them are
        // found and fetched ahead, so that their reads overlap.
        constexpr uint32_t Ahead = 32;
        std::array<const CompressedCell*, Ahead> records{};
        const uint32_t segEnd = set.SegStart[r + 1];
        for (uint32_t j = set.SegStart[r]; j < segEnd; ++j) {
            const int64_t i = set.SegCells[j];
            const int32_t row = set.RowOf(i), col = set.ColOf(i);
            const uint32_t slot = (j - set.SegStart[r]) % Ahead;
            if (slot == 0) {
                for (uint32_t k = 0; k < Ahead && j + k < segEnd; ++k) {
                    const int64_t ik = set.SegCells[j + k];
                    // A tracked cell is read where it lies; any other (nullptr
                    // here) through RetA, which reports an entry it refuses.
                    const int32_t* const codes = StoreRowCodes(set.RowOf(ik));
                    const int32_t code = codes ? LoadStoreCode(codes[set.ColOf(ik)]) : -1;
                    records[k] = code >= 0 && code < capacity ? &StoredCell(code) : nullptr;
                    if (records[k]) __builtin_prefetch(records[k]);
                }
            }
            const CompressedCell* at = records[slot];
            if (!at) {
                RetA(row, col, copy);
                at = &copy;
            }
            const CompressedCell& cell = *at;
            if (CellDiked(cell)) continue;
            AddCellVolumes(table, TestElev, GetMinElev(cell), CellArea);
        }
        F.FTables[r] = table;
    };
    const auto levelOf = [&](int64_t done) {
        return static_cast<int>(Trunc(static_cast<double>(done) / static_cast<double>(work.size()) * 100));
    };
    const std::string caption = prog.ProgressLabel.Caption;
    if (CPUs < 2) {
        for (size_t w = 0; w < work.size(); ++w) {
            if (!prog.Update2Gages(levelOf(static_cast<int64_t>(w)), 0)) return false;
            addSegment(work[w]);
        }
    } else if (!work.empty()) {
        std::atomic<int64_t> next{0};
        const bool done = RunSharedBandPass(
            static_cast<int32_t>(std::min<size_t>(work.size(), INT32_MAX)), CPUs, caption,
            [&](int32_t, int32_t, TWorkerLink& worker) {
                TPacedProgress progress(worker, caption);
                for (int64_t w; (w = next.fetch_add(1)) < static_cast<int64_t>(work.size());) {
                    if (!progress.At(levelOf(w))) return false;
                    addSegment(work[static_cast<size_t>(w)]);
                }
                return true;
            });
        if (!done) return false;
    }

    // A flow none of whose cells lies beyond the first segment still needs
    // the subsite whose tides and sea level drive its salt wedge.
    std::vector<std::string> notes;
    for (size_t f = 0; f < flows.size(); ++f) {
        TFWFlow& F = *flows[f];
        if (F.OceanSubsite) continue;
        F.OceanSubsite = firstCellSubsite[f] ? firstCellSubsite[f] : &Site.GlobalSite;
        if (F.RetentionInitialized) continue;  // noted at its first computation
        if (firstCellSubsite[f])
            notes.push_back("Fresh-water flow \"" + F.Name +
                            "\": no cell of its extent lies beyond the first 0.1 km of its channel; its salt wedge "
                            "follows the tides of " + SubsiteName(Site, F.OceanSubsite) + ", that of its first cell.");
        else
            notes.push_back("Fresh-water flow \"" + F.Name +
                            "\": its extent holds no cell of the map, so it has no volume tables; its salt wedge "
                            "follows the tides of the global subsite.");
    }
    if (!notes.empty() && PlainRunRecord()) {
        notes.emplace_back("");
        AppendRunRecord(notes);
    }

    for (TFWFlow* FP : flows) {
        TFWFlow& F = *FP;
        const TSubSite& ocean = *F.OceanSubsite;
        const double flow = F.FlowByYear(Yr);
        if (F.RetentionInitialized) {
            // Water levels from the retention times: more river water raises
            // the surface, a higher sea raises the salt wedge.
            for (int32_t Rn = 0; Rn < static_cast<int32_t>(F.FTables.size()); ++Rn)
                for (int32_t i = 1; i <= NumTideLevels; ++i) {
                    const size_t t = SalIndex(i), r = static_cast<size_t>(Rn);
                    const double SalZ = F.SaltHeight(TideLevelElev(ocean, i), ocean.NewSL, Rn, Year);
                    const double VolFresh = std::max(0.0, flow * F.RetTime[t][r]);
                    const double VolSalt = F.VolumeByElev(SalZ, Rn);
                    F.XS_Salinity[t][r] = static_cast<float>(MixedSalinity(F, VolFresh, VolSalt));
                    F.WaterZ[t][r] = static_cast<float>(F.ElevByVolume(VolSalt + VolFresh, Rn));
                }
        } else {
            // The first computation fixes how long the river's water stays:
            // the fresh volume between the salt wedge and the tidal surface.
            for (int32_t Rn = 0; Rn <= F.MaxRn; ++Rn)
                for (int32_t i = 1; i <= NumTideLevels; ++i) {
                    const size_t t = SalIndex(i), r = static_cast<size_t>(Rn);
                    const double SalZ = F.SaltHeight(TideLevelElev(ocean, i), ocean.NewSL, Rn, Year);
                    if (F.SubsiteArr[r]) F.WaterZ[t][r] = static_cast<float>(TideLevelElev(*F.SubsiteArr[r], i));
                    const double VolSalt = F.VolumeByElev(SalZ, Rn);
                    // A salt wedge above the water surface leaves no fresh water.
                    const double VolFresh = std::max(0.0, F.VolumeByElev(F.WaterZ[t][r], Rn) - VolSalt);
                    F.RetTime[t][r] = flow == 0 ? 0.0f : static_cast<float>(std::max(0.0, VolFresh / flow));
                    F.XS_Salinity[t][r] = static_cast<float>(MixedSalinity(F, VolFresh, VolSalt));
                }
            F.RetentionInitialized = true;
        }
    }

    Smooth_XS_Salinity();
    return true;
}

void TQUELM_Simulation::Smooth_XS_Salinity()
{
    for (const auto& FP : FWFlows) {
        TFWFlow& F = *FP;
        if (F.ExtentOnly) continue;
        int32_t top = F.MaxRn;
        for (const auto& xs : F.XS_Salinity) top = std::min(top, static_cast<int32_t>(xs.size()) - 1);
        const auto smooth = [&](int32_t Rn, bool mean) {
            for (size_t t = 0; t < static_cast<size_t>(NumTideLevels); ++t) {
                std::vector<float>& xs = F.XS_Salinity[t];
                float& up = xs[static_cast<size_t>(Rn)];
                float& down = xs[static_cast<size_t>(Rn) + 1];
                if (!(up > down && up > 1e-10 && down > 1e-10)) continue;
                if (mean) up = down = static_cast<float>((static_cast<double>(up) + down) / 2);
                else up = down;
            }
        };
        for (int32_t pass = 0; pass < 3; ++pass)
            for (int32_t Rn = 0; Rn < top; ++Rn) smooth(Rn, true);
        for (int32_t Rn = top - 1; Rn >= 0; --Rn) smooth(Rn, false);
    }
}

void TQUELM_Simulation::ClearFlowGeometry()
{
    for (const auto& flow : FWFlows) {
        flow->Midpts.clear();
        flow->D2Origin.clear();
        for (auto& v : flow->RetTime) v.clear();
        for (auto& v : flow->WaterZ) v.clear();
        for (auto& v : flow->XS_Salinity) v.clear();
        flow->OriginLine.clear();
        flow->PlumeLine.clear();
        flow->RetentionInitialized = false;
    }
}

}  // namespace quelm

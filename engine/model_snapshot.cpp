/*
 * Turns model records into byte vectors by running their own store methods against a memory
 * stream, and reads one of these forms back. The writers share one helper that owns the stream and
 * its item scope, so each supplies just its writing step. LoadElevRanges mirrors ElevRangeBytes
 * and depends on the same order: the site first, then one fixed-size block per category.
 */
#include "engine/model_snapshot.h"

#include <array>

#include "core/categories.h"
#include "core/errors.h"
#include "core/fw_flow.h"
#include "core/item_stream.h"
#include "core/salinity_rules.h"
#include "core/stream.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// What Write puts into a binary item stream.
template <class WriteFn>
std::vector<uint8_t> BinaryForm(WriteFn Write)
{
    TMemoryStream stream;
    ItemStreamScope scope(stream);
    Write(stream);
    return stream.Bytes();
}

}  // namespace

std::vector<uint8_t> SimulationBytes(TQUELM_Simulation& Sim)
{
    return BinaryForm([&](TStream& s) { Sim.Save(&s); });
}

std::vector<uint8_t> SiteBytes(const TSite& Site)
{
    return BinaryForm([&](TStream& s) { Site.Store(&s); });
}

std::vector<uint8_t> FWFlowBytes(const std::vector<std::unique_ptr<TFWFlow>>& Flows, int32_t N)
{
    return BinaryForm([&](TStream& s) {
        // An N above the list's size writes the flows there are; zero or a negative N writes none.
        for (int32_t i = 0; i < N && static_cast<size_t>(i) < Flows.size(); ++i) Flows[static_cast<size_t>(i)]->Store(&s);
    });
}

std::vector<uint8_t> SalRuleBytes(const TSalinityRules& Rules)
{
    return BinaryForm([&](TStream& s) { Rules.Store(&s); });
}

std::vector<uint8_t> ElevRangeBytes(const TSite& Site, const TCategories& Cats)
{
    return BinaryForm([&](TStream& s) {
        Site.Store(&s);
        for (const TCategory& c : Cats.Cats) {
            const auto block = EncodeClassElev(c.ElevDat);
            s.Write(block.data(), ClassElevBytes);
        }
    });
}

void LoadElevRanges(TStream& TS, TSite& Site, TCategories& Cats)
{
    ItemStreamScope scope(TS);
    Site.Load(VersionNum, &TS);
    // Ranges are decoded aside, so a short snapshot throws with every ElevDat untouched; Site has
    // already been loaded in place by then. The number of blocks comes from Cats, not from the
    // stream, so Cats must hold as many categories as when the snapshot was written.
    std::vector<ClassElev> ranges;
    for (int32_t c = 0; c < Cats.NCats(); ++c) {
        std::array<uint8_t, ClassElevBytes> block{};
        if (TS.Read(block.data(), ClassElevBytes) != ClassElevBytes)
            throw QuelmError("The elevation ranges could not be put back: the snapshot ends at category " +
                             std::to_string(c + 1) + ".");
        ranges.push_back(DecodeClassElev(block.data()));
    }
    for (size_t c = 0; c < ranges.size(); ++c) Cats.Cats[c].ElevDat = ranges[c];
}

}  // namespace quelm

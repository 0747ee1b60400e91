#pragma once
// The binary form of model records as the editors' snapshots hold them, for
// telling whether an editor changed the model: an editor compares the form
// after OK with the one taken when it opened (or last saved), and marks the
// simulation changed only when they differ.
#include <cstdint>
#include <memory>
#include <vector>

namespace quelm {

class TCategories;
class TFWFlow;
class TQUELM_Simulation;
class TSalinityRules;
class TSite;
class TStream;

// The whole simulation as its binary file body holds it. Throws a QuelmError
// when it cannot be written (a string too long for the file).
std::vector<uint8_t> SimulationBytes(TQUELM_Simulation& Sim);
// The site with its subsites and output sites.
std::vector<uint8_t> SiteBytes(const TSite& Site);
// The first N flows of Flows, in order.
std::vector<uint8_t> FWFlowBytes(const std::vector<std::unique_ptr<TFWFlow>>& Flows, int32_t N);
// The salinity rule list: its count, then each rule.
std::vector<uint8_t> SalRuleBytes(const TSalinityRules& Rules);
// The site, then each category's elevation range as its raw 18-byte block,
// in index order: what the elevation analysis window edits.
std::vector<uint8_t> ElevRangeBytes(const TSite& Site, const TCategories& Cats);
// Reads what ElevRangeBytes wrote from the current position of TS back into
// Site (in place) and the categories' ranges. Throws a QuelmError on a
// snapshot that does not fit, before any range is changed.
void LoadElevRanges(TStream& TS, TSite& Site, TCategories& Cats);

}  // namespace quelm

/*
 * Answers questions about a cell from its slots, looking only at those wider than
 * CountingSlotWidth. The free functions take the category list as an argument, and the
 * TQUELM_Simulation members forward to them with the simulation's own Categories. Each question is
 * asked separately, so one cell can be both open water and dry land.
 */
#include "engine/cell_classes.h"

#include "engine/simulation.h"

namespace quelm {

namespace {

// True when some counting slot's category satisfies flag.
template <class Flag>
bool AnyCountingSlot(const TCategories& Cats, const CompressedCell& Cl, Flag flag)
{
    bool result = false;
    for (int32_t s = 0; s < NumCellSlots; ++s)
        if (Cl.Widths[s] > CountingSlotWidth && flag(Cats.GetCat(Cl.Cats[s]))) result = true;
    return result;
}

}  // namespace

bool ISOpenWater(const TCategories& Cats, const CompressedCell& Cl)
{
    return AnyCountingSlot(Cats, Cl, [](const TCategory& c) { return c.IsOpenWater; });
}

bool ISDryLand(const TCategories& Cats, const CompressedCell& Cl)
{
    return AnyCountingSlot(Cats, Cl, [](const TCategory& c) { return c.IsDryland; });
}

bool IsSalineWater(const TCategories& Cats, const CompressedCell& Cl)
{
    // The open-water slot and the tidal slot need not be the same one.
    if (!ISOpenWater(Cats, Cl)) return false;
    return AnyCountingSlot(Cats, Cl, [](const TCategory& c) { return c.IsTidal; });
}

bool WaveErosionCat(const TCategories& Cats, const CompressedCell& Cl, double& MinElev, double& MrshWid)
{
    // Both outputs are overwritten even when the result is false, and 999 then remains as MinElev.
    // Two eroding slots at 1.2 and 0.8 with counting widths 10 and 5 give 0.8 and 15.
    MinElev = 999;
    MrshWid = 0;
    bool result = false;
    for (int32_t s = 0; s < NumCellSlots; ++s) {
        if (!(Cl.Widths[s] > CountingSlotWidth) || !Cats.GetCat(Cl.Cats[s]).UseWaveErosion) continue;
        result = true;
        if (Cl.MinElevs[s] < MinElev) MinElev = Cl.MinElevs[s];
        MrshWid += Cl.Widths[s];
    }
    return result;
}

bool TQUELM_Simulation::ISOpenWater(const CompressedCell& Cl) const { return quelm::ISOpenWater(Categories, Cl); }
bool TQUELM_Simulation::ISDryLand(const CompressedCell& Cl) const { return quelm::ISDryLand(Categories, Cl); }
bool TQUELM_Simulation::IsSalineWater(const CompressedCell& Cl) const { return quelm::IsSalineWater(Categories, Cl); }
bool TQUELM_Simulation::WaveErosionCat(const CompressedCell& Cl, double& MinElev, double& MrshWid) const
{
    return quelm::WaveErosionCat(Categories, Cl, MinElev, MrshWid);
}

}  // namespace quelm

#include "engine/model_snapshot.h"

#include "core/item_stream.h"
#include "core/stream.h"
#include "engine/simulation.h"

namespace quelm {

std::vector<uint8_t> SimulationBytes(TQUELM_Simulation& Sim)
{
    TMemoryStream stream;
    ItemStreamScope scope(stream);
    Sim.Save(&stream);
    return stream.Bytes();
}

std::vector<uint8_t> SiteBytes(const TSite& Site)
{
    TMemoryStream stream;
    ItemStreamScope scope(stream);
    Site.Store(&stream);
    return stream.Bytes();
}

}  // namespace quelm

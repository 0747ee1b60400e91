// The binary simulation file (.QUELM6): every record's loader in binary form.
#include "engine/simulation.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    (void)quelm::TQUELM_Simulation::Load(quelm::fuzz::InputFile(Data, Size, ".QUELM6"));
    return 0;
}

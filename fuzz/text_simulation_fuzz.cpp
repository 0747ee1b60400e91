// The text parameter file (.txt): every record's loader in text form.
#include "engine/simulation.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    (void)quelm::TQUELM_Simulation::Load(quelm::fuzz::InputFile(Data, Size, ".txt"));
    return 0;
}

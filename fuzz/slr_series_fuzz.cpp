// Sea-level series files (.QUELMSLR).
#include "core/errors.h"
#include "core/slr_series_file.h"
#include "fuzz_input.h"

// Only QuelmError counts as an orderly rejection; another exception type would escape and stop the
// fuzzer as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    try {
        (void)quelm::LoadSLRSeriesFile(quelm::fuzz::InputFile(Data, Size, ".QUELMSLR"));
    } catch (const quelm::QuelmError&) {
    }
    return 0;
}

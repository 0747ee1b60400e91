// Category colour files (.QUELMCLR), read into the classic category set.
#include "core/categories.h"
#include "core/colour_file.h"
#include "core/errors.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    quelm::TCategories cats;
    cats.SetupQUELMDefault();
    try {
        quelm::LoadColourFile(quelm::fuzz::InputFile(Data, Size, ".QUELMCLR"), cats);
    } catch (const quelm::QuelmError&) {
    }
    return 0;
}

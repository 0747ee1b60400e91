// dBase tables (.dbf): the attribute tables of the infrastructure layers,
// read field by field, then given a step column as a run gives them one, and
// read again.
#include "core/errors.h"
#include "fuzz_input.h"
#include "platform/dbase/dbase_table.h"

namespace {

void ReadAll(const quelm::DbfTable& t)
{
    for (int r = 0; r < t.RecordCount(); ++r) {
        (void)t.IsDeleted(r);
        for (int f = 0; f < t.FieldCount(); ++f) {
            (void)t.ReadString(r, f);
            (void)t.IsNull(r, f);
            try {
                (void)t.ReadInteger(r, f);
            } catch (const quelm::QuelmError&) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::Quiet();
    const std::string fn = quelm::fuzz::InputFile(Data, Size, ".dbf");
    try {
        int live = 0;
        {
            const quelm::DbfTable t = quelm::DbfTable::Open(fn);
            ReadAll(t);
            live = t.LiveRecordCount();
        }
        const std::vector<std::string> names = {quelm::DbfFieldName("S1_2050_PA_ND", {})};
        quelm::AddNumericFields(fn, names, 3, live, [](int r, int) { return r % 256; });
        ReadAll(quelm::DbfTable::Open(fn));
    } catch (const quelm::QuelmError&) {
    }
    return 0;
}

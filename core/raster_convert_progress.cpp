// The raster conversions shown in the shared progress window. Kept apart from
// the conversions themselves so that they link without the window.
#include "core/progress.h"
#include "core/raster_convert.h"

namespace quelm {
namespace {

class ProgressWindowConversionProgress final : public ConversionProgress {
public:
    void Start(ConversionKind Kind) override
    {
        TProgress& window = ProgForm();
        if (Kind == ConversionKind::ToASCII) {
            window.Setup("Converting File to ASCII", "", "", "", true);
        } else {
            window.YearLabel.Visible = false;
            window.ProgressLabel.Caption = "Converting File to Binary";
            window.Show();
        }
    }
    bool Update(int Percent) override { return ProgForm().Update2Gages(Percent, 0); }
    void Finish() override { ProgForm().Cleanup(); }
};

}  // namespace

ConversionProgress& ProgressWindowConversion()
{
    static ProgressWindowConversionProgress progress;
    return progress;
}

}  // namespace quelm

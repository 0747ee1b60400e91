// What changes in the inputs as a run goes on: the dike and salinity rasters
// of the year that replace the cells' dike flags and first salinity, and the
// storm-surge rasters held for two sea levels per return interval, stepped
// up the series of rasters as the sea rises.
//
// Reads: the yearly rasters and the storm-surge rasters (with the datum
// raster when one is given), the global subsite's sea level. Writes: the
// cells' dike flags and first salinity, the flows' retention flag, the
// storm-surge state (UseSSRaster, SS_Raster_SLR, SSFilen, SS_SLR, SSRasters).
// Main thread only, between the parallel passes. Storm arrays are indexed by
// run cell, as the reading of the input rasters fills them.
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/input_names.h"
#include "engine/simulation.h"

namespace quelm {
namespace fs = std::filesystem;
namespace {

constexpr double MetresPerInch = 0.0254;
// Each raster of the series stands this many inches above the one before;
// one missing raster is stepped over.
constexpr int32_t InchesPerRaster = 6;

const char* const kConstantSalinityQuestion =
    "Warning! Are you sure you want to run this QUELM simulation with a constant salinity raster?";

// A storm raster's name: the prefix, the sea-level rise in inches (two digits
// or more), "_", the return interval ("010" or "100") and the extension.
struct StormName {
    std::string Prefix, Return, Ext;
    int32_t Inches = 0;
    std::string Name() const
    {
        std::string inches = std::to_string(Inches);
        if (inches.size() < 2) inches.insert(0, "0");
        return Prefix + inches + "_" + Return + Ext;
    }
};

// Splits name, a raster of the series whose base raster is StormFileN. The
// prefix is that of the base raster, so the rise is read whole, also beyond
// 99 inches. A name that does not fit is refused with a message naming it.
StormName ParseStormName(const std::string& name, const std::string& StormFileN)
{
    const auto stemOf = [](const std::string& n) { return n.substr(0, ExtensionStart(n)); };
    const std::string baseStem = stemOf(StormFileN), stem = stemOf(name);
    const auto refuse = [&] {
        return QuelmError("The storm surge raster \"" + name +
                          "\" is not named as its series is (a prefix, the rise in inches, \"_\" and "
                          "the return interval, as in surge06_010.asc).");
    };
    if (baseStem.size() < 6 || stem.size() < baseStem.size()) throw refuse();
    StormName s;
    s.Prefix = baseStem.substr(0, baseStem.size() - 6);
    s.Return = stem.substr(stem.size() - 3);
    s.Ext = name.substr(stem.size());
    const std::string digits = stem.substr(s.Prefix.size(), stem.size() - 4 - s.Prefix.size());
    if (stem.compare(0, s.Prefix.size(), s.Prefix) != 0 || digits.size() < 2 || digits.size() > 6) throw refuse();
    for (const char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) throw refuse();
    s.Inches = std::stoi(digits);
    return s;
}

}  // namespace

bool TQUELM_Simulation::CheckForAnnualMaps()
{
    const auto exists = [this](const std::string& name) {
        std::error_code ec;
        return fs::is_regular_file(ResolvePath(name), ec);
    };
    std::string yearDike, yearSal;
    if (IncludeDikes && !IsBlankName(DikFileN)) {
        const std::string name = YearlyRasterName(DikFileN, Year);
        if (exists(name)) yearDike = name;
    }
    if (!IsSpreadsheetName(SalFileN) && !IsBlankName(SalFileN)) {
        const std::string name = YearlyRasterName(SalFileN, Year);
        if (exists(name)) {
            yearSal = name;
        } else {
            // Asked at every step without a raster of its own; a run without a
            // person to answer goes on with the salinity it has.
            const MsgAnswer a =
                Messages().Ask(MsgKind::Warning, kConstantSalinityQuestion, MsgButtons::YesNo, MsgAnswer::Yes);
            if (a == MsgAnswer::No) ProgForm().SimHalted = true;
        }
    }
    if (!yearDike.empty() || !yearSal.empty()) {
        if (!MakeDataFile(false, yearDike, yearSal)) return false;
        // The salinity set-up of the flows follows the new salinities.
        if (!yearSal.empty())
            for (const auto& f : FWFlows) f->RetentionInitialized = false;
    }

    // Storm stepping: each return interval holds rasters for two sea levels,
    // and a slot below the rise takes the next raster up the series.
    const double rise = Site.GlobalSite.NewSL - Site.GlobalSite.T0SLR;
    if (!(rise > 0)) return true;
    const auto replace = [&](size_t ri, size_t slot) {
        StormName next = ParseStormName(SSFilen[ri], StormFileN);
        bool found = false;
        for (int32_t attempt = 0; attempt < 2 && !found; ++attempt) {
            next.Inches += InchesPerRaster;
            found = exists(next.Name());
        }
        if (!found) {
            // No raster above the base one: this interval keeps its base levels.
            if (slot == 1 && SS_SLR[ri][1] < 0) SS_Raster_SLR[ri] = false;
            return true;
        }
        SS_Raster_SLR[ri] = true;
        SSFilen[ri] = next.Name();
        if (!ReadStormSurge(static_cast<int32_t>(ri) + 1, static_cast<int32_t>(slot) + 1)) return false;
        SS_SLR[ri][slot] = next.Inches * MetresPerInch;
        return true;
    };
    for (size_t ri = 0; ri < 2; ++ri) {
        if (!UseSSRaster[ri] || !SS_Raster_SLR[ri]) continue;
        const size_t MinSL = SS_SLR[ri][1] > SS_SLR[ri][0] ? 0 : 1;
        const size_t MaxSL = 1 - MinSL;
        if (rise > SS_SLR[ri][MaxSL] && !replace(ri, MinSL)) return false;
        if (rise > SS_SLR[ri][MinSL] && !replace(ri, MaxSL)) return false;
    }
    return true;
}

bool TQUELM_Simulation::ReadStormSurge(int32_t RIi, int32_t SLRi)
{
    if (RIi < 1 || RIi > 2 || SLRi < 1 || SLRi > 2)
        throw RangeError("Range check error: storm raster " + std::to_string(RIi) + ", slot " + std::to_string(SLRi));
    const auto ri = static_cast<size_t>(RIi - 1);
    const std::string& name = SSFilen[ri];
    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Reading Storm File " + WithoutFolder(name);
    prog.HaltButtonVisible = true;
    prog.Show();

    std::unique_ptr<TQUELMInputFile> storm, vd;
    PrepareFileForReading(name, storm);
    // The base levels were brought to mean tide level with each read cell's
    // datum correction as it was read: the same corrections here.
    PrepareFileForReading(VDFileN, vd);

    const TSite& site = Site;
    const int32_t k = RescaleMap;
    const int64_t runCells = static_cast<int64_t>(site.RunRows) * site.RunCols;
    MapWord& levels = SSRasters[ri][static_cast<size_t>(SLRi - 1)];
    EnlargeCellArray(levels, runCells);
    std::fill_n(levels.begin(), runCells, uint16_t{0});
    for (int32_t ER = 0; ER < site.ReadRows; ++ER) {
        if (!prog.Update2Gages(static_cast<int>(static_cast<int64_t>(ER) * 100 / site.ReadRows), 0)) return false;
        const int32_t runRow = k == 1 ? ER : ScaledY(ER);
        for (int32_t EC = 0; EC < site.ReadCols; ++EC) {
            const int32_t runCol = k == 1 ? EC : EC / k;
            const double Storm_Num = GetNextNumber(*storm, name, ER, EC);
            double correction = k == 1 ? site.GetSubSite(EC, ER).NAVD88MTL_correction
                                       : site.GetSubSite(runCol, runRow).NAVD88MTL_correction;
            if (vd) {
                const double v = GetNextNumber(*vd, VDFileN, ER, EC);
                if (std::trunc(v) != -9999.0) correction = v;
            }
            // Within a coarsened cell the last read cell with a level wins, as
            // in the first reading.
            if (Storm_Num > -9.99)
                levels[static_cast<size_t>(CellIndex(runRow, runCol))] = FloatToWord(Storm_Num - correction);
        }
    }
    return true;
}

}  // namespace quelm

// GIS rasters of a run's years and single-raster exports.
#include "engine/gis_output.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/rounding.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/output_names.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

// How many cells ahead of the one whose value is made its record is fetched.
constexpr int32_t GISRecordsAhead = 32;

constexpr float NoDataOut = static_cast<float>(WRITE_NO_DATA);

// Salinities not yet computed are -999, other fields use -9999.
bool NeverComputed(float v) { return std::trunc(v) == -999 || std::trunc(v) == NO_DATA; }

// Replaces the temporary name in a writer's message by the name the user knows.
std::string WithFinalName(std::string message, const std::string& temp, const std::string& final)
{
    for (size_t at = message.find(temp); at != std::string::npos; at = message.find(temp, at + final.size()))
        message.replace(at, temp.size(), final);
    return message;
}

enum class ProgressAt { RowEnd, RowStart };

// Makes BackupName(FileN) hold what FileN holds now (nothing to do when FileN
// does not exist), without touching FileN: a second name for the same file
// where the file system allows it, else a copy.
bool KeepAsBackup(const std::string& FileN, std::error_code& ec)
{
    if (!fs::exists(FileN, ec)) return !ec;
    const std::string bak = BackupName(FileN);
    fs::remove(bak, ec);
    if (ec) return false;
    fs::create_hard_link(FileN, bak, ec);
    if (!ec) return true;
    ec.clear();
    return fs::copy_file(FileN, bak, ec) && !ec;
}

}  // namespace

std::string BackupName(const std::string& FileN) { return FileN + ".bak"; }

std::string GISFileName(const std::string& BaseName, GISKind Kind, bool ElevMTL, bool Binary)
{
    std::string suffix;
    switch (Kind) {
    case GISKind::Categories: break;
    case GISKind::Elevations: suffix = ElevMTL ? "_ELEVS_MTL" : "_ELEVS_NAVD88"; break;
    case GISKind::Salinity: suffix = "_SALINITY_30D_HIGH"; break;
    case GISKind::InundFreq: suffix = "_Inund_Freq"; break;
    }
    return BaseName + suffix + (Binary ? "_GIS.QUB" : "_GIS.ASC");
}

// ---------------------------------------------------------------------------

// Writes one raster over the run grid, value by value from ValueAt(row, col),
// under a temporary name of its own that becomes FileN when complete and on
// the disk. Written: FileN is the new raster; Stopped: the user halted
// (nothing changed on disk); Failed: the reason was shown (nothing changed on
// disk).
TQUELM_Simulation::RasterResult TQUELM_Simulation::WriteRunGridRaster(
    const std::string& FileN, const std::function<float(int32_t, int32_t)>& ValueAt, bool ProgressAtRowEnd,
    bool KeepBackup, const std::function<void(int32_t, float*)>& RowValues)
{
    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    TQUELMOutputFile out(cols, rows, Site.LLXCorner, Site.LLYCorner, Site.RunScale, FileN);
    out.ReplaceWhenClosed = true;
    std::string err;
    if (!out.WriteHeader(false, err)) {
        ShowMessage(err);
        return RasterResult::Failed;
    }
    try {
        // One row the way a value after value writing does it; false when the
        // user halted.
        const auto writeRow = [&](int32_t row) {
            if (!ProgressAtRowEnd && !ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * row / rows)), 0))
                return false;
            for (int32_t col = 0; col < cols; ++col) {
                const bool last = row == rows - 1 && col == cols - 1;
                out.WriteNextNumber(ValueAt(row, col), last);
                if (col == cols - 1 && ProgressAtRowEnd &&
                    !ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * (row + 1) / rows)), 0))
                    return false;
            }
            out.CR();
            return true;
        };
        // Blocks of rows whose values (and, in an ASCII grid, their text) the
        // threads make side by side, taking rows as they get free; this
        // thread writes them in row order, each block while the threads make
        // the next. A row whose values fail or are not finite is left to
        // writeRow, from which on every row is written as before, so that
        // the message and the halt are those of the value after value
        // writing.
        struct Block {
            int32_t First = 0, Rows = 0;
            std::vector<float> Values;
            std::vector<std::string> Texts;
            std::vector<uint8_t> Made;
        };
        const int32_t blockRows = std::clamp<int32_t>((int32_t{1} << 18) / std::max(cols, 1), 1, rows);
        std::array<Block, 2> blocks;
        for (Block& b : blocks) {
            b.Values.resize(static_cast<size_t>(blockRows) * static_cast<size_t>(cols));
            b.Texts.resize(static_cast<size_t>(blockRows));
            b.Made.resize(static_cast<size_t>(blockRows));
        }
        const auto makeRow = [&](Block& b, int32_t i) {
            const int32_t row = b.First + i;
            float* v = b.Values.data() + static_cast<size_t>(i) * static_cast<size_t>(cols);
            std::string& text = b.Texts[static_cast<size_t>(i)];
            b.Made[static_cast<size_t>(i)] = 0;
            text.clear();
            try {
                if (RowValues) RowValues(row, v);
                else
                    for (int32_t col = 0; col < cols; ++col) v[col] = ValueAt(row, col);
                if (out.IsText && TQUELMOutputFile::AppendValueTexts(text, v, cols) < cols) return;
            } catch (...) {
                return;
            }
            text.append("\r\n");
            b.Made[static_cast<size_t>(i)] = 1;
        };
        bool valueByValue = false;
        // False when the user halted.
        const auto writeBlock = [&](const Block& b) {
            for (int32_t i = 0; i < b.Rows; ++i) {
                const int32_t row = b.First + i;
                valueByValue = valueByValue || !b.Made[static_cast<size_t>(i)];
                if (valueByValue) {
                    if (writeRow(row)) continue;
                    return false;
                }
                if (!ProgressAtRowEnd && !ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * row / rows)), 0))
                    return false;
                if (out.IsText) {
                    out.WriteValueTexts(b.Texts[static_cast<size_t>(i)], cols);
                } else {
                    const float* v = b.Values.data() + static_cast<size_t>(i) * static_cast<size_t>(cols);
                    for (int32_t col = 0; col < cols; ++col)
                        out.WriteNextNumber(v[col], row == rows - 1 && col == cols - 1);
                }
                if (ProgressAtRowEnd && !ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * (row + 1) / rows)), 0))
                    return false;
                if (!out.IsText) out.CR();
            }
            return true;
        };
        const int32_t threads = CappedWorkerCount(CPUs);
        const int32_t blockCount = (rows + blockRows - 1) / blockRows;
        for (int32_t k = 0; k <= blockCount; ++k) {
            Block* const making = k < blockCount ? &blocks[static_cast<size_t>(k % 2)] : nullptr;
            const Block* const writing = k > 0 ? &blocks[static_cast<size_t>((k - 1) % 2)] : nullptr;
            if (making) {
                making->First = k * blockRows;
                making->Rows = std::min(blockRows, rows - making->First);
            }
            bool written = true;
            if (!making || valueByValue) {
                if (writing) written = writeBlock(*writing);
            } else {
                // The share of this thread (the first) writes the previous
                // block before it takes rows; only it shows progress.
                std::atomic<int32_t> next{0};
                ForEachShared(threads, threads, [&](int64_t t) {
                    if (t == 0 && writing && !(written = writeBlock(*writing))) return;
                    for (int32_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < making->Rows;)
                        makeRow(*making, i);
                });
            }
            if (!written) {
                out.Discard();
                return RasterResult::Stopped;
            }
        }
        // The previous raster is kept under a second name before the new one
        // takes its place, so the input stays whole under one name or the other.
        std::error_code ec;
        if (KeepBackup && !KeepAsBackup(FileN, ec)) {
            out.Discard();
            ShowError("Error writing " + FileN + ": the previous file could not be kept as " + BackupName(FileN) +
                      " (" + ec.message() + "). The file was left as it was.");
            return RasterResult::Failed;
        }
        out.Close();
    } catch (const std::exception& e) {
        // Whatever went wrong, the partial file must not outlive the call.
        const std::string temp = out.TemporaryFileN();
        out.Discard();
        ShowError(temp.empty() ? std::string(e.what()) : WithFinalName(e.what(), temp, FileN));
        return RasterResult::Failed;
    }
    return RasterResult::Written;
}

float TQUELM_Simulation::CategoryGISValue(const CompressedCell& Cell) const
{
    const int32_t cat = GetCellCat(Cell);
    if (cat >= Categories.NCats()) return NoDataOut;
    return static_cast<float>(Categories.GetCat(cat).GISNumber);  // blank (-99) for a cell without category
}

float TQUELM_Simulation::NAVD88Correction(int32_t Row, int32_t Col, CompressedCell& Cell) const
{
    if (!NeverComputed(Cell.MTLminusNAVD)) return Cell.MTLminusNAVD;
    // An untracked cell reads as a template without a correction. Without a
    // datum raster every cell of a subsite has the subsite's; with one, the
    // value of an untracked cell was not kept.
    if (!IsBlankName(VDFileN)) return std::nanf("");
    return static_cast<float>(Site.GetSubSite(Col, Row, Cell).NAVD88MTL_correction);
}

float TQUELM_Simulation::GISValue(GISKind Kind, int32_t Row, int32_t Col)
{
    if (!In_Area_to_Save(Col, Row, !SaveROSArea)) return NoDataOut;
    if (Kind == GISKind::InundFreq) {
        if (Inund_Arr.empty()) return NoDataOut;
        return static_cast<float>(TranslateInundNum(Inund_Arr[CellIndex(Inund_Arr, Row, Col, "Inund_Arr")]));
    }
    return StoredGISValue(Kind, Row, Col, RetA(Row, Col));
}

float TQUELM_Simulation::StoredGISValue(GISKind Kind, int32_t Row, int32_t Col, const CompressedCell& Cell) const
{
    switch (Kind) {
    case GISKind::Categories: return CategoryGISValue(Cell);
    case GISKind::Elevations: {
        const double minElev = GetMinElev(Cell);
        if (minElev == 999) return NoDataOut;
        double elev = minElev + Site.RunScale * 0.5 * Cell.TanSlope;
        if (!SaveElevGISMTL) {
            // The subsite lookup notes the subsite in the cell it is given:
            // a copy, as RetA gives, leaves the store as it is.
            CompressedCell cell = Cell;
            const float datum = NAVD88Correction(Row, Col, cell);
            if (std::isnan(datum)) return NoDataOut;
            elev += datum + Site.GetSubSite(Col, Row, cell).NewSL;
        }
        return static_cast<float>(elev);
    }
    case GISKind::Salinity: {
        const float sal = Cell.Sal[SalIndex(TideSaltBoundary)];
        return NeverComputed(sal) ? NoDataOut : sal;
    }
    case GISKind::InundFreq: break;
    }
    return NoDataOut;
}

void TQUELM_Simulation::GISRowValues(GISKind Kind, int32_t Row, float* Values)
{
    const int32_t cols = Site.RunCols;
    if (Kind == GISKind::InundFreq) {
        for (int32_t col = 0; col < cols; ++col) Values[col] = GISValue(Kind, Row, col);
        return;
    }
    thread_local std::vector<const CompressedCell*> stored;
    StoredCells(Row, stored);
    for (int32_t col = 0; col < cols; ++col) {
        // The record of a cell a little further on is asked of the memory
        // now: a value takes too little work for the records to arrive in
        // time by themselves.
        if (col + GISRecordsAhead < cols)
            if (const CompressedCell* ahead = stored[static_cast<size_t>(col + GISRecordsAhead)]) {
                const auto* bytes = reinterpret_cast<const char*>(ahead);
                __builtin_prefetch(bytes);
                __builtin_prefetch(bytes + offsetof(CompressedCell, SalHeightMLLW) - 1);
            }
        const CompressedCell* cell = stored[static_cast<size_t>(col)];
        if (!In_Area_to_Save(col, Row, !SaveROSArea)) Values[col] = NoDataOut;
        else if (cell) Values[col] = StoredGISValue(Kind, Row, col, *cell);
        else Values[col] = GISValue(Kind, Row, col);  // RetA reports what StoredCells could not give
    }
}

bool TQUELM_Simulation::Save_GIS_Files()
{
    const std::string base = MakeFileName();
    const bool plainRun = PlainRunRecord();
    for (const GISKind kind : {GISKind::Categories, GISKind::Elevations, GISKind::Salinity, GISKind::InundFreq}) {
        if (kind == GISKind::Elevations && !SaveElevsGIS) continue;
        if (kind == GISKind::Salinity && !SaveSalinityGIS) continue;
        if (kind == GISKind::InundFreq && !SaveInundGIS) continue;
        const std::string fileN = GISFileName(base, kind, SaveElevGISMTL, SaveBinaryGIS);

        ProgForm().ProgressLabel.Caption = "Writing GIS Output :";
        ProgForm().HaltButtonVisible = true;
        ProgForm().Show();
        const RasterResult r = WriteRunGridRaster(
            fileN, [&](int32_t row, int32_t col) { return GISValue(kind, row, col); }, true, false,
            [&](int32_t row, float* values) { GISRowValues(kind, row, values); });
        if (r != RasterResult::Written) return false;
        if (plainRun) AppendFileInfo("Spatial Data Written", fileN);
    }
    return true;
}

float TQUELM_Simulation::ExportValue(int32_t Kind, int32_t Row, int32_t Col)
{
    switch (Kind) {
    case RasterTideRange: return static_cast<float>(Site.GetSubSite(Col, Row).GTideRange);
    case RasterInundFreq:
        if (Inund_Arr.empty()) return NoDataOut;
        return static_cast<float>(TranslateInundNum(Inund_Arr[CellIndex(Inund_Arr, Row, Col, "Inund_Arr")]));
    default: break;
    }
    const CompressedCell cell = RetA(Row, Col);
    switch (Kind) {
    case RasterDikes: {
        if (CellWidth(cell, NoCategory) > 0) return NoDataOut;
        if (ClassicDike) return cell.ProtDikes ? 1.0f : 0.0f;
        if (!cell.ProtDikes) return 0;
        if (!cell.ElevDikes) return -5.0f;
        // The raster holds the crest in the datum it was read in: the reading
        // took the datum correction off, the writing puts it back, so that
        // the crests survive any number of edits.
        CompressedCell c = cell;
        float datum = NAVD88Correction(Row, Col, c);
        if (std::isnan(datum)) datum = static_cast<float>(Site.GetSubSite(Col, Row, c).NAVD88MTL_correction);
        return static_cast<float>(GetMinElev(cell) + static_cast<double>(datum));
    }
    case RasterCategories: {
        const int32_t cat = GetCellCat(cell);
        if (cat < 0 || cat >= Categories.NCats()) return NoDataOut;
        return static_cast<float>(Categories.GetCat(cat).GISNumber);
    }
    case RasterElevations: {
        const double minElev = GetMinElev(cell);
        if (minElev > 998) return NoDataOut;
        return static_cast<float>(minElev + Site.RunScale * 0.5 * cell.TanSlope);
    }
    case RasterD2MLLW: return NeverComputed(cell.D2MLLW) ? NoDataOut : cell.D2MLLW;
    case RasterD2MHHW: return NeverComputed(cell.D2MHHW) ? NoDataOut : cell.D2MHHW;
    default: break;
    }
    throw RangeError("There is no raster kind " + std::to_string(Kind) + " to save.");
}

bool TQUELM_Simulation::SaveRaster(const std::string& FileN, int32_t rasterType)
{
    return SaveRasterFile(FileN, rasterType, false);
}

bool TQUELM_Simulation::SaveEditedRaster(const std::string& FileN, int32_t rasterType)
{
    return SaveRasterFile(FileN, rasterType, true);
}

bool TQUELM_Simulation::SaveRasterFile(const std::string& FileN, int32_t rasterType, bool KeepBackup)
{
    if (rasterType < RasterDikes || rasterType > RasterD2MHHW)
        throw RangeError("There is no raster kind " + std::to_string(rasterType) + " to save.");
    std::string name = FileN;
    if (name.empty()) {
        RasterSaveDialog dialog;
        dialog.Folder = BaseFolder();
        dialog.Title = "Select File to Save Raster Output";
        std::optional<std::string> chosen;
        if (const auto& chooser = CurrentRasterFileNameChooser()) chosen = chooser(dialog);
        if (!chosen || chosen->empty()) {
            ShowError("File Not Saved.");
            return false;
        }
        name = *chosen;
    }
    name = ResolvePath(name);
    std::error_code ec;
    if (!KeepBackup && fs::exists(name, ec))
        Messages().Show(MsgKind::Warning, "Please Backup Original File Before Continuing");

    ProgForm().ProgressLabel.Caption = "Saving Raster File";
    ProgForm().HaltButtonVisible = true;
    ProgForm().Show();
    const RasterResult r = WriteRunGridRaster(
        name, [&](int32_t row, int32_t col) { return ExportValue(rasterType, row, col); }, false, KeepBackup);
    ProgForm().Cleanup();
    return r == RasterResult::Written;
}

}  // namespace quelm

// GIS rasters of a run's years and single-raster exports.
#include "engine/gis_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/raster_files.h"
#include "core/replace_file.h"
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

// The commit of a raster that is whole and closed under its temporary name,
// run on a thread of its own (its flush waits for the disk, not for the
// cells) while the next raster of the year is made. Settle, on the calling
// thread, waits for it and then shows its failure or runs what was to follow
// it, so that messages and run-record lines come in the order of a writing
// that commits each raster before it makes the next.
class TRasterCommit {
public:
    TRasterCommit() = default;
    TRasterCommit(const TRasterCommit&) = delete;
    TRasterCommit& operator=(const TRasterCommit&) = delete;
    ~TRasterCommit()
    {
        if (worker_.joinable()) worker_.join();
    }

    void Start(std::string TempN, std::string FileN)
    {
        worker_ = std::thread([this, temp = std::move(TempN), final = std::move(FileN)] {
            try {
                CommitTemporary(temp, final);
            } catch (...) {
                failure_ = std::current_exception();
            }
        });
    }
    // What runs on the calling thread once the commit has succeeded.
    void Then(std::function<void()> Next) { then_ = std::move(Next); }
    // True when nothing is pending or the commit succeeded; false when it
    // failed, its reason shown as the raster's own writing shows it.
    bool Settle()
    {
        if (!worker_.joinable()) return true;
        worker_.join();
        const std::function<void()> next = std::exchange(then_, nullptr);
        if (const std::exception_ptr failure = std::exchange(failure_, nullptr)) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
            return false;
        }
        if (next) next();
        return true;
    }

private:
    std::thread worker_;
    std::exception_ptr failure_;
    std::function<void()> then_;
};

// Writes one raster over the run grid, value by value from ValueAt(row, col),
// under a temporary name of its own that becomes FileN when complete and on
// the disk. Written: FileN is the new raster; Stopped: the user halted
// (nothing changed on disk); Failed: the reason was shown (nothing changed on
// disk). With Commit, the raster is handed to it once whole (Written: FileN
// is the new raster once Commit settles), and the raster Commit holds from
// before is settled before this one shows anything or is handed over; when
// that one failed, this one is dropped without a word, as if never begun.
TQUELM_Simulation::RasterResult TQUELM_Simulation::WriteRunGridRaster(
    const std::string& FileN, const std::function<float(int32_t, int32_t)>& ValueAt, bool ProgressAtRowEnd,
    bool KeepBackup, const std::function<void(int32_t, float*)>& RowValues, TRasterCommit* Commit)
{
    const auto settled = [Commit] { return !Commit || Commit->Settle(); };
    const int32_t rows = Site.RunRows, cols = Site.RunCols;
    TQUELMOutputFile out(cols, rows, Site.LLXCorner, Site.LLYCorner, Site.RunScale, FileN);
    out.ReplaceWhenClosed = true;
    std::string err;
    if (!out.WriteHeader(false, err)) {
        if (settled()) ShowMessage(err);
        return RasterResult::Failed;
    }
    try {
        const auto progress = [&](int32_t done) {
            return ProgForm().Update2Gages(static_cast<int>(Trunc(100.0 * done / rows)), 0);
        };
        // One row the way a value after value writing does it; false when the
        // user halted.
        const auto writeRow = [&](int32_t row) {
            if (!ProgressAtRowEnd && !progress(row)) return false;
            for (int32_t col = 0; col < cols; ++col) {
                const bool last = row == rows - 1 && col == cols - 1;
                out.WriteNextNumber(ValueAt(row, col), last);
                if (col == cols - 1 && ProgressAtRowEnd && !progress(row + 1)) return false;
            }
            out.CR();
            return true;
        };
        // The threads make the values (and, in an ASCII grid, the text) of
        // rows taken in order as they get free, each into a slot of a ring;
        // this thread writes the rows in row order as they are made, and
        // makes rows itself while the next to write is still being made. Once
        // a row is written its slot is free for the row a ring further on,
        // and for no other. A row whose values fail or are not finite ends
        // the making: from it on every row is left to writeRow, so that the
        // message and the halt are those of the value after value writing.
        struct Slot {
            std::vector<float> Values;
            std::string Text;
            uint8_t Made = 0;
            // 2 r while free for row r, 2 r + 1 once row r is made into it,
            // Ended once the writing takes no more rows.
            std::atomic<int64_t> State{0};
        };
        constexpr int64_t Ended = -1;
        const auto freeFor = [](int32_t row) { return 2 * int64_t{row}; };
        const auto madeOf = [](int32_t row) { return 2 * int64_t{row} + 1; };
        const int32_t ringRows = std::clamp<int32_t>((int32_t{1} << 19) / std::max(cols, 1), 1, rows);
        std::vector<Slot> ring(static_cast<size_t>(ringRows));
        for (int32_t i = 0; i < ringRows; ++i) {
            ring[static_cast<size_t>(i)].Values.resize(static_cast<size_t>(cols));
            ring[static_cast<size_t>(i)].State.store(freeFor(i), std::memory_order_relaxed);
        }
        const auto slotOf = [&](int32_t row) -> Slot& { return ring[static_cast<size_t>(row % ringRows)]; };
        const auto makeRow = [&](int32_t row) {
            Slot& slot = slotOf(row);
            float* v = slot.Values.data();
            slot.Made = 0;
            slot.Text.clear();
            try {
                if (RowValues) RowValues(row, v);
                else
                    for (int32_t col = 0; col < cols; ++col) v[col] = ValueAt(row, col);
                if (!out.IsText || TQUELMOutputFile::AppendValueTexts(slot.Text, v, cols) == cols) {
                    slot.Text.append("\r\n");
                    slot.Made = 1;
                }
            } catch (...) {
            }
            // A slot the writing has ended stays ended, so that no thread
            // waits for it to be written.
            int64_t free = freeFor(row);
            if (slot.State.compare_exchange_strong(free, madeOf(row), std::memory_order_release,
                                                   std::memory_order_relaxed))
                slot.State.notify_all();
        };
        // False when the user halted.
        const auto writeMadeRow = [&](int32_t row) {
            const Slot& slot = slotOf(row);
            if (!ProgressAtRowEnd && !progress(row)) return false;
            if (out.IsText) {
                out.WriteValueTexts(slot.Text, cols);
            } else {
                for (int32_t col = 0; col < cols; ++col)
                    out.WriteNextNumber(slot.Values[static_cast<size_t>(col)], row == rows - 1 && col == cols - 1);
            }
            if (ProgressAtRowEnd && !progress(row + 1)) return false;
            if (!out.IsText) out.CR();
            return true;
        };
        std::atomic<int32_t> nextToMake{0};
        int32_t nextToWrite = 0;  // the first row not written by a made slot
        bool halted = false;
        const auto writeRows = [&] {
            while (nextToWrite < rows) {
                Slot& slot = slotOf(nextToWrite);
                const int64_t state = slot.State.load(std::memory_order_acquire);
                if (state == madeOf(nextToWrite)) {
                    if (!slot.Made) return;
                    if (!writeMadeRow(nextToWrite)) {
                        halted = true;
                        return;
                    }
                    slot.State.store(freeFor(nextToWrite + ringRows), std::memory_order_release);
                    slot.State.notify_all();
                    ++nextToWrite;
                    continue;
                }
                // Rather than wait, make the next row to take, when its slot
                // is free; a row is taken only with its slot free, or this
                // thread could wait on itself.
                int32_t next = nextToMake.load(std::memory_order_relaxed);
                if (next < rows && slotOf(next).State.load(std::memory_order_acquire) == freeFor(next) &&
                    nextToMake.compare_exchange_strong(next, next + 1, std::memory_order_relaxed)) {
                    makeRow(next);
                    continue;
                }
                slot.State.wait(state, std::memory_order_acquire);
            }
        };
        const int32_t threads = std::min(CappedWorkerCount(CPUs), rows);
        ForEachShared(threads, threads, [&](int64_t t) {
            if (t == 0) {
                // However the writing ends, no thread waits for a slot any more.
                struct EndMaking {
                    std::vector<Slot>& Ring;
                    ~EndMaking()
                    {
                        for (Slot& slot : Ring) {
                            slot.State.store(Ended, std::memory_order_release);
                            slot.State.notify_all();
                        }
                    }
                } endMaking{ring};
                writeRows();
                return;
            }
            for (int32_t row; (row = nextToMake.fetch_add(1, std::memory_order_relaxed)) < rows;) {
                Slot& slot = slotOf(row);
                for (int64_t state; (state = slot.State.load(std::memory_order_acquire)) != freeFor(row);) {
                    if (state == Ended) return;
                    slot.State.wait(state, std::memory_order_acquire);
                }
                makeRow(row);
            }
        });
        for (int32_t row = nextToWrite; !halted && row < rows; ++row) halted = !writeRow(row);
        if (halted) {
            out.Discard();
            return settled() ? RasterResult::Stopped : RasterResult::Failed;
        }
        if (!settled()) {
            out.Discard();
            return RasterResult::Failed;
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
        if (Commit) Commit->Start(out.CloseUncommitted(), FileN);
        else out.Close();
    } catch (const std::exception& e) {
        // Whatever went wrong, the partial file must not outlive the call.
        const std::string temp = out.TemporaryFileN();
        out.Discard();
        if (settled()) ShowError(temp.empty() ? std::string(e.what()) : WithFinalName(e.what(), temp, FileN));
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
    // Each raster's flush to the disk runs while the next one is made.
    TRasterCommit commit;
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
            [&](int32_t row, float* values) { GISRowValues(kind, row, values); }, &commit);
        if (r != RasterResult::Written) return false;
        if (plainRun) commit.Then([this, fileN] { AppendFileInfo("Spatial Data Written", fileN); });
    }
    return commit.Settle();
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

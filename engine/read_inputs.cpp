// The reading of the input rasters into cells: the one pass that turns the
// simulation's rasters into the cell store.
//
// Reads: every input raster of the read grid, in step and in row-major order,
// each streamed once; the site, its subsites, the categories, the options.
// Writes: the index map and the tracked cells (storing pass), the template
// cells, the per-cell side arrays (raster output sites, encoded elevations,
// fetch words, storm-surge levels, water flags), the raster-output-site bounds
// and the datum range; NumMMEntries. The counting pass writes no cell; a
// yearly pass changes only the dike flags or the first salinity of the cells.
// Main thread only: the store grows here, by whole blocks, whenever the map
// holds more cells to track than were counted (or when no count is stored,
// so that the rasters are parsed once).
// Assumes: ScaleCalcs has derived the run grid from the read grid.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "engine/cell_array_pages.h"
#include "engine/input_names.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

const char* const kMapMemoryError = "Error creating map in memory, map exceeds size of memory in system.";

// Degrees to radians as the slope raster needs them.
constexpr double kDegToRad = 0.017453292519943295;

// The engine's no-data test: the integer part of the value is -9999 (the
// same test as trunc(v) == -9999, without a call a value).
bool IsNoData(double v) { return v > -10000.0 && v <= -9999.0; }

std::string CellText(int32_t ER, int32_t EC)
{
    return "row " + std::to_string(static_cast<int64_t>(ER) + 1) + ", column " +
           std::to_string(static_cast<int64_t>(EC) + 1);
}

// A raster of the pass: its stored name and its reader while it is open, and
// the values of the rows being read, parsed ahead of the cells that use them:
// two blocks of rows, the one the cells read and the one parsed next.
struct Raster {
    std::string Name;
    std::unique_ptr<TQUELMInputFile> File;
    std::array<std::vector<float>, 2> Values{};
    // Per block, the index in Values of the first value that could not be
    // read, and why (thrown when the cells reach it); -1 when every value
    // was read.
    std::array<int64_t, 2> FailAt{-1, -1};
    std::array<std::exception_ptr, 2> Failure{};
    explicit operator bool() const { return File != nullptr; }
};

// How many values of each raster are parsed ahead at most: a few megabytes a
// raster, enough that the rasters' threads do long runs of work.
constexpr int64_t kParsedAhead = int64_t{1} << 18;
// The least text read ahead for a raster's block, and the least piece of it
// a thread parses: smaller pieces cost more in their hand-out than they save.
constexpr int64_t kLeastTextAhead = int64_t{1} << 16;
constexpr int64_t kLeastPieceBytes = int64_t{1} << 14;

// The rows of every open raster, parsed ahead of the cells in blocks. On one
// thread each raster's block is parsed whole, a raster after another. On more,
// the text of an ASCII grid's block is read ahead, cut at blanks into pieces
// that the threads parse side by side into their own buffers, and joined in
// order; a binary raster's block stays one item. The items of a block go out
// in order to the threads as they get free: the whole rasters (the costliest
// first, by the time each took in the block before), then the rasters' reads,
// their pieces, and the joins, each of which waits only for items before it,
// so that every thread is at work while a raster's text is read. The next
// block can be parsed while the cells of the block at hand are built, in the
// same fork and join (Alongside). A value that cannot be read is kept as its
// error and thrown when the cells reach it, so a bad raster is reported at the
// same cell, with the same message, as by a reading that parses value by
// value; an error of the file itself is thrown, when the cells come to its
// block, for the first raster, in the cells' order, that met one.
class ParsedAhead {
public:
    ParsedAhead(std::vector<Raster*> Open, int32_t Rows, int32_t Cols, int32_t Threads)
        : open_(std::move(Open)), rows_(Rows), cols_(Cols), threads_(Threads),
          rowsPer_(static_cast<int32_t>(std::clamp<int64_t>(kParsedAhead / std::max(Cols, 1), 1, std::max(Rows, 1)))),
          seconds_(open_.size(), 0.0), order_(open_.size()), failures_(open_.size())
    {
        // Pieces enough that the rasters' parses keep twice the threads busy.
        const auto rasters = static_cast<int32_t>(std::max<size_t>(open_.size(), 1));
        const int32_t pieces = Threads > 1 ? std::min(Threads, (2 * Threads + rasters - 1) / rasters) : 1;
        for (Raster* r : open_) {
            for (std::vector<float>& v : r->Values) v.resize(static_cast<size_t>(rowsPer_) * static_cast<size_t>(cols_));
            auto split = std::make_unique<Split>();
            split->Pieces = r->File->IsText && pieces > 1 ? pieces : 0;
            split_.push_back(std::move(split));
        }
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    }

    // Makes the values of read row ER at hand (ER from 0 upwards).
    void Row(int32_t ER)
    {
        if (ER < end_) return;
        const int32_t block = ER / rowsPer_;
        if (block != ahead_) {
            Prepare(block);
            const auto items = static_cast<int64_t>(plan_.size());
            ForEachTaken(items, std::min<int64_t>(threads_, items), [this](int64_t i) { RunItem(i); });
        }
        ahead_ = -1;
        cur_ = block & 1;
        start_ = block * rowsPer_;
        end_ = static_cast<int32_t>(std::min<int64_t>(rows_, int64_t{start_} + rowsPer_));
        for (std::exception_ptr& f : failures_)
            if (f) std::rethrow_exception(std::exchange(f, nullptr));
    }

    // Body(i) for i in 0..Items-1, taken in order by the threads (as
    // ForEachTaken), with the parse of the block after the one at hand taken
    // first: the rasters' parses are long, and the short items of Body fill
    // the threads around them. Body reads only the block at hand; the next
    // one's errors wait for Row to reach it.
    void Alongside(int64_t Items, const std::function<void(int64_t)>& Body)
    {
        const int32_t block = start_ / rowsPer_ + 1;
        if (end_ >= rows_ || open_.empty()) {
            ForEachTaken(Items, threads_, Body);
            return;
        }
        Prepare(block);
        const auto parses = static_cast<int64_t>(plan_.size());
        ForEachTaken(parses + Items, threads_, [&](int64_t i) {
            if (i < parses) RunItem(i);
            else Body(i - parses);
        });
        ahead_ = block;
    }

    // How many rows are parsed at a time (blocks start at multiples of it).
    int32_t RowsAtHand() const { return rowsPer_; }
    // The buffer of the rows at hand (0 or 1).
    int AtHand() const { return cur_; }

    // Work that needs only raster R's values of a block, done by the thread
    // that parsed them as soon as they are: Work(Block, Buf, Values), Buf the
    // block's buffer, which holds it until the block after next is parsed.
    // Set before the first Row; never throws.
    void AfterParsing(const Raster& R, std::function<void(int32_t Block, int Buf, const float* Values)> Work)
    {
        afterRaster_ = static_cast<size_t>(std::find(open_.begin(), open_.end(), &R) - open_.begin());
        after_ = std::move(Work);
    }

    // The value of raster r at read row ER (at hand), column EC.
    double Value(const Raster& r, int32_t ER, int32_t EC) const
    {
        const int64_t i = int64_t{ER - start_} * cols_ + EC;
        if (i == r.FailAt[static_cast<size_t>(cur_)]) std::rethrow_exception(r.Failure[static_cast<size_t>(cur_)]);
        return r.Values[static_cast<size_t>(cur_)][static_cast<size_t>(i)];
    }

private:
    // What a raster whose text is parsed in pieces keeps between its items.
    struct Split {
        int32_t Pieces = 0;             // the pieces asked for; 0: parsed whole
        int32_t Read = 0;               // the pieces its text gave
        double BytesPerValue = 8;       // of its text so far
        std::atomic<int32_t> Stage{0};  // 1 once read; 2 + pieces parsed after
        std::vector<std::exception_ptr> PieceFailure;
    };
    enum class Kind { Whole, Read, Piece, Join };
    struct Item {
        Kind What;
        size_t Raster;
        int32_t Piece = 0;
    };

    // The items of block Block: longest first, so that no thread starts a
    // long raster when the others are nearly done. The order decides only who
    // parses what, never a value.
    void Prepare(int32_t Block)
    {
        std::stable_sort(order_.begin(), order_.end(),
                         [this](size_t a, size_t b) { return seconds_[a] > seconds_[b]; });
        block_ = Block;
        plan_.clear();
        for (const size_t i : order_)
            if (split_[i]->Pieces == 0) plan_.push_back({Kind::Whole, i});
        for (const size_t i : order_)
            if (split_[i]->Pieces > 0) {
                plan_.push_back({Kind::Read, i});
                split_[i]->Stage.store(0);
            }
        for (const size_t i : order_)
            for (int32_t j = 0; j < split_[i]->Pieces; ++j) plan_.push_back({Kind::Piece, i, j});
        for (const size_t i : order_)
            if (split_[i]->Pieces > 0) plan_.push_back({Kind::Join, i});
    }

    // Waits until raster i's items have reached stage Stage (the items it
    // waits for went out before it, to threads that are running them).
    static void AwaitStage(std::atomic<int32_t>& At, int32_t Stage)
    {
        for (int32_t now = At.load(std::memory_order_acquire); now < Stage; now = At.load(std::memory_order_acquire))
            At.wait(now, std::memory_order_acquire);
    }
    static void Advance(std::atomic<int32_t>& At)
    {
        At.fetch_add(1, std::memory_order_acq_rel);
        At.notify_all();
    }

    // The values of block_ this item gives; never throws (a failure is kept).
    void RunItem(int64_t At)
    {
        const Item& item = plan_[static_cast<size_t>(At)];
        const size_t i = item.Raster;
        Raster& r = *open_[i];
        Split& split = *split_[i];
        switch (item.What) {
        case Kind::Whole: ParseOne(i, block_); break;
        case Kind::Read: {
            split.Read = 0;
            split.PieceFailure.assign(static_cast<size_t>(split.Pieces), nullptr);
            try {
                // The text the block's values need, less the values pending,
                // as long as the values so far ran.
                const int64_t wanted = std::max<int64_t>(BlockValues(block_) - r.File->PendingCount(), 0);
                const int64_t bytes = std::max<int64_t>(
                    static_cast<int64_t>(static_cast<double>(wanted) * split.BytesPerValue * 1.02) + 4096,
                    kLeastTextAhead);
                split.Read = r.File->ReadTextParts(
                    bytes, static_cast<int32_t>(std::clamp<int64_t>(bytes / kLeastPieceBytes, 1, split.Pieces)));
            } catch (...) {
                failures_[i] = std::current_exception();
            }
            Advance(split.Stage);
            break;
        }
        case Kind::Piece:
            AwaitStage(split.Stage, 1);
            if (item.Piece < split.Read) {
                try {
                    r.File->ParseTextPart(item.Piece);
                } catch (...) {
                    split.PieceFailure[static_cast<size_t>(item.Piece)] = std::current_exception();
                }
            }
            Advance(split.Stage);
            break;
        case Kind::Join: {
            AwaitStage(split.Stage, 1 + split.Pieces);
            if (failures_[i]) break;
            for (std::exception_ptr& f : split.PieceFailure)
                if (f && !failures_[i]) failures_[i] = f;
            if (failures_[i]) break;
            try {
                const int64_t before = r.File->PendingCount();
                const int64_t text = r.File->TextPartsBytes();
                r.File->JoinTextParts();
                if (const int64_t gained = r.File->PendingCount() - before; gained > 0 && text > 0)
                    split.BytesPerValue = static_cast<double>(text) / static_cast<double>(gained);
            } catch (...) {
                failures_[i] = std::current_exception();
                break;
            }
            ParseOne(i, block_);
            break;
        }
        }
    }

    // The values of block Block of each raster.
    int64_t BlockValues(int32_t Block) const
    {
        const int32_t start = Block * rowsPer_;
        return static_cast<int64_t>(std::min<int64_t>(rows_, int64_t{start} + rowsPer_) - start) * cols_;
    }

    // Raster i's values of block Block, from the values pending and the text
    // after them; an error of its file is kept for Row.
    void ParseOne(size_t i, int32_t Block)
    {
        const auto began = std::chrono::steady_clock::now();
        const int32_t start = Block * rowsPer_;
        const int64_t n = BlockValues(Block);
        try {
            Raster& r = *open_[i];
            std::vector<float>& values = r.Values[static_cast<size_t>(Block & 1)];
            Parse(r, Block & 1, start, n, r.File->IsText ? r.File->GetNextNumbers(values.data(), n) : 0);
            if (i == afterRaster_ && after_) after_(Block, Block & 1, values.data());
        } catch (...) {
            failures_[i] = std::current_exception();
        }
        if (split_[i]->Pieces == 0)
            seconds_[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }

    // The values from index From of N, of the block from read row Start on,
    // value by value (after the plain values of an ASCII grid, up to the first
    // that is not plain or past the file's end).
    void Parse(Raster& r, int Buf, int32_t Start, int64_t N, int64_t From) const
    {
        r.FailAt[static_cast<size_t>(Buf)] = -1;
        r.Failure[static_cast<size_t>(Buf)] = nullptr;
        int64_t i = From;
        try {
            for (; i < N; ++i) {
                const auto ER = static_cast<int32_t>(Start + i / cols_);
                const auto EC = static_cast<int32_t>(i % cols_);
                r.Values[static_cast<size_t>(Buf)][static_cast<size_t>(i)] = TQUELM_Simulation::GetNextNumber(*r.File, r.Name, ER, EC);
            }
        } catch (...) {
            r.FailAt[static_cast<size_t>(Buf)] = i;
            r.Failure[static_cast<size_t>(Buf)] = std::current_exception();
        }
    }

    std::vector<Raster*> open_;
    int32_t rows_, cols_, threads_, rowsPer_;
    int32_t start_ = 0, end_ = 0;  // the read rows at hand
    int cur_ = 0;                  // their buffer
    int32_t ahead_ = -1;           // the block parsed ahead, or -1
    int32_t block_ = 0;            // the block of plan_
    std::vector<Item> plan_;
    std::vector<std::unique_ptr<Split>> split_;
    std::vector<double> seconds_;  // per raster, in the block before
    std::vector<size_t> order_;    // the rasters, longest first
    std::vector<std::exception_ptr> failures_;
    size_t afterRaster_ = SIZE_MAX;
    std::function<void(int32_t, int, const float*)> after_;
};

// |tan| of a slope raster's value in degrees. A slope raster holds few
// distinct values (a few decimals each), so each thread keeps the last
// results by the value's bits: the same function of the same value.
float TanSlopeOf(float Degrees)
{
    struct Memo {
        std::array<uint32_t, 2048> Bits{};
        std::array<float, 2048> Tan{};  // of 0.0f, the bits all start at
    };
    static thread_local Memo memo;
    const uint32_t bits = std::bit_cast<uint32_t>(Degrees);
    const uint32_t at = (bits * 0x9E3779B1u) >> 21;
    if (memo.Bits[at] == bits) return memo.Tan[at];
    const auto t = static_cast<float>(std::fabs(std::tan(static_cast<double>(Degrees) * kDegToRad)));
    memo.Bits[at] = bits;
    memo.Tan[at] = t;
    return t;
}

// A whole number read from a raster, refused when no 32-bit integer holds it.
int32_t WholeNumber(double v, const Raster& r, int32_t ER, int32_t EC)
{
    // The whole part lies within 32 bits exactly when the value lies
    // strictly between -2^31 - 1 and 2^31; the conversion truncates.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        throw RangeError("Range check error: the value " + GridValueText(static_cast<float>(v)) + " at " +
                         CellText(ER, EC) + " of \"" + r.Name + "\" is too large for a whole number.");
    return static_cast<int32_t>(v);
}

// What the run cells of one band of read rows collect when the map is
// coarsened: the first read cell, which the run cell keeps, and the sums of
// the fields that become means.
struct CellAverage {
    CompressedCell Cell;
    int32_t N = 0;  // read cells collected
    double TanSlope = 0, MTL = 0, Uplift = 0, Sal = 0, D2Mouth = 0;
    int32_t NSal = 0, ND2Mouth = 0;  // of them with a value
};

// What the cells read by one thread add to the pass's totals, merged in
// reading order so that the totals are those of a reading cell after cell.
struct ReadTally {
    int64_t FractionalCells = 0;
    std::map<int32_t, int64_t> UnknownCodes;
    float MaxMTL = -9999, MinMTL = 9999;
    // Each raster output site met above every site met before it, in order,
    // and the bounds (run cells) of sites 1.. at index site - 1.
    std::vector<int32_t> SiteRises;
    std::vector<TRectangle> SiteBounds;

    void AddSite(int32_t Site, int32_t RunCol, int32_t RunRow)
    {
        if (Site <= 0) return;
        if (Site > static_cast<int32_t>(SiteBounds.size())) {
            SiteRises.push_back(Site);
            SiteBounds.resize(static_cast<size_t>(Site), kNoBounds);
        }
        TRectangle& b = SiteBounds[static_cast<size_t>(Site - 1)];
        b.X1 = std::min(b.X1, RunCol);
        b.Y1 = std::min(b.Y1, RunRow);
        b.X2 = std::max(b.X2, RunCol);
        b.Y2 = std::max(b.Y2, RunRow);
    }

    void MergeInto(TQUELM_Simulation& Sim) const
    {
        Sim.FractionalCategoryCells += FractionalCells;
        for (const auto& [code, n] : UnknownCodes) Sim.UnknownCategoryCodes[code] += n;
        Sim.MaxMTL = std::max(Sim.MaxMTL, MaxMTL);
        Sim.MinMTL = std::min(Sim.MinMTL, MinMTL);
        TSite& site = Sim.Site;
        // The list of bounds grows as a reading cell after cell grows it.
        for (const int32_t n : SiteRises) {
            if (n <= site.MaxROS) continue;
            if (static_cast<int32_t>(site.ROSBounds.size()) < n) site.ROSBounds.resize(static_cast<size_t>(n) + 2);
            for (int32_t m = site.MaxROS + 1; m <= n; ++m) site.ROSBounds[static_cast<size_t>(m - 1)] = kNoBounds;
            site.MaxROS = n;
        }
        for (size_t i = 0; i < SiteBounds.size(); ++i) {
            const TRectangle& from = SiteBounds[i];
            TRectangle& b = site.ROSBounds[i];
            b.X1 = std::min(b.X1, from.X1);
            b.Y1 = std::min(b.Y1, from.Y1);
            b.X2 = std::max(b.X2, from.X2);
            b.Y2 = std::max(b.Y2, from.Y2);
        }
    }

    static constexpr TRectangle kNoBounds{99999, 99999, -99999, -99999};
};

}  // namespace

// ---------------------------------------------------------------------------
// Raster access

bool TQUELM_Simulation::PrepareFileForReading(const std::string& FN, std::unique_ptr<TQUELMInputFile>& TFile)
{
    TFile.reset();
    if (FN.empty()) return false;
    const std::string path = ResolvePath(FN);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::is_regular_file(status)) {
        ProgForm().Hide();
        // Only a name that is not there is "not found"; a folder, a pipe or a
        // device is there but is no raster (and a pipe would wait forever).
        if (fs::is_directory(status))
            throw QuelmError("File Setup Error, \"" + FN + "\" is a folder, not a raster file");
        if (fs::exists(status))
            throw QuelmError("File Setup Error, \"" + FN +
                             "\" is not a regular file (a pipe, device or socket): a raster must be a file on disk");
        throw QuelmError("File Setup Error, Cannot find file \"" + FN + "\"");
    }
    auto file = std::make_unique<TQUELMInputFile>(path);
    if (!file->PrepareFileForReading()) throw QuelmError("Error Reading Headers for \"" + FN + "\"");

    // A raster of another grid would be read into the wrong cells or run out
    // of values: its header must describe the site's read grid.
    const TSite& s = Site;
    const double sizeTolerance = 1e-6 * std::max(1.0, std::fabs(s.ReadScale));
    const double cornerTolerance = 0.5 * std::fabs(s.ReadScale);
    if (file->fRow != s.ReadRows || file->fCol != s.ReadCols ||
        !(std::fabs(file->fCellSize - s.ReadScale) <= sizeTolerance) ||
        !(std::fabs(file->fXLLCorner - s.LLXCorner) <= cornerTolerance) ||
        !(std::fabs(file->fYLLCorner - s.LLYCorner) <= cornerTolerance)) {
        ProgForm().Hide();
        throw QuelmError("The raster \"" + FN + "\" does not match the site's grid: it has " +
                         std::to_string(file->fRow) + " rows and " + std::to_string(file->fCol) + " columns of " +
                         CellSizeText(file->fCellSize) + " m from (" + CellSizeText(file->fXLLCorner) + ", " +
                         CellSizeText(file->fYLLCorner) + "), the site " + std::to_string(s.ReadRows) +
                         " rows and " + std::to_string(s.ReadCols) + " columns of " + CellSizeText(s.ReadScale) +
                         " m from (" + CellSizeText(s.LLXCorner) + ", " + CellSizeText(s.LLYCorner) +
                         "). Check the rasters in the File Setup.");
    }
    TFile = std::move(file);
    return true;
}

float TQUELM_Simulation::GetNextNumber(TQUELMInputFile& RF, const std::string& FN, int32_t ER, int32_t EC)
{
    float v = 0;
    const auto fail = [&](const std::string& reason) {
        return QuelmError("Error Reading " + FN + " File.  Row:" + std::to_string(static_cast<int64_t>(ER) + 1) +
                          "; Col:" + std::to_string(static_cast<int64_t>(EC) + 1) + ".  " + reason);
    };
    if (!RF.GetNextNumber(v)) throw fail(RF.ReadError());
    // A value that is no number at all (an infinity or a NaN in a binary
    // raster) cannot be told from a real elevation later: refused here.
    if (!std::isfinite(v)) throw fail("The value " + GridValueText(v) + " is not a finite number.");
    return v;
}

// ---------------------------------------------------------------------------
// Storm-surge rasters: the 10-year and 100-year rasters of today's sea level,
// named alike but for the return interval.

void TQUELM_Simulation::PrepareStormFiles(std::array<std::unique_ptr<TQUELMInputFile>, 2>& storm)
{
    // Every name derived below needs the full pattern.
    if (const std::string problem = StormFileProblem(StormFileN); !problem.empty()) throw QuelmError(problem);
    const size_t extAt = ExtensionStart(StormFileN);
    const std::string FileExt = extAt == std::string::npos ? "" : StormFileN.substr(extAt);
    const std::string StormString = StormFileN.substr(0, extAt);
    const size_t L = StormString.size();
    const std::string ReturnStr = StormString.substr(L >= 3 ? L - 3 : 0);
    const std::string prefix3 = StormString.substr(0, L >= 3 ? L - 3 : 0);
    if (ReturnStr == "010") {
        SSFilen[0] = StormFileN;
        SSFilen[1] = prefix3 + "100" + FileExt;
    } else {
        SSFilen[1] = StormFileN;
        SSFilen[0] = prefix3 + "010" + FileExt;
    }
    for (int r = 0; r < 2; ++r) {
        PrepareFileForReading(SSFilen[static_cast<size_t>(r)], storm[static_cast<size_t>(r)]);
        UseSSRaster[static_cast<size_t>(r)] = !SSFilen[static_cast<size_t>(r)].empty();
    }
    SS_SLR = {{{0, -1}, {0, -1}}};
    const std::string prefix6 = StormString.substr(0, L >= 6 ? L - 6 : 0);
    std::error_code ec;
    SS_Raster_SLR[0] = fs::is_regular_file(ResolvePath(prefix6 + "12_010" + FileExt), ec);
    SS_Raster_SLR[1] = fs::is_regular_file(ResolvePath(prefix6 + "12_100" + FileExt), ec);
}

// ---------------------------------------------------------------------------

void TQUELM_Simulation::SetTemplateCells()
{
    const float width = static_cast<float>(Site.RunScale);
    const auto make = [width](CompressedCell& c, int32_t cat, double elev, bool setElev) {
        InitCell(c);
        SETCELLWIDTH(c, cat, width);
        if (setElev) SETCatElev(c, cat, static_cast<float>(elev));
    };
    make(BlankCell, NoCategory, 0, false);
    make(OceanCell, Categories.OpenOcean, -Site.GlobalSite.SaltElev, true);
    make(EOWCell, Categories.EstuarineWater, -Site.GlobalSite.SaltElev, true);
    make(UndDryCell, Categories.UndDryLand, 8, true);
    make(DevDryCell, Categories.DevDryLand, 8, true);
}

bool TQUELM_Simulation::MakeDataFile(bool CountOnly, const std::string& YearDikeFName,
                                     const std::string& YearSalFName)
{
    TSite& site = Site;

    // Category of each raster code 0..255; a later category with the same code wins.
    std::array<int32_t, 256> GISLookup;
    GISLookup.fill(NoCategory);
    for (int32_t i = 0; i < Categories.NCats(); ++i) {
        const int32_t code = Categories.GetCat(i).GISNumber;
        if (code < 0 || code > 255)
            throw RangeError("Range check error: land category " + std::to_string(i + 1) + " \"" +
                             Categories.GetCat(i).TextName + "\" has the raster code " + std::to_string(code) +
                             ", outside 0 to 255.");
        GISLookup[static_cast<size_t>(code)] = i;
    }

    if (const auto problems = GridProblems(); !problems.empty()) {
        std::string text;
        for (const auto& p : problems) text += (text.empty() ? "" : "\n") + p;
        throw QuelmError(text);
    }
    const int32_t k = RescaleMap;
    if (site.RunRows != (site.ReadRows + static_cast<int64_t>(k) - 1) / k ||
        site.RunCols != (site.ReadCols + static_cast<int64_t>(k) - 1) / k)
        throw QuelmError("Internal error: the run grid was not derived from the read grid before reading the rasters.");
    const int64_t runCells = static_cast<int64_t>(site.RunRows) * site.RunCols;

    if (!YearDikeFName.empty() || !YearSalFName.empty()) return ReadYearlyRasters(YearDikeFName, YearSalFName);

    if (CountOnly && (OptimizeLevel == 0 || k > 1)) {
        if (runCells > INT32_MAX)
            throw RangeError("Range check error: the map has more than 2147483647 cells to track.");
        NumMMEntries = static_cast<int32_t>(runCells);
        return true;
    }
    const bool largeEdit = Large_Raster_Edit.load();
    if (largeEdit && k > 1)
        throw QuelmError("Large raster editing needs the map at its full resolution (a rescale factor of 1).");
    const bool storing = !CountOnly;

    TProgress& prog = ProgForm();
    prog.YearLabel.Visible = false;
    prog.SLRLabel.Visible = false;
    prog.ProtectionLabel.Visible = false;
    prog.Show();
    prog.Paint();

    if (storing && !largeEdit) {
        try {
            // Without a stored count the rasters are read once, not counted
            // first: the store keeps the blocks it has and grows by whole
            // blocks as the cells come (every slot used is written below).
            const bool countNeedsPass = NumMMEntries <= 0 && OptimizeLevel != 0 && k == 1;
            if (!countNeedsPass && !MakeMem(CompressedCell{})) return false;
        } catch (const std::bad_alloc&) {
            DisposeMem();
            prog.Cleanup();
            throw QuelmError(kMapMemoryError);
        } catch (const std::length_error&) {
            DisposeMem();
            prog.Cleanup();
            throw QuelmError(kMapMemoryError);
        }
    }
    // Counting first (when no count was stored) resets the progress and the
    // bounds below; both are set for this pass afterwards.
    site.MaxROS = 0;
    site.ROSBounds.clear();
    UnknownCategoryCodes.clear();
    FractionalCategoryCells = 0;
    MaxMTL = -9999;
    MinMTL = 9999;
    prog.ProgressLabel = {CountOnly ? "Counting Cells to Track" : "Reading Site Characteristics", true};
    prog.HaltButtonVisible = true;
    prog.Show();

    Raster dike{DikFileN, nullptr};
    std::array<Raster, 2> storm;
    Raster sal, ros{ROSFileN, nullptr}, imp{IMPFileN, nullptr}, nwi{NWIFileN, nullptr}, elev{ElevFileN, nullptr};
    Raster slp{SLPFileN, nullptr}, upl{UpliftFileN, nullptr}, d2m{D2MFileN, nullptr}, vd{VDFileN, nullptr};
    PrepareFileForReading(dike.Name, dike.File);
    if (!StormFileN.empty()) {
        std::array<std::unique_ptr<TQUELMInputFile>, 2> files;
        PrepareStormFiles(files);
        for (size_t r = 0; r < 2; ++r) storm[r] = {SSFilen[r], std::move(files[r])};
    } else {
        // No storm levels of an earlier run's rasters stand in for the subsites' levels.
        UseSSRaster = {false, false};
        SS_Raster_SLR = {false, false};
    }
    if (!IsSpreadsheetName(SalFileN)) {
        sal.Name = SalFileN;
        PrepareFileForReading(sal.Name, sal.File);
    }
    const auto required = [&](Raster& r, const char* missing) {
        if (r.Name.empty()) {
            prog.Hide();
            throw QuelmError(missing);
        }
        PrepareFileForReading(r.Name, r.File);
    };
    try {
        if (PrepareFileForReading(ros.Name, ros.File)) {
            EnlargeCellArray(ROSArray, runCells);
            std::fill_n(ROSArray.begin(), runCells, uint8_t{0});
        } else {
            ROSArray.clear();
        }
        PrepareFileForReading(imp.Name, imp.File);
        required(nwi, "Must include QUELM Code (NWI) Data File");
        required(elev, "Must include Elevation Data File");
        required(slp, "Must include Slope Data File");
        PrepareFileForReading(upl.Name, upl.File);
        PrepareFileForReading(d2m.Name, d2m.File);
        PrepareFileForReading(vd.Name, vd.File);

        if (storing) {
            // Every entry is written below; a pass that is stopped leaves the
            // rest blank rather than pointing at cells of an earlier run.
            const auto held = static_cast<int64_t>(MapMatrix.size());
            EnlargeWithPagesMade(MapMatrix, runCells, BlankTemplateCode, CPUs);
            std::fill_n(MapMatrix.begin(), std::min(held, runCells), BlankTemplateCode);
            storeRows_ = site.RunRows;
            storeCols_ = site.RunCols;
            EnlargeWithPagesMade(BMatrix, runCells, uint8_t{0}, CPUs);
            // Words that the pass writes only where it has a value start at
            // code 0 (-10 m) in every run, never at an earlier run's values.
            if (OptimizeLevel > 1 || largeEdit) {
                EnlargeCellArray(DataElev, runCells);
                std::fill_n(DataElev.begin(), runCells, uint16_t{0});
            }
            for (size_t r = 0; r < 2; ++r)
                if (storm[r]) {
                    EnlargeCellArray(SSRasters[r][0], runCells);
                    std::fill_n(SSRasters[r][0].begin(), runCells, uint16_t{0});
                }
            if (OptimizeLevel > 1) {
                EnlargeCellArray(MaxFetchArr, runCells);
                std::fill_n(MaxFetchArr.begin(), runCells, uint16_t{0});
            }
        }
    } catch (const std::bad_alloc&) {
        DisposeMem();
        prog.Cleanup();
        throw QuelmError(kMapMemoryError);
    }

    // Elevation-error maps of an uncertainty iteration, added to the elevations.
    std::array<const float*, 2> errorMap{nullptr, nullptr};
    if (RunUncertainty && UncertSetup->UncSens_Iter > 0)
        for (size_t m = 0; m < 2; ++m) {
            const std::vector<float>& z = UncertSetup->ZUncertMap[m + 1];
            if (z.empty()) continue;
            if (static_cast<int64_t>(z.size()) < runCells)
                throw RangeError("Range check error: elevation-error map " + std::to_string(m + 1) + " has " +
                                 std::to_string(z.size()) + " cells; the run grid has " + std::to_string(runCells) +
                                 ".");
            errorMap[m] = z.data();
        }

    SetTemplateCells();

    const int32_t ocean = Categories.OpenOcean, estuarine = Categories.EstuarineWater;
    const int32_t devDry = Categories.DevDryLand, undDry = Categories.UndDryLand;
    const float runScale = static_cast<float>(site.RunScale);
    const double readScale = site.ReadScale;
    const int32_t topRowHeight = site.TopRowHeight;
    const float widthPerCell = static_cast<float>(site.RunScale / (static_cast<double>(k) * k));
    const auto runRowOf = [&](int32_t ER) {
        return static_cast<int32_t>((static_cast<int64_t>(ER) + k - topRowHeight) / k);
    };
    // Every open raster, in the order a cell reads them.
    std::vector<Raster*> open;
    for (Raster* r : {&dike, &storm[0], &storm[1], &sal, &ros, &elev, &slp, &nwi, &imp, &vd, &d2m, &upl})
        if (*r) open.push_back(r);
    ParsedAhead parsed(std::move(open), site.ReadRows, site.ReadCols, CPUs);
    const auto next = [&parsed](const Raster& r, int32_t ER, int32_t EC) { return parsed.Value(r, ER, EC); };

    int64_t ncells = 0;
    const auto storeAt = [this](int32_t slot, const CompressedCell& cell) {
        (*Map[static_cast<size_t>(slot / CellsPerBlock)])[static_cast<size_t>(slot % CellsPerBlock)] = cell;
    };
    // The blocks the store lacks for slot Last, with their cells unwritten:
    // the threads that store the read cells write each slot once, not after
    // its defaults. Their pages are made (the system zeroes each fresh page)
    // by the threads beside the building of the cells that fill them
    // (populate), a block at a time, in one call rather than a fault a page;
    // the blocks are made for as many cells as a block of rows could track,
    // and those no cell reached are given back when the pass ends, however
    // it ends, and the slots past the last cell stored in the last block take
    // their defaults, as new blocks of the store always hold them (freshTail).
    struct FreshTail {
        TQUELM_Simulation& Sim;
        int64_t From = INT64_MAX;  // the first slot of the unwritten blocks
        int64_t Stored = 0;        // the slots written from 0 on
        ~FreshTail()
        {
            if (From == INT64_MAX) return;
            const int64_t first = std::max(From, Stored);
            const int64_t keep = std::max(From, (first + CellsPerBlock - 1) / CellsPerBlock * CellsPerBlock);
            while (Sim.StoreCapacity() > keep && Sim.StoreCapacity() - CellsPerBlock >= keep) Sim.Map.pop_back();
            for (int64_t slot = first; slot < Sim.StoreCapacity(); ++slot)
                (*Sim.Map[static_cast<size_t>(slot / CellsPerBlock)])[static_cast<size_t>(slot % CellsPerBlock)] =
                    CompressedCell{};
        }
    } freshTail{*this};
    // The blocks made, as the indices of their first and one past their last.
    const auto growStore = [&](int64_t Last) -> std::pair<int64_t, int64_t> {
        const int64_t had = static_cast<int64_t>(Map.size());
        const int64_t lacking = Last / CellsPerBlock + 1 - had;
        if (lacking <= 0) return {had, had};
        if (std::this_thread::get_id() != ownerThread_) GrowStoreFor(Last);  // refuses, as the store does
        freshTail.From = std::min(freshTail.From, StoreCapacity());
        // A block of cells is an aggregate, whose storage holds it once
        // allocated; every slot is written before it is read.
        for (int64_t b = 0; b < lacking; ++b) {
            std::unique_ptr<MSArray2> block(static_cast<MSArray2*>(::operator new(sizeof(MSArray2))));
            Map.push_back(std::move(block));
        }
        return {had, had + lacking};
    };
    // Body(i) for i in 0..Items-1 on the threads, beside the parse of the
    // next block of rows and the making of the pages of the blocks Made.
    const auto withPages = [&](std::pair<int64_t, int64_t> Made, int64_t Items,
                               const std::function<void(int64_t)>& Body) {
        const int64_t pages = Made.second - Made.first;
        parsed.Alongside(pages + Items, [&](int64_t item) {
            if (item < pages) MakePages(Map[static_cast<size_t>(Made.first + item)]->data(), sizeof(MSArray2));
            else Body(item - pages);
        });
    };

    // One read cell: its record, its category code and whether the store
    // tracks it (else the template code it reads back as). It writes only
    // the cell's own words of the side arrays at run index flat (shared by
    // the read cells of a coarsened run cell, which one thread reads), and
    // adds to the tally of the thread. The record goes into ReadCell: the
    // store's own slot where the cell's slot is known before it is read.
    struct ReadOut {
        CompressedCell Cell;
        int32_t NWI_Number = 0;
        bool AddToMap = false;
        int32_t Neg_Num = BlankTemplateCode;
    };
    const auto readCell = [&](int32_t ER, int32_t EC, int32_t runRow, int32_t runCol, int64_t flat, ReadTally& tally,
                              ReadOut& out, CompressedCell& ReadCell) {
        ReadCell = CompressedCell{};
        const TSubSite* sub = nullptr;
        if (k == 1) {
            sub = &std::as_const(site).GetSubSite(EC, ER, ReadCell);
        } else {
            sub = &std::as_const(site).GetSubSite(runCol, runRow, ReadCell);
            ReadCell.SubsiteIndex = -9999;
        }

        const double Dik_Number = dike ? next(dike, ER, EC) : 0;
        const double Storm_Num1 = storm[0] ? next(storm[0], ER, EC) : -10;
        const double Storm_Num2 = storm[1] ? next(storm[1], ER, EC) : -10;
        const double Sal_Number = sal ? next(sal, ER, EC) : 0;
        int32_t ROS_Number = 0;
        if (ros) {
            const double v = next(ros, ER, EC);
            ROS_Number = IsNoData(v) ? 0 : WholeNumber(v, ros, ER, EC);
        }
        double Elev_Number = next(elev, ER, EC);
        const double Slope_Number = next(slp, ER, EC);
        const double nwiValue = next(nwi, ER, EC);
        int32_t NWI_Number = WholeNumber(nwiValue, nwi, ER, EC);
        const int32_t codeRead = NWI_Number;
        if (!IsNoData(nwiValue) && nwiValue != static_cast<double>(codeRead)) ++tally.FractionalCells;
        if (NWI_Number == 0) NWI_Number = 24;
        if (imp) ReadCell.PROT_Num = WholeNumber(next(imp, ER, EC), imp, ER, EC);
        double MTL_Correction = sub->NAVD88MTL_correction;
        if (vd) {
            const double v = next(vd, ER, EC);
            if (!IsNoData(v)) MTL_Correction = v;
        }
        const double Lagoon_Correction = sub->LagoonType != TLagoonType::LtNone ? sub->LBeta * sub->ZBeachCrest : 0;
        if (d2m) {
            const double v = next(d2m, ER, EC);
            if (!IsNoData(v)) ReadCell.D2Mouth = static_cast<float>(v);
        }
        for (const float* z : errorMap)
            if (z && !IsNoData(Elev_Number)) Elev_Number += z[flat];
        if (IsNoData(NWI_Number)) NWI_Number = -98;

        ReadCell.ProtDikes = !IsNoData(Dik_Number) && (Dik_Number > 0 || Dik_Number == -5);
        if (!ClassicDike) {
            ReadCell.ElevDikes = !IsNoData(Dik_Number) && Dik_Number > 0;
            if (ReadCell.ElevDikes && NWI_Number >= 15 && NWI_Number <= 19) NWI_Number = 1;
        }
        if (sal) ReadCell.Sal[0] = static_cast<float>(Sal_Number);
        ReadCell.MTLminusNAVD = static_cast<float>(MTL_Correction);
        tally.MaxMTL = std::max(tally.MaxMTL, static_cast<float>(MTL_Correction));
        tally.MinMTL = std::min(tally.MinMTL, static_cast<float>(MTL_Correction));
        double upliftValue = 0;
        if (upl) upliftValue = next(upl, ER, EC);
        ReadCell.Uplift = static_cast<float>(upliftValue);
        ReadCell.ErosionLoss = 0;
        ReadCell.BTFErosionLoss = 0;

        int32_t ReadCat =
            NWI_Number >= 0 && NWI_Number <= 255 ? GISLookup[static_cast<size_t>(NWI_Number)] : NoCategory;
        // A code of no category becomes a blank cell, as no data does;
        // the run record says how many and which.
        if (ReadCat == NoCategory && !IsNoData(nwiValue)) ++tally.UnknownCodes[codeRead];
        if (IsNoData(Elev_Number) && LoadBlankIfNoElev && NWI_Number != 17 && NWI_Number != 19) ReadCat = NoCategory;
        SETCELLWIDTH(ReadCell, ReadCat, runScale);
        if (!upl || IsNoData(upliftValue)) {
            const double Hist_Adj = sub->Historic_trend - sub->Historic_Eustatic_trend;
            ReadCell.Uplift = static_cast<float>(-Hist_Adj * 0.1);
        }
        if (!IsNoData(Slope_Number)) ReadCell.TanSlope = TanSlopeOf(static_cast<float>(Slope_Number));
        if (!ClassicDike && ReadCell.ElevDikes) Elev_Number = Dik_Number - MTL_Correction;

        if (storing) {
            const double stormValue[2] = {Storm_Num1, Storm_Num2};
            for (size_t r = 0; r < 2; ++r)
                if (storm[r] && stormValue[r] > -9.99)
                    SSRasters[r][0][static_cast<size_t>(flat)] = FloatToWord(stormValue[r] - MTL_Correction);
        }

        if (!IsNoData(Elev_Number)) {
            if (!ReadCell.ElevDikes) {
                Elev_Number = Elev_Number - MTL_Correction - Lagoon_Correction;
                const double LandMovement = -static_cast<double>(ReadCell.Uplift) * 10;
                const double DEM_to_NWI_m =
                    (static_cast<double>(sub->NWI_Photo_Date) - sub->DEM_date) * LandMovement * 0.001;
                Elev_Number -= DEM_to_NWI_m;
                const double SlopeAdjustment = readScale * 0.5 * ReadCell.TanSlope;
                Elev_Number -= SlopeAdjustment;
            }
            SETCatElev(ReadCell, ReadCat, static_cast<float>(Elev_Number));
            if (storing && (OptimizeLevel > 1 || largeEdit)) DataElev[static_cast<size_t>(flat)] = FloatToWord(Elev_Number);
        }

        if (ros) {
            if (ROS_Number < 0 || ROS_Number > 255)
                throw RangeError("Range check error: raster output site " + std::to_string(ROS_Number) + " at " +
                                 CellText(ER, EC) + " of \"" + ros.Name + "\" is outside 0 to 255.");
            // A coarsened run cell keeps the site of any of its read
            // cells, not the last read cell's 0.
            if (k == 1 || ROS_Number > 0) ROSArray[static_cast<size_t>(flat)] = static_cast<uint8_t>(ROS_Number);
        }
        tally.AddSite(ROS_Number, runCol, runRow);

        // Which cells the store tracks. A role template stands in for a
        // cell only when the cell really is of that role's category.
        out.AddToMap = OptimizeLevel == 0 || k > 1 || NWI_Number != -98;
        out.Neg_Num = BlankTemplateCode;
        if (OptimizeLevel > 1 && k == 1) {
            const bool water = (NWI_Number == ocean + 1 && ReadCat == ocean) ||
                               (NWI_Number == estuarine + 1 && ReadCat == estuarine);
            const bool highDry = ((NWI_Number == devDry + 1 && ReadCat == devDry) ||
                                  (NWI_Number == undDry + 1 && ReadCat == undDry)) &&
                                 CatElev(ReadCell, ReadCat) > 8;
            if (water || highDry) {
                out.Neg_Num = -NWI_Number;
                out.AddToMap = false;
            }
        }
        out.NWI_Number = NWI_Number;
    };

    try {
        if (k == 1) {
            // Blocks of rows, read cell by cell on the threads (a row is one
            // thread's), then numbered in row order on this thread and
            // stored on the threads again (or, where the rows' counts are
            // known first, stored as they are read): the slots, the tallies
            // and the first fault met are those of a reading cell after cell.
            const int32_t cols = site.ReadCols;
            const int32_t rowsPer = parsed.RowsAtHand();
            // At levels 0 and 1 a cell is tracked unless its category code
            // is no data (-9999 or -98, at level 1): the rows' first slots
            // are known before their cells are built, and each row writes
            // its cells straight into the store.
            const bool direct = storing && !largeEdit && OptimizeLevel <= 1;
            const auto trackedAtLevelOne = [](double code) {
                // The whole part is neither -9999 nor -98.
                return !(code > -10000.0 && code <= -9999.0) && !(code > -99.0 && code <= -98.0);
            };
            std::vector<ReadOut> cells(direct ? 0 : static_cast<size_t>(rowsPer) * static_cast<size_t>(cols));
            std::vector<int64_t> trackedBefore(static_cast<size_t>(rowsPer) + 1);
            std::vector<ReadTally> tallies(static_cast<size_t>(rowsPer));  // a row's
            // At level 1 the tracked cells of each row of a block, counted
            // by the thread that parsed the block's categories, per buffer.
            // A value that cannot be read counts as any other: the cells
            // stop at it with its error.
            std::array<std::vector<int64_t>, 2> rowsTracked;
            if (direct && OptimizeLevel == 1) {
                for (std::vector<int64_t>& v : rowsTracked) v.resize(static_cast<size_t>(rowsPer));
                parsed.AfterParsing(nwi, [&](int32_t Block, int Buf, const float* Codes) {
                    const int32_t rows =
                        static_cast<int32_t>(std::min<int64_t>(rowsPer, site.ReadRows - int64_t{Block} * rowsPer));
                    for (int32_t i = 0; i < rows; ++i) {
                        const float* const row = Codes + int64_t{i} * cols;
                        int64_t tracked = 0;
                        for (int32_t EC = 0; EC < cols; ++EC) tracked += trackedAtLevelOne(row[EC]) ? 1 : 0;
                        rowsTracked[static_cast<size_t>(Buf)][static_cast<size_t>(i)] = tracked;
                    }
                });
            }
            for (int32_t first = 0; first < site.ReadRows; first += rowsPer) {
                if (!prog.Update2Gages(static_cast<int>(static_cast<int64_t>(first) * 100 / site.ReadRows), 0))
                    return false;
                parsed.Row(first);
                const int32_t last = std::min(site.ReadRows, first + rowsPer);  // one past
                const int32_t n = last - first;
                // The rows go out one at a time, beside the parse of the
                // next block and the making of the store's pages that this
                // block's cells could need.
                std::pair<int64_t, int64_t> made{0, 0};
                if (direct) {
                    const std::vector<int64_t>& counted = rowsTracked[static_cast<size_t>(parsed.AtHand())];
                    for (int32_t i = 0; i < n; ++i)
                        trackedBefore[static_cast<size_t>(i) + 1] =
                            OptimizeLevel == 1 ? counted[static_cast<size_t>(i)] : int64_t{cols};
                    trackedBefore[0] = ncells;
                    for (int32_t i = 0; i < n; ++i) trackedBefore[static_cast<size_t>(i) + 1] += trackedBefore[i];
                    if (trackedBefore[static_cast<size_t>(n)] > INT32_MAX)
                        throw RangeError("Range check error: the map has more than 2147483647 cells to track.");
                    made = growStore(trackedBefore[static_cast<size_t>(n)] - 1);
                } else if (storing && !largeEdit) {
                    made = growStore(ncells + int64_t{n} * cols - 1);
                }
                withPages(made, n, [&](int64_t item) {
                    const auto i = static_cast<int32_t>(item);
                    ReadTally& tally = tallies[static_cast<size_t>(i)];
                    tally = ReadTally{};
                    const int32_t ER = first + i;
                    if (direct) {
                        // Each cell is built in the row's next slot, which the
                        // next tracked cell takes again when it is not
                        // tracked; past the row's slots, aside.
                        ReadOut out;
                        auto slot = static_cast<int32_t>(trackedBefore[static_cast<size_t>(i)]);
                        const int64_t end = trackedBefore[static_cast<size_t>(i) + 1];
                        for (int32_t EC = 0; EC < cols; ++EC) {
                            const int64_t flat = static_cast<int64_t>(ER) * cols + EC;
                            CompressedCell& cell =
                                slot < end ? (*Map[static_cast<size_t>(slot / CellsPerBlock)])[static_cast<size_t>(
                                                 slot % CellsPerBlock)]
                                           : out.Cell;
                            readCell(ER, EC, ER, EC, flat, tally, out, cell);
                            if (!out.AddToMap) {
                                MapMatrix[static_cast<size_t>(flat)] = out.Neg_Num;
                                continue;
                            }
                            if (slot >= end)
                                throw QuelmError("Internal error: " + CellText(ER, EC) +
                                                 " is tracked beyond the cells counted for its row.");
                            MapMatrix[static_cast<size_t>(flat)] = slot++;
                        }
                        if (slot != end)
                            throw QuelmError("Internal error: row " + std::to_string(int64_t{ER} + 1) +
                                             " tracks fewer cells than were counted for it.");
                        return;
                    }
                    int64_t tracked = 0;
                    for (int32_t EC = 0; EC < cols; ++EC) {
                        const int64_t flat = static_cast<int64_t>(ER) * cols + EC;
                        ReadOut& out = cells[static_cast<size_t>(int64_t{i} * cols + EC)];
                        readCell(ER, EC, ER, EC, flat, tally, out, out.Cell);
                        if (out.AddToMap) ++tracked;
                        if (!storing) continue;
                        if (largeEdit) MapMatrix[static_cast<size_t>(flat)] = out.NWI_Number;
                        else if (!out.AddToMap) MapMatrix[static_cast<size_t>(flat)] = out.Neg_Num;
                    }
                    trackedBefore[static_cast<size_t>(i) + 1] = tracked;
                });
                for (int32_t i = 0; i < n; ++i) tallies[static_cast<size_t>(i)].MergeInto(*this);
                if (direct) {
                    ncells = trackedBefore[static_cast<size_t>(n)];
                    freshTail.Stored = ncells;
                    continue;
                }
                // Row i's first slot: the cells tracked before it.
                trackedBefore[0] = ncells;
                for (int32_t i = 0; i < n; ++i) trackedBefore[static_cast<size_t>(i) + 1] += trackedBefore[i];
                if (trackedBefore[static_cast<size_t>(n)] > INT32_MAX)
                    throw RangeError("Range check error: the map has more than 2147483647 cells to track.");
                const int64_t blockStart = ncells;
                ncells = trackedBefore[static_cast<size_t>(n)];
                if (!storing || largeEdit || ncells == blockStart) continue;
                growStore(ncells - 1);
                ForEachShared(n, CPUs, [&](int64_t i) {
                    auto slot = static_cast<int32_t>(trackedBefore[static_cast<size_t>(i)]);
                    const int64_t rowFlat = (first + i) * int64_t{cols};
                    for (int32_t EC = 0; EC < cols; ++EC) {
                        const ReadOut& out = cells[static_cast<size_t>(i * cols + EC)];
                        if (!out.AddToMap) continue;
                        storeAt(slot, out.Cell);
                        MapMatrix[static_cast<size_t>(rowFlat + EC)] = slot++;
                    }
                });
                freshTail.Stored = ncells;
            }
        } else {
            // Coarsened: the run rows of a block of read rows go out to the
            // threads, all the read rows of a run row to one thread, which
            // adds them up in the order a reading row after row adds them. A
            // run row cut by a block's end is begun by the last item of its
            // block and finished by the first of the next, its sums kept
            // between them. Every run cell is tracked: run cell (row, column)
            // takes slot row x run columns + column, as when numbered in turn.
            const int32_t rowsPer = parsed.RowsAtHand();
            const int64_t NCellsAvg = static_cast<int64_t>(k) * k;
            struct Segment {
                int32_t RunRow, From, To;  // read rows From..To - 1 of the run row
                bool Starts, Ends;         // holds its first / its last read row
            };
            std::vector<Segment> segments;
            std::vector<std::vector<CellAverage>> sums;       // a segment's that starts
            std::array<std::vector<CellAverage>, 2> carried;  // a cut run row's, by block parity
            std::vector<ReadTally> tallies;                   // a segment's
            const auto add = [&](CellAverage& a, const CompressedCell& ReadCell) {
                if (a.N == 0) {
                    a.Cell = ReadCell;
                    a.Cell.Widths[0] = widthPerCell;
                    a.TanSlope = a.MTL = a.Uplift = a.Sal = a.D2Mouth = 0;
                    a.NSal = a.ND2Mouth = 0;
                } else {
                    CompressedCell& avg = a.Cell;
                    const int32_t ThisCat = GetCellCat(ReadCell);
                    const float CurrentWidth = CellWidth(avg, ThisCat);
                    SETCELLWIDTH(avg, ThisCat, CurrentWidth + widthPerCell);
                    const float NewElev = CatElev(ReadCell, ThisCat);
                    if (CurrentWidth > 0) {
                        const float CurrentElev = CatElev(avg, ThisCat);
                        if (CurrentElev > 998.9f)
                            SETCatElev(avg, ThisCat, NewElev);
                        else if (NewElev < 998.9f)
                            SETCatElev(avg, ThisCat,
                                       static_cast<float>((static_cast<double>(NewElev) * widthPerCell +
                                                           static_cast<double>(CurrentElev) * CurrentWidth) /
                                                          (static_cast<double>(widthPerCell) + CurrentWidth)));
                    } else {
                        SETCatElev(avg, ThisCat, NewElev);
                    }
                    avg.ProtDikes = avg.ProtDikes || ReadCell.ProtDikes;
                    avg.ElevDikes = avg.ElevDikes || ReadCell.ElevDikes;
                }
                a.TanSlope += ReadCell.TanSlope;
                a.MTL += ReadCell.MTLminusNAVD;
                a.Uplift += ReadCell.Uplift;
                if (HasSalinity(ReadCell.Sal[0])) {
                    a.Sal += ReadCell.Sal[0];
                    ++a.NSal;
                }
                if (!IsNoData(ReadCell.D2Mouth)) {
                    a.D2Mouth += ReadCell.D2Mouth;
                    ++a.ND2Mouth;
                }
                ++a.N;
            };
            // The run cells of a run row whose read cells are all added.
            const auto store = [&](std::vector<CellAverage>& averages, int32_t runRow) {
                for (int32_t col = 0; col < site.RunCols; ++col) {
                    CellAverage& a = averages[static_cast<size_t>(col)];
                    CompressedCell& avg = a.Cell;
                    if (a.N < NCellsAvg) {
                        // A partial block at the top row or the right column:
                        // the missing read cells are blank width.
                        const float missing = static_cast<float>(site.RunScale * (NCellsAvg - a.N) / NCellsAvg);
                        SETCELLWIDTH(avg, NoCategory, CellWidth(avg, NoCategory) + missing);
                    }
                    avg.TanSlope = static_cast<float>(a.TanSlope / a.N);
                    avg.MTLminusNAVD = static_cast<float>(a.MTL / a.N);
                    avg.Uplift = static_cast<float>(a.Uplift / a.N);
                    if (a.NSal > 0) avg.Sal[0] = static_cast<float>(a.Sal / a.NSal);
                    avg.D2Mouth = a.ND2Mouth > 0 ? static_cast<float>(a.D2Mouth / a.ND2Mouth) : -9999.0f;
                    const int64_t flat = static_cast<int64_t>(runRow) * site.RunCols + col;
                    storeAt(static_cast<int32_t>(flat), avg);
                    MapMatrix[static_cast<size_t>(flat)] = static_cast<int32_t>(flat);
                }
            };
            for (int32_t first = 0; first < site.ReadRows; first += rowsPer) {
                if (!prog.Update2Gages(static_cast<int>(static_cast<int64_t>(first) * 100 / site.ReadRows), 0))
                    return false;
                parsed.Row(first);
                const int32_t last = std::min(site.ReadRows, first + rowsPer);  // one past
                segments.clear();
                int32_t lastEnded = -1;
                for (int32_t ER = first; ER < last;) {
                    const int32_t runRow = runRowOf(ER);
                    int32_t to = ER + 1;
                    while (to < last && runRowOf(to) == runRow) ++to;
                    const bool ends = to == site.ReadRows || runRowOf(to) != runRow;
                    segments.push_back({runRow, ER, to, ER == 0 || runRowOf(ER - 1) != runRow, ends});
                    if (ends) lastEnded = runRow;
                    ER = to;
                }
                std::pair<int64_t, int64_t> made{0, 0};
                const int64_t stored = (int64_t{lastEnded} + 1) * site.RunCols;
                if (storing && lastEnded >= 0) {
                    if (stored > INT32_MAX)
                        throw RangeError("Range check error: the map has more than 2147483647 cells to track.");
                    made = growStore(stored - 1);
                }
                const auto items = static_cast<int64_t>(segments.size());
                if (sums.size() < segments.size()) sums.resize(segments.size());
                if (tallies.size() < segments.size()) tallies.resize(segments.size());
                const auto parity = static_cast<size_t>((first / rowsPer) & 1);
                withPages(made, items, [&](int64_t item) {
                    const auto j = static_cast<size_t>(item);
                    const Segment& seg = segments[j];
                    std::vector<CellAverage>& averages = seg.Starts ? sums[j] : carried[parity];
                    if (seg.Starts) {
                        averages.resize(static_cast<size_t>(site.RunCols));
                        for (CellAverage& a : averages) a.N = 0;
                    }
                    ReadTally& tally = tallies[j];
                    tally = ReadTally{};
                    ReadOut out;
                    for (int32_t ER = seg.From; ER < seg.To; ++ER)
                        for (int32_t EC = 0; EC < site.ReadCols; ++EC) {
                            const int32_t runCol = EC / k;
                            const int64_t flat = static_cast<int64_t>(seg.RunRow) * site.RunCols + runCol;
                            readCell(ER, EC, seg.RunRow, runCol, flat, tally, out, out.Cell);
                            if (storing) add(averages[static_cast<size_t>(runCol)], out.Cell);
                        }
                    if (!storing) return;
                    if (seg.Ends) store(averages, seg.RunRow);
                    else std::swap(averages, carried[parity ^ 1]);
                });
                for (size_t j = 0; j < segments.size(); ++j) tallies[j].MergeInto(*this);
                if (storing && lastEnded >= 0) {
                    ncells = stored;
                    freshTail.Stored = ncells;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        DisposeMem();
        prog.Cleanup();
        throw QuelmError(kMapMemoryError);
    }

    if (NTimeSteps == 0) NTimeSteps = 1;
    if (RunUncertainty && OptimizeLevel >= 2) {
        // Elevation errors move cells above or below the untracked heights
        // from one iteration to the next: the deterministic run leaves room.
        if (UncertSetup->UncSens_Iter == 0) {
            const int64_t reserve = Trunc(static_cast<double>(ncells) * 1.1);
            if (reserve > INT32_MAX)
                throw RangeError("Range check error: the map has more than 2147483647 cells to track.");
            NumMMEntries = static_cast<int32_t>(reserve);
        }
    } else {
        NumMMEntries = static_cast<int32_t>(ncells);
    }
    if (CountOnly) prog.Hide();
    return true;
}

// ---------------------------------------------------------------------------
// Yearly replacement: the dike flags or the first salinity of the cells from
// the rasters of the current year. Only those rasters are opened; the
// storm-surge rasters stay as the run holds them. With a coarsened map a run
// cell takes the dikes of any of its read cells and the mean salinity of those
// that have one.

bool TQUELM_Simulation::ReadYearlyRasters(const std::string& YearDikeFName, const std::string& YearSalFName)
{
    TSite& site = Site;
    TProgress& prog = ProgForm();
    prog.SLRLabel.Visible = false;
    prog.ProtectionLabel.Visible = false;
    prog.HaltButtonVisible = true;
    prog.Show();
    prog.Paint();

    Raster dike{YearDikeFName, nullptr}, sal{YearSalFName, nullptr};
    if (!dike.Name.empty()) {
        prog.YearLabel = {std::to_string(Year), true};
        prog.ProgressLabel = {"Reading Dike File " + WithoutFolder(dike.Name), true};
        prog.Paint();
        PrepareFileForReading(dike.Name, dike.File);
    }
    if (!sal.Name.empty()) {
        prog.YearLabel = {std::to_string(Year), true};
        prog.ProgressLabel = {"Reading Salinity File " + WithoutFolder(sal.Name), true};
        prog.Paint();
        PrepareFileForReading(sal.Name, sal.File);
    }

    const int32_t k = RescaleMap;
    struct YearlyAverage {
        bool Prot = false, ElevDike = false;
        double Sal = 0;
        int32_t NSal = 0;
    };
    std::vector<YearlyAverage> averages(k > 1 ? static_cast<size_t>(site.RunCols) : 0u);
    const auto runRowOf = [&](int32_t ER) {
        return static_cast<int32_t>((static_cast<int64_t>(ER) + k - site.TopRowHeight) / k);
    };

    // The rasters are parsed ahead in blocks of rows on the threads, as the
    // main reading parses them, each value's error kept for its cell.
    std::vector<Raster*> open;
    for (Raster* r : {&dike, &sal})
        if (*r) open.push_back(r);
    ParsedAhead parsed(std::move(open), site.ReadRows, site.ReadCols, CPUs);
    // The values of read cell (ER, EC): its dike value (0 without a dike
    // raster) and its salinity (0 without one), in that order.
    struct YearlyValues {
        double Dik_Number, Sal_Number;
        bool Prot() const { return !IsNoData(Dik_Number) && Dik_Number != 0; }
        bool ElevDike() const { return !IsNoData(Dik_Number) && Dik_Number > 0; }
    };
    const auto valuesOf = [&](int32_t ER, int32_t EC) {
        const double d = dike ? parsed.Value(dike, ER, EC) : 0;
        return YearlyValues{d, sal ? parsed.Value(sal, ER, EC) : 0};
    };

    if (k == 1) {
        // A row is one thread's; each cell's record is read and written back
        // as a reading cell after cell does it, and the first fault met is
        // that of the lowest row, in the order of its cells.
        const int32_t rowsPer = parsed.RowsAtHand();
        for (int32_t first = 0; first < site.ReadRows; first += rowsPer) {
            if (!prog.Update2Gages(static_cast<int>(static_cast<int64_t>(first) * 100 / site.ReadRows), 0))
                return false;
            parsed.Row(first);
            const int32_t n = std::min(site.ReadRows, first + rowsPer) - first;
            parsed.Alongside(n, [&](int64_t i) {
                const auto ER = static_cast<int32_t>(first + i);
                CompressedCell ReadCell;
                for (int32_t EC = 0; EC < site.ReadCols; ++EC) {
                    const YearlyValues v = valuesOf(ER, EC);
                    RetA(ER, EC, ReadCell);
                    if (dike) {
                        ReadCell.ProtDikes = v.Prot();
                        if (!ClassicDike) ReadCell.ElevDikes = v.ElevDike();
                    }
                    if (sal) ReadCell.Sal[0] = static_cast<float>(v.Sal_Number);
                    SetA(ER, EC, ReadCell);
                }
            });
        }
    } else {
        for (int32_t ER = 0; ER < site.ReadRows; ++ER) {
            const int32_t runRow = runRowOf(ER);
            if (ER == 0 || runRowOf(ER - 1) != runRow) std::fill(averages.begin(), averages.end(), YearlyAverage{});
            if (!prog.Update2Gages(static_cast<int>(static_cast<int64_t>(ER) * 100 / site.ReadRows), 0))
                return false;
            parsed.Row(ER);
            for (int32_t EC = 0; EC < site.ReadCols; ++EC) {
                const YearlyValues v = valuesOf(ER, EC);
                YearlyAverage& a = averages[static_cast<size_t>(EC / k)];
                a.Prot = a.Prot || v.Prot();
                a.ElevDike = a.ElevDike || v.ElevDike();
                if (HasSalinity(static_cast<float>(v.Sal_Number))) {
                    a.Sal += v.Sal_Number;
                    ++a.NSal;
                }
            }
            if (ER == site.ReadRows - 1 || runRowOf(ER + 1) != runRow) {
                for (int32_t col = 0; col < site.RunCols; ++col) {
                    const YearlyAverage& a = averages[static_cast<size_t>(col)];
                    CompressedCell cell;
                    RetA(runRow, col, cell);
                    if (dike) {
                        cell.ProtDikes = a.Prot;
                        if (!ClassicDike) cell.ElevDikes = a.ElevDike;
                    }
                    if (sal) cell.Sal[0] = a.NSal > 0 ? static_cast<float>(a.Sal / a.NSal) : -9999.0f;
                    SetA(runRow, col, cell);
                }
            }
        }
    }
    if (NTimeSteps == 0) NTimeSteps = 1;
    return true;
}

}  // namespace quelm

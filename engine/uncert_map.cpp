/*
 * Draws a grid of normal noise, relaxes a smoothed copy of it on several workers, adds the two and
 * scales the sum to the requested RMSE. MakeUncertMap checks its arguments, fills the buffers,
 * then gives RunElevUncertMap two callbacks: one sweeps a band of rows through ThreadUncertMap,
 * the other receives the sweep count and can raise the stop flag. ThreadUncertMap takes the grid
 * size, q and the noise from the set-up object, so these must be in place before the first sweep.
 * ZMap and PrevZMap swap roles each sweep, and the parity of the final count tells which one holds
 * the answer.
 */
#include "engine/uncert_map.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/calc_dist.h"
#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "engine/worker_threads.h"

namespace quelm {
namespace {

// The progress window as the build found it, put back however the build ends.
class ProgressDuringMap {
public:
    explicit ProgressDuringMap(int32_t CPUs) : wasShown_(ProgForm().Shown)
    {
        TProgress& p = ProgForm();
        p.YearLabel.Visible = false;
        p.SLRLabel.Visible = false;
        p.ProtectionLabel.Visible = false;
        p.ProgressLabel.Caption = "Calculating Elevation Uncertainty Map (" + std::to_string(CPUs) + " CPUs)";
        p.Show();
    }
    ~ProgressDuringMap()
    {
        TProgress& p = ProgForm();
        p.YearLabel.Visible = true;
        p.SLRLabel.Visible = true;
        p.ProtectionLabel.Visible = true;
        if (wasShown_)
            p.Show();
        else
            p.Hide();
    }
    ProgressDuringMap(const ProgressDuringMap&) = delete;
    ProgressDuringMap& operator=(const ProgressDuringMap&) = delete;

private:
    bool wasShown_;
};

// Three float buffers make 12 bytes a cell, and the division drops the fraction: 1000 x 1000 cells
// give 12,000,000 / 1,048,576, shown as 11 MB.
std::string MapMemoryMessage(int32_t NR, int32_t NC, int64_t cells)
{
    // The result and the two relaxation buffers, four bytes a cell each.
    return "There is not enough memory for an elevation uncertainty map of " + std::to_string(NR) + " x " +
           std::to_string(NC) + " cells (" + std::to_string(cells * 12 / (1 << 20)) + " MB).";
}

}  // namespace

float ThreadUncertMap(const TQUELM_Uncertainty& U, std::span<const float> Prev, std::span<float> Next,
                      int32_t StartRow, int32_t EndRow)
{
    const int64_t rows = U.MapRows, cols = U.MapCols;
    const std::vector<float>& noise = U.ZUncertMap.at(static_cast<size_t>(U.MapDeriving));
    const size_t cells = static_cast<size_t>(rows * cols);
    if (Prev.size() < cells || Next.size() < cells || noise.size() < cells)
        throw RangeError("Range check error: an elevation uncertainty map buffer is smaller than its grid.");
    const double q = U.Q_Value;
    // A real change is at least 0, so the first cell replaces this start value and a band without
    // rows cannot raise a maximum taken over the bands.
    float maxChange = -9999.0f;
    bool finite = true;
    // Rows above and below the grid read as zeros.
    const std::vector<float> zeros(static_cast<size_t>(cols), 0.0f);
    const auto cell = [&](const float* row, const float* up, const float* down, const float* e, float* out,
                          int64_t k, double left, double right) {
        // Up, down, left, right: the order of the sum is part of the result.
        const double sum = double{up[k]} + double{down[k]} + left + right;
        // With q = 0.2, four neighbours of 1 and e = 1 this gives 0.2 * 4 + 0.2 = 1, so such a
        // cell has already settled.
        const float v = static_cast<float>(q * sum + 0.2 * double{e[k]});
        out[k] = v;
        const float change = std::fabs(v - row[k]);
        maxChange = change > maxChange ? change : maxChange;
        // A NaN change loses the comparison above and would vanish from the maximum. This test is
        // false for NaN and for infinity, so either one marks the whole band.
        finite = finite && change <= std::numeric_limits<float>::max();
    };
    for (int64_t i = std::max<int64_t>(StartRow, 0); i <= std::min<int64_t>(EndRow, rows - 1); ++i) {
        const float* row = Prev.data() + i * cols;
        const float* up = i > 0 ? row - cols : zeros.data();
        const float* down = i + 1 < rows ? row + cols : zeros.data();
        const float* e = noise.data() + i * cols;
        float* out = Next.data() + i * cols;
        // A single column has no left or right neighbour, and the code below would read row[1] and
        // row[-1].
        if (cols == 1) {
            cell(row, up, down, e, out, 0, 0.0, 0.0);
            continue;
        }
        // The two edge cells are handled apart so that the inner loop needs no bounds test. With
        // two columns the inner loop is empty and the edge calls do all the work.
        cell(row, up, down, e, out, 0, 0.0, row[1]);
        for (int64_t k = 1; k + 1 < cols; ++k) cell(row, up, down, e, out, k, row[k - 1], row[k + 1]);
        cell(row, up, down, e, out, cols - 1, row[cols - 2], 0.0);
    }
    return finite ? maxChange : std::nanf("");
}

bool MakeUncertMap(TQUELM_Uncertainty& U, int32_t MapNum, int32_t NR, int32_t NC, double RMSE, double q_val,
                   int32_t SweepLimit)
{
    // Written as a negated range so that NaN is refused too. Below 0.25 the four neighbour weights
    // add up to less than 1, which makes the sweeps converge: at q = 0.2 the largest error shrinks
    // to at most 0.8 of itself each time.
    if (!(q_val >= 0 && q_val < 0.25))
        throw QuelmError("Spatial Correlation Q must be less than 0.25 and greater than or equal to 0");
    if (MapNum != 1 && MapNum != 2)
        throw RangeError("There is no elevation uncertainty map " + std::to_string(MapNum) + " (only 1 and 2).");
    if (!(RMSE > 0) || !std::isfinite(RMSE))
        throw QuelmError("An elevation uncertainty map needs an RMSE above 0 m (it is " + FormatGeneral(RMSE, 6) + ").");
    // Multiplied in 64 bits, since 50,000 x 50,000 cells exceed a 32-bit integer. Two cells are
    // the minimum because the final scaling divides by cells - 1.
    const int64_t cells = int64_t{NR} * NC;
    if (NR < 1 || NC < 1 || cells < 2)
        throw QuelmError("An elevation uncertainty map needs a grid of at least two cells (it is " +
                         std::to_string(NR) + " x " + std::to_string(NC) + ").");

    const int32_t CPUs = CappedWorkerCount(GetLogicalCpuCount());
    ProgressDuringMap progress(CPUs);
    const double Tolerance = RMSE / 100;

    // The slot holds the white noise while the sweeps read it, and receives the finished map only
    // after they end.
    std::vector<float>& result = U.ZUncertMap[static_cast<size_t>(MapNum)];
    const auto release = [&] {
        result = {};
        U.ZMap = {};
        U.PrevZMap = {};
    };
    try {
        result.assign(static_cast<size_t>(cells), 0.0f);
        U.ZMap.assign(static_cast<size_t>(cells), 0.0f);
        U.PrevZMap.assign(static_cast<size_t>(cells), 0.0f);
    } catch (const std::bad_alloc&) {
        release();
        throw QuelmError(MapMemoryMessage(NR, NC, cells));
    } catch (const std::length_error&) {
        release();
        throw QuelmError(MapMemoryMessage(NR, NC, cells));
    }

    // The white noise, in row-major order; the relaxation starts from 0.2 e
    // of the stored single-precision e, so q = 0 converges in one sweep.
    for (int64_t i = 0; i < cells; ++i) {
        const float e = static_cast<float>(rNormal(0, RMSE));
        result[static_cast<size_t>(i)] = e;
        U.PrevZMap[static_cast<size_t>(i)] = static_cast<float>(0.2 * double{e});
    }

    // Set before any worker starts, because ThreadUncertMap reads these fields on every call.
    U.NMapIter = 0;
    U.MapDeriving = MapNum;
    U.MapCols = NC;
    U.MapRows = NR;
    U.Q_Value = q_val;

    // Sweep n (from 1) reads PrevZMap and writes ZMap when n is odd, the other
    // way round when even. Each worker counts its own sweeps: all of them
    // sweep in step, one round at a time.
    std::vector<int64_t> sweepsOf(static_cast<size_t>(CPUs) + 1, 0);
    std::atomic<bool> stop{false};
    bool overLimit = false;
    const UncertMapSweep sweep{
        [&](int32_t StR, int32_t EnR, TElevUncertMapThread* worker) {
            // The count is tested before it is raised: 0 on the first call means sweep 1, which is
            // odd. Workers use separate elements, so the counters need no lock.
            const bool odd = sweepsOf[static_cast<size_t>(worker->ThreadNum)]++ % 2 == 0;
            const std::span<const float> prev = odd ? U.PrevZMap : U.ZMap;
            const std::span<float> next = odd ? U.ZMap : U.PrevZMap;
            if (stop.load()) return false;
            worker->MaxChange = ThreadUncertMap(U, prev, next, StR, EnR);
            return true;
        },
        {}};
    UncertMapOutcome outcome;
    try {
        outcome = RunElevUncertMap(NR, CPUs, "Calculating Elevation Uncertainty Map(" + std::to_string(CPUs) + " CPUs) ",
                                   sweep, Tolerance, [&](int32_t Sweeps) {
                                       U.NMapIter = Sweeps;
                                       if (Sweeps >= SweepLimit) overLimit = true;
                                       if (!ProgForm().Update2Gages(Sweeps % 100, 0) || overLimit) stop.store(true);
                                   });
    } catch (...) {
        release();
        throw;
    }
    U.NMapIter = outcome.Sweeps;
    // Completed is tested first, so a build that converges on the very sweep that reaches the
    // limit is kept. Otherwise overLimit separates a failure, which throws, from a halt by the
    // user, which returns false.
    if (!outcome.Completed) {
        release();
        if (overLimit)
            throw QuelmError("The elevation uncertainty map did not converge in " + std::to_string(SweepLimit) +
                             " sweeps (spatial correlation q = " + FormatGeneral(q_val, 6) +
                             "); a smaller q converges sooner.");
        return false;
    }

    // The last sweep wrote this buffer: after 7 sweeps the answer is in ZMap, after 8 in PrevZMap.
    const std::vector<float>& smooth = outcome.Sweeps % 2 == 1 ? U.ZMap : U.PrevZMap;
    double S = 0;
    for (int64_t i = 0; i < cells; ++i) {
        float& e = result[static_cast<size_t>(i)];
        e = e + smooth[static_cast<size_t>(i)];
        S += double{e} * e;
    }
    // S sums squares about zero, so the mean is not removed. Values 1, 2, 2 give S = 9 and a root
    // of 9 / 2, about 2.12; for an RMSE of 0.5 each cell is multiplied by about 0.236.
    const double scale = RMSE / std::sqrt(S / static_cast<double>(cells - 1));
    for (float& e : result) e = static_cast<float>(e * scale);
    U.ZMap = {};
    U.PrevZMap = {};
    return true;
}

}  // namespace quelm

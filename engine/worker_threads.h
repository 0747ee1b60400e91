#pragma once
// Worker threads of the parallel cell passes, and the main thread's side of
// running them.
//
// The heavy per-cell passes (elevation update, water flags with fetch, the
// distances to the tide lines, the yearly transfer, the elevation-error map)
// run on one worker per logical processor, each over a band or strip of grid
// rows. The workers here know nothing of the simulation: each runs a task
// given as a callable, so a pass binds its own row function to them in a few
// lines, for instance
//
//     RunBandPass(RunRows, CPUs, caption,
//                 [this](int32_t StR, int32_t EnR, trunthread* worker) {
//                     return PassRows(StR, EnR, worker);  // the pass's own rows
//                 });
//
// Contract of a task run on a worker:
// - it reads and writes the rows StR..EnR it is given (an empty range when
//   EnR < StR); reads of other rows are its own business to make safe;
// - it never touches a window or ProgForm(): it reports progress through
//   worker->UpdateProg, and returns false at once when that returns false or
//   when worker->terminated() is set (checked at the start of each row);
// - it returns false for a stop and true otherwise; an exception it throws
//   ends the pass on the main thread with that exception, after every worker
//   of the pass has ended.
//
// The main thread waits on a condition variable with a short timeout; between
// waits it serves the workers' progress reports (ProgForm().Update2Gages with
// the worker's number) and lets the progress view process the interface's
// events, so the halt button keeps working during a pass.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/progress.h"

namespace quelm {

// Workers of one pass are numbered 1..MaxWorkerThreads: their progress slots.
inline constexpr int32_t MaxWorkerThreads = MaxProgressSlots;
// The yearly transfer cuts the rows into this many strips per pass.
inline constexpr int32_t TransferStrips = 100;
// The transfer needs fewer workers than strips: with as many workers as
// strips nothing is left to hand out and its progress has no range.
inline constexpr int32_t MaxTransferWorkers = TransferStrips - 1;
// How long the main thread sleeps at most between two looks at its workers.
// Workers wake it at once when they finish or report; the interval only sets
// how often the interface gets to process its events meanwhile.
inline constexpr std::chrono::milliseconds WorkerPollInterval{10};

// The worker count to use for a requested count: at least 1, at most
// MaxWorkerThreads.
int32_t CappedWorkerCount(int64_t requested);

// ---------------------------------------------------------------------------
// Row arithmetic.

// Rows StR..EnR; empty when EnR < StR.
struct RowBand {
    int32_t StR = 0;
    int32_t EnR = -1;

    bool Empty() const { return EnR < StR; }
    int64_t Rows() const { return Empty() ? 0 : int64_t{EnR} - StR + 1; }
    friend bool operator==(const RowBand&, const RowBand&) = default;
};

// The bands of a band pass over RunRows rows with CPUs workers: RowsPer :=
// RunRows div CPUs + 1; worker i gets rows i*RowsPer .. (i+1)*RowsPer - 1,
// clipped to RunRows - 1; a band that would start at or beyond RunRows is
// empty (StR = RunRows, EnR = RunRows - 1). Computed in 64 bits. RunRows
// outside 0..INT32_MAX or CPUs outside 1..MaxWorkerThreads is a RangeError.
std::vector<RowBand> BandRows(int64_t RunRows, int64_t CPUs);

// Strip k (0..99) of the yearly transfer: RowsPer := RunRows div 100; strip 0
// holds the top rows with the remainder of the division, 0 .. RunRows -
// 99*RowsPer - 1; strip k >= 1 holds RunRows - (100-k)*RowsPer .. that +
// RowsPer - 1. With fewer than 100 rows strip 0 holds them all and the others
// are empty (StR = RunRows, EnR = RunRows - 1). Range errors as BandRows.
RowBand StripRows(int64_t RunRows, int64_t Strip);
// All 100 strips, in order.
std::vector<RowBand> TransferStripRows(int64_t RunRows);

// ---------------------------------------------------------------------------
// Where the workers of one pass tell the main thread that something changed
// (a task finished, a progress report waits, a thread ended).

class PassSignal {
public:
    void Notify();
    // A count that every Notify increases.
    uint64_t Changes() const;
    // Waits until Changes() differs from `seen` or the timeout passed.
    void WaitForChange(uint64_t seen, std::chrono::milliseconds timeout);

private:
    // changes_ is raised under mutex_, so a waiter cannot miss it, and read
    // without it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<uint64_t> changes_{0};
};

// ---------------------------------------------------------------------------
// The hand-over between one worker of a pass and the main thread: the
// worker's progress reports, which only the main thread passes on to
// ProgForm() and whose answers carry a halt back to the worker, and the
// terminate signal by which the main thread ends the worker's task early.
// A worker thread of its own has one (trunthread); so has each share of a
// pass run on the shared threads (RunSharedBandPass).
class TWorkerLink {
public:
    // 1-based worker number, its progress slot.
    const int32_t ThreadNum;
    // Caption prefix of the pass.
    const std::string ProgStr;

    TWorkerLink(const TWorkerLink&) = delete;
    TWorkerLink& operator=(const TWorkerLink&) = delete;
    virtual ~TWorkerLink() = default;

    // Worker: hands the report to the main thread and waits for its answer,
    // the result of Update2Gages(Num, ThreadNum) after the progress label
    // became Caption. False at once when the worker is terminated.
    bool UpdateProg(const std::string& Caption, int32_t Num);
    bool terminated() const { return terminated_.load(); }
    // Any thread: sets the terminated flag and releases a waiting worker with
    // the terminate signal; a worker waiting for a progress answer gets
    // false. Does not wait for the worker.
    void Terminate();
    // Main thread: serves a pending progress report, if there is one:
    // ProgForm()'s progress label := the report's caption, the answer :=
    // Update2Gages. An exception there is handed to the worker, whose
    // UpdateProg rethrows it. True when a report was served.
    bool ServeProgress();

protected:
    // TN outside 1..MaxWorkerThreads is a RangeError.
    TWorkerLink(PassSignal& signal, int32_t TN, std::string PS);
    void Notify() { signal_.Notify(); }

    // Guards the terminate signal, the report hand-over and the derived
    // classes' signals.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool terminateSignal_ = false;
    std::atomic<bool> terminated_{false};

private:
    PassSignal& signal_;
    // The pending report, under mutex_.
    std::string ProgCapt;
    int32_t ProgNum = 0;
    bool ProgRes = true;
    bool reportPending_ = false;
    bool reportAnswered_ = false;
    std::exception_ptr reportError_;
};

// ---------------------------------------------------------------------------
// The worker base: a thread that waits between tasks for a resume or a
// terminate signal (a latched pair of flags under one lock, so a signal sent
// before the worker waits is not lost).
//
// The thread starts at the end of construction: a final class calls Create()
// as the last statement of its constructor and EndThread() as the first of
// its destructor, so the thread never runs on a half-built or half-destroyed
// object.
class TSuspendResumeThread : public TWorkerLink {
public:
    // Ends the thread: a waiting worker is released with the terminate
    // signal, so it runs no further task; then waits for the thread.
    ~TSuspendResumeThread() override;

    // Releases a worker that waits in WaitForResume (latched until it does).
    void Start();
    // Execute has returned.
    bool Ended() const { return ended_.load(); }
    // The exception that ended Execute, once the thread has ended; null
    // otherwise.
    std::exception_ptr Failure() const;
    // Terminate, then wait until the thread has ended. Safe to call more than
    // once; every final class calls it first in its destructor.
    void EndThread() noexcept;

protected:
    TSuspendResumeThread(PassSignal& signal, int32_t TN, std::string PS);

    // Starts the thread running Execute. A thread that cannot be started is a
    // QuelmError.
    void Create();

    virtual void Execute() = 0;
    // Clears the resume signal; called with mutex_ held, must not block.
    virtual void Resumed();
    // Blocks until resumed or terminated; terminate wins when both are
    // signalled. True when resumed, false when terminated.
    bool WaitForResume();

    // Under mutex_.
    bool resumeSignal_ = false;

private:
    void ThreadMain();

    std::atomic<bool> ended_{false};
    std::exception_ptr failure_;  // written by the thread before ended_
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// A row worker: a band or strip of rows, the done and stop flags, and the
// progress report that it hands to the main thread (its TWorkerLink).
class trunthread : public TSuspendResumeThread {
public:
    // First and last row of the current task. The main thread changes them
    // only while the worker waits (HandOut).
    std::atomic<int32_t> StR;
    std::atomic<int32_t> EnR;
    // The current task is finished. Set by the worker; cleared by the main
    // thread only, right before it resumes the worker (Resume, HandOut).
    std::atomic<bool> ImDone{false};
    // A task of this worker returned false (or failed). Stays set.
    std::atomic<bool> UserStop{false};
    // The strip is an erosion strip (yearly transfer).
    std::atomic<bool> ErodeTask{false};
    // No more strips: the worker ends when resumed (yearly transfer).
    std::atomic<bool> TasksDone{false};

    // Main thread. Done with the current task, or ended.
    bool Done() const { return ImDone.load() || Ended(); }
    // Stopped (a task returned false) or failed.
    bool Stopped() const { return UserStop.load() || Failure() != nullptr; }
    // Clears ImDone, then resumes the worker. False (and nothing changed)
    // when the worker has ended or is terminated, or is not done.
    bool Resume();
    // Gives the worker rows SR..ER as its next task and resumes it, as
    // Resume.
    bool HandOut(int32_t SR, int32_t ER, bool Erode);

protected:
    trunthread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN);

    // Runs a task: UserStop is set when it returns false. Exceptions pass.
    bool RunTask(const std::function<bool()>& task);
    // ImDone := true, and the main thread is told.
    void MarkDone();
};

// A band task's progress on a worker, row by row: false once the worker is
// terminated or the report answers false (a stop). The band's percentage goes
// to UpdateProg only when it changes, and at most once per Interval, since each
// report waits for the main thread (eight workers reporting every percent
// kept each other waiting on it); the level of the band's last row always
// goes, so every band reaches the level it reached with a report per percent.
// The terminated check stays on every row.
class TBandProgress {
public:
    static constexpr std::chrono::milliseconds Interval{20};
    TBandProgress(TWorkerLink& Worker, std::string Caption, int32_t StR, int32_t EnR)
        : worker_(Worker), caption_(std::move(Caption)), first_(StR), last_(EnR), rows_(static_cast<double>(EnR) - StR + 1)
    {
    }
    bool AtRow(int32_t Row);
private:
    TWorkerLink& worker_;
    const std::string caption_;
    const int32_t first_;
    const int32_t last_;
    const double rows_;
    int32_t reported_ = -1;
    std::chrono::steady_clock::time_point sent_{};
};

// A worker's progress through a pass whose rows are short (the salinity model,
// the flow geometry): a changed level goes to UpdateProg at most once per Interval,
// since each report waits for the main thread (at every percent, eight
// workers' reports cost more than the pass itself on a site of 10^7 cells).
// False once the worker is terminated or a report answers false (a stop).
class TPacedProgress {
public:
    static constexpr std::chrono::milliseconds Interval{20};
    TPacedProgress(TWorkerLink& Worker, std::string Caption) : worker_(Worker), caption_(std::move(Caption)) {}
    bool At(int32_t Level)
    {
        if (worker_.terminated()) return false;
        if (Level == reported_) return true;
        const auto now = std::chrono::steady_clock::now();
        if (reported_ >= 0 && now - last_ < Interval) return true;
        reported_ = Level;
        last_ = now;
        return worker_.UpdateProg(caption_, Level);
    }

private:
    TWorkerLink& worker_;
    const std::string caption_;
    int32_t reported_ = -1;
    std::chrono::steady_clock::time_point last_{};
};

// Rows cut into strips that the workers of a pass take one after another,
// each the next strip no worker has taken: the costly rows of a pass (a coast,
// where the fetch walks are long) are then shared by every worker instead of
// holding up the one whose band they fall in. Results kept per strip and
// combined in strip order are the same whichever worker took which strip.
class TStripQueue {
public:
    // About StripsPerWorker strips per worker, of at least one row each
    // (none for no rows). Workers outside 1..MaxWorkerThreads is a RangeError.
    TStripQueue(int64_t RunRows, int32_t Workers, int32_t StripsPerWorker = 8);
    const std::vector<RowBand>& Strips() const { return strips_; }
    // Any thread: the index of the next strip not yet taken, -1 when none is left.
    int32_t Take();
    // The percentage of the strips taken so far.
    int32_t Level() const;

private:
    std::vector<RowBand> strips_;
    std::atomic<int32_t> next_{0};
};

// The lowest strip of a pass by strips whose work failed, and its exception:
// the failure that a one-thread run, which meets the strips in order, reports
// (its first bad row). The workers of the pass share one; each takes its
// strips through TakeEach, and once every worker has ended the caller calls
// Rethrow. So the message of a pass does not depend on the number of workers
// nor on which of them fails first.
class TStripFailure {
public:
    // Body(k) for each strip k that this worker takes from Strips, until none
    // is left or a strip below k has failed (then k is not needed: one relaxed
    // load per strip). False as soon as Body returns false (a stop). An
    // exception of Body is noted and ends the worker's taking with true: the
    // other workers take on, and every strip below the lowest failure runs,
    // since the strips are taken in increasing order.
    template <class StripFn>
    bool TakeEach(TStripQueue& Strips, StripFn&& Body)
    {
        for (int32_t k; (k = Strips.Take()) >= 0;) {
            if (Below(k)) return true;
            try {
                if (!Body(k)) return false;
            } catch (...) {
                Note(k, std::current_exception());
                return true;
            }
        }
        return true;
    }
    // Strip failed with Error; kept when no lower strip failed.
    void Note(int32_t Strip, std::exception_ptr Error);
    // A strip below Strip failed.
    bool Below(int32_t Strip) const { return lowest_.load(std::memory_order_relaxed) < Strip; }
    // Once every worker has ended: rethrows the lowest strip's exception, if any.
    void Rethrow() const;

private:
    std::mutex mutex_;
    std::atomic<int32_t> lowest_{std::numeric_limits<int32_t>::max()};
    std::exception_ptr error_;
};

// A worker's share of a pass by strips: Body on each strip that it takes from
// Strips (Strip its index), until none is left. AtRow, which Body calls at the
// start of each row, reports the share of the strips taken under Caption when
// it changes, at most once per TBandProgress::Interval but always when every
// strip is taken (each report waits for the main thread, and the share
// changes whenever any worker takes a strip), and answers false once the
// worker is terminated or stopped. False as soon as Body returns false. With
// Failures the strips go through Failures->TakeEach: an exception of Body is
// noted there instead of ending the worker.
using StripRowsBody = std::function<bool(int32_t StR, int32_t EnR, int32_t Strip,
                                         const std::function<bool(int32_t Row)>& AtRow)>;
bool TakeStrips(TStripQueue& Strips, TWorkerLink& Worker, const std::string& Caption, const StripRowsBody& Body,
                TStripFailure* Failures = nullptr);

// The task of a band worker, and of one transfer strip. The worker is passed
// as the pass functions take it: a pointer, null when the main thread runs
// the pass itself.
using BandTask = std::function<bool(int32_t StR, int32_t EnR, trunthread* worker)>;
using FetchTask = std::function<bool(int32_t StR, int32_t EnR, trunthread* worker, double& MaxWE)>;
using StripTask = std::function<bool(int32_t StR, int32_t EnR, bool ErodeTask, trunthread* worker)>;

// A worker of one task over its band (the elevation update, the distances).
class TBandThread final : public trunthread {
public:
    TBandThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN, BandTask task);
    ~TBandThread() override;

protected:
    void Execute() override;

private:
    BandTask task_;
};
using TUpdateElevsThread = TBandThread;
using TEucDistThread = TBandThread;

// The water-flag worker: the flags of its band, then, when resumed, the fetch
// of its band (which reads the flags of every band, so it waits until every
// worker has finished its flags). Terminated instead of resumed, it ends
// without fetch work.
class TChngWaterThread final : public trunthread {
public:
    TChngWaterThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN, BandTask flags,
                     FetchTask fetch);
    ~TChngWaterThread() override;

    // The largest wave erosion of its fetch phase; 0 at creation. Read by the
    // main thread once the worker is done.
    double MaxWE = 0.0;

protected:
    void Execute() override;

private:
    BandTask flags_;
    FetchTask fetch_;
};

// The worker of the yearly transfer: one strip per task, until TasksDone.
class TTransferThread final : public trunthread {
public:
    TTransferThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN, StripTask task);
    ~TTransferThread() override;

protected:
    void Execute() override;

private:
    StripTask task_;
};

class TElevUncertMapThread;
using SweepTask = std::function<bool(int32_t StR, int32_t EnR, TElevUncertMapThread* worker)>;

// One sweep of the elevation-error map over a band. Sweep computes the new
// values from the previous ones and may set worker->MaxChange; Commit, when
// given, runs only after every band has finished Sweep (so no band overwrites
// previous values that a neighbouring band still reads) and may set
// MaxChange too.
struct UncertMapSweep {
    SweepTask Sweep;
    SweepTask Commit;
};

// The worker of the elevation-error map: sweeps until Converged.
class TElevUncertMapThread final : public trunthread {
public:
    TElevUncertMapThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN,
                         UncertMapSweep sweep);
    ~TElevUncertMapThread() override;

    // Set by the main thread before it resumes the worker: end instead of
    // sweeping again.
    std::atomic<bool> Converged{false};
    // The largest change of the band's last sweep, written by the sweep;
    // read by the main thread once the worker is done.
    float MaxChange = -9999.0f;

protected:
    void Execute() override;

private:
    UncertMapSweep sweep_;
};

// ---------------------------------------------------------------------------
// The workers of one pass and the main thread's wait for them.
class TWorkerGroup {
public:
    TWorkerGroup();
    // Ends every worker (see EndAll).
    ~TWorkerGroup();
    TWorkerGroup(const TWorkerGroup&) = delete;
    TWorkerGroup& operator=(const TWorkerGroup&) = delete;

    // Creates a worker of this group; it starts at once.
    template <class Worker, class... Args>
    Worker& Add(Args&&... args)
    {
        auto worker = std::make_unique<Worker>(signal_, std::forward<Args>(args)...);
        Worker& added = *worker;
        workers_.push_back(std::move(worker));
        return added;
    }

    std::size_t Size() const { return workers_.size(); }
    trunthread& operator[](std::size_t i) { return *workers_.at(i); }
    PassSignal& Signal() { return signal_; }

    bool AllDone() const;
    bool AnyStopped() const;
    bool AnyFailed() const;

    // Serves every pending progress report, then lets the progress view
    // process the interface's events.
    void Serve();
    // Waits until every worker is done with its task or has ended, serving
    // meanwhile. When a worker fails, or stops and endOthersOnStop is set,
    // the others are terminated (they end at their next row).
    void WaitAllDone(bool endOthersOnStop = false);
    // Clears every worker's done flag, then resumes it.
    void ResumeAll();
    void TerminateAll();
    // Terminates every worker and waits until each thread has ended.
    void EndAll() noexcept;
    // After EndAll: rethrows the first failure, in worker order.
    void RethrowFailure() const;

private:
    // Declared first, so it outlives the workers that notify it.
    PassSignal signal_;
    std::vector<std::unique_ptr<trunthread>> workers_;
};

// ---------------------------------------------------------------------------
// The passes, main thread's side. CPUs is capped with CappedWorkerCount.

// A band pass (elevation update, distances): one TBandThread per band, each
// running `task` once. False when any worker stopped; the others finish their
// bands, or with endOthersOnStop are terminated at their next row.
bool RunBandPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const BandTask& task,
                 bool endOthersOnStop = false);

// A band pass as RunBandPass (the same bands, worker numbers, progress
// reports and halts, the same result and exceptions), run on the threads that
// ForEachShared keeps instead of threads started for the pass: a pass made
// many times a run (the distances, three a step) no longer starts and joins
// its threads each time. The calling thread runs no band: it serves the
// reports and the interface's events until every band has ended, as
// RunBandPass's main thread does. When the kept threads are busy (a call
// from inside a share) the bands get threads of their own. A band's exception
// is rethrown in worker order: a task that takes strips keeps its message
// that of a one-thread run by taking them through a TStripFailure.
using SharedBandTask = std::function<bool(int32_t StR, int32_t EnR, TWorkerLink& worker)>;
bool RunSharedBandPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const SharedBandTask& task,
                       bool endOthersOnStop = false);

// A pass by strips on the shared threads: rows 0..RunRows-1 in the strips of
// a TStripQueue for CPUs workers (capped with CappedWorkerCount), taken as
// the workers get free, Body on each as TakeStrips runs it, with Caption as
// the band pass's prefix and the strips' progress. False when a Body returned
// false (a stop: the other workers end at their next row). An exception of
// Body ends its worker's taking; the others run on every strip below it (and
// none above), and once all have ended the exception of the lowest strip is
// rethrown: the message of a one-thread run, which meets the strips in order.
bool RunSharedStripPass(int32_t RunRows, int32_t CPUs, const std::string& Caption, const StripRowsBody& Body);

// The water-flag pass: the flags of every band; then, when CalcMF and no
// worker stopped, the fetch of every band on the same workers, and Max_WErode
// := the largest MaxWE of the workers (from 0). Without a fetch phase
// Max_WErode is left as it was. False when any worker stopped.
bool RunChngWaterPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const BandTask& flags,
                      const FetchTask& fetch, bool CalcMF, double& Max_WErode);

// The hand-out of the yearly transfer's strips: inundation strips 0..99, then
// erosion strips 0..99, each to the next worker found done. The erosion pass
// starts only once every inundation strip has finished: the erosion of a cell
// reads its neighbours in other strips, which must all be inundated by then.
// With GateErosion the erosion pass waits, after that, for OpenErosion (the
// main thread's work between the passes).
class TransferHandOut {
public:
    struct Assignment {
        int32_t Strip = 0;
        bool ErodeTask = false;
        friend bool operator==(const Assignment&, const Assignment&) = default;
    };
    enum class Next { Strip, Wait, NoMore };

    // Workers in 1..MaxTransferWorkers (else a RangeError); inundation
    // strips 0..Workers-1 count as handed out at creation.
    TransferHandOut(int64_t RunRows, int32_t Workers, bool GateErosion = false);

    const std::vector<RowBand>& Strips() const { return strips_; }
    // The next strip for a worker found done: Strip (with `out` set), Wait
    // (an inundation strip is still running, or the erosion pass is not yet
    // opened) or NoMore.
    Next TryNext(Assignment& out);
    // The inundation of this strip has finished.
    void InundationDone(int32_t Strip);
    // Every inundation strip has finished.
    bool InundationFinished() const { return inundFinished_ == TransferStrips; }
    // Lets the erosion strips go out (GateErosion).
    void OpenErosion() { erosionOpen_ = true; }
    // A halt: nothing more is handed out.
    void Halt() { halted_ = true; }
    bool AllHandedOut() const { return halted_ || next_ == 2 * TransferStrips; }
    int32_t HandedOut() const { return next_; }
    // The pass's progress: 0 at the start, 50 when inundation strip 99 is
    // handed out, 100 when every erosion strip is.
    int32_t ProgressLevel() const;

private:
    std::vector<RowBand> strips_;
    std::vector<bool> inundDone_;
    int32_t inundFinished_ = 0;
    bool erosionOpen_;
    int32_t workers_;
    int32_t next_;  // position in the sequence of 200 hand-outs
    bool halted_ = false;
};

// Called on the main thread for every hand-out, before the worker is given
// the strip.
using HandOutObserver = std::function<void(int32_t Strip, bool ErodeTask, int32_t ThreadNum)>;

// The yearly transfer over 100 strips per pass (CPUs capped at
// MaxTransferWorkers). The main thread reports the pass's progress with
// thread number 0 in every round; a halt stops the hand-out, the workers
// finish the strips they hold (a strip is a hundredth of the rows) and the
// result is false. A worker that stopped or failed stops the hand-out too.
// Once every worker has ended, the pass ends with the exception of the first
// failing strip in the order of a one-thread run (inundation strips 0..99,
// then erosion strips 0..99), whichever worker failed first. BetweenPasses,
// when given, runs on the main thread once every inundation strip has
// finished and before the first erosion strip goes out, while every worker
// waits; an exception from it ends the pass with that exception.
bool RunTransferPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const StripTask& task,
                     const HandOutObserver& observer = {}, const std::function<void()>& BetweenPasses = {});

// A short pass with no progress and no halt (the cell views of the transfer,
// the rasters of the reading): Body(i) for every i in 0..Items-1, spread over
// Threads threads (capped with CappedWorkerCount and at Items), the calling
// thread taking the first share; every share runs to its end. Each i is
// given to one thread, so Body(i) may write what belongs to i without a lock.
// An exception ends that share; once all have ended, the one of the lowest i
// is rethrown, so the message is that of a one-thread run.
void ForEachShared(int64_t Items, int32_t Threads, const std::function<void(int64_t i)>& Body);

// As ForEachShared, but the items go out one at a time in order, each to the
// next thread that is free, so that costly items do not hold up the one
// thread whose share they fall in. An exception ends the thread's taking;
// the others take on, and once all have ended the exception of the lowest i
// is rethrown (every item below it ran).
void ForEachTaken(int64_t Items, int32_t Threads, const std::function<void(int64_t i)>& Body);

// The elevation-error map: one TElevUncertMapThread per band, sweeping in
// rounds; after each round the largest MaxChange of the workers (from -9999)
// is compared with Tolerance, and the workers end when Tolerance > that
// change or a worker stopped. OnRound, when given, is called on the main
// thread after each round with the number of sweeps made. Tolerance must be
// a positive finite number, and a sweep whose change is not a number ends
// the build with a QuelmError (it could never converge).
struct UncertMapOutcome {
    bool Completed = true;  // false when a worker stopped
    int32_t Sweeps = 0;
    float MaxChange = -9999.0f;  // of the last round
};
UncertMapOutcome RunElevUncertMap(int32_t MapRows, int32_t CPUs, const std::string& ProgStr,
                                  const UncertMapSweep& sweep, double Tolerance,
                                  const std::function<void(int32_t Sweeps)>& OnRound = {});

}  // namespace quelm

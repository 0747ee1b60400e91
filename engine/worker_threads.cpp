#include "engine/worker_threads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/errors.h"

namespace quelm {
namespace {

void CheckRunRows(int64_t RunRows)
{
    if (RunRows < 0 || RunRows > std::numeric_limits<int32_t>::max())
        throw RangeError("Range check error: " + std::to_string(RunRows) + " rows is outside 0.." +
                         std::to_string(std::numeric_limits<int32_t>::max()));
}

// The empty band at the end of the grid.
RowBand EmptyBand(int64_t RunRows)
{
    return {static_cast<int32_t>(RunRows), static_cast<int32_t>(RunRows - 1)};
}

void CheckThreadNum(int32_t TN)
{
    if (TN < 1 || TN > MaxWorkerThreads)
        throw RangeError("Range check error: worker number " + std::to_string(TN) + " is outside 1.." +
                         std::to_string(MaxWorkerThreads));
}

template <class Task>
Task Required(Task task, const char* what)
{
    if (!task) throw QuelmError(std::string("A worker thread was created without its ") + what + ".");
    return task;
}

void ProcessInterfaceEvents()
{
    if (ProgressView* view = ProgForm().View()) view->ProcessEvents();
}

// Spins while Waiting() holds, for a few tens of microseconds at most: true
// when it ended by itself. Waking a thread that sleeps costs tens of
// microseconds on a virtual machine, as much as a short share of work.
template <class Pred>
bool SpinWhile(const Pred& Waiting)
{
    constexpr std::chrono::microseconds Budget{50};
    const auto start = std::chrono::steady_clock::now();
    for (int32_t k = 0;; ++k) {
        if (!Waiting()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if ((k & 63) == 63 && std::chrono::steady_clock::now() - start > Budget) return !Waiting();
    }
}

}  // namespace

int32_t CappedWorkerCount(int64_t requested)
{
    return static_cast<int32_t>(std::clamp<int64_t>(requested, 1, MaxWorkerThreads));
}

// ---------------------------------------------------------------------------

std::vector<RowBand> BandRows(int64_t RunRows, int64_t CPUs)
{
    CheckRunRows(RunRows);
    if (CPUs < 1 || CPUs > MaxWorkerThreads)
        throw RangeError("Range check error: " + std::to_string(CPUs) + " workers is outside 1.." +
                         std::to_string(MaxWorkerThreads));

    // In 64 bits: (i + 1) * RowsPer passes the 32-bit range for large grids.
    const int64_t rowsPer = RunRows / CPUs + 1;
    std::vector<RowBand> bands;
    bands.reserve(static_cast<std::size_t>(CPUs));
    for (int64_t i = 0; i < CPUs; ++i) {
        const int64_t first = i * rowsPer;
        const int64_t last = i == CPUs - 1 ? RunRows - 1 : std::min((i + 1) * rowsPer - 1, RunRows - 1);
        if (first >= RunRows)
            bands.push_back(EmptyBand(RunRows));
        else
            bands.push_back({static_cast<int32_t>(first), static_cast<int32_t>(last)});
    }
    return bands;
}

RowBand StripRows(int64_t RunRows, int64_t Strip)
{
    CheckRunRows(RunRows);
    if (Strip < 0 || Strip >= TransferStrips)
        throw RangeError("Range check error: strip " + std::to_string(Strip) + " is outside 0.." +
                         std::to_string(TransferStrips - 1));
    const int64_t rowsPer = RunRows / TransferStrips;
    if (Strip == 0) {
        const int64_t last = RunRows - (TransferStrips - 1) * rowsPer - 1;
        return last < 0 ? EmptyBand(RunRows) : RowBand{0, static_cast<int32_t>(last)};
    }
    if (rowsPer == 0) return EmptyBand(RunRows);
    const int64_t first = RunRows - (TransferStrips - Strip) * rowsPer;
    return {static_cast<int32_t>(first), static_cast<int32_t>(first + rowsPer - 1)};
}

std::vector<RowBand> TransferStripRows(int64_t RunRows)
{
    std::vector<RowBand> strips;
    strips.reserve(TransferStrips);
    for (int32_t k = 0; k < TransferStrips; ++k) strips.push_back(StripRows(RunRows, k));
    return strips;
}

// ---------------------------------------------------------------------------

void PassSignal::Notify()
{
    {
        std::lock_guard lock(mutex_);
        changes_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
}

uint64_t PassSignal::Changes() const { return changes_.load(std::memory_order_acquire); }

void PassSignal::WaitForChange(uint64_t seen, std::chrono::milliseconds timeout)
{
    // Workers often end or report within microseconds of each other: a
    // short look first spares the main thread a sleep and a wake for each.
    if (SpinWhile([&] { return changes_.load(std::memory_order_acquire) == seen; })) return;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return changes_.load(std::memory_order_relaxed) != seen; });
}

// ---------------------------------------------------------------------------

TWorkerLink::TWorkerLink(PassSignal& signal, int32_t TN, std::string PS)
    : ThreadNum(TN), ProgStr(std::move(PS)), signal_(signal)
{
    CheckThreadNum(TN);
}

void TWorkerLink::Terminate()
{
    {
        std::lock_guard lock(mutex_);
        terminateSignal_ = true;
        terminated_.store(true);
    }
    wake_.notify_all();
}

TSuspendResumeThread::TSuspendResumeThread(PassSignal& signal, int32_t TN, std::string PS)
    : TWorkerLink(signal, TN, std::move(PS))
{
}

TSuspendResumeThread::~TSuspendResumeThread() { EndThread(); }

void TSuspendResumeThread::Create()
{
    try {
        thread_ = std::thread([this] { ThreadMain(); });
    } catch (const std::system_error& e) {
        throw QuelmError(std::string("Cannot start a worker thread: ") + e.what());
    }
}

void TSuspendResumeThread::ThreadMain()
{
    try {
        Execute();
    } catch (...) {
        failure_ = std::current_exception();
    }
    ended_.store(true);
    Notify();
}

void TSuspendResumeThread::Start()
{
    {
        std::lock_guard lock(mutex_);
        resumeSignal_ = true;
    }
    wake_.notify_all();
}

std::exception_ptr TSuspendResumeThread::Failure() const
{
    return ended_.load() ? failure_ : nullptr;
}

void TSuspendResumeThread::EndThread() noexcept
{
    Terminate();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Only reachable if a task destroys its own worker; joining would deadlock.
        thread_.detach();
        return;
    }
    thread_.join();
}

void TSuspendResumeThread::Resumed() { resumeSignal_ = false; }

bool TSuspendResumeThread::WaitForResume()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return resumeSignal_ || terminateSignal_; });
    if (terminateSignal_) {
        terminated_.store(true);
        return false;
    }
    Resumed();
    return true;
}

// ---------------------------------------------------------------------------

trunthread::trunthread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN)
    : TSuspendResumeThread(signal, TN, std::move(PS)), StR(SR), EnR(ER)
{
}

bool TWorkerLink::UpdateProg(const std::string& Caption, int32_t Num)
{
    std::unique_lock lock(mutex_);
    // An answer to an earlier report that came after this worker gave up on
    // it must not count as the answer to this one.
    reportAnswered_ = false;
    if (terminateSignal_) return false;
    ProgCapt = Caption;
    ProgNum = Num;
    reportPending_ = true;
    lock.unlock();
    Notify();
    lock.lock();
    wake_.wait(lock, [&] { return reportAnswered_ || terminateSignal_; });
    if (!reportAnswered_) {
        // Terminated while waiting: nobody will answer any more.
        reportPending_ = false;
        return false;
    }
    reportAnswered_ = false;
    if (reportError_) {
        std::exception_ptr error = std::move(reportError_);
        reportError_ = nullptr;
        lock.unlock();
        std::rethrow_exception(error);
    }
    return ProgRes;
}

bool TWorkerLink::ServeProgress()
{
    std::string caption;
    int32_t level = 0;
    {
        std::lock_guard lock(mutex_);
        if (!reportPending_) return false;
        reportPending_ = false;
        caption = ProgCapt;
        level = ProgNum;
    }
    bool result = false;
    std::exception_ptr error;
    try {
        TProgress& progress = ProgForm();
        progress.ProgressLabel.Caption = caption;
        result = progress.Update2Gages(level, ThreadNum);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        ProgRes = result;
        reportError_ = error;
        reportAnswered_ = true;
    }
    wake_.notify_all();
    return true;
}

bool trunthread::Resume()
{
    {
        std::lock_guard lock(mutex_);
        if (terminateSignal_ || Ended() || !ImDone.load()) return false;
        // Cleared before the worker can run, so a done flag left from the
        // task before never counts for the next one.
        ImDone.store(false);
        resumeSignal_ = true;
    }
    wake_.notify_all();
    return true;
}

bool trunthread::HandOut(int32_t SR, int32_t ER, bool Erode)
{
    {
        std::lock_guard lock(mutex_);
        if (terminateSignal_ || Ended() || !ImDone.load()) return false;
        StR.store(SR);
        EnR.store(ER);
        ErodeTask.store(Erode);
        ImDone.store(false);
        resumeSignal_ = true;
    }
    wake_.notify_all();
    return true;
}

TStripQueue::TStripQueue(int64_t RunRows, int32_t Workers, int32_t StripsPerWorker)
{
    CheckRunRows(RunRows);
    if (Workers < 1 || Workers > MaxWorkerThreads)
        throw RangeError("Range check error: " + std::to_string(Workers) + " workers is outside 1.." +
                         std::to_string(MaxWorkerThreads));
    const int64_t n = std::min<int64_t>(RunRows, int64_t{Workers} * std::max(StripsPerWorker, 1));
    strips_.reserve(static_cast<std::size_t>(n));
    for (int64_t k = 0; k < n; ++k)
        strips_.push_back({static_cast<int32_t>(k * RunRows / n), static_cast<int32_t>((k + 1) * RunRows / n - 1)});
}

int32_t TStripQueue::Take()
{
    const int32_t k = next_.fetch_add(1);
    return k < static_cast<int32_t>(strips_.size()) ? k : -1;
}

int32_t TStripQueue::Level() const
{
    if (strips_.empty()) return 100;
    const int64_t taken = std::min<int64_t>(next_.load(), static_cast<int64_t>(strips_.size()));
    return static_cast<int32_t>(taken * 100 / static_cast<int64_t>(strips_.size()));
}

void TStripFailure::Note(int32_t Strip, std::exception_ptr Error)
{
    const std::lock_guard lock(mutex_);
    if (Strip >= lowest_.load(std::memory_order_relaxed)) return;
    error_ = std::move(Error);
    lowest_.store(Strip, std::memory_order_relaxed);
}

void TStripFailure::Rethrow() const
{
    if (error_) std::rethrow_exception(error_);
}

bool TakeStrips(TStripQueue& Strips, TWorkerLink& Worker, const std::string& Caption, const StripRowsBody& Body,
                TStripFailure* Failures)
{
    int32_t reported = -1;
    std::chrono::steady_clock::time_point sent{};
    const std::function<bool(int32_t)> atRow = [&](int32_t) {
        if (Worker.terminated()) return false;
        const int32_t level = Strips.Level();
        if (level == reported) return true;
        const auto now = std::chrono::steady_clock::now();
        if (reported >= 0 && level < 100 && now - sent < TBandProgress::Interval) return true;
        reported = level;
        sent = now;
        return Worker.UpdateProg(Caption, level);
    };
    const auto body = [&](int32_t k) {
        const RowBand& strip = Strips.Strips()[static_cast<std::size_t>(k)];
        return Body(strip.StR, strip.EnR, k, atRow);
    };
    if (Failures) return Failures->TakeEach(Strips, body);
    for (int32_t k; (k = Strips.Take()) >= 0;)
        if (!body(k)) return false;
    return true;
}

bool TBandProgress::AtRow(int32_t Row)
{
    if (worker_.terminated()) return false;
    const auto level = static_cast<int32_t>(std::trunc((Row - first_) / rows_ * 100));
    if (level == reported_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (reported_ >= 0 && Row < last_ && now - sent_ < Interval) return true;
    reported_ = level;
    sent_ = now;
    return worker_.UpdateProg(caption_, level);
}

bool trunthread::RunTask(const std::function<bool()>& task)
{
    const bool ok = task();
    if (!ok) UserStop.store(true);
    return ok;
}

void trunthread::MarkDone()
{
    ImDone.store(true);
    Notify();
}

// ---------------------------------------------------------------------------

TBandThread::TBandThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN, BandTask task)
    : trunthread(signal, SR, ER, std::move(PS), TN), task_(Required(std::move(task), "band task"))
{
    Create();
}

TBandThread::~TBandThread() { EndThread(); }

void TBandThread::Execute()
{
    RunTask([this] { return task_(StR.load(), EnR.load(), this); });
    MarkDone();
}

TChngWaterThread::TChngWaterThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN,
                                   BandTask flags, FetchTask fetch)
    : trunthread(signal, SR, ER, std::move(PS), TN),
      flags_(Required(std::move(flags), "water-flag task")),
      fetch_(std::move(fetch))
{
    Create();
}

TChngWaterThread::~TChngWaterThread() { EndThread(); }

void TChngWaterThread::Execute()
{
    const bool flagsDone = RunTask([this] { return flags_(StR.load(), EnR.load(), this); });
    MarkDone();
    // A stop in the flag phase leaves the fetch undone; terminated instead of
    // resumed (no fetch wanted, or the pass ends) the worker ends here.
    if (!flagsDone || !WaitForResume()) return;
    if (fetch_) RunTask([this] { return fetch_(StR.load(), EnR.load(), this, MaxWE); });
    MarkDone();
}

TTransferThread::TTransferThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS, int32_t TN,
                                 StripTask task)
    : trunthread(signal, SR, ER, std::move(PS), TN), task_(Required(std::move(task), "strip task"))
{
    Create();
}

TTransferThread::~TTransferThread() { EndThread(); }

void TTransferThread::Execute()
{
    for (;;) {
        RunTask([this] { return task_(StR.load(), EnR.load(), ErodeTask.load(), this); });
        MarkDone();
        if (!WaitForResume() || TasksDone.load()) break;
    }
}

TElevUncertMapThread::TElevUncertMapThread(PassSignal& signal, int32_t SR, int32_t ER, std::string PS,
                                           int32_t TN, UncertMapSweep sweep)
    : trunthread(signal, SR, ER, std::move(PS), TN), sweep_(std::move(sweep))
{
    Required(sweep_.Sweep, "sweep");
    Create();
}

TElevUncertMapThread::~TElevUncertMapThread() { EndThread(); }

void TElevUncertMapThread::Execute()
{
    for (;;) {
        RunTask([this] { return sweep_.Sweep(StR.load(), EnR.load(), this); });
        MarkDone();
        if (!WaitForResume() || Converged.load()) break;
        if (sweep_.Commit) {
            RunTask([this] { return sweep_.Commit(StR.load(), EnR.load(), this); });
            MarkDone();
            if (!WaitForResume() || Converged.load()) break;
        }
    }
}

// ---------------------------------------------------------------------------

TWorkerGroup::TWorkerGroup()
{
    // No reallocation while workers are added, up to the largest pass.
    workers_.reserve(MaxWorkerThreads);
}

TWorkerGroup::~TWorkerGroup() { EndAll(); }

bool TWorkerGroup::AllDone() const
{
    return std::all_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->Done(); });
}

bool TWorkerGroup::AnyStopped() const
{
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->Stopped(); });
}

bool TWorkerGroup::AnyFailed() const
{
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->Failure() != nullptr; });
}

void TWorkerGroup::Serve()
{
    for (const auto& w : workers_) w->ServeProgress();
    ProcessInterfaceEvents();
}

void TWorkerGroup::WaitAllDone(bool endOthersOnStop)
{
    bool othersEnded = false;
    for (;;) {
        // Read before looking, so that a change made while we look ends the
        // wait below at once instead of being missed.
        const uint64_t seen = signal_.Changes();
        Serve();
        if (!othersEnded && (AnyFailed() || (endOthersOnStop && AnyStopped()))) {
            TerminateAll();
            othersEnded = true;
        }
        if (AllDone()) return;
        signal_.WaitForChange(seen, WorkerPollInterval);
    }
}

void TWorkerGroup::ResumeAll()
{
    for (const auto& w : workers_) w->Resume();
}

void TWorkerGroup::TerminateAll()
{
    for (const auto& w : workers_) w->Terminate();
}

void TWorkerGroup::EndAll() noexcept
{
    TerminateAll();
    for (const auto& w : workers_) w->EndThread();
}

void TWorkerGroup::RethrowFailure() const
{
    for (const auto& w : workers_)
        if (std::exception_ptr failure = w->Failure()) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------

bool RunBandPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const BandTask& task,
                 bool endOthersOnStop)
{
    const std::vector<RowBand> bands = BandRows(RunRows, CappedWorkerCount(CPUs));
    TWorkerGroup group;
    for (std::size_t i = 0; i < bands.size(); ++i)
        group.Add<TBandThread>(bands[i].StR, bands[i].EnR, ProgStr, static_cast<int32_t>(i) + 1, task);
    group.WaitAllDone(endOthersOnStop);
    const bool stopped = group.AnyStopped();
    group.EndAll();
    group.RethrowFailure();
    return !stopped;
}

namespace {

// The threads that run ForEachShared's shares and RunSharedBandPass's bands.
// Starting and joining threads on every call cost more than the work of the
// short passes that call it many times (the reading calls it for every block
// of rows), so the threads stay and wait for the next call. One call uses the
// pool at a time: a call made while it is busy (from a share, or from a band
// worker) starts its own threads as before.
//
// A run makes some hundreds of calls, often one right after another. Each
// thread waits on a ticket of its own, so a call wakes only the threads it
// gives a share, with no lock for them to queue on; and a thread (or the
// caller waiting for the shares) first watches its ticket for a moment
// before it sleeps, since on a virtual machine waking a sleeping processor
// costs tens of microseconds, about as much as the work of a short share.
class TSharePool {
public:
    using Share = std::function<void(int64_t t)>;

    static TSharePool& Instance()
    {
        static TSharePool pool;
        return pool;
    }

    TSharePool(const TSharePool&) = delete;
    TSharePool& operator=(const TSharePool&) = delete;

    ~TSharePool()
    {
        stopping_.store(true);
        for (const std::unique_ptr<Slot>& s : slots_) {
            s->ticket.fetch_add(1, std::memory_order_release);
            s->ticket.notify_one();
        }
        for (const std::unique_ptr<Slot>& s : slots_) s->thread.join();
    }

    // Starts Run(t) for t in CallerShares..Shares-1 on the pool's threads and
    // returns at once; shares 0..CallerShares-1 (none or one) are the
    // caller's to run. False, starting nothing, when the pool is busy with
    // another call. Finish must follow a true return. Run must not throw.
    bool TryStart(int64_t Shares, const Share& Run, int64_t CallerShares)
    {
        bool idle = false;
        if (!busy_.compare_exchange_strong(idle, true)) return false;
        const int64_t pooled = std::max<int64_t>(Shares - CallerShares, 0);
        try {
            while (static_cast<int64_t>(slots_.size()) < pooled) {
                auto slot = std::make_unique<Slot>();
                const int64_t index = static_cast<int64_t>(slots_.size());
                slot->thread = std::thread([this, s = slot.get(), index] { Serve(*s, index); });
                slots_.push_back(std::move(slot));
            }
        } catch (...) {
            // Only starting a thread can throw, before any share was given out.
            busy_.store(false);
            throw;
        }
        // Written before the tickets are released, read by the threads after
        // they see them, and not written again before every share has ended.
        run_ = &Run;
        first_ = CallerShares;
        pending_.store(static_cast<int32_t>(pooled), std::memory_order_relaxed);
        for (int64_t s = 0; s < pooled; ++s) {
            Slot& slot = *slots_[static_cast<size_t>(s)];
            slot.ticket.fetch_add(1, std::memory_order_release);
            slot.ticket.notify_one();
        }
        return true;
    }

    // Waits until every share started has ended; the pool is free again.
    void Finish()
    {
        for (int32_t left; (left = pending_.load(std::memory_order_acquire)) != 0;)
            if (!SpinWhile([&] { return pending_.load(std::memory_order_acquire) == left; }))
                pending_.wait(left, std::memory_order_acquire);
        run_ = nullptr;
        busy_.store(false);
    }

private:
    struct Slot {
        // Raised once for every share given to the thread, and at the end.
        std::atomic<uint32_t> ticket{0};
        std::thread thread;
    };

    TSharePool() { slots_.reserve(MaxWorkerThreads); }

    // The thread of slot Index runs share Index + first_ of each call that
    // raises its ticket.
    void Serve(Slot& S, int64_t Index)
    {
        uint32_t seen = 0;
        for (;;) {
            if (!SpinWhile([&] { return S.ticket.load(std::memory_order_acquire) == seen; }))
                S.ticket.wait(seen, std::memory_order_acquire);
            seen = S.ticket.load(std::memory_order_acquire);
            if (stopping_.load()) return;
            (*run_)(Index + first_);
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
        }
    }

    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<Slot>> slots_;
    const Share* run_ = nullptr;
    int64_t first_ = 0;
    std::atomic<int32_t> pending_{0};
};

}  // namespace

void ForEachShared(int64_t Items, int32_t Threads, const std::function<void(int64_t i)>& Body)
{
    if (Items <= 0) return;
    const int64_t n = std::min<int64_t>(CappedWorkerCount(Threads), Items);
    // Contiguous shares: the first failure of a share is its lowest i, and
    // the shares are searched in order.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(n));
    const std::function<void(int64_t)> share = [&](int64_t t) {
        const int64_t first = Items * t / n, last = Items * (t + 1) / n;
        try {
            for (int64_t i = first; i < last; ++i) Body(i);
        } catch (...) {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
        }
    };
    TSharePool& pool = TSharePool::Instance();
    if (n == 1) {
        share(0);
    } else if (pool.TryStart(n, share, 1)) {
        share(0);
        pool.Finish();
    } else {
        std::vector<std::jthread> others;
        others.reserve(static_cast<std::size_t>(n - 1));
        for (int64_t t = 1; t < n; ++t) others.emplace_back(share, t);
        share(0);
    }  // joins every other share
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

void ForEachTaken(int64_t Items, int32_t Threads, const std::function<void(int64_t i)>& Body)
{
    if (Items <= 0) return;
    const int64_t n = std::min<int64_t>(CappedWorkerCount(Threads), Items);
    std::atomic<int64_t> next{0};
    std::mutex failureMutex;
    int64_t failedAt = Items;
    std::exception_ptr failure;
    // Items are taken in increasing order, so every item below a failing
    // one is taken, by some thread, before it.
    ForEachShared(n, static_cast<int32_t>(n), [&](int64_t) {
        for (int64_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < Items;) {
            try {
                Body(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
                return;
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

namespace {

// A band of RunSharedBandPass: its link to the main thread, and how its task
// ended (Stopped and Failure are written before Ended).
class TSharedBand final : public TWorkerLink {
public:
    TSharedBand(PassSignal& signal, int32_t TN, std::string PS) : TWorkerLink(signal, TN, std::move(PS)) {}
    void Run(const SharedBandTask& task, const RowBand& band) noexcept
    {
        try {
            if (!task(band.StR, band.EnR, *this)) Stopped = true;
        } catch (...) {
            Failure = std::current_exception();
            Stopped = true;
        }
        Ended.store(true);
        Notify();
    }
    bool Stopped = false;
    std::exception_ptr Failure;
    std::atomic<bool> Ended{false};
};

}  // namespace

bool RunSharedBandPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const SharedBandTask& task,
                       bool endOthersOnStop)
{
    const std::vector<RowBand> bands = BandRows(RunRows, CappedWorkerCount(CPUs));
    const auto n = static_cast<int64_t>(bands.size());
    PassSignal signal;
    std::vector<std::unique_ptr<TSharedBand>> workers;
    workers.reserve(bands.size());
    for (int64_t i = 0; i < n; ++i)
        workers.push_back(std::make_unique<TSharedBand>(signal, static_cast<int32_t>(i) + 1, ProgStr));
    const std::function<void(int64_t)> share = [&](int64_t t) {
        workers[static_cast<std::size_t>(t)]->Run(task, bands[static_cast<std::size_t>(t)]);
    };

    // Whatever ends the wait (an exception of the interface included), no
    // band outlives this call: they are terminated and waited for.
    std::vector<std::jthread> own;
    const bool pooled = TSharePool::Instance().TryStart(n, share, 0);
    struct EndBands {
        std::vector<std::unique_ptr<TSharedBand>>& workers;
        std::vector<std::jthread>& own;
        const bool pooled;
        bool ended = false;
        void operator()(bool terminate)
        {
            if (std::exchange(ended, true)) return;
            if (terminate)
                for (const auto& w : workers) w->Terminate();
            if (pooled) TSharePool::Instance().Finish();
            own.clear();  // joins
        }
        ~EndBands() { (*this)(true); }
    } end{workers, own, pooled};
    if (!pooled) {
        own.reserve(bands.size());
        for (int64_t t = 0; t < n; ++t) own.emplace_back(share, t);
    }

    const auto anyStopped = [&] {
        return std::any_of(workers.begin(), workers.end(), [](const auto& w) { return w->Ended.load() && w->Stopped; });
    };
    const auto anyFailed = [&] {
        return std::any_of(workers.begin(), workers.end(),
                           [](const auto& w) { return w->Ended.load() && w->Failure != nullptr; });
    };
    bool othersEnded = false;
    for (;;) {
        // Read before looking, so that a change made while we look ends the
        // wait below at once instead of being missed.
        const uint64_t seen = signal.Changes();
        for (const auto& w : workers) w->ServeProgress();
        ProcessInterfaceEvents();
        if (!othersEnded && (anyFailed() || (endOthersOnStop && anyStopped()))) {
            for (const auto& w : workers) w->Terminate();
            othersEnded = true;
        }
        if (std::all_of(workers.begin(), workers.end(), [](const auto& w) { return w->Ended.load(); })) break;
        signal.WaitForChange(seen, WorkerPollInterval);
    }
    end(false);
    for (const auto& w : workers)
        if (w->Failure) std::rethrow_exception(w->Failure);
    return !anyStopped();
}

bool RunSharedStripPass(int32_t RunRows, int32_t CPUs, const std::string& Caption, const StripRowsBody& Body)
{
    TStripQueue strips(RunRows, CappedWorkerCount(CPUs));
    TStripFailure failure;
    const bool done = RunSharedBandPass(
        RunRows, CPUs, Caption,
        [&](int32_t, int32_t, TWorkerLink& worker) { return TakeStrips(strips, worker, Caption, Body, &failure); },
        true);
    failure.Rethrow();
    return done;
}

bool RunChngWaterPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const BandTask& flags,
                      const FetchTask& fetch, bool CalcMF, double& Max_WErode)
{
    const std::vector<RowBand> bands = BandRows(RunRows, CappedWorkerCount(CPUs));
    TWorkerGroup group;
    std::vector<TChngWaterThread*> workers;
    for (std::size_t i = 0; i < bands.size(); ++i)
        workers.push_back(&group.Add<TChngWaterThread>(bands[i].StR, bands[i].EnR, ProgStr,
                                                       static_cast<int32_t>(i) + 1, flags, fetch));

    // The fetch walk reads the flags of every band, so it starts only when
    // every band has its flags.
    group.WaitAllDone();
    bool result = !group.AnyStopped();
    const bool fetched = result && CalcMF;
    if (fetched) {
        group.ResumeAll();
        group.WaitAllDone();
    }

    double maxWE = 0.0;
    for (const TChngWaterThread* w : workers) {
        maxWE = std::max(maxWE, w->MaxWE);
        if (w->Stopped()) result = false;
    }
    // Workers still waiting are terminated, so they skip their fetch rows.
    group.EndAll();
    group.RethrowFailure();
    // Without a fetch phase the wave erosion is what it was, as when the
    // main thread runs the pass alone.
    if (fetched) Max_WErode = maxWE;
    return result;
}

// ---------------------------------------------------------------------------

TransferHandOut::TransferHandOut(int64_t RunRows, int32_t Workers, bool GateErosion)
    : strips_(TransferStripRows(RunRows)),
      inundDone_(TransferStrips, false),
      erosionOpen_(!GateErosion),
      workers_(Workers),
      next_(Workers)
{
    if (Workers < 1 || Workers > MaxTransferWorkers)
        throw RangeError("Range check error: " + std::to_string(Workers) + " transfer workers is outside 1.." +
                         std::to_string(MaxTransferWorkers));
}

TransferHandOut::Next TransferHandOut::TryNext(Assignment& out)
{
    if (AllHandedOut()) return Next::NoMore;
    const bool erode = next_ >= TransferStrips;
    const int32_t strip = next_ % TransferStrips;
    // The erosion of a cell reads cells of other strips as the inundation
    // left them: no erosion strip goes out before every inundation strip has
    // finished (strips of few rows, or of cheap water rows, finish long before
    // a costly one).
    if (erode && (!InundationFinished() || !erosionOpen_)) return Next::Wait;
    out = {strip, erode};
    ++next_;
    return Next::Strip;
}

void TransferHandOut::InundationDone(int32_t Strip)
{
    if (Strip < 0 || Strip >= TransferStrips)
        throw RangeError("Range check error: strip " + std::to_string(Strip) + " is outside 0.." +
                         std::to_string(TransferStrips - 1));
    if (!inundDone_[static_cast<std::size_t>(Strip)]) ++inundFinished_;
    inundDone_[static_cast<std::size_t>(Strip)] = true;
}

int32_t TransferHandOut::ProgressLevel() const
{
    const int32_t last = next_ - 1;  // the strip handed out last, in the sequence of 200
    if (last < TransferStrips) return (last - workers_ + 1) * 50 / (TransferStrips - workers_);
    return (last - TransferStrips + 1) * 50 / TransferStrips + 50;
}

bool RunTransferPass(int32_t RunRows, int32_t CPUs, const std::string& ProgStr, const StripTask& task,
                     const HandOutObserver& observer, const std::function<void()>& BetweenPasses)
{
    const int32_t count = std::min(CappedWorkerCount(CPUs), MaxTransferWorkers);
    TransferHandOut plan(RunRows, count, true);
    bool erosionOpened = false;
    using Assignment = TransferHandOut::Assignment;

    TWorkerGroup group;
    std::vector<TTransferThread*> workers;
    std::vector<Assignment> holding(static_cast<std::size_t>(count));
    std::vector<bool> holds(static_cast<std::size_t>(count), false);
    std::vector<bool> released(static_cast<std::size_t>(count), false);
    for (int32_t i = 0; i < count; ++i) {
        const RowBand& strip = plan.Strips()[static_cast<std::size_t>(i)];
        if (observer) observer(i, false, i + 1);
        workers.push_back(&group.Add<TTransferThread>(strip.StR, strip.EnR, ProgStr, i + 1, task));
        holding[static_cast<std::size_t>(i)] = {i, false};
        holds[static_cast<std::size_t>(i)] = true;
    }

    // A strip's place in the order a one-thread run meets them: every
    // inundation strip, then every erosion strip. A failing strip stops the
    // hand-out as a halt does; the strips go out in that order, so every
    // strip before it is out already and runs to its end (and no erosion
    // strip goes out after a failing inundation). The pass then ends with
    // the error of the first failing place, the one of a one-thread run,
    // whichever worker failed first.
    const auto place = [](const Assignment& a) { return a.Strip + (a.ErodeTask ? TransferStrips : 0); };
    TStripFailure failures;

    bool UStop = false;
    for (;;) {
        const uint64_t seen = group.Signal().Changes();
        group.Serve();
        bool allReleased = true;
        bool again = false;
        // Before a worker is looked at: every worker done with an inundation
        // strip has recorded it, so the work between the passes runs while
        // all of them wait.
        const auto openErosion = [&] {
            if (erosionOpened || !plan.InundationFinished()) return;
            erosionOpened = true;
            if (BetweenPasses) BetweenPasses();
            plan.OpenErosion();
            again = true;
        };
        for (int32_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            TTransferThread& w = *workers[at];
            if (released[at]) continue;
            allReleased = false;
            if (!w.Done()) continue;
            if (holds[at]) {
                if (std::exception_ptr failure = w.Failure()) failures.Note(place(holding[at]), std::move(failure));
                if (w.Stopped()) {
                    UStop = true;
                    plan.Halt();
                } else if (!holding[at].ErodeTask) {
                    plan.InundationDone(holding[at].Strip);
                    again = true;  // may free the erosion strips for a worker looked at before
                }
                holds[at] = false;
            }
            openErosion();
            Assignment next;
            switch (plan.TryNext(next)) {
                case TransferHandOut::Next::Strip: {
                    const RowBand& strip = plan.Strips()[static_cast<std::size_t>(next.Strip)];
                    if (observer) observer(next.Strip, next.ErodeTask, w.ThreadNum);
                    if (w.HandOut(strip.StR, strip.EnR, next.ErodeTask)) {
                        holding[at] = next;
                        holds[at] = true;
                    } else {
                        UStop = true;
                        plan.Halt();
                    }
                    break;
                }
                case TransferHandOut::Next::Wait:
                    break;
                case TransferHandOut::Next::NoMore:
                    w.TasksDone.store(true);
                    w.Start();
                    released[at] = true;
                    again = true;  // the last release ends the rounds without a wait
                    break;
            }
        }
        if (!UStop && !ProgForm().Update2Gages(plan.ProgressLevel(), 0)) {
            UStop = true;
            plan.Halt();
            again = true;
        }
        if (allReleased) break;
        if (!again) group.Signal().WaitForChange(seen, WorkerPollInterval);
    }

    const bool result = !UStop && !group.AnyStopped();
    group.EndAll();
    failures.Rethrow();
    group.RethrowFailure();
    return result;
}

// ---------------------------------------------------------------------------

UncertMapOutcome RunElevUncertMap(int32_t MapRows, int32_t CPUs, const std::string& ProgStr,
                                  const UncertMapSweep& sweep, double Tolerance,
                                  const std::function<void(int32_t Sweeps)>& OnRound)
{
    // Tolerance > change is never true for these: the rounds would not end.
    if (!std::isfinite(Tolerance) || Tolerance <= 0.0)
        throw QuelmError("The elevation uncertainty map needs a positive tolerance (RMSE above 0).");
    const std::vector<RowBand> bands = BandRows(MapRows, CappedWorkerCount(CPUs));
    TWorkerGroup group;
    std::vector<TElevUncertMapThread*> workers;
    for (std::size_t i = 0; i < bands.size(); ++i)
        workers.push_back(&group.Add<TElevUncertMapThread>(bands[i].StR, bands[i].EnR, ProgStr,
                                                           static_cast<int32_t>(i) + 1, sweep));

    UncertMapOutcome outcome;
    bool undefined = false;
    for (;;) {
        ++outcome.Sweeps;
        group.WaitAllDone();
        if (sweep.Commit && !group.AnyStopped()) {
            group.ResumeAll();
            group.WaitAllDone();
        }
        const bool stop = group.AnyStopped();
        float maxChange = -9999.0f;
        for (const TElevUncertMapThread* w : workers) {
            if (std::isnan(w->MaxChange))
                undefined = true;
            else
                maxChange = std::max(maxChange, w->MaxChange);
        }
        outcome.MaxChange = maxChange;
        const bool finished = stop || undefined || Tolerance > maxChange;
        if (finished) {
            for (TElevUncertMapThread* w : workers) w->Converged.store(true);
            outcome.Completed = !stop;
        }
        // Each worker sweeps again or, converged, ends.
        group.ResumeAll();
        if (OnRound) OnRound(outcome.Sweeps);
        ProcessInterfaceEvents();
        if (finished) break;
    }
    group.EndAll();
    group.RethrowFailure();
    if (undefined)
        throw QuelmError("The elevation uncertainty map cannot converge: a sweep gave a change that is not a number.");
    return outcome;
}

}  // namespace quelm

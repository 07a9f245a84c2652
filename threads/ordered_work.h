// Pieces of work 0 .. n - 1 done on the --jobs threads and handed on in
// index order. The pieces that may be started are the window from the next
// one to hand on: as many consecutive pieces as fit together in a weight
// budget (the next one always). Of these the heaviest that fits beside the
// running ones in a second budget starts first, so that a long piece does
// not run alone at the end while the others wait for it. Light pieces are
// taken in runs of consecutive ones, so that the threads do not queue for
// the lock at every one. What a piece throws stops further pieces from
// starting and is thrown once the running ones have ended.
#ifndef ZELVAR_THREADS_ORDERED_WORK_H
#define ZELVAR_THREADS_ORDERED_WORK_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "threads/parallel_parts.h"

namespace zelvar {

// How many of the --jobs threads have no whole piece of work to take, as the
// scheduler whose piece the calling thread runs counts them; each scheduler
// keeps its own count, so that schedulers side by side (a relabelling's
// blocks beside another's) do not overwrite each other's. A piece that could
// spread its own work over several threads does so only while some are
// idle: spreading costs more CPU time than running the same work on one
// thread, and gains nothing while every thread has a piece.

// Outside the pieces of ordered work, every thread counts as idle.
constexpr uint32_t kAllIdle = UINT32_MAX;

// The count of the scheduler whose piece the calling thread runs, or null.
inline const std::atomic<uint32_t>*& running_idle_count()
{
    static thread_local const std::atomic<uint32_t>* count = nullptr;
    return count;
}

inline uint32_t idle_threads()
{
    const std::atomic<uint32_t>* count = running_idle_count();
    return count ? count->load(std::memory_order_relaxed) : kAllIdle;
}

// While it lives, the calling thread runs a piece of the scheduler that
// keeps `count`.
class IdleCountScope {
public:
    explicit IdleCountScope(const std::atomic<uint32_t>& count) : outer_(running_idle_count())
    {
        running_idle_count() = &count;
    }
    ~IdleCountScope() { running_idle_count() = outer_; }
    IdleCountScope(const IdleCountScope&) = delete;
    IdleCountScope& operator=(const IdleCountScope&) = delete;

private:
    const std::atomic<uint32_t>* outer_;
};

// Which piece starts next. The pieces running at once weigh at most
// `running_budget` together, unless one alone weighs more and runs alone.
class WorkWindow {
public:
    static constexpr size_t kNone = SIZE_MAX;

    WorkWindow(const std::vector<size_t>& weights, size_t budget, size_t running_budget = SIZE_MAX)
        : weights_(weights), budget_(budget), running_budget_(running_budget)
    {
        extend();
    }

    // The heaviest piece of the window not yet started that fits beside the
    // running ones (the first of equal ones), now running; kNone when the
    // window holds none.
    size_t start()
    {
        if (ready_.empty())
            return kNone;
        auto it = ready_.begin();
        if (running_ > 0) {
            const size_t room = running_budget_ > running_ ? running_budget_ - running_ : 0;
            it = ready_.lower_bound(std::make_pair(room, size_t(0)));
            if (it == ready_.end())
                return kNone;
        }
        const size_t i = it->second;
        ready_.erase(it);
        running_ += weights_[i];
        return i;
    }

    // Piece i has finished running.
    void finished(size_t i) { running_ -= weights_[i]; }

    // The next piece to hand on.
    size_t first() const { return first_; }

    // The next piece was handed on; the window moves past it.
    void handed_on()
    {
        held_ -= weights_[first_];
        ++first_;
        extend();
    }

private:
    void extend()
    {
        while (end_ < weights_.size() && (end_ == first_ || held_ + weights_[end_] <= budget_)) {
            ready_.emplace(weights_[end_], end_);
            held_ += weights_[end_];
            ++end_;
        }
    }

    // Heaviest first, then in index order.
    struct Heavier {
        bool operator()(const std::pair<size_t, size_t>& a,
                        const std::pair<size_t, size_t>& b) const
        {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        }
    };

    const std::vector<size_t>& weights_;
    size_t budget_, running_budget_;
    size_t first_ = 0, end_ = 0;                          // the window is [first_, end_)
    size_t held_ = 0;                                     // the weight of the window
    size_t running_ = 0;                                  // the weight of the pieces running
    std::set<std::pair<size_t, size_t>, Heavier> ready_;  // (weight, index) not started
};

// Consecutive pieces joined into runs: each piece of weight `least` or more
// alone, the lighter ones in runs that weigh at least `least` (the last one
// perhaps less). first[r] is the first piece of run r, first.back() the
// count of pieces; weight[r] the weight of run r.
struct PieceRuns {
    std::vector<size_t> first, weight;

    PieceRuns(const std::vector<size_t>& weights, size_t least)
    {
        size_t open = 0;  // the weight of the run being joined
        for (size_t i = 0; i < weights.size(); ++i) {
            if (open > 0 && weights[i] >= least)
                close(open);
            if (open == 0)
                first.push_back(i);
            open += weights[i] > 0 ? weights[i] : 1;
            if (open >= least)
                close(open);
        }
        if (open > 0)
            close(open);
        first.push_back(weights.size());
    }

private:
    void close(size_t& open)
    {
        weight.push_back(open);
        open = 0;
    }
};

// Told nothing when a piece starts.
struct NoStartLine {
    void operator()(size_t) const {}
};

// Calls hand_on(work(i)) for i = 0, 1, ... in order, the work done on `jobs`
// threads, at most `jobs` runs of pieces at once; once hand_on returns false
// no further piece is handed on or started. The thread that finishes the next
// run to hand on hands it on, and those after it that are done. started(i)
// is called as piece i is chosen to run, under the scheduler's lock: pieces
// of equal weight are chosen in index order. An isolated piece's own waits
// take only its own work, never another piece nested inside it.
template <typename Result, typename Work, typename HandOn, typename Started = NoStartLine>
class OrderedWork {
public:
    // Pieces lighter than least_run are joined into runs that weigh at least
    // that much; the window and its budgets count runs.
    OrderedWork(const std::vector<size_t>& weights, size_t budget, size_t running_budget,
                size_t least_run, uint32_t jobs, Work& work, HandOn& hand_on, bool isolated,
                Started& started)
        : runs_(weights, least_run), window_(runs_.weight, budget, running_budget),
          count_(runs_.weight.size()), jobs_(jobs), work_(work), hand_on_(hand_on),
          isolated_(isolated), started_(started)
    {}

    void run()
    {
        if (jobs_ <= 1) {
            for (size_t i = 0; i < runs_.first.back(); ++i) {
                started_(i);
                if (!hand_on_(work_(i)))
                    return;
            }
            return;
        }
        if (kPlainThreads) {
            std::vector<std::thread> threads;
            for (uint32_t t = 0; t < jobs_; ++t)
                threads.emplace_back([this] { plain_worker(); });
            for (std::thread& t : threads)
                t.join();
            if (failure_)
                std::rethrow_exception(failure_);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            launch();
        }
        group_.wait();
    }

private:
    // Under the lock: spawns pieces while fewer than jobs run; the threads
    // left without one are idle.
    void launch()
    {
        if (kPlainThreads) {
            more_.notify_all();
            return;
        }
        while (!stop_ && running_ < jobs_) {
            const size_t i = start();
            if (i == WorkWindow::kNone)
                break;
            // Counted before it is spawned: the piece may read it at once.
            idle_.store(jobs_ - ++running_, std::memory_order_relaxed);
            group_.run([this, i] { piece(i); });
        }
        idle_.store(jobs_ - running_, std::memory_order_relaxed);
    }

    // One task: run r of pieces, then, while one may start, the next runs, so
    // that short runs cost no task each.
    void piece(size_t r)
    {
        const IdleCountScope idle(idle_);
        std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
        try {
            for (size_t i = r;;) {
                std::vector<Result> result;
                result.reserve(runs_.first[i + 1] - runs_.first[i]);
                for (size_t k = runs_.first[i]; k < runs_.first[i + 1] && !stop_; ++k)
                    result.push_back(work(k));
                lock.lock();
                window_.finished(i);
                done_.emplace(i, std::move(result));
                hand_on_ready(lock);
                i = stop_ || kPlainThreads ? WorkWindow::kNone : start();
                if (i == WorkWindow::kNone) {
                    --running_;
                    launch();
                    return;
                }
                launch();
                lock.unlock();
            }
        } catch (...) {
            if (!lock.owns_lock())
                lock.lock();
            stop_ = true;
            more_.notify_all();
            throw;
        }
    }

    // Under the lock: the run that starts next, its pieces told as started.
    size_t start()
    {
        const size_t r = window_.start();
        if (r != WorkWindow::kNone)
            for (size_t k = runs_.first[r]; k < runs_.first[r + 1]; ++k)
                started_(k);
        return r;
    }

    Result work(size_t k)
    {
        if (!isolated_ || kPlainThreads)
            return work_(k);
        return tbb::this_task_arena::isolate([this, k] { return work_(k); });
    }

    // Under the lock: hands on the runs that are next in order, unless
    // another thread is doing so.
    void hand_on_ready(std::unique_lock<std::mutex>& lock)
    {
        if (handing_on_)
            return;
        handing_on_ = true;
        for (auto it = done_.begin(); !stop_ && it != done_.end() && it->first == window_.first();
             it = done_.begin()) {
            std::vector<Result> ready = std::move(it->second);
            done_.erase(it);
            lock.unlock();
            bool go_on = true;
            for (size_t k = 0; k < ready.size() && go_on; ++k)
                go_on = hand_on_(std::move(ready[k]));
            lock.lock();
            window_.handed_on();
            stop_ = !go_on;
            launch();
        }
        handing_on_ = false;
    }

    // Under ThreadSanitizer: jobs plain threads take the pieces in turn.
    void plain_worker()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            size_t i = WorkWindow::kNone;
            more_.wait(lock, [&] {
                if (!stop_ && taken_ < count_)
                    i = start();
                return stop_ || taken_ == count_ || i != WorkWindow::kNone;
            });
            if (i == WorkWindow::kNone)
                return;
            ++taken_;
            ++running_;
            lock.unlock();
            try {
                piece(i);
            } catch (...) {
                lock.lock();
                if (!failure_)
                    failure_ = std::current_exception();
                return;
            }
            lock.lock();
        }
    }

    const PieceRuns runs_;
    WorkWindow window_;   // over the runs
    const size_t count_;  // of runs
    const uint32_t jobs_;
    Work& work_;
    HandOn& hand_on_;
    const bool isolated_;
    Started& started_;
    std::mutex mutex_;
    std::condition_variable more_;  // plain threads: a piece may start, or the run stops
    std::map<size_t, std::vector<Result> > done_;  // finished runs waiting to be handed on
    uint32_t running_ = 0;
    size_t taken_ = 0;            // plain threads
    std::exception_ptr failure_;  // plain threads: the first thing a piece threw
    bool handing_on_ = false;
    std::atomic<bool> stop_{false};         // also read by a run between its pieces
    std::atomic<uint32_t> idle_{kAllIdle};  // threads without a piece, read by the pieces
    tbb::task_group group_;
};

template <typename Result, typename Work, typename HandOn, typename Started = NoStartLine>
void run_in_order(const std::vector<size_t>& weights, size_t budget, size_t running_budget,
                  size_t least_run, uint32_t jobs, Work work, HandOn hand_on,
                  bool isolated = false, Started started = Started())
{
    OrderedWork<Result, Work, HandOn, Started>(weights, budget, running_budget, least_run, jobs,
                                               work, hand_on, isolated, started)
        .run();
}

}  // namespace zelvar

#endif

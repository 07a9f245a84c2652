// The --jobs threads of a run. While a ThreadBudget lives, TBB keeps at most
// that many threads busy, the calling thread among them; every piece of work
// that runs beside the calling thread (threads/parallel_parts.h,
// threads/background_task.h, threads/ordered_work.h) runs on them.
#ifndef ZELVAR_THREADS_THREAD_BUDGET_H
#define ZELVAR_THREADS_THREAD_BUDGET_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <tbb/global_control.h>

namespace zelvar {

class ThreadBudget {
public:
    // The stack of each thread beside the calling one.
    static constexpr size_t kStackBytes = size_t(4) << 20;

    explicit ThreadBudget(uint32_t jobs);
    // Waits for TBB's threads to end while the limit still holds; without
    // it, work still asked for would take the machine's every core once the
    // limit is lifted.
    ~ThreadBudget();
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // Starts the threads beside the calling one now, so that a machine or a
    // limit that cannot give them fails the run before any output is
    // touched: "" once they run, else "cannot start N threads (reason): try
    // a smaller --jobs".
    std::string start();

private:
    tbb::task_scheduler_handle scheduler_;
    uint32_t jobs_;
    tbb::global_control limit_, stack_;
};

}  // namespace zelvar

#endif
